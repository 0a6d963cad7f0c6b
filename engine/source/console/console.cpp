// The console's log, global variables, function dispatch from C++, result buffers and life cycle.
// The log may be written from any thread; everything else belongs to the main thread.
#include "console/console.h"

#include "console/consoleLogFile.h"
#include "console/consoleNamespace.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/scriptLanguage.h"
#include "console/scriptLexer.h"
#include "sim/simObject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <strings.h>
#include <unordered_map>

std::atomic<bool> Con::detail::gInterruptRequested{false};

namespace {

// ---- log state ----------------------------------------------------------------------------------

// Enough history for a test to read back everything a busy stretch printed, small enough that a
// long run does not grow without bound.
constexpr size_t LogHistoryLimit = 20000;

struct LogState {
   std::recursive_mutex lock;
   std::deque<Con::LogEntry> history;
   U64 nextSequence = 1;          // 0 is never an entry, so getLog(0) means "everything"
   ConsoleLogFile file;
   bool stdoutEnabled = true;
   std::vector<Con::ConsumerCallback> consumers;
   S32 consumerDepth = 0;         // a consumer that prints does not re-enter the consumers
};

// Never destroyed: threads may still print while static destructors run at exit.
LogState& logState() {
   static LogState* s = new LogState;
   return *s;
}

// One log entry from a format; `prefix` goes in front (a script location with its ": ").
void vlog(Con::ConsoleLogLevel level, const char* fmt, va_list args, std::string_view prefix = {}) {
   char small[512];
   va_list copy;
   va_copy(copy, args);
   int n = std::vsnprintf(small, sizeof(small), fmt, copy);
   va_end(copy);
   if (n < 0) {
      Con::printLine(level, std::string(prefix) + "(bad format)");
      return;
   }
   const size_t length = static_cast<size_t>(n);
   if (length < sizeof(small) && prefix.empty()) {
      Con::printLine(level, std::string_view(small, length));
      return;
   }
   std::string text(prefix);
   if (length < sizeof(small)) {
      text.append(small, length);
   } else {
      const size_t at = text.size();
      text.resize(at + length + 1);
      std::vsnprintf(text.data() + at, length + 1, fmt, args);
      text.resize(at + length);
   }
   Con::printLine(level, text);
}

// With the running script's "<file> (<line>): " in front; only the main thread has one.
void vlogAtScript(Con::ConsoleLogLevel level, const char* fmt, va_list args) {
   std::string at = Con::getScriptLocation();
   if (!at.empty())
      at += ": ";
   vlog(level, fmt, args, at);
}

// ---- variables ----------------------------------------------------------------------------------

struct VariableTable {
   // Keyed by the interned name with its '$'; interning ignores case, so the table does too.
   std::unordered_map<StringTableEntry, std::unique_ptr<Con::Variable>> vars;
};

VariableTable& variables() {
   static VariableTable* t = new VariableTable;
   return *t;
}

StringTableEntry variableName(const char* name) {
   if (!name)
      name = "";
   if (name[0] == '$')
      return StringTable->insert(name);
   std::string withDollar;
   withDollar.reserve(std::strlen(name) + 1);
   withDollar += '$';
   withDollar += name;
   return StringTable->insert(withDollar);
}

// The variable if it exists, without interning names that were never used.
Con::Variable* findVariable(const char* name) {
   if (!name)
      return nullptr;
   StringTableEntry ste;
   if (name[0] == '$') {
      ste = StringTable->lookup(name);
   } else {
      std::string withDollar = std::string("$") + name;
      ste = StringTable->lookup(withDollar);
   }
   if (!ste)
      return nullptr;
   auto& vars = variables().vars;
   auto it = vars.find(ste);
   return it == vars.end() ? nullptr : it->second.get();
}

// ---- result buffers -----------------------------------------------------------------------------

// Each result stays valid for the next ReturnSlots - 1 requests, enough for the arguments of a
// call to be built from several results.
constexpr size_t ReturnSlots = 64;
// A slot that once held a huge result gives its memory back when next reused for a small one.
constexpr size_t ReturnSlotKeep = 64 * 1024;

struct ReturnRing {
   std::string slots[ReturnSlots];
   size_t next = 0;
   std::string& take() {
      std::string& s = slots[next];
      next = (next + 1) % ReturnSlots;
      return s;
   }
};

ReturnRing& returnRing() {
   thread_local ReturnRing ring;
   return ring;
}

bool gActive = false;

// Splits "Ns::fn" at the last "::"; a plain name gives an empty namespace.
void splitQualified(const char* name, std::string& ns, const char*& fn) {
   const char* sep = nullptr;
   for (const char* p = name; p[0] && p[1]; ++p)
      if (p[0] == ':' && p[1] == ':')
         sep = p;
   if (!sep) {
      ns.clear();
      fn = name;
      return;
   }
   ns.assign(name, static_cast<size_t>(sep - name));
   fn = sep + 2;
}

// The active definition of a C++-side call name, or nullptr; unknown names are not interned.
Namespace::Entry* findCallable(const char* name) {
   if (!name || !*name)
      return nullptr;
   std::string nsName;
   const char* fn = nullptr;
   splitQualified(name, nsName, fn);
   StringTableEntry fnSte = StringTable->lookup(fn);
   if (!fnSte)
      return nullptr;
   Namespace* ns = Namespace::global();
   if (!nsName.empty()) {
      StringTableEntry nsSte = StringTable->lookup(nsName);
      ns = nsSte ? Namespace::findExisting(nsSte) : nullptr;
      if (!ns)
         return nullptr;
   }
   return ns->lookup(fnSte);
}

} // namespace

// ---- life cycle -----------------------------------------------------------------------------------

void Con::init() {
   if (gActive)
      return;
   gActive = true;
   ConsoleConstructor::setup();
   AbstractClassRep::initialize();
   ScriptLanguage::init();
}

void Con::shutdown() {
   if (!gActive)
      return;
   ScriptLanguage::shutdown();
   Namespace::shutdown();
   variables().vars.clear();
   AbstractClassRep::shutdown();
   gActive = false;
}

bool Con::isActive() { return gActive; }

// ---- log ----------------------------------------------------------------------------------------

void Con::printf(const char* fmt, ...) {
   va_list args;
   va_start(args, fmt);
   vlog(Normal, fmt, args);
   va_end(args);
}

void Con::warnf(const char* fmt, ...) {
   va_list args;
   va_start(args, fmt);
   vlog(Warning, fmt, args);
   va_end(args);
}

void Con::errorf(const char* fmt, ...) {
   va_list args;
   va_start(args, fmt);
   vlog(Error, fmt, args);
   va_end(args);
}

void Con::scriptErrorf(const char* fmt, ...) {
   va_list args;
   va_start(args, fmt);
   vlogAtScript(Error, fmt, args);
   va_end(args);
}

void Con::scriptWarnf(const char* fmt, ...) {
   va_list args;
   va_start(args, fmt);
   vlogAtScript(Warning, fmt, args);
   va_end(args);
}

namespace {

bool isColorByte(char c) {
   for (char color : ScriptColor::Colors)
      if (c == color)
         return true;
   return c == ScriptColor::Reset || c == ScriptColor::Push || c == ScriptColor::Pop;
}

} // namespace

void Con::printLine(ConsoleLogLevel level, std::string_view text) {
   if (!text.empty() && text.back() == '\n')
      text.remove_suffix(1);

   // The line with its newline is built once so stdout and the file each get a single write.
   // Colour bytes are for consoles that show colour; plain text output leaves them out.
   std::string line;
   line.reserve(text.size() + 1);
   for (char c : text)
      if (!isColorByte(c))
         line += c;
   line += '\n';

   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   s.history.push_back(LogEntry{s.nextSequence++, level, std::string(text)});
   if (s.history.size() > LogHistoryLimit)
      s.history.pop_front();
   if (s.stdoutEnabled) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
   }
   s.file.writeLine(line);
   if (s.consumerDepth == 0 && !s.consumers.empty()) {
      ++s.consumerDepth;
      // Consumers get the entry as logged, colour bytes included.
      const std::string entry = s.history.back().text;
      // A copy of the list: a consumer may remove itself while being called.
      std::vector<ConsumerCallback> consumers = s.consumers;
      for (ConsumerCallback cb : consumers)
         cb(level, entry.c_str());
      --s.consumerDepth;
   }
}

std::vector<Con::LogEntry> Con::getLog(U64 since) {
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   std::vector<LogEntry> out;
   if (s.history.empty())
      return out;
   U64 first = s.history.front().sequence;
   size_t start = since > first ? static_cast<size_t>(since - first) : 0;
   if (start >= s.history.size())
      return out;
   out.assign(s.history.begin() + static_cast<std::ptrdiff_t>(start), s.history.end());
   return out;
}

U64 Con::getLogMark() {
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   return s.nextSequence;
}

void Con::clearLog() {
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   s.history.clear();
}

void Con::setLogFile(const char* path) {
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   s.file.close();
   if (!path || !*path)
      return;
   if (!s.file.open(path)) {
      std::string msg = std::string("Con::setLogFile: unable to open '") + path + "' for writing.";
      printLine(Error, msg);
   }
}

void Con::setStdoutEnabled(bool enabled) {
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   s.stdoutEnabled = enabled;
}

void Con::addConsumer(ConsumerCallback cb) {
   if (!cb)
      return;
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   if (std::find(s.consumers.begin(), s.consumers.end(), cb) == s.consumers.end())
      s.consumers.push_back(cb);
}

void Con::removeConsumer(ConsumerCallback cb) {
   LogState& s = logState();
   std::lock_guard<std::recursive_mutex> g(s.lock);
   s.consumers.erase(std::remove(s.consumers.begin(), s.consumers.end(), cb), s.consumers.end());
}

// ---- variables ----------------------------------------------------------------------------------

const ConsoleValue& Con::Variable::get() {
   if (mDataPtr) {
      if (ConsoleBaseType* t = ConsoleBaseType::getType(mType))
         mValue.setString(t->getData(mDataPtr, nullptr));
   }
   return mValue;
}

void Con::Variable::set(const ConsoleValue& v) {
   if (mDataPtr) {
      setString(v.getView());
      return;
   }
   mValue = v;
}

void Con::Variable::setString(std::string_view s) {
   if (mDataPtr) {
      if (ConsoleBaseType* t = ConsoleBaseType::getType(mType)) {
         std::string text(s);
         t->setData(mDataPtr, text.c_str(), nullptr);
         // Reads back what the storage kept (an int variable set to "2.5" holds 2).
         mValue.setString(t->getData(mDataPtr, nullptr));
      }
      return;
   }
   mValue.setString(s);
}

void Con::Variable::setNumber(F64 v) {
   if (mDataPtr) {
      std::string text;
      ConsoleValue::formatNumber(v, text);
      setString(text);
      return;
   }
   mValue.setNumber(v);
}

Con::Variable* Con::lookupVariable(StringTableEntry name, bool create) {
   if (!name)
      return nullptr;
   if (name[0] != '$')
      name = variableName(name);
   auto& vars = variables().vars;
   auto it = vars.find(name);
   if (it != vars.end())
      return it->second.get();
   if (!create)
      return nullptr;
   auto v = std::make_unique<Variable>();
   v->name = name;
   Variable* raw = v.get();
   vars.emplace(name, std::move(v));
   return raw;
}

void Con::setVariable(const char* name, const char* value) {
   lookupVariable(variableName(name), true)->setString(value ? value : "");
}

const char* Con::getVariable(const char* name) {
   Variable* v = findVariable(name);
   if (!v)
      return "";
   // A bound variable's text is remade on every read, so hand out a copy that outlives the next.
   return v->isBound() ? getReturnString(v->get().getView()) : v->get().getString();
}

void Con::setBoolVariable(const char* name, bool value) { setVariable(name, value ? "1" : "0"); }

void Con::setIntVariable(const char* name, S32 value) {
   lookupVariable(variableName(name), true)->setNumber(value);
}

void Con::setFloatVariable(const char* name, F32 value) {
   lookupVariable(variableName(name), true)->setNumber(value);
}

bool Con::getBoolVariable(const char* name, bool def) {
   Variable* v = findVariable(name);
   if (!v)
      return def;
   const ConsoleValue& val = v->get();
   if (val.isEmpty())
      return def;
   return val.getBool();
}

S32 Con::getIntVariable(const char* name, S32 def) {
   Variable* v = findVariable(name);
   if (!v)
      return def;
   const ConsoleValue& val = v->get();
   return val.isEmpty() ? def : val.getInt();
}

F32 Con::getFloatVariable(const char* name, F32 def) {
   Variable* v = findVariable(name);
   if (!v)
      return def;
   const ConsoleValue& val = v->get();
   return val.isEmpty() ? def : static_cast<F32>(val.getNumber());
}

void Con::addVariable(const char* name, S32 type, void* dataPtr) {
   if (!ConsoleBaseType::getType(type) || !dataPtr) {
      Con::errorf("Con::addVariable: bad type or storage for '%s'.", name ? name : "");
      return;
   }
   lookupVariable(variableName(name), true)->bind(type, dataPtr);
}

// Compiled code may hold Variable pointers until shutdown, so a removed variable stays in the
// table, unbound and empty, which reads exactly like an unset one.
bool Con::removeVariable(const char* name) {
   Variable* v = findVariable(name);
   if (!v)
      return false;
   bool had = v->isBound() || !v->value().isEmpty();
   v->bind(-1, nullptr);
   v->value().clear();
   return had;
}

void Con::deleteVariables(const char* prefix) {
   std::string p = prefix ? prefix : "";
   if (p.empty() || p[0] != '$')
      p.insert(p.begin(), '$');
   for (auto& [name, var] : variables().vars) {
      if (strncasecmp(name, p.c_str(), p.size()) == 0) {
         var->bind(-1, nullptr);
         var->value().clear();
      }
   }
}

// ---- engine functions -----------------------------------------------------------------------------

namespace {
Namespace* commandNamespace(const char* nsName) {
   return Namespace::find(nsName && *nsName ? StringTable->insert(nsName) : nullptr);
}
} // namespace

void Con::addCommand(const char* nsName, const char* name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   commandNamespace(nsName)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void Con::addCommand(const char* nsName, const char* name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   commandNamespace(nsName)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void Con::addCommand(const char* nsName, const char* name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   commandNamespace(nsName)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void Con::addCommand(const char* nsName, const char* name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   commandNamespace(nsName)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void Con::addCommand(const char* nsName, const char* name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   commandNamespace(nsName)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}

bool Con::isFunction(const char* name) { return findCallable(name) != nullptr; }

const char* Con::execute(S32 argc, const char** argv) {
   if (argc < 1 || !argv || !argv[0])
      return "";
   Namespace::Entry* entry = findCallable(argv[0]);
   if (!entry) {
      Con::scriptErrorf("%s: Unknown command.", argv[0]);
      return "";
   }
   return entry->execute(argc, argv, nullptr);
}

const char* Con::execute(SimObject* obj, S32 argc, const char** argv) {
   if (!obj || argc < 2 || !argv || !argv[0])
      return "";
   Namespace* ns = obj->getNamespace();
   if (!ns)
      return "";
   StringTableEntry fn = StringTable->lookup(argv[0]);
   if (!fn)
      return "";
   Namespace::Entry* entry = ns->lookup(fn);
   if (!entry)
      return "";
   // A copy, as argv[1] becomes the object's id; on the stack for the usual few arguments, since
   // callbacks such as onAdd run for every object.
   constexpr S32 SmallArgs = 16;
   const char* small[SmallArgs];
   std::vector<const char*> big;
   const char** args = small;
   if (argc > SmallArgs) {
      big.resize(static_cast<size_t>(argc));
      args = big.data();
   }
   std::copy(argv, argv + argc, args);
   args[1] = obj->getIdString();
   return entry->execute(argc, args, obj);
}

// ---- result buffers -------------------------------------------------------------------------------

char* Con::getReturnBuffer(U32 size) {
   std::string& s = returnRing().take();
   if (s.capacity() > ReturnSlotKeep && size < ReturnSlotKeep)
      std::string().swap(s);
   s.assign(static_cast<size_t>(size) + 1, '\0');
   return s.data();
}

const char* Con::getReturnString(std::string_view text) {
   std::string& s = returnRing().take();
   if (s.capacity() > ReturnSlotKeep && text.size() < ReturnSlotKeep) {
      // Copied before the old memory goes: `text` may point into this very slot.
      std::string fresh(text);
      s.swap(fresh);
   } else {
      s.assign(text.data(), text.size());
   }
   return s.c_str();
}

const char* Con::getIntReturn(S32 v) {
   std::string& s = returnRing().take();
   ConsoleValue::formatNumber(v, s);
   return s.c_str();
}

const char* Con::getFloatReturn(F64 v) {
   std::string& s = returnRing().take();
   ConsoleValue::formatNumber(v, s);
   return s.c_str();
}

const char* Con::getFloatArg(F64 v) {
   char text[32];
   std::snprintf(text, sizeof(text), "%g", v);
   return getReturnString(text);
}

// ---- registration ---------------------------------------------------------------------------------

namespace {

struct ConstructorRecord {
   const char* ns;
   const char* name;
   Namespace::Entry::Type type;   // which one of the callbacks below is set
   const char* usage;
   S32 minArgs;
   S32 maxArgs;
   Con::StringCallback s = nullptr;
   Con::IntCallback i = nullptr;
   Con::FloatCallback f = nullptr;
   Con::VoidCallback v = nullptr;
   Con::BoolCallback b = nullptr;
};

// Filled by static constructors in any order, so it is made on first use and never destroyed.
std::vector<ConstructorRecord>& constructorRecords() {
   static auto* records = new std::vector<ConstructorRecord>;
   return *records;
}

ConstructorRecord makeRecord(const char* ns, const char* name, Namespace::Entry::Type type, const char* usage,
                             S32 minArgs, S32 maxArgs) {
   ConstructorRecord r{ns, name, type, usage, minArgs, maxArgs};
   return r;
}

} // namespace

ConsoleConstructor::ConsoleConstructor(const char* ns, const char* name, Con::StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   ConstructorRecord r = makeRecord(ns, name, Namespace::Entry::StringCallbackType, usage, minArgs, maxArgs);
   r.s = cb;
   constructorRecords().push_back(r);
}
ConsoleConstructor::ConsoleConstructor(const char* ns, const char* name, Con::IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   ConstructorRecord r = makeRecord(ns, name, Namespace::Entry::IntCallbackType, usage, minArgs, maxArgs);
   r.i = cb;
   constructorRecords().push_back(r);
}
ConsoleConstructor::ConsoleConstructor(const char* ns, const char* name, Con::FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   ConstructorRecord r = makeRecord(ns, name, Namespace::Entry::FloatCallbackType, usage, minArgs, maxArgs);
   r.f = cb;
   constructorRecords().push_back(r);
}
ConsoleConstructor::ConsoleConstructor(const char* ns, const char* name, Con::VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   ConstructorRecord r = makeRecord(ns, name, Namespace::Entry::VoidCallbackType, usage, minArgs, maxArgs);
   r.v = cb;
   constructorRecords().push_back(r);
}
ConsoleConstructor::ConsoleConstructor(const char* ns, const char* name, Con::BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   ConstructorRecord r = makeRecord(ns, name, Namespace::Entry::BoolCallbackType, usage, minArgs, maxArgs);
   r.b = cb;
   constructorRecords().push_back(r);
}

void ConsoleConstructor::setup() {
   for (const ConstructorRecord& r : constructorRecords()) {
      switch (r.type) {
      case Namespace::Entry::StringCallbackType: Con::addCommand(r.ns, r.name, r.s, r.usage, r.minArgs, r.maxArgs); break;
      case Namespace::Entry::IntCallbackType: Con::addCommand(r.ns, r.name, r.i, r.usage, r.minArgs, r.maxArgs); break;
      case Namespace::Entry::FloatCallbackType: Con::addCommand(r.ns, r.name, r.f, r.usage, r.minArgs, r.maxArgs); break;
      case Namespace::Entry::VoidCallbackType: Con::addCommand(r.ns, r.name, r.v, r.usage, r.minArgs, r.maxArgs); break;
      case Namespace::Entry::BoolCallbackType: Con::addCommand(r.ns, r.name, r.b, r.usage, r.minArgs, r.maxArgs); break;
      case Namespace::Entry::ScriptFunctionType: break;
      }
   }
}
