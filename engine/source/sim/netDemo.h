// Demo files: what a client received, so that a game replays with no server.
//
// A file is the 8 bytes "TLDEMO1\n", then blocks to the end of the file. A block is one byte of
// type, a 32-bit length (little-endian) and that many bytes:
//   1 Start   the client's state when the recording began (bit count, 32-bit little-endian,
//             then the bits: NetConnection::writeDemoStartBlock's stream)
//   2 Packet  one packet the client read, without its header (bit count, then the bits)
//   3 Move    one move the client made (bit count, then the whole move record: Move::writeRecord)
//   4 Tick    a client tick began; the moves made in it follow
// The start block comes first and once. Every length is checked against what the file still
// holds and against the most a block of its type may carry before anything is allocated, so a
// damaged or hostile file ends the playback with a console error.
//   DemoWriter w; if (w.open("game.dem")) { w.writeBits(DemoBlock::Start, stream); ... }
//   DemoReader r; if (r.open("game.dem")) while (auto b = r.next()) ...
#pragma once

#include "core/bitStream.h"
#include "platform/types.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class DemoBlock : U8 {
   Start = 1,
   Packet = 2,
   Move = 3,
   Tick = 4,
};

struct DemoBlockData {
   DemoBlock type;
   std::vector<U8> bytes;   // the bits, for the blocks that carry a stream
   U32 bitCount = 0;
};

class DemoWriter {
public:
   static constexpr char Magic[9] = "TLDEMO1\n";
   DemoWriter() = default;
   ~DemoWriter();
   DemoWriter(const DemoWriter&) = delete;
   DemoWriter& operator=(const DemoWriter&) = delete;

   // False (with the reason in getError) when the file cannot be made.
   bool open(const char* path);
   bool isOpen() const { return mFile != nullptr; }
   // False once a write failed (a full disk): the file then ends at the last whole block.
   bool writeBits(DemoBlock type, const U8* data, U32 bitCount);
   bool writeBits(DemoBlock type, const BitStream& s) { return writeBits(type, s.getBuffer(), s.getBitPosition()); }
   bool writeTick();
   bool close();
   const std::string& getError() const { return mError; }
   const std::string& getPath() const { return mPath; }

private:
   bool writeBlock(DemoBlock type, const U8* payload, size_t size, const U8* tail, size_t tailSize);
   std::FILE* mFile = nullptr;
   std::string mPath;
   std::string mError;
};

class DemoReader {
public:
   // The most one block of each kind may hold.
   static constexpr U32 MaxStartBytes = 64u * 1024u * 1024u;
   static constexpr U32 MaxPacketBytes = 64u * 1024u;
   static constexpr U32 MaxMoveBytes = 256;

   DemoReader() = default;
   ~DemoReader();
   DemoReader(const DemoReader&) = delete;
   DemoReader& operator=(const DemoReader&) = delete;

   bool open(const char* path);
   // Reads from memory instead (a copy of `data`).
   bool openBytes(const U8* data, size_t size);
   // The next block; nullopt at the end of the file or on damage (then getError is set).
   std::optional<DemoBlockData> next();
   // The block next() would give, left in place (nullptr at the end).
   const DemoBlockData* peek();
   bool atEnd() const { return mEnd; }
   const std::string& getError() const { return mError; }

private:
   std::optional<DemoBlockData> readBlock();
   bool checkMagic();
   bool readBytes(void* out, size_t n);
   size_t remaining() const;
   std::optional<DemoBlockData> mPeeked;
   std::FILE* mFile = nullptr;
   std::vector<U8> mMemory;
   size_t mMemoryPos = 0;
   size_t mFileSize = 0;
   bool mEnd = false;
   std::string mError;
};
