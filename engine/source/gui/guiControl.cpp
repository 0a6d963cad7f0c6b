#include "gui/guiControl.h"

#include "sim/scriptObject.h"

IMPLEMENT_CONOBJECT(GuiControl);

void GuiControl::initPersistFields() {
   Parent::initPersistFields();
}

bool GuiControl::onAdd() {
   if (!Parent::onAdd())
      return false;
   Con::executef(this, "onAdd");
   return true;
}

void GuiControl::onRemove() {
   Con::executef(this, "onRemove");
   Parent::onRemove();
}

void GuiControl::linkNamespaces() {
   setNamespace(linkObjectNamespaces(getName(), nullptr, nullptr, getClassRep()->getNameSpace()));
}

void GuiControl::unlinkNamespaces() {
   unlinkObjectNamespaces(getNamespace(), getClassRep()->getNameSpace());
   setNamespace(getClassRep()->getNameSpace());
}
