#include "core/stringTable.h"

#include <cctype>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct NoCaseHash {
   size_t operator()(std::string_view s) const { return _StringTable::hashString(s); }
};
struct NoCaseEq {
   bool operator()(std::string_view a, std::string_view b) const {
      if (a.size() != b.size())
         return false;
      for (size_t i = 0; i < a.size(); ++i)
         if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
      return true;
   }
};

struct Tables {
   std::mutex lock;
   // Entries never move or die: the deque only grows, and the maps key on views into it.
   std::deque<std::string> storage;
   std::unordered_map<std::string_view, const char*, NoCaseHash, NoCaseEq> noCase;
   std::unordered_map<std::string_view, const char*> withCase;
};

Tables& tables() {
   static Tables* t = new Tables;  // never destroyed: entries outlive every static user
   return *t;
}

} // namespace

_StringTable gStringTableInstance;
_StringTable* StringTable = &gStringTableInstance;

U32 _StringTable::hashString(std::string_view s) {
   U32 h = 2166136261u;
   for (char c : s) {
      h ^= static_cast<U32>(std::tolower(static_cast<unsigned char>(c)));
      h *= 16777619u;
   }
   return h;
}

StringTableEntry _StringTable::insert(std::string_view s, bool caseSens) {
   Tables& t = tables();
   std::lock_guard<std::mutex> g(t.lock);
   if (caseSens) {
      auto it = t.withCase.find(s);
      if (it != t.withCase.end())
         return it->second;
   } else {
      auto it = t.noCase.find(s);
      if (it != t.noCase.end())
         return it->second;
   }
   const std::string& stored = t.storage.emplace_back(s);
   std::string_view key(stored);
   if (caseSens)
      t.withCase.emplace(key, stored.c_str());
   else
      t.noCase.emplace(key, stored.c_str());
   return stored.c_str();
}

StringTableEntry _StringTable::lookup(std::string_view s, bool caseSens) {
   Tables& t = tables();
   std::lock_guard<std::mutex> g(t.lock);
   if (caseSens) {
      auto it = t.withCase.find(s);
      return it == t.withCase.end() ? nullptr : it->second;
   }
   auto it = t.noCase.find(s);
   return it == t.noCase.end() ? nullptr : it->second;
}
