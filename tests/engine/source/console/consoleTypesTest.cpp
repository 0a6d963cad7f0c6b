/*
 * Checks how console types turn script text into C++ storage and back. A test looks a type up by
 * id or by name, has setData parse text into a variable of the matching C++ type, and compares
 * what getData or checkReadable answers. Cases sit in tables run by one loop, with SCOPED_TRACE
 * naming the failing row. Type calls take the address of the storage, so the variable must really
 * be of the type that the id stands for.
 */
#include "console/consoleTypes.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ConsoleBaseTypeTest : public ::testing::Test {
protected:
   void SetUp() override {
      Con::setStdoutEnabled(false);
      Con::init();
   }
   void TearDown() override { Con::shutdown(); }
};

// Sets `in` on storage of type `type` and reads it back.
template <typename T> std::string roundTrip(S32 type, const char* in, const EnumTable* tbl = nullptr) {
   // The braces value-initialise the storage, so numbers start at 0 and pointers at null. A
   // setData that wrote nothing would then be read back as that and not as leftover stack bytes.
   T storage{};
   ConsoleBaseType* t = ConsoleBaseType::getType(type);
   EXPECT_NE(t, nullptr);
   // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns a
   // value, hence the separate exit before `t` is used.
   if (!t)
      return "(no type)";
   t->setData(&storage, in, tbl);
   // The result is copied into a std::string while `storage` is still alive, so the caller may
   // keep it.
   return t->getData(&storage, tbl);
}

// Values skip from 1 to 4, so returning a row's position instead of its value would show up:
// "Fast" is row 2 but value 4. It also leaves 3 as a number without a label.
const EnumTable::Enums kModeEnums[] = {{0, "Off"}, {1, "Slow"}, {4, "Fast"}};
const EnumTable kModeTable = {3, kModeEnums};

} // namespace

TEST_F(ConsoleBaseTypeTest, TypesAreRegisteredByIdAndName) {
   struct Case {
      S32 id;
      const char* name;
      S32 size;
   } cases[] = {
      {TypeString, "TypeString", sizeof(StringTableEntry)},
      {TypeCaseString, "TypeCaseString", sizeof(StringTableEntry)},
      {TypeRealString, "TypeRealString", sizeof(std::string)},
      {TypeFilename, "TypeFilename", sizeof(StringTableEntry)},
      {TypeS8, "TypeS8", sizeof(S8)},
      {TypeS32, "TypeS32", sizeof(S32)},
      {TypeF32, "TypeF32", sizeof(F32)},
      {TypeBool, "TypeBool", sizeof(bool)},
      {TypeEnum, "TypeEnum", sizeof(S32)},
      {TypeS32Vector, "TypeS32Vector", sizeof(std::vector<S32>)},
      {TypeF32Vector, "TypeF32Vector", sizeof(std::vector<F32>)},
      {TypeBoolVector, "TypeBoolVector", sizeof(std::vector<bool>)},
      {TypeSimObjectPtr, "TypeSimObjectPtr", sizeof(SimObject*)},
      {TypeSimObjectName, "TypeSimObjectName", sizeof(SimObject*)},
   };
   std::vector<S32> seen;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ConsoleBaseType* t = ConsoleBaseType::getType(c.id);
      // ASSERT, because the next lines call through `t`; the first type that is not found ends the
      // test.
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->getTypeID(), c.id);
      EXPECT_STREQ(t->getTypeName(), c.name);
      EXPECT_EQ(t->getTypeSize(), c.size);
      EXPECT_EQ(ConsoleBaseType::getTypeByName(c.name), t);
      EXPECT_EQ(std::find(seen.begin(), seen.end(), c.id), seen.end()) << "id used twice";
      seen.push_back(c.id);
   }
   // Ids that belong to no type (zero, negative, 1048576) must give null, not an out-of-range
   // read.
   EXPECT_EQ(ConsoleBaseType::getType(0), nullptr);
   EXPECT_EQ(ConsoleBaseType::getType(-1), nullptr);
   EXPECT_EQ(ConsoleBaseType::getType(1 << 20), nullptr);
   EXPECT_EQ(ConsoleBaseType::getTypeByName("TypeNoSuchThing"), nullptr);
}

// Whole-number types take the number at the front of the text and cut it toward zero: "2.9" gives
// 2, "12abc" gives 12, and "abc" or "" gives 0. Too large a value stops at the S32 limit, so
// "1e12" gives 2147483647. Bools come back as 1 or 0, whatever was written.
TEST_F(ConsoleBaseTypeTest, ScalarsRoundTripAsTheEngineConverts) {
   struct Case {
      const char* type;
      const char* in;
      const char* out;
   } cases[] = {
      {"TypeS32", "42", "42"},        {"TypeS32", "-7", "-7"},        {"TypeS32", "2.9", "2"},
      {"TypeS32", "12abc", "12"},     {"TypeS32", "abc", "0"},        {"TypeS32", "", "0"},
      {"TypeS32", "1e12", "2147483647"},
      {"TypeS8", "100", "100"},       {"TypeS8", "-5", "-5"},
      {"TypeF32", "2.5", "2.5"},      {"TypeF32", "3", "3"},          {"TypeF32", "-0.125", "-0.125"},
      {"TypeF32", "", "0"},
      {"TypeBool", "1", "1"},         {"TypeBool", "TRUE", "1"},      {"TypeBool", "7", "1"},
      {"TypeBool", "0", "0"},         {"TypeBool", "false", "0"},     {"TypeBool", "", "0"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.type) + " '" + c.in + "'");
      S32 id = ConsoleBaseType::getTypeByName(c.type)->getTypeID();
      std::string out;
      // The storage type is a template argument, so the id has to be mapped to it by hand. The
      // last branch treats whatever is left as bool; a row of a further type needs its own branch.
      if (id == TypeS32)
         out = roundTrip<S32>(id, c.in);
      else if (id == TypeS8)
         out = roundTrip<S8>(id, c.in);
      else if (id == TypeF32)
         out = roundTrip<F32>(id, c.in);
      else
         out = roundTrip<bool>(id, c.in);
      EXPECT_EQ(out, c.out);
   }
}

TEST_F(ConsoleBaseTypeTest, StringTypesKeepTextAsTheirKindDoes) {
   EXPECT_EQ(roundTrip<StringTableEntry>(TypeString, "Hello World"), "Hello World");
   EXPECT_EQ(roundTrip<StringTableEntry>(TypeString, ""), "");
   EXPECT_EQ(roundTrip<std::string>(TypeRealString, "  spaced  "), "  spaced  ");
   EXPECT_EQ(roundTrip<StringTableEntry>(TypeFilename, "art\\shapes\\box.dts"), "art/shapes/box.dts");

   // Interned without case: the first spelling wins. With case: each spelling is its own entry.
   StringTableEntry a = nullptr, b = nullptr;
   ConsoleBaseType* str = ConsoleBaseType::getType(TypeString);
   // EXPECT_EQ on two `const char*` values compares addresses, so this checks that both spellings
   // share one string table entry.
   str->setData(&a, "conTypeTestWord", nullptr);
   str->setData(&b, "CONTYPETESTWORD", nullptr);
   EXPECT_EQ(a, b);
   ConsoleBaseType* cs = ConsoleBaseType::getType(TypeCaseString);
   // A different word from the one above, so the spelling already interned there plays no part.
   cs->setData(&a, "conTypeTestCase", nullptr);
   cs->setData(&b, "CONTYPETESTCASE", nullptr);
   EXPECT_NE(a, b);
   EXPECT_STREQ(cs->getData(&b, nullptr), "CONTYPETESTCASE");

   // An unset StringTableEntry reads as "".
   StringTableEntry none = nullptr;
   EXPECT_STREQ(str->getData(&none, nullptr), "");
}

TEST_F(ConsoleBaseTypeTest, EnumsSetByLabelOrNumberAndReadAsLabel) {
   struct Case {
      const char* in;
      S32 stored;
      const char* out;
   } cases[] = {
      {"Slow", 1, "Slow"}, {"FAST", 4, "Fast"}, {"off", 0, "Off"}, {"4", 4, "Fast"}, {"1", 1, "Slow"},
      {"3", 3, "3"},       // a number with no label is kept and reads as the number
   };
   ConsoleBaseType* t = ConsoleBaseType::getType(TypeEnum);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.in);
      // No row stores -1, so a setData that left the value alone would fail the check.
      S32 v = -1;
      t->setData(&v, c.in, &kModeTable);
      EXPECT_EQ(v, c.stored);
      EXPECT_STREQ(t->getData(&v, &kModeTable), c.out);
   }
   // An unknown label leaves the value alone; the read check says what the field takes (the
   // field's owner warns with it).
   S32 v = 4;
   t->setData(&v, "Sideways", &kModeTable);
   EXPECT_EQ(v, 4);
   // The message lists the labels in table order. The two checks after it show that labels match
   // without case and that a bare number passes even without a label, just as setData accepts it.
   EXPECT_STREQ(t->checkReadable("Sideways", &kModeTable), "one of Off, Slow, Fast");
   EXPECT_EQ(t->checkReadable("fast", &kModeTable), nullptr);
   EXPECT_EQ(t->checkReadable("3", &kModeTable), nullptr);
}

// Runs of spaces, tabs and newlines each count as one separator on input; output uses single
// spaces.
TEST_F(ConsoleBaseTypeTest, VectorsAreSpaceSeparatedLists) {
   EXPECT_EQ(roundTrip<std::vector<S32>>(TypeS32Vector, "1 2  3\t-4\n5"), "1 2 3 -4 5");
   EXPECT_EQ(roundTrip<std::vector<S32>>(TypeS32Vector, ""), "");
   EXPECT_EQ(roundTrip<std::vector<F32>>(TypeF32Vector, "0.5 2 -1.25"), "0.5 2 -1.25");
   EXPECT_EQ(roundTrip<std::vector<bool>>(TypeBoolVector, "1 0 true false 3"), "1 0 1 0 1");

   // Three old elements tell replacing apart from its near misses: appending would leave 9 9 9 7,
   // and overwriting in place 7 9 9.
   std::vector<S32> v = {9, 9, 9};
   ConsoleBaseType::getType(TypeS32Vector)->setData(&v, "7", nullptr);
   EXPECT_EQ(v, std::vector<S32>{7});   // setting replaces the whole list
}

class ConsoleObjectTypeTest : public EngineTest {};

// Both types accept a name or an id when set and store the same pointer; they differ only in the
// text read back, the id for one and the name for the other.
TEST_F(ConsoleObjectTypeTest, ObjectReferencesSetByNameOrIdAndReadBack) {
   SimObject* obj = new SimObject;
   ASSERT_TRUE(obj->registerObject("ConTypeTestTarget"));
   ConsoleBaseType* byId = ConsoleBaseType::getType(TypeSimObjectPtr);
   ConsoleBaseType* byName = ConsoleBaseType::getType(TypeSimObjectName);

   SimObject* ref = nullptr;
   byId->setData(&ref, "ConTypeTestTarget", nullptr);
   EXPECT_EQ(ref, obj);
   EXPECT_STREQ(byId->getData(&ref, nullptr), obj->getIdString());
   EXPECT_STREQ(byName->getData(&ref, nullptr), "ConTypeTestTarget");

   ref = nullptr;
   byName->setData(&ref, obj->getIdString(), nullptr);
   EXPECT_EQ(ref, obj);

   // `ref` still points at the object here, so empty text has to clear it.
   byId->setData(&ref, "", nullptr);
   EXPECT_EQ(ref, nullptr);
   EXPECT_STREQ(byId->getData(&ref, nullptr), "");
   EXPECT_STREQ(byName->getData(&ref, nullptr), "");
   byId->setData(&ref, "ConTypeTestNobody", nullptr);
   EXPECT_EQ(ref, nullptr);
   obj->deleteObject();
}

// checkReadable is stricter than setData: "12abc" sets an S32 to 12 but is reported here as not a
// number. Empty text passes for numbers and lists, and plain string types take anything.
TEST_F(ConsoleBaseTypeTest, ReadChecksTellTextATypeCannotReadFromTextItReads) {
   struct Case {
      S32 type;
      const char* value;
      const char* expected;   // nullptr: readable
   };
   const Case cases[] = {
      {TypeS32, "42", nullptr},       {TypeS32, " -7 ", nullptr},        {TypeS32, "0x1F", nullptr},
      {TypeS32, "", nullptr},         {TypeS32, "2.5e3", nullptr},       {TypeS32, "abc", "a number"},
      {TypeS32, "12abc", "a number"}, {TypeS32, "inf", "a number"},      {TypeS32, "1 2", "a number"},
      {TypeF32, ".5", nullptr},       {TypeF32, "-", "a number"},        {TypeS8, "1e", "a number"},
      {TypeBool, "TRUE", nullptr},    {TypeBool, "false", nullptr},      {TypeBool, "0", nullptr},
      {TypeBool, "yes", "true, false or a number"},
      {TypeS32Vector, "1 2 -3", nullptr},                                {TypeS32Vector, "", nullptr},
      {TypeS32Vector, "1 two 3", "a list of numbers"},                   {TypeF32Vector, "0.5 x", "a list of numbers"},
      {TypeBoolVector, "1 true FALSE", nullptr},                         {TypeBoolVector, "1 maybe", "a list of true, false or numbers"},
      {TypeString, "anything \x01 at all", nullptr},                     {TypeFilename, "", nullptr},
   };
   for (const Case& c : cases) {
      ConsoleBaseType* t = ConsoleBaseType::getType(c.type);
      ASSERT_NE(t, nullptr);
      SCOPED_TRACE(std::string(t->getTypeName()) + " \"" + c.value + "\"");
      const char* got = t->checkReadable(c.value, nullptr);
      // `<< got` is evaluated only when the check has failed, which means `got` is not null there.
      if (c.expected)
         EXPECT_STREQ(got, c.expected);
      else
         EXPECT_EQ(got, nullptr) << got;
   }
}
