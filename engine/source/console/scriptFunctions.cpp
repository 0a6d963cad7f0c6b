// The script language's own built-ins: printing, running code and files, packages, function
// look-ups, calls by name and tagged strings. String, math and object helpers live elsewhere.
#include "console/console.h"
#include "console/consoleNamespace.h"
#include "console/consoleObject.h"
#include "console/scriptLexer.h"
#include "console/taggedStringTable.h"
#include "sim/sim.h"

#include <cstring>
#include <string>

namespace {

// Gives scripts their basic commands as thin wrappers over the console, the namespaces and the
// tagged string table. Each takes text arguments in argv, with the command's own name at index 0.
// The path and function-name helpers in the unnamed namespace hold the parsing that several
// commands need, so a name is split the same way for a call as for a test of whether it exists.
// Nothing is kept here between calls: packages, definitions and tags live in the tables these
// commands pass on to.
std::string joinArgs(S32 argc, const char** argv) {
   std::string s;
   // Starts at 1 to skip the command's name. echo("a", "b") arrives with argc 3 and gives "ab",
   // with no separator; with no arguments the result is an empty line.
   for (S32 i = 1; i < argc; ++i)
      s += argv[i];
   return s;
}

// "./x.cs" and "~/x.cs" are relative to the folder of the script running now.
std::string resolveScriptPath(const char* path) {
   std::string p = path ? path : "";
   // Only a single leading '.' or '~' counts, so "../x.cs" has '.' at index 1 and passes through
   // unchanged.
   if (p.size() >= 2 && (p[0] == '.' || p[0] == '~') && p[1] == '/') {
      std::string current = Con::getCurrentScriptFile();
      size_t slash = current.rfind('/');
      // Keeps the trailing slash: from "a/b/main.cs", "./x.cs" becomes "a/b/x.cs". When the
      // running file has no folder, or no file is running, the prefix is just dropped and "x.cs"
      // remains.
      std::string dir = slash == std::string::npos ? std::string() : current.substr(0, slash + 1);
      return dir + p.substr(2);
   }
   return p;
}

// The definition `name` ("fn" or "Ns::fn") reaches, or nullptr; unknown names are not interned.
Namespace::Entry* findFunction(const char* name) {
   if (!name || !*name)
      return nullptr;
   const char* sep = nullptr;
   // The last "::" wins, so "A::B::fn" splits into namespace "A::B" and function "fn". Testing
   // p[1] as well keeps the pair comparison inside the string.
   for (const char* p = name; p[0] && p[1]; ++p)
      if (p[0] == ':' && p[1] == ':')
         sep = p;
   Namespace* ns = Namespace::global();
   const char* fn = name;
   if (sep) {
      // The namespace part is not terminated in `name`, hence the view with an explicit length. A
      // null from either look-up means no such name was ever interned, so no definition can carry
      // it.
      StringTableEntry nsName = StringTable->lookup(std::string_view(name, static_cast<size_t>(sep - name)));
      ns = nsName ? Namespace::findExisting(nsName) : nullptr;
      fn = sep + 2;
   }
   StringTableEntry fnName = StringTable->lookup(fn);
   return ns && fnName ? ns->lookup(fnName) : nullptr;
}

} // namespace

// ---- printing ----------------------------------------------------------------------------------------

ConsoleFunction(echo, void, 1, 0, "echo(text, ...) - prints the arguments joined together") {
   Con::printLine(Con::Normal, joinArgs(argc, argv));
}

ConsoleFunction(warn, void, 1, 0, "warn(text, ...) - prints the arguments joined together as a warning") {
   Con::printLine(Con::Warning, joinArgs(argc, argv));
}

ConsoleFunction(error, void, 1, 0, "error(text, ...) - prints the arguments joined together as an error") {
   Con::printLine(Con::Error, joinArgs(argc, argv));
}

// ---- running code ------------------------------------------------------------------------------------

ConsoleFunction(exec, bool, 2, 2, "exec(fileName) - compiles and runs a script file; 1 when it ran") {
   // Resolved before the file starts, while the calling script still counts as the one running.
   std::string path = resolveScriptPath(argv[1]);
   return Con::executeFile(path.c_str());
}

ConsoleFunction(eval, const char*, 2, 2, "eval(code) - compiles and runs code; gives the value of its return") {
   return Con::evaluate(argv[1], false, nullptr);
}

ConsoleFunction(call, const char*, 2, 0, "call(functionName, args...) - calls a function by its name") {
   Namespace::Entry* entry = findFunction(argv[1]);
   if (!entry) {
      Con::errorf("call: Unknown command %s.", argv[1]);
      return "";
   }
   // An engine method named as Class::method runs on the object given first.
   SimObject* obj = nullptr;
   // Script functions skip this and run with a null object, as do engine functions whose namespace
   // is not an engine class.
   if (entry->mType != Namespace::Entry::ScriptFunctionType && entry->mNamespace && entry->mNamespace->mName &&
       AbstractClassRep::findClassRep(entry->mNamespace->mName)) {
      obj = argc > 2 ? Sim::findObject(argv[2]) : nullptr;
      if (!obj) {
         Con::warnf("call: Unable to find object: '%s' attempting to call function '%s'", argc > 2 ? argv[2] : "",
                    argv[1]);
         return "";
      }
   }
   // Dropping the first element makes the function's name the callee's argv[0]: call("foo", "a")
   // has argc 3 and runs foo with argc 2. For a method the object's text stays at index 1, ahead
   // of the other arguments.
   return entry->execute(argc - 1, argv + 1, obj);
}

// ---- packages and look-ups -------------------------------------------------------------------------

ConsoleFunction(activatePackage, void, 2, 2, "activatePackage(name) - puts a package's definitions in force") {
   StringTableEntry name = StringTable->insert(argv[1]);
   // Checked first so that a mistyped name gives a warning and leaves the active packages as they
   // were.
   if (!Namespace::isPackage(name)) {
      Con::warnf("activatePackage: no package named '%s'.", argv[1]);
      return;
   }
   Namespace::activatePackage(name);
}

ConsoleFunction(deactivatePackage, void, 2, 2,
                "deactivatePackage(name) - withdraws a package and every package activated after it") {
   Namespace::deactivatePackage(StringTable->insert(argv[1]));
}

ConsoleFunction(isPackage, bool, 2, 2, "isPackage(name) - 1 when a package of that name was declared") {
   // Uses lookup, not insert, so asking about an unknown name does not add it to the string table.
   StringTableEntry name = StringTable->lookup(argv[1]);
   return name && Namespace::isPackage(name);
}

ConsoleFunction(isFunction, bool, 2, 2, "isFunction(name) - 1 when a function (or Ns::function) is defined") {
   // Shares its search with call, so 1 means call would find an entry under the same text.
   return findFunction(argv[1]) != nullptr;
}

ConsoleFunction(isMethod, bool, 3, 3,
                "isMethod(namespace, method) - 1 when the method is defined on the namespace's chain") {
   StringTableEntry nsName = StringTable->lookup(argv[1]);
   StringTableEntry fn = StringTable->lookup(argv[2]);
   // An unknown namespace gives 0 and is not created by the question.
   Namespace* ns = nsName ? Namespace::findExisting(nsName) : nullptr;
   return ns && fn && ns->lookup(fn) != nullptr;
}

// ---- tagged strings ----------------------------------------------------------------------------------

ConsoleFunction(addTaggedString, const char*, 2, 2, "addTaggedString(text) - the tagged value for the text") {
   return Con::getReturnString(TaggedStringTable::makeValue(TaggedStringTable::add(argv[1])));
}

ConsoleFunction(getTaggedString, const char*, 2, 2, "getTaggedString(tag) - the text of a tagged value") {
   const std::string* text = TaggedStringTable::find(TaggedStringTable::parseValue(argv[1]));
   // A tag that is not in the table gives empty text, the same as a tag whose text is empty.
   return text ? Con::getReturnString(*text) : "";
}

ConsoleFunction(removeTaggedString, void, 2, 2, "removeTaggedString(tag) - forgets a tagged value") {
   TaggedStringTable::remove(TaggedStringTable::parseValue(argv[1]));
}

ConsoleFunction(detag, const char*, 2, 2, "detag(value) - the text of a tagged value; other text unchanged") {
   const char* v = argv[1];
   // The first character alone decides: "hello" comes back as it is, while a marked value whose
   // tag is not in the table gives empty text, not the raw value.
   if (v[0] != ScriptColor::TagMarker)
      return Con::getReturnString(v);
   const std::string* text = TaggedStringTable::find(TaggedStringTable::parseValue(v));
   return text ? Con::getReturnString(*text) : "";
}
