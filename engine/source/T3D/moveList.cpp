#include "T3D/moveList.h"

#include "T3D/gameBase.h"
#include "T3D/gameConnection.h"
#include "core/bitStream.h"

#include <algorithm>

namespace {
constexpr U32 CountBits = 5;
constexpr U32 ChecksumMask = (1u << Move::ChecksumBits) - 1;
// The fewest bits a packed move takes (its flags): a count of moves larger than the bits left
// cannot be real.
constexpr U32 MinPackedMoveBits = 14;
// A queue on the server never holds more than this, whatever a client sends between two ticks.
constexpr U32 MaxServerQueue = 4 * MoveList::MaxMoveCredit;
// A demo's queue lengths: a client's queue holds MaxMoveQueueSize + 1 moves at most.
constexpr U32 MaxDemoQueue = MoveList::MaxMoveQueueSize + 1;
} // namespace

void MoveList::clear() {
   mLastMoveAck = mLastClientMove = mFirstMoveIndex = 0;
   std::fill(std::begin(mMoveCredit), std::end(mMoveCredit), MaxMoveCredit);
   mControlMismatch = false;
   for (auto& q : mQueues)
      q.clear();
}

// ---- the client ----------------------------------------------------------------------------------

bool MoveList::getNextMove(Move& out, U32 position) {
   if (position >= QueueCount || mQueues[position].size() > MaxMoveQueueSize)
      return false;
   out = MoveManager::collect(position);
   return true;
}

void MoveList::pushMove(const Move& m, U32 queue) {
   if (queue >= QueueCount)
      return;
   Move copy = m;
   copy.id = mFirstMoveIndex + static_cast<U32>(mQueues[queue].size());
   copy.sendCount = 0;
   mQueues[queue].push_back(copy);
}

void MoveList::collectMove() {
   if (mConnection->isPlayingDemo())
      return;
   for (U32 p = 0; p < QueueCount; ++p) {
      Move m;
      if (!getNextMove(m, p))
         continue;
      if (GameBase* control = mConnection->getControlObject())
         control->preprocessMove(&m);
      m.clamp();
      m.checksum = Move::ChecksumMismatch;
      pushMove(m, p);
      mConnection->recordDemoMove(mQueues[p].back());
   }
}

Move* MoveList::getMoves(U32 queue, U32& count) {
   count = 0;
   if (queue >= QueueCount)
      return nullptr;
   std::vector<Move>& q = mQueues[queue];
   if (mConnection->isConnectionToServer()) {
      // From the shared read position to the end of this queue.
      const U64 end = static_cast<U64>(mFirstMoveIndex) + q.size();
      if (mLastClientMove < mFirstMoveIndex || mLastClientMove >= end)
         return nullptr;
      count = static_cast<U32>(end - mLastClientMove);
      return q.data() + (mLastClientMove - mFirstMoveIndex);
   }
   count = static_cast<U32>(q.size());
   return q.data();
}

void MoveList::clearMoves(U32 count, U32 queue) {
   if (mConnection->isConnectionToServer()) {
      mLastClientMove += count;
      return;
   }
   if (queue >= QueueCount)
      return;
   std::vector<Move>& q = mQueues[queue];
   const U32 n = std::min<U32>(count, static_cast<U32>(q.size()));
   for (U32 i = 0; i < n; ++i)
      mControlMismatch = q[i].checksum == Move::ChecksumMismatch;
   q.erase(q.begin(), q.begin() + n);
}

bool MoveList::isBacklogged() const {
   if (!mConnection->isConnectionToServer())
      return false;
   const U32 held = static_cast<U32>(mQueues[0].size());
   return mLastClientMove - mFirstMoveIndex == held && held >= BacklogMoves;
}

void MoveList::clientWriteMovePacket(BitStream* s, U32& firstMove, U32& count) {
   const std::vector<Move>& q0 = mQueues[0];
   U32 offset = 0;
   while (offset < q0.size() && q0[offset].sendCount >= MaxMoveSends)
      ++offset;
   if (offset == q0.size() && offset != 0)
      --offset;   // the newest move always goes
   const U32 start = mLastMoveAck + offset;
   const U32 n = std::min<U32>(static_cast<U32>(q0.size()) - offset, MaxMoveCount);
   s->writeU32(start);
   s->writeInt(n, CountBits);
   Move prev;
   bool havePrev = false;
   for (U32 queue = 0; queue < QueueCount; ++queue) {
      std::vector<Move>& q = mQueues[queue];
      for (U32 i = 0; i < n; ++i) {
         // The queues hold equal numbers of moves; should one fall short, a null move keeps the
         // packet's layout rather than reading past the queue.
         const U32 place = offset + i;
         Move filler;
         Move& m = place < q.size() ? q[place] : filler;
         m.pack(s, havePrev ? &prev : nullptr);
         s->writeInt(m.checksum & ChecksumMask, Move::ChecksumBits);
         ++m.sendCount;
         prev = m;
         havePrev = true;
      }
   }
   firstMove = start;
   count = n;
}

void MoveList::movesDropped(U32 firstMove, U32 count) {
   for (std::vector<Move>& q : mQueues)
      for (U32 i = 0; i < count; ++i) {
         const U32 id = firstMove + i;
         if (id < mFirstMoveIndex || id - mFirstMoveIndex >= q.size())
            continue;
         Move& m = q[id - mFirstMoveIndex];
         if (m.sendCount)
            --m.sendCount;
      }
}

void MoveList::clientReadMovePacket(BitStream* s) {
   const U32 ack = s->readU32();
   if (!s->isValid())
      return;
   mLastMoveAck = ack < mFirstMoveIndex ? mFirstMoveIndex : ack;
   if (mLastMoveAck > mLastClientMove)
      mLastClientMove = mLastMoveAck;
   while (mFirstMoveIndex < mLastMoveAck) {
      if (!mQueues[0].empty()) {
         for (std::vector<Move>& q : mQueues)
            if (!q.empty())
               q.erase(q.begin());
         ++mFirstMoveIndex;
      } else {
         mFirstMoveIndex = mLastMoveAck;
      }
   }
}

// ---- the server ----------------------------------------------------------------------------------

Move* MoveList::takeMoves(U32 queue, U32& count) {
   count = 0;
   if (queue >= QueueCount)
      return nullptr;
   std::vector<Move>& q = mQueues[queue];
   const U32 n = std::min<U32>(mMoveCredit[queue], static_cast<U32>(q.size()));
   mMoveCredit[queue] -= n;
   q.resize(n);
   count = n;
   return q.data();
}

void MoveList::incMoveCredit(U32 n) {
   for (U32& c : mMoveCredit)
      c = std::min<U32>(c + n, MaxMoveCredit);
}

bool MoveList::serverReadMovePacket(BitStream* s) {
   U32 start = s->readU32();
   U32 count = s->readInt(CountBits);
   if (!s->isValid())
      return false;
   if (count > MaxMoveCount) {
      s->setError("more moves in a packet than a client may send");
      return false;
   }
   S32 skip = static_cast<S32>(mLastMoveAck - start);
   // Moves that start past the ones held leave a gap: the moves before them were lost, and the
   // client sends them again once it hears of the loss. Taking these now would lose those for
   // good, so they are read and set aside; the gap is filled first.
   const bool gap = skip < 0;
   if (gap) {
      skip = 0;
   } else {
      skip = std::min<S32>(skip, static_cast<S32>(count));
      start += static_cast<U32>(skip);
      count -= static_cast<U32>(skip);
   }
   Move prev;
   bool havePrev = false;
   for (std::vector<Move>& q : mQueues) {
      for (S32 i = 0; i < skip; ++i) {
         Move m;
         m.unpack(s, havePrev ? &prev : nullptr);
         m.checksum = s->readInt(Move::ChecksumBits);
         if (!s->isValid())
            return false;
         // A move already held: the client may have run it since, and now knows its checksum.
         const S64 place = static_cast<S64>(q.size()) - skip + i;
         if (place >= 0)
            q[static_cast<size_t>(place)].checksum = m.checksum;
         prev = m;
         havePrev = true;
      }
      for (U32 i = 0; i < count; ++i) {
         Move m;
         m.unpack(s, havePrev ? &prev : nullptr);
         m.checksum = s->readInt(Move::ChecksumBits);
         if (!s->isValid())
            return false;
         prev = m;
         havePrev = true;
         if (gap)
            continue;
         m.id = mLastMoveAck + i;
         q.push_back(m);
      }
      if (q.size() > MaxServerQueue)
         q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(q.size() - MaxServerQueue));
   }
   if (!gap)
      mLastMoveAck += count;
   return true;
}

void MoveList::serverWriteMovePacket(BitStream* s) const {
   s->writeU32(getAckValue());
}

// ---- demos ---------------------------------------------------------------------------------------

void MoveList::writeDemoStartBlock(BitStream* s) const {
   s->writeU32(mLastMoveAck);
   s->writeU32(mLastClientMove);
   s->writeU32(mFirstMoveIndex);
   for (const std::vector<Move>& q : mQueues) {
      s->writeU32(static_cast<U32>(q.size()));
      for (const Move& m : q)
         m.pack(s, nullptr);
   }
}

bool MoveList::readDemoStartBlock(BitStream* s) {
   mLastMoveAck = s->readU32();
   mLastClientMove = s->readU32();
   mFirstMoveIndex = s->readU32();
   for (std::vector<Move>& q : mQueues)
      q.clear();
   for (U32 queue = 0; queue < QueueCount && s->isValid(); ++queue) {
      const U32 length = s->readU32();
      if (length > MaxDemoQueue || static_cast<U64>(length) * MinPackedMoveBits > s->getBitsLeft()) {
         s->setError("a move queue longer than a client holds");
         return false;
      }
      for (U32 i = 0; i < length && s->isValid(); ++i) {
         Move m;
         m.unpack(s, nullptr);
         pushMove(m, queue);
      }
   }
   return s->isValid();
}
