// The one process-wide instance of T, made on first use from whichever thread asks first and
// kept until the process ends.
//   TorqueTuio* t = TorqueTuio::getInstance();
#pragma once

#include <atomic>
#include <mutex>

template <typename T> class TuioSingleton {
public:
   // Creates the instance when there is none. Safe from any thread: concurrent first calls all
   // get the same object.
   static T* getInstance() {
      if (T* p = sInstance.load(std::memory_order_acquire))
         return p;
      std::lock_guard<std::mutex> g(sCreateMutex);
      T* p = sInstance.load(std::memory_order_relaxed);
      if (!p) {
         p = new T;
         sInstanceBase = p;
         sInstance.store(p, std::memory_order_release);
      }
      return p;
   }
   // Whether the instance exists, without making it.
   static bool hasInstance() { return sInstance.load(std::memory_order_acquire) != nullptr; }

protected:
   TuioSingleton() = default;
   // Another object of T going (one made directly, not through getInstance) leaves the
   // instance alone.
   virtual ~TuioSingleton() {
      std::lock_guard<std::mutex> g(sCreateMutex);
      if (sInstanceBase == this) {
         sInstance.store(nullptr, std::memory_order_release);
         sInstanceBase = nullptr;
      }
   }

private:
   static inline std::atomic<T*> sInstance{nullptr};
   static inline std::mutex sCreateMutex;
   // The instance seen as this base, so the destructor can recognise it without a cast of the
   // half-destroyed object.
   static inline const TuioSingleton* sInstanceBase = nullptr;   // guarded by sCreateMutex
};
