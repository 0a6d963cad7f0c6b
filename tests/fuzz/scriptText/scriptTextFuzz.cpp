// Script text through the lexer, the parser and the compiler, as exec and eval take it: any text
// gives compiled code or one syntax error with its line, never a crash, a hang or a leak.
#include "console/scriptCompiler.h"
#include "console/scriptLexer.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   const std::string_view text(reinterpret_cast<const char*>(data), size);
   std::vector<ScriptToken> tokens;
   ScriptLexer lexer(text);
   const bool lexed = lexer.tokenize(tokens);

   U32 errorLine = 0;
   std::string error;
   CodeBlock* block = ScriptCompiler::compile(text, "fuzz.cs", false, errorLine, error);
   // Text the lexer refuses is no program.
   fuzz::check(lexed || !block, "scriptText", "compiled text that the lexer refused");
   if (!block) {
      fuzz::check(!error.empty(), "scriptText", "a syntax error without a message");
      return 0;
   }
   for (const auto& f : block->mFunctions)
      ScriptCompiler::disassemble(*f);
   block->release();
   return 0;
}
