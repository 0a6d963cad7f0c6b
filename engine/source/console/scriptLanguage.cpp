// The script language's life cycle and its entry points on the console: evaluating text,
// running files, and the hook through which the console calls script functions.
#include "console/scriptLanguage.h"

#include "console/console.h"
#include "console/consoleNamespace.h"
#include "console/scriptCompiler.h"
#include "console/scriptInterpreter.h"
#include "console/taggedStringTable.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

bool gActive = false;

const char* scriptCallHook(Namespace::Entry* entry, S32 argc, const char** argv, SimObject*) {
   ConsoleValue result;
   ScriptInterpreter::callFunction(entry, argc, argv, result);
   return Con::getReturnString(result.getView());
}

// Compiles and runs; false on a syntax error (reported, nothing run).
bool compileAndRun(std::string_view source, const char* name, bool isFile, ConsoleValue& result) {
   U32 line = 0;
   std::string message;
   CodeBlock* block = ScriptCompiler::compile(source, name, isFile, line, message);
   if (!block) {
      Con::errorf("%s (%u): syntax error: %s", name, line, message.c_str());
      return false;
   }
   ScriptInterpreter::runTopLevel(block, result);
   block->release();
   return true;
}

bool readFile(const char* path, std::string& out) {
   std::error_code ec;
   if (!std::filesystem::is_regular_file(path, ec))
      return false;
   std::ifstream in(path, std::ios::binary);
   if (!in)
      return false;
   std::ostringstream ss;
   ss << in.rdbuf();
   if (in.bad())
      return false;
   out = ss.str();
   return true;
}

} // namespace

void ScriptLanguage::init() {
   ScriptInterpreter::init();
   Con::setScriptCallHook(scriptCallHook);
   Con::setScriptLocationHook(ScriptInterpreter::location);
   gActive = true;
}

void ScriptLanguage::shutdown() {
   gActive = false;
   Con::setScriptLocationHook(nullptr);
   Con::setScriptCallHook(nullptr);
   ScriptInterpreter::shutdown();
   TaggedStringTable::clear();
}

const char* Con::evaluate(const char* code, bool echo, const char* fileName) {
   if (!gActive || !code)
      return "";
   if (echo)
      Con::printf("==>%s", code);
   const char* name = fileName && *fileName ? fileName : "<input>";
   ConsoleValue result;
   if (!compileAndRun(code, name, false, result))
      return "";
   return Con::getReturnString(result.getView());
}

bool Con::executeFile(const char* path) {
   if (!gActive)
      return false;
   if (!path)
      path = "";
   std::string source;
   if (!readFile(path, source)) {
      Con::errorf("Unable to open script file '%s'.", path);
      return false;
   }
   // Editors on some systems start text files with a UTF-8 byte-order mark; it is not script.
   constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
   if (source.compare(0, Utf8Bom.size(), Utf8Bom) == 0)
      source.erase(0, Utf8Bom.size());
   ConsoleValue result;
   return compileAndRun(source, path, true, result);
}

const char* Con::getCurrentScriptFile() { return ScriptInterpreter::currentFile(); }
