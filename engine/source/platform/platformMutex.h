// A recursive mutex and its scoped lock. The owning thread may lock again (console callbacks
// re-enter code that already holds a lock); each lock needs its unlock.
//   Mutex m;  { MutexHandle h(m); ... }        // or: MutexHandle h; if (h.lock(&m, false)) ...
#pragma once

#include <mutex>

class Mutex {
public:
   Mutex() = default;
   Mutex(const Mutex&) = delete;
   Mutex& operator=(const Mutex&) = delete;

   // Blocking: waits and returns true. Non-blocking: true only when the lock was free.
   bool lock(bool block = true);
   void unlock();

private:
   std::recursive_mutex mMutex;
};

// Holds a Mutex locked for its lifetime (or from a successful lock() until unlock()).
class MutexHandle {
public:
   MutexHandle() = default;
   explicit MutexHandle(Mutex& mutex) { lock(&mutex, true); }
   ~MutexHandle() { unlock(); }
   MutexHandle(const MutexHandle&) = delete;
   MutexHandle& operator=(const MutexHandle&) = delete;

   // Releases a mutex held before, then locks `mutex`; false when not blocking and it was taken.
   bool lock(Mutex* mutex, bool block = true);
   void unlock();
   bool isLocked() const { return mMutex != nullptr; }

private:
   Mutex* mMutex = nullptr;
};
