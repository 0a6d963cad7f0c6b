// ITickable: something that takes part in the game's 32 ms ticks without being a game object (a
// physics world, say). Every live ITickable whose tick processing is on runs processTick once a
// tick; each frame then gets interpolateTick (how far into the tick the frame falls) and
// advanceTime (the frame's seconds). The main loop drives them before the game's process lists,
// so what they do in a tick is there when the game objects tick.
//   class Clock : public ITickable {
//      void processTick() override { ++ticks; }
//      void interpolateTick(F32) override {}
//      void advanceTime(F32) override {}
//   };
#pragma once

#include "platform/types.h"

class ITickable {
public:
   static constexpr U32 TickMs = 32;

   ITickable();
   virtual ~ITickable();
   ITickable(const ITickable&) = delete;
   ITickable& operator=(const ITickable&) = delete;

   virtual void processTick() = 0;
   // 1 at the start of a tick's span, falling to 0 at its end.
   virtual void interpolateTick(F32 delta) = 0;
   virtual void advanceTime(F32 timeDelta) = 0;

   // On from construction.
   void setProcessTicks(bool tick = true) { mProcessTick = tick; }
   bool isProcessingTicks() const { return mProcessTick; }

   // Runs every tick that falls in the next `ms` for every live ITickable, then the frame's
   // interpolation and time; true when a tick ran. Main thread only.
   static bool advanceTickables(U32 ms);
   static U32 getTickCount();

private:
   bool mProcessTick = true;
};
