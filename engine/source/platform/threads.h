// A thread of the engine: give it a function, or derive and override run(). The destructor asks
// the thread to stop and waits for it, so a Thread member dies cleanly with its owner.
//   Thread t(&pollDevices, this);            // starts at once
//   ... while (!t.shouldStop()) { ... }      // inside the thread
//   t.requestStop(); t.join();
// A subclass starts the thread itself at the end of its constructor (start()), because run()
// must not be called before the subclass exists, and stops and joins it in its own destructor,
// before its members go.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <mutex>
#include <thread>

typedef void (*ThreadRunFunction)(void* arg);

class Thread {
public:
   // With a function and `startThread`, the thread starts at once; without a function the
   // thread calls run() and is started by start().
   explicit Thread(ThreadRunFunction func = nullptr, void* arg = nullptr, bool startThread = true);
   virtual ~Thread();

   Thread(const Thread&) = delete;
   Thread& operator=(const Thread&) = delete;

   // Starts the thread once; false (with a console error) if it was started before.
   bool start();
   // Waits for the thread to end. Idempotent; true when the thread is not running afterwards.
   // A thread cannot join itself: that is refused with a console error.
   bool join();
   // requestStop() then join().
   bool stop();

   // True from start() until run() returns.
   bool isAlive() const { return mAlive.load(std::memory_order_acquire); }
   bool wasStarted() const { return mStarted.load(std::memory_order_acquire); }

   // The stop flag, checked by the thread's own loop.
   bool shouldStop() const { return mStopRequested.load(std::memory_order_acquire); }
   void requestStop() { mStopRequested.store(true, std::memory_order_release); }

   // The id of the running thread (a default id before start and after join).
   std::thread::id getId() const;
   bool isCurrentThread() const;
   static std::thread::id getCurrentThreadId() { return std::this_thread::get_id(); }

protected:
   // The thread body when no function was given; the default calls the function.
   virtual void run(void* arg);

private:
   void threadMain();

   ThreadRunFunction mFunc;
   void* mArg;
   std::atomic<bool> mStarted{false};
   std::atomic<bool> mAlive{false};
   std::atomic<bool> mStopRequested{false};
   mutable std::mutex mJoinMutex;   // guards mThread against concurrent join/start
   std::atomic<std::thread::id> mId{};
   std::thread mThread;
};
