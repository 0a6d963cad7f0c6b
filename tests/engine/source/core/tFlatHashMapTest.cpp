#include "core/tFlatHashMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

// The map must agree with a reference map after every step of a long random mix of inserts,
// overwrites and erases. A small key range keeps probe runs crowded, so erasing from the middle
// of a run (and across the end of the array) is exercised all the time.
template <class K> void checkAgainstReference(const std::vector<K>& keys, U32 seed) {
   FlatHashMap<K, U32> map;
   std::map<K, U32> reference;
   std::mt19937 rng(seed);
   std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
   for (U32 step = 0; step < 20000; ++step) {
      const K key = keys[pick(rng)];
      switch (rng() % 4) {
      case 0: {
         auto [value, added] = map.tryEmplace(key, step);
         auto [it, refAdded] = reference.try_emplace(key, step);
         ASSERT_EQ(added, refAdded);
         ASSERT_EQ(*value, it->second);
         break;
      }
      case 1:
         map.insertOrAssign(key, step);
         reference[key] = step;
         break;
      default:
         ASSERT_EQ(map.erase(key), reference.erase(key) == 1);
         break;
      }
      ASSERT_EQ(map.size(), reference.size());
      if (step % 97 == 0) {
         for (const K& k : keys) {
            auto it = reference.find(k);
            const U32* found = map.find(k);
            ASSERT_EQ(found != nullptr, it != reference.end());
            if (found) {
               ASSERT_EQ(*found, it->second);
            }
         }
      }
   }
   // Iteration visits each entry once.
   std::map<K, U32> visited;
   for (auto& slot : map)
      ASSERT_TRUE(visited.emplace(slot.key, slot.value).second);
   EXPECT_EQ(visited, reference);
}

} // namespace

TEST(FlatHashMap, AgreesWithAReferenceMapForIds) {
   std::vector<U32> ids;
   for (U32 i = 0; i < 300; ++i)
      ids.push_back(i * 3);   // 0 is a key like any other (the root group's id)
   checkAgainstReference(ids, 1);
}

TEST(FlatHashMap, AgreesWithAReferenceMapForPointers) {
   static char storage[512];
   std::vector<const char*> pointers;
   for (size_t i = 0; i < sizeof(storage); i += 8)
      pointers.push_back(storage + i);   // aligned addresses differ only in a few bits
   checkAgainstReference(pointers, 2);
}

TEST(FlatHashMap, ClearEmptiesAndTheMapFillsAgain) {
   FlatHashMap<U32, U32> map;
   EXPECT_EQ(map.find(1), nullptr);
   EXPECT_FALSE(map.erase(1));
   EXPECT_EQ(map.begin(), map.end());
   for (U32 i = 0; i < 1000; ++i)
      map.insertOrAssign(i, i + 1);
   map.clear();
   EXPECT_TRUE(map.empty());
   EXPECT_EQ(map.find(5), nullptr);
   EXPECT_EQ(map.begin(), map.end());
   map.insertOrAssign(5, 50);
   ASSERT_NE(map.find(5), nullptr);
   EXPECT_EQ(*map.find(5), 50u);
   EXPECT_EQ(map.size(), 1u);
}
