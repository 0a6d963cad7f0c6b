// FlatHashMap: a hash map for small, trivially copyable keys and values (pointers, ids, counts)
// kept in one array of slots. Inserting costs no allocation (only an occasional doubling), and a
// look-up touches one or two neighbouring slots, which is what the hot dictionaries need (objects
// by id and by interned name, namespaces by name): a node-based map pays a malloc per insert and a
// pointer chase per probe.
//   FlatHashMap<SimObjectId, SimObject*> ids;
//   ids.insertOrAssign(id, obj);
//   if (SimObject** found = ids.find(id)) ...
//   ids.erase(id);
// Pointers into the map and iterators are invalidated by any insert or erase. Not thread-safe.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

template <class K, class V> class FlatHashMap {
   static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                 "slots are moved by plain copies when the table grows or an entry is erased");

public:
   struct Slot {
      K key;
      bool used;   // next to the key: a 32-bit key and its flag share one word
      V value;
   };

   class iterator {
   public:
      iterator(Slot* at, Slot* end) : mAt(at), mEnd(end) { skip(); }
      Slot& operator*() const { return *mAt; }
      Slot* operator->() const { return mAt; }
      iterator& operator++() {
         ++mAt;
         skip();
         return *this;
      }
      bool operator==(const iterator& o) const { return mAt == o.mAt; }
      bool operator!=(const iterator& o) const { return mAt != o.mAt; }

   private:
      void skip() {
         while (mAt != mEnd && !mAt->used)
            ++mAt;
      }
      Slot* mAt;
      Slot* mEnd;
   };

   FlatHashMap() = default;
   FlatHashMap(const FlatHashMap&) = delete;
   FlatHashMap& operator=(const FlatHashMap&) = delete;

   U32 size() const { return mSize; }
   bool empty() const { return mSize == 0; }

   V* find(K key) {
      if (mSize == 0)
         return nullptr;
      for (U32 i = home(key);; i = (i + 1) & mMask) {
         Slot& s = mSlots[i];
         if (!s.used)
            return nullptr;
         if (s.key == key)
            return &s.value;
      }
   }
   const V* find(K key) const { return const_cast<FlatHashMap*>(this)->find(key); }
   bool contains(K key) const { return find(key) != nullptr; }

   // The value for `key`, inserting `value` when the key is new; `second` tells which.
   std::pair<V*, bool> tryEmplace(K key, V value) {
      if ((mSize + 1) * 4 > capacity() * 3)   // at most 3/4 full keeps probe runs short
         grow();
      // One walk finds either the key or the free slot that ends its probe run.
      U32 i = home(key);
      for (; mSlots[i].used; i = (i + 1) & mMask)
         if (mSlots[i].key == key)
            return {&mSlots[i].value, false};
      Slot& s = mSlots[i];
      s.key = key;
      s.value = value;
      s.used = true;
      ++mSize;
      return {&s.value, true};
   }

   void insertOrAssign(K key, V value) {
      auto [at, added] = tryEmplace(key, value);
      if (!added)
         *at = value;
   }

   // False when the key was not there.
   bool erase(K key) {
      if (mSize == 0)
         return false;
      U32 i = home(key);
      for (;; i = (i + 1) & mMask) {
         if (!mSlots[i].used)
            return false;
         if (mSlots[i].key == key)
            break;
      }
      // Backward shift: pull later members of the probe run into the hole, so no tombstones are
      // needed and a look-up can always stop at the first free slot.
      for (U32 j = (i + 1) & mMask; mSlots[j].used; j = (j + 1) & mMask) {
         U32 want = home(mSlots[j].key);
         // The entry at j may move to i only if its home is not cyclically within (i, j].
         const bool stays = i <= j ? (want > i && want <= j) : (want > i || want <= j);
         if (!stays) {
            mSlots[i] = mSlots[j];
            i = j;
         }
      }
      mSlots[i].used = false;
      --mSize;
      return true;
   }

   // Empties the map; the slots are kept for the next fill.
   void clear() {
      for (U32 i = 0; i < capacity(); ++i)
         mSlots[i].used = false;
      mSize = 0;
   }

   iterator begin() { return iterator(mSlots.get(), mSlots.get() + capacity()); }
   iterator end() { return iterator(mSlots.get() + capacity(), mSlots.get() + capacity()); }

private:
   static constexpr U32 MinCapacity = 16;

   U32 capacity() const { return mSlots ? mMask + 1 : 0; }

   // Keys that are pointers or sequential ids differ only in a few bits; a 64-bit finaliser spreads
   // them over the whole table.
   static U64 mix(K key) {
      U64 x;
      if constexpr (std::is_pointer_v<K>)
         x = static_cast<U64>(reinterpret_cast<std::uintptr_t>(key));
      else
         x = static_cast<U64>(key);
      x ^= x >> 33;
      x *= 0xff51afd7ed558ccdull;
      x ^= x >> 33;
      return x;
   }
   U32 home(K key) const { return static_cast<U32>(mix(key)) & mMask; }

   U32 freeSlotFor(K key) const {
      U32 i = home(key);
      while (mSlots[i].used)
         i = (i + 1) & mMask;
      return i;
   }

   void grow() {
      const U32 oldCapacity = capacity();
      const U32 newCapacity = oldCapacity ? oldCapacity * 2 : MinCapacity;
      std::unique_ptr<Slot[]> old = std::move(mSlots);
      mSlots = std::make_unique<Slot[]>(newCapacity);   // value-initialised: every slot unused
      mMask = newCapacity - 1;
      for (U32 i = 0; i < oldCapacity; ++i)
         if (old[i].used)
            mSlots[freeSlotFor(old[i].key)] = old[i];
   }

   std::unique_ptr<Slot[]> mSlots;
   U32 mMask = 0;
   U32 mSize = 0;
};
