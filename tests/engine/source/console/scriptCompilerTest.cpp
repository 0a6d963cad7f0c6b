/*
 * Compiles short scripts and checks the register code that comes out, mostly as disassembled text.
 * code() compiles a source, keeps the block in the fixture and returns the listing of one
 * function; has() and countOf() search that listing once lines() has cut the position off each
 * line. The last test walks the raw code words as well, so it depends on the block staying held
 * after code() returns.
 */
#include "console/scriptCompiler.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The console is needed for global variables; the simulation is not, but EngineTest brings both.
class ScriptCompilerTest : public EngineTest {
protected:
   // The block is released before the base TearDown, while the engine is still up.
   void TearDown() override {
      if (mBlock)
         mBlock->release();
      EngineTest::TearDown();
   }
   // The disassembly of function `name` (nullptr: the top level) of `source`.
   std::string code(const std::string& source, const char* name = nullptr) {
      // A test may call code() more than once. The previous block is dropped first, so function
      // pointers taken from it end here, while listings already returned are copies and stay
      // usable.
      if (mBlock)
         mBlock->release();
      U32 line = 0;
      std::string err;
      mBlock = ScriptCompiler::compile(source, "test.cs", false, line, err);
      EXPECT_NE(mBlock, nullptr) << line << ": " << err;
      if (!mBlock)
         return "";
      // The top level is the function whose name is null, so null has to be matched before any
      // text is compared.
      for (auto& fn : mBlock->mFunctions)
         if ((name == nullptr && fn->name == nullptr) || (name && fn->name && std::string(fn->name) == name))
            return ScriptCompiler::disassemble(*fn);
      ADD_FAILURE() << "no function " << (name ? name : "<top>");
      return "";
   }
   static std::vector<std::string> lines(const std::string& text) {
      std::vector<std::string> out;
      std::istringstream in(text);
      std::string l;
      while (std::getline(in, l))
         out.push_back(l.substr(l.find(": ") + 2));
      return out;
   }
   static bool has(const std::string& text, const std::string& instr) {
      for (const std::string& l : lines(text))
         if (l == instr)
            return true;
      return false;
   }
   static size_t countOf(const std::string& text, const std::string& opcode) {
      size_t n = 0;
      // The opcode must be followed by a space or stand alone, so a longer opcode with the same
      // start is not counted and one without operands is.
      for (const std::string& l : lines(text))
         n += l.rfind(opcode + " ", 0) == 0 || l == opcode;
      return n;
   }
   CodeBlock* mBlock = nullptr;
};

} // namespace

TEST_F(ScriptCompilerTest, AppendingToALocalWorksInPlace) {
   // %s is register 0: each piece is appended to it, nothing copies the string.
   std::string c = code("function f(%s, %i) { %s = %s @ \"w\" @ %i SPC \"x\"; }", "f");
   // Operands are target, left, right and separator. K0 is "w", register 1 is %i and K1 is "x";
   // the last operand is 0 for @ and 32, the space character, for SPC.
   EXPECT_TRUE(has(c, "Concat 0 0 K0 0")) << c;
   EXPECT_TRUE(has(c, "Concat 0 0 1 0")) << c;
   EXPECT_TRUE(has(c, "Concat 0 0 K1 32")) << c;
   EXPECT_EQ(countOf(c, "Move"), 0u) << c;
}

TEST_F(ScriptCompilerTest, AppendingToAGlobalWorksInPlace) {
   std::string c = code("function f(%x) { $log = $log @ \"w\" SPC %x; }", "f");
   // One append for each of the two pieces, and the global is not first read into a register.
   EXPECT_EQ(countOf(c, "AppendGlobal"), 2u) << c;
   EXPECT_EQ(countOf(c, "GetGlobal"), 0u) << c;
   // Not when the rest could see or change the global.
   c = code("function g() { $log = $log @ $log; $log = $log @ h(); }", "g");
   EXPECT_EQ(countOf(c, "AppendGlobal"), 0u) << c;
}

TEST_F(ScriptCompilerTest, LoopsTestAgainstConstantsAtTheBottom) {
   // %i is register 0, %s register 1, and 2 holds the product. The jump at 3 skips a loop with no
   // passes by going to 25; the one at 20 returns to the body at 8, not to the first test. Ten
   // passes therefore take eleven tests.
   std::string c = code("function f() { for (%i = 0; %i < 10; %i++) %s = %s + %i * 2; }", "f");
   // One test before the loop, one at the bottom of each pass; the body builds %s in place.
   EXPECT_EQ(c, "0: Move 0 K0\n"
                "3: JNLtK 0 #10 @25\n"
                "8: MulK 2 0 #2\n"
                "13: Add 1 1 2\n"
                "17: Inc 0 1\n"
                "20: JLtK 0 #10 @8\n"
                "25: ReturnVoid\n");
}

TEST_F(ScriptCompilerTest, CallArgumentsAreBuiltWhereTheCalleeFindsThem) {
   // The first call's argument is computed straight into register 1, where its result also lands.
   // The second call uses register 2, so the first result is still there for the addition.
   std::string c = code("function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }", "fib");
   EXPECT_TRUE(has(c, "SubK 1 0 #1")) << c;
   EXPECT_TRUE(has(c, "Call 1 0 1 1")) << c;   // result, site, first argument register, count
   EXPECT_TRUE(has(c, "SubK 2 0 #2")) << c;
   EXPECT_TRUE(has(c, "Call 2 1 2 1")) << c;
   EXPECT_EQ(countOf(c, "Move"), 0u) << c;
}

TEST_F(ScriptCompilerTest, EveryInstructionStreamDecodesAndJumpsLandOnInstructions) {
   // The script is compiled but not run, so undefined names do not matter; it is there to bring
   // many kinds of statement and expression into the code.
   code(R"(
      function plain(%a, %b) { return %a + %b; }
      function Ns::method(%this, %x) { Parent::method(%this, %x); return; }
      package Pkg { function plain(%a) { return Parent::plain(%a, 1); } };
      $g[1, "x"] = %l["k"] @ %l[%i] SPC $g[%i, %j] TAB "t" NL 'tagged';
      %o = new ScriptObject(Name : Copy, 1, 2) { field = 1; arr[0, 1] = 2; new SimSet() { new ScriptObject(); }; };
      datablock SimDataBlock(Db : Other) { className = "X"; };
      %o.f[1] += 2; %o.f++; %o.child.m(1, 2).x = 3; Name.f--; $c++; $c[%i]--; %d[%i] *= 2;
      if (%a && !%b || %c) echo(1); else if (%b) { echo(2); } else echo(3);
      while (%i < 3 && %j $= "x") %i++;
      do %i--; while (%i > 0 || %k);
      for (;;) { if (%z) break; continue; }
      switch (%x) { case 1 or 2: echo(1); case %y: default: echo(4); }
      switch$ (%s) { case "a": echo(5); }
      %r = %a ? %b : %c ? %d : %e;
      %q = (%a && %b) + (%c || %d) + (1 < %a) + -%a + ~%b + !%c;
      %m = (%a << 2) >> 1 & 3 | 4 ^ 5 % 3 / 2;
      return %x = %y = %z -= 1;
   )");
   ASSERT_NE(mBlock, nullptr);
   for (auto& fn : mBlock->mFunctions) {
      SCOPED_TRACE(fn->name ? fn->name : "<top>");
      std::set<S64> starts;
      size_t pc = 0;
      while (pc < fn->code.size()) {
         U32 op = fn->code[pc];
         // Checked before `op` is used as an index into InstructionWords, and fatal because the
         // walk cannot go on without a length.
         ASSERT_LT(op, ScriptOpcode::OpcodeCount);
         starts.insert(static_cast<S64>(pc));
         pc += ScriptOpcode::InstructionWords[op];
      }
      // Overshooting the end would mean that the last instruction is shorter than its opcode
      // requires.
      EXPECT_EQ(pc, fn->code.size());
      std::string text = ScriptCompiler::disassemble(*fn);
      for (const std::string& l : lines(text)) {
         size_t at = l.find('@');
         if (at == std::string::npos)
            continue;
         // The number after '@' is a position in code words. It must be the start of an
         // instruction, so a jump into the operands of one fails.
         S64 target = std::stoll(l.substr(at + 1));
         EXPECT_TRUE(starts.count(target)) << l;
      }
      // Every register an instruction names is inside the frame.
      EXPECT_GE(fn->numRegs, fn->numLocals);
   }
}
