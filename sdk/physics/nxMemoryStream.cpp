/*
 * Stores numbers as little-endian bytes in a growing vector and reads them back from a borrowed
 * byte range. Both sides work byte by byte, so the format does not depend on the host's byte
 * order. All multi-byte reads go through readBuffer, which alone moves the position and notes an
 * overrun.
 */
#include "sdk/physics/nxMemoryStream.h"

#include <cstring>

namespace {
// Lowest byte first: the word 0x1234 is stored as 0x34, 0x12.
template <typename T> void putLE(std::vector<NxU8>& out, T v) {
   for (size_t i = 0; i < sizeof(T); ++i)
      out.push_back(static_cast<NxU8>(v >> (8 * i)));
}
} // namespace

void MemoryWriteBuffer::readBuffer(void* buffer, NxU32 size) {
   std::memset(buffer, 0, size);
}

NxStream& MemoryWriteBuffer::storeByte(NxU8 b) {
   data.push_back(b);
   return *this;
}

NxStream& MemoryWriteBuffer::storeWord(NxU16 w) {
   putLE(data, w);
   return *this;
}

NxStream& MemoryWriteBuffer::storeDword(NxU32 d) {
   putLE(data, d);
   return *this;
}

NxStream& MemoryWriteBuffer::storeFloat(NxF32 f) {
   NxU32 bits;
   std::memcpy(&bits, &f, 4);
   return storeDword(bits);
}

NxStream& MemoryWriteBuffer::storeDouble(NxF64 f) {
   std::uint64_t bits;
   std::memcpy(&bits, &f, 8);
   putLE(data, bits);
   return *this;
}

NxStream& MemoryWriteBuffer::storeBuffer(const void* buffer, NxU32 size) {
   const NxU8* p = static_cast<const NxU8*>(buffer);
   // The bytes go in as they are, and must not lie inside data itself, which insert may
   // reallocate.
   data.insert(data.end(), p, p + size);
   return *this;
}

void MemoryReadBuffer::readBuffer(void* buffer, NxU32 size) {
   // Compares with what is left rather than adding to mPos, which could overflow. With 3 bytes
   // left, a 4-byte read copies 3, zeroes 1 and sets mOverran.
   size_t n = mSize - mPos < size ? mSize - mPos : size;
   if (n)
      std::memcpy(buffer, mData + mPos, n);
   if (n < size) {
      std::memset(static_cast<NxU8*>(buffer) + n, 0, size - n);
      mOverran = true;
   }
   mPos += n;
}

NxU32 MemoryReadBuffer::getAvailable() const {
   size_t left = mSize - mPos;
   // Capped one below UnknownSize, so a real count is never taken for that value.
   return left >= UnknownSize ? UnknownSize - 1 : static_cast<NxU32>(left);
}

NxU8 MemoryReadBuffer::readByte() {
   NxU8 b;
   readBuffer(&b, 1);
   return b;
}

NxU16 MemoryReadBuffer::readWord() {
   NxU8 b[2];
   readBuffer(b, 2);
   return static_cast<NxU16>(b[0] | (b[1] << 8));
}

NxU32 MemoryReadBuffer::readDword() {
   NxU8 b[4];
   readBuffer(b, 4);
   return static_cast<NxU32>(b[0]) | (static_cast<NxU32>(b[1]) << 8) | (static_cast<NxU32>(b[2]) << 16) |
          (static_cast<NxU32>(b[3]) << 24);
}

NxF32 MemoryReadBuffer::readFloat() {
   NxU32 bits = readDword();
   NxF32 f;
   std::memcpy(&f, &bits, 4);
   return f;
}

NxF64 MemoryReadBuffer::readDouble() {
   // The declarators run left to right, so the low half is read first, matching storeDouble.
   std::uint64_t lo = readDword(), hi = readDword();
   std::uint64_t bits = lo | (hi << 32);
   NxF64 f;
   std::memcpy(&f, &bits, 8);
   return f;
}
