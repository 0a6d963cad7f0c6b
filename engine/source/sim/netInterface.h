// NetInterface: a UDP socket that game connections between processes share. A server's interface
// is bound to a known port (setNetPort) and accepts connections once allowed (allowConnections);
// a client's is bound to any free port when it first connects. Everything runs on the main
// thread: each frame the main loop reads every waiting datagram (processAllIncoming), and
// NetConnection::processAll sends packets and runs the handshake's retries and time-outs.
//
// The handshake, one datagram each (all values little-endian as BitStream writes them):
//   client -> server   ChallengeRequest  type, client nonce (32)
//   server -> client   ChallengeResponse type, client nonce, cookie (32)
//   client -> server   ConnectRequest    type, client nonce, cookie, connection class name,
//                                        the connection's request (writeConnectRequest)
//   server -> client   ConnectAccept     type, client nonce
//                      ConnectReject     type, client nonce, reason text
//   either             Disconnect        type, nonce, reason text
// The server keeps nothing until a request comes back with the cookie it gave that address
// (a keyed hash of address, port and nonce): a request from any other address, or replayed from
// one, gets no answer. Datagrams from an address that has no connection are ignored, and so is
// anything malformed; a connection whose peer sends nonsense inside a packet is dropped alone.
//   NetInterface::get()->bind(28000); NetInterface::get()->setAllowConnections(true);   // server
//   NetInterface::get()->connect(conn, *NetAddress::parse("127.0.0.1:28000", why));      // client
#pragma once

#include "sim/netAddress.h"
#include "sim/simObjectPtr.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NetConnection;
class BitStream;

class NetInterface {
public:
   enum HandshakeType : U8 {
      ChallengeRequest = 0x10,
      ChallengeResponse = 0x11,
      ConnectRequest = 0x12,
      ConnectAccept = 0x13,
      ConnectReject = 0x14,
      Disconnect = 0x15,
   };
   // Datagrams larger than this are cut by the receive buffer (and never sent by us).
   static constexpr U32 MaxDatagramBytes = 65536;
   // A handshake datagram is sent again this often until it is answered.
   static constexpr U32 ConnectRetryMs = 500;
   // At most this many datagrams are read per frame, so a flood cannot hold the main loop.
   static constexpr U32 MaxDatagramsPerFrame = 4096;

   NetInterface();
   ~NetInterface();
   NetInterface(const NetInterface&) = delete;
   NetInterface& operator=(const NetInterface&) = delete;

   // The game's interface, the one scripts use.
   static NetInterface* get();

   // Binds to `port` on every local address (0: any free port), closing the socket held before.
   // False with a console error when the port cannot be had.
   bool bind(U16 port);
   bool isBound() const { return mSocket >= 0; }
   U16 getPort() const { return mPort; }
   // Closes the socket; every connection through it ends (the peers are told).
   void close();
   void setAllowConnections(bool allow) { mAllowConnections = allow; }
   bool allowsConnections() const { return mAllowConnections; }

   // Client: starts the handshake of `conn` (registered, not connected) with the server at
   // `server`. The result arrives later through the connection's callbacks.
   bool connect(NetConnection* conn, const NetAddress& server);

   // Reads every datagram waiting on this interface.
   void processIncoming();
   // Handshake retries and time-outs.
   void processTimers(U32 now);
   // Every interface.
   static void processAllIncoming();
   static void processAllTimers(U32 now);

   bool sendDatagram(const NetAddress& to, const U8* data, size_t size);
   void sendDisconnect(NetConnection* conn, const char* reason);
   // The connection is going: it no longer receives.
   void forget(NetConnection* conn);
   // Handles one datagram as if it had arrived from `from` (what processIncoming does with each).
   void handleDatagram(const NetAddress& from, const U8* data, size_t size);

   U32 getConnectionCount() const { return static_cast<U32>(mConnections.size()); }
   U64 getBytesSent() const { return mBytesSent; }
   U64 getBytesReceived() const { return mBytesReceived; }
   U32 getDatagramsIgnored() const { return mDatagramsIgnored; }

   // The cookie a challenge gives `a` for `nonce` (a fuzz target writes it into its requests).
   U32 cookieFor(const NetAddress& a, U32 nonce) const;

private:
   struct Pending {
      SimObjectPtr<NetConnection> conn;
      NetAddress server;
      U32 nonce = 0;
      U32 cookie = 0;
      bool awaitingAccept = false;   // else awaiting the challenge's answer
      U32 startTime = 0;
      U32 lastSend = 0;
      U32 timeoutMs = 0;
   };

   void sendChallengeRequest(Pending& p);
   void sendConnectRequest(Pending& p);
   void sendReject(const NetAddress& to, U32 nonce, const char* reason);
   void sendAccept(const NetAddress& to, U32 nonce);
   void handleChallengeRequest(const NetAddress& from, BitStream& s);
   void handleChallengeResponse(const NetAddress& from, BitStream& s);
   void handleConnectRequest(const NetAddress& from, BitStream& s);
   void handleConnectAccept(const NetAddress& from, BitStream& s);
   void handleConnectReject(const NetAddress& from, BitStream& s);
   void handleDisconnect(const NetAddress& from, BitStream& s);
   // Makes `conn` a live connection to `peer` through this interface.
   void establish(NetConnection* conn, const NetAddress& peer, U32 nonce, bool toServer);

   int mSocket = -1;
   U16 mPort = 0;
   bool mAllowConnections = false;
   U64 mSecret[2] = {0, 0};
   std::vector<Pending> mPending;
   std::map<NetAddress, SimObjectPtr<NetConnection>> mConnections;
   std::vector<U8> mReceiveBuffer;
   U64 mBytesSent = 0;
   U64 mBytesReceived = 0;
   U32 mDatagramsIgnored = 0;
};
