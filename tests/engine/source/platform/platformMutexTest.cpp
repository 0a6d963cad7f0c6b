#include "platform/platformMutex.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

TEST(MutexThreaded, TryLockFailsWhileAnotherThreadHoldsIt) {
   Mutex m;
   ASSERT_TRUE(m.lock());
   ASSERT_TRUE(m.lock(false));   // the owner may lock again
   std::atomic<int> got{-1};
   std::thread([&] { got = m.lock(false) ? 1 : 0; }).join();
   EXPECT_EQ(got.load(), 0);
   m.unlock();
   std::thread([&] { got = m.lock(false) ? 1 : 0; }).join();
   EXPECT_EQ(got.load(), 0);   // still held once
   m.unlock();
   std::thread([&] {
      got = m.lock(false) ? 1 : 0;
      if (got.load())
         m.unlock();
   }).join();
   EXPECT_EQ(got.load(), 1);
}

TEST(MutexThreaded, HandleGuardsACounter) {
   Mutex m;
   long counter = 0;
   constexpr int Threads = 4, Rounds = 20000;
   std::vector<std::thread> ts;
   for (int t = 0; t < Threads; ++t)
      ts.emplace_back([&] {
         for (int i = 0; i < Rounds; ++i) {
            MutexHandle h(m);
            ++counter;
         }
      });
   for (auto& t : ts)
      t.join();
   EXPECT_EQ(counter, static_cast<long>(Threads) * Rounds);
}

TEST(MutexThreaded, HandleLocksReleasesAndRefusesNothing) {
   Mutex a, b;
   MutexHandle h;
   EXPECT_FALSE(h.lock(nullptr));
   EXPECT_FALSE(h.isLocked());
   ASSERT_TRUE(h.lock(&a));
   ASSERT_TRUE(h.lock(&b));   // lets go of a first
   std::atomic<int> aFree{-1}, bFree{-1};
   std::thread([&] {
      aFree = a.lock(false) ? 1 : 0;
      if (aFree.load())
         a.unlock();
      bFree = b.lock(false) ? 1 : 0;
      if (bFree.load())
         b.unlock();
   }).join();
   EXPECT_EQ(aFree.load(), 1);
   EXPECT_EQ(bFree.load(), 0);
   h.unlock();
   h.unlock();   // harmless twice
   EXPECT_FALSE(h.isLocked());
   EXPECT_TRUE(b.lock(false));
   b.unlock();
}
