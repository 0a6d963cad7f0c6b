#include "platform/platformSemaphore.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

TEST(Semaphore, CountsStayWithinTheirBounds) {
   Semaphore s(5, 3);
   EXPECT_EQ(s.getCount(), 3);   // clamped to the maximum
   EXPECT_EQ(s.getMaxCount(), 3);
   EXPECT_TRUE(s.acquire(false));
   EXPECT_TRUE(s.acquire(false));
   EXPECT_TRUE(s.acquire(false));
   EXPECT_FALSE(s.acquire(false));
   EXPECT_FALSE(s.acquire(true, 10));   // a bounded wait gives up
   s.release(10);
   EXPECT_EQ(s.getCount(), 3);
   s.release(0);
   s.release(-2);
   EXPECT_EQ(s.getCount(), 3);

   Semaphore empty(-4, 2);
   EXPECT_EQ(empty.getCount(), 0);
   LogCapture cap;
   Semaphore bad(0, 0);
   EXPECT_EQ(bad.getMaxCount(), 1);
   EXPECT_EQ(cap.count(Con::Error), 1u);
}

TEST(SemaphoreThreaded, ABlockedAcquireWakesOnRelease) {
   Semaphore s(0, 1);
   std::atomic<int> state{0};
   std::thread waiter([&] {
      state = 1;
      state = s.acquire() ? 2 : 3;
   });
   ASSERT_TRUE(waitFor([&] { return state.load() == 1; }));
   s.release();
   waiter.join();
   EXPECT_EQ(state.load(), 2);
   EXPECT_EQ(s.getCount(), 0);

   // With a timeout, a release in time is taken too.
   std::thread timed([&] { state = s.acquire(true, 10000) ? 4 : 5; });
   s.release();
   timed.join();
   EXPECT_EQ(state.load(), 4);
}

TEST(SemaphoreThreaded, ProducersAndConsumersHandOverEveryUnit) {
   constexpr int Units = 2000;
   Semaphore s(0, Units);
   std::atomic<int> taken{0};
   std::atomic<bool> done{false};
   std::vector<std::thread> consumers;
   for (int c = 0; c < 3; ++c)
      consumers.emplace_back([&] {
         // The timed wait is the stop path: a consumer notices `done` within one timeout.
         while (!done.load())
            if (s.acquire(true, 20))
               ++taken;
      });
   std::thread producer([&] {
      for (int i = 0; i < Units; ++i)
         s.release();
   });
   producer.join();
   EXPECT_TRUE(waitFor([&] { return taken.load() == Units; }));
   done = true;
   for (auto& c : consumers)
      c.join();
   EXPECT_EQ(taken.load(), Units);
   EXPECT_EQ(s.getCount(), 0);
}
