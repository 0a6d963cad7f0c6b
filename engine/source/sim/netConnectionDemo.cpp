// Demo recording and playback of NetConnection (the file format is in netDemo.h).
//
// The start block's NetConnection part: the datablocks the client holds (in the datablock
// stream's form), the string ids it knows (per id: 1, 16 bits of id, the text; then 0), then
// every ghost (per ghost: 1, 12 bits of index, its class name, its full update written by the
// ghost itself; then 0). A ghost class must therefore pack its state on the client as well: with
// the full mask, as a server object packs a new ghost's initial update.
#include "sim/netConnection.h"

#include "console/console.h"
#include "sim/netDemo.h"
#include "sim/netObject.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simObjectPtr.h"

#include <algorithm>

// ---- recording ------------------------------------------------------------------------------------

bool NetConnection::startDemoRecord(const char* path) {
   // The mPlayingDemo test is needed as well as the other two: startPlayback sets both mToServer
   // and mConnected, so a playback would otherwise pass for a live client.
   if (!mToServer || !mConnected || mPlayingDemo) {
      Con::errorf("NetConnection::startDemoRecord - only a connected client end records");
      return false;
   }
   auto writer = std::make_unique<DemoWriter>();
   if (!writer->open(path)) {
      Con::errorf("NetConnection::startDemoRecord - %s", writer->getError().c_str());
      return false;
   }
   // The block is built in memory first, so a stream that went bad while packing is caught before
   // it reaches the writer.
   BitStream start;
   writeDemoStartBlock(&start);
   if (!start.isValid() || !writer->writeBits(DemoBlock::Start, start)) {
      Con::errorf("NetConnection::startDemoRecord - the start block could not be written%s%s",
                  writer->getError().empty() ? "" : ": ", writer->getError().c_str());
      return false;
   }
   // Packets are recorded only from here on, behind a start block that was written whole. A
   // failure above leaves mDemoWriter as it was.
   mDemoWriter = std::move(writer);
   return true;
}

void NetConnection::stopDemoRecord() {
   if (!mDemoWriter)
      return;
   // The error text belongs to the writer, so it is printed before the reset; the writer goes
   // whether or not closing worked.
   if (!mDemoWriter->close())
      Con::errorf("NetConnection::stopDemoRecord - %s", mDemoWriter->getError().c_str());
   mDemoWriter.reset();
}

// Uses mDemoWriter unchecked, so it may be called only while recording. A failed write ends the
// recording but leaves the connection running.
void NetConnection::recordDemoPacket(const U8* data, U32 bitCount) {
   if (!mDemoWriter->writeBits(DemoBlock::Packet, data, bitCount)) {
      Con::errorf("NetConnection: recording stopped - %s", mDemoWriter->getError().c_str());
      mDemoWriter.reset();
   }
}

void NetConnection::writeDemoStartBlock(BitStream* s) {
   // Datablocks, by id.
   std::vector<SimObjectId> ids(mOwnedDataBlocks);
   for (auto& [id, db] : mReceivedDataBlocks)
      ids.push_back(id);
   // An id can be in both lists, and std::unique removes only neighbouring duplicates, hence the
   // sort: 7, 5 and 5, 9 become 5, 7, 9.
   std::sort(ids.begin(), ids.end());
   ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
   for (SimObjectId id : ids) {
      // The lookup comes before the flag: a 1 bit promises an entry, so an id with no datablock
      // must write nothing at all.
      SimDataBlock* db = findReceivedDataBlock(id);
      if (!db)
         continue;
      s->writeFlag(true);
      s->writeRangedU32(id, DataBlockObjectIdFirst, DataBlockObjectIdLast);
      s->writeString(db->getClassName());
      db->packData(s);
   }
   s->writeFlag(false);

   // Strings, by the server's ids; ghosts below name them the same way.
   std::map<U32, U32> serverIds;
   for (auto& [id, handle] : mStringsReceived) {
      if (!handle.isValidString())
         continue;
      // If the server's string 12 is our handle 40, this stores 40 -> 12 and the file gets 12 with
      // the text. Playback then files the text under 12, the id that the recorded packets use.
      serverIds[handle.getIndex()] = id;
      s->writeFlag(true);
      s->writeInt(id, StringIdBitSize);
      s->writeString(handle.getString());
   }
   s->writeFlag(false);

   // Points at a local map, so it must be cleared again before this method returns.
   mStartBlockStringIds = &serverIds;
   for (U32 i = 0; i < mClientGhosts.size(); ++i) {
      NetObject* ghost = mClientGhosts[i];
      if (!ghost)
         continue;
      s->writeFlag(true);
      // The ghost keeps its index, because packets recorded later refer to it by that number.
      s->writeInt(i, GhostIdBitSize);
      s->writeString(ghost->getClassName());
      ghost->packUpdate(this, 0xFFFFFFFFu, s);
   }
   mStartBlockStringIds = nullptr;
   s->writeFlag(false);
}

// ---- playback -------------------------------------------------------------------------------------

bool NetConnection::readDemoStartBlock(BitStream* s) {
   // The three lists are read in the order writeDemoStartBlock wrote them; nothing in the data
   // marks which list comes next.
   readDataBlocks(*s);
   while (s->isValid() && s->readFlag()) {
      const U32 id = s->readInt(StringIdBitSize);
      std::string text = s->readString();
      // Tested after both reads, so an entry cut off in its id or its text is not stored.
      if (s->isValid())
         mStringsReceived[id] = NetStringHandle(text);
   }
   while (s->isValid() && s->readFlag()) {
      const U32 index = s->readInt(GhostIdBitSize);
      if (!s->isValid())
         break;
      if (index < mClientGhosts.size() && mClientGhosts[index]) {
         readError(*s, "ghost " + std::to_string(index) + " made twice");
         break;
      }
      if (!readGhostUpdate(*s, index, true))
         break;
   }
   return s->isValid();
}

bool NetConnection::replayDemoRecord(const char* path) {
   auto reader = std::make_unique<DemoReader>();
   if (!reader->open(path)) {
      Con::errorf("NetConnection::replayDemoRecord - %s", reader->getError().c_str());
      return false;
   }
   mDemoReader = std::move(reader);
   return startPlayback();
}

bool NetConnection::replayDemoBytes(const U8* data, size_t size) {
   auto reader = std::make_unique<DemoReader>();
   if (!reader->openBytes(data, size)) {
      Con::errorf("NetConnection::replayDemoRecord - %s", reader->getError().c_str());
      return false;
   }
   mDemoReader = std::move(reader);
   return startPlayback();
}

bool NetConnection::startPlayback() {
   if (!isProperlyAdded() || mConnected || mTransport) {
      Con::errorf("NetConnection::replayDemoRecord - only a registered connection with no peer plays a demo");
      mDemoReader.reset();
      return false;
   }
   // An empty result without an error text means the recording had no block at all; the message
   // below covers that case too.
   std::optional<DemoBlockData> start = mDemoReader->next();
   if (!start || start->type != DemoBlock::Start) {
      Con::errorf("NetConnection::replayDemoRecord - %s",
                  mDemoReader->getError().empty() ? "the file does not begin with a start block" : mDemoReader->getError().c_str());
      mDemoReader.reset();
      return false;
   }
   mToServer = true;
   mConnected = true;
   mPlayingDemo = true;
   // Cleared so that the message below can only show a reason from this read.
   mLastError.clear();
   BitStream s(start->bytes.data(), start->bitCount);
   // Becomes null if this connection is deleted while the block is read; no member may be touched
   // after that.
   SimObjectPtr<NetConnection> self(this);
   const bool ok = readDemoStartBlock(&s);
   if (!self)
      return false;
   // Takes back the connected and playing state and drops the ghosts made before the bad entry.
   if (!ok || !s.isValid()) {
      Con::errorf("NetConnection::replayDemoRecord - a bad start block (%s)",
                  mLastError.empty() ? s.getErrorText() : mLastError.c_str());
      mConnected = false;
      mPlayingDemo = false;
      mDemoReader.reset();
      clearClientGhosts();
      return false;
   }
   // Done last, so a playback that failed to start never joins the list processAll walks.
   enlist();
   return true;
}

// Reads blocks up to and including one tick with its moves. With Packet, Packet, Tick, Move, Move,
// Packet, the first call reads two packets, hands over two moves and returns true; the last packet
// waits for the next call.
bool NetConnection::advanceDemoTick() {
   if (!mPlayingDemo || !mDemoReader)
      return false;
   SimObjectPtr<NetConnection> self(this);
   auto finish = [&]() {
      if (!mDemoReader->getError().empty())
         Con::errorf("NetConnection: playback ended - %s", mDemoReader->getError().c_str());
      // The reader and the flag go before the callback, so a call to advanceDemoTick from there
      // returns false at once. Nothing is touched after the callback, since it may delete the
      // connection.
      mDemoReader.reset();
      mPlayingDemo = false;
      onDemoPlaybackDone();
      return false;
   };
   for (;;) {
      std::optional<DemoBlockData> b = mDemoReader->next();
      if (!b)
         return finish();
      switch (b->type) {
         case DemoBlock::Packet:
            // Start bit 0: a recorded packet holds no header, only what follows it.
            processPacketPayload(b->bytes.data(), b->bitCount, 0);
            // Must come before the mConnected test, which reads a member.
            if (!self)
               return false;
            if (!mConnected)   // a bad recorded packet dropped the connection
               return finish();
            break;
         case DemoBlock::Tick:
            // The tick's moves follow it.
            while (const DemoBlockData* m = mDemoReader->peek()) {
               // Only peeked at, so a block of another type stays in the reader for the next call.
               if (m->type != DemoBlock::Move)
                  break;
               std::optional<DemoBlockData> move = mDemoReader->next();
               BitStream ms(move->bytes.data(), move->bitCount);
               onDemoMove(&ms);
               if (!self)
                  return false;
            }
            return true;
         case DemoBlock::Move:
            // Leaves only the switch; the loop goes on to the next block.
            break;   // a move outside a tick: nothing uses it
         case DemoBlock::Start:
            Con::errorf("NetConnection: playback ended - a second start block");
            return finish();
      }
   }
}

void NetConnection::onDemoPlaybackDone() {
   mConnected = false;
   safeDeleteObject();
}
