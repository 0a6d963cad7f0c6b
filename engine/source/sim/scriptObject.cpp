// ScriptObject and ScriptGroup, and the linking of the name/class/superClass chain they share with
// datablocks and GUI controls.
#include "sim/scriptObject.h"

#include "core/tFlatHashMap.h"
#include "sim/simManagerInternal.h"

IMPLEMENT_CONOBJECT(ScriptObject);
IMPLEMENT_CONOBJECT(ScriptGroup);

// ---- namespace links --------------------------------------------------------------------------------

namespace {

// How many live objects rely on each link this file made (child -> its parent). A link whose last
// object has gone stays in place (a method of that object may still be running and call Parent::)
// but is free: the next object that needs the name under another parent relinks it without
// complaint. Links made by anyone else (the class registry) are never counted or changed here.
FlatHashMap<Namespace*, U32>& linkCounts() {
   static auto* counts = new FlatHashMap<Namespace*, U32>;
   return *counts;
}

} // namespace

Namespace* linkObjectNamespaces(StringTableEntry name, StringTableEntry cls, StringTableEntry superCls, Namespace* base) {
   // Linked from the bottom up, so a refused step leaves a chain that still ends at `base`.
   StringTableEntry steps[] = {superCls, cls, name};
   Namespace* head = base;
   for (StringTableEntry step : steps) {
      if (!step || !*step)
         continue;
      Namespace* ns = Namespace::find(step);
      if (ns == head)
         continue;   // the same name twice in a row (class named like the object)
      U32* count = linkCounts().find(ns);
      if (ns->mParent == head) {
         if (count)
            ++*count;
      } else if (ns->mParent && count && *count == 0) {
         // A free link of ours: no live object relies on its old parent.
         Namespace* oldParent = ns->mParent;
         ns->unlinkClass(oldParent);
         if (!ns->classLinkTo(head)) {
            ns->classLinkTo(oldParent);
            break;
         }
         *count = 1;
      } else if (ns->mParent || !ns->classLinkTo(head)) {
         if (ns->mParent)
            ns->classLinkTo(head);   // refused: prints why, once
         break;
      } else {
         linkCounts().insertOrAssign(ns, 1);
      }
      head = ns;
   }
   return head;
}

void unlinkObjectNamespaces(Namespace* head, Namespace* base) {
   for (Namespace* ns = head; ns && ns != base; ns = ns->mParent) {
      U32* count = linkCounts().find(ns);
      if (count && *count > 0)
         --*count;
   }
}

void SimInternal::resetObjectNamespaceLinks() { linkCounts().clear(); }

namespace {

// onAdd and onRemove run for every script object, mostly with no script method behind them;
// looking the interned name up on the chain first spares the text look-up and argument set-up of
// a call that would do nothing.
void scriptCallback(SimObject* obj, StringTableEntry interned, const char* method) {
   Namespace* ns = obj->getNamespace();
   if (ns && ns->lookup(interned))
      Con::executef(obj, method);
}

StringTableEntry onAddName() {
   static const StringTableEntry name = StringTable->insert("onAdd");
   return name;
}

StringTableEntry onRemoveName() {
   static const StringTableEntry name = StringTable->insert("onRemove");
   return name;
}

} // namespace

// ---- ScriptObject -----------------------------------------------------------------------------------

void ScriptObject::initPersistFields() {
   Parent::initPersistFields();
   addField("class", TypeString, Offset(mClassName, ScriptObject), "The namespace after the object's name.");
   addField("superClass", TypeString, Offset(mSuperClassName, ScriptObject), "The namespace after the class.");
}

bool ScriptObject::onAdd() {
   if (!Parent::onAdd())
      return false;
   scriptCallback(this, onAddName(), "onAdd");
   return true;
}

void ScriptObject::onRemove() {
   scriptCallback(this, onRemoveName(), "onRemove");
   Parent::onRemove();
}

void ScriptObject::linkNamespaces() {
   setNamespace(linkObjectNamespaces(getName(), mClassName, mSuperClassName, getClassRep()->getNameSpace()));
}

void ScriptObject::unlinkNamespaces() {
   unlinkObjectNamespaces(getNamespace(), getClassRep()->getNameSpace());
   setNamespace(getClassRep()->getNameSpace());
}

// ---- ScriptGroup ------------------------------------------------------------------------------------

void ScriptGroup::initPersistFields() {
   Parent::initPersistFields();
   addField("class", TypeString, Offset(mClassName, ScriptGroup), "The namespace after the group's name.");
   addField("superClass", TypeString, Offset(mSuperClassName, ScriptGroup), "The namespace after the class.");
}

bool ScriptGroup::onAdd() {
   if (!Parent::onAdd())
      return false;
   scriptCallback(this, onAddName(), "onAdd");
   return true;
}

void ScriptGroup::onRemove() {
   // The script hears of it while the members are still there; SimGroup then deletes them.
   scriptCallback(this, onRemoveName(), "onRemove");
   Parent::onRemove();
}

void ScriptGroup::linkNamespaces() {
   setNamespace(linkObjectNamespaces(getName(), mClassName, mSuperClassName, getClassRep()->getNameSpace()));
}

void ScriptGroup::unlinkNamespaces() {
   unlinkObjectNamespaces(getNamespace(), getClassRep()->getNameSpace());
   setNamespace(getClassRep()->getNameSpace());
}
