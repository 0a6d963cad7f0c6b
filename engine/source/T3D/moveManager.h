// Moves: what a client's controls ask of one object in one 32 ms tick. A client has eight move
// positions: position 0 drives its control object, position k (1 to 7) the object in its slave
// slot k - 1. Each position has its own set of move input variables ($mvForwardAction3,
// $mvYaw3, ...; the unsuffixed names are position 0), and each tick one move is built from each
// position's variables (MoveManager::collect), queued (MoveList) and sent to the server.
#pragma once

#include "core/bitStream.h"
#include "platform/types.h"

struct Move {
   static constexpr S32 MaxTriggerKeys = 6;
   // A move whose checksum the server could not confirm (or that the client never ran).
   static constexpr U32 ChecksumMismatch = 0xFFFFFFFFu;
   static constexpr U32 ChecksumBits = 16;

   // Sent quantised: x/y/z as -1..1 in 6 bits each step of 1/16, angles as 16-bit fractions of
   // a full turn.
   S32 px = 16, py = 16, pz = 16;
   U32 pyaw = 0, ppitch = 0, proll = 0;
   F32 x = 0, y = 0, z = 0;
   F32 yaw = 0, pitch = 0, roll = 0;   // radians
   U32 id = 0;              // its number in its queue
   U32 sendCount = 0;       // packets it went in (less those known lost)
   U32 checksum = ChecksumMismatch;
   bool deviceIsKeyboardMouse = false;
   bool freeLook = false;
   bool trigger[MaxTriggerKeys] = {};

   // Sets the quantised values from the floats and the floats back from them, so both ends see
   // the same move.
   void clamp();
   void unclamp();
   // Only what changed from `prev` travels: per value a flag and, when set, the value (yaw,
   // pitch, roll 16 bits; x, y, z 6 bits), then free look, keyboard-and-mouse and the six
   // triggers, one bit each.
   void pack(BitStream* stream, const Move* prev = nullptr) const;
   void unpack(BitStream* stream, const Move* prev = nullptr);
   // The whole record, for demo files: the quantised values, id, send count, checksum and flags.
   void writeRecord(BitStream* stream) const;
   bool readRecord(BitStream* stream);
   bool operator==(const Move& o) const;
};

extern const Move NullMove;

// The move input variables scripts bind keys to, per position.
namespace MoveManager {
constexpr U32 PositionCount = 8;
// Registers the variables: "mvForwardAction%d" and the rest for positions 0 to 7, and the
// unsuffixed names for position 0.
void init();
// A move from position `position`'s input variables. Pitch, yaw and roll are per tick, so they
// are cleared once taken; triggers are down while their count is odd, or when pressed and
// released within the tick. The turning speeds and the right stick add to the angles, the left
// stick to x and y.
Move collect(U32 position);
} // namespace MoveManager
