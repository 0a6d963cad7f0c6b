// What the packet targets share: their inputs are pieces of packets a server sent (the unused
// bits of the last byte, then the bytes), fed to a client of the local game, and their seeds are
// sessions captured from that server.
#pragma once

#include "console/console.h"
#include "fuzz/fuzzSupport.h"
#include "support/netCapture.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

inline void deleteBoth(NetConnection* c) {
   NetConnection* peer = c->getRemoteConnection();
   c->deleteObject();
   if (peer)
      peer->deleteObject();
}

// A piece as the targets read it: unused bits of the last byte, then the bytes.
inline std::string piece(const CapturedPacket& p) {
   std::string body(1, static_cast<char>((p.bytes.size() * 8 - p.bits) & 7));
   body.append(p.bytes.begin(), p.bytes.end());
   std::string out{static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)};
   return out + body;
}

// Seeds "first-packet-<n>" and "session-<n>" in `folder`: what the server end sends a new client,
// then what it sends after the script `change` ran.
inline void writeSessionSeeds(NetConnection* serverEnd, const char* change, const std::string& folder, int n) {
   std::vector<CapturedPacket> sent;
   serverEnd->setTransport(std::make_unique<CaptureTransport>(&sent));
   while (serverEnd->checkPacketSend() && sent.size() < 8) {
   }
   Con::evaluate(change, false, "change.cs");
   while (serverEnd->checkPacketSend() && sent.size() < 16) {
   }
   std::string first, all;
   for (size_t i = 0; i < sent.size(); ++i) {
      all += piece(sent[i]);
      if (i == 0)
         first = all;
   }
   std::ofstream(folder + "/first-packet-" + std::to_string(n)) << first;
   std::ofstream(folder + "/session-" + std::to_string(n)) << all;
}

// Hands each piece of the input to `client` as a received packet; a link the packets drop keeps
// no ghosts.
inline void receivePieces(GameConnection* client, const uint8_t* data, size_t size, const char* target) {
   forEachPiece(data, size, [&](const uint8_t* d, size_t n) {
      if (n == 0 || !client->isConnected())
         return;
      const U32 unused = d[0] & 7;
      std::vector<U8> bytes(d + 1, d + n);
      const U32 bits = bytes.size() * 8 >= unused ? static_cast<U32>(bytes.size() * 8 - unused) : 0;
      client->receivePacket(bytes, bits);
      if (!client->isConnected())
         check(client->getGhostCount() == 0, target, "a dropped link kept ghosts");
   });
}

} // namespace fuzz
