/*
 * Pins the exact text that the console's string, list, math and random functions return, together
 * with what they log. Tables of argument lists and expected results go to runCases(), which calls
 * each function through Con::execute() and also requires a silent log. Tests that expect a log
 * line, or results that vary, use the fixture's call() instead, with their own LogCapture where
 * the log matters. The fixture starts the console before each test and shuts it down afterwards;
 * the whole number parser at the end is tested without the fixture.
 */
#include "console/console.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class ConsoleFunctionsTest : public ::testing::Test {
protected:
   void SetUp() override {
      Con::setStdoutEnabled(false);
      Con::init();
   }
   void TearDown() override { Con::shutdown(); }

   // Takes the function name as the first argument, and the count passed on includes it. The
   // pointers in argv borrow from args, which outlives the call, and the result is copied into a
   // string so that it can be kept across later calls.
   static std::string call(const std::vector<std::string>& args) {
      std::vector<const char*> argv;
      for (const auto& a : args)
         argv.push_back(a.c_str());
      return Con::execute(static_cast<S32>(argv.size()), argv.data());
   }
};

struct Case {
   std::vector<std::string> argv;   // the function name first
   std::string expected;
};

// Runs each case with its own LogCapture, so a stray log line is blamed on the case that caused
// it. The trace label puts every argument in brackets, as in [getWord][a b c][3], which keeps
// empty arguments and spaces visible.
void runCases(const std::vector<Case>& cases) {
   for (const Case& c : cases) {
      std::string label;
      for (const auto& a : c.argv)
         label += "[" + a + "]";
      SCOPED_TRACE(label);
      std::vector<const char*> argv;
      for (const auto& a : c.argv)
         argv.push_back(a.c_str());
      LogCapture cap;
      std::string got = Con::execute(static_cast<S32>(argv.size()), argv.data());
      EXPECT_EQ(got, c.expected);
      EXPECT_TRUE(cap.lines().empty()) << cap.text();
   }
}

} // namespace

// The position functions give an index from the start of the text even when the search starts
// later: "o" sought from 5 in "hello world" is found at 7. A start past the end or below zero
// finds nothing and logs nothing. strchr and strrchr give the rest of the text from the match on,
// or empty text when there is none.
TEST_F(ConsoleFunctionsTest, StringSearch) {
   runCases({
      {{"strlen", "hello"}, "5"},
      {{"strlen", ""}, "0"},
      {{"strstr", "hello world", "o"}, "4"},
      {{"strstr", "hello world", "world"}, "6"},
      {{"strstr", "hello", "z"}, "-1"},
      {{"strstr", "hello", "H"}, "-1"},   // case counts
      {{"strstr", "hello", ""}, "0"},
      {{"strpos", "hello world", "o"}, "4"},
      {{"strpos", "hello world", "o", "5"}, "7"},
      {{"strpos", "hello world", "o", "8"}, "-1"},
      {{"strpos", "hello", "l", "99"}, "-1"},
      {{"strpos", "hello", "h", "-1"}, "-1"},
      {{"strchr", "a/b/c", "/"}, "/b/c"},
      {{"strchr", "abc", "z"}, ""},
      {{"strchr", "abc", ""}, ""},
      {{"strrchr", "a/b/c", "/"}, "/c"},
      {{"strcmp", "abc", "abc"}, "0"},
      {{"strcmp", "abc", "ABC"}, "1"},
      {{"strcmp", "abc", "abd"}, "-1"},
      {{"strcmp", "", "a"}, "-1"},
      {{"stricmp", "abc", "ABC"}, "0"},
      {{"stricmp", "abc", "ABD"}, "-1"},
      {{"stricmp", "b", "A"}, "1"},
   });
}

// A range that starts at or past the end gives empty text, and a length that is too long stops at
// the end, both without a log line. Replacement goes from left to right and does not reuse matched
// characters: in "aaa" the first "aa" becomes "b" and one "a" is left. An empty search text
// changes nothing.
TEST_F(ConsoleFunctionsTest, StringEditing) {
   runCases({
      {{"getSubStr", "hello world", "6"}, "world"},
      {{"getSubStr", "hello world", "0", "5"}, "hello"},
      {{"getSubStr", "hello", "3", "100"}, "lo"},
      {{"getSubStr", "hello", "5", "1"}, ""},
      {{"getSubStr", "hello", "50"}, ""},
      {{"getSubStr", "hello", "1", "0"}, ""},
      {{"strreplace", "a-b-c", "-", "+"}, "a+b+c"},
      {{"strreplace", "aaa", "aa", "b"}, "ba"},
      {{"strreplace", "Cat cat", "cat", "dog"}, "Cat dog"},   // case counts
      {{"strreplace", "abc", "", "x"}, "abc"},
      {{"strreplace", "abc", "b", ""}, "ac"},
      {{"strupr", "MiXed 1!"}, "MIXED 1!"},
      {{"strlwr", "MiXed 1!"}, "mixed 1!"},
      {{"trim", " \t a b \n "}, "a b"},
      {{"trim", "   "}, ""},
      {{"ltrim", "  a b  "}, "a b  "},
      {{"rtrim", "  a b  "}, "  a b"},
   });
}

// Unlike a start past the end, a negative start or length is logged. The one capture spans both
// calls, so the two errors are their total.
TEST_F(ConsoleFunctionsTest, NegativeSubstringArgumentsAreAnError) {
   LogCapture cap;
   EXPECT_EQ(call({"getSubStr", "hello", "-1", "2"}), "");
   EXPECT_EQ(call({"getSubStr", "hello", "1", "-2"}), "");
   EXPECT_EQ(cap.count(Con::Error), 2u);
}

// Space, tab and newline all separate words. The last index of getWords is inclusive. Setting a
// word past the end pads with spaces: in "a b", index 4 needs three separators after "b", with
// words 2 and 3 left empty. Removing a word takes one separator with it, the one before it if the
// word is last. Indices out of range are silent here.
TEST_F(ConsoleFunctionsTest, WordLists) {
   runCases({
      {{"getWord", "a b c", "0"}, "a"},
      {{"getWord", "a b c", "2"}, "c"},
      {{"getWord", "a b c", "3"}, ""},
      {{"getWord", "a b c", "-1"}, ""},
      {{"getWord", "a\tb\nc", "1"}, "b"},
      {{"getWord", "a\tb\nc", "2"}, "c"},
      {{"getWord", "", "0"}, ""},
      {{"getWord", "a  b", "1"}, ""},   // each separator ends a word
      {{"getWord", "a  b", "2"}, "b"},
      {{"getWords", "a b c d", "1", "2"}, "b c"},
      {{"getWords", "a b c d", "1"}, "b c d"},
      {{"getWords", "a b c d", "2", "99"}, "c d"},
      {{"getWords", "a b c d", "4"}, ""},
      {{"getWords", "a b c d", "2", "1"}, ""},
      {{"getWords", "a\tb c", "0", "1"}, "a\tb"},   // separators are kept as they were
      {{"getWordCount", "a b c"}, "3"},
      {{"getWordCount", ""}, "0"},
      {{"getWordCount", "one"}, "1"},
      {{"getWordCount", "a b "}, "2"},   // a trailing separator starts no word
      {{"getWordCount", "a  b"}, "3"},
      {{"getWordCount", "a\tb\nc"}, "3"},
      {{"setWord", "a b c", "1", "X"}, "a X c"},
      {{"setWord", "a b c", "0", "X"}, "X b c"},
      {{"setWord", "a b c", "3", "d"}, "a b c d"},
      {{"setWord", "a b", "4", "e"}, "a b   e"},
      {{"setWord", "", "0", "x"}, "x"},
      {{"setWord", "", "2", "x"}, "  x"},
      {{"setWord", "a b c", "-1", "x"}, "a b c"},
      {{"removeWord", "a b c", "1"}, "a c"},
      {{"removeWord", "a b c", "0"}, "b c"},
      {{"removeWord", "a b c", "2"}, "a b"},
      {{"removeWord", "a b c", "3"}, "a b c"},
      {{"removeWord", "a", "0"}, ""},
      {{"firstWord", "one two three"}, "one"},
      {{"firstWord", ""}, ""},
      {{"restWords", "one two three"}, "two three"},
      {{"restWords", "one"}, ""},
      {{"restWords", "one\ttwo"}, "two"},
   });
}

// Tab and newline separate fields while a space is ordinary text, so "a b c" is one field. Padding
// uses tabs: setting index 2 of "a" gives two tabs with an empty field between them.
TEST_F(ConsoleFunctionsTest, FieldLists) {
   runCases({
      {{"getField", "a b\tc d\te", "0"}, "a b"},
      {{"getField", "a b\tc d\te", "1"}, "c d"},
      {{"getField", "a b\tc d\ne", "2"}, "e"},
      {{"getField", "a b\tc", "2"}, ""},
      {{"getFields", "a\tb\tc\td", "1", "2"}, "b\tc"},
      {{"getFields", "a\tb\tc\td", "2"}, "c\td"},
      {{"getFields", "a\tb", "5"}, ""},
      {{"getFieldCount", "a b\tc d\te"}, "3"},
      {{"getFieldCount", "a b c"}, "1"},
      {{"getFieldCount", ""}, "0"},
      {{"setField", "a\tb\tc", "1", "X Y"}, "a\tX Y\tc"},
      {{"setField", "a", "2", "c"}, "a\t\tc"},
      {{"removeField", "a\tb\tc", "1"}, "a\tc"},
      {{"removeField", "a\tb\tc", "2"}, "a\tb"},
      {{"removeField", "a\tb", "7"}, "a\tb"},
   });
}

// Only a newline separates records, so tabs and spaces stay inside them. As with words, a trailing
// separator starts no new item: "a" followed by a newline counts as one record.
TEST_F(ConsoleFunctionsTest, RecordLists) {
   runCases({
      {{"getRecord", "a b\tc\nd e", "0"}, "a b\tc"},
      {{"getRecord", "a b\tc\nd e", "1"}, "d e"},
      {{"getRecord", "a\nb", "2"}, ""},
      {{"getRecords", "a\nb\nc", "1"}, "b\nc"},
      {{"getRecords", "a\nb\nc", "0", "1"}, "a\nb"},
      {{"getRecordCount", "a\tb\nc d\ne"}, "3"},
      {{"getRecordCount", "a\n"}, "1"},
      {{"getRecordCount", ""}, "0"},
      {{"setRecord", "a\nb", "1", "x y"}, "a\nx y"},
      {{"setRecord", "a", "1", "b"}, "a\nb"},
      {{"removeRecord", "a\nb\nc", "0"}, "b\nc"},
      {{"removeRecord", "a\nb\nc", "9"}, "a\nb\nc"},
   });
}

// Results are printed with up to six significant digits, which is why the root of 2 is 1.41421.
// Text that is no number reads as 0. With two arguments mAtan takes y and then x and so knows the
// quadrant: 1 and -1 give three quarters of pi, 2.35619. A negative length for mFloatLength acts
// as 0, so 1.5 becomes "2".
TEST_F(ConsoleFunctionsTest, Math) {
   runCases({
      {{"mFloor", "2.7"}, "2"},
      {{"mFloor", "-2.2"}, "-3"},
      {{"mFloor", "3000000000.5"}, "3e+09"},   // no float rounding of big values
      {{"mCeil", "2.1"}, "3"},
      {{"mCeil", "-2.7"}, "-2"},
      {{"mAbs", "-4.5"}, "4.5"},
      {{"mAbs", "abc"}, "0"},
      {{"mSqrt", "16"}, "4"},
      {{"mSqrt", "2"}, "1.41421"},
      {{"mPow", "2", "10"}, "1024"},
      {{"mPow", "9", "0.5"}, "3"},
      {{"mSin", "0"}, "0"},
      {{"mCos", "0"}, "1"},
      {{"mTan", "0"}, "0"},
      {{"mSin", "1.5707963267949"}, "1"},
      {{"mAsin", "1"}, "1.5708"},
      {{"mAcos", "1"}, "0"},
      {{"mAtan", "1"}, "0.785398"},
      {{"mAtan", "1", "-1"}, "2.35619"},
      {{"mAtan", "0", "-1"}, "3.14159"},
      {{"mDegToRad", "180"}, "3.14159"},
      {{"mRadToDeg", "3.14159265358979"}, "180"},
      {{"mFloatLength", "3.14159", "2"}, "3.14"},
      {{"mFloatLength", "2", "3"}, "2.000"},
      {{"mFloatLength", "2.5", "0"}, "2"},   // rounds half to even as printf does
      {{"mFloatLength", "-1.005", "1"}, "-1.0"},
      {{"mFloatLength", "1.5", "-3"}, "2"},
      {{"mClamp", "5", "0", "3"}, "3"},
      {{"mClamp", "-1", "0", "3"}, "0"},
      {{"mClamp", "1.5", "0", "3"}, "1.5"},
   });
}

// One argument gives whole numbers from 0 up to and including it, two give an inclusive range in
// either order, and none gives a fraction from 0 to 1.
TEST_F(ConsoleFunctionsTest, RandomNumbersStayInRangeAndFollowTheSeed) {
   std::set<std::string> seen;
   for (int i = 0; i < 500; ++i) {
      S32 v = dAtoi(call({"getRandom", "3"}).c_str());
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 3);
      seen.insert(std::to_string(v));
      S32 w = dAtoi(call({"getRandom", "-2", "2"}).c_str());
      EXPECT_GE(w, -2);
      EXPECT_LE(w, 2);
      S32 swapped = dAtoi(call({"getRandom", "10", "8"}).c_str());
      EXPECT_GE(swapped, 8);
      EXPECT_LE(swapped, 10);
      F64 f = dAtof(call({"getRandom"}).c_str());
      EXPECT_GE(f, 0.0);
      EXPECT_LE(f, 1.0);
   }
   // With 500 draws over four values, the chance of missing one is too small to matter.
   EXPECT_EQ(seen.size(), 4u);   // both ends of the range come up

   // The wide range makes it very unlikely that two different sequences agree on ten draws by
   // chance, so equal draws show that the seed took effect.
   call({"setRandomSeed", "1234"});
   std::vector<std::string> first;
   for (int i = 0; i < 10; ++i)
      first.push_back(call({"getRandom", "1000000"}));
   call({"setRandomSeed", "1234"});
   for (int i = 0; i < 10; ++i)
      EXPECT_EQ(call({"getRandom", "1000000"}), first[i]);
   // A range of one value must not fail on its zero width.
   EXPECT_EQ(call({"getRandom", "5", "5"}), "5");
}

TEST_F(ConsoleFunctionsTest, SettingFarPastTheEndIsRefusedNotPadded) {
   for (const char* fn : {"setWord", "setField", "setRecord"}) {
      SCOPED_TRACE(fn);
      LogCapture cap;
      // This is the largest S32: padding up to it would need about two billion separators, and
      // adding one to the index would overflow. The text comes back unchanged.
      EXPECT_EQ(call({fn, "a b", "2147483647", "x"}), "a b");
      EXPECT_EQ(cap.count(Con::Error), 1u);
      EXPECT_TRUE(cap.contains(std::string(fn) + ": index 2147483647 is too far past the end of the text."));
   }
   // A modest distance still pads.
   EXPECT_EQ(call({"setWord", "a", "3", "x"}), "a   x");
}

TEST_F(ConsoleFunctionsTest, WrongArgumentCountsPrintTheUsage) {
   struct Bad {
      std::vector<std::string> argv;
      // Only the start of the message is compared, so the parameter names in a usage text can
      // change without touching this test.
      const char* prefix;
   } cases[] = {
      {{"strlen"}, "strlen: wrong number of arguments. Usage: strlen("},
      {{"getWord", "a b"}, "getWord: wrong number of arguments. Usage: getWord("},
      {{"getWords", "a", "1", "2", "3"}, "getWords: wrong number of arguments. Usage: getWords("},
      {{"mAtan", "1", "2", "3"}, "mAtan: wrong number of arguments. Usage: mAtan("},
      {{"getRandom", "1", "2", "3"}, "getRandom: wrong number of arguments. Usage: getRandom("},
      {{"strreplace", "a", "b"}, "strreplace: wrong number of arguments. Usage: strreplace("},
   };
   for (const Bad& c : cases) {
      SCOPED_TRACE(c.argv[0]);
      LogCapture cap;
      EXPECT_EQ(call(c.argv), "");
      // This must stop the test on failure, since the lines below read the first entry.
      ASSERT_EQ(cap.entries().size(), 1u);
      EXPECT_EQ(cap.entries()[0].level, Con::Warning);
      // Searching backwards from position 0 can match only at the very start, so this is a "starts
      // with" check.
      EXPECT_EQ(cap.entries()[0].text.rfind(c.prefix, 0), 0u) << cap.entries()[0].text;
   }
}

// Spaces around the number and a leading plus sign are accepted; a fraction, trailing letters, a
// lone sign, empty text and values outside S32 are refused.
TEST(ConsoleValueWholeNumber, acceptsOnlyWholeNumbersThatFit) {
   struct Case {
      const char* text;
      bool ok;
      S32 value;
   };
   // The smallest S32 is written as -2147483647 - 1 because 2147483648 does not fit an int before
   // the minus sign is applied.
   const Case cases[] = {{"3", true, 3},           {" -2 ", true, -2},         {"+7", true, 7},
                         {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
                         {"2147483648", false, 0}, {"abc", false, 0},        {"2x", false, 0},
                         {"", false, 0},           {"1.5", false, 0},        {"-", false, 0}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      S32 v = 0;
      EXPECT_EQ(ConsoleValue::parseWholeNumber(c.text, v), c.ok);
      // The value is compared only on success; what a failed parse leaves in v is not part of this
      // test.
      if (c.ok) {
         EXPECT_EQ(v, c.value);
      }
   }
   S32 v = 0;
   EXPECT_FALSE(ConsoleValue::parseWholeNumber(nullptr, v));
}
