#include "T3D/gameProcess.h"

#include "T3D/gameBase.h"
#include "T3D/gameConnection.h"
#include "sim/simObjectPtr.h"

#include <algorithm>

namespace {
// After a stall, at most this much game time is caught up at once; the rest is dropped.
constexpr SimTime kMaxCatchUpMs = 1000;
constexpr U32 ChecksumMask = (1u << Move::ChecksumBits) - 1;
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

void ProcessList::tickClientObject(GameBase* obj) {
   GameConnection* client = obj->getControllingClient();
   if (client && client->getControlObject() == obj) {
      // The control object runs one move a tick, the first the client has not run yet.
      U32 count = 0;
      Move* moves = client->getMoveList().getMoves(0, count);
      if (!count)
         return;
      Move m = *moves;
      SimObjectPtr<GameConnection> conn(client);
      obj->processTick(&m);
      if (!conn)
         return;
      if (conn->getControlObject() == obj) {
         U32 again = 0;
         if (Move* first = conn->getMoveList().getMoves(0, again); again)
            first->checksum = obj->getPacketDataChecksum(conn) & ChecksumMask;
      }
      conn->getMoveList().clearMoves(1, 0);
      return;
   }
   if (client) {
      if (S32 slot = client->findSlaveSlot(obj); slot >= 0) {
         // A slave runs the move at the shared read position of its queue; only the control
         // object's tick moves that position on.
         const U32 queue = static_cast<U32>(slot) + 1;
         U32 count = 0;
         Move* moves = client->getMoveList().getMoves(queue, count);
         if (!count)
            return;
         Move m = *moves;
         SimObjectPtr<GameConnection> conn(client);
         obj->processTick(&m);
         if (conn && obj->getControllingClient()) {
            U32 again = 0;
            if (Move* first = conn->getMoveList().getMoves(queue, again); again)
               first->checksum = obj->getPacketDataChecksum(conn) & ChecksumMask;
         }
         if (conn)
            conn->getMoveList().clearMoves(0, queue);
         return;
      }
   }
   obj->processTick(nullptr);
}

void ProcessList::tickServerObject(GameBase* obj) {
   GameConnection* client = obj->getControllingClient();
   S32 slot = -1;
   const bool isControl = client && client->getControlObject() == obj;
   if (client && !isControl)
      slot = client->findSlaveSlot(obj);
   if (!isControl && slot < 0) {
      obj->processTick(nullptr);
      return;
   }
   const U32 queue = isControl ? 0 : static_cast<U32>(slot) + 1;
   U32 count = 0;
   Move* taken = client->getMoveList().takeMoves(queue, count);
   // Copies: a tick's scripts may change the queue.
   std::vector<Move> moves(taken, taken + count);
   SimObjectPtr<GameConnection> conn(client);
   SimObjectPtr<GameBase> self(obj);
   U32 ran = 0;
   for (; ran < count && self; ++ran) {
      // The control object stops when it is no longer controlled; a slave runs all it was given.
      if (isControl && (!conn || conn->getControlObject() != obj))
         break;
      self->processTick(&moves[ran]);
      if (!self || !conn)
         continue;
      const bool stillThere = isControl ? conn->getControlObject() == obj : conn->findSlaveSlot(obj) == slot;
      if (stillThere && (obj->getPacketDataChecksum(conn) & ChecksumMask) != moves[ran].checksum) {
         std::vector<Move>& q = conn->getMoveList().getQueue(queue);
         if (ran < q.size())
            q[ran].checksum = Move::ChecksumMismatch;
      }
   }
   if (conn)
      conn->getMoveList().clearMoves(isControl ? ran : count, queue);
}

void ProcessList::tick() {
   if (mDirty)
      sort();
   // The client's controls become one move per position a tick, sent with the next packet; a
   // demo being played gives the recorded packets and moves of the tick instead.
   if (!mIsServer)
      if (GameConnection* toServer = GameConnection::getConnectionToServer()) {
         if (toServer->isPlayingDemo())
            toServer->playDemoTick();
         else
            toServer->collectMove();
      }
   // A copy: a tick may add or delete objects.
   std::vector<SimObjectPtr<GameBase>> objs(mObjects.begin(), mObjects.end());
   for (auto& p : objs) {
      GameBase* obj = p;
      if (!obj || obj->isRemoved() || !obj->isProcessingTick())
         continue;
      if (mIsServer)
         tickServerObject(obj);
      else
         tickClientObject(obj);
      if (GameBase* still = p)
         ++still->mTicksProcessed;
   }
   if (mIsServer)
      if (SimGroup* clients = Sim::getClientGroup()) {
         std::vector<SimObjectPtr<GameConnection>> conns;
         for (SimObject* o : *clients)
            if (auto* c = dynamic_cast<GameConnection*>(o))
               conns.emplace_back(c);
         for (auto& c : conns)
            if (GameConnection* conn = c)
               conn->serverTickDone();
      }
   ++mTicks;
}

bool ProcessList::advanceTime(SimTime ms) {
   // A client too far ahead of the server waits for it: its time does not advance.
   if (!mIsServer)
      if (GameConnection* toServer = GameConnection::getConnectionToServer())
         if (toServer->getMoveList().isBacklogged())
            return false;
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
