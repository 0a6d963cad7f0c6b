// GameConnection's part of each packet (the layout is in gameConnection.h), its delivery
// notices, the per-tick move work and the demo blocks.
#include "T3D/gameConnection.h"

#include "T3D/gameBase.h"
#include "T3D/shapeBase.h"
#include "console/console.h"
#include "sim/netDemo.h"
#include "sim/netObject.h"

namespace {
constexpr U32 GhostBits = NetConnection::GhostIdBitSize;
} // namespace

// writePacket and packetDropped cast the notify they are given straight to GamePacketNotify, so
// the object made here must be of that type or derived from it.
std::unique_ptr<NetConnection::PacketNotify> GameConnection::allocNotify() {
   return std::make_unique<GamePacketNotify>();
}

// A negative result is the only guard its callers have: writeServerPacket asks for the control
// object and the slaves without testing them for null, and uses the pointer once the index is 0 or
// more.
S32 GameConnection::getKnownGhostIndex(GameBase* obj) const {
   return getAckedGhostIndex(obj);
}

// ---- writing ----------------------------------------------------------------------------------------

void GameConnection::writePacket(BitStream* s, PacketNotify* notify) {
   auto* n = static_cast<GamePacketNotify*>(notify);
   if (isConnectionToServer()) {
      mMoveList.clientWriteMovePacket(s, n->firstMove, n->moveCount);
      if (n->moveCount)
         n->hasContent = true;
   } else {
      writeServerPacket(s, n);
   }
   Parent::writePacket(s, notify);
}

void GameConnection::writeServerPacket(BitStream* s, GamePacketNotify* n) {
   // Kept to compare with the last ack written: a packet with nothing else new counts as having
   // content only when the ack changed.
   const U32 ack = mMoveList.getAckValue();
   mMoveList.serverWriteMovePacket(s);
   if (ack != mLastAckWritten) {
      mLastAckWritten = ack;
      n->hasContent = true;
   }

   // The selected object, when it changed.
   if (s->writeFlag(mSelectedChanged)) {
      ShapeBase* sel = mSelectedObject;
      if (s->writeFlag(sel != nullptr)) {
         // Up to three flags go out here: the selection changed, there is one, its ghost is known.
         // The index follows only the third, and readServerPacket reads the same chain, so neither
         // side can change alone.
         const S32 index = getKnownGhostIndex(sel);
         if (s->writeFlag(index >= 0))
            s->writeInt(static_cast<U32>(index), GhostBits);
      }
      // Cleared on writing, before delivery is known; selectedSent lets packetDropped raise it
      // again if this packet is lost.
      mSelectedChanged = false;
      n->selectedSent = true;
      n->hasContent = true;
   }

   // The control object: its ghost, and its data when the client's result differed.
   GameBase* control = mControlObject;
   const S32 controlIndex = getKnownGhostIndex(control);
   if (s->writeFlag(controlIndex >= 0)) {
      s->writeInt(static_cast<U32>(controlIndex), GhostBits);
      // Both requests are cleared only inside this branch, so a mismatch or a forced send that
      // comes up while the ghost is unknown stays pending until a packet carries the data.
      if (s->writeFlag(mMoveList.isMismatch() || mControlForceData)) {
         control->writePacketData(this, s);
         mMoveList.clearMismatch();
         mControlForceData = false;
         n->hasContent = true;
      }
   }

   // The slaves, each with its data.
   for (U32 i = 0; i < SlaveCount; ++i) {
      // Unlike the control object's, a slave's data goes into each packet in which its ghost is
      // known, mismatch or not. The slot number is not written; the reader takes it from the
      // flag's place in the sequence.
      GameBase* slave = mSlaveObjects[i];
      const S32 index = getKnownGhostIndex(slave);
      if (s->writeFlag(index >= 0)) {
         s->writeInt(static_cast<U32>(index), GhostBits);
         slave->writePacketData(this, s);
         n->hasContent = true;
      }
   }
}

// ---- reading ----------------------------------------------------------------------------------------

void GameConnection::readPacket(BitStream* s) {
   if (isConnectionToServer()) {
      readServerPacket(s);
   } else if (!mMoveList.serverReadMovePacket(s)) {
      if (s->isValid())
         s->setError("bad moves");
      // After a failed move block the read position means nothing, so the parent's part is not
      // tried. An error the stream already holds is kept rather than replaced by the general one.
      return;
   }
   if (s->isValid())
      Parent::readPacket(s);
}

void GameConnection::readServerPacket(BitStream* s) {
   mMoveList.clientReadMovePacket(s);

   if (s->readFlag()) {
      ShapeBase* sel = nullptr;
      // The second && operand is read only when the first flag was set, just as the writer wrote
      // it. Reading both regardless would shift all the bits that follow.
      if (s->readFlag() && s->readFlag()) {
         const U32 index = s->readInt(GhostBits);
         sel = dynamic_cast<ShapeBase*>(resolveGhost(static_cast<S32>(index)));
         if (!sel && s->isValid()) {
            readError(*s, "a selected object that names no shape ghost (" + std::to_string(index) + ")");
            return;
         }
      }
      if (!sel)
         clearSelectedObject();
      else if (sel != mSelectedObject.get())
         setSelectedObject(sel);
   }

   GameBase* control = nullptr;
   if (s->readFlag()) {
      const U32 index = s->readInt(GhostBits);
      control = dynamic_cast<GameBase*>(resolveGhost(static_cast<S32>(index)));
      if (!control) {
         if (s->isValid())
            readError(*s, "a control object that names no game ghost (" + std::to_string(index) + ")");
         return;
      }
      setClientControlObject(control);
      if (s->readFlag()) {
         control->readPacketData(this, s);
         if (!s->isValid())
            return;
         // The server's word on where the control object stands after the moves it ran: the
         // moves since then run again on top of it.
         mMoveList.resetClientMoves();
         catchUp();
      }
   } else {
      setClientControlObject(nullptr);
   }

   for (U32 i = 0; i < SlaveCount && s->isValid(); ++i) {
      if (s->readFlag()) {
         const U32 index = s->readInt(GhostBits);
         GameBase* slave = dynamic_cast<GameBase*>(resolveGhost(static_cast<S32>(index)));
         if (!slave) {
            // Its data cannot be read without the object: the rest of the packet is lost to us.
            if (s->isValid())
               readError(*s, "slave " + std::to_string(i) + " names no game ghost (" + std::to_string(index) + ")");
            return;
         }
         setSlaveObject(i, slave);
         slave->readPacketData(this, s);
      } else if (GameBase* old = mSlaveObjects[i]) {
         // A 0 flag empties the slot: the old slave is released from this client before the
         // pointer to it goes.
         old->setControllingClient(nullptr);
         mSlaveObjects[i] = nullptr;
      }
   }
}

// ---- notices ----------------------------------------------------------------------------------------

void GameConnection::packetReceived(PacketNotify* notify) {
   Parent::packetReceived(notify);
}

void GameConnection::packetDropped(PacketNotify* notify) {
   auto* n = static_cast<GamePacketNotify*>(notify);
   // In this file only the client's branch of writePacket fills the move range and only
   // writeServerPacket sets selectedSent, so one function can serve both ends.
   if (n->moveCount)
      mMoveList.movesDropped(n->firstMove, n->moveCount);
   // The client never learnt the selection: it goes again (whatever it is now).
   if (n->selectedSent)
      mSelectedChanged = true;
   Parent::packetDropped(notify);
}

// ---- ticks ------------------------------------------------------------------------------------------

void GameConnection::collectMove() {
   if (isPlayingDemo())
      return;
   // The tick mark is written before the move is collected. A failed write ends the recording
   // only; the move below is still collected and play goes on.
   if (DemoWriter* w = getDemoWriter(); w && !w->writeTick()) {
      Con::errorf("GameConnection: recording stopped - %s", w->getError().c_str());
      stopDemoRecord();
   }
   mMoveList.collectMove();
}

void GameConnection::recordDemoMove(const Move& m) {
   DemoWriter* w = getDemoWriter();
   if (!w)
      return;
   // The record gets a stream of its own because a block is handed to the writer whole. onDemoMove
   // reads it back with readRecord, so the two record formats must stay in step.
   BitStream s;
   m.writeRecord(&s);
   if (!w->writeBits(DemoBlock::Move, s)) {
      Con::errorf("GameConnection: recording stopped - %s", w->getError().c_str());
      stopDemoRecord();
   }
}

void GameConnection::serverTickDone() {
   // ProcessList::tick calls this once the server's objects have ticked, so the new credit counts
   // from the next tick. Queue 0 is the control object's and queue k belongs to slave slot k - 1.
   mMoveList.incMoveCredit(1);
   // Moves for an object that is not there are dropped, so they never pile up.
   if (!mControlObject)
      mMoveList.clearQueue(0);
   for (U32 k = 1; k < MoveList::QueueCount; ++k)
      if (!mSlaveObjects[k - 1])
         mMoveList.clearQueue(k);
}

void GameConnection::catchUp() {
   GameBase* control = mControlObject;
   if (!control)
      return;
   // The moves the control object has not run yet since the reset. If 5 are waiting, all 5 run at
   // once here and clearMoves then marks 5 as run, so the next client tick goes on with the sixth.
   U32 count = 0;
   Move* moves = mMoveList.getMoves(0, count);
   // Copies: a tick may change the queue.
   std::vector<Move> replay(moves, moves + count);
   // A tick can delete the object, which empties this pointer and ends the loop. The whole count
   // is cleared even then.
   SimObjectPtr<GameBase> ptr(control);
   for (const Move& m : replay) {
      if (!ptr)
         break;
      ptr->processTick(&m);
   }
   mMoveList.clearMoves(count, 0);
}

// ---- demos ------------------------------------------------------------------------------------------

void GameConnection::writeDemoStartBlock(BitStream* s) {
   Parent::writeDemoStartBlock(s);
   GameBase* control = mControlObject;
   const S32 controlIndex = getGhostIndex(control);
   // Written as a plain signed number, where -1 means no object, instead of a packet's flag and
   // GhostBits. The control object's data follows only an index of 0 or more.
   s->writeS32(controlIndex);
   if (controlIndex >= 0)
      control->writePacketData(this, s);
   for (U32 i = 0; i < SlaveCount; ++i)
      s->writeS32(getGhostIndex(mSlaveObjects[i]));
   mMoveList.writeDemoStartBlock(s);
}

bool GameConnection::readDemoStartBlock(BitStream* s) {
   if (!Parent::readDemoStartBlock(s))
      return false;
   // A ghost index from a file is checked like one from a server.
   auto ghostAt = [&](S32 index, const char* what) -> GameBase* {
      // Only -1 stands for no object. Any other index outside the range, such as -2 or
      // MaxGhostCount, fails the test below and puts an error on the stream, which makes the whole
      // start block fail.
      if (index == -1 || !s->isValid())
         return nullptr;
      GameBase* obj = index >= 0 && static_cast<U32>(index) < MaxGhostCount
                         ? dynamic_cast<GameBase*>(resolveGhost(index))
                         : nullptr;
      if (!obj)
         readError(*s, std::string("the demo's ") + what + " names no game ghost (" + std::to_string(index) + ")");
      return obj;
   };
   const S32 controlIndex = s->readS32();
   if (GameBase* control = ghostAt(controlIndex, "control object")) {
      setClientControlObject(control);
      control->readPacketData(this, s);
   }
   for (U32 i = 0; i < SlaveCount && s->isValid(); ++i)
      if (GameBase* slave = ghostAt(s->readS32(), "slave"))
         setSlaveObject(i, slave);
   if (!s->isValid())
      return false;
   return mMoveList.readDemoStartBlock(s);
}

bool GameConnection::playDemoTick() {
   // Must be reset before the tick's blocks are played, since onDemoMove counts its queue from
   // here.
   mDemoMoveIndex = 0;
   return advanceDemoTick();
}

void GameConnection::onDemoMove(BitStream* s) {
   // A tick's blocks hold one move per position, in position order.
   const U32 queue = mDemoMoveIndex++;
   if (queue >= MoveList::QueueCount)
      return;
   Move m;
   if (m.readRecord(s))
      mMoveList.pushMove(m, queue);
}

void GameConnection::onDemoPlaybackDone() {
   // The script callback may delete this connection, so the parent's step runs only if it still
   // exists.
   SimObjectPtr<GameConnection> self(this);
   Con::executef(this, "demoPlaybackComplete");
   if (self)
      Parent::onDemoPlaybackDone();
}
