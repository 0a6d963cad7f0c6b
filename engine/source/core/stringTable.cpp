#include "core/stringTable.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// ASCII folding by table: names are compared and hashed on every look-up, and the C library's
// locale-aware tolower costs a call per character.
struct LowerTable {
   unsigned char map[256];
   constexpr LowerTable() : map() {
      for (int i = 0; i < 256; ++i)
         map[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
   }
};
constexpr LowerTable Lower;

inline unsigned char lower(char c) {
   return Lower.map[static_cast<unsigned char>(c)];
}

struct NoCaseHash {
   size_t operator()(std::string_view s) const { return _StringTable::hashString(s); }
};
struct NoCaseEq {
   bool operator()(std::string_view a, std::string_view b) const {
      if (a.size() != b.size())
         return false;
      for (size_t i = 0; i < a.size(); ++i)
         if (lower(a[i]) != lower(b[i]))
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
      h ^= lower(c);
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
