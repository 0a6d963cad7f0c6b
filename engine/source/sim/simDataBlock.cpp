// SimDataBlock: registered into the datablock group, with the name -> className -> class chain.
#include "sim/simDataBlock.h"

#include "sim/scriptObject.h"
#include "sim/sim.h"
#include "sim/simSet.h"

// Places datablocks in the sim: registration links the method chain first, then onAdd files the
// object in the datablock group. Later writes to static fields bump a change counter, and a rename
// unlinks and relinks the chain.
IMPLEMENT_CONOBJECT(SimDataBlock);

SimDataBlock::SimDataBlock() {
   setModDynamicFields(true);
   setModStaticFields(true);
}

void SimDataBlock::initPersistFields() {
   Parent::initPersistFields();
   addField("className", TypeString, Offset(mClassName, SimDataBlock), "The namespace after the datablock's name.");
}

bool SimDataBlock::onAdd() {
   if (!Parent::onAdd())
      return false;
   // With no group, as before Sim::init makes it, the datablock still registers, just ungrouped.
   if (SimGroup* group = Sim::getDataBlockGroup())
      group->addObject(this);
   return true;
}

bool SimDataBlock::preload(bool server, std::string& errorStr) {
   (void)server;
   (void)errorStr;
   return true;
}

void SimDataBlock::onStaticModified(const char* slotName, const char* newValue) {
   // setDataField gets here after storing a static field; dynamic fields and assignFieldsFrom
   // leave the key alone.
   ++mModifiedKey;
   Parent::onStaticModified(slotName, newValue);
}

void SimDataBlock::linkNamespaces() {
   setNamespace(linkObjectNamespaces(getName(), mClassName, nullptr, getClassRep()->getNameSpace()));
}

void SimDataBlock::unlinkNamespaces() {
   // Must precede setNamespace, which replaces the namespace being unlinked.
   unlinkObjectNamespaces(getNamespace(), getClassRep()->getNameSpace());
   setNamespace(getClassRep()->getNameSpace());
}
