#include "sim/netConnection.h"

#include "console/console.h"
#include "sim/netObject.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(NetConnection);

namespace {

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
      mPeer->receivePacket(data, bitCount);
      return true;
   }
   NetConnection* mPeer;
};

// A packet's reader found something that no writer of ours sends.
struct ReadError {
   std::string* out;
   void operator()(BitStream& s, std::string why) const {
      if (out->empty())
         *out = std::move(why);
      s.setError("bad packet");
   }
};

} // namespace

NetConnection::NetConnection() = default;

NetConnection::~NetConnection() {
   clearServerGhosts();
   auto& list = connections();
   list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<NetConnection*>& NetConnection::getConnections() {
   return connections();
}

void NetConnection::onRemove() {
   clearClientGhosts();
   clearServerGhosts();
   if (mRemote) {
      NetConnection* peer = mRemote;
      mRemote = nullptr;
      peer->mRemote = nullptr;
      peer->mTransport.reset();
      peer->mConnected = false;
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
   for (NetConnection* c : {server, client}) {
      auto& list = connections();
      if (std::find(list.begin(), list.end(), c) == list.end())
         list.push_back(c);
   }
}

void NetConnection::setTransport(std::unique_ptr<NetTransport> transport) {
   mTransport = std::move(transport);
   mConnected = mTransport != nullptr;
   auto& list = connections();
   if (mConnected && std::find(list.begin(), list.end(), this) == list.end())
      list.push_back(this);
}

void NetConnection::setLastError(const char* reason) {
   mLastError = reason ? reason : "";
   Con::errorf("NetConnection: %s", mLastError.c_str());
   mConnected = false;
   mGhosting = false;
   clearClientGhosts();
   clearServerGhosts();
   if (mRemote) {
      mRemote->mConnected = false;
      mRemote->mGhosting = false;
   }
}

// ---- ghosting, server side ----

void NetConnection::activateGhosting() {
   if (mToServer) {
      Con::errorf("NetConnection::activateGhosting - only a server's connection ghosts");
      return;
   }
   mGhosting = true;
}

void NetConnection::resetGhosting() {
   mGhosting = false;
   clearServerGhosts();
   if (mRemote)
      mRemote->clearClientGhosts();
}

GhostInfo* NetConnection::addGhost(NetObject* obj) {
   U32 index;
   if (!mFreeGhostIndexes.empty()) {
      // The lowest free index first, so indexes stay small.
      auto lowest = std::min_element(mFreeGhostIndexes.begin(), mFreeGhostIndexes.end());
      index = *lowest;
      mFreeGhostIndexes.erase(lowest);
   } else if (mGhostSlots.size() < MaxGhostCount) {
      index = static_cast<U32>(mGhostSlots.size());
      mGhostSlots.emplace_back();
   } else {
      Con::errorf("NetConnection: no free ghost index for %s (%u ghosts at most)", obj->getIdString(), MaxGhostCount);
      return nullptr;
   }
   auto g = std::make_unique<GhostInfo>();
   g->obj = obj;
   g->connection = this;
   g->index = index;
   g->updateMask = 0xFFFFFFFFu;
   GhostInfo* raw = g.get();
   mGhostSlots[index] = std::move(g);
   obj->mGhosts.push_back(raw);
   return raw;
}

// The object is going (or leaving scope): the peer learns it in the next packet, unless it never
// heard of the ghost.
void NetConnection::detachGhost(GhostInfo* g) {
   mAllGhosted = false;   // the next scope query looks at every object again
   if (g->obj) {
      auto& list = g->obj->mGhosts;
      list.erase(std::remove(list.begin(), list.end(), g), list.end());
      g->obj = nullptr;
   }
   if (g->isNew) {
      U32 index = g->index;
      mGhostSlots[index].reset();
      mFreeGhostIndexes.push_back(index);
   } else {
      g->killing = true;
   }
}

void NetConnection::clearServerGhosts() {
   for (auto& slot : mGhostSlots) {
      if (slot && slot->obj) {
         auto& list = slot->obj->mGhosts;
         list.erase(std::remove(list.begin(), list.end(), slot.get()), list.end());
      }
   }
   mGhostSlots.clear();
   mFreeGhostIndexes.clear();
   mStringsSent.clear();
   mAllGhosted = false;
}

void NetConnection::clearClientGhosts() {
   std::vector<NetObject*> ghosts;
   ghosts.swap(mClientGhosts);
   for (NetObject* g : ghosts) {
      if (!g)
         continue;
      g->mOwnerConnection = nullptr;
      g->onGhostRemove();
      if (g->isProperlyAdded())
         g->deleteObject();
      else
         delete g;
   }
   mStringsReceived.clear();
}

void NetConnection::objectInScope(NetObject* obj) {
   if (!obj || !obj->isGhostable() || obj->isGhost() || !obj->isProperlyAdded() || obj->isRemoved())
      return;
   for (GhostInfo* g : obj->mGhosts)
      if (g->connection == this) {
         g->scopeStamp = mScopeStamp;
         return;
      }
   if (GhostInfo* g = addGhost(obj))
      g->scopeStamp = mScopeStamp;
}

void NetConnection::doScopeQuery() {
   const U32 version = NetObject::getServerObjectsVersion();
   if (mAllGhosted && mAllGhostedVersion == version) {
      // The same objects as when each of them got its ghost: all of those ghosts are in scope.
      mAllInScopeStamp = mScopeStamp;
   } else {
      const auto& objects = NetObject::getServerObjects();
      for (NetObject* obj : objects)
         objectInScope(obj);
      size_t ghosted = 0;
      for (auto& slot : mGhostSlots)
         ghosted += slot && slot->obj && slot->scopeStamp == mScopeStamp;
      mAllGhosted = ghosted == objects.size();
      mAllGhostedVersion = version;
   }
   if (mScopeObject)
      mScopeObject->onCameraScopeQuery(this);
}

void NetConnection::scopeObjects() {
   ++mScopeStamp;
   doScopeQuery();
   if (mAllInScopeStamp == mScopeStamp)
      return;
   for (auto& slot : mGhostSlots)
      if (slot && slot->obj && slot->scopeStamp != mScopeStamp && !slot->obj->isScopeAlways())
         detachGhost(slot.get());
}

S32 NetConnection::getGhostIndex(NetObject* obj) const {
   if (!obj)
      return -1;
   for (GhostInfo* g : obj->mGhosts)
      if (g->connection == this)
         return static_cast<S32>(g->index);
   return -1;
}

U32 NetConnection::getGhostCount() const {
   U32 n = 0;
   for (auto& slot : mGhostSlots)
      n += slot && slot->obj ? 1 : 0;
   for (NetObject* g : mClientGhosts)
      n += g ? 1 : 0;
   return n;
}

NetObject* NetConnection::resolveGhost(S32 index) const {
   if (index < 0 || static_cast<size_t>(index) >= mClientGhosts.size())
      return nullptr;
   return mClientGhosts[index];
}

NetObject* NetConnection::resolveObjectFromGhostIndex(S32 index) const {
   if (index < 0 || static_cast<size_t>(index) >= mGhostSlots.size() || !mGhostSlots[index])
      return nullptr;
   return mGhostSlots[index]->obj;
}

// ---- datablocks ----

void NetConnection::transmitDataBlocks() {
   mDataBlocksPending.clear();
   if (SimGroup* group = Sim::getDataBlockGroup())
      for (SimObject* obj : *group)
         mDataBlocksPending.push_back(obj->getId());
   mDataBlocksSent = true;
}

SimDataBlock* NetConnection::findReceivedDataBlock(SimObjectId id) const {
   auto it = mReceivedDataBlocks.find(id);
   if (it != mReceivedDataBlocks.end())
      return it->second;
   return dynamic_cast<SimDataBlock*>(Sim::findObject(id));
}

void NetConnection::writeDataBlocks(BitStream& s) {
   const U32 maxBits = mMaxPacketBytes * 8;
   bool any = false;
   while (!mDataBlocksPending.empty()) {
      SimDataBlock* db = dynamic_cast<SimDataBlock*>(Sim::findObject(mDataBlocksPending.front()));
      if (!db) {
         mDataBlocksPending.pop_front();   // deleted since it was queued
         continue;
      }
      U32 start = s.getBitPosition();
      s.writeFlag(true);
      s.writeRangedU32(db->getId(), DataBlockObjectIdFirst, DataBlockObjectIdLast);
      s.writeString(db->getClassName());
      db->packData(&s);
      if (any && s.getBitPosition() > maxBits) {
         s.setBitPosition(start);
         break;
      }
      any = true;
      mDataBlocksPending.pop_front();
   }
   s.writeFlag(false);
}

void NetConnection::readDataBlocks(BitStream& s) {
   ReadError bad{&mLastError};
   static AbstractClassRep* dataBlockRep = AbstractClassRep::findClassRep("SimDataBlock");
   while (s.isValid() && s.readFlag()) {
      SimObjectId id = s.readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast);
      std::string className = s.readString();
      if (!s.isValid())
         return;
      AbstractClassRep* rep = AbstractClassRep::findClassRep(className.c_str());
      if (!rep || !dataBlockRep || !rep->isClass(dataBlockRep)) {
         bad(s, "a datablock of class \"" + className + "\", which is not a datablock class");
         return;
      }
      SimDataBlock* db = dynamic_cast<SimDataBlock*>(rep->create());
      if (!db) {
         bad(s, "a datablock of class \"" + className + "\" cannot be made");
         return;
      }
      db->unpackData(&s);
      if (!s.isValid()) {
         delete db;
         return;
      }
      ++mDataBlocksReceived;
      SimObject* existing = Sim::findObject(id);
      if (existing) {
         // The local game: the server's own datablock is the one ghosts use; the copy shows
         // what arrived.
         auto it = mReceivedDataBlocks.find(id);
         if (it != mReceivedDataBlocks.end())
            delete it->second;
         mReceivedDataBlocks[id] = db;
         continue;
      }
      std::string preloadError;
      if (!db->registerObject(id)) {
         delete db;
         bad(s, "datablock " + std::to_string(id) + " could not be registered");
         return;
      }
      Sim::getDataBlockGroup()->addObject(db);
      if (!db->preload(false, preloadError)) {
         db->deleteObject();
         bad(s, "datablock " + std::to_string(id) + " refused: " + preloadError);
         return;
      }
   }
}

// ---- strings ----

void NetConnection::packNetStringHandleU(BitStream* stream, const NetStringHandle& h) {
   if (!stream->writeFlag(h.isValidString()))
      return;
   U32 id = h.getIndex();
   if (id >= (1u << StringIdBitSize)) {
      Con::errorf("NetConnection: string id %u does not fit the stream; sent as none", id);
      stream->setBitPosition(stream->getBitPosition() - 1);
      stream->writeFlag(false);
      return;
   }
   stream->writeInt(id, StringIdBitSize);
   auto it = mStringsSent.find(id);
   bool known = it != mStringsSent.end() && it->second == h.getString();
   if (stream->writeFlag(!known)) {
      stream->writeString(h.getString());
      if (mRecordStrings)
         mStringsUndo.emplace_back(id, it != mStringsSent.end() ? std::optional<std::string>(it->second) : std::nullopt);
      mStringsSent[id] = h.getString();
   }
}

NetStringHandle NetConnection::unpackNetStringHandleU(BitStream* stream) {
   if (!stream->readFlag())
      return NetStringHandle();
   U32 id = stream->readInt(StringIdBitSize);
   if (stream->readFlag()) {
      std::string text = stream->readString();
      if (!stream->isValid())
         return NetStringHandle();
      NetStringHandle h(text);
      mStringsReceived[id] = h;
      return h;
   }
   auto it = mStringsReceived.find(id);
   if (it == mStringsReceived.end()) {
      if (mLastError.empty())
         mLastError = "a string id that names no string (" + std::to_string(id) + ")";
      stream->setError("bad packet");
      return NetStringHandle();
   }
   return it->second;
}

// ---- ghosts in packets ----

void NetConnection::writeGhosts(BitStream& s) {
   if (!mGhosting) {
      s.writeFlag(false);
      return;
   }
   scopeObjects();
   const U32 maxBits = mMaxPacketBytes * 8;
   bool any = false;
   // Each packet goes on where the last one stopped, so when more changes than a packet holds,
   // every ghost gets its turn (and no packet walks the ghosts it cannot reach).
   const U32 slots = static_cast<U32>(mGhostSlots.size());
   const U32 first = mNextGhostSlot < slots ? mNextGhostSlot : 0;
   for (U32 k = 0; k < slots; ++k) {
      const U32 i = (first + k) % slots;
      GhostInfo* g = mGhostSlots[i].get();
      if (!g)
         continue;
      if (g->killing) {
         U32 start = s.getBitPosition();
         s.writeFlag(true);
         s.writeInt(g->index, GhostIdBitSize);
         s.writeFlag(true);
         if (any && s.getBitPosition() > maxBits) {
            s.setBitPosition(start);
            mNextGhostSlot = i;
            break;
         }
         any = true;
         mGhostSlots[i].reset();
         mFreeGhostIndexes.push_back(i);
         continue;
      }
      if (!g->obj || !(g->isNew || g->updateMask))
         continue;
      U32 start = s.getBitPosition();
      mStringsUndo.clear();
      mRecordStrings = true;
      s.writeFlag(true);
      s.writeInt(g->index, GhostIdBitSize);
      s.writeFlag(false);
      U32 mask = g->isNew ? 0xFFFFFFFFu : g->updateMask;
      if (s.writeFlag(g->isNew))
         s.writeString(g->obj->getClassName());
      U32 retMask = g->obj->packUpdate(this, mask, &s);
      mRecordStrings = false;
      if (any && s.getBitPosition() > maxBits) {
         // Does not fit: the whole update waits for the next packet, and the peer has not
         // learnt the texts it would have sent.
         s.setBitPosition(start);
         for (auto it = mStringsUndo.rbegin(); it != mStringsUndo.rend(); ++it) {
            if (it->second)
               mStringsSent[it->first] = *it->second;
            else
               mStringsSent.erase(it->first);
         }
         mNextGhostSlot = i;
         break;
      }
      any = true;
      g->isNew = false;
      g->updateMask = retMask;
      ++mUpdatesPacked;
   }
   s.writeFlag(false);
}

void NetConnection::readGhosts(BitStream& s) {
   ReadError bad{&mLastError};
   static AbstractClassRep* netObjectRep = AbstractClassRep::findClassRep("NetObject");
   while (s.isValid() && s.readFlag()) {
      U32 index = s.readInt(GhostIdBitSize);
      bool kill = s.readFlag();
      if (!s.isValid())
         return;
      if (index >= mClientGhosts.size())
         mClientGhosts.resize(index + 1, nullptr);
      if (kill) {
         NetObject* ghost = mClientGhosts[index];
         if (!ghost) {
            bad(s, "removal of ghost " + std::to_string(index) + ", which does not exist");
            return;
         }
         mClientGhosts[index] = nullptr;
         ghost->mOwnerConnection = nullptr;
         ghost->onGhostRemove();
         ghost->deleteObject();
         continue;
      }
      if (s.readFlag()) {
         std::string className = s.readString();
         if (!s.isValid())
            return;
         if (mClientGhosts[index]) {
            bad(s, "ghost " + std::to_string(index) + " made twice");
            return;
         }
         AbstractClassRep* rep = AbstractClassRep::findClassRep(className.c_str());
         if (!rep || !netObjectRep || !rep->isClass(netObjectRep)) {
            bad(s, "a ghost of class \"" + className + "\", which is not a network class");
            return;
         }
         NetObject* ghost = dynamic_cast<NetObject*>(rep->create());
         if (!ghost) {
            bad(s, "a ghost of class \"" + className + "\" cannot be made");
            return;
         }
         ghost->mNetFlags |= NetObject::IsGhost;
         if (mRemote)
            ghost->mServerObject = mRemote->resolveObjectFromGhostIndex(static_cast<S32>(index));
         ghost->unpackUpdate(this, &s);
         if (!s.isValid()) {
            delete ghost;
            return;
         }
         if (!ghost->onGhostAdd(this)) {
            delete ghost;
            bad(s, "the ghost of class \"" + className + "\" was refused");
            return;
         }
         ghost->mOwnerConnection = this;
         ghost->mNetIndex = static_cast<S32>(index);
         mClientGhosts[index] = ghost;
         addObject(ghost);
         ++mUpdatesUnpacked;
         onGhostAdded(ghost);
         continue;
      }
      NetObject* ghost = mClientGhosts[index];
      if (!ghost) {
         bad(s, "an update of ghost " + std::to_string(index) + ", which does not exist");
         return;
      }
      ghost->unpackUpdate(this, &s);
      ++mUpdatesUnpacked;
   }
}

// ---- packets ----

void NetConnection::writePacket(BitStream& s) {
   writePacketData(&s);
   writeDataBlocks(s);
   writeGhosts(s);
}

void NetConnection::readPacket(BitStream& s) {
   readPacketData(&s);
   if (s.isValid())
      readDataBlocks(s);
   if (s.isValid())
      readGhosts(s);
}

bool NetConnection::checkPacketSend() {
   if (!mConnected || !mTransport)
      return false;
   BitStream s;
   writePacket(s);
   // Two clear section flags and no packet data: nothing to say.
   if (s.getBitPosition() <= 2 && s.isValid())
      return false;
   if (!s.isValid()) {
      Con::errorf("NetConnection: a packet could not be written (%s)", s.getErrorText());
      return false;
   }
   ++mPacketsSent;
   mBitsSent += s.getBitPosition();
   return mTransport->sendPacket(s.copyBytes(), s.getBitPosition());
}

void NetConnection::receivePacket(const std::vector<U8>& data, U32 bitCount) {
   if (!mConnected)
      return;
   if (bitCount > data.size() * 8) {
      setLastError("a packet shorter than its stated size");
      return;
   }
   mLastError.clear();
   BitStream s(data.data(), bitCount);
   readPacket(s);
   if (!s.isValid()) {
      std::string reason = mLastError.empty() ? std::string("bad packet: ") + s.getErrorText() : mLastError;
      setLastError(reason.c_str());
   }
}

void NetConnection::processAll() {
   // A copy: a dropped connection may leave the list while we walk it.
   std::vector<NetConnection*> list = connections();
   for (NetConnection* c : list) {
      auto& live = connections();
      if (std::find(live.begin(), live.end(), c) != live.end())
         c->checkPacketSend();
   }
}
