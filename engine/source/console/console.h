// The engine console: the log (print, warning and error lines, safe from any thread), global
// script variables, the registry of engine functions and methods that scripts call, and the
// entry points that run script code. The script language itself lives behind Con::evaluate and
// Con::executeFile; the class registry is in consoleObject.h, namespaces in consoleNamespace.h.
//
//   ConsoleFunction(add, S32, 3, 3, "add(a, b)") { return dAtoi(argv[1]) + dAtoi(argv[2]); }
//   Con::printf("%d objects", n);
//   Con::executef("onStart", "fast");          // a script function, if defined
//   Con::executef(obj, "onAdd");               // a method on obj's namespace chain, if defined
#pragma once

#include "console/consoleValue.h"
#include "core/stringTable.h"
#include "platform/types.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

class SimObject;
class Namespace;

namespace Con {

enum ConsoleLogLevel { Normal = 0, Warning = 1, Error = 2 };

// ---- life cycle -------------------------------------------------------------------------------
// init registers every ConsoleFunction/ConsoleMethod and engine class; shutdown frees variables,
// namespaces and compiled code. Both are called by the main loop (and by test fixtures).
void init();
void shutdown();
bool isActive();

// ---- log ----------------------------------------------------------------------------------------
// One call is one log entry; a single trailing newline is dropped. Each entry is kept in memory
// (a bounded history, for tests), written with a newline to standard output and to the log file,
// and handed to every consumer. All of it happens under one lock, so lines from different threads
// never interleave.
void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warnf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void printLine(ConsoleLogLevel level, std::string_view text);

struct LogEntry {
   U64 sequence;           // increasing across the run, never reused
   ConsoleLogLevel level;
   std::string text;
};
// Entries whose sequence is >= `since` (0: all that are kept).
std::vector<LogEntry> getLog(U64 since = 0);
// The sequence number the next entry will get: take it before an action, read getLog(mark) after.
U64 getLogMark();
void clearLog();

void setLogFile(const char* path);     // "" or nullptr closes it; the file is truncated on open
void setStdoutEnabled(bool enabled);   // on by default

typedef void (*ConsumerCallback)(ConsoleLogLevel level, const char* line);
void addConsumer(ConsumerCallback cb);
void removeConsumer(ConsumerCallback cb);

// ---- variables ----------------------------------------------------------------------------------
// A global variable. Names keep their '$' and compare without case ("$pref::Foo" == "$PREF::foo").
// A variable bound to engine storage (addVariable) reads and writes that storage.
class Variable {
public:
   StringTableEntry name = nullptr;
   const ConsoleValue& get();                 // bound: refreshed from the storage first
   void set(const ConsoleValue& v);
   void setString(std::string_view s);
   void setNumber(F64 v);
   bool isBound() const { return mDataPtr != nullptr; }
   // Direct access for in-place edits (appending); only for variables that are not bound.
   ConsoleValue& value() { return mValue; }
   void bind(S32 type, void* dataPtr) { mType = type; mDataPtr = dataPtr; }

private:
   ConsoleValue mValue;
   S32 mType = -1;
   void* mDataPtr = nullptr;
};

// The variable named `name` (with its '$'); created empty when `create`, else nullptr if unknown.
// The pointer stays valid until Con::shutdown, so compiled code may keep it.
Variable* lookupVariable(StringTableEntry name, bool create);

// Names may be given with or without the leading '$'. Unset variables read as "".
void setVariable(const char* name, const char* value);
const char* getVariable(const char* name);
void setBoolVariable(const char* name, bool value);
void setIntVariable(const char* name, S32 value);
void setFloatVariable(const char* name, F32 value);
// "true" in any case or a non-zero number is true; an empty or unset variable gives `def`.
bool getBoolVariable(const char* name, bool def = false);
S32 getIntVariable(const char* name, S32 def = 0);
F32 getFloatVariable(const char* name, F32 def = 0);
// Binds a script variable to engine storage of a console type (TypeS32, TypeBool, ...).
void addVariable(const char* name, S32 type, void* dataPtr);
bool removeVariable(const char* name);
// Removes every variable whose name (with '$') starts with `prefix`, e.g. "$pref::".
void deleteVariables(const char* prefix);

// ---- engine functions and methods ----------------------------------------------------------------
// argv[0] is the function name; for methods argv[1] is the object's id. Counts include both.
typedef const char* (*StringCallback)(SimObject* obj, S32 argc, const char** argv);
typedef S32 (*IntCallback)(SimObject* obj, S32 argc, const char** argv);
typedef F32 (*FloatCallback)(SimObject* obj, S32 argc, const char** argv);
typedef void (*VoidCallback)(SimObject* obj, S32 argc, const char** argv);
typedef bool (*BoolCallback)(SimObject* obj, S32 argc, const char** argv);

// `nsName` nullptr means the global namespace. A call with a count outside [minArgs, maxArgs]
// (maxArgs 0: no upper bound) prints "<name>: wrong number of arguments." style text plus the
// usage line at warning level and returns "" without running the callback.
void addCommand(const char* nsName, const char* name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);

bool isFunction(const char* name);

// Calls function argv[0] with the arguments (script or engine). Unknown function: an error line
// naming it, result "".
const char* execute(S32 argc, const char** argv);
// Calls method argv[0] on `obj`'s namespace chain; argv[1] is overwritten with obj's id. A method
// that is not defined anywhere on the chain is skipped silently (result "").
const char* execute(SimObject* obj, S32 argc, const char** argv);

namespace detail {
inline const char* argText(const char* s, std::string&) { return s ? s : ""; }
inline const char* argText(const std::string& s, std::string&) { return s.c_str(); }
template <typename T> const char* argText(const T& v, std::string& tmp) {
   ConsoleValue::formatNumber(static_cast<F64>(v), tmp);
   return tmp.c_str();
}
} // namespace detail

// Convenience forms: arguments may be strings or numbers. A function or method that does not
// exist is not an error here: nothing runs and the result is "".
template <typename... A> const char* executef(const char* fn, const A&... args) {
   std::string tmp[sizeof...(A) + 1];
   const char* argv[sizeof...(A) + 1] = {fn};
   size_t i = 1;
   ((argv[i] = detail::argText(args, tmp[i]), ++i), ...);
   if (!isFunction(fn))
      return "";
   return execute(static_cast<S32>(sizeof...(A) + 1), argv);
}
template <typename... A> const char* executef(SimObject* obj, const char* method, const A&... args) {
   std::string tmp[sizeof...(A) + 2];
   const char* argv[sizeof...(A) + 2] = {method, ""};
   size_t i = 2;
   ((argv[i] = detail::argText(args, tmp[i]), ++i), ...);
   return execute(obj, static_cast<S32>(sizeof...(A) + 2), argv);
}

// ---- running script code ------------------------------------------------------------------------
// Compiles and runs `code`; the value of a top-level `return` is the result. A syntax error is
// reported (file and line) and nothing runs. `fileName` names the code in messages ("<input>").
const char* evaluate(const char* code, bool echo = false, const char* fileName = nullptr);
// Compiles and runs a script file; false (with an error line) when it cannot be read or compiled.
bool executeFile(const char* path);
// The file of the script running now ("" at the console), for paths relative to it.
const char* getCurrentScriptFile();

// ---- where a script asked ------------------------------------------------------------------------
// "<file> (<line>)" of the script code running now on the main thread, or "" (no script runs, or
// another thread asks). Engine code reporting a fault that a script's request caused (a value a
// field cannot read, an image that is not there) prints it in front, as the interpreter does for
// its own run-time errors: scriptErrorf/scriptWarnf are errorf/warnf with "<file> (<line>): " first.
const char* getScriptLocation();
void scriptErrorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void scriptWarnf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Code that acts later on a script's request (a picture loaded when its control wakes, a
// scheduled call) keeps the location of the request and names it while it acts; an empty
// location leaves the current one. Main thread only; `location` must outlive the scope.
//   std::string where = Con::getScriptLocation();     // when asked
//   Con::ScriptLocationScope at(where);               // when acting
class ScriptLocationScope {
public:
   explicit ScriptLocationScope(const std::string& location);
   ~ScriptLocationScope();
   ScriptLocationScope(const ScriptLocationScope&) = delete;
   ScriptLocationScope& operator=(const ScriptLocationScope&) = delete;

private:
   const char* mPrevious = nullptr;   // nullptr: nothing was set
};

// ---- stopping a running script ----------------------------------------------------------------
// A request to interrupt the script running now. The interpreter looks at it at every loop turn
// and every call (one relaxed load), reports "<file> (<line>): script interrupted" once, and
// abandons the whole run back to the engine code that started it; the flag clears when that run
// has unwound, so what runs next runs normally. A request made while no script runs stays until
// the next script reaches a loop turn or call, or until clearInterrupt. Nothing else bounds a
// script: one that is not asked to stop runs as long as it likes. Safe from any thread and from
// signal handlers (the main loop's SIGINT/SIGTERM handler requests it beside the quit).
//
//   Con::requestInterrupt();            // e.g. a watchdog's budget ran out
//   Con::evaluate(code);                // returns once the script has stopped
//   Con::clearInterrupt();              // a request that came after the run ended
namespace detail {
extern std::atomic<bool> gInterruptRequested;
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");
} // namespace detail
inline void requestInterrupt() { detail::gInterruptRequested.store(true, std::memory_order_relaxed); }
inline void clearInterrupt() { detail::gInterruptRequested.store(false, std::memory_order_relaxed); }
inline bool isInterruptRequested() { return detail::gInterruptRequested.load(std::memory_order_relaxed); }

// ---- result buffers -------------------------------------------------------------------------------
// Scratch space for engine functions to return text in; valid until the next few calls.
char* getReturnBuffer(U32 size);
const char* getReturnString(std::string_view s);   // copies into a return buffer
const char* getIntReturn(S32 v);
const char* getFloatReturn(F64 v);
// A float as an argument text for a script call: "%g" (six significant digits), as input
// bindings pass values to their functions ("1", "0.5", "-2.5e-05").
const char* getFloatArg(F64 v);

} // namespace Con

// Conversions as the engine does them.
inline F64 dAtof(const char* s) { return ConsoleValue::parseNumber(s); }
inline S32 dAtoi(const char* s) { return ConsoleValue::toInt(ConsoleValue::parseNumber(s)); }
inline bool dAtob(const char* s) { return ConsoleValue::parseBool(s); }

// ---- registration ---------------------------------------------------------------------------------
// Static registration records, collected at program start and entered at Con::init.
class ConsoleConstructor {
public:
   ConsoleConstructor(const char* ns, const char* name, Con::StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleConstructor(const char* ns, const char* name, Con::IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleConstructor(const char* ns, const char* name, Con::FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleConstructor(const char* ns, const char* name, Con::VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   ConsoleConstructor(const char* ns, const char* name, Con::BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   // Registers every record made so far (called by Con::init).
   static void setup();
};

#define ConsoleFunction(name, returnType, minArgs, maxArgs, usage)                                              \
   static returnType cf_##name(SimObject*, S32, const char** argv);                                            \
   static ConsoleConstructor cfObj_##name(nullptr, #name, cf_##name, usage, minArgs, maxArgs);                  \
   static returnType cf_##name([[maybe_unused]] SimObject* object_, [[maybe_unused]] S32 argc,                  \
                               [[maybe_unused]] const char** argv)

// The body sees `object` (already of className), `argc` and `argv`. The namespace chain only
// reaches a method through objects of className or its subclasses, so the cast holds.
#define ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage)                                     \
   static inline returnType cm_##className##_##name(className*, S32, const char** argv);                       \
   static returnType cmCaster_##className##_##name(SimObject* o, S32 argc, const char** argv) {                \
      return cm_##className##_##name(static_cast<className*>(o), argc, argv);                                  \
   }                                                                                                           \
   static ConsoleConstructor cmObj_##className##_##name(#className, #name, cmCaster_##className##_##name, usage, \
                                                        minArgs, maxArgs);                                      \
   static inline returnType cm_##className##_##name([[maybe_unused]] className* object,                         \
                                                    [[maybe_unused]] S32 argc, [[maybe_unused]] const char** argv)

// A method of a script-only namespace (no engine class), e.g. ConsoleStaticMethod(Math, sqrt, ...).
#define ConsoleNamespaceFunction(ns, name, returnType, minArgs, maxArgs, usage)                                 \
   static returnType cnf_##ns##_##name(SimObject*, S32, const char** argv);                                    \
   static ConsoleConstructor cnfObj_##ns##_##name(#ns, #name, cnf_##ns##_##name, usage, minArgs, maxArgs);      \
   static returnType cnf_##ns##_##name([[maybe_unused]] SimObject* object_, [[maybe_unused]] S32 argc,          \
                                       [[maybe_unused]] const char** argv)
