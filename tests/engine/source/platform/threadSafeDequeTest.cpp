#include "platform/threadSafeDeque.h"

#include "platform/platformSemaphore.h"
#include "platform/threads.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <vector>

TEST(ThreadSafeDeque, givesBackInTheOrderPushedAndThenNothing) {
   ThreadSafeDeque<int> q;
   EXPECT_TRUE(q.isEmpty());
   for (int i = 1; i <= 5; ++i)
      q.pushBack(i);
   EXPECT_FALSE(q.isEmpty());
   int out = 0;
   for (int i = 1; i <= 5; ++i) {
      ASSERT_TRUE(q.popFront(out));
      EXPECT_EQ(out, i);
   }
   out = -7;
   EXPECT_FALSE(q.popFront(out));
   EXPECT_EQ(out, -7) << "an empty pop leaves the value alone";
   EXPECT_TRUE(q.isEmpty());
   // Empty is not the end: pushing again works.
   q.pushBack(9);
   ASSERT_TRUE(q.popFront(out));
   EXPECT_EQ(out, 9);
}

// Values that own something are moved through and destroyed with the queue when still queued
// (the address sanitizer sees a leak or a double free otherwise).
TEST(ThreadSafeDeque, movesOwningValuesAndFreesTheOnesLeft) {
   ThreadSafeDeque<std::unique_ptr<std::string>> q;
   q.pushBack(std::make_unique<std::string>("first"));
   q.pushBack(std::make_unique<std::string>("second"));
   q.pushBack(std::make_unique<std::string>("left behind"));
   std::unique_ptr<std::string> out;
   ASSERT_TRUE(q.popFront(out));
   EXPECT_EQ(*out, "first");
   ASSERT_TRUE(q.popFront(out));
   EXPECT_EQ(*out, "second");
}

namespace {

struct Record {
   U32 sequence;
   std::string text;
};

// One producer, one consumer woken by a semaphore, as the web core uses the queue: every record
// arrives once, in order and whole (what the producer wrote before the push is seen by the
// consumer; the thread sanitizer checks the ordering).
struct Handover {
   static constexpr U32 Count = 20000;
   ThreadSafeDeque<Record*> queue;
   Semaphore wake{0, INT_MAX};
   std::vector<U32> received;
   bool allWhole = true;

   static void consume(void* arg) {
      auto* h = static_cast<Handover*>(arg);
      while (h->received.size() < Count) {
         h->wake.acquire();
         Record* r = nullptr;
         while (h->queue.popFront(r)) {
            h->allWhole = h->allWhole && r->text == "record " + std::to_string(r->sequence);
            h->received.push_back(r->sequence);
            delete r;
         }
      }
   }
};

} // namespace

TEST(ThreadSafeDequeThreaded, everyRecordCrossesOnceInOrderAndWhole) {
   Handover h;
   {
      Thread consumer(&Handover::consume, &h);
      for (U32 i = 0; i < Handover::Count; ++i) {
         h.queue.pushBack(new Record{i, "record " + std::to_string(i)});
         h.wake.release();
      }
      ASSERT_TRUE(consumer.join());
   }
   ASSERT_EQ(h.received.size(), static_cast<size_t>(Handover::Count));
   for (U32 i = 0; i < Handover::Count; ++i)
      ASSERT_EQ(h.received[i], i);
   EXPECT_TRUE(h.allWhole);
   EXPECT_TRUE(h.queue.isEmpty());
}

// The consumer drains while the producer keeps pushing: the queue is never seen torn, however
// the two interleave (no wake-ups here, only spinning, for the tightest overlap).
TEST(ThreadSafeDequeThreaded, drainingWhilePushingLosesNothing) {
   static constexpr int Count = 100000;
   ThreadSafeDeque<int> q;
   std::atomic<long long> sum{0};
   std::atomic<int> seen{0};
   struct Args {
      ThreadSafeDeque<int>* q;
      std::atomic<long long>* sum;
      std::atomic<int>* seen;
   } args{&q, &sum, &seen};
   Thread consumer(
      [](void* p) {
         auto* a = static_cast<Args*>(p);
         int expected = 0;
         while (a->seen->load() < Count) {
            int v = -1;
            if (a->q->popFront(v)) {
               if (v != expected)
                  return;   // out of order: the count below falls short
               ++expected;
               *a->sum += v;
               ++*a->seen;
            }
         }
      },
      &args);
   for (int i = 0; i < Count; ++i)
      q.pushBack(i);
   ASSERT_TRUE(waitFor([&] { return seen.load() == Count || !consumer.isAlive(); }, std::chrono::seconds(60)));
   consumer.join();
   EXPECT_EQ(seen.load(), Count);
   EXPECT_EQ(sum.load(), static_cast<long long>(Count) * (Count - 1) / 2);
}
