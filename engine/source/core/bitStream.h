// BitStream: the bit-exact stream that network packets, ghost updates and datablocks are written
// to and read from. Bits go least significant first into bytes, byte 0 first, so a writer and a
// reader on any host agree bit for bit.
//
// A stream reads from a fixed buffer, or writes into a fixed buffer or one that grows. A read past
// the end, a ranged value out of its range or a string longer than its limit marks the stream
// as bad (isValid() false) and yields zeros: a packet from a peer can never make it read outside
// its buffer; the caller checks isValid() once after unpacking and drops the connection.
//   BitStream out;                 // grows
//   out.writeFlag(true); out.writeInt(5, 3); out.writeString("hello");
//   BitStream in(out.getBuffer(), out.getBitPosition());
//   bool f = in.readFlag(); U32 n = in.readInt(3);
#pragma once

#include "core/stringTable.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <string>
#include <vector>

class MatrixF;

class BitStream {
public:
   // The longest string writeString sends.
   static constexpr U32 MaxStringLength = 255;

   // A stream that writes into a buffer of its own that grows as needed.
   BitStream();
   // Reads (or writes) `bitCount` bits of an outside buffer that outlives the stream.
   BitStream(const U8* data, U32 bitCount);
   BitStream(U8* data, U32 bitCount, bool writable);
   // A growing stream points into its own buffer: a copy would point into the original's.
   BitStream(const BitStream&) = delete;
   BitStream& operator=(const BitStream&) = delete;

   bool isValid() const { return !mError; }
   // Marks the stream bad (a reader that found nonsense in what it read); the first reason stays.
   void setError(const char* why = "bad data") { fail(why); }
   const char* getErrorText() const { return mErrorText; }

   U32 getBitPosition() const { return mBitPos; }
   void setBitPosition(U32 pos);
   U32 getBytePosition() const { return (mBitPos + 7) >> 3; }
   // Bits that can still be read (or written into a fixed buffer).
   U32 getBitsLeft() const { return mBitPos < mBitLimit ? mBitLimit - mBitPos : 0; }
   U32 getBitLimit() const { return mBitLimit; }
   const U8* getBuffer() const { return mData; }
   // The bytes written so far (or all of a read buffer).
   std::vector<U8> copyBytes() const;
   void clear();

   void writeBits(U32 bitCount, const void* bits);
   void readBits(U32 bitCount, void* bits);

   // Flags are most of an update's bits: the common case (room left, no error) is inline.
   bool writeFlag(bool val) {
      if (!mWritable || mBitPos >= mReadyBits || mError)
         return writeFlagSlow(val);
      U8& d = mData[mBitPos >> 3];
      const U8 m = static_cast<U8>(1u << (mBitPos & 7));
      d = val ? static_cast<U8>(d | m) : static_cast<U8>(d & ~m);
      ++mBitPos;
      return val;
   }
   bool readFlag() {
      if (mBitPos >= mReadyBits || mError)
         return readFlagSlow();
      const bool v = (mData[mBitPos >> 3] >> (mBitPos & 7)) & 1;
      ++mBitPos;
      return v;
   }

   void writeInt(U32 value, U32 bitCount);
   U32 readInt(U32 bitCount);
   // Sign bit first, then the magnitude.
   void writeSignedInt(S32 value, U32 bitCount);
   S32 readSignedInt(U32 bitCount);
   // In the bits needed for max - min; a value outside the range is clamped on write, and
   // marks the stream bad on read.
   void writeRangedU32(U32 value, U32 rangeStart, U32 rangeEnd);
   U32 readRangedU32(U32 rangeStart, U32 rangeEnd);
   // 0..1 (or -1..1 for the signed form) quantised to `bitCount` bits.
   void writeFloat(F32 f, U32 bitCount);
   F32 readFloat(U32 bitCount);
   void writeSignedFloat(F32 f, U32 bitCount);
   F32 readSignedFloat(U32 bitCount);

   // Whole values: 8, 16 or 32 bits.
   void writeU8(U8 v) { writeInt(v, 8); }
   U8 readU8() { return static_cast<U8>(readInt(8)); }
   void writeU16(U16 v) { writeInt(v, 16); }
   U16 readU16() { return static_cast<U16>(readInt(16)); }
   void writeU32(U32 v) { writeInt(v, 32); }
   U32 readU32() { return readInt(32); }
   void writeS32(S32 v) { writeInt(static_cast<U32>(v), 32); }
   S32 readS32() { return static_cast<S32>(readInt(32)); }
   void writeF32(F32 f);
   F32 readF32();
   // A point as three whole F32s (x, y, z).
   void writePoint3F(const Point3F& p) {
      writeF32(p.x);
      writeF32(p.y);
      writeF32(p.z);
   }
   Point3F readPoint3F() {
      Point3F p;
      p.x = readF32();
      p.y = readF32();
      p.z = readF32();
      return p;
   }

   // The length in 8 bits, then the bytes; longer texts are cut to `maxLength` (at most 255).
   void writeString(const char* s, U32 maxLength = MaxStringLength);
   std::string readString(U32 maxLength = MaxStringLength);
   // Read back interned, as names are kept.
   StringTableEntry readSTString(bool caseSens = false);

   // Points near the compression point go as small offsets, others whole.
   void setCompressionPoint(const Point3F& p) { mCompressPoint = p; }
   const Point3F& getCompressionPoint() const { return mCompressPoint; }
   void writeCompressedPoint(const Point3F& p, F32 scale = 0.001f);
   Point3F readCompressedPoint(F32 scale = 0.001f);
   void writeNormalVector(const Point3F& n, U32 bitCount);
   Point3F readNormalVector(U32 bitCount);
   // A rotation and translation in 193 bits: the position (3 x F32), then the rotation's unit
   // quaternion as x, y, z (F32 each) and a flag for a negative w. A reader that meets a value
   // that is not a number, or no unit rotation, marks the stream bad and gives the identity.
   void writeAffineTransform(const MatrixF& mat);
   void readAffineTransform(MatrixF* mat);

   // Bits needed to send a value in 0..range-1 (at least 1).
   static U32 bitsForRange(U32 range);

private:
   // Whether `bitCount` more bits can be read or written (growing the buffer when it may).
   bool ensure(U32 bitCount) {
      if (static_cast<U64>(mBitPos) + bitCount <= mReadyBits)
         return !mError;
      return ensureSlow(bitCount);
   }
   bool ensureSlow(U32 bitCount);
   bool writeFlagSlow(bool val);
   bool readFlagSlow();
   void fail(const char* why);

   std::vector<U8> mOwned;
   U8* mData = nullptr;
   U32 mBitPos = 0;
   U32 mBitLimit = 0;
   U32 mReadyBits = 0;   // bits below it need no check but the error flag: min(limit, buffer)
   bool mWritable = false;
   bool mGrows = false;
   bool mError = false;
   const char* mErrorText = "";
   Point3F mCompressPoint;
};
