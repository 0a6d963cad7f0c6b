// ProcessList: the game objects of one side that tick. Time is cut into 32 ms ticks; each tick
// every object runs processTick in list order (an object told to processAfter another runs after
// it). An object a client controls (its control object or a slave) runs that client's moves: on
// the server every move that arrived (as many as the client's credit allows), on the client the
// next move not yet run; an object nobody controls ticks without a move. Between ticks the client side
// interpolates (interpolateTick) and every object advances its animation (advanceTime).
//   ProcessList::getServer()->advanceTime(elapsedMs);
#pragma once

#include "sim/sim.h"

#include <vector>

class GameBase;

class ProcessList {
public:
   static constexpr U32 TickMs = 32;
   static constexpr F32 TickSec = TickMs / 1000.0f;

   explicit ProcessList(bool isServer) : mIsServer(isServer) {}

   static ProcessList* getServer();
   static ProcessList* getClient();

   void addObject(GameBase* obj);
   void removeObject(GameBase* obj);
   // Re-sorts after processAfter changed.
   void markDirty() { mDirty = true; }

   // Runs every tick that falls in the next `ms`; true when at least one ran.
   bool advanceTime(SimTime ms);
   U32 getTickCount() const { return mTicks; }
   // How far into the current tick the time is, 0..1 (what the client interpolates by).
   F32 getLastInterpDelta() const { return mLastDelta; }
   const std::vector<GameBase*>& getObjects();
   bool isServer() const { return mIsServer; }

private:
   void sort();
   void tick();
   // An object's tick with the moves of the client that controls it, if any.
   void tickClientObject(GameBase* obj);
   void tickServerObject(GameBase* obj);

   bool mIsServer;
   bool mDirty = false;
   std::vector<GameBase*> mObjects;
   SimTime mAccumulated = 0;
   U32 mTicks = 0;
   F32 mLastDelta = 0.0f;
};
