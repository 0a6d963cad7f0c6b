// Namespaces: named tables of functions (engine callbacks and script functions) with a parent
// link, so a method call searches an object's chain of namespaces (object name -> class ->
// parent classes -> SimObject). The unnamed global namespace holds plain functions.
// Packages layer definitions on top: an activated package's definitions shadow the ones below
// until it is deactivated, and `Parent::` reaches the next definition down.
#pragma once

#include "console/console.h"

#include <memory>
#include <vector>

class ScriptFunction;   // a compiled script function; owned by the script language

class Namespace {
public:
   struct Entry {
      enum Type {
         ScriptFunctionType,
         StringCallbackType,
         IntCallbackType,
         FloatCallbackType,
         VoidCallbackType,
         BoolCallbackType,
      };
      Namespace* mNamespace = nullptr;
      StringTableEntry mFunctionName = nullptr;
      StringTableEntry mPackage = nullptr;   // nullptr: not from a package
      Type mType = ScriptFunctionType;
      S32 mMinArgs = 0;                      // counts include the name (and the object for methods)
      S32 mMaxArgs = 0;                      // 0: no upper bound
      const char* mUsage = "";
      std::shared_ptr<ScriptFunction> mFunction;   // ScriptFunctionType
      union {
         Con::StringCallback mStringCallback;
         Con::IntCallback mIntCallback;
         Con::FloatCallback mFloatCallback;
         Con::VoidCallback mVoidCallback;
         Con::BoolCallback mBoolCallback;
      } cb = {nullptr};

      // Runs the entry with the text arguments. Engine callbacks get their count checked first
      // (a wrong count prints the name and usage at warning level and gives ""); script
      // functions run through the script language's hook.
      const char* execute(S32 argc, const char** argv, SimObject* thisObj);
      // The definition `Parent::name` reaches from inside this one: the entry this one shadows
      // in its namespace (package stacking), else the first one up the parent chain.
      Entry* getParentEntry();
   };

   StringTableEntry mName = nullptr;      // nullptr for the global namespace
   Namespace* mParent = nullptr;

   static Namespace* global();
   // The namespace called `name`, created when it does not exist yet (nullptr: global).
   static Namespace* find(StringTableEntry name);
   static Namespace* findExisting(StringTableEntry name);   // nullptr if none

   // The active definition of `fn` in this namespace or, failing that, up its parents.
   Entry* lookup(StringTableEntry fn);
   // The active definition of `fn` in this namespace only.
   Entry* lookupLocal(StringTableEntry fn);

   // Sets the parent. Linking again to the same parent is fine; relinking to a different one is
   // refused with a console error, so a script cannot tear a class chain apart.
   bool classLinkTo(Namespace* parent);
   // Clears the parent link if it is `parent`.
   bool unlinkClass(Namespace* parent);

   // A script definition. With `package` it goes into that package (active or not); without, it
   // replaces the base definition (a package layered on top keeps shadowing it).
   void addFunction(StringTableEntry fn, std::shared_ptr<ScriptFunction> function, StringTableEntry package = nullptr);
   void addCommand(StringTableEntry fn, Con::StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(StringTableEntry fn, Con::IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(StringTableEntry fn, Con::FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(StringTableEntry fn, Con::VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
   void addCommand(StringTableEntry fn, Con::BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);

   // Every active function name of this namespace alone (for dumps and tests).
   std::vector<Entry*> getEntries();
   // Every namespace made so far, the global one included, in the order they were made.
   static std::vector<Namespace*> getAll();

   // ---- packages ----
   static bool isPackage(StringTableEntry name);
   static bool isPackageActive(StringTableEntry name);
   // Activating an active package does nothing. Deactivating removes the package and every
   // package activated after it.
   static void activatePackage(StringTableEntry name);
   static void deactivatePackage(StringTableEntry name);

   // Bumped whenever any lookup could give a different answer (definitions, links, packages),
   // so compiled code may cache look-ups and check this number.
   static U32 getGeneration();

   // Frees every namespace (Con::shutdown).
   static void shutdown();

   // Implementation state, private to consoleNamespace.cpp.
   struct Impl;
   Impl* mImpl = nullptr;
};

// The script language fills this in: run `function` with the text arguments. `entry` is the
// running definition (for Parent:: calls) and `thisObj` the object of a method call, or nullptr.
namespace Con {
typedef const char* (*ScriptCallHook)(Namespace::Entry* entry, S32 argc, const char** argv, SimObject* thisObj);
void setScriptCallHook(ScriptCallHook hook);
ScriptCallHook getScriptCallHook();   // the hook set now (nullptr: none)

// The script language fills this in as well: where the script code running now is, as
// "<file> (<line>)", or "" when no script code runs (Con::getScriptLocation reads it).
typedef const char* (*ScriptLocationHook)();
void setScriptLocationHook(ScriptLocationHook hook);
}
