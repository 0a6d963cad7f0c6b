#include "core/stringTable.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// Look-ups far outnumber new entries (every object name, class name and callback name a call
// passes by text), and any thread may intern, so reading takes no lock: each table is an
// open-addressing array whose slots are published with a release store of their text, and a
// table that is outgrown stays alive (read-only) for readers still probing it. Inserting takes
// the mutex, looks again, and adds the entry or a larger table.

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

// Names are hashed and compared eight bytes at a time. Case folding works on a whole word: each
// byte in 'A'..'Z' gains 0x20, every other byte (including those of UTF-8 text) stays as it is.
constexpr U64 ByteOnes = 0x0101010101010101ull;

inline U64 foldWord(U64 w) {
   const U64 low7 = w & (0x7f * ByteOnes);
   const U64 atLeastA = low7 + (0x80 - 'A') * ByteOnes;       // top bit set where byte >= 'A'
   const U64 aboveZ = low7 + (0x80 - 'Z' - 1) * ByteOnes;     // top bit set where byte > 'Z'
   const U64 upper = atLeastA & ~aboveZ & ~w & (0x80 * ByteOnes);
   return w | (upper >> 2);
}

// The word at `p`, or the `n` (1..7) bytes left there with zeros after them, read without
// touching a byte past them (a variable-length memcpy would become a byte loop).
inline U64 loadWord(const char* p) {
   U64 w;
   std::memcpy(&w, p, sizeof(w));
   return w;
}
inline U64 loadTail(const char* p, size_t n) {
   if (n >= 4) {
      U32 head, tail;   // overlapping halves: the shared bytes agree, so or-ing them is exact
      std::memcpy(&head, p, sizeof(head));
      std::memcpy(&tail, p + n - 4, sizeof(tail));
      return head | (static_cast<U64>(tail) << ((n - 4) * 8));
   }
   const auto byte = [p](size_t i) { return static_cast<U64>(static_cast<unsigned char>(p[i])); };
   return byte(0) | (byte(n / 2) << (n / 2 * 8)) | (byte(n - 1) << ((n - 1) * 8));
}

// The table's own hash (hashString keeps its published values for other users).
template <bool Fold> U32 hashWords(std::string_view s) {
   U64 h = 0x9e3779b97f4a7c15ull ^ s.size();
   const auto add = [&h](U64 w) {
      h ^= Fold ? foldWord(w) : w;
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 32;
   };
   const char* p = s.data();
   size_t n = s.size();
   for (; n >= 8; p += 8, n -= 8)
      add(loadWord(p));
   if (n)
      add(loadTail(p, n));
   h ^= h >> 29;
   h *= 0xc4ceb9fe1a85ec53ull;
   h ^= h >> 32;
   return static_cast<U32>(h);
}

inline U32 hashText(std::string_view s, bool caseSens) {
   return caseSens ? hashWords<false>(s) : hashWords<true>(s);
}

bool sameText(const char* stored, std::string_view s, bool caseSens) {
   if (s.empty())
      return true;   // the lengths matched; an empty view may have no data pointer at all
   if (caseSens)
      return std::memcmp(stored, s.data(), s.size()) == 0;
   const char* p = s.data();
   size_t n = s.size();
   // Most look-ups spell a name as it was first interned, so words that agree exactly skip folding.
   const auto same = [](U64 a, U64 b) { return a == b || foldWord(a) == foldWord(b); };
   for (; n >= 8; p += 8, stored += 8, n -= 8)
      if (!same(loadWord(p), loadWord(stored)))
         return false;
   return n == 0 || same(loadTail(p, n), loadTail(stored, n));
}

// The slot's hash and length are written before its text is published and never change after.
struct Slot {
   std::atomic<const char*> text{nullptr};
   U32 hash = 0;
   U32 length = 0;
};

struct Table {
   explicit Table(U32 capacity) : mask(capacity - 1), slots(std::make_unique<Slot[]>(capacity)) {}
   U32 mask;
   std::unique_ptr<Slot[]> slots;
};

inline U32 slotIndex(U32 hash, U32 mask) { return hash & mask; }

// Inlined: it runs for every look-up, and a call would spill most of the registers.
inline __attribute__((always_inline)) const char* findIn(const Table* t, std::string_view s, U32 hash, bool caseSens) {
   for (U32 i = slotIndex(hash, t->mask);; i = (i + 1) & t->mask) {
      const Slot& slot = t->slots[i];
      const char* text = slot.text.load(std::memory_order_acquire);
      if (!text)
         return nullptr;   // tables are never full, so every probe run ends at a free slot
      if (slot.hash == hash && slot.length == s.size() && sameText(text, s, caseSens))
         return text;
   }
}

// One case mode's entries.
struct EntrySet {
   static constexpr U32 InitialCapacity = 4096;   // the engine's own names fit without growing

   explicit EntrySet(bool caseSensitive) : caseSens(caseSensitive) {
      tables.push_back(std::make_unique<Table>(InitialCapacity));
      current.store(tables.back().get(), std::memory_order_release);
   }

   U32 hashOf(std::string_view s) const { return hashText(s, caseSens); }

   const bool caseSens;
   std::atomic<Table*> current{nullptr};
   // Written under the lock only:
   std::vector<std::unique_ptr<Table>> tables;   // the current one last; older ones kept for readers
   U32 count = 0;
};

// Text storage: entries never move or die, so they are cut from large blocks.
class TextPool {
public:
   const char* copy(std::string_view s) {
      const size_t need = s.size() + 1;
      char* at;
      if (need > BlockSize / 4) {
         mLarge.push_back(std::make_unique<char[]>(need));
         at = mLarge.back().get();
      } else {
         if (!mBlock || mUsed + need > BlockSize) {
            mBlocks.push_back(std::make_unique<char[]>(BlockSize));
            mBlock = mBlocks.back().get();
            mUsed = 0;
         }
         at = mBlock + mUsed;
         mUsed += need;
      }
      if (!s.empty())
         std::memcpy(at, s.data(), s.size());
      at[s.size()] = '\0';
      return at;
   }

private:
   static constexpr size_t BlockSize = 64 * 1024;
   std::vector<std::unique_ptr<char[]>> mBlocks;
   std::vector<std::unique_ptr<char[]>> mLarge;
   char* mBlock = nullptr;
   size_t mUsed = 0;
};

struct Tables {
   std::mutex lock;   // serialises inserts; readers never take it
   TextPool text;
   EntrySet noCase{false};
   EntrySet withCase{true};
};

Tables& tables() {
   static Tables* t = new Tables;  // never destroyed: entries outlive every static user
   return *t;
}

// Under the lock: a table twice the size with every entry of the current one, published for
// readers once complete.
void grow(EntrySet& set) {
   const Table* old = set.current.load(std::memory_order_relaxed);
   auto bigger = std::make_unique<Table>((old->mask + 1) * 2);
   for (U32 i = 0; i <= old->mask; ++i) {
      const Slot& from = old->slots[i];
      const char* text = from.text.load(std::memory_order_relaxed);
      if (!text)
         continue;
      U32 j = slotIndex(from.hash, bigger->mask);
      while (bigger->slots[j].text.load(std::memory_order_relaxed))
         j = (j + 1) & bigger->mask;
      Slot& to = bigger->slots[j];
      to.hash = from.hash;
      to.length = from.length;
      to.text.store(text, std::memory_order_relaxed);
   }
   set.current.store(bigger.get(), std::memory_order_release);
   set.tables.push_back(std::move(bigger));
}

StringTableEntry insertInto(EntrySet& set, std::string_view s) {
   const U32 hash = set.hashOf(s);
   if (const char* found = findIn(set.current.load(std::memory_order_acquire), s, hash, set.caseSens))
      return found;

   Tables& t = tables();
   std::lock_guard<std::mutex> g(t.lock);
   // Another thread may have added it (or grown the table) since the look-up above.
   Table* table = set.current.load(std::memory_order_relaxed);
   if (const char* found = findIn(table, s, hash, set.caseSens))
      return found;
   if ((set.count + 1) * 4 > (table->mask + 1) * 3) {   // at most 3/4 full keeps probe runs short
      grow(set);
      table = set.current.load(std::memory_order_relaxed);
   }
   const char* stored = t.text.copy(s);
   U32 i = slotIndex(hash, table->mask);
   while (table->slots[i].text.load(std::memory_order_relaxed))
      i = (i + 1) & table->mask;
   Slot& slot = table->slots[i];
   slot.hash = hash;
   slot.length = static_cast<U32>(s.size());
   slot.text.store(stored, std::memory_order_release);
   ++set.count;
   return stored;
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
   return insertInto(caseSens ? t.withCase : t.noCase, s);
}

StringTableEntry _StringTable::lookup(std::string_view s, bool caseSens) {
   EntrySet& set = caseSens ? tables().withCase : tables().noCase;
   return findIn(set.current.load(std::memory_order_acquire), s, set.hashOf(s), caseSens);
}
