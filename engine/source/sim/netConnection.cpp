// NetConnection: the life of a connection, its packet header and the delivery notices. The
// streams live beside it: netGhost.cpp (ghosts), netEvent.cpp (events), netConnectionStreams.cpp
// (strings and datablocks), netConnectionDemo.cpp (demo start blocks and recorded packets).
#include "sim/netConnection.h"

#include "console/console.h"
#include "platform/platform.h"
#include "sim/netDemo.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"
#include "sim/netObject.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simObjectPtr.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(NetConnection);

namespace {

// Built on first use, so it exists whatever the order of static construction. The pointers are not
// owned: a connection takes itself out in onRemove and again in its destructor.
std::vector<NetConnection*>& connections() {
   static std::vector<NetConnection*> list;
   return list;
}


// Hands each packet straight to the peer in this process.
class LoopbackTransport : public NetTransport {
public:
   explicit LoopbackTransport(NetConnection* peer) : mPeer(peer) {}
   bool sendPacket(const std::vector<U8>& data, U32 bitCount) override {
      if (!mPeer)
         return false;
      // Runs the peer's whole receive path, its events included, before the sender's call returns,
      // so the sender's own state must be in order before it sends.
      mPeer->receivePacket(data, bitCount);
      return true;
   }
   NetConnection* mPeer;
};

// Only the low 16 bits of a sequence number travel; both ends keep 32-bit numbers and rebuild them
// with widenSequence.
constexpr U32 SequenceBits = 16;
constexpr U32 SequenceMask = (1u << SequenceBits) - 1;

// The sequence number nearest `reference` whose low bits are `low`.
U32 widenSequence(U32 low, U32 reference) {
   const S64 ref = reference;
   // Puts low into the reference's block of 65536, then moves one block up or down if that is
   // nearer. Reference 65534 with low 3 starts at 3 and becomes 65539; reference 65538 with low
   // 65533 starts at 131069 and becomes 65533. The test against SequenceMask keeps a number in the
   // first block from going negative.
   S64 v = (ref & ~static_cast<S64>(SequenceMask)) | low;
   if (v < ref - static_cast<S64>(SequenceMask / 2))
      v += SequenceMask + 1;
   else if (v > ref + static_cast<S64>(SequenceMask / 2) && v > static_cast<S64>(SequenceMask))
      v -= SequenceMask + 1;
   return static_cast<U32>(v);
}

} // namespace

NetConnection::NetConnection() {
   // Silence is counted from construction, so checkTimeout does not measure from zero before the
   // first packet.
   mLastReceiveTime = Platform::getRealMilliseconds();
}

NetConnection::~NetConnection() {
   mNotifyQueue.clear();
   clearServerGhosts();
   auto& list = connections();
   list.erase(std::remove(list.begin(), list.end(), this), list.end());
   if (mInterface)
      mInterface->forget(this);
}

const std::vector<NetConnection*>& NetConnection::getConnections() {
   return connections();
}

void NetConnection::enlist() {
   auto& list = connections();
   if (std::find(list.begin(), list.end(), this) == list.end())
      list.push_back(this);
}

bool NetConnection::onAdd() {
   return Parent::onAdd();
}

void NetConnection::onRemove() {
   // A peer across the network hears that we went (a local peer is told below).
   if (mInterface) {
      // Sent before the interface forgets this connection, and only while connected, so a path
      // that has already cleared mConnected sends nothing more.
      if (mConnected)
         mInterface->sendDisconnect(this, mDisconnectReason.c_str());
      mInterface->forget(this);
      mInterface = nullptr;
   }
   mNotifyQueue.clear();   // before the ghosts: notices point at them
   clearEvents();
   clearClientGhosts();
   clearServerGhosts();
   if (mRemote) {
      NetConnection* peer = mRemote;
      // Both links are cut, so neither end keeps a pointer to the other. The peer object stays
      // listed, but with mConnected false it neither sends nor reads packets.
      mRemote = nullptr;
      peer->mRemote = nullptr;
      peer->mTransport.reset();
      peer->mConnected = false;
      peer->mNotifyQueue.clear();
      peer->clearClientGhosts();
      peer->clearServerGhosts();
   }
   mTransport.reset();
   mConnected = false;
   auto& list = connections();
   list.erase(std::remove(list.begin(), list.end(), this), list.end());
   for (auto& [id, db] : mReceivedDataBlocks)
      delete db;
   mReceivedDataBlocks.clear();
   deleteOwnedDataBlocks();
   Parent::onRemove();
}

void NetConnection::connectLoopback(NetConnection* server, NetConnection* client) {
   if (!server || !client || server == client) {
      Con::errorf("NetConnection::connectLoopback - two different connections are needed");
      return;
   }
   server->mRemote = client;
   client->mRemote = server;
   server->mToServer = false;
   client->mToServer = true;
   server->mTransport = std::make_unique<LoopbackTransport>(client);
   client->mTransport = std::make_unique<LoopbackTransport>(server);
   server->mConnected = client->mConnected = true;
   // A fresh link: both ends number their packets anew.
   for (NetConnection* c : {server, client}) {
      // Both ends restart at 0 together, so the first packet each way is number 1. If only one end
      // restarted, its low numbers could look late to the other and be refused.
      c->mNotifyQueue.clear();
      c->mLastSendSeq = c->mHighestAckedSeq = c->mLastSeqRecvd = 0;
      c->mRecvMask = 0;
      c->mAckOwed = false;
      c->mLastDatagram.clear();
      c->enlist();
   }
}

void NetConnection::setTransport(std::unique_ptr<NetTransport> transport) {
   mTransport = std::move(transport);
   mConnected = mTransport != nullptr;
   if (mConnected)
      enlist();
}

void NetConnection::readError(BitStream& s, std::string why) {
   // A later error in the same packet does not replace the first reason. The stream error is what
   // keeps readPacket from its next section and leads processPacketPayload to setLastError.
   if (mLastError.empty())
      mLastError = std::move(why);
   s.setError("bad packet");
}

void NetConnection::setLastError(const char* reason) {
   mLastError = reason ? reason : "";
   Con::errorf("NetConnection: %s", mLastError.c_str());
   // Remembered because mConnected is cleared at once, while the disconnect message below depends
   // on it.
   const bool wasConnected = mConnected;
   mConnected = false;
   mGhosting = false;
   mNotifyQueue.clear();
   clearEvents();
   clearClientGhosts();
   clearServerGhosts();
   if (mRemote) {
      mRemote->mConnected = false;
      mRemote->mGhosting = false;
   }
   // Across the network the peer is told why, and this end goes.
   if (mInterface && wasConnected) {
      mInterface->sendDisconnect(this, mLastError.c_str());
      // Detached before onConnectionDropped, so an onRemove that follows finds mInterface null and
      // does not tell the peer again.
      mInterface->forget(this);
      mInterface = nullptr;
      mTransport.reset();
      onConnectionDropped(mLastError.c_str(), false);
   }
}

void NetConnection::disconnect(const char* reason) {
   // Unlike setLastError, this neither calls onConnectionDropped nor deletes the object; that is
   // left to the caller.
   if (mInterface) {
      if (mConnected)
         mInterface->sendDisconnect(this, reason ? reason : "");
      mInterface->forget(this);
      mInterface = nullptr;
   }
   mTransport.reset();
   mConnected = false;
}

void NetConnection::writeConnectRequest(BitStream* s) {
   s->writeU32(NetEventClasses::signature());
}

bool NetConnection::readConnectRequest(BitStream* s, std::string& errorString) {
   // Only a request too short to read is refused. A different signature is just stored, and
   // peerClassesMatch reports it to whoever asks.
   mPeerClassSignature = s->readU32();
   if (!s->isValid()) {
      errorString = "CHR_INVALID";
      return false;
   }
   return true;
}

bool NetConnection::peerClassesMatch() const {
   return mPeerClassSignature == NetEventClasses::signature();
}

void NetConnection::onConnectionRejected(const char*) {
   safeDeleteObject();
}

void NetConnection::onConnectRequestTimedOut() {
   safeDeleteObject();
}

void NetConnection::onConnectionDropped(const char*, bool) {
   mConnected = false;
   safeDeleteObject();
}

void NetConnection::checkTimeout(U32 now) {
   if (!mConnected || !isNetworkConnection() || mPlayingDemo)
      return;
   if (now - mLastReceiveTime > mTimeoutMs) {
      Con::warnf("NetConnection: %s timed out (nothing heard for %u ms)", mAddress.toString().c_str(), now - mLastReceiveTime);
      // Cleared first, so an onRemove that follows sends no disconnect to a peer that has gone
      // silent.
      mConnected = false;
      onConnectionDropped("timed out", true);
   }
}

// ---- the header -----------------------------------------------------------------------------------

void NetConnection::writePeerHeader(BitStream& s) const {
   // Writes the header the peer's next data packet would have. One past the last received number
   // passes the order test in receivePacket, and acknowledging mHighestAckedSeq makes processAcks
   // return at once, so no notice is touched. The field order must match the reads in
   // receivePacket.
   s.writeU8(DataPacket);
   s.writeInt((mLastSeqRecvd + 1) & SequenceMask, SequenceBits);
   s.writeInt(mHighestAckedSeq & SequenceMask, SequenceBits);
   s.writeU32(0);
}

void NetConnection::sendAck() {
   BitStream s;
   // An acknowledgement has no sequence number and no notice, so it is not itself acknowledged.
   // mLastDataSendTime is left alone, so it does not delay the next data packet.
   s.writeU8(AckPacket);
   s.writeInt(mLastSeqRecvd & SequenceMask, SequenceBits);
   s.writeU32(mRecvMask);
   mAckOwed = false;
   mLastSendTime = Platform::getRealMilliseconds();
   ++mPacketsSent;
   mBitsSent += s.getBitPosition();
   mTransport->sendPacket(s.copyBytes(), s.getBitPosition());
}

void NetConnection::processAcks(U32 ackSeq, U32 ackMask) {
   // An acknowledgement of a packet never sent, or older than one already heard, says nothing.
   if (ackSeq > mLastSendSeq || ackSeq <= mHighestAckedSeq)
      return;
   mHighestAckedSeq = ackSeq;
   const U32 now = Platform::getRealMilliseconds();
   // Notices are queued in sequence order, so each packet up to ackSeq is settled once. The
   // receiver refuses numbers at or below its last one, so a packet reported missing cannot be
   // taken later and its contents can go again without arriving twice.
   while (!mNotifyQueue.empty() && mNotifyQueue.front()->sequence <= ackSeq) {
      std::unique_ptr<PacketNotify> n = std::move(mNotifyQueue.front());
      mNotifyQueue.pop_front();
      const U32 back = ackSeq - n->sequence;
      // Bit 0 of the mask stands for ackSeq - 1. With ackSeq 10 and mask binary 101, packets 10, 9
      // and 7 arrived and 8 is lost; one more than 32 back counts as lost.
      const bool arrived = back == 0 || (back <= 32 && ((ackMask >> (back - 1)) & 1));
      if (back == 0) {
         const U32 sample = now - n->sendTime;
         // A new sample weighs one eighth, and the 4 rounds to nearest: 100 with a sample of 156
         // gives 860 / 8 = 107.
         mRoundTripMs = mHaveRoundTrip ? (mRoundTripMs * 7 + sample + 4) / 8 : sample;
         mHaveRoundTrip = true;
      }
      if (arrived) {
         packetReceived(n.get());
      } else {
         ++mPacketsLost;
         packetDropped(n.get());
      }
   }
}

void NetConnection::packetReceived(PacketNotify* n) {
   eventsReceived(n);
   // A string enters mStringsSent only once a packet that carried it is known to have arrived.
   for (auto& [id, text] : n->strings)
      mStringsSent[id] = text;
   // The min stops the unsigned counter at 0 instead of letting it wrap.
   mDataBlocksInFlight -= std::min<U32>(mDataBlocksInFlight, static_cast<U32>(n->dataBlocks.size()));
   ghostsReceived(n);
}

void NetConnection::packetDropped(PacketNotify* n) {
   eventsDropped(n);
   mDataBlocksInFlight -= std::min<U32>(mDataBlocksInFlight, static_cast<U32>(n->dataBlocks.size()));
   // Lost datablocks go back under their original order number, not at the end of those still
   // pending.
   for (auto& [order, id] : n->dataBlocks)
      mDataBlocksPending.emplace(order, id);
   ghostsDropped(n);
}

// ---- packets ----------------------------------------------------------------------------------------

void NetConnection::writePacket(BitStream* s, PacketNotify* notify) {
   // Nothing written here marks where a section starts, so readPacket must read events, datablocks
   // and ghosts in this same order.
   writeEvents(*s, notify);
   writeDataBlocks(*s, notify);
   writeGhosts(*s, notify);
}

void NetConnection::readPacket(BitStream* s) {
   if (s->isValid())
      readEvents(*s);
   if (s->isValid())
      readDataBlocks(*s);
   if (s->isValid())
      readGhosts(*s);
}

U32 NetConnection::probeIntervalMs() const {
   // Long enough for an acknowledgement to come back, short enough to find losses soon.
   return std::max<U32>(2 * mRoundTripMs, MinProbeMs);
}

bool NetConnection::checkPacketSend() {
   if (!mConnected || !mTransport || mPlayingDemo)
      return false;
   const U32 now = Platform::getRealMilliseconds();
   // A rate of 0 means no limit. The division is whole: rate 32 waits 31 ms, and a rate above 1000
   // waits 0.
   const bool rateAllows = mPacketRate == 0 || now - mLastDataSendTime >= 1000 / mPacketRate;
   const bool quiet = now - mLastDataSendTime >= probeIntervalMs();
   if (mNotifyQueue.size() >= MaxPacketWindow) {
      // Every packet of the window is unanswered: the newest goes again as it was, so that the
      // peer (which drops it if it had it) answers and the window moves on.
      if (quiet && !mLastDatagram.empty()) {
         mLastDataSendTime = mLastSendTime = now;
         ++mPacketsSent;
         mBitsSent += mLastDatagramBits;
         return mTransport->sendPacket(mLastDatagram, mLastDatagramBits);
      }
   } else if (rateAllows) {
      // The number is taken only when the packet goes out, so an empty packet thrown away leaves
      // no gap in the sequence.
      const U32 seq = mLastSendSeq + 1;
      BitStream s;
      s.writeU8(DataPacket);
      s.writeInt(seq & SequenceMask, SequenceBits);
      s.writeInt(mLastSeqRecvd & SequenceMask, SequenceBits);
      s.writeU32(mRecvMask);
      std::unique_ptr<PacketNotify> notify = allocNotify();
      notify->sequence = seq;
      notify->sendTime = now;
      notify->ghostEpoch = mGhostEpoch;
      mWritingNotify = notify.get();
      writePacket(&s, notify.get());
      // The notice may be freed below, so the pointer must not outlive the writers.
      mWritingNotify = nullptr;
      if (!s.isValid()) {
         // Whatever the writers took goes back to them, as for a lost packet.
         Con::errorf("NetConnection: a packet could not be written (%s)", s.getErrorText());
         packetDropped(notify.get());
         return false;
      }
      // With nothing to say a packet still goes: after a while of silence on a network
      // connection (so the peer knows it is alive), and while packets are unanswered (the
      // peer's answer to this one tells which of them arrived).
      const bool keepAlive = isNetworkConnection() && now - mLastDataSendTime >= KeepAliveMs;
      const bool probe = !mNotifyQueue.empty() && quiet;
      if (notify->hasContent || keepAlive || probe) {
         mLastSendSeq = seq;
         // Queued before sending, since a loopback peer handles the packet inside sendPacket. A
         // failed send is not undone: the notice stays, and the packet counts as lost once a later
         // one is acknowledged.
         mNotifyQueue.push_back(std::move(notify));
         mLastSendTime = mLastDataSendTime = now;
         mAckOwed = false;
         ++mPacketsSent;
         mBitsSent += s.getBitPosition();
         mLastDatagram = s.copyBytes();
         mLastDatagramBits = s.getBitPosition();
         return mTransport->sendPacket(mLastDatagram, mLastDatagramBits);
      }
   }
   // Needed only when no new data packet went out, since its header would have carried the
   // acknowledgement.
   if (mAckOwed) {
      sendAck();
      return true;
   }
   return false;
}

void NetConnection::receivePacket(const std::vector<U8>& data, U32 bitCount) {
   if (bitCount > data.size() * 8) {
      if (mConnected)
         setLastError("a packet shorter than its stated size");
      return;
   }
   receivePacket(data.data(), bitCount);
}

void NetConnection::receivePacket(const U8* data, U32 bitCount) {
   if (!mConnected || mPlayingDemo || !data)
      return;
   BitStream s(data, bitCount);
   const U8 type = s.readU8();
   if (!s.isValid() || (type != DataPacket && type != AckPacket))
      return;   // not a packet of a connection: ignored
   U32 seq = 0;
   if (type == DataPacket)
      seq = widenSequence(s.readInt(SequenceBits), mLastSeqRecvd);
   // Widened against what this end has sent, while the packet's own number is widened against what
   // it has received: the two directions count separately.
   const U32 ackSeq = widenSequence(s.readInt(SequenceBits), mLastSendSeq);
   const U32 ackMask = s.readU32();
   if (!s.isValid())
      return;   // too short for a header
   if (type == DataPacket) {
      // Late, twice, or further ahead than a peer of ours can be: not read.
      if (seq <= mLastSeqRecvd || seq > mLastSeqRecvd + MaxPacketWindow)
         return;
   }
   mLastReceiveTime = Platform::getRealMilliseconds();
   // Handling the notices may delete this connection; self then becomes null and no member is
   // touched.
   SimObjectPtr<NetConnection> self(this);
   processAcks(ackSeq, ackMask);
   if (!self || !mConnected || type != DataPacket)
      return;
   const U32 shift = seq - mLastSeqRecvd;
   // Moves the history up and marks the previous last packet as received. With last 10, mask
   // binary 11 and seq 13, shift is 3 and the mask becomes 11100: 12 and 11 missing, 10, 9 and 8
   // received. Shifting a U32 by 32 or more is undefined, hence the tests.
   mRecvMask = (shift >= 32 ? 0 : mRecvMask << shift) | (shift <= 32 ? 1u << (shift - 1) : 0);
   mLastSeqRecvd = seq;
   mAckOwed = true;
   ++mPacketsReceived;
   processPacketPayload(data, bitCount, s.getBitPosition());
}

void NetConnection::processPacketPayload(const U8* data, U32 bitCount, U32 startBit) {
   BitStream s(data, bitCount);
   s.setBitPosition(startBit);
   // Cleared so that a reason left from earlier is not reported for this packet.
   mLastError.clear();
   SimObjectPtr<NetConnection> self(this);
   readPacket(&s);
   if (!self)
      return;
   if (!s.isValid()) {
      // Events wait in mReadyEvents until the whole packet has been read, so those of a bad packet
      // are dropped without running.
      mReadyEvents.clear();
      std::string reason = mLastError.empty() ? std::string("bad packet: ") + s.getErrorText() : mLastError;
      setLastError(reason.c_str());
      return;
   }
   if (mDemoWriter) {
      // What followed the header, from its first bit.
      const U32 bits = bitCount - startBit;
      // Rounded up to whole bytes: 13 bits take 2.
      std::vector<U8> payload((bits + 7) / 8);
      BitStream copy(data, bitCount);
      copy.setBitPosition(startBit);
      copy.readBits(bits, payload.data());
      recordDemoPacket(payload.data(), bits);
   }
   // Comes last because an event may end this connection; nothing here touches it afterwards.
   processReadyEvents();
}

void NetConnection::processAll() {
   // A copy: a dropped connection may leave the list while we walk it.
   std::vector<NetConnection*> list = connections();
   const U32 now = Platform::getRealMilliseconds();
   // Runs after the list was copied, so a connection added by a timer waits for the next call, and
   // one removed is caught by the lookup below.
   NetInterface::processAllTimers(now);
   for (NetConnection* c : list) {
      auto& live = connections();
      // Compares the pointer without following it, as the object may already be deleted. The
      // lookup is repeated after checkTimeout, which can drop the connection.
      if (std::find(live.begin(), live.end(), c) == live.end())
         continue;
      c->checkTimeout(now);
      if (std::find(live.begin(), live.end(), c) != live.end())
         c->checkPacketSend();
   }
}
