// A pointer to a registered object that becomes null when the object is deleted. Main thread only.
#pragma once

#include "sim/simObject.h"

template <class T> class SimObjectPtr {
public:
   SimObjectPtr() = default;
   SimObjectPtr(T* p) { set(p); }
   SimObjectPtr(const SimObjectPtr& o) { set(o.get()); }
   SimObjectPtr& operator=(const SimObjectPtr& o) { set(o.get()); return *this; }
   SimObjectPtr& operator=(T* p) { set(p); return *this; }
   ~SimObjectPtr() { set(nullptr); }

   T* get() const { return static_cast<T*>(mObj); }
   T* operator->() const { return get(); }
   T& operator*() const { return *get(); }
   operator T*() const { return get(); }
   bool isNull() const { return mObj == nullptr; }

private:
   void set(T* p) {
      if (mObj == p)
         return;
      if (mObj)
         mObj->unregisterReference(&mObj);
      mObj = p;
      if (mObj)
         mObj->registerReference(&mObj);
   }
   SimObject* mObj = nullptr;
};
