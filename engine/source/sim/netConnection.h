// NetConnection: one end of a link between the server and a client. It numbers the packets it
// sends and learns from the peer's acknowledgements whether each one arrived or was lost; above
// that, one manager per stream reacts to those notices: ghost updates of a lost packet are marked
// dirty again, guaranteed events are sent again in order, datablocks go back in their queue, and
// a string's text counts as known to the peer only once a packet that carried it arrived. The
// local game's in-process loopback pair and a UDP link between processes (NetInterface) run the
// same code; only the transport differs.
//
// The server's end ghosts objects to its peer: it scopes objects, gives each a ghost index, sends
// an initial update when a ghost is new and then the dirty state of each ghost, and sends the
// datablocks first. The client's end makes and updates the ghosts.
//
// Everything a peer's packet says is checked: an index, a count or a class that makes no sense
// drops the connection with a console error (NetConnection: <reason>) and deletes its ghosts.
//   NetConnection* server = new NetConnection; NetConnection* client = new NetConnection;
//   NetConnection::connectLoopback(server, client);     // both registered by the caller
//   server->activateGhosting();
//   NetConnection::processAll();   // once a frame: every connection sends and reads its packets
//
// A packet, as the transport carries it (bits least significant first, see BitStream):
//   8   packet type: DataPacket (0) or AckPacket (1); NetInterface's handshake uses the others
//   16  sequence number (DataPacket only; the low 16 bits, the receiver restores the rest)
//   16  the highest sequence number received from the peer (low 16 bits)
//   32  which of the 32 packets before that one arrived (bit i: highest - 1 - i)
//   then, in a DataPacket: the subclass's part (writePacket), the events, the datablocks, the
//   ghosts. A DataPacket that arrives after a later one, or twice, is dropped unread: the streams
//   rely on packets being read in order, and the sender hears of it as a loss.
#pragma once

#include "core/bitStream.h"
#include "sim/netAddress.h"
#include "sim/netEvent.h"
#include "sim/netStringTable.h"
#include "sim/simSet.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NetObject;
class NetConnection;
class NetEvent;
class SimDataBlock;
class DemoWriter;
class DemoReader;
class NetInterface;

struct GhostInfo {
   enum State : U8 {
      NotYetGhosted,   // the peer has not made the ghost: the next update is initial
      Ghosting,        // the initial update is in flight; nothing else goes until it arrives
      Active,          // the peer has the ghost
      KillPending,     // the peer is to delete the ghost
      Killing,         // the removal is in flight; the index is free once it arrives
   };
   NetObject* obj = nullptr;   // nullptr once the object went or left scope
   NetConnection* connection = nullptr;
   U32 index = 0;
   U32 updateMask = 0;
   U32 scopeStamp = 0;         // the scope query that last found it in scope
   State state = NotYetGhosted;
   bool killAfterGhost = false;   // went while its initial update was in flight
   // Updates in flight, oldest first: (packet sequence, bits sent). A lost packet's bits are
   // marked dirty again unless a later packet in flight carries them too.
   std::vector<std::pair<U32, U32>> inFlight;
};

// Moves whole packets to the peer: the loopback hands them over at once, UDP sends a datagram.
class NetTransport {
public:
   virtual ~NetTransport() = default;
   virtual bool sendPacket(const std::vector<U8>& data, U32 bitCount) = 0;
};

class NetConnection : public SimGroup {
   typedef SimGroup Parent;

public:
   static constexpr U32 GhostIdBitSize = 12;
   static constexpr U32 MaxGhostCount = 1u << GhostIdBitSize;
   static constexpr U32 StringIdBitSize = 16;
   static constexpr U32 DefaultPacketBytes = 1500;
   // Data packets in flight at most: the acknowledgement's mask covers 32 packets, so every
   // packet in flight is still named by the next acknowledgement.
   static constexpr U32 MaxPacketWindow = 30;
   // Unanswered packets are probed for at most this often (more seldom when the round trip is long).
   static constexpr U32 MinProbeMs = 50;

   enum PacketType : U8 {
      DataPacket = 0,
      AckPacket = 1,
   };

   // What one data packet carried, kept until the peer says whether it arrived. Subclasses keep
   // their own streams' records in a derived notice (allocNotify).
   struct PacketNotify {
      virtual ~PacketNotify() = default;
      U32 sequence = 0;
      U32 sendTime = 0;
      bool hasContent = false;   // something besides the header: worth sending
      struct GhostRef {
         GhostInfo* ghost;
         U32 mask;       // bits sent (updates)
         U8 kind;        // 0 update, 1 initial update, 2 removal
      };
      std::vector<GhostRef> ghosts;
      U32 ghostEpoch = 0;
      std::vector<std::pair<U32, std::string>> strings;   // string id -> text it carried
      std::vector<std::pair<U32, SimObjectId>> dataBlocks;   // (order, id)
      struct SentEvent {
         std::unique_ptr<NetEvent> event;
         U32 sequence;   // ordered events
         bool ordered;
      };
      std::vector<SentEvent> events;
   };

   NetConnection();
   ~NetConnection() override;

   bool onAdd() override;
   void onRemove() override;

   // Links two registered connections in this process: `server` ghosts to `client`.
   static void connectLoopback(NetConnection* server, NetConnection* client);
   // Packets out go through `transport` (owned); packets in arrive by receivePacket.
   void setTransport(std::unique_ptr<NetTransport> transport);
   // One packet from the peer (header and streams). Anything malformed is ignored or drops the
   // connection with a console error; it never reads outside `data`.
   void receivePacket(const std::vector<U8>& data, U32 bitCount);
   void receivePacket(const U8* data, U32 bitCount);

   bool isConnectionToServer() const { return mToServer; }
   void setIsConnectionToServer(bool b) { mToServer = b; }
   bool isLocalConnection() const { return mRemote != nullptr; }
   NetConnection* getRemoteConnection() const { return mRemote; }
   bool isConnected() const { return mConnected; }
   // Drops the link: console error with the reason, ghosts deleted, no more packets. A network
   // connection also tells its peer and is deleted at the end of the frame (onConnectionDropped).
   void setLastError(const char* reason);
   const std::string& getLastError() const { return mLastError; }

   // ---- the peer across the network (NetInterface) ----
   bool isNetworkConnection() const { return mAddress.isValid(); }
   const NetAddress& getNetAddress() const { return mAddress; }
   void setNetAddress(const NetAddress& a) { mAddress = a; }
   // The nonce both ends agreed on in the handshake; it names the connection in a disconnect.
   U32 getConnectNonce() const { return mConnectNonce; }
   void setConnectNonce(U32 nonce) { mConnectNonce = nonce; }
   // Round trip of a packet and its acknowledgement, smoothed, in ms (0 for the local game).
   U32 getRoundTripTime() const { return mRoundTripMs; }
   // The most packets a second this end sends (0: one whenever processAll runs).
   void setPacketRate(U32 packetsPerSecond) { mPacketRate = packetsPerSecond; }
   U32 getPacketRate() const { return mPacketRate; }
   // No packet from the peer for this long ends a network connection (onConnectionTimedOut).
   void setTimeout(U32 ms) { mTimeoutMs = ms; }
   // A network connection sends a packet at least this often, so the peer knows it is alive.
   static constexpr U32 KeepAliveMs = 1000;
   // Called each frame for a network connection: the time-out check.
   void checkTimeout(U32 now);
   // The peer ended the connection (a disconnect datagram) or it timed out; `reason` reaches
   // the script callbacks. The connection is deleted.
   virtual void onConnectionDropped(const char* reason, bool timedOut);
   // Ends a network connection from this side: the peer is told `reason`.
   void disconnect(const char* reason);
   // What a peer deleted by script is told.
   void setDisconnectReason(const char* reason) { mDisconnectReason = reason ? reason : ""; }

   // The handshake (NetInterface): the client's request, read by the server's new connection
   // (false: refused with `errorString`); then both ends are told the connection stands.
   virtual void writeConnectRequest(BitStream* stream);
   virtual bool readConnectRequest(BitStream* stream, std::string& errorString);
   // Both ends number the same event classes (checked once the request has been read).
   bool peerClassesMatch() const;
   virtual void onConnectionEstablished() {}
   // The server refused (the default deletes the connection), or never answered.
   virtual void onConnectionRejected(const char* reason);
   virtual void onConnectRequestTimedOut();

   // ---- ghosting (server side) ----
   void activateGhosting();
   void resetGhosting();
   bool isGhosting() const { return mGhosting; }
   // Called from a scope query: `obj` is in scope for this connection's next packet.
   void objectInScope(NetObject* obj);
   // Objects that every scope query includes.
   void setScopeObject(NetObject* obj) { mScopeObject = obj; }
   NetObject* getScopeObject() const { return mScopeObject; }
   // The ghost index of a server object on this server connection, or of a ghost on this
   // client connection; -1 when it has none.
   S32 getGhostIndex(NetObject* obj) const;
   // The ghost index once the peer is known to hold the ghost (its initial update arrived).
   S32 getAckedGhostIndex(NetObject* obj) const;
   U32 getGhostCount() const;
   // The most bytes one packet may carry; updates that do not fit wait for the next packet.
   void setMaxPacketBytes(U32 bytes) { mMaxPacketBytes = bytes < 64 ? 64 : bytes; }
   U32 getMaxPacketBytes() const { return mMaxPacketBytes; }

   // ---- ghosting (client side) ----
   NetObject* resolveGhost(S32 index) const;
   // Server side, same process: the server's object of a ghost index on this connection.
   NetObject* resolveObjectFromGhostIndex(S32 index) const;

   // ---- datablocks ----
   // Sends every datablock of the datablock group, in order, before ghosts.
   void transmitDataBlocks();
   // Every datablock sent and known to have arrived.
   bool dataBlocksDone() const { return mDataBlocksPending.empty() && mDataBlocksInFlight == 0 && mDataBlocksSent; }
   // Client side: a received datablock by id (the local game's own when in one process).
   SimDataBlock* findReceivedDataBlock(SimObjectId id) const;
   U32 getReceivedDataBlockCount() const { return mDataBlocksReceived; }

   // ---- strings ----
   // A string handle's text goes until a packet that carried it is known to have arrived.
   void packNetStringHandleU(BitStream* stream, const NetStringHandle& h);
   // `idOut`, when given, receives the id the peer sent it under.
   NetStringHandle unpackNetStringHandleU(BitStream* stream, U32* idOut = nullptr);

   // ---- events ----
   // Queues `event` for the peer; guaranteed ordered events arrive once each, in the order
   // posted, whatever the network loses. False (and the event freed) when not connected.
   bool postNetEvent(std::unique_ptr<NetEvent> event);
   U32 getEventsPending() const { return static_cast<U32>(mUnsentEvents.size()); }

   // ---- packets ----
   // Sends one packet when there is something to say, the rate allows it and fewer than
   // MaxPacketWindow are in flight; else, when the peer's packets are owed an acknowledgement,
   // an acknowledgement alone. False when nothing was sent.
   bool checkPacketSend();
   // Every registered connection sends what it has; loopback packets are read at once.
   static void processAll();
   static const std::vector<NetConnection*>& getConnections();

   // Counters for tests and benchmarks.
   U32 getPacketsSent() const { return mPacketsSent; }
   U64 getBitsSent() const { return mBitsSent; }
   U32 getPacketsReceived() const { return mPacketsReceived; }
   U32 getPacketsLost() const { return mPacketsLost; }
   U32 getUpdatesPacked() const { return mUpdatesPacked; }
   U32 getUpdatesUnpacked() const { return mUpdatesUnpacked; }
   // The sequence number the next data packet from the peer must exceed.
   U32 getLastSequenceReceived() const { return mLastSeqRecvd; }
   // Writes a packet header as this end's peer would, so its next packet is read (tests write
   // whole packets by hand with it).
   void writePeerHeader(BitStream& s) const;

   // ---- demos ----
   // Recording (a client end): from now on every packet this end reads is also written to the
   // file, after a start block with the state the client holds now. False, with a console error,
   // when the file cannot be written.
   bool startDemoRecord(const char* path);
   void stopDemoRecord();
   bool isRecordingDemo() const { return mDemoWriter != nullptr; }
   DemoWriter* getDemoWriter() const { return mDemoWriter.get(); }
   // Playback: a registered connection with no peer plays a recording (from a file, or from
   // memory). False, with a console error, when its start block cannot be read.
   bool replayDemoRecord(const char* path);
   bool replayDemoBytes(const U8* data, size_t size);
   bool isPlayingDemo() const { return mPlayingDemo; }
   // One client tick of a playback: the packets recorded before the tick are read and the
   // tick's moves handed to onDemoMove. False once the recording has ended (onDemoPlaybackDone
   // has run).
   bool advanceDemoTick();
   // The state a client holds, so that a playback starts from it: datablocks, strings, ghosts.
   virtual void writeDemoStartBlock(BitStream* stream);
   virtual bool readDemoStartBlock(BitStream* stream);
   // A move block of the tick being played.
   virtual void onDemoMove(BitStream* stream) { (void)stream; }
   // The recording ended (or was damaged): the default deletes the connection.
   virtual void onDemoPlaybackDone();

   // The notice of the packet being written (nullptr outside one). Writers outside a packet, such
   // as tests of a layout, may set one so that what they write is recorded as for a packet.
   PacketNotify* getWritingNotify() const { return mWritingNotify; }
   void setWritingNotify(PacketNotify* notify) { mWritingNotify = notify; }
   // Client: the ghosting epoch of the server's packets (4 bits).
   U32 getClientGhostEpoch() const { return mClientGhostEpoch & 15; }

   // For subclasses (game connections): their own part at the start of each packet, and their
   // records of it in the packet's notice.
   virtual std::unique_ptr<PacketNotify> allocNotify() { return std::make_unique<PacketNotify>(); }
   virtual void writePacket(BitStream* stream, PacketNotify* notify);
   virtual void readPacket(BitStream* stream);
   virtual void packetReceived(PacketNotify* notify);
   virtual void packetDropped(PacketNotify* notify);
   // The server's scope query for this connection; the default scopes every ghostable object.
   virtual void doScopeQuery();
   // Client side: a ghost was made.
   virtual void onGhostAdded(NetObject* ghost) { (void)ghost; }

   DECLARE_CONOBJECT(NetConnection);

protected:
   // Records a failure while reading (first reason kept) and marks the stream bad.
   void readError(BitStream& s, std::string why);
   // Every accepted packet ends up here (after the header): the streams, then the events that
   // became ready, then the recording.
   void processPacketPayload(const U8* data, U32 bitCount, U32 startBit);

private:
   friend class NetObject;
   friend class NetInterface;
   // Header and notices.
   bool readHeader(BitStream& s, bool& isData);
   void processAcks(U32 ackSeq, U32 ackMask);
   void sendAck();
   U32 currentAckMask() const { return mRecvMask; }
   U32 probeIntervalMs() const;
   // Streams.
   void writeEvents(BitStream& s, PacketNotify* notify);
   void readEvents(BitStream& s);
   void processReadyEvents();
   void eventsReceived(PacketNotify* notify);
   void eventsDropped(PacketNotify* notify);
   void clearEvents();
   void writeDataBlocks(BitStream& s, PacketNotify* notify);
   void readDataBlocks(BitStream& s);
   void writeGhosts(BitStream& s, PacketNotify* notify);
   void readGhosts(BitStream& s);
   void ghostsReceived(PacketNotify* notify);
   void ghostsDropped(PacketNotify* notify);
   // Makes (or, for an update, finds) the ghost at `index` and reads its update.
   bool readGhostUpdate(BitStream& s, U32 index, bool isNew);
   void scopeObjects();
   GhostInfo* addGhost(NetObject* obj);
   void detachGhost(GhostInfo* g);
   void freeGhost(GhostInfo* g);
   void clearClientGhosts();
   void clearServerGhosts();
   void deleteOwnedDataBlocks();
   void dropClientGhost(U32 index);
   void recordDemoPacket(const U8* data, U32 bitCount);
   bool startPlayback();
   // Joins the list processAll walks.
   void enlist();

   std::unique_ptr<NetTransport> mTransport;
   NetConnection* mRemote = nullptr;
   bool mToServer = false;
   bool mConnected = false;
   bool mGhosting = false;
   bool mPlayingDemo = false;
   std::string mLastError;
   NetObject* mScopeObject = nullptr;
   U32 mMaxPacketBytes = DefaultPacketBytes;
   std::unique_ptr<DemoWriter> mDemoWriter;
   std::unique_ptr<DemoReader> mDemoReader;
   // While a start block is written: our string handle ids -> the server's ids.
   const std::map<U32, U32>* mStartBlockStringIds = nullptr;

   // Sequencing. Data packets are numbered from 1.
   U32 mLastSendSeq = 0;            // the last data packet sent
   U32 mHighestAckedSeq = 0;        // the highest packet the peer reported
   U32 mLastSeqRecvd = 0;           // the last data packet read
   U32 mRecvMask = 0;               // bit i: packet mLastSeqRecvd - 1 - i was read
   bool mAckOwed = false;           // data packets read since our last packet
   std::deque<std::unique_ptr<PacketNotify>> mNotifyQueue;   // in flight, oldest first
   PacketNotify* mWritingNotify = nullptr;   // the notice of the packet being written
   std::vector<U8> mLastDatagram;            // the newest data packet, for a full window
   U32 mLastDatagramBits = 0;

   // Timing.
   NetInterface* mInterface = nullptr;   // the socket of a network connection
   std::string mDisconnectReason;
   U32 mPeerClassSignature = 0;
   NetAddress mAddress;
   U32 mConnectNonce = 0;
   U32 mPacketRate = 0;
   U32 mTimeoutMs = 10000;
   U32 mLastSendTime = 0;
   U32 mLastDataSendTime = 0;
   U32 mLastReceiveTime = 0;
   U32 mRoundTripMs = 0;
   bool mHaveRoundTrip = false;

   // Scoping runs before every packet. The default query puts every server object in scope;
   // while none came or went since it last ghosted them all, it need not walk them again.
   U32 mScopeStamp = 0;          // the current query
   U32 mAllInScopeStamp = 0;     // a query that found every ghost in scope
   U32 mAllGhostedVersion = 0;   // the server object list's version when every object had a ghost
   bool mAllGhosted = false;
   U32 mNextGhostSlot = 0;       // where the next packet's walk over the ghosts starts
   U32 mGhostEpoch = 1;          // raised by a reset: notices of older packets no longer apply
   U32 mClientGhostEpoch = 0;    // client: the server's epoch of the ghosts held

   // Server side.
   std::vector<std::unique_ptr<GhostInfo>> mGhostSlots;   // by ghost index
   std::set<U32> mFreeGhostIndexes;                        // lowest first
   std::map<U32, std::string> mStringsSent;                // string id -> text the peer has
   std::map<U32, SimObjectId> mDataBlocksPending;          // transmit order -> id
   U32 mDataBlocksInFlight = 0;
   bool mDataBlocksSent = false;

   // Client side.
   std::vector<NetObject*> mClientGhosts;                   // by ghost index
   std::map<U32, NetStringHandle> mStringsReceived;         // server string id -> our handle
   std::map<SimObjectId, SimDataBlock*> mReceivedDataBlocks;   // unregistered copies (local game)
   std::vector<SimObjectId> mOwnedDataBlocks;               // registered from what arrived
   U32 mDataBlocksReceived = 0;

   // Events.
   struct QueuedEvent {
      std::unique_ptr<NetEvent> event;
      U32 sequence = 0;
      bool ordered = false;
   };
   std::deque<QueuedEvent> mUnsentEvents;                   // ordered ones by sequence
   std::set<U32> mOrderedOutstanding;                       // not yet known to have arrived
   U32 mNextSendEventSeq = 0;
   U32 mNextRecvEventSeq = 0;
   std::map<U32, std::unique_ptr<NetEvent>> mWaitingEvents;   // arrived ahead of a gap
   std::vector<std::unique_ptr<NetEvent>> mReadyEvents;       // to process after the packet

   U32 mPacketsSent = 0;
   U64 mBitsSent = 0;
   U32 mPacketsReceived = 0;
   U32 mPacketsLost = 0;
   U32 mUpdatesPacked = 0;
   U32 mUpdatesUnpacked = 0;
};
