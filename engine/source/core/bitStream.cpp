/*
 * Packs values into a bit buffer and unpacks them again. Each read or write first makes sure of
 * its room, then moves mBitPos past the bits it used; strings, points and transforms are built
 * from the integer, flag and raw bit calls. The data carries no types or widths, so a reader must
 * repeat the writer's calls in the same order with the same widths, ranges and scales. An error is
 * sticky: until clear, further reads give zeros and writes change nothing, which lets callers
 * check once at the end.
 */
#include "core/bitStream.h"

#include "math/mMatrix.h"
#include "math/mQuat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
// Growing streams stop here: no packet or update of ours comes near it, and a runaway writer
// must not eat the memory.
constexpr U32 kMaxGrowBits = 64u * 1024u * 1024u * 8u;
// One sign bit and 15 bits of magnitude, so an offset reaches 32767 steps either way: 32.767 units
// at a scale of 0.001.
constexpr S32 kCompressedPointBits = 16;
}

BitStream::BitStream() : mWritable(true), mGrows(true) {
   mOwned.resize(64);
   mData = mOwned.data();
   mBitLimit = kMaxGrowBits;
   // Only the 512 bits allocated so far are ready. Passing them leads to ensureSlow, which grows
   // the buffer, while mBitLimit is the final stop.
   mReadyBits = static_cast<U32>(mOwned.size() * 8);
}

// The const_cast only lets both kinds of stream share mData; mWritable stays false, so the write
// calls refuse before touching the bytes.
BitStream::BitStream(const U8* data, U32 bitCount)
   : mData(const_cast<U8*>(data)), mBitLimit(data ? bitCount : 0), mReadyBits(mBitLimit) {}

BitStream::BitStream(U8* data, U32 bitCount, bool writable)
   : mData(data), mBitLimit(data ? bitCount : 0), mReadyBits(mBitLimit), mWritable(writable) {}

// Keeps the pointer and not a copy of the text, so the reason must outlive the stream, as a string
// literal does.
void BitStream::fail(const char* why) {
   if (!mError)
      mErrorText = why;
   mError = true;
}

void BitStream::setBitPosition(U32 pos) {
   if (pos > mBitLimit) {
      fail("position past the end of the stream");
      pos = mBitLimit;
   }
   mBitPos = pos;
}

// A growing stream gives the bytes up to the current position, so moving the position back
// shortens the result; a fixed one gives its whole buffer wherever the position is.
std::vector<U8> BitStream::copyBytes() const {
   U32 bytes = mGrows ? getBytePosition() : (mBitLimit + 7) >> 3;
   return std::vector<U8>(mData, mData + bytes);
}

void BitStream::clear() {
   mBitPos = 0;
   mError = false;
   mErrorText = "";
   // Only an owned buffer is zeroed, and it keeps its size; an outside buffer keeps its contents.
   if (mGrows)
      std::fill(mOwned.begin(), mOwned.end(), 0);
}

bool BitStream::ensureSlow(U32 bitCount) {
   if (mError)
      return false;
   // Subtracting from the limit, rather than adding to the position, keeps a huge bitCount from
   // wrapping around and passing the test.
   if (bitCount > mBitLimit - std::min(mBitPos, mBitLimit)) {
      fail(mWritable ? "write past the end of the stream" : "read past the end of the stream");
      return false;
   }
   if (mGrows) {
      size_t needBytes = (static_cast<size_t>(mBitPos) + bitCount + 7) >> 3;
      if (needBytes > mOwned.size()) {
         // Doubling keeps the number of reallocations low over many small writes. At bit 510 of a
         // 64-byte buffer, 8 more bits need 65 bytes, so it grows to 128.
         mOwned.resize(std::max(needBytes, mOwned.size() * 2), 0);
         // The resize may have moved the storage, so mData has to be taken again before anyone
         // writes through it.
         mData = mOwned.data();
         mReadyBits = static_cast<U32>(std::min<size_t>(mOwned.size() * 8, mBitLimit));
      }
   }
   return true;
}

void BitStream::writeBits(U32 bitCount, const void* bits) {
   if (!bitCount)
      return;
   if (!mWritable) {
      fail("write to a read-only stream");
      return;
   }
   if (!ensure(bitCount))
      return;
   const U8* src = static_cast<const U8*>(bits);
   U32 pos = mBitPos;
   if ((pos & 7) == 0) {
      // Byte-aligned: whole bytes at once, then the tail bits.
      U32 whole = bitCount >> 3;
      std::memcpy(mData + (pos >> 3), src, whole);
      pos += whole << 3;
      U32 rest = bitCount & 7;
      if (rest) {
         U8 mask = static_cast<U8>((1u << rest) - 1);
         U8& d = mData[pos >> 3];
         d = static_cast<U8>((d & ~mask) | (src[whole] & mask));
         pos += rest;
      }
   } else {
      // A source byte at a time into the two stream bytes it straddles; bits outside the written
      // range keep their values.
      for (U32 i = 0; i < bitCount;) {
         const U32 n = std::min(8u, bitCount - i);
         const U32 shift = pos & 7;
         const U32 at = pos >> 3;
         // The second byte is touched only when the bits really cross into it; otherwise it could
         // lie past the end of the buffer. At bit 6, 8 bits put two in this byte and six in the
         // next.
         const bool spans = shift + n > 8;
         const U32 mask = ((1u << n) - 1) << shift;
         U32 window = mData[at] | (spans ? static_cast<U32>(mData[at + 1]) << 8 : 0u);
         window = (window & ~mask) | ((static_cast<U32>(src[i >> 3]) << shift) & mask);
         mData[at] = static_cast<U8>(window);
         if (spans)
            mData[at + 1] = static_cast<U8>(window >> 8);
         pos += n;
         i += n;
      }
   }
   mBitPos = pos;
}

void BitStream::readBits(U32 bitCount, void* bits) {
   if (!bitCount)
      return;
   U8* dst = static_cast<U8*>(bits);
   // Cleared before the room check, so a failed read leaves zeros and not whatever the caller's
   // memory held. The unused high bits of the last byte are zero too.
   std::memset(dst, 0, (bitCount + 7) >> 3);
   if (!ensure(bitCount))
      return;
   U32 pos = mBitPos;
   if ((pos & 7) == 0) {
      U32 whole = bitCount >> 3;
      std::memcpy(dst, mData + (pos >> 3), whole);
      pos += whole << 3;
      U32 rest = bitCount & 7;
      if (rest) {
         dst[whole] = static_cast<U8>(mData[pos >> 3] & ((1u << rest) - 1));
         pos += rest;
      }
   } else {
      // A destination byte at a time from the two stream bytes it straddles.
      for (U32 i = 0; i < bitCount;) {
         const U32 n = std::min(8u, bitCount - i);
         const U32 shift = pos & 7;
         const U32 at = pos >> 3;
         U32 window = mData[at] | (shift + n > 8 ? static_cast<U32>(mData[at + 1]) << 8 : 0u);
         dst[i >> 3] = static_cast<U8>((window >> shift) & ((1u << n) - 1));
         pos += n;
         i += n;
      }
   }
   mBitPos = pos;
}

// Hands val back even when nothing could be written, so a caller can write a flag and branch on it
// in one expression.
bool BitStream::writeFlagSlow(bool val) {
   if (!mWritable) {
      fail("write to a read-only stream");
      return val;
   }
   if (!ensure(1))
      return val;
   U8& d = mData[mBitPos >> 3];
   U8 m = static_cast<U8>(1u << (mBitPos & 7));
   d = val ? static_cast<U8>(d | m) : static_cast<U8>(d & ~m);
   ++mBitPos;
   return val;
}

bool BitStream::readFlagSlow() {
   if (!ensure(1))
      return false;
   bool v = (mData[mBitPos >> 3] >> (mBitPos & 7)) & 1;
   ++mBitPos;
   return v;
}

void BitStream::writeInt(U32 value, U32 bitCount) {
   if (bitCount > 32) {
      fail("integer wider than 32 bits");
      return;
   }
   if (!bitCount)
      return;
   if (!mWritable) {
      fail("write to a read-only stream");
      return;
   }
   if (!ensure(bitCount))
      return;
   // The value shifted into place over the (at most five) bytes it touches; bits outside it keep
   // their values.
   const U32 shift = mBitPos & 7;
   // A shift of up to 7 plus 32 bits needs 39, hence U64. Writing 5 in 3 bits at bit 6 gives mask
   // 0x1C0 and bits 0x140: 0x40 goes into the first byte and 0x01 into the second. Value bits
   // above bitCount are masked off.
   const U64 mask = ((bitCount < 32 ? (1ull << bitCount) : 0x100000000ull) - 1) << shift;
   const U64 bits = (static_cast<U64>(value) << shift) & mask;
   U8* d = mData + (mBitPos >> 3);
   // The eight-byte path needs all eight bytes inside the ready buffer, even if few of them
   // change. Nearer the end, the loop below touches just the bytes that hold the value.
   if (std::endian::native == std::endian::little && (mBitPos >> 3) + 8 <= (mReadyBits >> 3)) {
      // Eight whole bytes of the buffer at once (the bytes are the stream's order on this host).
      U64 w;
      std::memcpy(&w, d, 8);
      w = (w & ~mask) | bits;
      std::memcpy(d, &w, 8);
   } else {
      for (U32 b = 0, n = (shift + bitCount + 7) >> 3; b < n; ++b)
         d[b] = static_cast<U8>((d[b] & ~static_cast<U8>(mask >> (8 * b))) | static_cast<U8>(bits >> (8 * b)));
   }
   mBitPos += bitCount;
}

U32 BitStream::readInt(U32 bitCount) {
   if (bitCount > 32) {
      fail("integer wider than 32 bits");
      return 0;
   }
   if (!bitCount || !ensure(bitCount))
      return 0;
   const U32 shift = mBitPos & 7;
   const U8* d = mData + (mBitPos >> 3);
   U64 window = 0;
   // Same bounds rule as in writeInt: the wide load must not run past the buffer, so the last
   // bytes are gathered one at a time.
   if (std::endian::native == std::endian::little && (mBitPos >> 3) + 8 <= (mReadyBits >> 3)) {
      std::memcpy(&window, d, 8);
   } else {
      for (U32 b = 0, n = (shift + bitCount + 7) >> 3; b < n; ++b)
         window |= static_cast<U64>(d[b]) << (8 * b);
   }
   mBitPos += bitCount;
   return static_cast<U32>((window >> shift) & ((bitCount < 32 ? (1ull << bitCount) : 0x100000000ull) - 1));
}

// Magnitudes too large for the width saturate instead of wrapping: in 4 bits, -5 goes as a set
// flag and 5, while -9 comes back as -7.
void BitStream::writeSignedInt(S32 value, U32 bitCount) {
   if (bitCount < 2 || bitCount > 32) {
      fail("signed integer width out of range");
      return;
   }
   // Widened to 64 bits first, because negating the lowest S32 would overflow.
   U32 magnitude = value < 0 ? static_cast<U32>(-(static_cast<int64_t>(value))) : static_cast<U32>(value);
   U32 maxMagnitude = (bitCount == 32) ? 0x7fffffffu : ((1u << (bitCount - 1)) - 1);
   writeFlag(value < 0);
   writeInt(std::min(magnitude, maxMagnitude), bitCount - 1);
}

S32 BitStream::readSignedInt(U32 bitCount) {
   if (bitCount < 2 || bitCount > 32) {
      fail("signed integer width out of range");
      return 0;
   }
   bool negative = readFlag();
   // At most 31 bits are read here, so the cast cannot turn negative and the negation cannot
   // overflow.
   S32 magnitude = static_cast<S32>(readInt(bitCount - 1));
   return negative ? -magnitude : magnitude;
}

// The argument is a count of values, not the largest one: 5 values (0..4) need 3 bits, and 0, 1 or
// 2 give 1.
U32 BitStream::bitsForRange(U32 range) {
   U32 bits = 1;
   while (bits < 32 && (1ull << bits) < range)
      ++bits;
   return bits;
}

void BitStream::writeRangedU32(U32 value, U32 rangeStart, U32 rangeEnd) {
   if (rangeEnd < rangeStart) {
      fail("empty range");
      return;
   }
   value = std::clamp(value, rangeStart, rangeEnd);
   // Counted in 64 bits because the full U32 range has 2^32 values. For 10..14 the span is 5, so
   // 12 is sent as 2 in 3 bits.
   U64 span = static_cast<U64>(rangeEnd) - rangeStart + 1;
   writeInt(value - rangeStart, span > 0xffffffffull ? 32 : bitsForRange(static_cast<U32>(span)));
}

U32 BitStream::readRangedU32(U32 rangeStart, U32 rangeEnd) {
   if (rangeEnd < rangeStart) {
      fail("empty range");
      return rangeStart;
   }
   U64 span = static_cast<U64>(rangeEnd) - rangeStart + 1;
   U32 v = readInt(span > 0xffffffffull ? 32 : bitsForRange(static_cast<U32>(span)));
   // The bits can hold more than the range does: with 10..14, the 3 bits could say 5, 6 or 7,
   // which must not reach the caller.
   if (static_cast<U64>(v) >= span) {
      fail("ranged value out of its range");
      return rangeStart;
   }
   return v + rangeStart;
}

void BitStream::writeFloat(F32 f, U32 bitCount) {
   if (bitCount == 0 || bitCount > 31) {
      fail("float width out of range");
      return;
   }
   // NaN is replaced first, since clamp would let it through to the integer conversion. In 8 bits,
   // 0.5 becomes 127.5, is rounded to 128 and reads back as about 0.502.
   F32 clamped = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
   U32 maxv = (1u << bitCount) - 1;
   writeInt(static_cast<U32>(std::lround(clamped * static_cast<F32>(maxv))), bitCount);
}

F32 BitStream::readFloat(U32 bitCount) {
   if (bitCount == 0 || bitCount > 31) {
      fail("float width out of range");
      return 0.0f;
   }
   U32 maxv = (1u << bitCount) - 1;
   return static_cast<F32>(readInt(bitCount)) / static_cast<F32>(maxv);
}

// Maps -1..1 onto 0..1 and shares writeFloat. The top code is odd, so zero has no code of its own:
// in 8 bits it reads back as about 0.004. NaN is caught here so that it goes as the middle and not
// as -1.
void BitStream::writeSignedFloat(F32 f, U32 bitCount) {
   writeFloat((std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f)) * 0.5f + 0.5f, bitCount);
}

F32 BitStream::readSignedFloat(U32 bitCount) {
   return readFloat(bitCount) * 2.0f - 1.0f;
}

// Copies the bit pattern, so nothing is rounded or filtered: infinities and NaN arrive as they
// were, and a reader that cannot use them must test for them.
void BitStream::writeF32(F32 f) {
   U32 bits;
   std::memcpy(&bits, &f, 4);
   writeInt(bits, 32);
}

F32 BitStream::readF32() {
   U32 bits = readInt(32);
   F32 f;
   std::memcpy(&f, &bits, 4);
   return f;
}

// No terminator is sent, and a null pointer goes as length 0. The reader's maxLength must not be
// below the writer's, or a long text marks its stream bad.
void BitStream::writeString(const char* s, U32 maxLength) {
   maxLength = std::min(maxLength, MaxStringLength);
   size_t len = s ? std::strlen(s) : 0;
   U32 n = static_cast<U32>(std::min<size_t>(len, maxLength));
   writeInt(n, 8);
   writeBits(n * 8, s);
}

std::string BitStream::readString(U32 maxLength) {
   maxLength = std::min(maxLength, MaxStringLength);
   U32 n = readInt(8);
   if (n > maxLength) {
      fail("string longer than its limit");
      return std::string();
   }
   std::string s(n, '\0');
   readBits(n * 8, s.data());
   // A text cut off by the end of the stream is dropped whole, not returned padded with zeros.
   if (!isValid())
      return std::string();
   // A NUL inside would end the text early everywhere else; keep what precedes it.
   s.resize(std::strlen(s.c_str()));
   return s;
}

StringTableEntry BitStream::readSTString(bool caseSens) {
   std::string s = readString();
   return StringTable->insert(s, caseSens);
}

void BitStream::writeCompressedPoint(const Point3F& p, F32 scale) {
   // Written as a negated test so that a NaN scale is refused too.
   if (!(scale > 0.0f)) {
      fail("compression scale must be positive");
      return;
   }
   Point3F d = p - mCompressPoint;
   const F32 limit = static_cast<F32>((1 << (kCompressedPointBits - 1)) - 1);
   F32 qx = std::round(d.x / scale), qy = std::round(d.y / scale), qz = std::round(d.z / scale);
   // Tested on the rounded floats, before the casts to S32, which would be undefined for huge
   // values. NaN fails the comparisons and takes the whole form. At scale 0.001 an offset of 1.5
   // is 1500 steps and goes small (49 bits in all); 40 would be 40000 steps, so the point goes
   // whole (97 bits).
   bool near = std::fabs(qx) <= limit && std::fabs(qy) <= limit && std::fabs(qz) <= limit;
   if (writeFlag(near)) {
      writeSignedInt(static_cast<S32>(qx), kCompressedPointBits);
      writeSignedInt(static_cast<S32>(qy), kCompressedPointBits);
      writeSignedInt(static_cast<S32>(qz), kCompressedPointBits);
   } else {
      writeF32(p.x);
      writeF32(p.y);
      writeF32(p.z);
   }
}

// The small form is rebuilt from this stream's own compression point, so it must be set to the
// writer's before the read, and the scale must match.
Point3F BitStream::readCompressedPoint(F32 scale) {
   if (readFlag()) {
      F32 x = static_cast<F32>(readSignedInt(kCompressedPointBits)) * scale;
      F32 y = static_cast<F32>(readSignedInt(kCompressedPointBits)) * scale;
      F32 z = static_cast<F32>(readSignedInt(kCompressedPointBits)) * scale;
      return mCompressPoint + Point3F(x, y, z);
   }
   F32 x = readF32();
   F32 y = readF32();
   F32 z = readF32();
   return Point3F(x, y, z);
}

void BitStream::writeNormalVector(const Point3F& n, U32 bitCount) {
   // Two angles: the heading in the xy plane and the elevation.
   F32 len = n.len();
   // A vector without length has no direction, so it is sent as straight up.
   Point3F u = len > 0.0f ? n * (1.0f / len) : Point3F(0, 0, 1);
   F32 phi = std::atan2(u.x, u.y) / static_cast<F32>(M_PI);
   F32 theta = std::atan2(u.z, std::sqrt(u.x * u.x + u.y * u.y)) / static_cast<F32>(M_PI / 2.0);
   // The heading covers a full turn and the elevation half of one, so one extra bit gives both
   // about the same step. This makes 30 the largest bitCount that works. (1, 0, 0) goes as heading
   // 0.5 and elevation 0.
   writeSignedFloat(phi, bitCount + 1);
   writeSignedFloat(theta, bitCount);
}

// Builds the vector from the angles alone, so the result has about unit length whatever length was
// written.
Point3F BitStream::readNormalVector(U32 bitCount) {
   F32 phi = readSignedFloat(bitCount + 1) * static_cast<F32>(M_PI);
   F32 theta = readSignedFloat(bitCount) * static_cast<F32>(M_PI / 2.0);
   return Point3F(std::sin(phi) * std::cos(theta), std::cos(phi) * std::cos(theta), std::sin(theta));
}

// ---- transforms ------------------------------------------------------------------------------

void BitStream::writeAffineTransform(const MatrixF& mat) {
   const QuatF q(mat);   // unit length; a matrix without a rotation gives no turn
   const Point3F p = mat.getPosition();
   writeF32(p.x);
   writeF32(p.y);
   writeF32(p.z);
   writeF32(q.x);
   writeF32(q.y);
   writeF32(q.z);
   // The size of w follows from the unit length, but its sign does not, so the sign is sent. With
   // x = y = 0 and z = 0.6, w is 0.8 or -0.8.
   writeFlag(q.w < 0);
}

void BitStream::readAffineTransform(MatrixF* mat) {
   Point3F p;
   p.x = readF32();
   p.y = readF32();
   p.z = readF32();
   const F32 x = readF32(), y = readF32(), z = readF32();
   const bool negW = readFlag();
   // Set before the checks, so each early return leaves the caller a usable matrix.
   mat->identity();
   const F32 v = x * x + y * y + z * z;
   if (!isValid())
      return;
   // One NaN or infinity makes the whole sum non-finite, so a single test covers three values. The
   // small allowance above 1 accepts quaternions that rounding made slightly too long.
   if (!std::isfinite(p.x + p.y + p.z) || !std::isfinite(v) || v > 1.0f + 1.0e-4f) {
      setError("a transform holds no unit rotation or a value that is not a number");
      return;
   }
   // Within that allowance 1 - v can fall just below zero, which the square root would turn into
   // NaN.
   F32 w = std::sqrt(std::max(0.0f, 1.0f - v));
   if (negW)
      w = -w;
   QuatF(x, y, z, w).setMatrix(mat);
   mat->setPosition(p);
}
