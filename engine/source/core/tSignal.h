// Signals with ordered delegates: a subsystem exposes a Signal, listeners attach a Delegate with
// an order, trigger() calls them in ascending order (equal orders in the order they attached).
//   Signal<void(S32, S32)> resizeEvent;
//   resizeEvent.notify(this, &GuiCanvas::onResize);          // order 0.5
//   resizeEvent.notify(&logResize, 0.1f);                     // runs first
//   resizeEvent.trigger(w, h);
//   resizeEvent.remove(this, &GuiCanvas::onResize);
// A delegate removed while the signal is being triggered is not called afterwards, even in that
// same trigger; one added during a trigger is called from the next trigger on. Not thread-safe:
// a signal belongs to one thread (the main thread, for engine signals).
#pragma once

#include "platform/types.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Sig> class Delegate;

// A callable with an identity, so the same delegate can be found again to remove it. Made from
// a free function, an (object, member function) pair, or any callable with a key chosen by the
// caller (two keyed delegates are equal when their keys are).
template <typename... Args> class Delegate<void(Args...)> {
public:
   Delegate() = default;

   Delegate(void (*fn)(Args...)) : mStub(fn ? &freeStub : nullptr) { storeBytes(fn); }

   template <class T> Delegate(T* object, void (T::*method)(Args...)) : mObject(object), mStub(&memberStub<T>) {
      storeBytes(method);
   }
   template <class T>
   Delegate(const T* object, void (T::*method)(Args...) const)
      : mObject(const_cast<T*>(object)), mStub(&constMemberStub<T>) {
      storeBytes(method);
   }

   // Any callable (a lambda capturing what it needs); `key` identifies it for remove().
   template <class F> static Delegate fromCallable(const void* key, F&& callable) {
      Delegate d;
      d.mObject = const_cast<void*>(key);
      d.mStub = &callableStub;
      d.mCallable = std::make_shared<std::function<void(Args...)>>(std::forward<F>(callable));
      return d;
   }

   explicit operator bool() const { return mStub != nullptr; }

   void operator()(Args... args) const {
      if (mStub)
         mStub(*this, std::forward<Args>(args)...);
   }

   bool operator==(const Delegate& o) const {
      if (mStub != o.mStub || mObject != o.mObject)
         return false;
      return mStub == &callableStub || std::memcmp(mBytes, o.mBytes, sizeof(mBytes)) == 0;
   }
   bool operator!=(const Delegate& o) const { return !(*this == o); }

private:
   // Large enough for a member function pointer under every common ABI (two words).
   static constexpr size_t StorageSize = 2 * sizeof(void*);
   typedef void (*Stub)(const Delegate&, Args...);

   template <typename P> void storeBytes(P p) {
      static_assert(sizeof(P) <= StorageSize, "callable pointer too large for a delegate");
      static_assert(std::is_trivially_copyable_v<P>);
      std::memcpy(mBytes, &p, sizeof(P));
   }
   template <typename P> P loadBytes() const {
      P p;
      std::memcpy(&p, mBytes, sizeof(P));
      return p;
   }

   static void freeStub(const Delegate& d, Args... args) {
      d.template loadBytes<void (*)(Args...)>()(std::forward<Args>(args)...);
   }
   template <class T> static void memberStub(const Delegate& d, Args... args) {
      auto m = d.template loadBytes<void (T::*)(Args...)>();
      (static_cast<T*>(d.mObject)->*m)(std::forward<Args>(args)...);
   }
   template <class T> static void constMemberStub(const Delegate& d, Args... args) {
      auto m = d.template loadBytes<void (T::*)(Args...) const>();
      (static_cast<const T*>(d.mObject)->*m)(std::forward<Args>(args)...);
   }
   static void callableStub(const Delegate& d, Args... args) { (*d.mCallable)(std::forward<Args>(args)...); }

   void* mObject = nullptr;                               // the object of a member, or the key
   Stub mStub = nullptr;                                  // how to call; part of the identity
   alignas(void*) unsigned char mBytes[StorageSize] = {};  // the function or member pointer
   std::shared_ptr<std::function<void(Args...)>> mCallable;
};

template <typename Sig> class Signal;

template <typename... Args> class Signal<void(Args...)> {
public:
   typedef Delegate<void(Args...)> DelegateType;

   Signal() = default;
   // Copying a signal would copy its listeners, who only attached to the original.
   Signal(const Signal&) = delete;
   Signal& operator=(const Signal&) = delete;

   // Attaches `d` at `order` (lower runs first). A delegate already attached is not added twice.
   void notify(const DelegateType& d, F32 order = 0.5f) {
      if (!d || contains(d))
         return;
      auto entry = std::make_shared<Entry>(Entry{d, order, false});
      auto pos = std::upper_bound(mEntries.begin(), mEntries.end(), order,
                                  [](F32 o, const std::shared_ptr<Entry>& e) { return o < e->order; });
      mEntries.insert(pos, std::move(entry));
   }
   void notify(void (*fn)(Args...), F32 order = 0.5f) { notify(DelegateType(fn), order); }
   template <class T> void notify(T* obj, void (T::*method)(Args...), F32 order = 0.5f) {
      notify(DelegateType(obj, method), order);
   }
   template <class T> void notify(const T* obj, void (T::*method)(Args...) const, F32 order = 0.5f) {
      notify(DelegateType(obj, method), order);
   }

   void remove(const DelegateType& d) {
      for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
         if ((*it)->delegate == d) {
            (*it)->removed = true;
            mEntries.erase(it);
            return;
         }
      }
   }
   void remove(void (*fn)(Args...)) { remove(DelegateType(fn)); }
   template <class T> void remove(T* obj, void (T::*method)(Args...)) { remove(DelegateType(obj, method)); }
   template <class T> void remove(const T* obj, void (T::*method)(Args...) const) {
      remove(DelegateType(obj, method));
   }
   void removeAll() {
      for (auto& e : mEntries)
         e->removed = true;
      mEntries.clear();
   }

   bool contains(const DelegateType& d) const {
      for (const auto& e : mEntries)
         if (e->delegate == d)
            return true;
      return false;
   }
   bool isEmpty() const { return mEntries.empty(); }
   size_t size() const { return mEntries.size(); }

   // Calls every attached delegate in order. Arguments are passed on as given to each delegate,
   // so they should be values or references, not something a delegate could move from.
   void trigger(Args... args) {
      // A snapshot keeps iteration valid while delegates attach or detach; the flag makes a
      // detached delegate silent at once.
      std::vector<std::shared_ptr<Entry>> snapshot(mEntries);
      for (const auto& e : snapshot)
         if (!e->removed)
            e->delegate(args...);
   }

private:
   struct Entry {
      DelegateType delegate;
      F32 order;
      bool removed;
   };
   std::vector<std::shared_ptr<Entry>> mEntries;   // sorted by order, stable
};
