#include "support/netTestSupport.h"

#include "sim/netConnection.h"

void beginServerPacket(BitStream& s, NetConnection* receiver, bool gamePart, bool datablocksEnd) {
   receiver->writePeerHeader(s);
   if (gamePart) {
      s.writeU32(0);        // move acknowledgement
      s.writeFlag(false);   // selection unchanged
      s.writeFlag(false);   // no control object
      for (int i = 0; i < 7; ++i)
         s.writeFlag(false);   // no slaves
   }
   s.writeFlag(false);   // no events
   if (!datablocksEnd)
      return;
   s.writeFlag(false);   // no datablocks
   s.writeFlag(true);    // ghosting
   s.writeInt(receiver->getClientGhostEpoch(), 4);
}

RawPacket finishPacket(const BitStream& s) {
   return {s.copyBytes(), s.getBitPosition()};
}
