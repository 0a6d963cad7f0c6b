// Moves: what a client's controls ask of the object it controls in one 32 ms tick. The client
// collects one move per tick from the move input variables ($mvForwardAction, $mvYaw, ...),
// sends them to the server, and both process them in order.
#pragma once

#include "core/bitStream.h"
#include "platform/types.h"

#include <deque>

struct Move {
   static constexpr S32 MaxTriggerKeys = 6;

   // Sent quantised: x/y/z as -1..1 in 6 bits each step of 1/16, angles as 16-bit fractions of
   // a full turn.
   S32 px = 16, py = 16, pz = 16;
   U32 pyaw = 0, ppitch = 0, proll = 0;
   F32 x = 0, y = 0, z = 0;
   F32 yaw = 0, pitch = 0, roll = 0;   // radians
   U32 id = 0;
   bool freeLook = false;
   bool trigger[MaxTriggerKeys] = {};

   // Sets the quantised values from the floats and the floats back from them, so both ends see
   // the same move.
   void clamp();
   void unclamp();
   // Only what changed from `prev` travels.
   void pack(BitStream* stream, const Move* prev = nullptr) const;
   void unpack(BitStream* stream, const Move* prev = nullptr);
   bool operator==(const Move& o) const;
};

extern const Move NullMove;

// The move input variables scripts bind keys to.
namespace MoveManager {
void init();
// A move from the current input variables (then the per-tick variables are cleared).
Move collect();
} // namespace MoveManager

// A connection's queue of moves. The client pushes a move each tick and keeps those the server
// has not acknowledged; the server takes them in order, one per tick of the controlled object.
class MoveList {
public:
   static constexpr U32 MaxMoveQueueSize = 45;
   static constexpr U32 MaxMoveCount = 30;   // moves one packet carries at most

   void pushMove(const Move& m);
   // The next move to process, removed from the queue; false when none is waiting.
   bool getNextMove(Move& out);
   U32 getMoveCount() const { return static_cast<U32>(mMoves.size()); }
   void clear() { mMoves.clear(); }

   // Client: the moves not yet sent; server: the moves read from a packet are queued. A packet
   // naming more moves than a client may send is refused.
   void writeMoves(BitStream* stream);
   bool readMoves(BitStream* stream);

private:
   std::deque<Move> mMoves;
   U32 mNextMoveId = 0;
   U32 mFirstUnsent = 0;
};
