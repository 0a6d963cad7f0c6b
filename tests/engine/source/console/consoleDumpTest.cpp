// dumpConsoleFunctions() and dumpConsoleClasses(): one line per function or method with its
// argument counts and usage, every class with its own fields (type, enum labels, default,
// documentation) and methods, in a fixed order.
#include "console/console.h"
#include "console/consoleTypes.h"
#include "sim/simObject.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The values 0 and 2 leave a gap, so a label must be found by value and not by position: 2 is
// "Brisk", although the table has no third entry.
const EnumTable::Enums kSpeedEnums[] = {{0, "Still"}, {2, "Brisk"}};
// The leading 2 is the number of entries in kSpeedEnums and has to change with it.
const EnumTable kSpeedTable = {2, kSpeedEnums};

} // namespace

// A class with a field of each interesting kind.
class DumpTestGadget : public SimObject {
   typedef SimObject Parent;

public:
   S32 mCount = 3;
   S32 mSpeed = 2;
   // The quotes and the tab show how the dump writes awkward text: the quotes come out as they
   // are, the tab as a backslash and a t.
   StringTableEntry mLabel = StringTable->insert("say \"hi\"\tnow");
   // Three equal values, because the expected dump shows one default, "0.5", for the whole array.
   F32 mWeights[3] = {0.5f, 0.5f, 0.5f};
   static void initPersistFields() {
      // The inherited fields are registered as well, yet the dump of this class must leave them
      // out and point to SimObject instead.
      Parent::initPersistFields();
      addField("count", TypeS32, Offset(mCount, DumpTestGadget), "How many there are.");
      // The element count of 1 is spelled out here to reach the enum table argument after it.
      addField("speed", TypeEnum, Offset(mSpeed, DumpTestGadget), 1, &kSpeedTable);
      addField("label", TypeCaseString, Offset(mLabel, DumpTestGadget));
      addField("weights", TypeF32, Offset(mWeights, DumpTestGadget), 3);
   }
   DECLARE_CONOBJECT(DumpTestGadget);
};
IMPLEMENT_CONOBJECT(DumpTestGadget);

// A method's limits count its name and the object too, so 3 to 5 is shown as 1 to 3 arguments. The
// backticks in the usage make the dump fence it with double backticks.
ConsoleMethod(DumpTestGadget, spin, void, 3, 5, "gadget.spin(turns[, speed[, `axis`]]) - spins it.") {}
// A maximum of 0 means no upper limit. The minimum of 1 is the function name alone, and the empty
// usage leaves the dump line without its colon part.
ConsoleFunction(dumpTestAnyCount, void, 1, 0, "") {}
ConsoleFunction(dumpTestAtLeastTwo, void, 3, 0, "dumpTestAtLeastTwo(a, b, ...)") {}
// A namespace function has no object to discount, only its name, so 2 and 2 become "1 argument".
ConsoleNamespaceFunction(DumpTestSpace, helper, void, 2, 2, "DumpTestSpace::helper(x)") {}

class ConsoleDumpTest : public EngineTest {
protected:
   // The dump's lines from the heading `from` up to the next heading.
   static std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& from) {
      // A heading that is not there gives an empty vector, so the comparison in the test fails and
      // shows what was expected.
      auto it = std::find(lines.begin(), lines.end(), from);
      std::vector<std::string> out;
      for (; it != lines.end(); ++it) {
         // The starting heading begins with "#" itself; the check for an empty result lets it in,
         // and the next heading of any level ends the section.
         if (!out.empty() && it->rfind("#", 0) == 0)
            break;
         out.push_back(*it);
      }
      return out;
   }
};

TEST_F(ConsoleDumpTest, FunctionsShowCountsAndUsageAndScriptFunctionsTheirParameters) {
   auto lines = run("function dumpTestScripted(%first, %second) {}\nfunction DumpTestSpace::scripted(%this, %x) {}\n"
                    "dumpConsoleFunctions();");
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ(lines[0], "# Console functions");
   auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
   EXPECT_TRUE(has("- `dumpTestAnyCount` (any number of arguments)"));
   EXPECT_TRUE(has("- `dumpTestAtLeastTwo` (at least 2 arguments): `dumpTestAtLeastTwo(a, b, ...)`"));
   EXPECT_TRUE(has("- `getWords` (2 or 3 arguments): `getWords(text, first[, last])`"));
   EXPECT_TRUE(has("- `dumpTestScripted(%first, %second)`: script function from test.cs"));
   // A namespace that is no class gets a section of its own, after the plain functions.
   EXPECT_EQ(section(lines, "## DumpTestSpace"),
             (std::vector<std::string>{"## DumpTestSpace", "", "- `DumpTestSpace::helper` (1 argument): `DumpTestSpace::helper(x)`",
                                       "- `DumpTestSpace::scripted(%this, %x)`: script function from test.cs", ""}));
   // Class methods are not here, and the order is sorted without case.
   EXPECT_FALSE(has("- `spin` (1 to 3 arguments): ``gadget.spin(turns[, speed[, `axis`]]) - spins it.``"));
   std::vector<std::string> names;
   // The name is what stands between the first two backticks: in "- `getWords` (2 or 3" the second
   // is at 11, so 11 - 3 = 8 characters are taken from position 3.
   for (const std::string& l : section(lines, "## Functions"))
      if (l.rfind("- `", 0) == 0)
         names.push_back(l.substr(3, l.find('`', 3) - 3));
   auto unsorted = std::is_sorted_until(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
   });
   // The message is built only on failure. One name alone counts as sorted, so the offending name
   // then has a neighbour before it to print.
   EXPECT_TRUE(unsorted == names.end()) << *unsorted << " after " << *(unsorted - 1);
   // An empty or nearly empty list would pass the order check without proving anything.
   EXPECT_GT(names.size(), 50u);
}

TEST_F(ConsoleDumpTest, ClassesShowTheirOwnFieldsWithDefaultsAndTheirMethods) {
   auto lines = run("dumpConsoleClasses();");
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ(lines[0], "# Console classes");
   EXPECT_EQ(section(lines, "## DumpTestGadget"),
             (std::vector<std::string>{
                "## DumpTestGadget",
                "",
                "Derives from SimObject; their fields and methods apply too.",
                "",
                "Fields:",
                "",
                "- `count` S32, default `\"3\"`: How many there are.",
                "- `speed` Enum (Still, Brisk), default `\"Brisk\"`",
                "- `label` CaseString, default `\"say \"hi\"\\tnow\"`",
                "- `weights` F32[3], default `\"0.5\"`",
                "",
                "Methods:",
                "",
                "- `spin` (1 to 3 arguments): ``gadget.spin(turns[, speed[, `axis`]]) - spins it.``",
                "",
             }));
   // The same every time.
   EXPECT_EQ(run("dumpConsoleClasses();"), lines);
}
