// MoveList: a game connection's eight move queues and the numbers that keep them in step between
// a client and the server. Queue 0 holds the moves of the control object, queue k (1 to 7) those
// of the object in slave slot k - 1. On the client the eight queues fill and empty together: a
// move is made for each position every tick and stays until the server acknowledges it; the
// server takes as many moves a tick as its credit allows and acknowledges what it has run.
//
// Three numbers are shared by all queues: the last acknowledged move, the client's read position
// (the moves before it have been run on the client) and the number of the first move the client
// still holds. A move's number is its place in its queue plus that first number.
//
// The move packet, client to server:
//   32  start: the number of the first move sent
//   5   count: moves per queue (at most MaxMoveCount)
//   then for queues 0 to 7, count moves each: the move packed against the one written before it
//   (the first against none, the first of a queue against the last of the queue before), and 16
//   bits of its checksum.
// Server to client: 32 bits, the number of the first move it has not yet run. A move goes in at
// most MaxMoveSends packets, less those known to be lost, so it goes again until it arrives; the
// server takes no move past one it lacks.
#pragma once

#include "T3D/moveManager.h"

#include <vector>

class BitStream;
class GameConnection;

class MoveList {
public:
   static constexpr U32 QueueCount = MoveManager::PositionCount;
   // A queue holding more than this gets no new move (the client waits for the server).
   static constexpr U32 MaxMoveQueueSize = 45;
   // Moves per queue in one packet, and the most the server runs in one tick.
   static constexpr U32 MaxMoveCount = 30;
   static constexpr U32 MaxMoveCredit = 30;
   // A move goes in at most this many packets (unless it is the newest), less those known lost.
   static constexpr U32 MaxMoveSends = 4;
   // The client waits (skips ticks) once this many moves it has run are unacknowledged.
   static constexpr U32 BacklogMoves = 30;

   explicit MoveList(GameConnection* conn) : mConnection(conn) {}

   // ---- the client ----
   // The move of `position` from its input variables; false when its queue is full.
   bool getNextMove(Move& out, U32 position);
   // One move for each position (not while a demo plays), recorded when a demo is recorded.
   void collectMove();
   // Appends a move, numbered after the queue's last.
   void pushMove(const Move& m, U32 queue);
   // Moves at or after the read position; their count in `count`.
   Move* getMoves(U32 queue, U32& count);
   // Client: advances the read position by `count` (whichever queue); server: removes `count`
   // moves from the front of `queue` (the last one decides the control mismatch).
   void clearMoves(U32 count, U32 queue);
   // Back to the first unacknowledged move, so the control object replays what followed.
   void resetClientMoves() { mLastClientMove = mLastMoveAck; }
   bool isBacklogged() const;
   void clientWriteMovePacket(BitStream* stream, U32& firstMove, U32& count);
   void clientReadMovePacket(BitStream* stream);
   // A packet that carried moves [firstMove, firstMove + count) was lost: they may go again.
   void movesDropped(U32 firstMove, U32 count);

   // ---- the server ----
   // Takes the moves a tick may run from `queue` (up to its credit; those beyond are dropped).
   Move* takeMoves(U32 queue, U32& count);
   // Every credit rises by `n` (at most MaxMoveCredit).
   void incMoveCredit(U32 n);
   void clearQueue(U32 queue) { mQueues[queue].clear(); }
   bool serverReadMovePacket(BitStream* stream);
   void serverWriteMovePacket(BitStream* stream) const;
   U32 getAckValue() const { return mLastMoveAck - static_cast<U32>(mQueues[0].size()); }
   bool isMismatch() const { return mControlMismatch; }
   void clearMismatch() { mControlMismatch = false; }

   // ---- both ----
   U32 getQueueLength(U32 queue) const { return static_cast<U32>(mQueues[queue].size()); }
   const std::vector<Move>& getQueue(U32 queue) const { return mQueues[queue]; }
   std::vector<Move>& getQueue(U32 queue) { return mQueues[queue]; }
   U32 getMoveCredit(U32 queue) const { return mMoveCredit[queue]; }
   U32 getLastMoveAck() const { return mLastMoveAck; }
   U32 getLastClientMove() const { return mLastClientMove; }
   U32 getFirstMoveIndex() const { return mFirstMoveIndex; }
   void clear();
   // Demos: the three numbers, then each queue's length and moves.
   void writeDemoStartBlock(BitStream* stream) const;
   bool readDemoStartBlock(BitStream* stream);

private:
   GameConnection* mConnection;
   U32 mLastMoveAck = 0;
   U32 mLastClientMove = 0;
   U32 mFirstMoveIndex = 0;
   U32 mMoveCredit[QueueCount] = {MaxMoveCredit, MaxMoveCredit, MaxMoveCredit, MaxMoveCredit,
                                  MaxMoveCredit, MaxMoveCredit, MaxMoveCredit, MaxMoveCredit};
   bool mControlMismatch = false;
   std::vector<Move> mQueues[QueueCount];
};
