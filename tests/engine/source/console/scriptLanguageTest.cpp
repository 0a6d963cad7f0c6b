/*
 * Exercises the script language end to end: text goes in through Con::evaluate, Con::executeFile
 * or the fixture's run, and the tests compare the returned string and the exact log lines. Scripts
 * that need a path are written below a temporary folder, and a console function defined here lets
 * a script report which file it is in. Definitions live in engine-wide state, so a later call in a
 * test sees the functions and objects that earlier calls made. Two tests take the engine down
 * themselves, Sim before Con, and bring it back up in the opposite order.
 */
#include "console/console.h"
#include "console/consoleNamespace.h"
#include "console/scriptCompiler.h"
#include "console/scriptInterpreter.h"
#include "sim/sim.h"
#include "sim/simObject.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScriptLanguageTest : public EngineTest {
protected:
   // gtest calls this before each test, so mDir is assigned anew every time, after the base
   // fixture has been set up.
   void SetUp() override {
      EngineTest::SetUp();
      mDir = makeTempDir();
   }
   // Returns the full path because the tests build exec calls and expected messages from it. The
   // name may hold a subfolder, as in "sub/inner.cs".
   std::string file(const std::string& name, const std::string& text) {
      std::string path = mDir + "/" + name;
      writeFile(path, text);
      return path;
   }
   std::string mDir;
};

} // namespace

// Reports the script file running when it is called.
ConsoleFunction(scriptTestCurrentFile, const char*, 1, 1, "scriptTestCurrentFile()") {
   return Con::getReturnString(Con::getCurrentScriptFile());
}

TEST_F(ScriptLanguageTest, EvaluateGivesTheTopLevelReturn) {
   EXPECT_STREQ(Con::evaluate("return 6 * 7;"), "42");
   // The return ends the evaluation, so the echo behind it leaves no trace.
   EXPECT_STREQ(Con::evaluate("%a = \"x\"; return %a @ %a; echo(\"not reached\");"), "xx");
   // Without a return the result is the empty string, not the value last assigned.
   EXPECT_STREQ(Con::evaluate("%a = 1;"), "");
   LogCapture cap;
   // With true as second argument the source text itself is logged first, after "==>", and then
   // the output of running it.
   EXPECT_STREQ(Con::evaluate("echo(\"hi\");", true), "");
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"==>echo(\"hi\");", "hi"}));
}

TEST_F(ScriptLanguageTest, ExecuteFileRunsAFileAndNamesItInMessages) {
   // nosuch() stands on the third line, which gives the "(3)" in the message. An unknown command
   // is logged but does not make executeFile return false.
   std::string path = file("main.cs", "function fromFile() { return \"ok\"; }\necho(\"ran\");\nnosuch();\n");
   LogCapture cap;
   EXPECT_TRUE(Con::executeFile(path.c_str()));
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"ran", path + " (3): Unknown command nosuch."}));
   EXPECT_STREQ(Con::evaluate("return fromFile();"), "ok");
}

TEST_F(ScriptLanguageTest, ASyntaxErrorRejectsTheWholeFileAndKeepsEarlierDefinitions) {
   Con::evaluate("function keep() { return \"old\"; }");
   std::string path = file("bad.cs",
                           "function keep() { return \"new\"; }\n"
                           "function added() {}\n"
                           "echo(\"must not run\");\n"
                           "%x = (1 + ;\n"
                           "echo(\"nor this\");\n");
   LogCapture cap;
   EXPECT_FALSE(Con::executeFile(path.c_str()));
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{path + " (4): syntax error: expected an expression near ';'"}));
   EXPECT_EQ(cap.count(Con::Error), 1u);
   EXPECT_STREQ(Con::evaluate("return keep();"), "old");
   EXPECT_STREQ(Con::evaluate("return isFunction(added);"), "0");

   LogCapture cap2;
   // A failed file is tried afresh by each exec, so the error is logged twice. The second exec
   // also hands 0 back to the script, which echoes it.
   EXPECT_EQ(run("exec(\"" + path + "\");\necho(exec(\"" + path + "\"));"),
             (std::vector<std::string>{path + " (4): syntax error: expected an expression near ';'",
                                       path + " (4): syntax error: expected an expression near ';'", "0"}));
}

TEST_F(ScriptLanguageTest, ASyntaxErrorInEvaluatedTextIsOneLineAndRunsNothing) {
   EXPECT_EQ(run("echo(\"a\");\nfunction f() {\n  echo(1)\n}\n"),
             (std::vector<std::string>{"test.cs (4): syntax error: expected ';' near '}'"}));
   // A failed eval gives an empty string, so the echo prints just "|", and the calling script
   // carries on with its next statement.
   EXPECT_EQ(run("echo(eval(\"1 +\") @ \"|\"); echo(\"next\");"),
             (std::vector<std::string>{"<input> (1): syntax error: expected an expression near 'end of file'", "|",
                                       "next"}));
}

TEST_F(ScriptLanguageTest, AMissingFileIsOneErrorLine) {
   LogCapture cap;
   EXPECT_FALSE(Con::executeFile((mDir + "/nope.cs").c_str()));
   EXPECT_FALSE(Con::executeFile(mDir.c_str()));   // a folder is not a script
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"Unable to open script file '" + mDir + "/nope.cs'.",
                                                    "Unable to open script file '" + mDir + "'."}));
   EXPECT_EQ(run("echo(exec(\"" + mDir + "/nope.cs\"));"),
             (std::vector<std::string>{"Unable to open script file '" + mDir + "/nope.cs'.", "0"}));
}

TEST_F(ScriptLanguageTest, RelativeExecResolvesAgainstTheRunningScript) {
   std::string sub = mDir + "/sub";
   // The quotes keep a path with spaces together as one shell argument, and -p lets the command
   // succeed if the folder already exists.
   ASSERT_EQ(system(("mkdir -p '" + sub + "'").c_str()), 0);
   file("sub/inner.cs", "echo(\"inner from \" @ scriptTestCurrentFile());\n$innerRan = 1;\n");
   file("sub/other.cs", "echo(\"other\");\n");
   // Both the "./" and the "~/" form find files next to main.cs here, and exec yields 1 on
   // success.
   std::string main = file("sub/main.cs",
                           "echo(\"main from \" @ scriptTestCurrentFile());\n"
                           "echo(exec(\"./inner.cs\"));\n"
                           "echo(\"back in \" @ scriptTestCurrentFile());\n"
                           "echo(exec(\"~/other.cs\"));\n"
                           "function later() { return exec(\"./other.cs\"); }\n");
   LogCapture cap;
   EXPECT_TRUE(Con::executeFile(main.c_str()));
   // The "back in" line shows that the current file is restored to main.cs once the nested exec
   // returns.
   EXPECT_EQ(cap.lines(), (std::vector<std::string>{"main from " + main, "inner from " + sub + "/inner.cs", "1",
                                                    "back in " + main, "other", "1"}));
   // A function defined in the file finds its neighbours when called later from elsewhere.
   EXPECT_EQ(run("echo(later());"), (std::vector<std::string>{"other", "1"}));
   EXPECT_STREQ(Con::getCurrentScriptFile(), "");
}

TEST_F(ScriptLanguageTest, CppCallsScriptFunctionsThroughTheHook) {
   // The adjacent literals form one script. The object's class field links it to the Thing
   // namespace, which is how a call on Widget reaches Thing::poke.
   Con::evaluate("function join(%a, %b) { return %a @ \"+\" @ %b; }"
                 "function Thing::poke(%this, %x) { return %this.getName() @ \":\" @ %x; }"
                 "new ScriptObject(Widget) { class = \"Thing\"; };");
   EXPECT_STREQ(Con::executef("join", "a", 2.5), "a+2.5");
   // Parameters that are not passed read as empty strings, leaving only the "+".
   EXPECT_STREQ(Con::executef("join"), "+");
   SimObject* w = Sim::findObject("Widget");
   ASSERT_NE(w, nullptr);
   // The object form supplies %this itself, so 7 lands in %x.
   EXPECT_STREQ(Con::executef(w, "poke", 7), "Widget:7");
   // Here the method is called by its full name, so the object's id must be passed as %this by
   // hand. The count of 3 includes the function name.
   const char* argv[] = {"Thing::poke", w->getIdString(), "q"};
   EXPECT_STREQ(Con::execute(3, argv), "Widget:q");
}

TEST_F(ScriptLanguageTest, AFunctionMayRedefineItselfWhileRunning) {
   std::string redefine = file("redefine.cs", "function busy() { return \"second\"; }\n");
   Con::evaluate(("function busy() {\n"
                  "   %before = \"first\";\n"
                  "   exec(\"" + redefine + "\");\n"
                  "   return %before @ \"/\" @ busy();\n"
                  "}")
                    .c_str());
   // The running body keeps its local %before while exec replaces busy, and its inner call then
   // finds the new definition: "first", "/", "second".
   EXPECT_STREQ(Con::evaluate("return busy();"), "first/second");
   EXPECT_STREQ(Con::evaluate("return busy();"), "second");

   // The same through eval, with the old body still running afterwards.
   Con::evaluate("function swap() { eval(\"function swap() { return 2; }\"); %x = 40; return %x + swap(); }");
   // The old body adds its own 40 to the 2 returned by the new swap.
   EXPECT_STREQ(Con::evaluate("return swap();"), "42");
}

TEST_F(ScriptLanguageTest, CompiledCodeGoesWithTheLastUser) {
   // The baseline allows for blocks that are already alive when the test begins.
   U32 before = CodeBlock::liveCount();
   Con::evaluate("echo(1);");
   EXPECT_EQ(CodeBlock::liveCount(), before);   // nothing defined: gone at once
   Con::evaluate("function keeper() {}");
   EXPECT_EQ(CodeBlock::liveCount(), before + 1);
   Con::evaluate("function keeper() { return 1; }");   // the old block has no user left
   EXPECT_EQ(CodeBlock::liveCount(), before + 1);
   Sim::shutdown();
   Con::shutdown();
   // Zero rather than the baseline: after both shutdowns nothing may still hold a block.
   EXPECT_EQ(CodeBlock::liveCount(), 0u);
   Con::init();
   Sim::init();
}

TEST_F(ScriptLanguageTest, MangledScriptsNeverCrash) {
   // No loops in here, so no mangling can make one that never ends; recursion is bounded.
   const std::string corpus = R"(
      function Pet::speak(%this, %a) { return %this.name @ ":" @ %a SPC Parent::speak(%this, %a); }
      function add(%a, %b) { if (%a > 3) return add(%a - 1, %b + 1); return %a + %b * 2 - (%a % 3); }
      package Pk { function add(%a, %b) { return Parent::add(%a, %b) @ "!"; } };
      $g[1, "x"] = %l["k"] @ %l[%i] SPC $g[%i, %j] TAB "t\n\x41" NL 'tag';
      %o = new ScriptObject(Pal : Pal2, 1) { class = "Pet"; name = "rex"; arr[0, 1] = 2; new SimSet(Kid) { }; };
      datablock SimDataBlock(Db : Db2) { className = "X"; heal = add(1, 2); };
      %o.arr[1] += 2; %o.count++; %o.speak("hi").x = 3; Pal.name = Pal.name @ "y"; $c++; %d[%i] *= 2;
      if (%a && !%b || %c) echo(1); else if (%b) { echo(2); } else echo(add(5, 6));
      switch (%x) { case 1 or 2: echo(1); case %y: default: echo(4); }
      switch$ (%s) { case "a": echo(5); }
      %r = %a ? %b : %c ? %e : %g;
      %q = (%a && %b) + (%c || %e) + (1 < %a) + -%a + ~%b + !%c / 0 % 0;
      %m = (%a << 2) >> 1 & 3 | 4 ^ 5 % 3 / 2;
      eval("echo(add(2, 3));");
      activatePackage(Pk); echo(add(9, 9)); deactivatePackage(Pk);
      Pal.delete(); Pal.speak(1); Kid.delete();
      return %x = %y = %z -= 1;
   )";
   const char inserts[] = "(){}[];,.:?@%$'\"!&|^~<>=+-*/0123456789 \n";
   // The fixed seed yields the same 400 variants on every run, so a failure can be repeated.
   U32 seed = 12345;
   auto next = [&seed]() {
      // The unsigned product wraps at 32 bits, as this kind of generator needs. The lowest 8 bits,
      // its least random ones, are dropped, leaving 24.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) & 0xFFFFFF;
   };
   for (int variant = 0; variant < 400; ++variant) {
      std::string text = corpus;
      int edits = 1 + static_cast<int>(next() % 6);
      // The check for empty text also keeps the modulo below from dividing by zero.
      for (int e = 0; e < edits && !text.empty(); ++e) {
         size_t at = next() % text.size();
         // Erasing removes one to four characters and stops at the end of the text. Inserting adds
         // one, with sizeof less one to leave out the terminating null.
         if (next() % 2)
            text.erase(at, 1 + next() % 4);
         else
            text.insert(at, 1, inserts[next() % (sizeof(inserts) - 1)]);
      }
      SCOPED_TRACE(text);
      Con::evaluate(text.c_str(), false, "mangled.cs");
      // However a variant ends, by error or by return, no script call may remain on the
      // interpreter's stack.
      ASSERT_EQ(ScriptInterpreter::depth(), 0u);
      // Named objects a variant left behind are deleted so that the next one does not meet them.
      Con::evaluate("if (isObject(Pal)) Pal.delete(); if (isObject(Kid)) Kid.delete(); if (isObject(Db)) Db.delete();");
   }
   EXPECT_STREQ(Con::evaluate("return 1 + 1;"), "2");
}

TEST_F(ScriptLanguageTest, NothingRunsOnceTheLanguageIsDown) {
   Sim::shutdown();
   Con::shutdown();
   // With the language down, both calls must fail quietly, giving an empty string and false.
   EXPECT_STREQ(Con::evaluate("return 1;"), "");
   EXPECT_FALSE(Con::executeFile("/nonexistent.cs"));
   Con::init();
   Sim::init();
   EXPECT_STREQ(Con::evaluate("return 1;"), "1");
}
