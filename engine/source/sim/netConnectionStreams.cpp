// The string and datablock streams of NetConnection.
//
// Strings: a handle goes as a flag, its 16-bit id and, while the peer may not know that id's
// text, the text. An id's text counts as known only once a packet that carried it arrived, so a
// lost packet never leaves the peer with an id it cannot read.
//
// Datablocks: after the events, per datablock 1 (more), its id, its class name and its packData,
// then 0. Each datablock leaves the queue when written and comes back, in its place, when its
// packet was lost; ghosts wait until every datablock has arrived.
#include "sim/netConnection.h"

#include "console/console.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"

#include <algorithm>

// ---- strings --------------------------------------------------------------------------------------

void NetConnection::packNetStringHandleU(BitStream* stream, const NetStringHandle& h) {
   U32 id = h.getIndex();
   if (mStartBlockStringIds && id) {
      // A demo's start block names the texts by the server's ids, as its packets do.
      auto it = mStartBlockStringIds->find(id);
      if (it == mStartBlockStringIds->end()) {
         stream->writeFlag(false);
         return;
      }
      stream->writeFlag(true);
      stream->writeInt(it->second, StringIdBitSize);
      stream->writeFlag(true);
      stream->writeString(h.getString());
      return;
   }
   if (!stream->writeFlag(h.isValidString()))
      return;
   if (id >= (1u << StringIdBitSize)) {
      Con::errorf("NetConnection: string id %u does not fit the stream; sent as none", id);
      stream->setBitPosition(stream->getBitPosition() - 1);
      stream->writeFlag(false);
      return;
   }
   stream->writeInt(id, StringIdBitSize);
   // Known: a packet that carried the text arrived, or this packet carried it already (the peer
   // reads the packet in order).
   auto it = mStringsSent.find(id);
   bool known = it != mStringsSent.end() && it->second == h.getString();
   if (!known && mWritingNotify)
      for (const auto& [sentId, text] : mWritingNotify->strings)
         if (sentId == id && text == h.getString()) {
            known = true;
            break;
         }
   if (stream->writeFlag(!known)) {
      stream->writeString(h.getString());
      if (mWritingNotify)
         mWritingNotify->strings.emplace_back(id, h.getString());
   }
}

NetStringHandle NetConnection::unpackNetStringHandleU(BitStream* stream, U32* idOut) {
   if (!stream->readFlag())
      return NetStringHandle();
   U32 id = stream->readInt(StringIdBitSize);
   if (idOut)
      *idOut = id;
   if (stream->readFlag()) {
      std::string text = stream->readString();
      if (!stream->isValid())
         return NetStringHandle();
      // A text names an entry of the process's table only while something holds it: what a peer
      // sends never stays there after the connection.
      NetStringHandle h(text);
      mStringsReceived[id] = h;
      return h;
   }
   auto it = mStringsReceived.find(id);
   if (it == mStringsReceived.end()) {
      if (stream->isValid())
         readError(*stream, "a string id that names no string (" + std::to_string(id) + ")");
      return NetStringHandle();
   }
   return it->second;
}

// ---- datablocks -----------------------------------------------------------------------------------

void NetConnection::transmitDataBlocks() {
   mDataBlocksPending.clear();
   U32 order = 0;
   if (SimGroup* group = Sim::getDataBlockGroup())
      for (SimObject* obj : *group)
         mDataBlocksPending.emplace(order++, obj->getId());
   mDataBlocksSent = true;
}

SimDataBlock* NetConnection::findReceivedDataBlock(SimObjectId id) const {
   auto it = mReceivedDataBlocks.find(id);
   if (it != mReceivedDataBlocks.end())
      return it->second;
   return dynamic_cast<SimDataBlock*>(Sim::findObject(id));
}

void NetConnection::deleteOwnedDataBlocks() {
   std::vector<SimObjectId> owned;
   owned.swap(mOwnedDataBlocks);
   for (SimObjectId id : owned)
      if (SimObject* db = Sim::findObject(id))
         db->deleteObject();
}

void NetConnection::writeDataBlocks(BitStream& s, PacketNotify* notify) {
   const U32 maxBits = mMaxPacketBytes * 8;
   while (!mDataBlocksPending.empty()) {
      auto front = mDataBlocksPending.begin();
      SimDataBlock* db = dynamic_cast<SimDataBlock*>(Sim::findObject(front->second));
      if (!db) {
         mDataBlocksPending.erase(front);   // deleted since it was queued
         continue;
      }
      const U32 start = s.getBitPosition();
      s.writeFlag(true);
      s.writeRangedU32(db->getId(), DataBlockObjectIdFirst, DataBlockObjectIdLast);
      s.writeString(db->getClassName());
      db->packData(&s);
      if (notify->hasContent && s.getBitPosition() > maxBits) {
         s.setBitPosition(start);
         break;
      }
      notify->dataBlocks.emplace_back(front->first, front->second);
      notify->hasContent = true;
      ++mDataBlocksInFlight;
      mDataBlocksPending.erase(front);
   }
   s.writeFlag(false);
}

void NetConnection::readDataBlocks(BitStream& s) {
   static AbstractClassRep* dataBlockRep = AbstractClassRep::findClassRep("SimDataBlock");
   while (s.isValid() && s.readFlag()) {
      SimObjectId id = s.readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast);
      std::string className = s.readString();
      if (!s.isValid())
         return;
      AbstractClassRep* rep = AbstractClassRep::findClassRep(className.c_str());
      if (!rep || !dataBlockRep || !rep->isClass(dataBlockRep)) {
         readError(s, "a datablock of class \"" + className + "\", which is not a datablock class");
         return;
      }
      if (std::find(mOwnedDataBlocks.begin(), mOwnedDataBlocks.end(), id) != mOwnedDataBlocks.end()) {
         readError(s, "datablock " + std::to_string(id) + " sent twice");
         return;
      }
      SimDataBlock* db = dynamic_cast<SimDataBlock*>(rep->create());
      if (!db) {
         readError(s, "a datablock of class \"" + className + "\" cannot be made");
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
         // The local game (or a client in the server's process): the server's own datablock is
         // the one ghosts use; the copy shows what arrived.
         auto it = mReceivedDataBlocks.find(id);
         if (it != mReceivedDataBlocks.end())
            delete it->second;
         mReceivedDataBlocks[id] = db;
         continue;
      }
      std::string preloadError;
      if (!db->registerObject(id)) {
         delete db;
         readError(s, "datablock " + std::to_string(id) + " could not be registered");
         return;
      }
      Sim::getDataBlockGroup()->addObject(db);
      // The connection's: they go with it, so that a later connection starts clean.
      mOwnedDataBlocks.push_back(id);
      if (!db->preload(false, preloadError)) {
         readError(s, "datablock " + std::to_string(id) + " refused: " + preloadError);
         return;
      }
   }
}
