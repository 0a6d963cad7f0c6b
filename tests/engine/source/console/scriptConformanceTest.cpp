// Scripts run as a game's scripts would run them, checked line by line against what the language
// promises: number and text readings, operator levels, evaluation order, switch, Parent:: and
// packages, object and datablock life times, the list and string helpers at their edges,
// schedules, and what a bad file prints. The cases here complement the other script tests.
#include "console/console.h"
#include "console/scriptInterpreter.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a test. The steps of a list run in the same engine, so a row may use functions,
// objects, globals and active packages left by the rows before it; a "setup" row exists only for
// that. Reordering or removing rows can change what later ones print.
struct ConformanceCase {
   const char* name;
   std::string code;
   std::vector<std::string> lines;   // everything the script prints, in order
};

class ScriptConformanceTest : public EngineTest {
protected:
   // Uses EXPECT, so a failing row is reported by name and the following ones still run.
   void runCases(const std::vector<ConformanceCase>& cases) {
      for (const ConformanceCase& c : cases) {
         SCOPED_TRACE(c.name);
         EXPECT_EQ(run(c.code), c.lines);
         // Each step must leave no script frame behind, whether it ended normally or printed
         // errors.
         EXPECT_EQ(ScriptInterpreter::depth(), 0u);
      }
   }
   // A script file in a fresh folder; returns its path.
   std::string file(const std::string& name, const std::string& text) {
      // The folder is made on first use and then shared by all files of the test, which is what
      // lets one file reach another as "./a.cs".
      if (mDir.empty())
         mDir = makeTempDir();
      std::string path = mDir + "/" + name;
      writeFile(path, text);
      return path;
   }
   // Lines printed while the simulation clock moves on by `ms`.
   std::vector<std::string> advance(SimTime ms) {
      // The capture has to exist before the clock moves, since the events fire and print inside
      // advanceTime.
      LogCapture cap;
      Sim::advanceTime(ms);
      return cap.lines();
   }
   // Empty until file() is first called.
   std::string mDir;
};

using Lines = std::vector<std::string>;

} // namespace

// A datablock class of these tests' own, so re-declaring across two datablock classes can be tried.
class ConformanceOtherData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   DECLARE_CONOBJECT(ConformanceOtherData);
};
// Makes the class available to scripts by name, so that a test can write `datablock
// ConformanceOtherData(OtherDb)`.
IMPLEMENT_CONOBJECT(ConformanceOtherData);

// ---- numbers and text -------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, TextReadsAsItsNumericPrefix) {
   // Arithmetic uses the number a text starts with, or 0 if there is none. "1e" reads as 1 because
   // the exponent has no digits, and "7abc" % 4 is 7 % 4, so 3. `==` compares the same way: "abc"
   // == "" is 0 against 0, while "x1" == 1 fails. A number literal is printed from its value, so
   // 0x10 gives 16 and 3.10 gives 3.1, but quoted text such as "0010" keeps its characters until
   // it is used in arithmetic.
   runCases({
      {"prefix forms", R"(echo(" 12" + 0 SPC "+5" + 0 SPC "1e3" + 0 SPC "5." + 0 SPC ".5" + 0 SPC "1e" + 0
                          SPC "-" + 0 SPC "." + 0 SPC "e5" + 0 SPC "7abc" % 4);)",
       {"12 5 1000 5 0.5 1 0 0 0 3"}},
      {"increments read text too", R"(%s = "abc"; %s++; %t = "5x"; %t += 1; %u = "0012"; %u++; echo(%s SPC %t SPC %u);)",
       {"1 6 13"}},
      {"written numbers print in their value's form, text keeps its own",
       R"(echo(3.0 SPC "3.0" SPC 3.10 SPC 1.5e3 SPC "1.5e3" SPC "1.5e3" + 0 SPC 0x10 SPC "0010");)",
       {"3 3.0 3.1 1500 1.5e3 1500 16 0010"}},
      {"text compares numerically", R"(echo(("abc" == "") SPC (" 3" == "3.0") SPC ("3 apples" == 3) SPC ("x1" == 1));)",
       {"1 1 1 0"}},
   });
}

// The C library's strtod accepts "inf" and "nan" at the start of a text, so plain use of it would
// turn "info" into infinity and "nancy" into NaN. Script text must read as 0 there: "info" + 1 is
// 1 and "NaN" - 1 is -1.
TEST_F(ScriptConformanceTest, WordsThatStartLikeInfinityOrNanAreStillText) {
   // A NaN is not equal even to itself and counts as true in a C++ condition. These rows would
   // catch one slipping through: "nancy" must equal "nancy", `if ("nan")` must not run, and a
   // numeric switch on "nan" must find its case.
   runCases({
      {"no numeric prefix reads 0", R"(echo("info" + 1 SPC "nancy" + 1 SPC "Infantry" * 2 SPC "NaN" - 1);)",
       {"1 1 0 -1"}},
      {"equal text compares equal", R"(echo(("nancy" == "nancy") SPC ("cat" == "nancy") SPC ("inf" == 0));)", {"1 1 1"}},
      {"and is false as a condition", R"(if ("info") echo("wrong"); if ("nan") echo("wrong"); echo("ok");)", {"ok"}},
      {"numeric switch matches it", R"(switch ("nan") { case "nan": echo("matched"); default: echo("missed"); })",
       {"matched"}},
   });
}

// A whole number that fits in 32 signed bits prints in full; everything else gets six significant
// digits. So 1e6 prints as 1000000, but 1e6 + 0.5 as 1e+06, and 2147483648 as 2.14748e+09. Adding
// 1 to 2147483647 and taking it off again still prints 2147483647, because the value in between
// was not turned into text.
TEST_F(ScriptConformanceTest, NumbersPrintAsWholeOrSixDigits) {
   // The last row shows where precision goes. %x holds 1000000.5, so subtracting 1000000 leaves
   // 0.5; joining it with "" makes the text 1e+06, and subtracting from that leaves 0.
   runCases({
      {"around a million", "echo(1e6 SPC 1e6 + 0.5 SPC 123456.7 SPC 999999.5 SPC 100000 * 100000);",
       {"1000000 1e+06 123457 1e+06 1e+10"}},
      {"around 2^31", "echo(2147483647.5 SPC -2147483648.5 SPC 2147483648 SPC 2147483647 + 1 - 1);",
       {"2.14748e+09 -2.14748e+09 2.14748e+09 2147483647"}},
      {"small values", "echo(0.1 * 3 SPC 1e-5 SPC 0.0001 SPC 1/8 SPC -1/3);", {"0.3 1e-05 0.0001 0.125 -0.333333"}},
      {"negative zero prints as zero", R"(echo(-0 SPC 0 * -1 SPC -"abc" SPC -"" SPC mCeil(-0.5) SPC -0.0);)",
       {"0 0 0 0 0 0"}},
      {"a computed number keeps its precision until it is text",
       R"(%x = 1000000.5; echo(%x - 1000000); %t = %x @ ""; echo(%t SPC %t - 1000000);)", {"0.5", "1e+06 0"}},
   });
}

// ---- operators --------------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, OperatorLevelsAcrossTheTable) {
   // Each line has a different result if two levels are swapped. `1 @ 2 << 3` shifts first and
   // joins 1 with 16, giving 116. `"a" @ 1 < 2` joins first and compares "a1", which reads as 0,
   // with 2. `3 > 2 > 1` becomes 1 > 1, so 0. In `1 ? "a" : "b" @ "c"` the join belongs to the
   // second branch, so the result is "a" and not "ac". `!1 @ 2` negates first and gives 02.
   runCases({
      {"arithmetic and shifts bind tighter than joining",
       R"(echo(1 + 2 @ 3); echo(1 << 2 @ 3); echo(1 @ 2 << 3); echo(2 * 3 @ 4 - 1);)", {"33", "43", "116", "63"}},
      {"joining binds tighter than comparing", R"(echo("a" @ 1 < 2); echo(1 == 1 @ ""); echo(1 @ 0 > 9);)",
       {"1", "1", "1"}},
      {"comparisons chain left to right", "echo(1 < 2 < 3); echo(3 > 2 > 1); echo(1 == 1 == 1); echo(2 == 2 != 0);",
       {"1", "0", "1", "1"}},
      {"string and numeric equality share a level", R"(echo("x" $= "x" == 1); echo(1 + 1 $= 2); echo(1 == 1 $= "1");)",
       {"1", "1", "1"}},
      {"the conditional takes whole joins", R"(echo(1 ? "a" : "b" @ "c"); echo(0 ? "a" : "b" @ "c");)", {"a", "bc"}},
      {"bitwise binds tighter than logic", "echo(1 | 2 && 0); echo(1 & 2 || 0); echo(2 & 3 ^ 1);", {"0", "0", "3"}},
      {"left associativity", "echo(5 - 3 - 1); echo(16 / 4 / 2); echo(2 * 3 % 4); echo(2 + 3 % 2); echo(64 >> 2 >> 1);",
       {"1", "2", "2", "3", "8"}},
      {"unary operators", R"(echo(!1 @ 2); echo(- - 3); echo(2 - -2); echo(~1 + 1); echo(!!"5");)",
       {"02", "3", "4", "-1", "1"}},
      {"assignment inside a condition", "if ((%a = 3) > 2) echo(%a); %b = %c = 1 + 1; echo(%b @ %c);", {"3", "22"}},
   });
}

// Operands are cut toward zero and reduced to their low 32 bits as a signed number. 0xFFFFFFFF
// therefore becomes -1, whose complement is 0, and 0x100000001 becomes 1. A right shift copies the
// sign bit, so 0x80000000 >> 31 is -1 and not 1.
TEST_F(ScriptConformanceTest, BitwiseOperatorsWorkOn32BitIntegers) {
   // The compound row runs through 12, 8, 9, 11, 88 and 44, one value for each assignment.
   runCases({
      {"wrapping", "echo(~0 SPC ~0xFFFFFFFF SPC (0xFFFFFFFF | 0) SPC (-1 & 0xFF) SPC (0x100000001 & 3));",
       {"-1 0 -1 255 1"}},
      {"shifts", "echo(1 << 31 SPC -1 >> 28 SPC -16 >> 2 SPC (0x80000000 >> 31));", {"-2147483648 -1 -4 -1"}},
      {"fractions are cut toward zero", R"(echo((5.9 | 0) SPC (-5.9 | 0) SPC ("abc" | 0) SPC ("6x" & 3));)",
       {"5 -5 0 2"}},
      {"compound forms", "%f = 12; %f &= 10; %f |= 1; %f ^= 2; %f <<= 3; %f >>= 1; echo(%f);", {"44"}},
   });
}

// side() prints its argument and returns it, so the output shows which operands ran and when. &&
// and || yield 1 or 0 instead of the operand: `1 && side(3)` prints "side 3" and then 1. In the
// guard row the field of an unset variable would print an error if the right side ran.
TEST_F(ScriptConformanceTest, EvaluationOrderAndShortCircuits) {
   // The left operand's value must be taken before the right side changes the variable: `%s @ (%s
   // = "z")` gives "az", not "zz". This limits how far joins and sums may work directly on the
   // variable. ++ yields the new value, so with %i at 1, `%i + %i++` is 1 + 2.
   runCases({
      {"setup", R"(function side(%v) { echo("side " @ %v); return %v; })", {}},
      {"and or stop early", R"(echo(0 && side(1)); echo(1 || side(2)); echo(1 && side(3)); echo(0 || side(0));)",
       {"0", "1", "side 3", "1", "side 0", "0"}},
      {"text operands", R"(echo("" && side(5)); echo("x" || side(0)); echo("2x" || side(6));)",
       {"0", "side 0", "0", "1"}},
      {"the conditional runs one side", R"(echo(1 ? side("a") : side("b")); echo(0 ? side("c") : side("d"));)",
       {"side a", "a", "side d", "d"}},
      {"a guard on an object", R"(if (isObject(%none) && %none.hp > 0) echo("bad"); else echo("guarded");)",
       {"guarded"}},
      {"operands are read left to right", R"(%s = "a"; %s = %s @ (%s = "z"); echo(%s);
                                              %t = "a"; %t = %t @ "-" @ (%t = "z"); echo(%t);
                                              %n = 1; %n = %n + (%n = 10); echo(%n);
                                              %i = 1; %j = %i + %i++; echo(%j SPC %i);
                                              %i = 1; %i = %i @ %i++; echo(%i);
                                              $g = "a"; $g = $g @ ($g = "z"); echo($g);)",
       {"az", "a-z", "11", "3 2", "12", "az"}},
      {"fields too", R"(%o = new ScriptObject(); %o.f = "a"; %o.f = %o.f @ (%o.f = "z"); echo(%o.f);
                         %o.n = 1; echo(%o.n + %o.n++ SPC %o.n);)",
       {"az", "3 2"}},
      {"arguments left to right", R"(function three(%a, %b, %c) { return %a @ %b @ %c; } %k = 0;
                                      echo(three(%k++, %k++, %k++));)",
       {"123"}},
   });
}

// ++ and -- yield the value after the change, and an unset field counts as 0, so the first
// `%o.n++` prints 1. An index becomes part of the name: Obj.arr[2] and Obj.arr2 are one field,
// which goes 7, 21, 22.
TEST_F(ScriptConformanceTest, IncrementsAndAssignmentsYieldValues) {
   // The same holds for variables, where $z[%i] with %i at 2 is $z2. An assignment yields the
   // assigned value, so `(%u = 3) + (%u = 4)` is 7 and leaves 4. Dividing by zero gives inf and
   // prints no error. Obj from the first row is used again further down.
   runCases({
      {"fields and arrays", R"(%o = new ScriptObject(Obj);
          echo(%o.n++ SPC %o.n SPC Obj.n-- SPC (Obj.n += 5) SPC (Obj.arr[2] = 7) SPC (Obj.arr[2] *= 3) SPC Obj.arr2
               SPC Obj.arr[2]++);)",
       {"1 1 0 5 7 21 21 22"}},
      {"computed names", R"(%i = 2; echo($z[%i]++ SPC $z2 SPC ($z[%i] <<= 2) SPC %q[%i]-- SPC %q2);)", {"1 1 4 -1 -1"}},
      {"chains", R"(%a = %b = %c = "t"; echo(%a @ %b @ %c); $g = %l = 9; echo($g SPC %l);
                    Obj.f = Obj.g = 3; echo(Obj.f SPC Obj.g); echo((%u = 3) + (%u = 4) SPC %u);)",
       {"ttt", "9 9", "3 3", "7 4"}},
      {"division forms", "%n = 10; %n /= 4; echo(%n); %n %= 2; echo(%n); %m = 7; %m /= 0; echo(%m);",
       {"2.5", "0", "inf"}},
      {"emptying a field", R"(Obj.f = ""; echo("[" @ Obj.f @ "]");)", {"[]"}},
   });
}

// ---- switch -----------------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, SwitchEvaluatesOnceAndTriesCasesInOrder) {
   // f() and g() print when they run: "f" appears once, and g3 not at all because matching stops
   // at the first hit. A default waits until the cases have failed, even if written first.
   // `switch` compares numbers, so "abc" matches case 0; `switch$` compares text without case, so
   // it matches "ABC" instead. A case body does not run on into the next one, even if it changes
   // the tested variable. `break` and `continue` act on the loop around the switch, not on the
   // switch.
   runCases({
      {"setup", R"(function f() { echo("f"); return 2; } function g(%v) { echo("g" @ %v); return %v; })", {}},
      {"the value once, cases until one matches",
       R"(switch (f()) { case g(1): echo("one"); case g(2): echo("two"); case g(3): echo("three"); })",
       {"f", "g1", "g2", "two"}},
      {"a default written first still runs last",
       R"(switch (1) { default: echo("d"); case 1: echo("one"); } switch (7) { default: echo("d"); case 1: echo("one"); })",
       {"one", "d"}},
      {"or over expressions", R"(%a = 1; %b = 2; switch (2) { case %a or %b: echo("var or"); }
                                  switch (3) { case 1 + 1 or 1 + 2: echo("expr or"); }
                                  switch$ ("ab") { case "x" or "a" @ "b": echo("concat or"); })",
       {"var or", "expr or", "concat or"}},
      {"or is only a word elsewhere", R"(%or = 1; echo(%or SPC or); function or() { return "fn"; } echo(or());)",
       {"1 or", "fn"}},
      {"numeric switch reads text as numbers", R"(switch ("abc") { case 0: echo("abc is 0"); }
                                                   switch ("") { case 0: echo("empty is 0"); })",
       {"abc is 0", "empty is 0"}},
      {"text switch", R"(switch$ ("abc") { case 0: echo("bad"); case "ABC": echo("ci"); }
                          switch$ ("") { case "": echo("empty"); })",
       {"ci", "empty"}},
      {"continue inside a switch continues the loop",
       R"(for (%i = 0; %i < 3; %i++) { switch (%i) { case 1: continue; } echo("i" @ %i); })", {"i0", "i2"}},
      {"break inside a text switch leaves a while", R"(while (1) { switch$ ("a") { case "a": break; } echo("no"); }
                                                     echo("out");)",
       {"out"}},
      {"return from a loop inside a case", R"(function r(%v) { switch (%v) { case 1: for (%k = 0; %k < 10; %k++)
                                                 if (%k == 3) return "ret" @ %k; default: return "d"; } return "end"; }
                                               echo(r(1) SPC r(2));)",
       {"ret3 d"}},
      {"a case changing the value does not re-match",
       R"(%x = 5; switch (%x) { case 5: %x = 1; case 1: echo("nope"); default: echo("def"); } echo(%x);)", {"1"}},
      {"empty and nested", R"(switch (1) {} switch (1) { case 1: switch$ ("q") { case "q": echo("inner"); } echo("outer"); })",
       {"inner", "outer"}},
   });
}

// ---- functions, methods, Parent:: and packages ------------------------------------------------------

TEST_F(ScriptConformanceTest, ParentWalksNameClassSuperClassAndEngineClass) {
   // Each method puts its own tag in front of what Parent:: returns, so the text spells out the
   // lookup path: Rex by name, Dog by class, Animal by superClass, then ScriptObject. Parent::
   // starts from the level of the function that is running, not from the object. A package
   // function sits directly in front of the one it covers, so with P active "P-dog" leads to "dog"
   // and only then to "P-animal". Dog has no bark of its own, so Parent:: in P's Dog::bark goes up
   // to Animal.
   runCases({
      {"setup", R"(function ScriptObject::speak(%this) { return "so"; }
                   function Animal::speak(%this) { return "animal>" @ Parent::speak(%this); }
                   function Dog::speak(%this) { return "dog>" @ Parent::speak(%this); }
                   function Animal::bark(%this) { return "animal-bark"; }
                   new ScriptObject(Rex) { class = "Dog"; superClass = "Animal"; };
                   function Rex::speak(%this) { return "rex>" @ Parent::speak(%this); })",
       {}},
      {"the whole chain", "echo(Rex.speak());", {"rex>dog>animal>so"}},
      {"packages on two levels", R"(package P { function Dog::speak(%this) { return "P-dog>" @ Parent::speak(%this); }
                                              function Dog::bark(%this) { return "P-dogbark>" @ Parent::bark(%this); }
                                              function Animal::speak(%this) { return "P-animal>" @ Parent::speak(%this); } };
                                    activatePackage(P); echo(Rex.speak()); echo(Rex.bark());)",
       {"rex>P-dog>dog>P-animal>animal>so", "P-dogbark>animal-bark"}},
      {"and gone again", R"(deactivatePackage(P); echo(Rex.speak()); echo(Rex.bark());)",
       {"rex>dog>animal>so", "animal-bark"}},
      {"a superclass alone", R"(new ScriptObject(Anon) { superClass = "Animal"; }; echo(Anon.speak());)",
       {"animal>so"}},
      {"Parent to a differently named method goes up a level",
       R"(function Dog::both(%this) { return Parent::bark(%this); } echo(Rex.both());)", {"animal-bark"}},
   });
}

// In both scripts delete() runs before Parent::, so the lookup has to work from the running
// function's namespace; %this no longer leads to an object.
TEST_F(ScriptConformanceTest, ParentStillWorksInAMethodWhoseObjectIsGone) {
   // With a second Cat alive the link stays and Parent:: works; with the last one gone it must too.
   EXPECT_EQ(run(R"(function Animal::speak(%this) { return "animal"; }
                    function Cat::speak(%this) { %this.delete(); return "cat>" @ Parent::speak(%this); }
                    new ScriptObject() { class = "Cat"; superClass = "Animal"; };
                    new ScriptObject(Tom) { class = "Cat"; superClass = "Animal"; }; echo(Tom.speak());)"),
             Lines{"cat>animal"});
   // Uses Dog instead of Cat, because the unnamed Cat from the first script is still alive and
   // would keep its link in place. Animal::speak is still defined from there.
   EXPECT_EQ(run(R"(function Dog::speak(%this) { %this.delete(); return "dog>" @ Parent::speak(%this); }
                    new ScriptObject(Rex) { class = "Dog"; superClass = "Animal"; }; echo(Rex.speak());)"),
             Lines{"dog>animal"});
}

// Active packages form a stack with the latest on top. After A, B and C, taking out B takes C with
// it and leaves "A>base". Activating C, B and A then gives "B>C>A>base", because A was still
// active and keeps its place at the bottom. Taking out A empties the stack.
TEST_F(ScriptConformanceTest, PackageStacksAndRedefinitions) {
   // The rows build on each other. Redefining f while A is active changes the function beneath it,
   // so later rows end in "base2". Functions of a package exist only while it is active, and a
   // block added to an active one counts at once. Package E leaves the stack while its own f is
   // running: that call finishes, its Parent::f() still finds the function beneath, and the plain
   // f() no longer comes back to E.
   runCases({
      {"setup", R"(function f() { return "base"; }
                   package A { function f() { return "A>" @ Parent::f(); } };
                   package B { function f() { return "B>" @ Parent::f(); } };
                   package C { function f() { return "C>" @ Parent::f(); } };)",
       {}},
      {"three deep", "activatePackage(A); activatePackage(B); activatePackage(C); echo(f());", {"C>B>A>base"}},
      {"taking out the middle takes what came after", "deactivatePackage(B); echo(f());", {"A>base"}},
      {"re-activating an active package keeps its place",
       "activatePackage(C); activatePackage(B); activatePackage(A); echo(f());", {"B>C>A>base"}},
      {"deactivating twice", "deactivatePackage(A); deactivatePackage(A); echo(f());", {"base"}},
      {"a plain definition while a package is active replaces the one beneath",
       R"(activatePackage(A); function f() { return "base2"; } echo(f()); deactivatePackage(A); echo(f());)",
       {"A>base2", "base2"}},
      {"a second block adds to the package", R"(package A { function g() { return "A.g"; } };
                                               echo(isFunction(g)); activatePackage(A); echo(g() SPC f());
                                               package A { function h() { return "A.h"; } }; echo(h());
                                               deactivatePackage(A); echo(isFunction(g) SPC isFunction(h));)",
       {"0", "A.g A>base2", "A.h", "0 0"}},
      {"Parent with nothing beneath", R"(package D { function onlyInD() { return Parent::onlyInD(); } };
                                         activatePackage(D); echo("[" @ onlyInD() @ "]");)",
       {"test.cs (1): Unknown command Parent::onlyInD.", "[]"}},
      {"a package that leaves while running reaches the rest",
       R"(package E { function f() { deactivatePackage(E); return "E>" @ Parent::f() @ "|" @ f(); } };
          activatePackage(E); echo(f()); echo(f());)",
       {"E>base2|base2", "base2"}},
   });
}

// A script function takes the place of an engine function of the same name, while one defined in a
// package covers it only until the package goes, and Parent:: reaches the engine's own. The getId
// row needs no package: the engine's method belongs to SimObject, so one on ScriptObject is a
// level below and Parent:: finds it.
TEST_F(ScriptConformanceTest, ScriptsMayOverrideEngineFunctionsAndMethods) {
   runCases({
      {"a plain function", R"(function strlen(%s) { return "mine"; } echo(strlen("abc"));)", {"mine"}},
      {"through a package with Parent", R"(package P { function strupr(%s) { return "p:" @ Parent::strupr(%s); } };
                                           activatePackage(P); echo(strupr("abc")); deactivatePackage(P);
                                           echo(strupr("abc"));)",
       {"p:ABC", "ABC"}},
      {"an engine method", R"(function SimObject::getName(%this) { return "override"; } new ScriptObject(Nm);
                              echo(Nm.getName());
                              function ScriptObject::getId(%this) { return "id:" @ (Parent::getId(%this) > 0); }
                              echo(Nm.getId());)",
       {"override", "id:1"}},
   });
}

TEST_F(ScriptConformanceTest, WideCallsKeepEveryArgument) {
   std::string params, args;
   // Builds the texts "%a0, %a1, ... %a29" and "1, 2, ... 30", so parameter %aN receives N + 1:
   // %a0 is 1, %a15 is 16 and %a29 is 30.
   for (int i = 0; i < 30; ++i) {
      params += (i ? ", %a" : "%a") + std::to_string(i);
      args += (i ? ", " : "") + std::to_string(i + 1);
   }
   // call() has the function's name as an extra argument and the method has %this, so both go one
   // past thirty. Reading the first, middle and last parameter shows any shift or loss; "Big130"
   // is the object's name followed by 1 and 30.
   runCases({
      {"an engine function", "echo(" + args + ");", {"123456789101112131415161718192021222324252627282930"}},
      {"a script function", "function many(" + params + ") { return %a0 @ \"|\" @ %a15 @ \"|\" @ %a29; }\necho(many(" +
                               args + "));",
       {"1|16|30"}},
      {"by call()", "echo(call(\"many\", " + args + "));", {"1|16|30"}},
      {"a method", "function Wide::m(%this, " + params + ") { return %this.getName() @ %a0 @ %a29; }\n"
                   "new ScriptObject(Big) { class = \"Wide\"; }; echo(Big.m(" + args + "));",
       {"Big130"}},
   });
}

// ---- objects ----------------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, NamesHeadTheChainForScriptObjectsGroupsAndDatablocksOnly) {
   // Lookup starts at the object's name and moves on to its class: Party.hi() is found by name and
   // Party.hi2() under Grp. For the datablock the order is Sword, Weapon from className, then
   // SimDataBlock, so Sword::desc wins over Weapon::desc. isMethod follows the same chain, which
   // is why "base" counts as a method of Sword. The last row sets `class` after the object exists:
   // the field reads K2, but methods still come from K1.
   runCases({
      {"a script group's name is", R"(new ScriptGroup(Party) { class = "Grp"; };
                                      function Party::hi(%this) { return "named"; } function Grp::hi2(%this) { return "grp"; }
                                      echo(Party.hi() SPC Party.hi2());)",
       {"named grp"}},
      {"a datablock's name, className and class", R"(datablock SimDataBlock(Sword) { className = "Weapon"; };
          function Sword::desc(%db) { return "sword"; } function Weapon::desc(%db) { return "weapon"; }
          function Weapon::w(%db) { return "w"; } function SimDataBlock::base(%db) { return "sdb"; }
          echo(Sword.desc() SPC Sword.w() SPC Sword.base());
          echo(Sword.isMethod("desc") SPC Sword.isMethod("nope") SPC isMethod("Weapon", "w") SPC isMethod("Sword", "base"));)",
       {"sword w sdb", "1 0 1 1"}},
      {"the class is linked when the object is made",
       R"(new ScriptObject(Late) { class = "K1"; }; function K1::m(%this) { return "k1"; }
          Late.class = "K2"; function K2::m(%this) { return "k2"; } echo(Late.m() SPC Late.class);)",
       {"k1 K2"}},
   });
}

TEST_F(ScriptConformanceTest, APlainObjectsNameIsNoNamespace) {
   // The script prints the object's id first, because the error text contains it and it is not
   // known beforehand. The failing call stands on the script's third line.
   Lines lines = run("function Plain2::hi(%this) { return \"named\"; }\nnew SimObject(Plain2); echo(Plain2.getId());\n"
                     "echo(\"[\" @ Plain2.hi() @ \"]\");");
   // Fatal, since the checks below index into the list and build on lines[0].
   ASSERT_EQ(lines.size(), 3u);
   EXPECT_EQ(lines[1], "test.cs (3): Unknown command hi. Object Plain2(" + lines[0] + ") SimObject");
   // A call to an unknown method yields empty text, and the rest of the statement still runs.
   EXPECT_EQ(lines[2], "[]");
}

TEST_F(ScriptConformanceTest, ObjectReferencesThroughFieldsCallsAndText) {
   // A reference is a name or an id held as a value and looked up when used, so Par.child.tag
   // first reads the field and then finds the object. Names ignore case, so "kid" finds Kid. As an
   // id, text must be a whole number: leading zeros are accepted, but "abc", ".0" or a fraction
   // after the id is not. Looking up Kid after the renaming finds nothing, and an empty name
   // leaves the object reachable by id only.
   runCases({
      {"setup", R"(new ScriptObject(Par); new ScriptObject(Kid) { tag = "kid"; }; Par.child = Kid;)", {}},
      {"a field holding an object", R"(echo(Par.child.tag); Par.child.tag = "changed"; echo(Kid.tag);
                                        Par.child.nums[1] += 4; echo(Kid.nums1);)",
       {"kid", "changed", "4"}},
      {"a call's result", R"(function getK() { return Kid; } getK().tag = "viaFn"; echo(Kid.tag SPC getK().getName());)",
       {"viaFn Kid"}},
      {"an id and its text", R"(%id = Kid.getId(); echo(%id.tag SPC Kid.getId().tag SPC ("0" @ %id).tag);
                                 eval(%id @ ".tag = \"viaEval\";"); echo(Kid.tag);)",
       {"viaFn viaFn viaFn", "viaEval"}},
      {"a loop of references", R"(Par.child.back = Par; echo(Kid.back.child.tag);)", {"viaEval"}},
      {"a number literal", R"(%id = Kid.getId(); eval("echo(" @ %id @ ".getName());");)", {"Kid"}},
      {"text that only starts like an id", R"(%id = Kid.getId(); echo(isObject(%id @ "abc") SPC isObject(%id @ ".0")
                                               SPC isObject(%id + 0.5) SPC isObject("kid") SPC isObject(0));)",
       {"0 0 0 1 0"}},
      {"renaming", R"(Kid.setName("Child"); echo(isObject(Kid) SPC Child.tag); Child.setName("");
                      echo(isObject(Child));)",
       {"0 viaEval", "0"}},
   });
}

// `class` is a field that ScriptObject has and SimObject lacks, so it is copied only between
// objects of the same class, whereas `dyn`, a dynamic field, is copied either way. Copying comes
// before the block is applied: Dst3 gets C3 and 2 from its block, and Src keeps 1.
TEST_F(ScriptConformanceTest, CopySourcesAndSingletons) {
   // A singleton whose name is taken returns the existing object and ignores its block, so Src.dyn
   // stays 1. Declaring KidDb again adds to the same datablock: `a` is 1 from BaseDb, `b` is 3
   // from its own first block and `c` is 4 from the second. When the name belongs to another
   // datablock class, the declaration prints an error, yields 0 and leaves the existing datablock
   // as it was.
   runCases({
      {"setup", R"(new ScriptObject(Src) { class = "C1"; dyn = 1; }; function C1::hi(%this) { return "c1"; })", {}},
      {"another class copies dynamic fields only", R"(new SimObject(Dst : Src); echo("[" @ Dst.dyn @ "][" @ Dst.class @ "]");)",
       {"[1][]"}},
      {"the same class copies the class too", R"(new ScriptObject(Dst2 : Src); echo(Dst2.dyn SPC Dst2.class SPC Dst2.hi());)",
       {"1 C1 c1"}},
      {"the block overrides what was copied",
       R"(new ScriptObject(Dst3 : Src) { class = "C3"; dyn = 2; }; function C3::hi(%this) { return "c3"; }
          echo(Dst3.hi() SPC Dst3.dyn SPC Src.dyn);)",
       {"c3 2 1"}},
      {"a singleton of a taken name is the existing object", R"(%s = singleton ScriptObject(Src) { dyn = 5; };
                                                              echo(Src.dyn SPC (%s == Src.getId()));)",
       {"1 1"}},
      {"datablock parents", R"(datablock SimDataBlock(BaseDb) { a = 1; b = 2; };
                                datablock SimDataBlock(KidDb : BaseDb) { b = 3; };
                                datablock SimDataBlock(KidDb : KidDb) { c = 4; };
                                echo(KidDb.a SPC KidDb.b SPC KidDb.c SPC BaseDb.b);)",
       {"1 3 4 2"}},
      {"a datablock name of another datablock class", R"(datablock ConformanceOtherData(OtherDb) { a = 1; };
                                                       %r = datablock SimDataBlock(OtherDb) { a = 2; };
                                                       echo(%r SPC OtherDb.a SPC OtherDb.getClassName());)",
       {"test.cs (2): Cannot re-declare OtherDb as a datablock of class SimDataBlock: it is a ConformanceOtherData.",
        "0 1 ConformanceOtherData"}},
   });
}

TEST_F(ScriptConformanceTest, ObjectsDeletedWhileTheyAreInUse) {
   Lines lines = run("function Bomb::explode(%this) {\n %this.delete(); echo(isObject(%this));\n"
                     " %this.power = 5;\n %this.delete();\n return \"done\"; }\n"
                     "new ScriptObject(B1) { class = \"Bomb\"; }; echo(B1.getId());\necho(B1.explode() SPC isObject(B1));");
   // Five lines: the id, 0 from isObject, the two errors and the final result. The messages are
   // built from lines[0], so the count is checked first.
   ASSERT_EQ(lines.size(), 5u);
   EXPECT_EQ(lines[1], "0");
   EXPECT_EQ(lines[2], "test.cs (3): Unable to find object: '" + lines[0] + "' attempting to set field 'power'");
   EXPECT_EQ(lines[3], "test.cs (4): Unable to find object: '" + lines[0] + "' attempting to call function 'delete'");
   EXPECT_EQ(lines[4], "done 0");

   // Field values run as code while a nested block is being built, so they can delete the group
   // that is to hold the object. Children then survive and end up in RootGroup. delete() yields
   // empty text, which is why field `y` is empty. In the onRemove row the group empties from its
   // last member; HThird's handler deletes HSib during that walk, and HSib must still be reported
   // once only. A SimSet does not own its members, so M2 outlives SS.
   runCases({
      {"a group deleted from a child's field", R"(%g = new SimGroup(G) { new ScriptObject(C1) { a = G.delete(); };
                                                                   new ScriptObject(C2); };
                                                  echo(isObject(G) SPC isObject(C1) SPC isObject(C2)
                                                       SPC (C1.getGroup() == RootGroup.getId())
                                                       SPC (C2.getGroup() == RootGroup.getId()));)",
       {"0 1 1 1 1"}},
      {"the outer object deleted from a nested one", R"(new ScriptObject(S1) { new ScriptObject(S2) { q = S1.delete(); }; };
                                                       echo(isObject(S1) SPC isObject(S2));)",
       {"0 1"}},
      {"an object made and deleted inside another's fields",
       R"(function mk() { return new ScriptObject(Inner) { v = 1; }; }
          %o = new ScriptObject(Outer) { x = mk(); y = Inner.delete(); };
          echo((%o.x > 0) SPC isObject(Inner) SPC "[" @ Outer.y @ "]");)",
       {"1 0 []"}},
      {"siblings deleted from onRemove while the group goes",
       R"(function X::onRemove(%this) { echo("gone " @ %this.getName()); if (isObject(HSib)) HSib.delete(); }
          new SimGroup(H) { new ScriptObject(HFirst) { class = "X"; }; new ScriptObject(HSib) { class = "X"; };
                            new ScriptObject(HThird) { class = "X"; }; };
          H.delete(); echo(isObject(H) SPC isObject(HFirst) SPC isObject(HSib) SPC isObject(HThird));)",
       {"gone HThird", "gone HSib", "gone HFirst", "0 0 0 0"}},
      {"the set an object is in, deleted from its onRemove",
       R"(new SimSet(SS); new ScriptObject(M1) { class = "Z"; }; new ScriptObject(M2); SS.add(M1); SS.add(M2);
          function Z::onRemove(%this) { SS.delete(); } M1.delete(); echo(isObject(SS) SPC isObject(M2));)",
       {"0 1"}},
   });
}

// The field expressions of a declaration run while its target is already chosen. If one of them
// deletes the target, the remaining fields have nothing to be set on and the declaration yields 0.
// A datablock declared under the same name in the meantime is a separate object: D ends with only
// z = 5, and none of a, b, c or d reach it.
TEST_F(ScriptConformanceTest, ADatablockDeletedInsideItsOwnRedeclaration) {
   // A copy source may go as well: its fields are copied before the block runs, so Replica.k is 1
   // although Origin is deleted in the first field. In the grandchild row Branch goes together
   // with Grove, while Twig, still being built, and LateTwig, made afterwards, land in RootGroup.
   runCases({
      {"delete in a field", R"(datablock SimDataBlock(D) { a = 1; };
                                datablock SimDataBlock(D) { b = D.delete(); c = 3; };
                                echo(isObject(D)); echo("alive");)",
       {"0", "alive"}},
      {"delete from a function a field calls", R"(function killD() { D.delete(); return 7; }
                                                   datablock SimDataBlock(D) { a = 1; };
                                                   %r = datablock SimDataBlock(D) { b = killD(); c = 3; };
                                                   echo(%r SPC isObject(D));)",
       {"0 0"}},
      {"deleted and declared anew inside its block", R"(datablock SimDataBlock(D) { a = 1; };
                                                       %r = datablock SimDataBlock(D) { b = D.delete();
                                                          c = (datablock SimDataBlock(D) { z = 5; }) > 0; d = 4; };
                                                       echo(%r SPC D.z SPC "[" @ D.a @ D.b @ D.c @ D.d @ "]");)",
       {"0 5 []"}},
      {"the copy source deleted in a new object's field",
       R"(new ScriptObject(Origin) { k = 1; };
          %o = new ScriptObject(Replica : Origin) { a = Origin.delete(); b = 2; };
          echo(isObject(Origin) SPC Replica.k SPC Replica.b SPC (%o == Replica.getId()));)",
       {"0 1 2 1"}},
      {"a datablock's copy source deleted in its field",
       R"(datablock SimDataBlock(DbOrigin) { k = 1; };
          %d = datablock SimDataBlock(DbReplica : DbOrigin) { a = DbOrigin.delete(); b = 2; };
          echo(isObject(DbOrigin) SPC DbReplica.k SPC DbReplica.b SPC (%d == DbReplica.getId()));)",
       {"0 1 2 1"}},
      {"a group deleted from its grandchild's field",
       R"(new SimGroup(Grove) { new SimGroup(Branch) { new ScriptObject(Twig) { x = Grove.delete(); }; };
                               new ScriptObject(LateTwig); };
          echo(isObject(Grove) SPC isObject(Branch) SPC (Twig.getGroup() == RootGroup.getId())
               SPC (LateTwig.getGroup() == RootGroup.getId()));)",
       {"0 0 1 1"}},
   });
}

// ---- word, field and record lists; strings; math -----------------------------------------------------

TEST_F(ScriptConformanceTest, ListHelpersAtTheirEdges) {
   // A negative start, or an end before the start, gives empty text. Each separator counts, so "
   // a" has two words and the first is empty. Index text is read as a number and cut: "1abc" and
   // 1.9 both mean 1, and "" means 0. Setting past the end fills up with separators, so
   // setWord("", 3, "w") has four words; a negative index leaves the text as it is. Tabs separate
   // words too, and the tab survives when the word after it is replaced.
   runCases({
      {"word ranges", R"(%s = "a b c d";
                         echo("[" @ getWords(%s, 0, 0) @ "][" @ getWords(%s, 3, 3) @ "][" @ getWords(%s, -1) @ "]["
                              @ getWords(%s, -1, 1) @ "][" @ getWords(%s, 1, -1) @ "][" @ getWords(%s, 3, 1) @ "]");)",
       {"[a][d][][][][]"}},
      {"leading and doubled separators", R"(echo("[" @ getWord(" a", 0) @ "][" @ getWord(" a", 1) @ "][" @ getWordCount(" a")
                                             @ "][" @ firstWord(" a b") @ "][" @ restWords("a  b") @ "][" @ restWords("") @ "]");)",
       {"[][a][2][][ b][]"}},
      {"indexes read as numbers", R"(echo(getWord("a b c", "1abc") SPC getWord("a b c", 1.9) SPC getWord("a b c", "")
                                          SPC getField("x\ty", "1") SPC getRecord("p\nq", 1.5));)",
       {"b b a y q"}},
      {"fields", R"(echo("[" @ getField("a\tb", -1) @ "][" @ setField("a\tb", -1, "x") @ "][" @ removeField("a\tb", -1)
                         @ "][" @ getFields("a\tb\tc", 0, 0) @ "][" @ getFields("a b\tc d", 1) @ "][" @ getFieldCount("a b c")
                         @ "]");)",
       {"[][a\tb][a\tb][a][c d][1]"}},
      {"records", R"(echo("[" @ getRecords("a\nb\nc", 2, 2) @ "][" @ setRecord("", 2, "z") @ "][" @ removeRecord("a", 0)
                          @ "][" @ getRecord("a\tb\nc", 0) @ "]");)",
       {"[c][\n\nz][][a\tb]"}},
      {"setting and removing", R"(echo("[" @ setWord("a b c", 2, "") @ "][" @ removeWord("a b c", -1) @ "]["
                                     @ removeWord("a  b", 1) @ "][" @ setWord("a b ", 3, "x") @ "][" @ setWord("a\tb", 1, "X")
                                     @ "]");)",
       {"[a b ][a b c][a b][a b  x][a\tX]"}},
      {"counting what set wrote", R"(%s = setWord("", 3, "w"); echo(getWordCount(%s) SPC getWord(%s, 3));
                                     %f = setField("a", 3, "f"); echo(getFieldCount(%f) SPC getField(%f, 3));)",
       {"4 w", "4 f"}},
      {"a loop over words", R"(%list = "10 20 30"; %sum = 0; for (%i = 0; %i < getWordCount(%list); %i++)
                                  %sum += getWord(%list, %i); echo(%sum);)",
       {"60"}},
   });
}

// strpos finds empty text at the start offset as long as that is within the string: offset 3 of
// "abc" gives 3, offset 4 gives -1. strchr looks only for the first character of its second
// argument, so "/x" finds "/b". strcmp tells case apart and its results are just -1, 0 or 1.
TEST_F(ScriptConformanceTest, StringAndMathHelpersAtTheirEdges) {
   // mFloatLength returns formatted text, so -0.0001 with two digits keeps its sign as "-0.00",
   // whereas mCeil(-0.5) returns a number and prints 0. 0.125 is exactly halfway and comes out as
   // 0.12. The random calls have equal bounds, which leaves one possible result each.
   runCases({
      {"substrings and searches", R"(echo("[" @ getSubStr("hello", 1, 3) @ "][" @ getSubStr("hello", 0) @ "]["
                                          @ getSubStr("", 0, 1) @ "][" @ strpos("aaa", "a", 1) @ "][" @ strpos("abc", "")
                                          @ "][" @ strpos("abc", "", 3) @ "][" @ strpos("abc", "", 4) @ "]");)",
       {"[ell][hello][][1][0][3][-1]"}},
      {"characters", R"(echo("[" @ strchr("a/b", "/x") @ "][" @ strlen("\t\n") @ "][" @ trim("\n x \r") @ "]["
                             @ strstr("", "") @ "][" @ strstr("abc", "C") @ "][" @ strrchr("a.b.c", ".") @ "]");)",
       {"[/b][2][x][0][-1][.c]"}},
      {"ordering", R"(echo(strcmp("a", "b") SPC strcmp("b", "a") SPC stricmp("B", "a") SPC strcmp("abc", "ab")
                           SPC strcmp("A", "a"));)",
       {"-1 1 1 1 -1"}},
      {"rounding", "echo(mFloor(-0.5) SPC mCeil(-0.5) SPC mFloor(\"2.9x\") SPC mAbs(-0) SPC mFloatLength(0.125, 2)"
                   " SPC mFloatLength(-0.0001, 2) SPC mFloatLength(7, 0));",
       {"-1 0 2 0 0.12 -0.00 7"}},
      {"random edges", "echo(getRandom(0) SPC getRandom(1, 1) SPC getRandom(-3, -3));", {"0 1 -3"}},
   });
}

// ---- schedules --------------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, SchedulesRunLaterFromTheLoopInTimeOrder) {
   // Nothing scheduled runs inside run(): even the zero delay prints only once the clock is
   // advanced, after "after zero". The ids are kept in globals because a later script checks them
   // again.
   EXPECT_EQ(run(R"(function tick(%n) { echo("tick " @ %n); if (%n < 3) $t = schedule(10, 0, tick, %n + 1); }
                    tick(0);
                    schedule(0, 0, "echo", "zero delay");
                    echo("after zero");
                    schedule(15, 0, "echo", "15a"); schedule(15, 0, "echo", "15b");
                    $c = schedule(20, 0, "echo", "cancelled"); schedule(19, 0, "cancel", $c);
                    schedule(12, 0, "nosuchfunc", 1);
                    function Bomb::explode(%this, %a) { echo("explode " @ %a); }
                    schedule(13, 0, "Bomb::explode", 0, "as a function");
                    %gone = new ScriptObject() { class = "Bomb"; }; %gone.schedule(5, "explode", "dead"); %gone.delete();
                    %ref = new ScriptObject(); schedule(5, %ref, "echo", "ref dropped"); %ref.delete();
                    new ScriptObject(Alive) { class = "Bomb"; }; $m = Alive.schedule(5, "explode", "alive");
                    echo(isEventPending($m) SPC getEventTimeLeft($m) SPC getScheduleDuration($m));)"),
             (Lines{"tick 0", "after zero", "1 5 5"}));
   // Advancing by 0 runs what is already due. The next 30 ms go by due time: the method at 5, tick
   // 1 at 10, the unknown function at 12, the Bomb function at 13, both 15s in the order they were
   // scheduled, the cancel at 19, tick 2 at 20 and tick 3 at 30. A tick scheduled during the
   // advance counts from the time of the event that made it. The events tied to the two deleted
   // objects print nothing.
   EXPECT_EQ(advance(0), Lines{"zero delay"});
   // A function that is not there when the event is due: the line that scheduled it.
   EXPECT_EQ(advance(30), (Lines{"explode alive", "tick 1", "test.cs (7): nosuchfunc: Unknown command.",
                                 "explode as a function", "15a", "15b", "tick 2", "tick 3"}));
   // $m has run and $c was cancelled one millisecond before it was due. $t holds the id of the
   // last tick, which has run too.
   EXPECT_EQ(runText("echo(isEventPending($m) SPC isEventPending($c) SPC isEventPending($t));"), "0 0 0");
}

TEST_F(ScriptConformanceTest, ScheduleTimesAreClampedAndIdsChecked) {
   // A negative delay becomes 0, text without a number reads as 0, and 1e12 is held at 2147483647.
   // Cancelling twice, or cancelling something that is no pending event, prints nothing. A
   // reference to an object that does not exist prints a message and yields id 0, with nothing
   // scheduled.
   EXPECT_EQ(run(R"($a = schedule(-5, 0, "echo", "negative ran"); echo(getEventTimeLeft($a));
                    $b = schedule("abc", 0, "echo", "text ran");
                    $c = schedule(1e12, 0, "echo", "huge"); echo(getEventTimeLeft($c) SPC isEventPending($c));
                    cancel($c); cancel($c); cancel(99999); cancel(""); cancel(-1);
                    echo(isEventPending($c) SPC getEventTimeLeft($c) SPC isEventPending(0) SPC isEventPending(""));
                    echo(schedule(5, Nobody, "echo", "x"));)"),
             (Lines{"0", "2147483647 1", "0 0 0 0", "schedule: unable to find object 'Nobody'; \"echo\" is not scheduled.",
                    "0"}));
   // Only the first two are left to run; "huge" was cancelled and "x" was refused.
   EXPECT_EQ(advance(1), (Lines{"negative ran", "text ran"}));
}

TEST_F(ScriptConformanceTest, AScheduleOnAnObjectGoneFromItsOwnOnRemoveIsDropped) {
   // onRemove runs while the object is going away, so a schedule on it could only fire for an
   // object that no longer exists. It is refused with id 0, which the script prints as "[0]"; only
   // the last line is compared.
   EXPECT_EQ(run(R"(function Y::onRemove(%this) { $ev = %this.schedule(10, "boom"); }
                    function Y::boom(%this) { echo("boom"); }
                    new ScriptObject(Yo) { class = "Y"; }; Yo.delete(); echo("[" @ $ev @ "]");)")
                .back(),
             "[0]");
   // Goes past the 10 ms delay to show that nothing was queued.
   EXPECT_EQ(advance(20), Lines{});
}

// ---- errors -----------------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, RunTimeErrorsNameTheFileTheCodeCameFrom) {
   std::string a = file("a.cs", "function inA() {\n   echo(\"in a\");\n   nosuch();\n   %x.missingInA();\n}\n");
   std::string b = file("b.cs", "exec(\"./a.cs\");\n\ninA();\neval(\"\\n\\nnosuch2();\");\neval(\"%y = ;\");\n"
                                "echo(eval(\"return 5;\") SPC eval(\"5;\") SPC eval(\"\") @ \"|\");\n");
   LogCapture cap;
   // Run-time errors do not count as failure of the file, and neither does the syntax error inside
   // eval.
   EXPECT_TRUE(Con::executeFile(b.c_str()));
   EXPECT_EQ(cap.lines(), (Lines{"in a", a + " (3): Unknown command nosuch.",
                                 a + " (4): Unable to find object: '' attempting to call function 'missingInA'",
                                 "<input> (3): Unknown command nosuch2.",
                                 "<input> (1): syntax error: expected an expression near ';'", "5  |"}));
}

TEST_F(ScriptConformanceTest, ABadFileIsOneErrorLineAndTheCallerCarriesOn) {
   struct Bad {
      const char* name;
      std::string text;
      std::string message;   // after "<path> "
   } bad[] = {
      {"unterminated string", "echo(\"start\");\n%s = \"unterminated;\n", "(2): syntax error: unterminated string near '\"unterminated;'"},
      {"unterminated comment", "echo(\"start\");\n/* never closed\necho(\"x\");\n",
       "(2): syntax error: unterminated comment near '/*'"},
      {"bad character", "echo(1);\necho(2) # 3;\n", "(2): syntax error: bad character near '#'"},
      {"a lone quote at the end", "echo(1);\n\"", "(2): syntax error: unterminated string near '\"'"},
      {"a missing semicolon at the end", "echo(1)", "(1): syntax error: expected ';' near 'end of file'"},
      {"an unclosed function", "function f() {\n  echo(1);\n", "(3): syntax error: expected '}' near 'end of file'"},
      {"a datablock needs its semicolon", "datablock SimDataBlock(NoSemi) { a = 1; }\necho(1);\n",
       "(2): syntax error: expected ';' near 'echo'"},
      {"prefix increment", "%i = 0;\n++%i;\n", "(2): syntax error: '++' and '--' go after a variable or field near '++'"},
      {"deep nesting", "%x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";",
       "(1): syntax error: code nested too deeply near '('"},
      {"a flat but very long sum", "%x = 1" + [] { std::string s; for (int i = 0; i < 3000; ++i) s += " + 1"; return s; }() + ";",
       "(1): syntax error: expression too long or nested too deeply near '+'"},
   };
   for (const Bad& c : bad) {
      SCOPED_TRACE(c.name);
      // Each row writes the same path again, so exec has to take the new text every time.
      std::string path = file("bad.cs", c.text);
      EXPECT_EQ(run("echo(exec(\"" + path + "\"));\necho(\"next\");"), (Lines{path + " " + c.message, "0", "next"}));
   }
}

TEST_F(ScriptConformanceTest, BinaryGarbageIsOneErrorLine) {
   std::string garbage;
   // A fixed seed makes the same 4000 bytes on each run, so a failure can be repeated.
   U32 seed = 99;
   for (int i = 0; i < 4000; ++i) {
      // U32 arithmetic wraps by definition. The byte is taken from bits 16 to 23 because the low
      // bits of this kind of generator repeat after short cycles.
      seed = seed * 1103515245u + 12345u;
      garbage += static_cast<char>((seed >> 16) & 0xFF);
   }
   std::string path = file("garbage.cs", garbage);
   Lines lines = run("echo(exec(\"" + path + "\"));\necho(\"next\");");
   // The count also shows that line breaks or control bytes in the quoted token do not split the
   // error into several lines.
   ASSERT_EQ(lines.size(), 3u);
   // Only the path at the start and the words "syntax error" are checked, as the rest of the line
   // depends on where in the bytes parsing stops.
   EXPECT_EQ(lines[0].rfind(path + " (", 0), 0u) << lines[0];
   EXPECT_NE(lines[0].find("syntax error"), std::string::npos) << lines[0];
   EXPECT_EQ(lines[1], "0");
   EXPECT_EQ(lines[2], "next");
}

TEST_F(ScriptConformanceTest, AScriptThatExecsItselfStopsWithOneError) {
   // $depth counts the runs that started. $after would count those that got past their exec, and
   // none may.
   std::string self = file("self.cs", "$depth++;\nexec(\"./self.cs\");\n$after++;\n");
   Lines lines = run("echo(exec(\"" + self + "\"));\necho($depth SPC $after);");
   ASSERT_EQ(lines.size(), 3u);
   // Which limit trips first depends on the build's frame sizes (the call count, or the real
   // stack budget under sanitizers); either way it is one line at the failing exec.
   EXPECT_EQ(lines[0].rfind(self + " (2): Script stack overflow: ", 0), 0u) << lines[0];
   // Ties the overflow to running a file's top level rather than to a function call.
   EXPECT_NE(lines[0].find("(calling top-level code)."), std::string::npos) << lines[0];
   EXPECT_EQ(lines[1], "1");
   // Every nested run of the file stops; what carries on is the code that started the first exec.
   ASSERT_FALSE(lines[2].empty());
   // SPC puts a space between the two values, so a line ending in one means $after is still empty.
   EXPECT_EQ(lines[2].back(), ' ') << lines[2];
   // stoi reads $depth and stops at the space. Only a lower bound is checked, because the exact
   // depth is not fixed.
   EXPECT_GT(std::stoi(lines[2]), 100) << lines[2];
   // Giving up at the limit must unwind every frame, or later scripts would start partway to it.
   EXPECT_EQ(ScriptInterpreter::depth(), 0u);

   // Bounded self-exec is fine.
   std::string counted = file("counted.cs", "$n++; if ($n < 5) exec(\"./counted.cs\"); echo(\"level \" @ $n);\n");
   // Each run prints after its nested exec has returned. By then $n has reached 5, so the same
   // line appears five times instead of counting down.
   EXPECT_EQ(run("exec(\"" + counted + "\");"), (Lines{"level 5", "level 5", "level 5", "level 5", "level 5"}));
}

TEST_F(ScriptConformanceTest, AByteOrderMarkAtTheStartOfAFileIsSkipped) {
   // The literal is split after the mark because a hex escape takes as many hex digits as follow
   // it: the "e" of echo would otherwise become part of \xBF.
   std::string path = file("bom.cs", "\xEF\xBB\xBF" "echo(\"after the mark\");\nnosuch();\n");
   LogCapture cap;
   EXPECT_TRUE(Con::executeFile(path.c_str()));
   EXPECT_EQ(cap.lines(), (Lines{"after the mark", path + " (2): Unknown command nosuch."}));
   // Elsewhere those bytes are not whitespace.
   std::string inside = file("inside.cs", "echo(1);\n\xEF\xBB\xBF" "echo(2);\n");
   // The same three bytes at the start of the second line make the file fail to compile.
   EXPECT_FALSE(Con::executeFile(inside.c_str()));
}

TEST_F(ScriptConformanceTest, WindowsLineEndsAreWhitespace) {
   // A carriage return and line feed together count as one line end: nosuch() is the seventh line
   // and must be reported there. The comment must also end with its line, or the `if` after it
   // would be lost.
   std::string path = file("crlf.cs", "function a() { echo(\"crlf a\"); }\r\n// comment\r\nif (1)\r\n{\r\n   a();\r\n}\r\n"
                                      "nosuch();\r\n");
   LogCapture cap;
   EXPECT_TRUE(Con::executeFile(path.c_str()));
   EXPECT_EQ(cap.lines(), (Lines{"crlf a", path + " (7): Unknown command nosuch."}));
}

TEST_F(ScriptConformanceTest, WrongArgumentCountsSayWhereTheCallIs) {
   EXPECT_EQ(run("\nstrlen();"), (Lines{"test.cs (2): strlen: wrong number of arguments. Usage: strlen(string)"}));
   // A method called with too many arguments, and a function reached through call(); both are
   // reported on the line of the calling statement, with the engine's usage text.
   EXPECT_EQ(run("%o = new ScriptObject();\n\n%o.getId(1);\ncall(\"strlen\");"),
             (Lines{"test.cs (3): SimObject::getId: wrong number of arguments. Usage: obj.getId(): the object's id.",
                    "test.cs (4): strlen: wrong number of arguments. Usage: strlen(string)"}));
   // Inside a function of a file: that file and the line of the call, not the caller's.
   std::string lib = file("lib.cs", "function badCount()\n{\n   strlen();\n}\n");
   EXPECT_EQ(run("exec(\"" + lib + "\");\nbadCount();"),
             (Lines{lib + " (3): strlen: wrong number of arguments. Usage: strlen(string)"}));

   // From engine code with no script running, there is no place to name.
   {
      // The inner block ends this capture before the next script is run and captured.
      LogCapture cap;
      Con::executef("strlen");
      EXPECT_EQ(cap.lines(), (Lines{"strlen: wrong number of arguments. Usage: strlen(string)"}));
   }
   // Scheduling does not look at the argument count, so nothing is printed yet. When the event
   // fires no script is running, so the message comes without a file and line.
   EXPECT_TRUE(run("schedule(10, 0, \"strlen\");").empty());
   EXPECT_EQ(advance(10), (Lines{"strlen: wrong number of arguments. Usage: strlen(string)"}));

   // A class link a script's object asks for and the console refuses points at the script too.
   EXPECT_EQ(run("new ScriptObject() { class = \"Fighter\"; superClass = \"Person\"; };\n"
                 "new ScriptObject() { class = \"Fighter\"; superClass = \"Mage\"; };"),
             (Lines{"test.cs (2): Error: cannot change namespace parent linkage of Fighter from Person to Mage."}));
}

TEST_F(ScriptConformanceTest, ANulEscapeDoesNotSplitTheString) {
   // In a raw literal the script itself sees \x00. Text ends there, so "a\x00b" has length 1 and
   // equals "a" for both comparisons.
   EXPECT_EQ(run(R"(%s = "a\x00b"; echo(strlen(%s) SPC (%s $= "a") SPC strcmp(%s, "a")); echo("[" @ %s @ "]");)"),
             (Lines{"1 1 0", "[a]"}));
   // Each literal is cut on its own, before joining: "\x00abc" is empty, yet the "]" after it is
   // printed, and "x\x00\n" joined with "y" gives "xy". Tagged strings follow the same rule.
   EXPECT_EQ(run(R"(echo("[" @ "\x00abc" @ "]" SPC strlen("\x00") SPC getTaggedString('t\x00u') SPC "x\x00\n" @ "y");)"),
             (Lines{"[] 0 t xy"}));
   // A raw NUL byte in a file's string ends the text the same way.
   std::string raw = file("raw.cs", std::string("%s = \"a") + '\0' + "b\";\necho(strlen(%s) SPC \"[\" @ %s @ \"]\");\n");
   // Here the file holds a real zero byte. It does not end the file: the second line still runs
   // and prints the length.
   EXPECT_EQ(run("exec(\"" + raw + "\");"), (Lines{"1 [a]"}));

   // Control bytes where they do not belong show in the error line as \xNN, and do not cut it.
   struct Bad {
      const char* name;
      // A std::string, because some rows contain a zero byte. It is added as a character, since
      // building from a plain literal would stop at it.
      std::string text;
      std::string message;   // after "<path> "
   } bad[] = {
      {"a NUL byte", std::string("echo(1);\necho(2) ") + '\0' + " 3;\n", "(2): syntax error: bad character near '\\x00'"},
      {"a control byte", "echo(1) \x01;", "(1): syntax error: bad character near '\\x01'"},
      {"an unterminated string with a NUL", std::string("%s = \"ab") + '\0' + "\x7F",
       "(1): syntax error: unterminated string near '\"ab\\x00\\x7F'"},
      {"a string token the parser refuses", "echo(1) \"a\x02\tb\";", "(1): syntax error: expected ';' near '\"a\\x02\\x09b\"'"},
   };
   for (const Bad& c : bad) {
      SCOPED_TRACE(c.name);
      std::string path = file("bad.cs", c.text);
      // Bytes such as 0x02, the tab and 0x7F appear as escapes while letters and quotes stay
      // readable, so the error remains a single line that names the whole token.
      EXPECT_EQ(run("echo(exec(\"" + path + "\"));"), (Lines{path + " " + c.message, "0"}));
   }
}

// ---- large input --------------------------------------------------------------------------------------

TEST_F(ScriptConformanceTest, LargeButFlatInputRuns) {
   // The sizes are meant to strain length, not nesting, so these must run where the long sum in
   // ABadFileIsOneErrorLineAndTheCallerCarriesOn is refused. The long name is set in lower case
   // and read in upper case, as variable names ignore case. Doubling "ab " sixteen times gives 3 *
   // 65536 = 196608 characters and 65536 words, so word 65535 is the last; one more letter per
   // word makes 262144.
   runCases({
      {"a two megabyte literal", "echo(strlen(\"" + std::string(2000000, 'x') + "\"));", {"2000000"}},
      {"a long name", "%" + std::string(100000, 'a') + " = 5; echo(%" + std::string(100000, 'A') + ");", {"5"}},
      {"doubling a string", R"(%s = "ab "; for (%i = 0; %i < 16; %i++) %s = %s @ %s; echo(strlen(%s) SPC getWordCount(%s)
                                SPC getWord(%s, 65535) SPC strlen(strreplace(%s, "ab", "xyz")));)",
       {"196608 65536 ab 262144"}},
      {"many parameters", [] {
          // Builds "%p0,%p1,..." and "0,1,..." so that each parameter holds its own number; the
          // first plus the last gives 0 + 1999.
          std::string params, args;
          for (int i = 0; i < 2000; ++i) {
             params += (i ? ",%p" : "%p") + std::to_string(i);
             args += (i ? "," : "") + std::to_string(i);
          }
          return "function wide(" + params + ") { return %p0 + %p1999; } echo(wide(" + args + "));";
       }(),
       {"1999"}},
      {"many functions", [] {
          // Each function returns its own number, so calling the first and the last shows that
          // both ends of the list were defined: 0 + 4999.
          std::string s;
          for (int i = 0; i < 5000; ++i)
             s += "function fn" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
          return s + "echo(fn0() + fn4999());";
       }(),
       {"4999"}},
      {"many cases", [] {
          // The matching case lies far into the list, and a single output line shows that neither
          // an earlier nor a later case ran.
          std::string s = "switch (4321) {";
          for (int i = 0; i < 5000; ++i)
             s += " case " + std::to_string(i) + ": echo(" + std::to_string(i) + ");";
          return s + " }";
       }(),
       {"4321"}},
   });
}
