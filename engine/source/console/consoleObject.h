// The class registry: every engine class that scripts can create or see registers a class rep
// (name, parent, persistent fields, namespace) through DECLARE_CONOBJECT/IMPLEMENT_CONOBJECT.
// Con::init links the reps to their parents, runs each class's initPersistFields and links the
// class namespaces so methods inherit along the class chain.
//
//   class Door : public SimObject {
//      typedef SimObject Parent;
//   public:
//      S32 mWidth = 1;
//      static void initPersistFields() { Parent::initPersistFields(); addField("width", TypeS32, Offset(mWidth, Door)); }
//      DECLARE_CONOBJECT(Door);
//   };
//   IMPLEMENT_CONOBJECT(Door);
#pragma once

#include "console/consoleTypes.h"

#include <vector>

class ConsoleObject;

class AbstractClassRep {
public:
   typedef bool (*SetDataNotify)(void* obj, const char* data);   // false: keep the old value
   typedef const char* (*GetDataNotify)(void* obj, const char* data);

   struct Field {
      enum Kind { Normal, StartGroup, EndGroup, Deprecated };
      const char* pFieldname = nullptr;   // interned
      const char* pGroupname = nullptr;   // for group markers
      const char* pFieldDocs = nullptr;
      Kind kind = Normal;
      S32 type = -1;
      dsize_t offset = 0;
      S32 elementCount = 1;               // > 1: an array field, indexed by the array text
      const EnumTable* table = nullptr;
      SetDataNotify setDataFn = nullptr;
      GetDataNotify getDataFn = nullptr;
   };
   typedef std::vector<Field> FieldList;

   AbstractClassRep(const char* name, AbstractClassRep* parent);
   virtual ~AbstractClassRep() = default;

   const char* getClassName() const { return mClassName; }
   AbstractClassRep* getParentClass() const { return mParent; }
   Namespace* getNameSpace() const { return mNamespace; }
   const FieldList& getFieldList() const { return mFieldList; }
   // The field named `name` (any case) on this class or its parents' copied list; nullptr if none.
   const Field* findField(StringTableEntry name) const;
   // True when this class is `other` or derives from it.
   bool isClass(const AbstractClassRep* other) const;

   virtual ConsoleObject* create() const = 0;

   static AbstractClassRep* findClassRep(const char* name);
   // A new, unregistered object of the named class; nullptr for an unknown or abstract class.
   static ConsoleObject* create(const char* className);
   static std::vector<AbstractClassRep*> getClassList();

   // Links every rep made so far: parents, fields, namespaces. Called by Con::init.
   static void initialize();
   static void shutdown();

   FieldList mFieldList;         // filled by initPersistFields (parents' fields come first)

protected:
   virtual void initPersistFields() = 0;
   virtual void consoleInit() = 0;

   const char* mClassName;
   AbstractClassRep* mParent;
   Namespace* mNamespace = nullptr;
   AbstractClassRep* mNextClass = nullptr;
   friend class ConsoleObject;
};

template <class T> class ConcreteClassRep : public AbstractClassRep {
public:
   ConcreteClassRep(const char* name, AbstractClassRep* parent) : AbstractClassRep(name, parent) {}
   ConsoleObject* create() const override { return new T; }

protected:
   void initPersistFields() override { T::initPersistFields(); }
   void consoleInit() override { T::consoleInit(); }
};

// For classes that scripts must not create (abstract bases).
template <class T> class AbstractOnlyClassRep : public AbstractClassRep {
public:
   AbstractOnlyClassRep(const char* name, AbstractClassRep* parent) : AbstractClassRep(name, parent) {}
   ConsoleObject* create() const override { return nullptr; }

protected:
   void initPersistFields() override { T::initPersistFields(); }
   void consoleInit() override { T::consoleInit(); }
};

class ConsoleObject {
public:
   virtual ~ConsoleObject() = default;

   // Field declarations; valid only inside initPersistFields.
   static void addGroup(const char* groupName, const char* docs = nullptr);
   static void endGroup(const char* groupName);
   static void addField(const char* fieldName, S32 type, dsize_t offset, const char* docs = nullptr);
   static void addField(const char* fieldName, S32 type, dsize_t offset, S32 elementCount,
                        const EnumTable* table = nullptr, const char* docs = nullptr);
   static void addProtectedField(const char* fieldName, S32 type, dsize_t offset,
                                 AbstractClassRep::SetDataNotify setDataFn,
                                 AbstractClassRep::GetDataNotify getDataFn, const char* docs = nullptr);
   static void addDeprecatedField(const char* fieldName);
   static bool removeField(const char* fieldName);

   static void initPersistFields() {}
   static void consoleInit() {}

   const char* getClassName() const { return getClassRep()->getClassName(); }
   const AbstractClassRep::Field* findField(StringTableEntry name) const { return getClassRep()->findField(name); }
   const AbstractClassRep::FieldList& getFieldList() const { return getClassRep()->getFieldList(); }

   static AbstractClassRep* getStaticClassRep() { return nullptr; }
   virtual AbstractClassRep* getClassRep() const = 0;
};

#define DECLARE_CONOBJECT(className)                                                      \
   static AbstractClassRep* getParentStaticClassRep();                                   \
   static AbstractClassRep* getStaticClassRep();                                         \
   AbstractClassRep* getClassRep() const override

#define IMPLEMENT_CONOBJECT_WITH(className, repType)                                      \
   static repType<className>& className##ClassRep() {                                    \
      static repType<className> rep(#className, className::getParentStaticClassRep());   \
      return rep;                                                                        \
   }                                                                                     \
   static AbstractClassRep* const className##ClassRepInstance = &className##ClassRep();  \
   AbstractClassRep* className::getStaticClassRep() { return &className##ClassRep(); }   \
   AbstractClassRep* className::getParentStaticClassRep() { return Parent::getStaticClassRep(); } \
   AbstractClassRep* className::getClassRep() const { return &className##ClassRep(); }

#define IMPLEMENT_CONOBJECT(className) IMPLEMENT_CONOBJECT_WITH(className, ConcreteClassRep)
#define IMPLEMENT_ABSTRACT_CONOBJECT(className) IMPLEMENT_CONOBJECT_WITH(className, AbstractOnlyClassRep)
