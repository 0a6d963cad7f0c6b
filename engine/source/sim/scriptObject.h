// ScriptObject and ScriptGroup: objects for scripts' own data. Their method chain is
// Name -> class -> superClass -> ScriptObject (or ScriptGroup) -> ..., from the "class" and
// "superClass" fields as they are when the object registers; onAdd and onRemove are called on it.
#pragma once

#include "sim/simSet.h"

class ScriptObject : public SimObject {
   typedef SimObject Parent;

public:
   bool onAdd() override;
   void onRemove() override;
   static void initPersistFields();
   DECLARE_CONOBJECT(ScriptObject);

protected:
   void linkNamespaces() override;
   void unlinkNamespaces() override;
   StringTableEntry mClassName = nullptr;
   StringTableEntry mSuperClassName = nullptr;
};

class ScriptGroup : public SimGroup {
   typedef SimGroup Parent;

public:
   bool onAdd() override;
   void onRemove() override;
   static void initPersistFields();
   DECLARE_CONOBJECT(ScriptGroup);

protected:
   void linkNamespaces() override;
   void unlinkNamespaces() override;
   StringTableEntry mClassName = nullptr;
   StringTableEntry mSuperClassName = nullptr;
};

// Links `name -> cls -> superCls -> base` (skipping empty names) and returns the head; shared by
// the classes above, datablocks and GUI controls.
Namespace* linkObjectNamespaces(StringTableEntry name, StringTableEntry cls, StringTableEntry superCls, Namespace* base);
// Undoes linkObjectNamespaces for an object whose chain starts at `head`: a link made for objects
// is dropped when the last object that relies on it goes, so the name can be linked anew.
void unlinkObjectNamespaces(Namespace* head, Namespace* base);
