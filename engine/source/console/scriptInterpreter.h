// The script interpreter: runs compiled code (scriptCompiler.h). Script-to-script calls stay
// inside one dispatch loop with frames on an explicit stack, so script recursion does not grow
// the C++ stack; only calls into engine code that come back into scripts (eval, exec, call,
// Con::execute) enter the loop again. Main thread only.
//
//   ScriptInterpreter::init();
//   ConsoleValue result;
//   ScriptInterpreter::runTopLevel(block, result);           // a file's or eval'd text's statements
//   ScriptInterpreter::callFunction(entry, argc, argv, result);   // a script function, text args
#pragma once

#include "console/consoleNamespace.h"
#include "console/consoleValue.h"

class CodeBlock;
class SimObject;

namespace ScriptInterpreter {

// Script calls nest at most this deep; one more prints an error and abandons the run back to
// the outermost top-level code, which carries on with its next statement.
constexpr U32 MaxCallDepth = 1000;

void init();
void shutdown();

void runTopLevel(CodeBlock* block, ConsoleValue& result);
// argv[0] is the function name; argv[1..] become the parameters (for methods argv[1] is the
// object's id, the function's first parameter).
void callFunction(Namespace::Entry* entry, S32 argc, const char** argv, ConsoleValue& result);

// The file of the innermost running script code that came from a file ("" when none).
const char* currentFile();
// "<file> (<line>)" of the innermost running script code, where its run-time errors point ("" when
// none runs). Valid until the next call.
const char* location();
// How many script frames are running now.
U32 depth();
// The script value whose text an engine function got as argv[i], while the function runs for a
// script's call; nullptr otherwise (other callers, or no value behind it). For functions that
// keep state with a value, such as the read position of a word list.
const ConsoleValue* argumentValue(const char* const* argv, S32 i);
// The name an object gets when the `new` whose block is setting its fields now registers it
// (nullptr when `obj` is not being built, "" when it gets no name). For messages about it.
const char* pendingName(const SimObject* obj);

} // namespace ScriptInterpreter
