// SimDataBlock: shared, static configuration objects declared with `datablock Class(Name) {...}`.
// They live in the datablock group, and their names head their method chain
// (Name -> className field -> class), so `function Potion::onUse(%db, %obj)` serves one.
#pragma once

#include "sim/simObject.h"

class BitStream;

class SimDataBlock : public SimObject {
   typedef SimObject Parent;

public:
   SimDataBlock();
   bool onAdd() override;
   // Called once the datablock and those it references are in place; false with `errorStr`
   // refuses it.
   virtual bool preload(bool server, std::string& errorStr);

   // The datablock's fields as they travel to clients; the reader reads what the writer wrote, in
   // the same order.
   virtual void packData(BitStream* stream) { (void)stream; }
   virtual void unpackData(BitStream* stream) { (void)stream; }

   // Incremented whenever a script changes the datablock.
   S32 getModifiedKey() const { return mModifiedKey; }
   void onStaticModified(const char* slotName, const char* newValue) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(SimDataBlock);

protected:
   void linkNamespaces() override;
   void unlinkNamespaces() override;

   StringTableEntry mClassName = nullptr;   // the "className" field
   S32 mModifiedKey = 0;
};
