// A counting semaphore with a ceiling: acquire takes one unit (waiting, optionally with a
// timeout), release gives units back but never lifts the count above the maximum.
//   Semaphore frames(0, 1);  producer: frames.release();  consumer: frames.acquire(true, 100);
#pragma once

#include "platform/types.h"

#include <condition_variable>
#include <mutex>

class Semaphore {
public:
   explicit Semaphore(S32 initialCount = 1, S32 maxCount = 1);
   Semaphore(const Semaphore&) = delete;
   Semaphore& operator=(const Semaphore&) = delete;

   // Takes one unit. Not blocking: only if one is there now. Blocking: waits for one, at most
   // `timeoutMs` when it is not negative. True when a unit was taken.
   bool acquire(bool block = true, S32 timeoutMs = -1);
   // Gives back `count` units (the count stops at the maximum) and wakes waiters.
   void release(S32 count = 1);
   S32 getCount() const;
   S32 getMaxCount() const { return mMaxCount; }

private:
   mutable std::mutex mMutex;
   std::condition_variable mCond;
   S32 mCount;
   S32 mMaxCount;
};
