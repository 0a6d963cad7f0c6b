// The class registry: reps enter a list as they are constructed (at static initialisation) and
// are linked, given their fields and namespaces at Con::init.
#include "console/consoleObject.h"

#include "console/consoleNamespace.h"

#include <algorithm>
#include <strings.h>

namespace {

// Constant-initialised, so reps made during static initialisation in any file find it ready.
AbstractClassRep* gClassList = nullptr;
// The rep whose initPersistFields is running; field declarations go to it.
AbstractClassRep* gInitialisingRep = nullptr;

// Counts the parent links above the rep: a class with no parent gives 0, its child 1, its
// grandchild 2. initialize() sorts by this number.
S32 classDepth(const AbstractClassRep* rep) {
   S32 d = 0;
   for (const AbstractClassRep* p = rep->getParentClass(); p; p = p->getParentClass())
      ++d;
   return d;
}

// The guard shared by the field declarations. It gives the list of the rep whose initPersistFields
// is running; outside one it prints an error under the caller's name and returns nullptr, so
// callers must stop on nullptr.
AbstractClassRep::FieldList* currentFields(const char* what, const char* name) {
   if (!gInitialisingRep) {
      Con::errorf("ConsoleObject::%s(%s): only valid inside initPersistFields.", what, name ? name : "");
      return nullptr;
   }
   return &gInitialisingRep->mFieldList;
}

// Names are compared as pointers, so both sides must be interned. The kind is part of the key,
// which lets a field and the two markers of a group share one name. The result points into the
// vector and must not be kept across a push_back or erase.
AbstractClassRep::Field* findNamed(AbstractClassRep::FieldList& list, StringTableEntry name, AbstractClassRep::Field::Kind kind) {
   for (auto& f : list)
      if (f.kind == kind && f.pFieldname == name)
         return &f;
   return nullptr;
}

// A declaration already on the list (inherited from the parent, or re-declared by a class that
// calls Parent::initPersistFields itself) updates it in place rather than adding it twice.
void putField(AbstractClassRep::Field&& field) {
   AbstractClassRep::FieldList* list = currentFields("addField", field.pFieldname);
   if (!list)
      return;
   // The whole entry is overwritten but keeps its place: if the parent gave a, b, c, declaring b
   // again changes its type, offset, docs and callbacks at index 1.
   if (AbstractClassRep::Field* existing = findNamed(*list, field.pFieldname, field.kind)) {
      *existing = std::move(field);
      return;
   }
   if (field.kind == AbstractClassRep::Field::Normal) {
      // A normal field replaces a deprecated one of the same name, and the reverse.
      if (AbstractClassRep::Field* dep = findNamed(*list, field.pFieldname, AbstractClassRep::Field::Deprecated)) {
         *dep = std::move(field);
         return;
      }
   } else if (field.kind == AbstractClassRep::Field::Deprecated) {
      if (AbstractClassRep::Field* normal = findNamed(*list, field.pFieldname, AbstractClassRep::Field::Normal)) {
         *normal = std::move(field);
         return;
      }
   }
   list->push_back(std::move(field));
}

} // namespace

// Pushes the rep on the head of the list and leaves mNamespace null until initialize(). Nothing
// takes a rep off the list again, so a rep must live as long as the registry is used.
AbstractClassRep::AbstractClassRep(const char* name, AbstractClassRep* parent)
    : mClassName(StringTable->insert(name)), mParent(parent) {
   mNextClass = gClassList;
   gClassList = this;
}

// Group markers and deprecated fields are passed over, so a deprecated name gives nullptr just
// like an unknown one. The name must be interned, as only pointers are compared.
const AbstractClassRep::Field* AbstractClassRep::findField(StringTableEntry name) const {
   if (!name)
      return nullptr;
   for (const Field& f : mFieldList)
      if (f.kind == Field::Normal && f.pFieldname == name)
         return &f;
   return nullptr;
}

// The walk starts at this class, so a class counts as its own kind. A null other gives false,
// because the loop ends before r could match it.
bool AbstractClassRep::isClass(const AbstractClassRep* other) const {
   for (const AbstractClassRep* r = this; r; r = r->mParent)
      if (r == other)
         return true;
   return false;
}

AbstractClassRep* AbstractClassRep::findClassRep(const char* name) {
   if (!name || !*name)
      return nullptr;
   // lookup rather than insert, so asking for an unknown name does not add it to the string table.
   // Every rep interned its name when constructed, so a name missing from the table cannot be a
   // class.
   StringTableEntry ste = StringTable->lookup(name);
   if (!ste)
      return nullptr;
   for (AbstractClassRep* r = gClassList; r; r = r->mNextClass)
      if (r->mClassName == ste)
         return r;
   return nullptr;
}

// The caller gets nullptr both for an unknown name and for a class registered as abstract. A
// concrete rep returns a plain new T, which then belongs to the caller.
ConsoleObject* AbstractClassRep::create(const char* className) {
   AbstractClassRep* rep = findClassRep(className);
   return rep ? rep->create() : nullptr;
}

std::vector<AbstractClassRep*> AbstractClassRep::getClassList() {
   std::vector<AbstractClassRep*> out;
   for (AbstractClassRep* r = gClassList; r; r = r->mNextClass)
      out.push_back(r);
   // List order follows static initialisation, which C++ does not fix between files; sorting by
   // name gives callers the same order each time.
   std::sort(out.begin(), out.end(),
             [](const AbstractClassRep* a, const AbstractClassRep* b) { return strcasecmp(a->mClassName, b->mClassName) < 0; });
   return out;
}

void AbstractClassRep::initialize() {
   // Parents before children, so each child starts from its parent's finished field list; ties
   // by name keep the order the same from build to build.
   std::vector<AbstractClassRep*> reps = getClassList();
   // Needs a stable sort to keep the name order within one depth: A at depth 2, B at 0, C and D at
   // 1 come out as B, C, D, A.
   std::stable_sort(reps.begin(), reps.end(),
                    [](const AbstractClassRep* a, const AbstractClassRep* b) { return classDepth(a) < classDepth(b); });

   for (AbstractClassRep* rep : reps) {
      // Parents come first, so the parent's mNamespace is already set when its child is linked to
      // it.
      rep->mNamespace = Namespace::find(rep->mClassName);
      if (rep->mParent && rep->mParent->mNamespace)
         rep->mNamespace->classLinkTo(rep->mParent->mNamespace);
   }
   for (AbstractClassRep* rep : reps) {
      // Starting from a copy of the parent's list also drops what an earlier initialize() left, so
      // running it again does not pile up fields.
      rep->mFieldList = rep->mParent ? rep->mParent->mFieldList : FieldList();
      // Set only around this call, which is what lets currentFields refuse declarations made at
      // other times.
      gInitialisingRep = rep;
      rep->initPersistFields();
      gInitialisingRep = nullptr;
   }
   // A separate last pass, so a consoleInit can count on every class having its namespace and
   // fields.
   for (AbstractClassRep* rep : reps)
      rep->consoleInit();
}

void AbstractClassRep::shutdown() {
   for (AbstractClassRep* r = gClassList; r; r = r->mNextClass) {
      // The reps themselves stay listed, so a later initialize() can fill them again. The
      // namespace pointers are dropped because Namespace::shutdown frees what they point to.
      r->mFieldList.clear();
      r->mNamespace = nullptr;
   }
}

// ---- field declarations ----------------------------------------------------------------------------

void ConsoleObject::addGroup(const char* groupName, const char* docs) {
   AbstractClassRep::FieldList* list = currentFields("addGroup", groupName);
   if (!list)
      return;
   StringTableEntry name = StringTable->insert(groupName);
   // The first marker of a name wins, including one copied from the parent, and a repeat is
   // dropped with its docs. Without this, a class calling Parent::initPersistFields would list
   // each inherited group twice.
   if (findNamed(*list, name, AbstractClassRep::Field::StartGroup))
      return;
   AbstractClassRep::Field f;
   f.pFieldname = name;
   f.pGroupname = name;
   f.pFieldDocs = docs;
   f.kind = AbstractClassRep::Field::StartGroup;
   list->push_back(f);
}

void ConsoleObject::endGroup(const char* groupName) {
   AbstractClassRep::FieldList* list = currentFields("endGroup", groupName);
   if (!list)
      return;
   StringTableEntry name = StringTable->insert(groupName);
   // Only an earlier end marker is looked for; whether the group was ever started is not checked.
   if (findNamed(*list, name, AbstractClassRep::Field::EndGroup))
      return;
   AbstractClassRep::Field f;
   f.pFieldname = name;
   f.pGroupname = name;
   f.kind = AbstractClassRep::Field::EndGroup;
   list->push_back(f);
}

void ConsoleObject::addField(const char* fieldName, S32 type, dsize_t offset, const char* docs) {
   addField(fieldName, type, offset, 1, nullptr, docs);
}

void ConsoleObject::addField(const char* fieldName, S32 type, dsize_t offset, S32 elementCount, const EnumTable* table,
                             const char* docs) {
   AbstractClassRep::Field f;
   f.pFieldname = StringTable->insert(fieldName);
   f.pFieldDocs = docs;
   f.kind = AbstractClassRep::Field::Normal;
   f.type = type;
   f.offset = offset;
   // A count of 0 or less becomes 1, so a field has at least one element.
   f.elementCount = elementCount > 0 ? elementCount : 1;
   f.table = table;
   putField(std::move(f));
}

void ConsoleObject::addProtectedField(const char* fieldName, S32 type, dsize_t offset, AbstractClassRep::SetDataNotify setDataFn,
                                      AbstractClassRep::GetDataNotify getDataFn, const char* docs) {
   AbstractClassRep::Field f;
   f.pFieldname = StringTable->insert(fieldName);
   f.pFieldDocs = docs;
   f.kind = AbstractClassRep::Field::Normal;
   f.type = type;
   f.offset = offset;
   // elementCount and table keep their defaults, so a protected field declared here is a single
   // value without an enum table.
   f.setDataFn = setDataFn;
   f.getDataFn = getDataFn;
   putField(std::move(f));
}

// Keeps only the name; type stays -1 and offset 0. If the parent has a normal field of this name,
// putField turns this class's copy into the deprecated entry, and findField stops finding it.
void ConsoleObject::addDeprecatedField(const char* fieldName) {
   AbstractClassRep::Field f;
   f.pFieldname = StringTable->insert(fieldName);
   f.kind = AbstractClassRep::Field::Deprecated;
   putField(std::move(f));
}

// Changes this class's own copy of the list: the parent keeps the field, while subclasses, which
// copy this list later, start without it. Returns false when no normal or deprecated field has the
// name.
bool ConsoleObject::removeField(const char* fieldName) {
   AbstractClassRep::FieldList* list = currentFields("removeField", fieldName);
   if (!list)
      return false;
   StringTableEntry name = StringTable->insert(fieldName);
   for (auto it = list->begin(); it != list->end(); ++it) {
      if ((it->kind == AbstractClassRep::Field::Normal || it->kind == AbstractClassRep::Field::Deprecated) &&
          it->pFieldname == name) {
         list->erase(it);
         return true;
      }
   }
   return false;
}
