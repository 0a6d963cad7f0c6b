// Network helpers for tests, benchmarks and fuzz targets that look at the packets themselves: a
// transport that keeps what a connection sends instead of handing it to a peer, and a client of
// the local game made the way a second player's would be.
#pragma once

#include "T3D/gameConnection.h"
#include "sim/netConnection.h"

#include <vector>

struct CapturedPacket {
   std::vector<U8> bytes;
   U32 bits = 0;
};

class CaptureTransport : public NetTransport {
public:
   explicit CaptureTransport(std::vector<CapturedPacket>* out) : mOut(out) {}
   bool sendPacket(const std::vector<U8>& data, U32 bitCount) override {
      mOut->push_back({data, bitCount});
      return true;
   }

private:
   std::vector<CapturedPacket>* mOut;
};

// A registered client connected to a new server end in this process; nullptr when either fails.
inline GameConnection* connectLocalClient() {
   auto* c = new GameConnection;
   if (!c->registerObject()) {
      delete c;
      return nullptr;
   }
   if (!c->connectLocal()) {
      c->deleteObject();
      return nullptr;
   }
   return c;
}
