// Helpers for tests that write network packets by hand: the start of a packet that a connection
// will read next, as a server of ours would begin it.
#pragma once

#include "core/bitStream.h"

#include <vector>

class NetConnection;

struct RawPacket {
   std::vector<U8> bytes;
   U32 bits = 0;
};

// The header `receiver` accepts next, then (when `gamePart`) a game connection's server part that
// says nothing (no new acknowledgement, selection, control object or slaves), no events, and, when
// `datablocksEnd`, the end of the datablocks. What follows is the datablock list (when not ended)
// or the ghost list, opened with the ghosting flag and the receiver's epoch.
void beginServerPacket(BitStream& s, NetConnection* receiver, bool gamePart, bool datablocksEnd = true);
RawPacket finishPacket(const BitStream& s);
