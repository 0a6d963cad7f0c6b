#include "platform/platformMutex.h"

bool Mutex::lock(bool block) {
   if (block) {
      mMutex.lock();
      return true;
   }
   return mMutex.try_lock();
}

void Mutex::unlock() {
   mMutex.unlock();
}

bool MutexHandle::lock(Mutex* mutex, bool block) {
   unlock();
   if (!mutex || !mutex->lock(block))
      return false;
   mMutex = mutex;
   return true;
}

void MutexHandle::unlock() {
   if (mMutex) {
      mMutex->unlock();
      mMutex = nullptr;
   }
}
