#include "platform/platformSemaphore.h"

#include "console/console.h"

#include <algorithm>
#include <chrono>

Semaphore::Semaphore(S32 initialCount, S32 maxCount) {
   if (maxCount < 1) {
      Con::errorf("Semaphore - maximum count %d raised to 1", maxCount);
      maxCount = 1;
   }
   mMaxCount = maxCount;
   mCount = std::clamp(initialCount, 0, maxCount);
}

bool Semaphore::acquire(bool block, S32 timeoutMs) {
   std::unique_lock<std::mutex> lock(mMutex);
   auto available = [this] { return mCount > 0; };
   if (!available()) {
      if (!block)
         return false;
      if (timeoutMs < 0)
         mCond.wait(lock, available);
      else if (!mCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), available))
         return false;
   }
   --mCount;
   return true;
}

void Semaphore::release(S32 count) {
   if (count <= 0)
      return;
   {
      std::lock_guard<std::mutex> lock(mMutex);
      mCount = static_cast<S32>(std::min<S64>(static_cast<S64>(mCount) + count, mMaxCount));
   }
   mCond.notify_all();
}

S32 Semaphore::getCount() const {
   std::lock_guard<std::mutex> lock(mMutex);
   return mCount;
}
