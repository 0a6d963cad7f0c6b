#include "T3D/gameProcess.h"

#include "T3D/gameBase.h"
#include "T3D/gameConnection.h"

#include <algorithm>

namespace {
// After a stall, at most this much game time is caught up at once; the rest is dropped.
constexpr SimTime kMaxCatchUpMs = 1000;
}

ProcessList* ProcessList::getServer() {
   static ProcessList list(true);
   return &list;
}

ProcessList* ProcessList::getClient() {
   static ProcessList list(false);
   return &list;
}

void ProcessList::addObject(GameBase* obj) {
   if (std::find(mObjects.begin(), mObjects.end(), obj) == mObjects.end())
      mObjects.push_back(obj);
   mDirty = true;
}

void ProcessList::removeObject(GameBase* obj) {
   mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), obj), mObjects.end());
   mDirty = true;
}

const std::vector<GameBase*>& ProcessList::getObjects() {
   if (mDirty)
      sort();
   return mObjects;
}

void ProcessList::sort() {
   // Each object comes after the one it processes after; otherwise the order of adding stays.
   std::vector<GameBase*> ordered;
   ordered.reserve(mObjects.size());
   std::vector<GameBase*> pending = mObjects;
   auto placed = [&](GameBase* o) { return std::find(ordered.begin(), ordered.end(), o) != ordered.end(); };
   auto inList = [&](GameBase* o) { return std::find(mObjects.begin(), mObjects.end(), o) != mObjects.end(); };
   for (GameBase* obj : pending) {
      std::vector<GameBase*> chain;
      for (GameBase* o = obj; o && inList(o) && !placed(o); o = o->mAfterObject) {
         if (std::find(chain.begin(), chain.end(), o) != chain.end())
            break;   // processAfter refuses cycles; never loop on one
         chain.push_back(o);
      }
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
         ordered.push_back(*it);
   }
   mObjects.swap(ordered);
   mDirty = false;
}

void ProcessList::tick() {
   if (mDirty)
      sort();
   // The client's controls become one move a tick, sent with the next packet.
   if (!mIsServer)
      if (GameConnection* toServer = GameConnection::getConnectionToServer())
         toServer->collectMove();
   // A copy: a tick may add or delete objects.
   std::vector<SimObjectPtr<GameBase>> objs(mObjects.begin(), mObjects.end());
   for (auto& p : objs) {
      GameBase* obj = p;
      if (!obj || obj->isRemoved() || !obj->isProcessingTick())
         continue;
      Move move;
      const Move* m = nullptr;
      if (GameConnection* client = obj->getControllingClient())
         if (client->getMoveList().getNextMove(move))
            m = &move;
      obj->processTick(m);
      if (GameBase* still = p)
         ++still->mTicksProcessed;
   }
   ++mTicks;
}

bool ProcessList::advanceTime(SimTime ms) {
   mAccumulated += std::min(ms, kMaxCatchUpMs);
   bool ran = false;
   while (mAccumulated >= TickMs) {
      tick();
      mAccumulated -= TickMs;
      ran = true;
   }
   // Positions of the last tick lie this far ahead of the time shown.
   mLastDelta = static_cast<F32>(TickMs - mAccumulated) / static_cast<F32>(TickMs);
   if (!mIsServer || ran) {
      std::vector<SimObjectPtr<GameBase>> objs(mObjects.begin(), mObjects.end());
      for (auto& p : objs)
         if (GameBase* obj = p) {
            if (!mIsServer)
               obj->interpolateTick(mLastDelta);
            obj->advanceTime(static_cast<F32>(ms) / 1000.0f);
         }
   }
   return ran;
}
