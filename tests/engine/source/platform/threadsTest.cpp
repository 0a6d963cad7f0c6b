#include "platform/threads.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

void addOne(void* arg) {
   ++*static_cast<std::atomic<int>*>(arg);
}

// Runs until asked to stop; counts its rounds. `self` is set before the thread starts.
struct Spinner {
   Thread* self = nullptr;
   std::atomic<int> rounds{0};
};
void spinUntilStopped(void* arg) {
   auto* s = static_cast<Spinner*>(arg);
   while (!s->self->shouldStop()) {
      ++s->rounds;
      std::this_thread::yield();
   }
}

class CountingThread : public Thread {
public:
   CountingThread() : Thread() { start(); }
   ~CountingThread() override { stop(); }
   std::atomic<int> count{0};
   std::atomic<bool> sawItself{false};
   std::thread::id idInside;

protected:
   void run(void*) override {
      sawItself = isCurrentThread();
      idInside = std::this_thread::get_id();
      while (!shouldStop())
         if (count.load() < 1000)
            ++count;
         else
            std::this_thread::yield();
   }
};

// A body that ends its own Thread object, in storage the test owns and then overwrites, and marks
// when its OS thread has really finished (thread_local destructors run after the body returns).
struct SelfDestroying {
   alignas(Thread) unsigned char storage[sizeof(Thread)];
   Thread* thread = nullptr;
   std::atomic<bool> go{false};
   std::atomic<bool> osThreadEnded{false};
};
struct EndOfThreadMark {
   std::atomic<bool>* flag = nullptr;
   ~EndOfThreadMark() {
      if (flag)
         flag->store(true);
   }
};
void destroyOwnObject(void* arg) {
   auto* s = static_cast<SelfDestroying*>(arg);
   thread_local EndOfThreadMark mark;
   mark.flag = &s->osThreadEnded;
   while (!s->go.load())
      std::this_thread::yield();
   s->thread->~Thread();
   std::memset(s->storage, 0xAB, sizeof(s->storage));
}

class ThreadThreaded : public ::testing::Test {
protected:
   void SetUp() override { Con::setStdoutEnabled(false); }
};

} // namespace

TEST_F(ThreadThreaded, RunsTheFunctionAndJoinsOnce) {
   std::atomic<int> n{0};
   Thread t(&addOne, &n);
   EXPECT_TRUE(t.wasStarted());
   EXPECT_TRUE(t.join());
   EXPECT_EQ(n.load(), 1);
   EXPECT_FALSE(t.isAlive());
   EXPECT_TRUE(t.join());   // again: nothing to wait for
   EXPECT_EQ(t.getId(), std::thread::id());
   EXPECT_FALSE(t.isCurrentThread());

   LogCapture cap;
   EXPECT_FALSE(t.start());   // a thread runs once
   EXPECT_TRUE(cap.contains("already started"));
   EXPECT_EQ(n.load(), 1);
}

TEST_F(ThreadThreaded, StartsLaterWhenAskedTo) {
   std::atomic<int> n{0};
   Thread t(&addOne, &n, false);
   EXPECT_FALSE(t.wasStarted());
   EXPECT_FALSE(t.isAlive());
   EXPECT_TRUE(t.join());   // never started: returns at once
   ASSERT_TRUE(t.start());
   t.join();
   EXPECT_EQ(n.load(), 1);
}

TEST_F(ThreadThreaded, StopFlagEndsTheLoopAndTheDestructorWaits) {
   Spinner s;
   Thread thread(&spinUntilStopped, &s, false);
   s.self = &thread;
   ASSERT_TRUE(thread.start());
   ASSERT_TRUE(waitFor([&] { return s.rounds.load() > 10; }));
   EXPECT_TRUE(thread.isAlive());
   EXPECT_FALSE(thread.shouldStop());
   thread.requestStop();
   EXPECT_TRUE(thread.shouldStop());
   ASSERT_TRUE(thread.join());
   EXPECT_FALSE(thread.isAlive());

   // A running thread that is simply destroyed is stopped and waited for.
   Spinner t;
   {
      auto owned = std::make_unique<Thread>(&spinUntilStopped, &t, false);
      t.self = owned.get();
      owned->start();
      ASSERT_TRUE(waitFor([&] { return t.rounds.load() > 0; }));
   }
   int after = t.rounds.load();
   EXPECT_EQ(t.rounds.load(), after);   // the body has ended: nothing counts on
}

TEST_F(ThreadThreaded, AThreadCannotJoinItself) {
   struct Ctx {
      std::unique_ptr<Thread> thread;
      std::atomic<int> result{-1};
      std::atomic<bool> ready{false};
   } ctx;
   ctx.thread = std::make_unique<Thread>(
      [](void* arg) {
         auto* c = static_cast<Ctx*>(arg);
         while (!c->ready.load())
            std::this_thread::yield();
         c->result = c->thread->join() ? 1 : 0;
      },
      &ctx, false);
   LogCapture cap;
   ctx.thread->start();
   ctx.ready = true;
   ASSERT_TRUE(ctx.thread->join());
   EXPECT_EQ(ctx.result.load(), 0);
   EXPECT_TRUE(cap.contains("Thread::join - a thread cannot join itself"));
   EXPECT_EQ(cap.count(Con::Error), 1u);
}

TEST_F(ThreadThreaded, SubclassRunsItsOwnBody) {
   std::thread::id inside;
   {
      CountingThread t;
      ASSERT_TRUE(waitFor([&] { return t.count.load() == 1000; }));
      EXPECT_TRUE(t.sawItself.load());
      EXPECT_NE(t.getId(), std::this_thread::get_id());
      EXPECT_FALSE(t.isCurrentThread());
      EXPECT_TRUE(t.stop());
      inside = t.idInside;
   }
   EXPECT_NE(inside, std::thread::id());
   EXPECT_NE(inside, std::this_thread::get_id());
}

TEST_F(ThreadThreaded, ABodyThatThrowsIsReported) {
   LogCapture cap;
   Thread t([](void*) { throw std::runtime_error("device gone"); }, nullptr);
   t.join();
   EXPECT_TRUE(cap.contains("device gone"));
   EXPECT_FALSE(t.isAlive());
}

TEST_F(ThreadThreaded, ABodyThatDestroysItsOwnObjectNeverTouchesItAgain) {
   auto s = std::make_unique<SelfDestroying>();
   LogCapture cap;
   s->thread = new (s->storage) Thread(&destroyOwnObject, s.get(), false);
   ASSERT_TRUE(s->thread->start());
   s->go.store(true);
   ASSERT_TRUE(waitFor([&] { return s->osThreadEnded.load(); }));
   EXPECT_TRUE(cap.contains("destroyed its own Thread object"));
   // Once the object is gone its storage is someone else's: the ending thread must leave it be.
   size_t touched = 0;
   for (unsigned char b : s->storage)
      touched += (b != 0xAB);
   EXPECT_EQ(touched, 0u);
}
