/*
 * Runs scripts through the interpreter and compares the lines they print, covering values,
 * operators, control flow, functions, packages, objects, errors and stop requests. Most tests hand
 * a table of cases to runCases, which runs them in order against one engine state, so later cases
 * often use what earlier ones defined. Small engine functions and classes declared here let
 * scripts show their arguments, refuse objects, fail a preload or ask for a stop. Expected errors
 * start with "test.cs" and a line number counted within the script text. Tests of overflows and
 * stops also check that the call depth is back at zero.
 */
#include "console/console.h"
#include "console/scriptInterpreter.h"
#include "sim/scriptObject.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// One script and its expected output. An empty list means that the script must print nothing, as
// in cases that just define functions and objects for the ones after them.
struct ScriptCase {
   const char* name;
   const char* code;
   std::vector<std::string> lines;   // everything the script prints, in order
};

class ScriptInterpreterTest : public EngineTest {
protected:
   // Functions, globals, objects and active packages made by one case are still there for the
   // next, while top-level locals are gone. Moving or deleting a case can therefore break those
   // after it. A mismatch is recorded without stopping the loop, so one early failure may bring
   // others with it.
   void runCases(const std::vector<ScriptCase>& cases) {
      for (const ScriptCase& c : cases) {
         SCOPED_TRACE(c.name);
         EXPECT_EQ(run(c.code), c.lines);
      }
   }
};

} // namespace

// Engine functions for the tests: one that shows what it was given, one with tight counts.
ConsoleFunction(scriptTestArgs, const char*, 1, 0, "scriptTestArgs(...)") {
   // The count includes the function's own name in argv[0], so a call without arguments shows
   // "1:scriptTestArgs".
   std::string s = std::to_string(argc) + ":";
   for (S32 i = 0; i < argc; ++i)
      s += std::string(i ? "," : "") + argv[i];
   // The local string is destroyed when this function ends, so a pointer into it cannot be
   // returned directly.
   return Con::getReturnString(s);
}
// The limits count the name too: 3 and 4 mean two or three script arguments, and a call with two
// gives 3. The maximum of 0 in the function above sets no upper limit.
ConsoleFunction(scriptTestTwoOrThree, S32, 3, 4, "scriptTestTwoOrThree(a, b [, c])") { return argc; }

// A datablock whose preload checks a field, and an object that refuses to be added.
class ScriptTestData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   // The default passes the preload check, so a block fails only when a script sets a negative
   // size.
   S32 mSize = 1;
   static void initPersistFields() {
      Parent::initPersistFields();
      // Scripts know the member as size. The integer type decides how text is stored: "7.9"
      // becomes 7, which the typed fields case relies on.
      addField("size", TypeS32, Offset(mSize, ScriptTestData));
   }
   bool preload(bool server, std::string& errorStr) override {
      // The parent's check comes first, and its failure is passed on with whatever it put in
      // errorStr.
      if (!Parent::preload(server, errorStr))
         return false;
      // This text is what the script error shows after "Preload of datablock Broken failed:", so
      // the expected line in the error cases must change along with it.
      if (mSize < 0) {
         errorStr = "size must not be negative";
         return false;
      }
      return true;
   }
   DECLARE_CONOBJECT(ScriptTestData);
};
// Registers the class under its name, which is how a script's datablock statement finds it.
IMPLEMENT_CONOBJECT(ScriptTestData);

// Refuses at two different points, so that the two error messages can be told apart. Bad arguments
// are turned down by processArguments; with acceptable ones, creation gets as far as onAdd, which
// refuses the object. No object of this class is ever registered successfully.
class ScriptTestRefuser : public SimObject {
   typedef SimObject Parent;

public:
   bool onAdd() override { return false; }
   // Unlike a console function, this receives just the arguments after the object's name, so
   // argv[0] is the first real one. In `new ScriptTestRefuser(Nope2, bad)` argc is 1 and argv[0]
   // is "bad".
   bool processArguments(S32 argc, const char** argv) override {
      // Takes at most one argument, and not "bad".
      return argc <= 1 && !(argc == 1 && std::string(argv[0]) == "bad");
   }
   DECLARE_CONOBJECT(ScriptTestRefuser);
};
IMPLEMENT_CONOBJECT(ScriptTestRefuser);

// ---- values ------------------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, LiteralsAndNumberFormatting) {
   // Whole results within the signed 32-bit range print in full, others with six significant
   // digits: 2147483647 stays as it is, but 3000000000 * 2 prints as 6e+09. The six digits also
   // hide the rounding error of 0.1 + 0.2. The raw strings pass their backslashes on untouched, so
   // it is the script's own lexer that turns \x41 into A.
   runCases({
      {"number forms", R"(echo(42, " ", 0x1F, " ", 2.5, " ", 15e-1, " ", .5, " ", 1.50, " ", 1.5E+000);)",
       {"42 31 2.5 1.5 0.5 1.5 1.5"}},
      {"whole results have no point", "echo(6/2 SPC 2.5*2 SPC -4/2);", {"3 5 -2"}},
      {"other results use six digits", "echo(1/3 SPC 10/4 SPC -7/2 SPC 0.1 + 0.2 SPC 2/3);",
       {"0.333333 2.5 -3.5 0.3 0.666667"}},
      {"large and small magnitudes", "echo(3000000000 * 2 SPC 2147483647 SPC -2147483648 SPC 0.000001);",
       {"6e+09 2147483647 -2147483648 1e-06"}},
      {"escapes", R"(echo("tab\tq\"s\\b\x41");)", {"tab\tq\"s\\bA"}},
      {"true and false", "echo(true SPC false SPC TRUE + FALSE);", {"1 0 1"}},
      {"bare words are their text", "echo(hello SPC Foo::bar);", {"hello Foo::bar"}},
   });
}

// Whole numbers are kept as integers inside; every result must still be what floating point gives.
TEST_F(ScriptInterpreterTest, WholeNumberArithmeticGivesTheFloatingPointResults) {
   // Six printed digits would hide an error in the last place, so the cases just within 2^53
   // subtract a near value first: 94906265 squared is 9007199136250225, and 225 is left. Integers
   // have no negative zero, so negating 0 or multiplying it by -5 must produce a floating-point
   // value; dividing 1 by it shows the sign as -inf. The two kinds of 32-bit conversion differ: %
   // clamps 3000000000 to 2147483647, whose remainder by 7 is 1, while the bit operators drop the
   // high bits, so 0x100000000 | 1 is 1.
   runCases({
      {"past 2^53 rounds as doubles do", "echo(9007199254740992 + 1); %b = 9007199254740991; %b++; echo(%b - 1);",
       {"9.0072e+15", "9.0072e+15"}},
      {"just within 2^53", "%b = 9007199254740991; %b++; echo(%b - 9007199254740990); echo(94906265 * 94906265 - 9007199136250000);",
       {"2", "225"}},
      {"products too large for integers", "echo(123456789 * 987654321 SPC 4294967296 * 4294967296);",
       {"1.21933e+17 1.84467e+19"}},
      {"negative zero keeps its sign", "%z = 0; %n = -%z; echo(1 / %n); %f = 0 * -5; echo(1 / %f); %g = -5; echo(1 / (%g * 0));",
       {"-inf", "-inf", "-inf"}},
      {"% saturates to 32 bits", "echo(3000000000 % 7 SPC -3000000000 % 7 SPC 7 % 3000000000 SPC -7 % 3);", {"1 -2 7 -1"}},
      {"bit operators wrap to 32 bits", "echo((0x100000000 | 1) SPC (-1 >> 28) SPC (1 << 31) SPC (1 << 32) SPC (4294967295 & 255));",
       {"1 -1 -2147483648 1 255"}},
      {"integers meet fractions", "echo((3 < 3.5) SPC (3 == 3.0) SPC (6 / 4 * 2) SPC (7 / 7 + 0.5) SPC (2.5 * 2 + 1));",
       {"1 1 3 1.5 6"}},
      {"text that reads as a number", "%t = \"12\"; echo(%t + 1); %t = \"007\"; echo(%t SPC %t * 1 SPC (%t == 7));",
       {"13", "007 7 1"}},
      {"compound assignment and globals", "%a = 5; %a -= 7; %a *= -3; $g = 2147483647; $g++; echo(%a SPC $g SPC $g * 2);",
       {"6 2.14748e+09 4.29497e+09"}},
   });
}

TEST_F(ScriptInterpreterTest, EveryValueIsTextAndNumbersAreReadings) {
   // A numeric reading takes the longest number at the start of the text and gives 0 when there is
   // none, so "-3.5e1x" reads as -35 and "cat" == "dog" compares 0 with 0. Conditions follow the
   // same reading with one exception: the word "true", in any case, counts as true although its
   // number is 0. Reading a value as a number must not rewrite it, so $v still copies to %w as
   // "007" after the addition.
   runCases({
      {"untouched text keeps its form", R"($v = "007"; echo($v); echo($v + 0); %w = $v; echo(%w);)", {"007", "7", "007"}},
      {"numeric prefix", R"(echo("12abc" + 1 SPC "abc" + 1 SPC "" + 1 SPC "  " * 5 SPC "-3.5e1x" * 1);)",
       {"13 1 1 0 -35"}},
      {"comparisons are numeric", R"(echo(("3" == "3.0") SPC ("cat" == "dog") SPC ("10" < "9") SPC ("abc" != 0));)",
       {"1 1 0 0"}},
      {"string compare ignores case", R"(echo(("Cat" $= "cat") SPC ("a" !$= "A") SPC ("a" $= "b") SPC ("" $= ""));)",
       {"1 0 0 1"}},
      {"conditions", R"(if ("abc") echo("t1"); if ("2 apples") echo("t2"); if ("true") echo("t3");
                        if ("0.0") echo("t4"); if (" ") echo("t5"); if (-1) echo("t6");)",
       {"t2", "t3", "t6"}},
      {"not", R"(echo(!"" SPC !"abc" SPC !"1" SPC !0 SPC !"TRUE");)", {"1 1 0 1 0"}},
      {"unset reads empty", R"(echo("[" @ %nothing @ $nothing @ "]"); echo(%nothing + 1);)", {"[]", "1"}},
      {"numbers join as text", R"(echo(1.5 @ 2 SPC 2 * 3 @ 4);)", {"1.52 64"}},
   });
}

TEST_F(ScriptInterpreterTest, VariablesAndArrayNames) {
   // An element is a plain variable whose name is the base followed by the index text, with _
   // between several indexes. With %k = "a" and %i = 3, %m[%k, %i] is therefore %ma_3, and
   // stepping either spelling from 9 gives 10 through the other. Names built at run time must
   // reach the same storage as names written out, in both directions, for locals as well as
   // globals. The last two cases belong together: the second shows that the first one's %keep did
   // not outlive its run.
   runCases({
      {"global arrays are names", R"($slot[0] = "sword"; $slot[1] = "shield"; echo($slot1 SPC $slot0);)",
       {"shield sword"}},
      {"several indexes join with _", R"(%cell[2, 7] = "wall"; echo(%cell2_7); $grid[1, 2] = 3; echo($grid1_2);)",
       {"wall", "3"}},
      {"text index", R"(%m["x"] = 5; echo(%mx);)", {"5"}},
      {"computed index", R"(%i = 3; %arr[%i] = "three"; echo(%arr3 SPC %arr[1 + 2]); %k = "a";
                           %m[%k, %i] = 9; echo(%ma_3); %ma_3++; echo(%m[%k, %i]);)",
       {"three three", "9", "10"}},
      {"computed global index", R"(%i = 3; $g[%i] = 1; $g[%i]++; $g[%i] += 5; echo($g3);)", {"7"}},
      {"base name is unrelated", R"($list = "x"; echo("[" @ $list[0] @ "]");)", {"[]"}},
      {"names ignore case", R"(%Score = 5; echo(%score); $FOO = 1; echo($foo);
                               $pref::Audio::volume = 0.8; echo($PREF::audio::VOLUME);)",
       {"5", "1", "0.8"}},
      {"computed local names reach plain locals", R"(function f() { %a1 = "one"; %i = 1; echo(%a[%i]);
                                                   %a[2] = "two"; %n = 2; echo(%a2 SPC %a[%n]); }
                                                   f();)",
       {"one", "two two"}},
      {"locals are per call", R"(function counter() { %c++; return %c; } echo(counter() @ counter());)", {"11"}},
      {"top-level locals live for one run", R"(%keep = 1; echo(%keep);)", {"1"}},
      {"and are gone in the next", R"(echo("[" @ %keep @ "]");)", {"[]"}},
   });
}

TEST_F(ScriptInterpreterTest, OperatorsAndPrecedence) {
   // Many cases are picked so that a wrong grouping gives another result. 1 | 2 ^ 3 is 1 | 1 = 1,
   // where joining the | first would give 3 ^ 3 = 0; 4 & 6 == 6 is 4 & 1 = 0, since comparison
   // binds tighter than the bit operators. Constants on the left check that operands are not
   // swapped: with %x = 3, 10 - (2 * %x) is 4 and not -4. Remainder cuts its operands to integers,
   // takes the sign of the left one and gives 0 for a zero divisor. The logic operators give 1 or
   // 0, not an operand, so 5 && 3 is 1.
   runCases({
      {"modulo on integers", "echo(7 % 3 SPC -7 % 3 SPC 7 % -3 SPC 5 % 0 SPC 7.9 % 3);", {"1 -1 1 0 1"}},
      {"bitwise", "echo((6 & 3) SPC (6 | 3) SPC (6 ^ 3) SPC ~5 SPC 1 << 4 SPC -16 >> 2 SPC (0xFFFFFFFF & 0xFF));",
       {"2 7 5 -6 16 -4 255"}},
      {"arithmetic before joining", R"(%i = 4; echo("n=" @ %i + 1);)", {"n=5"}},
      {"multiplication first", "echo(1 + 2 * 3 SPC (1 + 2) * 3 SPC 10 - 4 - 3 SPC 2 * -3);", {"7 9 3 -6"}},
      {"joining before comparing", R"(echo(1 @ 2 == 12); echo("a" @ "b" $= "ab");)", {"1", "1"}},
      {"comparison levels", "echo(1 < 2 == 1); echo(1 == 1 & 0); echo(1 | 2 ^ 3); echo(4 & 6 == 6);",
       {"1", "0", "1", "0"}},
      {"a constant left of a computed operand", R"(%x = 3; echo(10 - (2 * %x) SPC 100 / (%x + 2) SPC 7 % (%x + 1)
                                                  SPC (1 << (%x - 1)) SPC (2 < (%x - 2)) SPC (8 == (%x + 5)));
                                                  if (5 > %x * 2) echo("no"); else echo("yes");)",
       {"4 20 3 4 0 1", "yes"}},
      {"logic levels", "echo(1 || 0 && 0); echo(0 && 1 || 1); echo(5 && 3); echo(0 || 7); echo(\"\" || \"\");",
       {"1", "1", "1", "1", "0"}},
      {"string compare before logic", R"(%a = "x"; echo(%a $= "x" && %a !$= "y");)", {"1"}},
      {"conditional nests to the right", "echo(1 ? 2 : 3 ? 4 : 5); echo(0 ? 2 : 0 ? 4 : 5);", {"2", "5"}},
      {"unary binds tight", "echo(!1 + 1); echo(- 3 @ 4); echo(-(2 + 3));", {"1", "-34", "-5"}},
      {"assignment yields its value", "%a = %b = 4; echo(%a SPC %b); echo(%c = 5); echo(%c);", {"4 4", "5", "5"}},
      {"compound assignment", "%x = 10; %x += 5; %x -= 3; %x *= 2; %x /= 4; echo(%x);"
                              "%y = 7; %y %= 4; %y <<= 2; %y |= 1; %y &= 13; %y ^= 3; %y >>= 1; echo(%y);",
       {"6", "7"}},
      {"compound on globals", "$t = 2; $t *= 10; $t -= 1; echo($t);", {"19"}},
      {"joining forms", R"(echo("a" SPC "b" TAB "c" NL "d" @ "e");)", {"a b\tc\nde"}},
   });
}

TEST_F(ScriptInterpreterTest, IncrementYieldsTheValueAfterwards) {
   // Although written after the variable, ++ and -- give the new value: with %i = 5, echo(%i++)
   // prints 6. Text is read as a number first, so "9" steps to 10, and an unset variable counts
   // from 0. A change to the usual C meaning would break the first two cases but not the loop,
   // which ignores the value of its step.
   runCases({
      {"locals", R"(%i = 5; echo(%i++); echo(%i); echo(%i--); %j = "9"; %j++; echo(%j); %e++; echo(%e);)",
       {"6", "6", "5", "10", "1"}},
      {"globals", "$count = 1; $count++; echo($count); echo($count++); echo($count);", {"2", "3", "3"}},
      {"as a loop step", "for (%i = 0; %i < 3; %i++) echo(%i);", {"0", "1", "2"}},
   });
}

// With %s = "ab", appending straight to %s would let the last operand of %s @ "-" @ %s see "ab-"
// and give "ab-ab-" instead of "ab-ab". The left operand must also keep the value it had when it
// was read: in %s @ (%s = "y") it stays "x". The same holds for a global that a called function
// changes, so the result is "x+", and the outer assignment then replaces the "changed" that bump
// stored.
TEST_F(ScriptInterpreterTest, InPlaceJoiningSeesTheRightValues) {
   // `%s = %s @ ...` builds in place; cases where the right side reads or changes %s must not.
   runCases({
      {"append", R"(%s = "a"; %s = %s @ "b" @ "c"; %s = %s SPC "d"; echo(%s);)", {"abc d"}},
      {"self on the right", R"(%s = "ab"; %s = %s @ "-" @ %s; echo(%s);)", {"ab-ab"}},
      {"assigned on the right", R"(%s = "x"; %t = %s @ (%s = "y"); echo(%t SPC %s);)", {"xy y"}},
      {"prepend", R"(%s = "b"; %s = "a" @ %s; echo(%s);)", {"ab"}},
      {"number first", R"(%n = 5; %n = %n @ "x"; echo(%n);)", {"5x"}},
      {"arithmetic spine", "%x = 2; %x = %x * 3 + 1; echo(%x); %y = 2; %y = %y * %y + %y; echo(%y);", {"7", "6"}},
      {"global append", R"($gs = "a"; $gs = $gs @ "b" SPC "c"; echo($gs); $gs = $gs @ $gs; echo($gs);
                          %r = ($gs = $gs @ "!"); echo(%r);)",
       {"ab c", "ab cab c", "ab cab c!"}},
      {"global changed by a call on the right",
       R"(function bump() { $gc = "changed"; return "+"; } $gc = "x"; $gc = $gc @ bump(); echo($gc);)",
       {"x+"}},
   });
}

// ---- control flow ------------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, ControlFlow) {
   // In a for loop, continue still runs the step; otherwise the even-number case would hang at 1.
   // In a while loop it goes straight back to the test, so that case steps %i before it continues.
   // A break leaves just the innermost loop, which is why the outer %i still reaches 1. Outside a
   // loop both statements are passed over without an error, and the rest of the script runs.
   runCases({
      {"else-if chain", R"(function grade(%n) { if (%n >= 90) return "A"; else if (%n >= 80) return "B";
                           else return "C"; } echo(grade(95) @ grade(85) @ grade(10));)",
       {"ABC"}},
      {"while", "%i = 0; while (%i < 3) { echo(\"w\" @ %i); %i++; }", {"w0", "w1", "w2"}},
      {"while never entered", "while (0) echo(\"no\"); echo(\"done\");", {"done"}},
      {"for with empty clauses", "%i = 0; for (;;) { if (%i >= 2) break; echo(\"f\" @ %i); %i++; }", {"f0", "f1"}},
      {"continue", "for (%i = 0; %i < 5; %i++) { if (%i % 2) continue; echo(%i); }", {"0", "2", "4"}},
      {"continue in while runs the test", "%i = 0; while (%i < 4) { %i++; if (%i == 2) continue; echo(%i); }",
       {"1", "3", "4"}},
      {"do-while runs once", "%i = 10; do { echo(\"d\" @ %i); %i++; } while (%i < 3);", {"d10"}},
      {"do-while loops", "%i = 0; do %i++; while (%i < 3); echo(%i);", {"3"}},
      {"break leaves the inner loop",
       "for (%i = 0; %i < 2; %i++) for (%j = 0; %j < 5; %j++) { if (%j == 2) break; echo(%i @ %j); }",
       {"00", "01", "10", "11"}},
      {"break and continue outside loops do nothing", "break; continue; echo(\"still\");", {"still"}},
      {"conditions with logic", R"(%a = 1; %b = 0; if (%a && !%b) echo("y"); if (%a && %b) echo("n");
                                   if (%b || %a) echo("y2"); if (!(%a || %b)) echo("n2");)",
       {"y", "y2"}},
   });
}

TEST_F(ScriptInterpreterTest, SwitchStatements) {
   // The first matching case runs alone, and control then leaves the switch. An empty case is a
   // match too: switch (2) with an empty case 2 skips the default. Plain switch compares numbers,
   // so "2.0" matches 2; switch$ compares text without regard to case, so "1.0" does not match 1.
   // Break does not belong to the switch but to the loop around it: at %i = 2 the whole loop ends,
   // before that turn's echo.
   runCases({
      {"numeric cases and or", R"(function sw(%v) { switch (%v) { case 1: return "one"; case 2 or 3: return "two-three";
                                  default: return "other"; } } echo(sw(1) SPC sw(3) SPC sw("2.0") SPC sw(9));)",
       {"one two-three two-three other"}},
      {"no fall-through", R"(switch (1) { case 1: echo("a"); case 1: echo("b"); default: echo("c"); })", {"a"}},
      {"text cases ignore case", R"(switch$ ("North") { case "n" or "north": echo("N"); default: echo("?"); }
                                    switch$ ("x") { case "X": echo("X"); })",
       {"N", "X"}},
      {"text switch does not compare numbers", R"(switch$ ("1.0") { case 1: echo("num"); default: echo("text"); })",
       {"text"}},
      {"nothing matches and no default", R"(switch (5) { case 1: echo("one"); } echo("after");)", {"after"}},
      {"case values are expressions", R"(%k = 4; switch (8) { case %k * 2: echo("eight"); })", {"eight"}},
      {"break inside a switch leaves the loop",
       R"(for (%i = 0; %i < 5; %i++) { switch (%i) { case 2: break; } echo(%i); } echo("end");)",
       {"0", "1", "end"}},
      {"empty case", R"(switch (2) { case 2: default: echo("d"); } echo("x");)", {"x"}},
   });
}

// ---- functions ---------------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, Functions) {
   // A parameter without an argument reads empty, so lerp(4) works out 4 + (0 - 4) * 0 = 4. An
   // extra argument is dropped without becoming a local, which is why %c is empty in two(1, 2, 3).
   // Engine functions receive the formatted value rather than the source text: 2.50 arrives as 2.5
   // and 1/4 as 0.25. A definition takes effect when execution reaches it, so the first early2()
   // fails and the second works. In three(%x, %x++, %x) with %x = 1, the first argument must stay
   // 1 while the later two read 2.
   runCases({
      {"missing arguments are empty", R"(function lerp(%a, %b, %t) { return %a + (%b - %a) * %t; }
                                        echo(lerp(0, 10, 0.25)); echo(lerp(4));)",
       {"2.5", "4"}},
      {"extra arguments are dropped", R"(function two(%a, %b) { return %a @ "|" @ %b @ "|" @ %c; }
                                        echo(two(1, 2, 3)); echo(two());)",
       {"1|2|", "||"}},
      {"no return gives empty", R"(function nothing() {} function early() { return; echo("no"); }
                                   echo("[" @ nothing() @ early() @ "]");)",
       {"[]"}},
      {"redefinition replaces", R"(function r() { return 1; } function r(%x) { return 2; } echo(r());)", {"2"}},
      {"recursion", R"(function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); } echo(fib(15));)",
       {"610"}},
      {"arguments are values", R"(function mod(%x) { %x = 5; } %y = 1; mod(%y); echo(%y);)", {"1"}},
      {"names ignore case", R"(function CamelCase() { return "cc"; } echo(camelcase() @ CAMELCASE());)", {"cccc"}},
      {"engine functions get text", R"(echo(scriptTestArgs(1, 2.50, "x y", 1/4)); echo(scriptTestArgs());)",
       {"5:scriptTestArgs,1,2.5,x y,0.25", "1:scriptTestArgs"}},
      {"nested calls as arguments", R"(function add(%a, %b) { return %a + %b; } echo(add(add(1, 2), add(3, add(4, 5))));)",
       {"15"}},
      {"many arguments", R"(function many(%a, %b, %c, %d, %e, %f, %g, %h) { return %a @ %b @ %c @ %d @ %e @ %f @ %g @ %h; }
                           echo(many(1, 2, 3, 4, 5, 6, 7, 8));)",
       {"12345678"}},
      {"definitions run in order", R"(early2(); function early2() { echo("now"); } early2();)",
       {"test.cs (1): Unknown command early2.", "now"}},
      // Arguments are read left to right, each as it was when its turn came, whether the call
      // reads a local where it is or from a copy.
      {"a later argument changes an earlier local",
       R"(function three(%a, %b, %c) { return %a @ "," @ %b @ "," @ %c; }
          %x = 1; echo(three(%x, %x++, %x)); echo(scriptTestArgs(%x, %x = 7, %x));
          %y = "a"; echo(scriptTestArgs(%y, %y = %y @ "b", %y)); echo(three(%y, 5, "k"));)",
       {"1,2,2", "4:scriptTestArgs,2,7,7", "4:scriptTestArgs,a,ab,ab", "ab,5,k"}},
      {"a method's arguments in place",
       R"(function ArgNs::show(%this, %a, %b) { return %this.tag @ %a @ %b; }
          %obj = new ScriptObject() { class = ArgNs; tag = "t"; }; %v = "v"; echo(%obj.show(%v, 3)); echo(%obj.show(%v, %v = "w"));
          echo(%obj.getId() == %obj); echo(ArgNs::show(%obj, %v, 1));)",
       {"tv3", "tvw", "1", "tw1"}},
   });
}

TEST_F(ScriptInterpreterTest, NamespacesMethodsAndParent) {
   // Rex's lookup goes through Dog, then Animal, then the engine classes, and Parent:: continues
   // from the namespace of the running function, not from the object. The setup case defines what
   // the rest use. A method receives the object's id even when it was called by name, which isMe
   // checks by comparing both ways. Dog::getName is added late because it changes what
   // Rex.getName() prints from then on; the last case names SimObject directly and so passes the
   // override by, printing "Rex" instead of "dog:Rex".
   runCases({
      {"setup", R"(function Animal::speak(%this) { return "..."; }
                   function Dog::speak(%this) { return "woof " @ Parent::speak(%this); }
                   function Dog::add(%this, %a, %b) { return %a + %b; }
                   function Dog::isMe(%this) { return %this == Rex.getId() && %this !$= "Rex"; }
                   function ScriptObject::base(%this) { return "base of " @ %this.getName(); }
                   new ScriptObject(Rex) { class = "Dog"; superClass = "Animal"; };)",
       {}},
      {"method through the chain with Parent", "echo(Rex.speak());", {"woof ..."}},
      {"as a plain function", R"(echo(Dog::speak(Rex)); echo(Animal::speak(0));)", {"woof ...", "..."}},
      {"arguments after the object", "echo(Rex.add(2, 3));", {"5"}},
      {"the object comes as its id", "echo(Rex.isMe());", {"1"}},
      {"engine class methods are reached", "echo(Rex.base()); echo(Rex.getName() SPC Rex.getClassName());",
       {"base of Rex", "Rex ScriptObject"}},
      {"object by text of its id", R"(%id = Rex.getId(); echo(%id.speak()); echo(("R" @ "ex").add(1, 1));)",
       {"woof ...", "2"}},
      {"parent reaching an engine method", R"(function Dog::getName(%this) { return "dog:" @ Parent::getName(%this); }
                                             echo(Rex.getName());)",
       {"dog:Rex"}},
      {"engine method called through its class", R"(echo(SimObject::getName(Rex));)", {"Rex"}},
   });
}

TEST_F(ScriptInterpreterTest, PackagesStackAndDeactivate) {
   // The cases follow one package stack through its changes. Parent:: in a packaged function calls
   // the version that was in force beneath it, so Loud with Louder on top prints hi, HI! and HI!!.
   // Deactivating Loud takes Louder off as well, as it lies above. When Louder is then activated
   // alone, its Parent:: leads straight to the base function and the HI! line is missing.
   // isPackage tells whether a package is defined, not whether it is active: Loud is off by then
   // and still gives 1.
   runCases({
      {"inactive until activated", R"(function greet() { echo("hi"); }
                                     package Loud { function greet() { Parent::greet(); echo("HI!"); } };
                                     greet();)",
       {"hi"}},
      {"active", "activatePackage(Loud); greet();", {"hi", "HI!"}},
      {"stacked", R"(package Louder { function greet() { Parent::greet(); echo("HI!!"); } };
                     activatePackage(Louder); greet();)",
       {"hi", "HI!", "HI!!"}},
      {"deactivating removes later ones too", "deactivatePackage(Loud); greet();", {"hi"}},
      {"reactivated alone", "activatePackage(Louder); greet(); deactivatePackage(Louder); greet();",
       {"hi", "HI!!", "hi"}},
      {"methods in packages", R"(function Cat::speak(%this) { return "meow"; }
                                 package Polite { function Cat::speak(%this) { return Parent::speak(%this) @ " please"; } };
                                 new ScriptObject(Tom) { class = "Cat"; };
                                 echo(Tom.speak()); activatePackage(Polite); echo(Tom.speak());
                                 deactivatePackage(Polite); echo(Tom.speak());)",
       {"meow", "meow please", "meow"}},
      {"isPackage", R"(echo(isPackage(Loud) SPC isPackage(Nope));)", {"1 0"}},
   });
}

// ---- objects -----------------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, ObjectsAndFields) {
   // Backpack lives through the whole table, and its capacity carries over: 20 plus 5 is 25, ++
   // makes 26 and -- makes 25 again, which the later case with the id text expects. Fields use the
   // same index naming as variables, so item[1, 2] is item1_2. A copy source is applied before the
   // block's own fields, so CopyBag takes a = 1 from BaseBag but keeps its own b = 3. A singleton
   // whose name already exists gives back that object and ignores the new block, so One.v stays 1.
   runCases({
      {"create with fields", R"(%inv = new ScriptObject(Backpack) { class = "Container"; capacity = 12;
                                   item[0] = "rope"; item[1, 2] = "x"; };
                                echo(%inv == Backpack.getId());
                                echo(Backpack.capacity SPC %inv.item0 SPC %inv.item[0] SPC %inv.item1_2);)",
       {"1", "12 rope rope x"}},
      {"write and step fields", R"(Backpack.capacity = 20; Backpack.capacity += 5; Backpack.capacity++;
                                   %x = Backpack.capacity--; echo(Backpack.capacity SPC %x);)",
       {"25 25"}},
      {"unknown fields read empty, any case", R"(echo("[" @ Backpack.missing @ "]"); Backpack.newField = "dyn";
                                                 echo(Backpack.NEWFIELD);)",
       {"[]", "dyn"}},
      {"field arrays", R"(%i = 2; Backpack.slot[%i] = "s2"; echo(Backpack.slot2 SPC Backpack.slot[1 + 1]);
                          Backpack.slot[%i] = Backpack.slot[%i] @ "!"; echo(Backpack.slot2);)",
       {"s2 s2", "s2!"}},
      {"objects by id text", R"(%id = Backpack.getId(); eval("echo(" @ %id @ ".capacity);");)", {"25"}},
      {"copy source", R"(new ScriptObject(BaseBag) { a = 1; b = 2; };
                         %c = new ScriptObject(CopyBag : BaseBag) { b = 3; }; echo(%c.a SPC %c.b);)",
       {"1 3"}},
      {"name from an expression", R"(%n = "Gen" @ 5; new ScriptObject(%n); echo(isObject(Gen5) SPC Gen5.getName());
                                    %u = new ScriptObject(""); echo(%u.getName() $= "");)",
       {"1 Gen5", "1"}},
      {"new is an expression", "echo(isObject(new ScriptObject()));", {"1"}},
      {"class from an expression", R"(%cls = "ScriptObject"; %o = new (%cls)(Dyn); echo(%o.getClassName());)",
       {"ScriptObject"}},
      {"singleton", R"(singleton ScriptObject(One) { v = 1; }; %again = singleton ScriptObject(One) { v = 2; };
                       echo(One.v SPC (%again == One.getId()));)",
       {"1 1"}},
      {"objects go to the root group", "echo(Backpack.getGroup() == RootGroup.getId());", {"1"}},
   });
}

TEST_F(ScriptInterpreterTest, NestedObjectsJoinTheirGroup) {
   // An object has one group but may be in several sets. A child made inside a SimGroup therefore
   // moves into it, while a child of a SimSet joins the set and stays in the root group as well. A
   // plain object cannot hold children, so Child ends up in the root group. The last case needs
   // Box and Inner from the first one.
   runCases({
      {"children of a group", R"(%g = new SimGroup(Box) { new ScriptObject(Inner) { note = "nested"; };
                                                           new ScriptObject() { note = "second"; }; };
                                 echo(Box.getCount() SPC Inner.note SPC (Inner.getGroup() == %g));
                                 echo(Box.getObject(1).note);)",
       {"2 nested 1", "second"}},
      {"children of a set stay in the root group too",
       R"(%s = new SimSet(Bag) { new ScriptObject(InBag); }; echo(Bag.getCount() SPC Bag.isMember(InBag)
          SPC (InBag.getGroup() == RootGroup.getId()));)",
       {"1 1 1"}},
      {"children of a plain object go to the root group",
       R"(new ScriptObject(Plain) { new ScriptObject(Child); }; echo(Child.getGroup() == RootGroup.getId());)",
       {"1"}},
      {"deleting the group deletes the children", R"(Box.delete(); echo(isObject(Inner));)", {"0"}},
   });
}

TEST_F(ScriptInterpreterTest, Datablocks) {
   // The className field links a block to a namespace, so Potion finds Consumable::use and passes
   // itself as %db. BigPotion can use the method because className is copied from its parent along
   // with the other fields, while its own heal = 50 replaces the copied 25. Declaring Potion again
   // changes the existing block and keeps its id, so ids that scripts have stored remain valid.
   runCases({
      {"declare with className methods", R"(datablock SimDataBlock(Potion) { className = "Consumable"; heal = 25; };
                                           function Consumable::use(%db, %who) { return %who @ " heals " @ %db.heal; }
                                           echo(Potion.use("bob"));
                                           echo(Potion.getGroup() == DataBlockGroup.getId());)",
       {"bob heals 25", "1"}},
      {"parent fields are copied", R"(datablock SimDataBlock(BigPotion : Potion) { heal = 50; };
                                      echo(BigPotion.heal SPC BigPotion.className SPC BigPotion.use("amy"));)",
       {"50 Consumable amy heals 50"}},
      {"re-declaring updates in place", R"(%first = Potion.getId(); datablock SimDataBlock(Potion) { heal = 30; };
                                           echo(Potion.heal SPC (Potion.getId() == %first));)",
       {"30 1"}},
      {"typed fields", R"(datablock ScriptTestData(Crate) { size = "7.9"; }; echo(Crate.size);)", {"7"}},
   });
}

// ---- errors ------------------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, RunTimeErrorsPrintOneLineAndCarryOn) {
   // After an error the failing expression gives a harmless value and the next statement runs:
   // empty text for a call or a field read, 0 for an object that could not be made. Where creation
   // fails, nothing may stay registered under the name, hence the isObject checks. A missing copy
   // source is milder: the object is still made from its own fields. Stepping a field of a missing
   // object reads and would then write, yet it reports just the failed read. Several scripts
   // spread over lines to show that the number is that of the failing statement.
   runCases({
      {"unknown function", "nosuch(1);\necho(\"next\");", {"test.cs (1): Unknown command nosuch.", "next"}},
      {"unknown namespace function", "\nMissingSpace::missingFn(1);",
       {"test.cs (2): Unknown command MissingSpace::missingFn."}},
      {"unknown function yields empty", R"(echo("[" @ nosuch() @ "]");)",
       {"test.cs (1): Unknown command nosuch.", "[]"}},
      {"wrong argument count to an engine function", "scriptTestTwoOrThree(1);\necho(scriptTestTwoOrThree(1, 2));",
       {"test.cs (1): scriptTestTwoOrThree: wrong number of arguments. Usage: scriptTestTwoOrThree(a, b [, c])", "3"}},
      {"method on a missing object", "%o = \"\";\n%o.speak();\nNobody.speak(); echo(\"next\");",
       {"test.cs (2): Unable to find object: '' attempting to call function 'speak'",
        "test.cs (3): Unable to find object: 'Nobody' attempting to call function 'speak'", "next"}},
      {"field of a missing object", "echo(\"[\" @ Nobody.x @ \"]\");\nNobody.x = 1;\nNobody.tally++;",
       {"test.cs (1): Unable to find object: 'Nobody' attempting to access field 'x'", "[]",
        "test.cs (2): Unable to find object: 'Nobody' attempting to set field 'x'",
        "test.cs (3): Unable to find object: 'Nobody' attempting to access field 'tally'"}},
      {"parent outside a method", "Parent::x();", {"test.cs (1): Unknown command Parent::x."}},
      {"unknown class", "%x = new NoSuchClass(Foo);\necho(%x SPC isObject(Foo));",
       {"test.cs (1): Unable to create an object of unknown class 'NoSuchClass'.", "0 0"}},
      {"missing copy source", "%x = new ScriptObject(Fresh : NoSource) { a = 1; };\necho(Fresh.a);",
       {"test.cs (1): Unable to find copy source 'NoSource' for the new ScriptObject.", "1"}},
      {"registration refused", "%x = new ScriptTestRefuser(Nope);\necho(%x SPC isObject(Nope));",
       {"test.cs (1): Unable to register the new ScriptTestRefuser Nope.", "0 0"}},
      {"arguments refused", "%x = new ScriptTestRefuser(Nope2, bad);\necho(%x);",
       {"test.cs (1): The new ScriptTestRefuser refused its arguments.", "0"}},
      {"datablock preload fails", "%d = datablock ScriptTestData(Broken) { size = -1; };\necho(%d SPC isObject(Broken));",
       {"test.cs (1): Preload of datablock Broken failed: size must not be negative", "0 0"}},
      {"datablock name taken by another class",
       "new ScriptObject(Taken);\n%d = datablock SimDataBlock(Taken) {};\necho(%d);",
       {"test.cs (2): Cannot re-declare Taken as a datablock of class SimDataBlock: it is a ScriptObject.", "0"}},
      {"datablock with an empty name", "%d = datablock SimDataBlock(\"\") {};\necho(%d);",
       {"test.cs (1): A datablock of class SimDataBlock needs a name.", "0"}},
      {"datablock of a class that is not one", "%d = datablock ScriptObject(NotDb) {};\necho(%d SPC isObject(NotDb));",
       {"test.cs (1): ScriptObject is not a datablock class.", "0 0"}},
   });
}

TEST_F(ScriptInterpreterTest, ErrorsAboutObjectsNameThem) {
   // Ids are handed out at run time, so the script prints the id first and the expected message is
   // built from it. %o still holds the id as text after the delete, and that stale id is what the
   // message must quote.
   auto lines = run("%o = new ScriptObject(Gone);\necho(%o);\n%o.delete();\n%o.getName();\necho(\"next\");");
   ASSERT_EQ(lines.size(), 3u);
   EXPECT_EQ(lines[1], "test.cs (4): Unable to find object: '" + lines[0] + "' attempting to call function 'getName'");
   EXPECT_EQ(lines[2], "next");

   // The object exists here and the method does not, which calls for the other message. It shows
   // the name before the id, and for an object without a name just the id in brackets.
   lines = run("new ScriptObject(Mute);\necho(Mute.getId());\nMute.sing();");
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[1], "test.cs (3): Unknown command sing. Object Mute(" + lines[0] + ") ScriptObject");
   lines = run("%o = new ScriptObject();\necho(%o);\n%o.sing();");
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[1], "test.cs (3): Unknown command sing. Object (" + lines[0] + ") ScriptObject");
}

TEST_F(ScriptInterpreterTest, EngineMethodsNeedAnObjectOfTheirClass) {
   // An engine method called through its class takes its object from the first argument. That
   // object must be found, and its class checked, before the C++ code treats it as a SimSet;
   // otherwise a ScriptObject would be used as a type it is not.
   EXPECT_EQ(run("SimSet::getCount(Nobody);"),
             (std::vector<std::string>{"test.cs (1): Unable to find object: 'Nobody' attempting to call function 'getCount'"}));
   auto lines = run("new ScriptObject(NotASet);\necho(NotASet.getId());\nSimSet::getCount(NotASet);");
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[1], "test.cs (3): SimSet::getCount: object NotASet(" + lines[0] + ") is a ScriptObject, not a SimSet.");
   // The accepting case, so that a check that refused all objects would not pass.
   EXPECT_EQ(run("new SimSet(RealSet);\necho(SimSet::getCount(RealSet));"), (std::vector<std::string>{"0"}));
}

TEST_F(ScriptInterpreterTest, RunawayRecursionStopsWithOneErrorAndTheFileCarriesOn) {
   LogCapture cap;
   // The overflow must end the statement that started the recursion and nothing more. With fanOut
   // it is not enough to refuse the deepest call: each level would go on to its second call, so
   // the whole chain has to unwind after the first error.
   auto lines = run("function down(%n) { return down(%n + 1); }\n"
                    "echo(\"before\");\n"
                    "echo(\"[\" @ down(0) @ \"]\");\n"
                    "echo(\"after\");\n"
                    "function fanOut() { fanOut(); fanOut(); }\n"   // would run 2^1000 calls if it did not unwind
                    "fanOut();\n"
                    "echo(\"after2\");");
   ASSERT_EQ(lines.size(), 6u);
   EXPECT_EQ(lines[0], "before");
   EXPECT_EQ(lines[1], "test.cs (1): Script stack overflow: more than 1000 nested calls (calling down).");
   // The abandoned call counts as empty text, and the echo around it still runs.
   EXPECT_EQ(lines[2], "[]");
   EXPECT_EQ(lines[3], "after");
   EXPECT_EQ(lines[4], "test.cs (5): Script stack overflow: more than 1000 nested calls (calling fanOut).");
   EXPECT_EQ(lines[5], "after2");
   // A depth left above zero would make later scripts reach the limit too early.
   EXPECT_EQ(ScriptInterpreter::depth(), 0u);

   // Deep but legal recursion works.
   EXPECT_EQ(run("function deep(%n) { if (%n <= 0) return 0; return 1 + deep(%n - 1); } echo(deep(900));"),
             (std::vector<std::string>{"900"}));
}

TEST_F(ScriptInterpreterTest, RecursionThroughEngineCodeIsStoppedToo) {
   // Each level goes through eval, so each uses real stack; it must stop cleanly either way.
   auto lines = run("function viaEval(%n) { return eval(\"return viaEval(\" @ %n + 1 @ \");\"); }\n"
                    "viaEval(0);\necho(\"after\");");
   // The number of lines is left open, but the first must be the overflow and the last must come
   // from the statement after it.
   ASSERT_GE(lines.size(), 2u);
   EXPECT_NE(lines[0].find("Script stack overflow"), std::string::npos) << lines[0];
   EXPECT_EQ(lines.back(), "after");
   // Each eval level is a separate entry into the interpreter and could report the overflow again
   // while unwinding. Counting the matching lines shows that it is reported once for the whole
   // chain.
   size_t errors = 0;
   for (const auto& l : lines)
      errors += l.find("stack overflow") != std::string::npos;
   EXPECT_EQ(errors, 1u);
   EXPECT_EQ(ScriptInterpreter::depth(), 0u);
}

TEST_F(ScriptInterpreterTest, AnOverflowInsideAnObjectBlockLeavesNoHalfMadeObject) {
   // The overflow happens while a field value is worked out, when the new object has been started
   // but not finished. It must be discarded, so Half is not found afterwards. The unwinding also
   // leaves make without a return value, so %r is empty here and not the 0 of a refused creation.
   auto lines = run("function down(%n) { return down(%n + 1); }\n"
                    "function make() { return new ScriptObject(Half) { v = down(0); }; }\n"
                    "%r = make();\necho(\"[\" @ %r @ \"]\" SPC isObject(Half));");
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[1], "[] 0");
}

// ---- stop requests -----------------------------------------------------------------------------------

// Asks for the stop from inside the script, as a signal handler or a watchdog would while it runs.
ConsoleFunction(scriptTestRequestInterrupt, void, 1, 1, "scriptTestRequestInterrupt()") { Con::requestInterrupt(); }
// Engine code that calls back into scripts twice in a row, as a loop over objects' callbacks does.
ConsoleFunction(scriptTestCallTwice, void, 2, 2, "scriptTestCallTwice(fn)") {
   // Nothing here looks at the outcome of the first call, so it is up to the interpreter to refuse
   // the second once a stop is under way. The test sees this as a single "cb".
   Con::executef(argv[1]);
   Con::executef(argv[1]);
}

TEST_F(ScriptInterpreterTest, AStopRequestEndsTheWholeRunWithOneLineWhereItWas) {
   runCases({
      {"a runaway loop, at its next turn",
       "echo(\"before\");\n%i = 0;\nwhile (true) { %i++; if (%i == 1000) scriptTestRequestInterrupt(); }\necho(\"after\");",
       {"before", "test.cs (3): script interrupted"}},
      {"an empty loop", "scriptTestRequestInterrupt();\nwhile (true) {}", {"test.cs (2): script interrupted"}},
      {"at the next call", "scriptTestRequestInterrupt();\n%x = 1 + 2;\necho(\"not printed\");",
       {"test.cs (3): script interrupted"}},
      {"every script frame unwinds",
       "function inner() { while (true) { %n++; if (%n == 10) scriptTestRequestInterrupt(); } }\n"
       "function outer() { inner(); echo(\"outer goes on\"); }\n"
       "outer();\necho(\"top level goes on\");",
       {"test.cs (1): script interrupted"}},
      {"through engine code that runs scripts",
       "function spin() { while (true) scriptTestRequestInterrupt(); }\n"
       "function viaEngine() { eval(\"spin();\"); echo(\"after eval\"); }\n"
       "viaEngine();\necho(\"end\");",
       {"test.cs (1): script interrupted"}},
      {"engine callbacks after the stop do not run",
       "function cb() { echo(\"cb\"); scriptTestRequestInterrupt(); while (true) {} }\n"
       "scriptTestCallTwice(\"cb\");\necho(\"end\");",
       {"cb", "test.cs (1): script interrupted"}},
      {"recursion, at a call", "function down(%n) { if (%n == 50) scriptTestRequestInterrupt(); down(%n + 1); }\ndown(0);",
       {"test.cs (1): script interrupted"}},
      {"an object being built is dropped",
       "new ScriptObject(Half) { a = 1; b = scriptTestRequestInterrupt(); c = echo(\"x\"); };", {"test.cs (1): script interrupted"}},
      {"and the next run runs normally", "echo(\"fresh\" SPC isObject(Half));", {"fresh 0"}},
   });
   // Stopping a script uses up the request; if it stayed set, the next script would be stopped
   // too.
   EXPECT_FALSE(Con::isInterruptRequested());
   EXPECT_EQ(ScriptInterpreter::depth(), 0u);
}

TEST_F(ScriptInterpreterTest, ARequestMadeWhileNoScriptRunsWaitsForTheNextOneOrIsCleared) {
   Con::requestInterrupt();
   EXPECT_EQ(run("%a = 1;\necho(%a);"), (std::vector<std::string>{"test.cs (2): script interrupted"}));
   EXPECT_FALSE(Con::isInterruptRequested());

   // A script that reaches no loop turn or call does not see it; it stays for the next one.
   Con::requestInterrupt();
   // With neither a loop nor a call, the script runs to its end without seeing the request, so
   // nothing is printed and the flag is still set.
   EXPECT_EQ(run("%a = 1 + 2;"), (std::vector<std::string>{}));
   EXPECT_TRUE(Con::isInterruptRequested());
   // Withdraws the pending request; without this the echo below would be stopped.
   Con::clearInterrupt();
   EXPECT_EQ(run("echo(\"runs\");"), (std::vector<std::string>{"runs"}));
}

TEST_F(ScriptInterpreterTest, AnInterruptedScheduledEventLeavesTheOthersToRun) {
   // The events print while time advances, after the evaluation has returned, so the lines are
   // collected by a capture that spans both steps.
   LogCapture cap;
   // Both events fall due at the same time, with the runaway one scheduled first. Its stop must
   // end that event alone and be used up there, or the second would be interrupted as well.
   Con::evaluate("function runaway() { scriptTestRequestInterrupt(); for (;;) %i++; }\n"
                 "function second() { echo(\"second ran\"); }\n"
                 "schedule(10, 0, \"runaway\");\nschedule(10, 0, \"second\");",
                 false, "test.cs");
   // Goes past the due time of 10, so that both events run within this one call.
   Sim::advanceTime(20);
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"test.cs (1): script interrupted", "second ran"}));
}

// A real second thread asks, as the signal handler does, while the main thread spins.
TEST_F(ScriptInterpreterTest, ThreadedAnotherThreadStopsARunawayLoop) {
   // Static storage lets the lambdas below use the flag without capturing it, and the atomic type
   // makes it valid to set on one thread and read on the other. The value outlives the test, so it
   // is reset on the next line in case the test is repeated in one process.
   static std::atomic<bool> spinning{false};
   spinning = false;
   Con::addCommand(nullptr, "scriptTestSpinning", [](SimObject*, S32, const char**) { spinning = true; },
                   "scriptTestSpinning()", 1, 1);
   std::thread asker([] {
      waitFor([] { return spinning.load(); });
      Con::requestInterrupt();
   });
   auto lines = run("scriptTestSpinning();\n%i = 0;\nwhile (%i >= 0)\n   %i++;\necho(\"after\");");
   // The thread must be joined before its object is destroyed, since destroying a joinable
   // std::thread ends the program.
   asker.join();
   EXPECT_EQ(lines, (std::vector<std::string>{"test.cs (3): script interrupted"}));
}
