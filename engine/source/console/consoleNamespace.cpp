// Namespaces, their function tables and packages.
//
// Each function name of a namespace has a stack of definitions: the base definition (may be
// absent) at the bottom, then one entry per active package that defines it, in activation order.
// The top of the stack is the live definition. Entries never move or die before
// Namespace::shutdown, so callers may keep Entry pointers and check the generation counter.
#include "console/consoleNamespace.h"

#include "core/tFlatHashMap.h"
#include "platform/platform.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

struct FunctionStack {
   std::unique_ptr<Namespace::Entry> base;   // the definition outside any package, or null
   std::vector<Namespace::Entry*> packaged;  // owned by their packages; activation order
   Namespace::Entry* top() const { return packaged.empty() ? base.get() : packaged.back(); }
};

// A package's definition of one function; kept whether the package is active or not.
struct PackageDef {
   Namespace* ns;
   StringTableEntry fn;
   std::unique_ptr<Namespace::Entry> entry;
};

struct Package {
   std::vector<PackageDef> defs;
   bool active = false;
};

} // namespace

struct Namespace::Impl {
   std::unordered_map<StringTableEntry, FunctionStack> functions;
   std::vector<StringTableEntry> order;   // first definition order, for getEntries

   FunctionStack& stack(StringTableEntry fn) {
      auto it = functions.find(fn);
      if (it != functions.end())
         return it->second;
      order.push_back(fn);
      return functions[fn];
   }
   FunctionStack* findStack(StringTableEntry fn) {
      auto it = functions.find(fn);
      return it == functions.end() ? nullptr : &it->second;
   }
};

namespace {

// A namespace and its tables in one piece.
struct NamespaceBlock {
   Namespace ns;
   Namespace::Impl impl;
};

// Every named object heads its own namespace, so thousands may be made, and none dies before
// shutdown: they are cut from chunks rather than allocated one by one.
class NamespacePool {
public:
   Namespace* make(StringTableEntry name) {
      if (mChunks.empty() || mUsedInLast == PerChunk) {
         mChunks.push_back(std::make_unique<NamespaceBlock[]>(PerChunk));
         mUsedInLast = 0;
      }
      NamespaceBlock& b = mChunks.back()[mUsedInLast++];
      b.ns.mName = name;
      b.ns.mImpl = &b.impl;
      return &b.ns;
   }
   void clear() {
      mChunks.clear();
      mUsedInLast = 0;
   }
   template <class F> void forEach(F f) {
      for (size_t c = 0; c < mChunks.size(); ++c)
         for (size_t i = 0, n = c + 1 == mChunks.size() ? mUsedInLast : PerChunk; i < n; ++i)
            f(&mChunks[c][i].ns);
   }

private:
   static constexpr size_t PerChunk = 64;
   std::vector<std::unique_ptr<NamespaceBlock[]>> mChunks;
   size_t mUsedInLast = 0;
};

struct NamespaceState {
   NamespacePool pool;
   Namespace* global = nullptr;
   FlatHashMap<StringTableEntry, Namespace*> byName;
   std::unordered_map<StringTableEntry, Package> packages;
   std::vector<StringTableEntry> activePackages;   // activation order
};

NamespaceState& state() {
   static NamespaceState* s = new NamespaceState;
   return *s;
}

// Not reset by shutdown: code cached against an earlier session must see a different number.
U32 gGeneration = 1;
Con::ScriptCallHook gScriptCallHook = nullptr;
Con::ScriptLocationHook gScriptLocationHook = nullptr;

void bump() { ++gGeneration; }

// "<file> (<line>): " while script code runs (the call came from a script), else "".
std::string scriptPrefix() {
   const char* at = Con::getScriptLocation();
   return *at ? std::string(at) + ": " : std::string();
}

const char* nsLabel(const Namespace* ns) {
   if (!ns)
      return "<none>";
   return ns->mName ? ns->mName : "<global>";
}

S32 activationIndex(StringTableEntry package) {
   const auto& active = state().activePackages;
   auto it = std::find(active.begin(), active.end(), package);
   return it == active.end() ? -1 : static_cast<S32>(it - active.begin());
}

// Puts an active package's entry into its place on the stack: above the entries of packages
// activated earlier, below those activated later.
void insertPackaged(FunctionStack& st, Namespace::Entry* entry) {
   S32 mine = activationIndex(entry->mPackage);
   auto pos = st.packaged.end();
   for (auto it = st.packaged.begin(); it != st.packaged.end(); ++it) {
      if (activationIndex((*it)->mPackage) > mine) {
         pos = it;
         break;
      }
   }
   st.packaged.insert(pos, entry);
}

void removePackaged(FunctionStack& st, Namespace::Entry* entry) {
   st.packaged.erase(std::remove(st.packaged.begin(), st.packaged.end(), entry), st.packaged.end());
}

template <typename Cb> void setCallback(Namespace::Entry& e, Cb cb);
template <> void setCallback(Namespace::Entry& e, Con::StringCallback cb) { e.mType = Namespace::Entry::StringCallbackType; e.cb.mStringCallback = cb; }
template <> void setCallback(Namespace::Entry& e, Con::IntCallback cb) { e.mType = Namespace::Entry::IntCallbackType; e.cb.mIntCallback = cb; }
template <> void setCallback(Namespace::Entry& e, Con::FloatCallback cb) { e.mType = Namespace::Entry::FloatCallbackType; e.cb.mFloatCallback = cb; }
template <> void setCallback(Namespace::Entry& e, Con::VoidCallback cb) { e.mType = Namespace::Entry::VoidCallbackType; e.cb.mVoidCallback = cb; }
template <> void setCallback(Namespace::Entry& e, Con::BoolCallback cb) { e.mType = Namespace::Entry::BoolCallbackType; e.cb.mBoolCallback = cb; }

template <typename Cb>
void addCommandTo(Namespace* ns, StringTableEntry fn, Cb cb, const char* usage, S32 minArgs, S32 maxArgs) {
   if (!fn || !cb)
      return;
   FunctionStack& st = ns->mImpl->stack(fn);
   if (!st.base)
      st.base = std::make_unique<Namespace::Entry>();
   Namespace::Entry& e = *st.base;
   e.mNamespace = ns;
   e.mFunctionName = fn;
   e.mPackage = nullptr;
   e.mFunction.reset();
   e.mMinArgs = minArgs;
   e.mMaxArgs = maxArgs;
   e.mUsage = usage ? usage : "";
   setCallback(e, cb);
   bump();
}

} // namespace

// ---- namespaces -------------------------------------------------------------------------------------

Namespace* Namespace::global() {
   NamespaceState& s = state();
   if (!s.global)
      s.global = s.pool.make(nullptr);
   return s.global;
}

Namespace* Namespace::find(StringTableEntry name) {
   if (!name || !*name)
      return global();
   NamespaceState& s = state();
   if (Namespace** found = s.byName.find(name))
      return *found;
   Namespace* ns = s.pool.make(name);
   s.byName.tryEmplace(name, ns);
   return ns;
}

Namespace* Namespace::findExisting(StringTableEntry name) {
   if (!name || !*name)
      return global();
   Namespace** found = state().byName.find(name);
   return found ? *found : nullptr;
}

Namespace::Entry* Namespace::lookupLocal(StringTableEntry fn) {
   FunctionStack* st = mImpl->findStack(fn);
   return st ? st->top() : nullptr;
}

Namespace::Entry* Namespace::lookup(StringTableEntry fn) {
   // classLinkTo refuses cycles, so the walk ends.
   for (Namespace* ns = this; ns; ns = ns->mParent)
      if (Entry* e = ns->lookupLocal(fn))
         return e;
   return nullptr;
}

bool Namespace::classLinkTo(Namespace* parent) {
   if (mParent == parent)
      return true;
   if (mParent) {
      Con::errorf("%sError: cannot change namespace parent linkage of %s from %s to %s.", scriptPrefix().c_str(),
                  nsLabel(this), nsLabel(mParent), nsLabel(parent));
      return false;
   }
   for (Namespace* p = parent; p; p = p->mParent) {
      if (p == this) {
         Con::errorf("%sError: cannot link namespace %s to %s: %s already derives from %s.", scriptPrefix().c_str(),
                     nsLabel(this), nsLabel(parent), nsLabel(parent), nsLabel(this));
         return false;
      }
   }
   mParent = parent;
   bump();
   return true;
}

bool Namespace::unlinkClass(Namespace* parent) {
   if (!mParent || mParent != parent)
      return false;
   mParent = nullptr;
   bump();
   return true;
}

void Namespace::addFunction(StringTableEntry fn, std::shared_ptr<ScriptFunction> function, StringTableEntry package) {
   if (!fn)
      return;
   if (!package) {
      FunctionStack& st = mImpl->stack(fn);
      if (!st.base)
         st.base = std::make_unique<Entry>();
      // Replaced in place: an Entry pointer held elsewhere sees the new definition.
      Entry& e = *st.base;
      e.mNamespace = this;
      e.mFunctionName = fn;
      e.mPackage = nullptr;
      e.mType = Entry::ScriptFunctionType;
      e.cb.mStringCallback = nullptr;
      e.mMinArgs = 0;
      e.mMaxArgs = 0;
      e.mUsage = "";
      e.mFunction = std::move(function);
      bump();
      return;
   }

   Package& pkg = state().packages[package];
   for (PackageDef& d : pkg.defs) {
      if (d.ns == this && d.fn == fn) {
         d.entry->mFunction = std::move(function);   // live at once when the package is active
         bump();
         return;
      }
   }
   auto entry = std::make_unique<Entry>();
   entry->mNamespace = this;
   entry->mFunctionName = fn;
   entry->mPackage = package;
   entry->mType = Entry::ScriptFunctionType;
   entry->mFunction = std::move(function);
   Entry* raw = entry.get();
   pkg.defs.push_back(PackageDef{this, fn, std::move(entry)});
   FunctionStack& st = mImpl->stack(fn);   // made even when inactive, so getEntries order is stable
   if (pkg.active)
      insertPackaged(st, raw);
   bump();
}

void Namespace::addCommand(StringTableEntry fn, Con::StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   addCommandTo(this, fn, cb, usage, minArgs, maxArgs);
}
void Namespace::addCommand(StringTableEntry fn, Con::IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   addCommandTo(this, fn, cb, usage, minArgs, maxArgs);
}
void Namespace::addCommand(StringTableEntry fn, Con::FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   addCommandTo(this, fn, cb, usage, minArgs, maxArgs);
}
void Namespace::addCommand(StringTableEntry fn, Con::VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   addCommandTo(this, fn, cb, usage, minArgs, maxArgs);
}
void Namespace::addCommand(StringTableEntry fn, Con::BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs) {
   addCommandTo(this, fn, cb, usage, minArgs, maxArgs);
}

std::vector<Namespace*> Namespace::getAll() {
   std::vector<Namespace*> out;
   state().pool.forEach([&](Namespace* ns) { out.push_back(ns); });
   return out;
}

std::vector<Namespace::Entry*> Namespace::getEntries() {
   std::vector<Entry*> out;
   for (StringTableEntry fn : mImpl->order)
      if (Entry* e = lookupLocal(fn))
         out.push_back(e);
   return out;
}

// ---- packages ---------------------------------------------------------------------------------------

bool Namespace::isPackage(StringTableEntry name) {
   return name && state().packages.count(name) != 0;
}

bool Namespace::isPackageActive(StringTableEntry name) {
   if (!name)
      return false;
   auto& packages = state().packages;
   auto it = packages.find(name);
   return it != packages.end() && it->second.active;
}

void Namespace::activatePackage(StringTableEntry name) {
   NamespaceState& s = state();
   auto it = s.packages.find(name);
   if (!name || it == s.packages.end() || it->second.active)
      return;
   Package& pkg = it->second;
   pkg.active = true;
   s.activePackages.push_back(name);
   // The newest activation is the last one, so each of its entries goes on top.
   for (PackageDef& d : pkg.defs)
      d.ns->mImpl->stack(d.fn).packaged.push_back(d.entry.get());
   bump();
}

void Namespace::deactivatePackage(StringTableEntry name) {
   NamespaceState& s = state();
   S32 index = activationIndex(name);
   if (index < 0)
      return;
   // Newest first, down to and including `name`.
   while (static_cast<S32>(s.activePackages.size()) > index) {
      StringTableEntry top = s.activePackages.back();
      s.activePackages.pop_back();
      Package& pkg = s.packages[top];
      pkg.active = false;
      for (PackageDef& d : pkg.defs)
         if (FunctionStack* st = d.ns->mImpl->findStack(d.fn))
            removePackaged(*st, d.entry.get());
   }
   bump();
}

U32 Namespace::getGeneration() { return gGeneration; }

void Namespace::shutdown() {
   NamespaceState& s = state();
   s.activePackages.clear();
   s.packages.clear();
   s.byName.clear();
   s.global = nullptr;
   s.pool.clear();
   bump();
}

// ---- entries ----------------------------------------------------------------------------------------

const char* Namespace::Entry::execute(S32 argc, const char** argv, SimObject* thisObj) {
   if (mType == ScriptFunctionType) {
      if (!gScriptCallHook)
         return "";
      return gScriptCallHook(this, argc, argv, thisObj);
   }

   if ((mMinArgs > 0 && argc < mMinArgs) || (mMaxArgs > 0 && argc > mMaxArgs)) {
      std::string at = scriptPrefix();
      if (mNamespace && mNamespace->mName)
         Con::warnf("%s%s::%s: wrong number of arguments. Usage: %s", at.c_str(), mNamespace->mName, mFunctionName,
                    mUsage);
      else
         Con::warnf("%s%s: wrong number of arguments. Usage: %s", at.c_str(), mFunctionName, mUsage);
      return "";
   }

   switch (mType) {
   case StringCallbackType: {
      const char* r = cb.mStringCallback(thisObj, argc, argv);
      return r ? r : "";
   }
   case IntCallbackType: return Con::getIntReturn(cb.mIntCallback(thisObj, argc, argv));
   case FloatCallbackType: return Con::getFloatReturn(cb.mFloatCallback(thisObj, argc, argv));
   case BoolCallbackType: return cb.mBoolCallback(thisObj, argc, argv) ? "1" : "0";
   case VoidCallbackType: cb.mVoidCallback(thisObj, argc, argv); return "";
   case ScriptFunctionType: break;
   }
   return "";
}

Namespace::Entry* Namespace::Entry::getParentEntry() {
   if (mNamespace && mFunctionName) {
      if (FunctionStack* st = mNamespace->mImpl->findStack(mFunctionName)) {
         auto it = std::find(st->packaged.begin(), st->packaged.end(), this);
         if (it != st->packaged.end()) {
            if (it != st->packaged.begin())
               return *(it - 1);
            if (st->base)
               return st->base.get();
         } else if (mPackage && st->base) {
            // A packaged definition still running after its package was deactivated reaches the base.
            return st->base.get();
         }
      }
      if (mNamespace->mParent)
         return mNamespace->mParent->lookup(mFunctionName);
   }
   return nullptr;
}

void Con::setScriptCallHook(ScriptCallHook hook) { gScriptCallHook = hook; }
Con::ScriptCallHook Con::getScriptCallHook() { return gScriptCallHook; }

void Con::setScriptLocationHook(ScriptLocationHook hook) { gScriptLocationHook = hook; }

namespace {
// Set by ScriptLocationScope (main thread only); "" when none.
const char* gLocationOverride = "";
} // namespace

const char* Con::getScriptLocation() {
   // The interpreter belongs to the main thread; other threads' messages have no script line.
   if (!Platform::isMainThread())
      return "";
   if (*gLocationOverride)
      return gLocationOverride;
   const char* at = gScriptLocationHook ? gScriptLocationHook() : nullptr;
   return at ? at : "";
}

Con::ScriptLocationScope::ScriptLocationScope(const std::string& location) {
   if (location.empty() || !Platform::isMainThread())
      return;
   mPrevious = gLocationOverride;
   gLocationOverride = location.c_str();
}

Con::ScriptLocationScope::~ScriptLocationScope() {
   if (mPrevious)
      gLocationOverride = mPrevious;
}
