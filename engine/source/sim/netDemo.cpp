/*
 * Writes typed blocks to a demo file and reads them back from a file or from memory. On the
 * writing side every block goes through writeBlock, which closes the file at the first failure so
 * that later writes return false. On the reading side both open calls end in checkMagic, then next
 * and peek draw on readBlock, which takes its bytes through readBytes whatever the source. The
 * first damage or the end of the data sets mEnd, and from then on readBlock gives nothing more.
 */
#include "sim/netDemo.h"

#include <cerrno>
#include <cstring>

namespace {
// Lowest byte first, whatever the host's own byte order: 0x01020304 goes out as 04 03 02 01.
void putU32(U8* out, U32 v) {
   for (int i = 0; i < 4; ++i)
      out[i] = static_cast<U8>(v >> (8 * i));
}
// Each byte is widened to U32 before its shift, because a U8 would become a signed int and a top
// byte of 0x80 or more would reach the sign bit.
U32 getU32(const U8* in) {
   return static_cast<U32>(in[0]) | static_cast<U32>(in[1]) << 8 | static_cast<U32>(in[2]) << 16 |
          static_cast<U32>(in[3]) << 24;
}
// Magic has a ninth char, the literal's closing zero, which does not go into the file.
constexpr size_t MagicSize = 8;
} // namespace

// ---- writing ------------------------------------------------------------------------------------

DemoWriter::~DemoWriter() {
   close();
}

bool DemoWriter::open(const char* path) {
   close();
   mError.clear();
   mPath = path ? path : "";
   mFile = mPath.empty() ? nullptr : std::fopen(mPath.c_str(), "wb");
   if (!mFile) {
      mError = "cannot write \"" + mPath + "\"" + (mPath.empty() ? "" : std::string(": ") + std::strerror(errno));
      return false;
   }
   if (std::fwrite(Magic, 1, MagicSize, mFile) != MagicSize) {
      mError = "cannot write \"" + mPath + "\"";
      std::fclose(mFile);
      mFile = nullptr;
      return false;
   }
   return true;
}

// The payload and tail are one run of bytes in the file, so the length covers both. A part of size
// 0 is never passed to fwrite, so its pointer may be null.
bool DemoWriter::writeBlock(DemoBlock type, const U8* payload, size_t size, const U8* tail, size_t tailSize) {
   if (!mFile)
      return false;
   U8 head[5];
   head[0] = static_cast<U8>(type);
   putU32(head + 1, static_cast<U32>(size + tailSize));
   bool ok = std::fwrite(head, 1, sizeof(head), mFile) == sizeof(head) &&
             (size == 0 || std::fwrite(payload, 1, size, mFile) == size) &&
             (tailSize == 0 || std::fwrite(tail, 1, tailSize, mFile) == tailSize);
   if (!ok) {
      mError = "writing \"" + mPath + "\" failed: " + std::strerror(errno);
      std::fclose(mFile);
      mFile = nullptr;
   }
   return ok;
}

// The bit count is the payload and the bits are the tail, rounded up to whole bytes: 13 bits take
// 2 bytes, and the block's length is 4 + 2 = 6.
bool DemoWriter::writeBits(DemoBlock type, const U8* data, U32 bitCount) {
   U8 count[4];
   putU32(count, bitCount);
   return writeBlock(type, count, sizeof(count), data, (bitCount + 7) / 8);
}

bool DemoWriter::writeTick() {
   return writeBlock(DemoBlock::Tick, nullptr, 0, nullptr, 0);
}

bool DemoWriter::close() {
   // After a failed write the file is closed already, and the error kept in mError still makes
   // this return false.
   if (!mFile)
      return mError.empty();
   bool ok = std::fflush(mFile) == 0;
   // fclose stands first so that it runs even when the flush failed.
   ok = std::fclose(mFile) == 0 && ok;
   mFile = nullptr;
   if (!ok && mError.empty())
      mError = "writing \"" + mPath + "\" failed: " + std::strerror(errno);
   return ok;
}

// ---- reading ------------------------------------------------------------------------------------

DemoReader::~DemoReader() {
   if (mFile)
      std::fclose(mFile);
}

bool DemoReader::open(const char* path) {
   mError.clear();
   mFile = path && *path ? std::fopen(path, "rb") : nullptr;
   if (!mFile) {
      mError = std::string("cannot read \"") + (path ? path : "") + "\"";
      return false;
   }
   if (std::fseek(mFile, 0, SEEK_END) != 0 || std::ftell(mFile) < 0) {
      mError = std::string("cannot read \"") + path + "\"";
      return false;
   }
   mFileSize = static_cast<size_t>(std::ftell(mFile));
   std::fseek(mFile, 0, SEEK_SET);
   return checkMagic();
}

bool DemoReader::openBytes(const U8* data, size_t size) {
   mError.clear();
   mMemory.assign(data, data + size);
   mMemoryPos = 0;
   return checkMagic();
}

bool DemoReader::checkMagic() {
   char magic[MagicSize];
   if (!readBytes(magic, MagicSize) || std::memcmp(magic, DemoWriter::Magic, MagicSize) != 0) {
      mError = "not a demo file (no \"TLDEMO1\" header)";
      mEnd = true;
      return false;
   }
   return true;
}

size_t DemoReader::remaining() const {
   if (mFile) {
      long pos = std::ftell(mFile);
      return pos < 0 || static_cast<size_t>(pos) > mFileSize ? 0 : mFileSize - static_cast<size_t>(pos);
   }
   return mMemory.size() - mMemoryPos;
}

bool DemoReader::readBytes(void* out, size_t n) {
   if (mFile)
      return std::fread(out, 1, n, mFile) == n;
   // Subtracting keeps a huge n from wrapping the sum; mMemoryPos never passes the size.
   if (n > mMemory.size() - mMemoryPos)
      return false;
   std::memcpy(out, mMemory.data() + mMemoryPos, n);
   mMemoryPos += n;
   return true;
}

std::optional<DemoBlockData> DemoReader::next() {
   if (mPeeked) {
      std::optional<DemoBlockData> b = std::move(mPeeked);
      // A moved-from optional still counts as holding a value, so without the reset the next call
      // would return an emptied block.
      mPeeked.reset();
      return b;
   }
   return readBlock();
}

const DemoBlockData* DemoReader::peek() {
   if (!mPeeked)
      mPeeked = readBlock();
   return mPeeked ? &*mPeeked : nullptr;
}

std::optional<DemoBlockData> DemoReader::readBlock() {
   if (mEnd)
      return std::nullopt;
   // Only data that stops exactly between two blocks is a normal end, with no error set.
   if (remaining() == 0) {
      mEnd = true;
      return std::nullopt;
   }
   U8 head[5];
   auto damaged = [this](const std::string& why) -> std::optional<DemoBlockData> {
      mError = "damaged demo file: " + why;
      mEnd = true;
      return std::nullopt;
   };
   if (!readBytes(head, sizeof(head)))
      return damaged("a block cut short");
   const U32 length = getU32(head + 1);
   DemoBlockData b;
   U32 limit = 0;
   switch (head[0]) {
      case static_cast<U8>(DemoBlock::Start): limit = MaxStartBytes; break;
      case static_cast<U8>(DemoBlock::Packet): limit = MaxPacketBytes; break;
      case static_cast<U8>(DemoBlock::Move): limit = MaxMoveBytes; break;
      case static_cast<U8>(DemoBlock::Tick): limit = 0; break;
      default: return damaged("a block of unknown type " + std::to_string(head[0]));
   }
   b.type = static_cast<DemoBlock>(head[0]);
   if (b.type == DemoBlock::Tick) {
      if (length != 0)
         return damaged("a tick block with a length");
      return b;
   }
   // The length includes the 4 bytes of the bit count. Testing for less than 4 first keeps length
   // - 4 from wrapping.
   if (length < 4 || length - 4 > limit)
      return damaged("a block of " + std::to_string(length) + " bytes");
   if (length > remaining())
      return damaged("a block longer than the rest of the file");
   U8 count[4];
   if (!readBytes(count, sizeof(count)))
      return damaged("a block cut short");
   b.bitCount = getU32(count);
   const size_t bytes = length - 4;
   // The bytes must be exactly what the bits need: 5 bytes go with 33 to 40 bits. The 64-bit
   // comparison comes first, so a count near the U32 maximum is refused before adding 7 could wrap
   // it.
   if (static_cast<U64>(b.bitCount) > static_cast<U64>(bytes) * 8 || (b.bitCount + 7) / 8 != bytes)
      return damaged("a bit count that does not match its block");
   b.bytes.resize(bytes);
   if (bytes && !readBytes(b.bytes.data(), bytes))
      return damaged("a block cut short");
   return b;
}
