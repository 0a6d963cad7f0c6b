/*
 * Feeds short scripts to the console and compares what its built-in functions print and give back
 * with fixed text. The fixture's run returns the printed lines in order, error messages among
 * them, so a single list checks results, order and complaints together. Tests that need more than
 * text take a LogCapture for the level, or check lines one at a time when a tag's number is not
 * known beforehand. Nested quotes in eval cases are escaped twice, once for C++ and once for the
 * script.
 */
#include "console/console.h"
#include "console/scriptLexer.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class ScriptFunctionsTest : public EngineTest {};
} // namespace

TEST_F(ScriptFunctionsTest, EchoWarnAndErrorJoinTheirArgumentsAtTheirLevel) {
   // The lines that run returns are bare text, so the levels have to be read from the captured
   // entries.
   LogCapture cap;
   run("echo(\"a\", 1, \"b\", 2.5); warn(\"careful \", 3); error(\"bad\", \"!\"); echo();");
   auto e = cap.entries();
   // A fatal check, because the indexing below would read past the end if an entry were missing.
   ASSERT_EQ(e.size(), 4u);
   EXPECT_EQ(e[0].text, "a1b2.5");
   EXPECT_EQ(e[0].level, Con::Normal);
   EXPECT_EQ(e[1].text, "careful 3");
   EXPECT_EQ(e[1].level, Con::Warning);
   EXPECT_EQ(e[2].text, "bad!");
   EXPECT_EQ(e[2].level, Con::Error);
   EXPECT_EQ(e[3].text, "");
}

TEST_F(ScriptFunctionsTest, EvalRunsTextAndGivesItsReturn) {
   // The second eval prints by itself and its value is dropped. The third has no return statement,
   // so it gives empty text and the bar stands alone.
   EXPECT_EQ(run("echo(eval(\"return 1 + 2;\")); eval(\"echo(\\\"inside\\\");\"); echo(eval(\"%x = 1;\") @ \"|\");"),
             (std::vector<std::string>{"3", "inside", "|"}));
   // Evaluated text has its own locals; globals are shared.
   EXPECT_EQ(run("%l = 1; $g = 2; eval(\"echo(\\\"[\\\" @ %l @ $g @ \\\"]\\\"); $g = 3;\"); echo($g);"),
             (std::vector<std::string>{"[2]", "3"}));
}

TEST_F(ScriptFunctionsTest, CallCallsByName) {
   // A method called by name takes its object as the first argument. The unknown name prints its
   // message before the brackets, since the argument is worked out before echo runs, and then
   // yields empty text.
   EXPECT_EQ(run("function add(%a, %b) { return %a + %b; } function Ns::twice(%x) { return %x * 2; }\n"
                 "echo(call(\"add\", 2, 3)); echo(call(\"Ns::twice\", 4)); echo(call(\"strlen\", \"abcd\"));\n"
                 "new ScriptObject(Callee); echo(call(\"SimObject::getName\", Callee));\n"
                 "echo(\"[\" @ call(\"nope\") @ \"]\");"),
             (std::vector<std::string>{"5", "8", "4", "Callee", "call: Unknown command nope.", "[]"}));
}

TEST_F(ScriptFunctionsTest, IsFunctionAndIsMethod) {
   EXPECT_EQ(run("function plain() {} function Ns::m() {}\n"
                 "echo(isFunction(plain) SPC isFunction(\"PLAIN\") SPC isFunction(echo) SPC isFunction(nope)\n"
                 "     SPC isFunction(\"Ns::m\") SPC isFunction(\"Ns::nope\") SPC isFunction(\"\"));\n"
                 "echo(isMethod(Ns, m) SPC isMethod(Ns, x) SPC isMethod(NoNs, m) SPC isMethod(ScriptObject, getName));"),
             (std::vector<std::string>{"1 1 1 0 1 0 0", "1 0 0 1"}));
}

TEST_F(ScriptFunctionsTest, PackageFunctions) {
   // Activating P a second time does not stack it: one deactivation already brings f back to 1,
   // and a further one changes nothing.
   EXPECT_EQ(run("function f() { return 1; } package P { function f() { return 2; } };\n"
                 "echo(isPackage(P) SPC f()); activatePackage(P); echo(f()); activatePackage(P); echo(f());\n"
                 "deactivatePackage(P); echo(f()); deactivatePackage(P); echo(f());\n"
                 "activatePackage(Missing);"),
             (std::vector<std::string>{"1 1", "2", "2", "1", "1", "activatePackage: no package named 'Missing'."}));
}

TEST_F(ScriptFunctionsTest, PackagedCodeMayChangePackages) {
   // The packaged g switches off its own package while it runs, so its body must stay usable until
   // it returns. The inner g() is looked up after that and finds the base version, as does the
   // second echo.
   EXPECT_EQ(run("function g() { return \"base\"; }\n"
                 "package A { function g() { deactivatePackage(A); return \"A then \" @ g(); } };\n"
                 "activatePackage(A); echo(g()); echo(g());"),
             (std::vector<std::string>{"A then base", "base"}));
}

TEST_F(ScriptFunctionsTest, TaggedStrings) {
   std::string marker(1, ScriptColor::TagMarker);
   auto lines = run("%t = 'hello'; %u = 'hello'; %v = 'Hello';\n"
                    "echo(%t); echo(%t $= %u); echo(%t $= %v);\n"
                    "echo(detag(%t) SPC getTaggedString(%v) SPC detag(\"plain\"));\n"
                    "%a = addTaggedString(\"made\"); echo(getTaggedString(%a) SPC detag(%a));\n"
                    "removeTaggedString(%a); echo(\"[\" @ getTaggedString(%a) @ detag(%a) @ \"]\");");
   ASSERT_EQ(lines.size(), 6u);
   ASSERT_GE(lines[0].size(), 2u);
   EXPECT_EQ(lines[0].substr(0, 1), marker);   // the tag, not the text
   EXPECT_NE(lines[0].find_first_of("0123456789"), std::string::npos);
   EXPECT_EQ(lines[1], "1");                    // the same text, the same tag
   EXPECT_EQ(lines[2], "0");                    // tags keep case
   EXPECT_EQ(lines[3], "hello Hello plain");
   EXPECT_EQ(lines[4], "made made");
   EXPECT_EQ(lines[5], "[]");
}

TEST_F(ScriptFunctionsTest, BuiltInsCheckTheirArgumentCounts) {
   // Each call is one argument short. A refused call does not end the script, so one run gives
   // three messages.
   EXPECT_EQ(run("exec(); eval(); isMethod(a);"),
             (std::vector<std::string>{
                "test.cs (1): exec: wrong number of arguments. Usage: exec(fileName) - compiles and runs a script file; 1 "
                "when it ran",
                "test.cs (1): eval: wrong number of arguments. Usage: eval(code) - compiles and runs code; gives the value "
                "of its return",
                "test.cs (1): isMethod: wrong number of arguments. Usage: isMethod(namespace, method) - 1 when the method is "
                "defined on "
                "the namespace's chain"}));
}

// getWord, getField and getRecord carry on from where the last look-up in the same text ended;
// each of these changes the text or the way it is cut between two look-ups.
TEST_F(ScriptFunctionsTest, UnitLookUpsSeeTheTextAsItIsNow) {
   struct Case {
      const char* script;
      std::vector<std::string> lines;
   };
   // The first case shows the cutting rule: two spaces enclose an empty word, so "a b  c" has the
   // words a, b, empty and c, and index 4 is past the end and reads empty. A tab parts words as
   // well as fields, so word 2 of "a b", tab, "c d" is c.
   const Case cases[] = {
      {"%l = \"a b  c\"; for (%i = 0; %i < 5; %i++) %o = %o @ \"[\" @ getWord(%l, %i) @ \"]\"; echo(%o);",
       {"[a][b][][c][]"}},
      {"%l = \"a b c d\"; echo(getWord(%l, 3) @ getWord(%l, 1) @ getWord(%l, 0) @ getWord(%l, 2));", {"dbac"}},
      // Same length, same place in memory, other words.
      {"%l = \"aa bb\"; echo(getWord(%l, 1)); %l = \"c ddd\"; echo(getWord(%l, 1));", {"bb", "ddd"}},
      {"%l = \"a b\"; echo(getWord(%l, 1)); %l = %l @ \" c\"; echo(getWord(%l, 2));", {"b", "c"}},
      {"%l = \"a b\" TAB \"c d\"; echo(getField(%l, 1) @ \"|\" @ getWord(%l, 2) @ \"|\" @ getField(%l, 0) @ \"|\" @ "
       "getWord(%l, 1) @ \"|\" @ getRecord(%l, 0));",
       {"c d|c|a b|b|a b\tc d"}},
      {"%a = \"x y z\"; %b = %a; echo(getWord(%a, 2)); %b = \"p q r\"; echo(getWord(%b, 2) @ getWord(%a, 1));",
       {"z", "ry"}},
      {"%n = 12 + 0; echo(getWord(%n, 0)); %n = 345; echo(getWord(%n, 0)); %n++; echo(getWord(%n, 0));",
       {"12", "345", "346"}},
      {"function w(%l, %i) { return getWord(%l, %i); }\n"
       "%l = \"one two three\"; echo(w(%l, 0) @ w(%l, 1) @ w(%l, 2) @ w(\"four five six\", 1) @ w(%l, 2));",
       {"onetwothreefivethree"}},
      {"$g = \"g0 g1 g2\"; echo(getWord($g, 1)); $g = \"h0 h1 h2\"; echo(getWord($g, 2) @ getWord($g, -1) @ \"|\");",
       {"g1", "h2|"}},
   };
   for (const Case& c : cases) {
      // Names the script in a failure message, as all the cases share one check.
      SCOPED_TRACE(c.script);
      EXPECT_EQ(run(c.script), c.lines);
   }
}
