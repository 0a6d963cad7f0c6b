// dumpConsoleFunctions() and dumpConsoleClasses(): the script API as the engine has it registered
// now, printed as a Markdown reference (readable on the console as it is). The order is fixed
// (namespaces, names and classes sorted without case; fields in their declaration order), so
// the same program prints the same text every time: `tools/tamberlock docs` keeps it in
// docs/script-api.md, and a test compares the two.
#include "console/console.h"
#include "console/consoleNamespace.h"
#include "console/consoleObject.h"
#include "console/scriptCompiler.h"
#include "sim/simObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

bool lessNoCase(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") < 0; }

// `text` as a Markdown code span; usage texts and values may hold anything but newlines, and a
// backtick inside needs longer fences.
std::string code(const std::string& text) {
   std::string flat = text;
   for (char& c : flat)
      if (c == '\n' || c == '\r' || c == '\t')
         c = ' ';
   size_t run = 0, longest = 0;
   for (char c : flat) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
   }
   std::string fence(longest + 1, '`');
   bool pad = flat.empty() || flat.front() == '`' || flat.back() == '`' || flat.front() == ' ';
   return fence + (pad ? " " : "") + flat + (pad ? " " : "") + fence;
}

// A value as the reference shows it: quoted, with control characters written out.
std::string quoted(const char* value) {
   std::string out = "\"";
   for (const char* p = value ? value : ""; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == '\n')
         out += "\\n";
      else if (c == '\t')
         out += "\\t";
      else if (c < 0x20) {
         char buf[8];
         std::snprintf(buf, sizeof(buf), "\\x%02x", c);
         out += buf;
      } else {
         out += static_cast<char>(c);
      }
   }
   return out + "\"";
}

// How many arguments a script passes: `taken` leading ones (the name, and a method's object)
// are not the script's to give.
std::string argumentCount(const Namespace::Entry* e, S32 taken) {
   S32 lo = std::max(0, e->mMinArgs - taken);
   if (e->mMaxArgs <= 0)
      return lo == 0 ? "any number of arguments" : "at least " + std::to_string(lo) + (lo == 1 ? " argument" : " arguments");
   S32 hi = std::max(lo, e->mMaxArgs - taken);
   if (lo == hi)
      return lo == 0 ? "no arguments" : std::to_string(lo) + (lo == 1 ? " argument" : " arguments");
   if (hi == lo + 1)
      return std::to_string(lo) + " or " + std::to_string(hi) + " arguments";
   return std::to_string(lo) + " to " + std::to_string(hi) + " arguments";
}

// One function or method line.
void printEntry(const Namespace::Entry* e, const std::string& name, S32 taken) {
   if (e->mType == Namespace::Entry::ScriptFunctionType) {
      const auto* fn = static_cast<const ScriptFunction*>(e->mFunction.get());
      std::string params;
      if (fn) {
         const FuncCode* fc = fn->code();
         for (U32 i = static_cast<U32>(taken - 1); i < fc->numParams && i < fc->localNames.size(); ++i) {
            if (!params.empty())
               params += ", ";
            params += std::string("%") + fc->localNames[i];
         }
      }
      std::string from = fn ? fn->block()->fileName() : std::string();
      Con::printf("- %s: script function%s%s", code(name + "(" + params + ")").c_str(), from.empty() ? "" : " from ",
                  from.c_str());
      return;
   }
   std::string usage = e->mUsage ? e->mUsage : "";
   Con::printf("- %s (%s)%s%s", code(name).c_str(), argumentCount(e, taken).c_str(), usage.empty() ? "" : ": ",
               usage.empty() ? "" : code(usage).c_str());
}

std::vector<Namespace::Entry*> sortedEntries(Namespace* ns) {
   std::vector<Namespace::Entry*> entries = ns->getEntries();
   std::sort(entries.begin(), entries.end(),
             [](const Namespace::Entry* a, const Namespace::Entry* b) { return lessNoCase(a->mFunctionName, b->mFunctionName); });
   return entries;
}

const char* typeLabel(S32 typeId) {
   ConsoleBaseType* t = ConsoleBaseType::getType(typeId);
   if (!t)
      return "unknown";
   const char* name = t->getTypeName();
   return strncmp(name, "Type", 4) == 0 && name[4] ? name + 4 : name;
}

bool inheritsField(const AbstractClassRep* rep, const AbstractClassRep::Field& f) {
   const AbstractClassRep* parent = rep->getParentClass();
   if (!parent)
      return false;
   for (const AbstractClassRep::Field& p : parent->getFieldList())
      if (p.kind == f.kind && p.pFieldname == f.pFieldname)
         return true;
   return false;
}

void printClass(AbstractClassRep* rep) {
   Con::printf("## %s", rep->getClassName());
   Con::printf("%s", "");
   std::string chain;
   for (const AbstractClassRep* p = rep->getParentClass(); p; p = p->getParentClass())
      chain += std::string(chain.empty() ? "" : " > ") + p->getClassName();
   if (!chain.empty()) {
      Con::printf("Derives from %s; their fields and methods apply too.", chain.c_str());
      Con::printf("%s", "");
   }

   // Defaults are what a new object of the class holds; a class scripts cannot create has none.
   std::unique_ptr<ConsoleObject> made(rep->create());
   auto* sample = dynamic_cast<SimObject*>(made.get());

   std::vector<const AbstractClassRep::Field*> fields;
   for (const AbstractClassRep::Field& f : rep->getFieldList())
      if (f.kind == AbstractClassRep::Field::Normal && f.pFieldname && !inheritsField(rep, f))
         fields.push_back(&f);
   if (!fields.empty()) {
      Con::printf("Fields:");
      Con::printf("%s", "");
      for (const AbstractClassRep::Field* f : fields) {
         std::string line = "- " + code(f->pFieldname) + " " + typeLabel(f->type);
         if (f->elementCount > 1)
            line += "[" + std::to_string(f->elementCount) + "]";
         if (f->table && f->table->size > 0) {
            line += " (";
            for (S32 i = 0; i < f->table->size; ++i)
               line += std::string(i ? ", " : "") + f->table->table[i].label;
            line += ")";
         }
         if (sample)
            line += ", default " + code(quoted(sample->getDataField(f->pFieldname, f->elementCount > 1 ? "0" : nullptr)));
         if (f->pFieldDocs && *f->pFieldDocs)
            line += std::string(": ") + f->pFieldDocs;
         Con::printf("%s", line.c_str());
      }
      Con::printf("%s", "");
   }

   std::vector<Namespace::Entry*> methods;
   if (Namespace* ns = rep->getNameSpace())
      methods = sortedEntries(ns);
   if (!methods.empty()) {
      Con::printf("Methods:");
      Con::printf("%s", "");
      for (const Namespace::Entry* e : methods)
         printEntry(e, e->mFunctionName, 2);
      Con::printf("%s", "");
   }
}

} // namespace

ConsoleFunction(dumpConsoleFunctions, void, 1, 1,
                "dumpConsoleFunctions() - prints every console function that is not a class method, with its "
                "usage and argument counts.") {
   // Plain functions first, then each namespace that is not a class (classes: dumpConsoleClasses).
   std::vector<Namespace*> spaces;
   for (Namespace* ns : Namespace::getAll())
      if (ns->mName && !AbstractClassRep::findClassRep(ns->mName) && !ns->getEntries().empty())
         spaces.push_back(ns);
   std::sort(spaces.begin(), spaces.end(), [](const Namespace* a, const Namespace* b) { return lessNoCase(a->mName, b->mName); });
   spaces.insert(spaces.begin(), Namespace::global());

   Con::printf("# Console functions");
   Con::printf("%s", "");
   for (Namespace* ns : spaces) {
      std::vector<Namespace::Entry*> entries = sortedEntries(ns);
      if (entries.empty())
         continue;
      Con::printf("## %s", ns->mName ? ns->mName : "Functions");
      Con::printf("%s", "");
      for (const Namespace::Entry* e : entries)
         printEntry(e, ns->mName ? std::string(ns->mName) + "::" + e->mFunctionName : std::string(e->mFunctionName), 1);
      Con::printf("%s", "");
   }
}

ConsoleFunction(dumpConsoleClasses, void, 1, 1,
                "dumpConsoleClasses() - prints every engine class with its fields (type, default, enum values, "
                "documentation) and methods (usage and argument counts).") {
   Con::printf("# Console classes");
   Con::printf("%s", "");
   for (AbstractClassRep* rep : AbstractClassRep::getClassList())
      printClass(rep);
}
