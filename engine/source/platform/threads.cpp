#include "platform/threads.h"

#include "console/console.h"

#include <exception>
#include <system_error>

namespace {
// Set on a thread whose body destroyed its own Thread object: from then on that object's memory
// is not ours, so the end of threadMain must not touch it.
thread_local bool tOwnObjectDestroyed = false;
} // namespace

Thread::Thread(ThreadRunFunction func, void* arg, bool startThread) : mFunc(func), mArg(arg) {
   // Without a function, run() is a subclass's and the subclass is not built yet.
   if (func && startThread)
      start();
}

Thread::~Thread() {
   requestStop();
   if (isCurrentThread()) {
      // The thread is deleting its own object: it cannot wait for itself, so let it finish alone.
      Con::errorf("Thread::~Thread - a thread destroyed its own Thread object; detaching it");
      tOwnObjectDestroyed = true;
      std::lock_guard<std::mutex> lock(mJoinMutex);
      if (mThread.joinable())
         mThread.detach();
      return;
   }
   join();
}

bool Thread::start() {
   std::lock_guard<std::mutex> lock(mJoinMutex);
   if (mStarted.load(std::memory_order_acquire)) {
      Con::errorf("Thread::start - the thread was already started");
      return false;
   }
   mStarted.store(true, std::memory_order_release);
   mAlive.store(true, std::memory_order_release);
   try {
      mThread = std::thread(&Thread::threadMain, this);
   } catch (const std::system_error& e) {
      mAlive.store(false, std::memory_order_release);
      Con::errorf("Thread::start - could not start a thread: %s", e.what());
      return false;
   }
   mId.store(mThread.get_id(), std::memory_order_release);
   return true;
}

bool Thread::join() {
   if (isCurrentThread()) {
      Con::errorf("Thread::join - a thread cannot join itself");
      return false;
   }
   std::lock_guard<std::mutex> lock(mJoinMutex);
   if (mThread.joinable()) {
      mThread.join();
      // Ids of ended threads are reused; a stale one would make isCurrentThread lie.
      mId.store(std::thread::id(), std::memory_order_release);
   }
   return true;
}

bool Thread::stop() {
   requestStop();
   return join();
}

std::thread::id Thread::getId() const {
   return mId.load(std::memory_order_acquire);
}

bool Thread::isCurrentThread() const {
   return mStarted.load(std::memory_order_acquire) && getId() == std::this_thread::get_id();
}

void Thread::run(void* arg) {
   if (mFunc)
      mFunc(arg);
}

void Thread::threadMain() {
   // start() stores the id after the thread exists; record it here too so the body sees it.
   mId.store(std::this_thread::get_id(), std::memory_order_release);
   try {
      run(mArg);
   } catch (const std::exception& e) {
      Con::errorf("Thread - the thread body failed: %s", e.what());
   } catch (...) {
      Con::errorf("Thread - the thread body failed");
   }
   if (!tOwnObjectDestroyed)
      mAlive.store(false, std::memory_order_release);
}
