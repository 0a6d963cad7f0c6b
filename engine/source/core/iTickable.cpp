#include "core/iTickable.h"

#include <algorithm>
#include <vector>

namespace {
// After a stall, at most this much time is caught up at once (as the process lists do).
constexpr U32 kMaxCatchUpMs = 1000;

struct TickState {
   std::vector<ITickable*> list;
   U32 accumulated = 0;
   U32 ticks = 0;
   bool walking = false;   // entries of the list may be nulled, not erased, while it is walked
};

TickState& state() {
   static TickState s;
   return s;
}

// Calls `fn` on every live entry; an entry that goes meanwhile is skipped.
template <typename Fn> void forEachLive(Fn fn) {
   TickState& s = state();
   const bool outer = !s.walking;
   s.walking = true;
   for (size_t i = 0; i < s.list.size(); ++i)
      if (ITickable* t = s.list[i])
         fn(t);
   if (outer) {
      s.walking = false;
      s.list.erase(std::remove(s.list.begin(), s.list.end(), nullptr), s.list.end());
   }
}
} // namespace

ITickable::ITickable() {
   state().list.push_back(this);
}

ITickable::~ITickable() {
   TickState& s = state();
   auto it = std::find(s.list.begin(), s.list.end(), this);
   if (it == s.list.end())
      return;
   if (s.walking)
      *it = nullptr;
   else
      s.list.erase(it);
}

bool ITickable::advanceTickables(U32 ms) {
   TickState& s = state();
   s.accumulated += std::min(ms, kMaxCatchUpMs);
   bool ran = false;
   while (s.accumulated >= TickMs) {
      s.accumulated -= TickMs;
      ++s.ticks;
      ran = true;
      forEachLive([](ITickable* t) {
         if (t->isProcessingTicks())
            t->processTick();
      });
   }
   const F32 delta = static_cast<F32>(TickMs - s.accumulated) / static_cast<F32>(TickMs);
   forEachLive([&](ITickable* t) {
      t->interpolateTick(delta);
      t->advanceTime(static_cast<F32>(ms) / 1000.0f);
   });
   return ran;
}

U32 ITickable::getTickCount() {
   return state().ticks;
}
