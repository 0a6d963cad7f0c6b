// NetConnection: one end of a link between the server and a client. The server's end ghosts
// objects to its peer: it scopes objects, gives each a ghost index, sends an initial update when
// a ghost is new and then the dirty state of each ghost, and sends the datablocks first. The
// client's end makes and updates the ghosts. Packets travel through a NetTransport; the local game
// uses an in-process loopback pair.
//
// Everything a peer's packet says is checked: an index, a count or a class that makes no sense
// drops the connection with a console error (NetConnection: <reason>) and deletes its ghosts.
//   NetConnection* server = new NetConnection; NetConnection* client = new NetConnection;
//   NetConnection::connectLoopback(server, client);     // both registered by the caller
//   server->activateGhosting();
//   NetConnection::processAll();   // once a tick: every connection sends and reads its packets
#pragma once

#include "core/bitStream.h"
#include "sim/netStringTable.h"
#include "sim/simSet.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NetObject;
class NetConnection;
class SimDataBlock;

struct GhostInfo {
   NetObject* obj = nullptr;
   NetConnection* connection = nullptr;
   U32 index = 0;
   U32 updateMask = 0;
   bool isNew = true;        // the peer has not made the ghost yet: the next update is initial
   U32 scopeStamp = 0;       // the scope query that last found it in scope
   bool killing = false;     // the peer is to delete the ghost
};

// Moves whole packets to the peer. Reliable and in order for the loopback; a UDP transport adds
// its own acknowledgement.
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

   NetConnection();
   ~NetConnection() override;

   void onRemove() override;

   // Links two registered connections in this process: `server` ghosts to `client`.
   static void connectLoopback(NetConnection* server, NetConnection* client);
   // Packets out go through `transport` (owned); packets in arrive by receivePacket.
   void setTransport(std::unique_ptr<NetTransport> transport);
   void receivePacket(const std::vector<U8>& data, U32 bitCount);

   bool isConnectionToServer() const { return mToServer; }
   void setIsConnectionToServer(bool b) { mToServer = b; }
   bool isLocalConnection() const { return mRemote != nullptr; }
   NetConnection* getRemoteConnection() const { return mRemote; }
   bool isConnected() const { return mConnected; }
   // Drops the link: console error with the reason, ghosts deleted, no more packets.
   void setLastError(const char* reason);
   const std::string& getLastError() const { return mLastError; }

   // ---- ghosting (server side) ----
   void activateGhosting();
   void resetGhosting();
   bool isGhosting() const { return mGhosting; }
   // Called from a scope query: `obj` is in scope for this connection's next packet.
   void objectInScope(NetObject* obj);
   // Objects that every scope query includes.
   void setScopeObject(NetObject* obj) { mScopeObject = obj; }
   NetObject* getScopeObject() const { return mScopeObject; }
   S32 getGhostIndex(NetObject* obj) const;
   U32 getGhostCount() const;
   // The most bits one packet may carry; updates that do not fit wait for the next packet.
   void setMaxPacketBytes(U32 bytes) { mMaxPacketBytes = bytes < 64 ? 64 : bytes; }

   // ---- ghosting (client side) ----
   NetObject* resolveGhost(S32 index) const;
   // Server side, same process: the server's object of a ghost index on this connection.
   NetObject* resolveObjectFromGhostIndex(S32 index) const;

   // ---- datablocks ----
   // Sends every datablock of the datablock group, in order, before ghosts.
   void transmitDataBlocks();
   bool dataBlocksDone() const { return mDataBlocksPending.empty() && mDataBlocksSent; }
   // Client side: a received datablock by id (the local game's own when in one process).
   SimDataBlock* findReceivedDataBlock(SimObjectId id) const;
   U32 getReceivedDataBlockCount() const { return mDataBlocksReceived; }

   // ---- strings ----
   void packNetStringHandleU(BitStream* stream, const NetStringHandle& h);
   NetStringHandle unpackNetStringHandleU(BitStream* stream);

   // ---- packets ----
   // Writes one packet (datablocks, then ghost updates) and sends it; false when nothing to send.
   bool checkPacketSend();
   // Every registered connection sends what it has; loopback packets are read at once.
   static void processAll();
   static const std::vector<NetConnection*>& getConnections();

   // Counters for tests and benchmarks.
   U32 getPacketsSent() const { return mPacketsSent; }
   U64 getBitsSent() const { return mBitsSent; }
   U32 getUpdatesPacked() const { return mUpdatesPacked; }
   U32 getUpdatesUnpacked() const { return mUpdatesUnpacked; }

   // For subclasses (game connections): extra data at the start of each packet.
   virtual void writePacketData(BitStream* stream) { (void)stream; }
   virtual void readPacketData(BitStream* stream) { (void)stream; }
   // The server's scope query for this connection; the default scopes every ghostable object.
   virtual void doScopeQuery();
   // Client side: a ghost was made or is going.
   virtual void onGhostAdded(NetObject* ghost) { (void)ghost; }

   DECLARE_CONOBJECT(NetConnection);

private:
   friend class NetObject;
   void writePacket(BitStream& s);
   void readPacket(BitStream& s);
   void writeDataBlocks(BitStream& s);
   void readDataBlocks(BitStream& s);
   void writeGhosts(BitStream& s);
   void readGhosts(BitStream& s);
   void scopeObjects();
   GhostInfo* addGhost(NetObject* obj);
   void detachGhost(GhostInfo* g);
   void clearClientGhosts();
   void clearServerGhosts();

   std::unique_ptr<NetTransport> mTransport;
   NetConnection* mRemote = nullptr;
   bool mToServer = false;
   bool mConnected = false;
   bool mGhosting = false;
   std::string mLastError;
   NetObject* mScopeObject = nullptr;
   U32 mMaxPacketBytes = DefaultPacketBytes;
   // Scoping runs before every packet. The default query puts every server object in scope;
   // while none came or went since it last ghosted them all, it need not walk them again.
   U32 mScopeStamp = 0;          // the current query
   U32 mAllInScopeStamp = 0;     // a query that found every ghost in scope
   U32 mAllGhostedVersion = 0;   // the server object list's version when every object had a ghost
   bool mAllGhosted = false;
   U32 mNextGhostSlot = 0;       // where the next packet's walk over the ghosts starts

   // Server side.
   std::vector<std::unique_ptr<GhostInfo>> mGhostSlots;   // by ghost index
   std::vector<U32> mFreeGhostIndexes;
   std::map<U32, std::string> mStringsSent;                // server string id -> text the peer knows
   // While an update is written: what it changed in mStringsSent (id, text before, or none),
   // so an update that does not fit the packet can be taken back.
   std::vector<std::pair<U32, std::optional<std::string>>> mStringsUndo;
   bool mRecordStrings = false;
   std::deque<SimObjectId> mDataBlocksPending;
   bool mDataBlocksSent = false;

   // Client side.
   std::vector<NetObject*> mClientGhosts;                   // by ghost index
   std::map<U32, NetStringHandle> mStringsReceived;         // server string id -> our handle
   std::map<SimObjectId, SimDataBlock*> mReceivedDataBlocks;   // unregistered copies (local game)
   U32 mDataBlocksReceived = 0;

   U32 mPacketsSent = 0;
   U64 mBitsSent = 0;
   U32 mUpdatesPacked = 0;
   U32 mUpdatesUnpacked = 0;
};
