// SimObject: the base of every engine object that scripts can name and reach. An object gets an
// id and an optional name when it registers (registerObject), is found by either through Sim,
// carries static fields (its class's persistent fields) and dynamic fields (any other name a
// script writes), and dispatches script methods through its namespace chain. Other objects may
// ask to be told when it dies (deleteNotify), and SimObjectPtr clears itself when it does.
#pragma once

#include "console/consoleObject.h"
#include "console/consoleNamespace.h"

#include <string>
#include <utility>
#include <vector>

typedef U32 SimObjectId;
typedef U32 SimTime;

class SimGroup;
class SimObject;

// Dynamic fields: name (any case) to text, in insertion order for dumps.
class SimFieldDictionary {
public:
   const char* getFieldValue(StringTableEntry slotName) const;   // nullptr if unset
   void setFieldValue(StringTableEntry slotName, const char* value);   // "" removes it
   void assignFrom(const SimFieldDictionary& other);
   const std::vector<std::pair<StringTableEntry, std::string>>& entries() const { return mEntries; }

private:
   std::vector<std::pair<StringTableEntry, std::string>> mEntries;
};

class SimObject : public ConsoleObject {
   typedef ConsoleObject Parent;

public:
   SimObject();
   ~SimObject() override;
   SimObject(const SimObject&) = delete;
   SimObject& operator=(const SimObject&) = delete;

   // ---- registration ----
   // Arguments of `new Class(name, args...)` after the name; false refuses the object.
   virtual bool processArguments(S32 argc, const char** argv);
   // Gives the object the next free id (or `id`) and `name`, enters it in the dictionaries and
   // calls onAdd; false (and no trace left) when onAdd refuses.
   bool registerObject();
   bool registerObject(const char* name);
   bool registerObject(SimObjectId id);
   // Calls onRemove, tells the delete-notify list, clears SimObjectPtrs, leaves its group and the
   // dictionaries. Safe to call twice.
   void unregisterObject();
   // unregisterObject, then frees the object. Never use the pointer afterwards. Called from inside
   // the object's own onAdd or onRemove, the delete waits for the next event processing.
   void deleteObject();
   // Deletes the object at the next event processing, not now (safe inside its own callbacks).
   void safeDeleteObject();
   // For an object that C++ code owns (a member or a local) and registers only so that scripts
   // can reach it: deleting it (by a script, its group or the sim's shutdown) only unregisters
   // it, and its owner frees it.
   void setOwnedByCode(bool owned) { owned ? mFlags |= OwnedByCode : mFlags &= ~OwnedByCode; }
   bool isOwnedByCode() const { return mFlags & OwnedByCode; }

   virtual bool onAdd();
   virtual void onRemove();
   virtual void onGroupAdd() {}
   virtual void onGroupRemove() {}
   virtual void onNameChange(const char* newName) { (void)newName; }
   // A static field was set from a script.
   virtual void onStaticModified(const char* slotName, const char* newValue) { (void)slotName; (void)newValue; }
   // An object this one asked to hear about (deleteNotify) is being deleted.
   virtual void onDeleteNotify(SimObject* object) { (void)object; }

   bool isProperlyAdded() const { return mFlags & Added; }
   bool isRemoved() const { return mFlags & (Removed | Deleted); }
   bool isDeleted() const { return mFlags & Deleted; }

   // ---- identity ----
   SimObjectId getId() const { return mId; }
   const char* getIdString() const { return mIdString; }
   StringTableEntry getName() const { return mObjectName; }
   // Renames (also after registration); "" or nullptr clears the name.
   void assignName(const char* name);
   SimGroup* getGroup() const { return mGroup; }
   // The object's text for scripts: its id.
   const char* scriptThis() const { return mIdString; }

   // ---- script methods ----
   // Head of the method search chain: for most classes the class namespace; classes that let
   // names head the chain (script objects, GUI controls, datablocks) link name -> class first.
   Namespace* getNamespace() const { return mNameSpace; }
   bool isMethod(const char* methodName);

   // ---- fields ----
   // A static field when the class has one of that name (array fields index by `array`), else a
   // dynamic field named slotName + array. Unknown fields read as "".
   const char* getDataField(StringTableEntry slotName, const char* array);
   void setDataField(StringTableEntry slotName, const char* array, const char* value);
   SimFieldDictionary* getFieldDictionary() { return &mFieldDictionary; }
   // Copies `parent`'s fields: static ones when the classes match, dynamic ones always.
   void assignFieldsFrom(SimObject* parent);
   // While false, scripts cannot change static (resp. dynamic) fields; both true by default.
   void setModStaticFields(bool b) { b ? mFlags |= ModStaticFields : mFlags &= ~ModStaticFields; }
   void setModDynamicFields(bool b) { b ? mFlags |= ModDynamicFields : mFlags &= ~ModDynamicFields; }
   bool canModStaticFields() const { return mFlags & ModStaticFields; }
   bool canModDynamicFields() const { return mFlags & ModDynamicFields; }

   // ---- lifetime links ----
   void deleteNotify(SimObject* other);     // `other` gets onDeleteNotify(this) when this dies
   void clearNotify(SimObject* other);
   void registerReference(SimObject** ptr);     // *ptr is set to nullptr when this dies
   void unregisterReference(SimObject** ptr);

   // Prints the class, id, name, fields and methods to the console.
   virtual void dump();

   // The engine's type bits of the object (scene objects set them; 0 here).
   U32 getTypeMask() const { return mTypeMask; }

   static void initPersistFields();
   DECLARE_CONOBJECT(SimObject);

protected:
   // Links the namespace chain for this object (called at registration; see getNamespace).
   virtual void linkNamespaces();
   virtual void unlinkNamespaces();
   void setNamespace(Namespace* ns) { mNameSpace = ns; }

   U32 mTypeMask = 0;

private:
   enum Flags : U32 {
      Added = 1 << 0,
      Removed = 1 << 1,
      Deleted = 1 << 2,
      ModStaticFields = 1 << 3,
      ModDynamicFields = 1 << 4,
      DeletePending = 1 << 5,
      Registering = 1 << 6,     // inside onAdd: a delete is deferred
      OwnedByCode = 1 << 7,     // a delete unregisters; the owner frees
   };
   friend class SimGroup;
   friend class SimSet;
   friend struct SimManagerAccess;

   SimObjectId mId = 0;
   char mIdString[12] = "0";
   StringTableEntry mObjectName = nullptr;
   SimGroup* mGroup = nullptr;
   Namespace* mNameSpace = nullptr;
   U32 mFlags = ModStaticFields | ModDynamicFields;
   SimFieldDictionary mFieldDictionary;
   std::vector<SimObject*> mNotifyList;          // told when this dies
   std::vector<SimObject**> mReferences;         // cleared when this dies
   std::vector<SimObject*> mNotifiedBy;          // objects whose mNotifyList holds this
};
