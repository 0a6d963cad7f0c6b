// SimObject: registration, lifetime links, fields and dumps. The dictionaries and the event queue
// behind registration live in simManager.cpp.
#include "sim/simObject.h"

#include "console/consoleTypes.h"
#include "console/scriptInterpreter.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simManagerInternal.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string>

IMPLEMENT_CONOBJECT(SimObject);

// ---- dynamic fields ---------------------------------------------------------------------------------

const char* SimFieldDictionary::getFieldValue(StringTableEntry slotName) const {
   for (const auto& e : mEntries)
      if (e.first == slotName)
         return e.second.c_str();
   return nullptr;
}

void SimFieldDictionary::setFieldValue(StringTableEntry slotName, const char* value) {
   if (!slotName)
      return;
   const bool clearing = !value || !*value;
   for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
      if (it->first != slotName)
         continue;
      if (clearing)
         mEntries.erase(it);
      else
         it->second = value;
      return;
   }
   if (clearing)
      return;
   if (mEntries.empty())
      mEntries.reserve(4);   // objects that have dynamic fields mostly have a few
   mEntries.emplace_back(slotName, value);
}

void SimFieldDictionary::assignFrom(const SimFieldDictionary& other) {
   if (&other == this)
      return;
   for (const auto& e : other.mEntries)
      setFieldValue(e.first, e.second.c_str());
}

// ---- the private side of registration ---------------------------------------------------------------

namespace {

// Deletes an object at the next event processing. It holds the object through a reference, not
// as destination, so it survives the object leaving the sim and does nothing if the object is
// already gone by then.
class SimDeleteEvent : public SimEvent {
public:
   explicit SimDeleteEvent(SimObject* obj) : mObject(obj) {}
   void process(SimObject*) override {
      if (SimObject* obj = mObject.get()) {
         mObject = nullptr;
         obj->deleteObject();
      }
   }

private:
   SimObjectPtr<SimObject> mObject;
};

// Where a field's storage starts: offsets are taken from the start of the most derived object.
char* fieldBase(SimObject* obj) { return static_cast<char*>(dynamic_cast<void*>(obj)); }

// Index of `array` into a static field; -1 when out of range.
S32 fieldIndex(const AbstractClassRep::Field* f, const char* array) {
   S32 index = (array && *array) ? dAtoi(array) : 0;
   return (index >= 0 && index < f->elementCount) ? index : -1;
}

__attribute__((noinline)) StringTableEntry joinedSlot(StringTableEntry slotName, const char* array) {
   std::string full(slotName);
   full += array;
   return StringTable->insert(full);
}

// "ScriptObject Crate(4097)"; "(new)" for an object not registered yet (its fields are being set
// by the block of its `new`).
std::string describeObject(const SimObject* obj) {
   std::string who = obj->getClassName();
   who += ' ';
   if (obj->isProperlyAdded()) {
      if (obj->getName())
         who += obj->getName();
      who += '(';
      who += obj->getIdString();
      who += ')';
   } else {
      const char* name = ScriptInterpreter::pendingName(obj);
      if (name && *name)
         who += std::string(name) + ' ';
      who += "(new)";
   }
   return who;
}

// A value the field's type cannot read: where the script set it, what it set, and what the field
// now holds (the type's usual conversion, or the value it kept).
__attribute__((noinline, cold)) void warnUnreadableValue(SimObject* obj, StringTableEntry slotName, const char* array,
                                                         const char* value, const std::string& expected) {
   std::string field = slotName;
   if (array && *array)
      field += std::string("[") + array + "]";
   std::string now = obj->getDataField(slotName, array);
   Con::scriptWarnf("%s: \"%s\" for field %s is not %s; the field reads \"%s\".", describeObject(obj).c_str(), value,
                    field.c_str(), expected.c_str(), now.c_str());
}

// Kept apart from joinedSlot so the usual case (no array) costs no string set-up.
inline StringTableEntry dynamicSlot(StringTableEntry slotName, const char* array) {
   if (!array || !*array)
      return slotName;
   return joinedSlot(slotName, array);
}

} // namespace

struct SimManagerAccess {
   static void setId(SimObject* obj, SimObjectId id) {
      obj->mId = id;
      // Ten digits and the terminator always fit.
      char* end = std::to_chars(obj->mIdString, obj->mIdString + sizeof(obj->mIdString) - 1, id).ptr;
      *end = '\0';
   }

   static bool registerAs(SimObject* obj, SimObjectId id) {
      if (obj->mFlags & SimObject::Added) {
         Con::errorf("SimObject::registerObject: object %u is already registered.", obj->mId);
         return false;
      }
      if (SimInternal::isIdInUse(id)) {
         Con::errorf("SimObject::registerObject: id %u is already in use.", id);
         return false;
      }
      setId(obj, id);
      obj->mFlags &= ~(SimObject::Removed | SimObject::Deleted | SimObject::DeletePending);
      obj->mFlags |= SimObject::Added | SimObject::Registering;
      SimInternal::insertId(obj);
      SimInternal::insertName(obj);
      obj->linkNamespaces();

      const bool added = obj->onAdd();
      obj->mFlags &= ~SimObject::Registering;
      if (added)
         return true;

      // Refused: leave no trace in the sim. onRemove is not called, as onAdd did not finish.
      if (obj->mGroup)
         obj->mGroup->removeObject(obj);
      processDeleteNotifies(obj);
      dropNotifiedBy(obj);
      SimInternal::cancelObjectEvents(obj);
      SimInternal::removeName(obj);
      SimInternal::removeId(obj);
      obj->unlinkNamespaces();
      obj->mFlags &= ~SimObject::Added;
      setId(obj, 0);
      return false;
   }

   static void unregister(SimObject* obj) {
      obj->mFlags |= SimObject::Removed;
      obj->onRemove();
      if (obj->mGroup)
         obj->mGroup->removeObject(obj);
      processDeleteNotifies(obj);
      dropNotifiedBy(obj);
      clearReferences(obj);
      SimInternal::cancelObjectEvents(obj);
      SimInternal::removeName(obj);
      SimInternal::removeId(obj);
      obj->unlinkNamespaces();
      obj->mFlags &= ~SimObject::Added;
   }

   // Tells each object on the notify list, one at a time from the live list: a callback may
   // delete another listener, which takes itself off the list as it goes.
   static void processDeleteNotifies(SimObject* obj) {
      while (!obj->mNotifyList.empty()) {
         SimObject* other = obj->mNotifyList.back();
         obj->mNotifyList.pop_back();
         eraseOne(other->mNotifiedBy, obj);
         other->onDeleteNotify(obj);
      }
   }

   // Stops `obj` hearing about the objects it asked to be told about.
   static void dropNotifiedBy(SimObject* obj) {
      while (!obj->mNotifiedBy.empty()) {
         SimObject* watched = obj->mNotifiedBy.back();
         obj->mNotifiedBy.pop_back();
         eraseOne(watched->mNotifyList, obj);
      }
   }

   static void clearReferences(SimObject* obj) {
      std::vector<SimObject**> refs;
      refs.swap(obj->mReferences);
      for (SimObject** ref : refs)
         *ref = nullptr;
   }

   // A large set is on the notified-by side of each of its members, which come and go mostly
   // at either end of its life, so the search runs from both ends.
   template <class T> static bool eraseOne(std::vector<T>& list, const T& value) {
      if (list.empty())
         return false;
      size_t lo = 0, hi = list.size() - 1;
      while (lo <= hi) {
         size_t at = list[hi] == value ? hi : list[lo] == value ? lo : list.size();
         if (at != list.size()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            return true;
         }
         if (hi == 0)
            break;
         ++lo;
         --hi;
      }
      return false;
   }
};

// ---- SimObject --------------------------------------------------------------------------------------

SimObject::SimObject() = default;

SimObject::~SimObject() {
   if ((mFlags & Added) && !(mFlags & Removed)) {
      // Freed without deleteObject: the virtual onRemove can no longer run, but the sim must not
      // keep a pointer to freed memory.
      Con::errorf("SimObject %u was freed while still registered.", mId);
      SimInternal::cancelObjectEvents(this);
      SimInternal::removeName(this);
      SimInternal::removeId(this);
   }
   if (mGroup)
      mGroup->removeObject(this);
   SimManagerAccess::processDeleteNotifies(this);
   SimManagerAccess::dropNotifiedBy(this);
   SimManagerAccess::clearReferences(this);
}

void SimObject::initPersistFields() { Parent::initPersistFields(); }

bool SimObject::processArguments(S32 argc, const char** argv) {
   (void)argv;
   return argc == 0;
}

bool SimObject::registerObject() {
   if (mFlags & Added) {
      Con::errorf("SimObject::registerObject: object %u is already registered.", mId);
      return false;
   }
   const bool dataBlock = getClassRep()->isClass(SimDataBlock::getStaticClassRep());
   SimObjectId id = 0;
   if (!SimInternal::allocateId(dataBlock, id)) {
      Con::errorf("SimObject::registerObject: no free %s id left for a %s.", dataBlock ? "datablock" : "object",
                  getClassName());
      return false;
   }
   return SimManagerAccess::registerAs(this, id);
}

bool SimObject::registerObject(const char* name) {
   assignName(name);
   return registerObject();
}

bool SimObject::registerObject(SimObjectId id) { return SimManagerAccess::registerAs(this, id); }

void SimObject::unregisterObject() {
   if (!(mFlags & Added) || (mFlags & Removed))
      return;
   SimManagerAccess::unregister(this);
}

void SimObject::deleteObject() {
   if (mFlags & Deleted)
      return;   // already on its way out further up the stack
   if ((mFlags & Registering) || ((mFlags & Added) && (mFlags & Removed))) {
      // Inside its own onAdd or onRemove: the caller up the stack still uses the object.
      safeDeleteObject();
      return;
   }
   mFlags |= Deleted;
   unregisterObject();
   if (mFlags & OwnedByCode) {
      // Its owner frees it (and may register it again).
      mFlags &= ~(Deleted | DeletePending);
      return;
   }
   delete this;
}

void SimObject::safeDeleteObject() {
   if (mFlags & (DeletePending | Deleted))
      return;
   mFlags |= DeletePending;
   Sim::postEvent(nullptr, new SimDeleteEvent(this), Sim::getCurrentTime());
}

bool SimObject::onAdd() { return true; }

void SimObject::onRemove() {}

void SimObject::assignName(const char* name) {
   StringTableEntry newName = (name && *name) ? StringTable->insert(name) : nullptr;
   if (newName == mObjectName)
      return;
   onNameChange(newName);
   const bool registered = isProperlyAdded() && !isRemoved();
   if (registered) {
      // The name may head the method chain, so the chain is linked anew under the new name.
      unlinkNamespaces();
      SimInternal::removeName(this);
   }
   mObjectName = newName;
   if (registered) {
      SimInternal::insertName(this);
      linkNamespaces();
   }
}

bool SimObject::isMethod(const char* methodName) {
   if (!mNameSpace || !methodName || !*methodName)
      return false;
   StringTableEntry fn = StringTable->lookup(methodName);
   return fn && mNameSpace->lookup(fn) != nullptr;
}

// ---- fields -----------------------------------------------------------------------------------------

const char* SimObject::getDataField(StringTableEntry slotName, const char* array) {
   if (!slotName || !*slotName)
      return "";
   if (const AbstractClassRep::Field* f = findField(slotName)) {
      S32 index = fieldIndex(f, array);
      ConsoleBaseType* type = ConsoleBaseType::getType(f->type);
      if (index < 0 || !type)
         return "";
      const char* text = type->getData(fieldBase(this) + f->offset + index * type->getTypeSize(), f->table);
      if (f->getDataFn)
         text = f->getDataFn(this, text);
      return text ? text : "";
   }
   const char* value = mFieldDictionary.getFieldValue(dynamicSlot(slotName, array));
   return value ? value : "";
}

void SimObject::setDataField(StringTableEntry slotName, const char* array, const char* value) {
   if (!slotName || !*slotName)
      return;
   if (!value)
      value = "";
   if (const AbstractClassRep::Field* f = findField(slotName)) {
      if (!canModStaticFields())
         return;
      S32 index = fieldIndex(f, array);
      if (index < 0) {
         Con::scriptErrorf("%s::%s: index %s is out of range (the field has %d elements).", getClassName(), slotName,
                           array ? array : "", f->elementCount);
         return;
      }
      ConsoleBaseType* type = ConsoleBaseType::getType(f->type);
      if (!type) {
         Con::scriptErrorf("%s::%s: the field has an unknown type.", getClassName(), slotName);
         return;
      }
      // Copied at once: the phrase may sit in a return buffer that the setters below reuse.
      const char* check = type->checkReadable(value, f->table);
      const std::string unreadable = check ? check : "";
      const bool set = !f->setDataFn || f->setDataFn(this, value);
      if (set)
         type->setData(fieldBase(this) + f->offset + index * type->getTypeSize(), value, f->table);
      if (!unreadable.empty())
         warnUnreadableValue(this, slotName, array, value, unreadable);
      if (set)
         onStaticModified(slotName, value);
      return;
   }
   if (!canModDynamicFields())
      return;
   mFieldDictionary.setFieldValue(dynamicSlot(slotName, array), value);
}

void SimObject::assignFieldsFrom(SimObject* parent) {
   if (!parent || parent == this)
      return;
   if (parent->getClassRep() == getClassRep()) {
      char* from = fieldBase(parent);
      char* to = fieldBase(this);
      for (const AbstractClassRep::Field& f : getFieldList()) {
         if (f.kind != AbstractClassRep::Field::Normal)
            continue;
         ConsoleBaseType* type = ConsoleBaseType::getType(f.type);
         if (!type)
            continue;
         for (S32 i = 0; i < f.elementCount; ++i) {
            dsize_t at = f.offset + static_cast<dsize_t>(i) * type->getTypeSize();
            // Through the text: a type's storage may own memory (strings, vectors).
            std::string text = type->getData(from + at, f.table);
            if (f.setDataFn && !f.setDataFn(this, text.c_str()))
               continue;
            type->setData(to + at, text.c_str(), f.table);
         }
      }
   }
   mFieldDictionary.assignFrom(parent->mFieldDictionary);
}

// ---- lifetime links ---------------------------------------------------------------------------------

void SimObject::deleteNotify(SimObject* other) {
   if (!other || other == this)
      return;
   if (std::find(mNotifyList.begin(), mNotifyList.end(), other) != mNotifyList.end())
      return;
   mNotifyList.push_back(other);
   other->mNotifiedBy.push_back(this);
}

void SimObject::clearNotify(SimObject* other) {
   if (!other)
      return;
   if (SimManagerAccess::eraseOne(mNotifyList, other))
      SimManagerAccess::eraseOne(other->mNotifiedBy, static_cast<SimObject*>(this));
}

void SimObject::registerReference(SimObject** ptr) {
   if (ptr)
      mReferences.push_back(ptr);
}

void SimObject::unregisterReference(SimObject** ptr) { SimManagerAccess::eraseOne(mReferences, ptr); }

// ---- namespaces -------------------------------------------------------------------------------------

void SimObject::linkNamespaces() { mNameSpace = getClassRep()->getNameSpace(); }

void SimObject::unlinkNamespaces() { mNameSpace = getClassRep()->getNameSpace(); }

// ---- dump -------------------------------------------------------------------------------------------

void SimObject::dump() {
   Con::printf("Class: %s", getClassName());
   Con::printf("Id: %u", mId);
   Con::printf("Name: %s", mObjectName ? mObjectName : "");

   Con::printf("Static Fields:");
   for (const AbstractClassRep::Field& f : getFieldList()) {
      if (f.kind != AbstractClassRep::Field::Normal)
         continue;
      if (f.elementCount == 1) {
         Con::printf("  %s = \"%s\"", f.pFieldname, getDataField(f.pFieldname, nullptr));
         continue;
      }
      for (S32 i = 0; i < f.elementCount; ++i) {
         std::string index = std::to_string(i);
         Con::printf("  %s[%d] = \"%s\"", f.pFieldname, i, getDataField(f.pFieldname, index.c_str()));
      }
   }

   Con::printf("Dynamic Fields:");
   for (const auto& e : mFieldDictionary.entries())
      Con::printf("  %s = \"%s\"", e.first, e.second.c_str());

   // The first definition up the chain is the one a call reaches; list each name once, sorted.
   Con::printf("Methods:");
   std::map<std::string, Namespace::Entry*> methods;
   for (Namespace* ns = mNameSpace; ns; ns = ns->mParent) {
      for (Namespace::Entry* e : ns->getEntries()) {
         std::string key = e->mFunctionName;
         std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
         methods.emplace(key, e);
      }
   }
   for (const auto& [key, e] : methods) {
      const char* nsName = e->mNamespace && e->mNamespace->mName ? e->mNamespace->mName : "";
      if (e->mUsage && *e->mUsage)
         Con::printf("  %s::%s() - %s", nsName, e->mFunctionName, e->mUsage);
      else
         Con::printf("  %s::%s()", nsName, e->mFunctionName);
   }
}
