/*
 * Carries game connections over one non-blocking UDP socket, from handshake to teardown.
 * processIncoming reads datagrams and handleDatagram sorts them: data and ack packets go to the
 * connection stored in mConnections for the sender's address, the other types to a handshake
 * handler. A client's attempt waits in mPending, resent by processTimers, until an accept moves it
 * through establish into mConnections; a server goes straight to establish once a request returns
 * a valid cookie. Callbacks may change these containers, so entries are removed and connections
 * detached before a callback runs. The socket must be bound before anything is sent, which connect
 * sees to on the client side.
 */
#include "sim/netInterface.h"

#include "console/console.h"
#include "core/bitStream.h"
#include "platform/platform.h"
#include "sim/netConnection.h"
#include "sim/sim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The list is a function-local static, so it exists whenever the first interface registers itself.
// Because that happens inside the constructor, the list also outlives the static interface in
// get(), whose destructor still uses it.
std::vector<NetInterface*>& interfaces() {
   static std::vector<NetInterface*> list;
   return list;
}

// Sends a connection's packets to its peer's address through the interface.
class UdpTransport : public NetTransport {
public:
   UdpTransport(NetInterface* iface, const NetAddress& to) : mInterface(iface), mTo(to) {}
   bool sendPacket(const std::vector<U8>& data, U32 bitCount) override {
      // Bits are rounded up to whole bytes, so 13 bits send 2 bytes. The minimum keeps the send
      // from reading past the end of the vector if bitCount claims more than it holds.
      return mInterface->sendDatagram(mTo, data.data(), std::min<size_t>(data.size(), (bitCount + 7) / 8));
   }

private:
   // A plain pointer that does not own the interface. Code that detaches a connection from its
   // interface must therefore reset the transport too, as the destructor and close() do.
   NetInterface* mInterface;
   NetAddress mTo;
};

// Scrambles 64 bits so that a small change in the input spreads over the whole result. Each step
// can be undone, so two different inputs never give the same output.
U64 mix(U64 x) {
   x += 0x9e3779b97f4a7c15ull;
   x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
   x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
   return x ^ (x >> 31);
}

U32 randomU32() {
   static std::mt19937 gen{std::random_device{}()};
   U32 v;
   // Zero is drawn again, so a nonce from here always differs from the zero a fresh Pending starts
   // with.
   do
      v = static_cast<U32>(gen());
   while (v == 0);
   return v;
}

// A script setting read when a connection starts, limited to what the engine supports.
U32 prefU32(const char* name, U32 def, U32 floor, U32 ceiling) {
   const char* text = Con::getVariable(name);
   // An unset or empty variable gives the default. The value stays signed until it is clamped, so
   // with a range of 1 to 4096 a setting of -5 becomes 1 and not a huge unsigned number that would
   // clamp to 4096.
   S32 v = text && *text ? dAtoi(text) : static_cast<S32>(def);
   return static_cast<U32>(std::clamp<S32>(v, static_cast<S32>(floor), static_cast<S32>(ceiling)));
}

} // namespace

// The secrets are drawn anew for each interface, so a cookie made by one object is of no use to
// another, or to the same program after a restart. They must not change during the object's life,
// or handshakes in progress would fail.
NetInterface::NetInterface() : mReceiveBuffer(MaxDatagramBytes) {
   std::random_device rd;
   mSecret[0] = (static_cast<U64>(rd()) << 32) ^ rd();
   mSecret[1] = (static_cast<U64>(rd()) << 32) ^ rd();
   interfaces().push_back(this);
}

// Unlike close(), this sends no Disconnect and runs no callbacks. It only clears the pointers
// through which connections would reach an interface that no longer exists.
NetInterface::~NetInterface() {
   // At the end of the process the sim may already be gone: the connections are let go quietly.
   for (auto& [addr, conn] : mConnections)
      if (NetConnection* c = conn) {
         c->mInterface = nullptr;
         c->mTransport.reset();
         c->mConnected = false;
      }
   for (Pending& p : mPending)
      if (NetConnection* c = p.conn)
         c->mInterface = nullptr;
   if (mSocket >= 0)
      ::close(mSocket);
   auto& list = interfaces();
   // Once off the list, the interface is skipped by the processAll functions even if they are in
   // the middle of a pass over their copy.
   list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

NetInterface* NetInterface::get() {
   static NetInterface game;
   return &game;
}

bool NetInterface::bind(U16 port) {
   // The old socket goes first, so the same port can be bound again. It also means that a failed
   // bind leaves the interface with no socket at all.
   close();
   // Non-blocking matters because processIncoming reads until the kernel reports nothing left; a
   // blocking socket would halt the main loop there.
   int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
   if (fd < 0) {
      Con::errorf("NetInterface: no UDP socket: %s", std::strerror(errno));
      return false;
   }
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_ANY);
   a.sin_port = htons(port);
   if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      Con::errorf("NetInterface: cannot bind UDP port %u: %s", port, std::strerror(errno));
      ::close(fd);
      return false;
   }
   // Room for a burst of packets from many clients between two frames.
   int bufferBytes = 4 * 1024 * 1024;
   // A request only: the kernel may grant less, and the socket works either way, so the result
   // does not decide whether bind succeeds.
   setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
   socklen_t len = sizeof(a);
   // Asks for the port really in use. With port 0 the kernel picks one, and both getPort and the
   // own-socket test in connect need the actual number.
   getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
   mSocket = fd;
   mPort = ntohs(a.sin_port);
   return true;
}

void NetInterface::close() {
   const bool live = Con::isActive();
   // The connections are copied out and the containers emptied before any callback runs. A
   // callback may delete other connections, so each pointer is tested again when its turn comes.
   std::vector<SimObjectPtr<NetConnection>> conns;
   for (auto& [addr, conn] : mConnections)
      conns.push_back(conn);
   for (Pending& p : mPending)
      conns.push_back(p.conn);
   mConnections.clear();
   mPending.clear();
   for (auto& p : conns) {
      NetConnection* c = p;
      if (!c)
         continue;
      if (c->isConnected() && mSocket >= 0) {
         // Tell the peer before the socket goes.
         BitStream s;
         s.writeU8(Disconnect);
         s.writeU32(c->getConnectNonce());
         s.writeString("the network interface closed");
         sendDatagram(c->getNetAddress(), s.getBuffer(), s.getBytePosition());
      }
      c->mInterface = nullptr;
      c->mTransport.reset();
      // The flag is saved before it is cleared, so the callback sees a connection that is already
      // detached. One that never got past its handshake is released without a callback.
      const bool wasConnected = c->mConnected;
      c->mConnected = false;
      if (live && wasConnected)
         c->onConnectionDropped("the network interface closed", false);
   }
   // Closed only after the loop, since the Disconnect datagrams above still go out through this
   // socket.
   if (mSocket >= 0)
      ::close(mSocket);
   mSocket = -1;
   mPort = 0;
}

// Addresses are held in host byte order and converted here. A false result means the datagram was
// not sent; the handshake senders ignore it and rely on the retry timer, just as for a loss on the
// way.
bool NetInterface::sendDatagram(const NetAddress& to, const U8* data, size_t size) {
   if (mSocket < 0 || !to.isValid())
      return false;
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(to.ip);
   a.sin_port = htons(to.port);
   ssize_t n = ::sendto(mSocket, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
   if (n < 0) {
      // A full socket buffer loses the datagram as the network would; the notices resend.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED)
         Con::warnf("NetInterface: sending to %s failed: %s", to.toString().c_str(), std::strerror(errno));
      return false;
   }
   mBytesSent += static_cast<U64>(n);
   return true;
}

U32 NetInterface::cookieFor(const NetAddress& a, U32 nonce) const {
   U64 h = mix(mSecret[0] ^ (static_cast<U64>(a.ip) << 16 | a.port));
   h = mix(h ^ mSecret[1] ^ nonce);
   // Folds the upper half into the lower, so all 64 bits influence the 32 that are sent.
   return static_cast<U32>(h ^ (h >> 32));
}

// ---- client ----------------------------------------------------------------------------------------

bool NetInterface::connect(NetConnection* conn, const NetAddress& server) {
   if (!conn || !conn->isProperlyAdded()) {
      Con::errorf("NetInterface::connect - the connection is not registered");
      return false;
   }
   if (conn->isConnected() || conn->mInterface || conn->isLocalConnection()) {
      Con::errorf("NetInterface::connect - %s is connected already", conn->getIdString());
      return false;
   }
   // mConnections is keyed by address, so it can hold one connection per peer; a second would
   // replace the first.
   if (mConnections.count(server)) {
      Con::errorf("NetInterface::connect - this program is connected to %s already", server.toString().c_str());
      return false;
   }
   // Done after the checks above, so a refused call does not open a socket, and before the next
   // one, which needs mPort.
   if (!isBound() && !bind(0))
      return false;
   if (server.port == mPort && (server.ip >> 24) == 127) {
      // Both ends would share one address: packets could not tell them apart.
      Con::errorf("NetInterface::connect - %s is this program's own socket; a client and a server in one "
                  "program use connectLocal", server.toString().c_str());
      return false;
   }
   Pending p;
   p.conn = conn;
   p.server = server;
   p.nonce = randomU32();
   p.startTime = Platform::getRealMilliseconds();
   // Read once per attempt, so changing the setting later does not affect a handshake already
   // under way.
   p.timeoutMs = prefU32("$pref::Net::TimeoutMs", 10000, 500, 600000);
   // Marks the connection as taken, which makes a second connect on it fail. Rejection and
   // time-out clear it again.
   conn->mInterface = this;
   conn->setNetAddress(server);
   conn->setConnectNonce(p.nonce);
   conn->setIsConnectionToServer(true);
   sendChallengeRequest(p);
   mPending.push_back(std::move(p));
   return true;
}

void NetInterface::sendChallengeRequest(Pending& p) {
   BitStream s;
   s.writeU8(ChallengeRequest);
   s.writeU32(p.nonce);
   p.lastSend = Platform::getRealMilliseconds();
   sendDatagram(p.server, s.getBuffer(), s.getBytePosition());
}

// The request is built afresh for every retry, so writeConnectRequest can run several times for
// one attempt. The field order must match what handleConnectRequest reads.
void NetInterface::sendConnectRequest(Pending& p) {
   NetConnection* conn = p.conn;
   if (!conn)
      return;
   BitStream s;
   s.writeU8(ConnectRequest);
   s.writeU32(p.nonce);
   s.writeU32(p.cookie);
   s.writeString(conn->getClassName());
   conn->writeConnectRequest(&s);
   p.lastSend = Platform::getRealMilliseconds();
   sendDatagram(p.server, s.getBuffer(), s.getBytePosition());
}

// Address and nonce must both match a pending attempt. Once awaitingAccept is set, a duplicate
// response is counted as ignored and does not trigger another request.
void NetInterface::handleChallengeResponse(const NetAddress& from, BitStream& s) {
   const U32 nonce = s.readU32();
   const U32 cookie = s.readU32();
   if (!s.isValid())
      return;
   for (Pending& p : mPending)
      if (p.server == from && p.nonce == nonce && !p.awaitingAccept && p.conn) {
         // Kept in the entry because each retry of the connect request has to carry it again.
         p.cookie = cookie;
         p.awaitingAccept = true;
         sendConnectRequest(p);
         return;
      }
   ++mDatagramsIgnored;
}

void NetInterface::handleConnectAccept(const NetAddress& from, BitStream& s) {
   const U32 nonce = s.readU32();
   if (!s.isValid())
      return;
   for (auto it = mPending.begin(); it != mPending.end(); ++it)
      if (it->server == from && it->nonce == nonce && it->awaitingAccept && it->conn) {
         // Taken out before the erase, which invalidates the iterator. With the entry gone first,
         // a repeated accept matches nothing and the callback is free to start another connect.
         NetConnection* conn = it->conn;
         mPending.erase(it);
         establish(conn, from, nonce, true);
         conn->onConnectionEstablished();
         return;
      }
   ++mDatagramsIgnored;
}

// Matches an attempt in either phase, since awaitingAccept is not tested here.
void NetInterface::handleConnectReject(const NetAddress& from, BitStream& s) {
   const U32 nonce = s.readU32();
   std::string reason = s.readString();
   if (!s.isValid())
      return;
   for (auto it = mPending.begin(); it != mPending.end(); ++it)
      if (it->server == from && it->nonce == nonce && it->conn) {
         NetConnection* conn = it->conn;
         mPending.erase(it);
         // Cleared before the callback because connect refuses a connection that still has an
         // interface; the callback can thus try again with the same object.
         conn->mInterface = nullptr;
         conn->onConnectionRejected(reason.c_str());
         return;
      }
   ++mDatagramsIgnored;
}

// ---- server ----------------------------------------------------------------------------------------

void NetInterface::sendReject(const NetAddress& to, U32 nonce, const char* reason) {
   BitStream s;
   s.writeU8(ConnectReject);
   s.writeU32(nonce);
   s.writeString(reason);
   sendDatagram(to, s.getBuffer(), s.getBytePosition());
}

void NetInterface::sendAccept(const NetAddress& to, U32 nonce) {
   BitStream s;
   s.writeU8(ConnectAccept);
   s.writeU32(nonce);
   sendDatagram(to, s.getBuffer(), s.getBytePosition());
}

// Nothing about the client is stored, so a repeated request simply gets the same cookie again. The
// answer is 9 bytes long, against the 5 that a request needs.
void NetInterface::handleChallengeRequest(const NetAddress& from, BitStream& s) {
   const U32 nonce = s.readU32();
   if (!s.isValid() || !mAllowConnections) {
      ++mDatagramsIgnored;
      return;
   }
   BitStream out;
   out.writeU8(ChallengeResponse);
   out.writeU32(nonce);
   out.writeU32(cookieFor(from, nonce));
   sendDatagram(from, out.getBuffer(), out.getBytePosition());
}

void NetInterface::handleConnectRequest(const NetAddress& from, BitStream& s) {
   const U32 nonce = s.readU32();
   const U32 cookie = s.readU32();
   // Tested before anything else is read or created, so a sender without a valid cookie costs one
   // hash and gets no reply.
   if (!s.isValid() || !mAllowConnections || cookie != cookieFor(from, nonce)) {
      ++mDatagramsIgnored;   // not an answer to a challenge we gave this address
      return;
   }
   if (auto it = mConnections.find(from); it != mConnections.end()) {
      NetConnection* existing = it->second;
      if (existing && existing->getConnectNonce() == nonce) {
         sendAccept(from, nonce);   // our accept was lost: the client asks again
         return;
      }
      // The same address with a new nonce: that client started over; the old link is dead.
      mConnections.erase(it);
      // The pointer is null if the object was deleted while its entry remained. The entry is
      // already erased, so a returning client does not count against the limit below.
      if (existing) {
         existing->mInterface = nullptr;
         existing->mTransport.reset();
         existing->mConnected = false;
         existing->onConnectionDropped("the client connected again", false);
      }
   }
   const U32 maxClients = prefU32("$pref::Server::MaxPlayers", 64, 1, 4096);
   // Counts every entry in mConnections, including this program's own connections to servers. With
   // a limit of 64, the request is refused when 64 entries exist and goes on with 63.
   if (mConnections.size() >= maxClients) {
      sendReject(from, nonce, "CR_SERVERFULL");
      return;
   }
   std::string className = s.readString();
   static AbstractClassRep* connectionRep = AbstractClassRep::findClassRep("NetConnection");
   AbstractClassRep* rep = s.isValid() ? AbstractClassRep::findClassRep(className.c_str()) : nullptr;
   // The class name comes from the client, so isClass is asked before create: only NetConnection
   // and classes derived from it are ever instantiated. An unknown or unreadable name leaves conn
   // null.
   NetConnection* conn = rep && rep->isClass(connectionRep) ? dynamic_cast<NetConnection*>(rep->create()) : nullptr;
   if (!conn) {
      sendReject(from, nonce, "CHR_INVALID");
      return;
   }
   // Set before the request is read, so the connection's own reading code already knows its peer.
   conn->setNetAddress(from);
   conn->setConnectNonce(nonce);
   std::string reason;
   if (!conn->readConnectRequest(&s, reason) || !s.isValid()) {
      // Until registerObject succeeds the object belongs to this function, so each failing path
      // deletes it before rejecting.
      delete conn;
      sendReject(from, nonce, reason.empty() ? "CHR_INVALID" : reason.c_str());
      return;
   }
   if (!conn->peerClassesMatch()) {
      delete conn;
      sendReject(from, nonce, "CHR_PROTOCOL");
      return;
   }
   if (!conn->registerObject()) {
      delete conn;
      sendReject(from, nonce, "CHR_INVALID");
      return;
   }
   // The order matters: the entry must exist before the accept invites packets from the client,
   // and the accept must leave before the callback can send anything of its own.
   establish(conn, from, nonce, false);
   sendAccept(from, nonce);
   conn->onConnectionEstablished();
}

// Shared by both ends, so the two sides get the same setup apart from direction and packet rate.
// It runs no callback; the callers do that once their own steps are finished.
void NetInterface::establish(NetConnection* conn, const NetAddress& peer, U32 nonce, bool toServer) {
   conn->mInterface = this;
   conn->setNetAddress(peer);
   conn->setConnectNonce(nonce);
   conn->setIsConnectionToServer(toServer);
   conn->setPacketRate(toServer ? prefU32("$pref::Net::PacketRateToServer", 32, 1, 1000)
                                : prefU32("$pref::Net::PacketRateToClient", 32, 1, 1000));
   conn->setMaxPacketBytes(prefU32("$pref::Net::PacketSize", 1400, 100, 1400));
   conn->setTimeout(prefU32("$pref::Net::TimeoutMs", 10000, 500, 600000));
   // Starts the silence clock now, so the time-out does not count time from before the connection
   // was made.
   conn->mLastReceiveTime = Platform::getRealMilliseconds();
   conn->setTransport(std::make_unique<UdpTransport>(this, peer));
   mConnections[peer] = conn;
}

// ---- both -------------------------------------------------------------------------------------------

void NetInterface::sendDisconnect(NetConnection* conn, const char* reason) {
   BitStream s;
   s.writeU8(Disconnect);
   s.writeU32(conn->getConnectNonce());
   s.writeString(reason ? reason : "");
   sendDatagram(conn->getNetAddress(), s.getBuffer(), s.getBytePosition());
}

void NetInterface::handleDisconnect(const NetAddress& from, BitStream& s) {
   const U32 nonce = s.readU32();
   std::string reason = s.readString();
   auto it = mConnections.find(from);
   // The nonce test keeps a late Disconnect from an earlier connection at the same address from
   // ending the current one.
   if (!s.isValid() || it == mConnections.end() || !it->second || it->second->getConnectNonce() != nonce) {
      ++mDatagramsIgnored;
      return;
   }
   NetConnection* conn = it->second;
   mConnections.erase(it);
   conn->mTransport.reset();
   conn->mInterface = nullptr;
   conn->mConnected = false;
   conn->onConnectionDropped(reason.c_str(), false);
}

// Removes the connection from both containers without telling the peer or running a callback.
// Entries whose object has been deleted are swept out on the way.
void NetInterface::forget(NetConnection* conn) {
   for (auto it = mConnections.begin(); it != mConnections.end();)
      it = it->second.get() == conn || !it->second ? mConnections.erase(it) : std::next(it);
   mPending.erase(std::remove_if(mPending.begin(), mPending.end(), [&](Pending& p) { return !p.conn || p.conn.get() == conn; }),
                  mPending.end());
}

void NetInterface::handleDatagram(const NetAddress& from, const U8* data, size_t size) {
   if (size == 0)
      return;
   mBytesReceived += size;
   const U8 type = data[0];
   // Tested before the handshake types, so the HandshakeType values must stay different from these
   // two or their handlers would never be reached.
   if (type == NetConnection::DataPacket || type == NetConnection::AckPacket) {
      auto it = mConnections.find(from);
      if (it == mConnections.end() || !it->second) {
         ++mDatagramsIgnored;   // no connection from there: nothing is read
         return;
      }
      // UDP gives only a byte count, so the length passed on is always a multiple of 8 bits: 1200
      // bytes become 9600. The type byte is included in both data and length.
      const U32 bits = static_cast<U32>(std::min<size_t>(size, MaxDatagramBytes) * 8);
      it->second->receivePacket(data, bits);
      return;
   }
   BitStream s(data, static_cast<U32>(size * 8));
   // Skips the type byte, so every handler starts reading at the nonce.
   s.readU8();
   switch (type) {
      case ChallengeRequest: handleChallengeRequest(from, s); break;
      case ChallengeResponse: handleChallengeResponse(from, s); break;
      case ConnectRequest: handleConnectRequest(from, s); break;
      case ConnectAccept: handleConnectAccept(from, s); break;
      case ConnectReject: handleConnectReject(from, s); break;
      case Disconnect: handleDisconnect(from, s); break;
      default: ++mDatagramsIgnored; break;
   }
}

void NetInterface::processIncoming() {
   // The socket is tested on each pass because a callback run by a handler may close it. Failed
   // and skipped reads count toward the limit too, so the loop always ends.
   for (U32 n = 0; n < MaxDatagramsPerFrame && mSocket >= 0; ++n) {
      sockaddr_in a{};
      // Reset for each read, as recvfrom overwrites it with the length of the address it stored.
      socklen_t len = sizeof(a);
      ssize_t got = ::recvfrom(mSocket, mReceiveBuffer.data(), mReceiveBuffer.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
      if (got < 0) {
         if (errno == EINTR)
            continue;
         // EAGAIN: nothing more; ECONNREFUSED: an earlier datagram found no one (a peer gone,
         // which its time-out reports).
         if (errno == ECONNREFUSED)
            continue;
         break;
      }
      if (len < sizeof(sockaddr_in) || a.sin_family != AF_INET)
         continue;
      handleDatagram(NetAddress::make(ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)), mReceiveBuffer.data(),
                     static_cast<size_t>(got));
   }
}

// After an erase the next entry moves into slot i, so the index advances only when an entry is
// kept.
void NetInterface::processTimers(U32 now) {
   for (size_t i = 0; i < mPending.size();) {
      Pending& p = mPending[i];
      // Copied out because p refers to a slot that the erase below removes or overwrites.
      NetConnection* conn = p.conn;
      if (!conn) {
         mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(i));
         continue;
      }
      // Unsigned subtraction stays right when the clock wraps: a start at 0xFFFFFF9C and a now of
      // 100 give 200 ms. The limit covers the whole handshake, as startTime is not renewed when
      // the challenge is answered.
      if (now - p.startTime > p.timeoutMs) {
         mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(i));
         conn->mInterface = nullptr;
         conn->onConnectRequestTimedOut();
         continue;
      }
      // Repeats the step that is still unanswered; both senders renew lastSend, which spaces the
      // retries.
      if (now - p.lastSend >= ConnectRetryMs) {
         if (p.awaitingAccept)
            sendConnectRequest(p);
         else
            sendChallengeRequest(p);
      }
      ++i;
   }
}

void NetInterface::processAllIncoming() {
   // Works on a copy, since callbacks may create or destroy interfaces. Looking each one up in the
   // real list skips those destroyed meanwhile, and new ones wait for the next call.
   std::vector<NetInterface*> list = interfaces();
   for (NetInterface* i : list)
      if (std::find(interfaces().begin(), interfaces().end(), i) != interfaces().end())
         i->processIncoming();
}

void NetInterface::processAllTimers(U32 now) {
   std::vector<NetInterface*> list = interfaces();
   for (NetInterface* i : list)
      if (std::find(interfaces().begin(), interfaces().end(), i) != interfaces().end())
         i->processTimers(now);
}

// ---- console -----------------------------------------------------------------------------------------

ConsoleFunction(setNetPort, bool, 2, 2, "setNetPort(port) - binds the game's UDP socket to the port (0: any free port).") {
   S32 port = dAtoi(argv[1]);
   // Checked while still a 32-bit value: narrowed to U16, 65536 would turn into 0 and silently
   // bind any free port.
   if (port < 0 || port > 65535) {
      Con::errorf("setNetPort: %s is not a port (0 to 65535)", argv[1]);
      return false;
   }
   // Rebinding ends every connection on the game's interface, because bind closes the old socket
   // first.
   return NetInterface::get()->bind(static_cast<U16>(port));
}

ConsoleFunction(getNetPort, S32, 1, 1, "getNetPort() - the UDP port the game's socket is bound to (0: none).") {
   return NetInterface::get()->getPort();
}

// Governs new handshakes only; connections already established carry on when this is turned off.
ConsoleFunction(allowConnections, void, 2, 2, "allowConnections(bool) - whether clients may connect to this program.") {
   NetInterface::get()->setAllowConnections(dAtob(argv[1]));
}
