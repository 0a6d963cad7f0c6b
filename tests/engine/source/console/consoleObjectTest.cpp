/*
 * Checks how console classes describe themselves at run time: the fields and groups they list,
 * what a child takes over from its parent, and how classes are found, created and linked by name.
 * A small family of test classes declares its fields in initPersistFields, and the tests read the
 * result from each class's static AbstractClassRep. The fixture calls Con::init before a test and
 * Con::shutdown after it, because the field lists are filled by the first and emptied by the
 * second. The declaring calls take no class argument, so they are refused outside that
 * initialisation.
 */
#include "console/consoleNamespace.h"
#include "console/consoleObject.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A small class family of our own, so the registry is tested without the simulation.
class ConTestShape : public ConsoleObject {
   typedef ConsoleObject Parent;

public:
   S32 mSides = 3;
   F32 mSize = 1;
   StringTableEntry mLabel = nullptr;
   // Shared by the whole test program and not reset, so a test has to compare it with a value read
   // earlier.
   static int sConsoleInits;
   static void initPersistFields() {
      Parent::initPersistFields();
      addGroup("Geometry", "How it looks");
      // A field is stored as a type plus a byte offset into the object, so the type given here
      // must match the member it points at.
      addField("sides", TypeS32, Offset(mSides, ConTestShape), "Number of sides");
      addField("size", TypeF32, Offset(mSize, ConTestShape));
      endGroup("Geometry");
      addField("label", TypeString, Offset(mLabel, ConTestShape));
   }
   static void consoleInit() { ++sConsoleInits; }
   DECLARE_CONOBJECT(ConTestShape);
};
int ConTestShape::sConsoleInits = 0;
IMPLEMENT_CONOBJECT(ConTestShape);

namespace {
// Judges the text alone: it ignores the object pointer and stores nothing itself.
bool refuseNegative(void*, const char* data) { return dAtoi(data) >= 0; }
const char* readAsIs(void*, const char* data) { return data; }
const EnumTable::Enums kStyleEnums[] = {{0, "Plain"}, {1, "Dashed"}};
// The table holds a bare pointer, so the 2 must be kept equal to the number of entries in
// kStyleEnums.
const EnumTable kStyleTable = {2, kStyleEnums};
} // namespace

// Calls Parent::initPersistFields itself, as engine classes do: inherited fields are not doubled.
class ConTestStar : public ConTestShape {
   typedef ConTestShape Parent;

public:
   S32 mPoints = 5;
   S32 mStyle = 0;
   S32 mCorners[4] = {0, 0, 0, 0};
   // The order of these calls is the order of the finished list, which the tests compare entry by
   // entry.
   static void initPersistFields() {
      Parent::initPersistFields();
      addGroup("Star");
      addProtectedField("points", TypeS32, Offset(mPoints, ConTestStar), refuseNegative, readAsIs, "Tips");
      addField("style", TypeEnum, Offset(mStyle, ConTestStar), 1, &kStyleTable);
      // The 4 is the element count and must match the length of mCorners, since an offset alone
      // says nothing about the array's size.
      addField("corner", TypeS32, Offset(mCorners, ConTestStar), 4);
      endGroup("Star");
      // The label entry was inherited from ConTestShape. Removing it here changes this class's
      // list and leaves the parent's as it was.
      removeField("label");
      // Leaves an entry of kind Deprecated in the list, so the old name stays known there although
      // findField returns null for it.
      addDeprecatedField("oldPoints");
   }
   DECLARE_CONOBJECT(ConTestStar);
};
IMPLEMENT_CONOBJECT(ConTestStar);

// Does not call Parent::initPersistFields: it still starts from its parent's fields.
class ConTestSquare : public ConTestShape {
   typedef ConTestShape Parent;

public:
   S32 mRounded = 0;
   static void initPersistFields() { addField("rounded", TypeBool, Offset(mRounded, ConTestSquare)); }
   DECLARE_CONOBJECT(ConTestSquare);
};
IMPLEMENT_CONOBJECT(ConTestSquare);

class ConTestAbstractShape : public ConTestShape {
   typedef ConTestShape Parent;

public:
   DECLARE_CONOBJECT(ConTestAbstractShape);
};
// Registers the class without a way to make one by name: findClassRep finds it, while create
// returns null.
IMPLEMENT_ABSTRACT_CONOBJECT(ConTestAbstractShape);

namespace {

class ClassRepTest : public ::testing::Test {
protected:
   void SetUp() override {
      Con::setStdoutEnabled(false);
      Con::init();
   }
   void TearDown() override { Con::shutdown(); }
};

// "kind:name" per entry, to compare whole lists at once.
std::vector<std::string> describe(const AbstractClassRep::FieldList& list) {
   std::vector<std::string> out;
   for (const auto& f : list) {
      // Whatever is not one of the three marker kinds counts as a plain field.
      const char* kind = f.kind == AbstractClassRep::Field::StartGroup ? "group"
                         : f.kind == AbstractClassRep::Field::EndGroup ? "end"
                         : f.kind == AbstractClassRep::Field::Deprecated ? "deprecated"
                                                                         : "field";
      // The prefix is needed because a group's start and end entries carry the same name, giving
      // "group:Geometry" and "end:Geometry".
      out.push_back(std::string(kind) + ":" + f.pFieldname);
   }
   return out;
}

} // namespace

TEST_F(ClassRepTest, FieldsAndGroupsKeepDeclarationOrder) {
   AbstractClassRep* shape = ConTestShape::getStaticClassRep();
   EXPECT_EQ(describe(shape->getFieldList()),
             (std::vector<std::string>{"group:Geometry", "field:sides", "field:size", "end:Geometry", "field:label"}));
   const AbstractClassRep::Field& group = shape->getFieldList()[0];
   // A group marker reuses the Field struct: its title is in pGroupname and its description in
   // pFieldDocs.
   EXPECT_STREQ(group.pGroupname, "Geometry");
   EXPECT_STREQ(group.pFieldDocs, "How it looks");
}

TEST_F(ClassRepTest, ChildrenStartFromTheirParentsFields) {
   EXPECT_EQ(describe(ConTestStar::getStaticClassRep()->getFieldList()),
             (std::vector<std::string>{"group:Geometry", "field:sides", "field:size", "end:Geometry", "group:Star",
                                       "field:points", "field:style", "field:corner", "end:Star", "deprecated:oldPoints"}));
   EXPECT_EQ(describe(ConTestSquare::getStaticClassRep()->getFieldList()),
             (std::vector<std::string>{"group:Geometry", "field:sides", "field:size", "end:Geometry", "field:label",
                                       "field:rounded"}));
   // The parent keeps its own list.
   EXPECT_NE(ConTestShape::getStaticClassRep()->findField(StringTable->insert("label")), nullptr);
   // Inheritance goes one way: a field added by a child must not turn up in the parent.
   EXPECT_EQ(ConTestShape::getStaticClassRep()->findField(StringTable->insert("rounded")), nullptr);
}

TEST_F(ClassRepTest, FindFieldIgnoresCaseAndSkipsMarkers) {
   AbstractClassRep* star = ConTestStar::getStaticClassRep();
   const AbstractClassRep::Field* sides = star->findField(StringTable->insert("SIDES"));
   ASSERT_NE(sides, nullptr);
   EXPECT_EQ(sides->type, TypeS32);
   // The entry was declared with ConTestShape's offset. It fits the child too because the parent
   // part sits at the same place in both.
   EXPECT_EQ(sides->offset, Offset(mSides, ConTestStar));
   EXPECT_STREQ(sides->pFieldDocs, "Number of sides");

   const AbstractClassRep::Field* points = star->findField(StringTable->insert("points"));
   ASSERT_NE(points, nullptr);
   EXPECT_EQ(points->setDataFn, &refuseNegative);
   EXPECT_EQ(points->getDataFn, &readAsIs);

   const AbstractClassRep::Field* style = star->findField(StringTable->insert("Style"));
   ASSERT_NE(style, nullptr);
   EXPECT_EQ(style->table, &kStyleTable);
   const AbstractClassRep::Field* corner = star->findField(StringTable->insert("corner"));
   ASSERT_NE(corner, nullptr);
   EXPECT_EQ(corner->elementCount, 4);

   EXPECT_EQ(star->findField(StringTable->insert("Geometry")), nullptr);   // a group, not a field
   EXPECT_EQ(star->findField(StringTable->insert("label")), nullptr);      // removed
   EXPECT_EQ(star->findField(StringTable->insert("oldPoints")), nullptr);  // deprecated
   EXPECT_EQ(star->findField(StringTable->insert("noSuchField")), nullptr);
   // A null name is a legal question with a null answer.
   EXPECT_EQ(star->findField(nullptr), nullptr);

   ConTestStar obj;
   EXPECT_STREQ(obj.getClassName(), "ConTestStar");
   // Compares pointers, so the object has to answer from its class's own list and not from a copy.
   EXPECT_EQ(obj.findField(StringTable->insert("size")), star->findField(StringTable->insert("size")));
}

TEST_F(ClassRepTest, ClassesAreFoundAndCreatedByName) {
   EXPECT_EQ(AbstractClassRep::findClassRep("ConTestStar"), ConTestStar::getStaticClassRep());
   EXPECT_EQ(AbstractClassRep::findClassRep("contestSTAR"), ConTestStar::getStaticClassRep());
   EXPECT_EQ(AbstractClassRep::findClassRep("ConTestNoSuchClass"), nullptr);
   EXPECT_EQ(AbstractClassRep::findClassRep(""), nullptr);

   // The caller owns the new object. It was not registered anywhere here, so a plain delete ends
   // it.
   ConsoleObject* obj = AbstractClassRep::create("contestsquare");
   ASSERT_NE(obj, nullptr);
   EXPECT_NE(dynamic_cast<ConTestSquare*>(obj), nullptr);
   EXPECT_STREQ(obj->getClassName(), "ConTestSquare");
   delete obj;

   EXPECT_NE(AbstractClassRep::findClassRep("ConTestAbstractShape"), nullptr);
   EXPECT_EQ(AbstractClassRep::create("ConTestAbstractShape"), nullptr);
   EXPECT_EQ(AbstractClassRep::create("ConTestNoSuchClass"), nullptr);

   auto list = AbstractClassRep::getClassList();
   // Looks for one member and ignores size and order, as the program may hold other console
   // classes too.
   EXPECT_NE(std::find(list.begin(), list.end(), ConTestStar::getStaticClassRep()), list.end());
}

TEST_F(ClassRepTest, ParentLinksAndNamespacesFollowTheClassChain) {
   AbstractClassRep* shape = ConTestShape::getStaticClassRep();
   AbstractClassRep* star = ConTestStar::getStaticClassRep();
   AbstractClassRep* square = ConTestSquare::getStaticClassRep();
   EXPECT_EQ(star->getParentClass(), shape);
   // ConsoleObject does not count as a link, so the chain ends with null at the first class below
   // it.
   EXPECT_EQ(shape->getParentClass(), nullptr);
   // isClass looks upward and includes the class itself: a star is a shape, a shape is not a star,
   // and siblings are unrelated.
   EXPECT_TRUE(star->isClass(shape));
   EXPECT_TRUE(star->isClass(star));
   EXPECT_FALSE(shape->isClass(star));
   EXPECT_FALSE(star->isClass(square));

   ASSERT_NE(star->getNameSpace(), nullptr);
   EXPECT_EQ(star->getNameSpace(), Namespace::findExisting(StringTable->insert("ConTestStar")));
   EXPECT_EQ(star->getNameSpace()->mParent, shape->getNameSpace());
   // A method on the parent class reaches objects of the child class.
   Con::addCommand("ConTestShape", "conTestArea", [](SimObject*, S32, const char**) -> S32 { return 12; }, "", 2, 2);
   // The command was added after the namespaces were linked, so a copy of the parent's methods
   // taken at link time would miss it.
   EXPECT_NE(star->getNameSpace()->lookup(StringTable->insert("conTestArea")), nullptr);
}

TEST_F(ClassRepTest, InitializeRunsAgainAfterShutdownWithoutDoubling) {
   // The fixture's own init has already raised the counter, so the check further down uses the
   // difference.
   int inits = ConTestShape::sConsoleInits;
   auto before = describe(ConTestStar::getStaticClassRep()->getFieldList());
   Con::shutdown();
   // The class rep itself outlives shutdown and can still be asked; its list is what goes away.
   EXPECT_TRUE(ConTestStar::getStaticClassRep()->getFieldList().empty());
   Con::init();
   EXPECT_EQ(describe(ConTestStar::getStaticClassRep()->getFieldList()), before);
   // consoleInit runs once per class per init (ConTestShape's is inherited by its three children).
   EXPECT_EQ(ConTestShape::sConsoleInits, inits + 4);
   ASSERT_NE(ConTestStar::getStaticClassRep()->getNameSpace(), nullptr);
   EXPECT_EQ(ConTestStar::getStaticClassRep()->getNameSpace()->mParent, ConTestShape::getStaticClassRep()->getNameSpace());
}

TEST_F(ClassRepTest, FieldDeclarationsOutsideInitialisationAreRefused) {
   LogCapture cap;
   ConsoleObject::addField("stray", TypeS32, 0);
   ConsoleObject::addGroup("StrayGroup");
   EXPECT_FALSE(ConsoleObject::removeField("sides"));
   // One error for each of the three refused calls. The last check shows that the refused removal
   // left the real field alone.
   EXPECT_EQ(cap.count(Con::Error), 3u);
   EXPECT_NE(ConTestShape::getStaticClassRep()->findField(StringTable->insert("sides")), nullptr);
}
