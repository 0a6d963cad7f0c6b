/*
 * Checks which script texts ScriptParser accepts, which it refuses and with what line and message,
 * and how it numbers a function's locals. Most tests go through a helper that builds a new arena,
 * parser and program for each text and returns plain values, so nothing from the parsed tree is
 * used after its arena is gone. The last test builds the three itself because it reads the tree.
 * The scripts are only parsed, not run.
 */
#include "console/scriptParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Parsed {
   bool ok;
   U32 line;
   std::string message;
};

// Locals are destroyed in reverse order, so the arena, declared first, outlives both the parser
// that refers to it and the program. The message is returned as a string of its own.
Parsed parse(const std::string& src) {
   ScriptArena arena;
   ScriptParser parser(arena);
   ScriptProgram prog;
   bool ok = parser.parse(src, prog);
   return Parsed{ok, parser.errorLine(), parser.errorMessage()};
}

} // namespace

TEST(ScriptParser, AcceptsTheWholeLanguage) {
   // No engine is started for these tests, so the functions, classes and objects named in the text
   // need not exist. Parsing depends on form alone.
   const char* src = R"(
      // every statement and expression form
      function plain(%a, %b) { return %a + %b; }
      function Ns::method(%this, %x) { Parent::method(%this, %x); return; }
      package Pkg { function plain(%a) { return Parent::plain(%a, 1); } function Ns::other() {} };
      $g[1, "x"] = %l["k"] @ %l[%i] SPC $g[%i, %j] TAB "t" NL 'tagged';
      %o = new ScriptObject(Name : Copy, 1, 2) { field = 1; arr[0, 1] = 2; class = "C"; new SimSet() { }; };
      %p = new (%cls)() ;
      datablock SimDataBlock(Db : Other) { className = "X"; };
      singleton ScriptObject(Single) {};
      %o.f[1] += 2; %o.f++; %o.child.m(1, 2).x = 3; 1234.field = 5; Name.f--;
      if (%a) echo(1); else if (%b) { echo(2); } else ;
      while (%i < 3) %i++;
      for (;;) break;
      for (%i = 0; %i < 10; %i++) continue;
      do %i--; while (%i > 0);
      switch (%x) { case 1 or 2: echo(1); case 3: default: echo(4); }
      switch$ (%s) { case "a": ; }
      %r = %a ? %b : %c ? %d : %e;
      %q = !%a && ~%b || -%c;
      %z = %a $= %b || %a !$= %b;
      %m = %a << 2 >> 1 & 3 | 4 ^ 5;
      %x = %y = %z -= 1;
      %n = 0x1F + .5 + 1e3 + true + FALSE;
      return %n;
   )";
   Parsed p = parse(src);
   EXPECT_TRUE(p.ok) << p.line << ": " << p.message;
}

TEST(ScriptParser, ErrorsNameWhatAndWhereAndTheToken) {
   struct Case {
      const char* src;
      U32 line;
      const char* message;
   } cases[] = {
      {"%x = 1 +;", 1, "expected an expression near ';'"},
      {"echo(1)\necho(2);", 2, "expected ';' near 'echo'"},
      {"++%i;", 1, "'++' and '--' go after a variable or field near '++'"},
      {"%a = 1, %b = 2;", 1, "expected ';' near ','"},
      {"for (%i = 0, %j = 0; %i < 1; %i++) {}", 1, "expected ';' near ','"},
      {"5 = %x;", 1, "cannot assign to this near '='"},
      {"foo()++;", 1, "'++' and '--' need a variable or field near '++'"},
      {"function f() {\n function g() {} }", 2, "a function can only be declared at the top level near 'function'"},
      {"if (1) {\n\n echo(1);", 3, "expected '}' near 'end of file'"},
      {"datablock SimDataBlock() {};", 1, "a datablock needs a name near 'datablock'"},
      {"package P { %x = 1; };", 1, "a package holds only function declarations near '%x'"},
      {"switch (1) { echo(1); }", 1, "expected 'case' or 'default' near 'echo'"},
      {"switch (1) { default: default: }", 1, "a second default label near 'default'"},
      {"case 1: echo(1);", 1, "a case label outside a switch near 'case'"},
      {"%x = \"open;\n", 1, "unterminated string near '\"open;'"},
      {"%s = %o.;", 1, "expected a field or method name near ';'"},
      {"new ScriptObject() { 5; };", 1, "expected a field assignment near '5'"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.src);
      Parsed p = parse(c.src);
      EXPECT_FALSE(p.ok);
      EXPECT_EQ(p.line, c.line);
      // Compares the whole message, so the quoted token is part of what must stay the same.
      EXPECT_EQ(p.message, c.message);
   }
}

TEST(ScriptParser, DeepNestingIsRefusedNotOverflowed) {
   // Far past any real script; must be a clean error, not a crashed parser or compiler.
   std::string parens = "%x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
   Parsed p = parse(parens);
   EXPECT_FALSE(p.ok);
   EXPECT_NE(p.message.find("nested too deeply"), std::string::npos) << p.message;

   // Blocks nest through statements, not expressions, so they need to hit a depth limit as well as
   // parentheses do.
   std::string blocks = std::string(50000, '{') + std::string(50000, '}');
   p = parse(blocks);
   EXPECT_FALSE(p.ok);
   EXPECT_NE(p.message.find("nested too deeply"), std::string::npos) << p.message;

   // A chain of operators has no brackets to nest, yet 5000 links are refused as too long. The
   // next test accepts 900, so the limit lies between the two.
   std::string chain = "%x = 1";
   for (int i = 0; i < 5000; ++i)
      chain += " @ 1";
   p = parse(chain + ";");
   EXPECT_FALSE(p.ok);
   EXPECT_NE(p.message.find("too long"), std::string::npos) << p.message;

   // Adjacent minus signs are read in pairs as '--'. Only the refusal is checked here, not its
   // wording.
   std::string unary = "%x = " + std::string(100000, '-') + "1;";
   p = parse(unary);
   EXPECT_FALSE(p.ok);
}

TEST(ScriptParser, LongButFlatCodeIsFine) {
   // else-if chains and long statement lists do not nest, so their length is not limited.
   std::string chain = "if (%x == 0) %y = 0;";
   // Together with the opening if this makes 3000 branches.
   for (int i = 1; i < 3000; ++i)
      chain += " else if (%x == " + std::to_string(i) + ") %y = " + std::to_string(i) + ";";
   Parsed p = parse(chain);
   EXPECT_TRUE(p.ok) << p.message;

   // The index modulo 50 reuses the names %a0 to %a49, so the statement list grows to 20000 while
   // the number of distinct locals stays small.
   std::string many;
   for (int i = 0; i < 20000; ++i)
      many += "%a" + std::to_string(i % 50) + " = " + std::to_string(i) + ";\n";
   EXPECT_TRUE(parse(many).ok);

   std::string concat = "%x = 1";
   for (int i = 0; i < 900; ++i)
      concat += " @ 1";
   EXPECT_TRUE(parse(concat + ";").ok);
}

TEST(ScriptParser, LocalsAreNumberedParametersFirstAndConstantIndexesFold) {
   // The three objects stay in scope for the whole test because the tree is read after parsing.
   ScriptArena arena;
   ScriptParser parser(arena);
   ScriptProgram prog;
   // Names no other test spells, so the string table keeps the lower-case spelling seen first here.
   ASSERT_TRUE(parser.parse("function f(%pnum, %qnum) { %rnum = %pnum; %tab[1, \"x\"] = %QNUM; %idx[%rnum] = 1; %RNUM++; }",
                            prog));
   ASSERT_EQ(prog.top.body.size, 1u);
   // static_cast does not check the type; it holds because the source is a single function
   // declaration, the only statement in the top-level body.
   auto* fn = static_cast<FunctionStmt*>(prog.top.body[0]);
   // Just the first two of the four locals are parameters.
   EXPECT_EQ(fn->fn.numParams, 2u);
   std::vector<std::string> names;
   for (StringTableEntry n : fn->fn.locals)
      names.push_back(n);
   // %QNUM and %RNUM are %qnum and %rnum; %tab[1, "x"] is the plain local tab1_x; %idx[%rnum] is
   // computed when it runs.
   EXPECT_EQ(names, (std::vector<std::string>{"pnum", "qnum", "rnum", "tab1_x"}));
}
