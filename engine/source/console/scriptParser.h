// The script parser: source text to a syntax tree (scriptAst.h), one pass, recursive descent with
// precedence climbing for operators. It numbers each function's locals as it goes and folds
// constant array names (`%a[1, "x"]` is the local `a1_x`). The first error stops it; the caller
// reports `errorLine()` and `errorMessage()` ("<what> near '<token>'").
//
//   ScriptArena arena;
//   ScriptParser parser(arena);
//   ScriptProgram prog;
//   if (!parser.parse(source, prog)) ...
#pragma once

#include "console/scriptAst.h"

#include <string>
#include <string_view>

class ScriptParser {
public:
   // Deeper statement/parenthesis nesting or taller expression trees are refused as syntax
   // errors, so neither the parser nor the compiler can run out of stack on hostile input.
   static constexpr U32 MaxNesting = 200;
   static constexpr U32 MaxExprDepth = 1000;

   explicit ScriptParser(ScriptArena& arena) : mArena(arena) {}
   bool parse(std::string_view source, ScriptProgram& out);
   U32 errorLine() const { return mErrorLine; }
   const std::string& errorMessage() const { return mErrorMessage; }

private:
   struct Impl;
   ScriptArena& mArena;
   U32 mErrorLine = 0;
   std::string mErrorMessage;
};
