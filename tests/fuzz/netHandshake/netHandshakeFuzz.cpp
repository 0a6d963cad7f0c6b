// Datagrams of the connection handshake (and whatever else arrives) through a server's UDP
// interface (NetInterface::handleDatagram, what its receive loop hands each datagram to). One
// input is a run of datagrams (fuzz::forEachPiece), each a byte choosing one of four sender
// addresses, then the datagram; a connect request gets the cookie its sender was given, so the
// game connection's request reader is reached. Whatever arrives, the server holds no more
// connections than it accepts, and the ones made go cleanly.
#include "T3D/gameConnection.h"
#include "sim/netInterface.h"
#include "sim/sim.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   NetInterface server;   // not bound: what it answers goes nowhere
   server.setAllowConnections(true);
   Con::setVariable("$pref::Server::MaxPlayers", "3");
   fuzz::forEachPiece(data, size, [&](const uint8_t* piece, size_t n) {
      if (n < 2)
         return;
      const NetAddress from = NetAddress::make(0x7f000001u, static_cast<U16>(40000 + (piece[0] & 3)));
      std::vector<U8> d(piece + 1, piece + n);
      if (d[0] == NetInterface::ConnectRequest && d.size() >= 9) {
         const U32 nonce = d[1] | d[2] << 8 | d[3] << 16 | static_cast<U32>(d[4]) << 24;
         const U32 cookie = server.cookieFor(from, nonce);
         for (int i = 0; i < 4; ++i)
            d[5 + i] = static_cast<U8>(cookie >> (8 * i));
      }
      server.handleDatagram(from, d.data(), d.size());
      fuzz::check(server.getConnectionCount() <= 3, "netHandshake", "more connections than allowed");
   });
   // The connections made go with the interface's socket.
   if (SimGroup* clients = Sim::getClientGroup())
      while (clients->size() > 0)
         clients->at(0)->deleteObject();
   Sim::advanceTime(1);
   return 0;
}
