/*
 * Checks the bit layout that BitStream writes and how it behaves when data runs out or makes no
 * sense. Typically one stream writes, and a second one gets its buffer and exact bit count and
 * reads the values back in the same order and with the same widths, because the stream itself
 * records neither types nor widths. Other tests feed in handmade or random bits, or write into
 * fixed buffers, and then look at isValid(), which turns false once an operation fails.
 */
#include "core/bitStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// The stream's bits as text, first bit first, e.g. "1010".
std::string bitsOf(const BitStream& s) {
   std::string out;
   const U8* d = s.getBuffer();
   // Bit i sits in byte i / 8, at place i % 8 from the low end: bit 9 is byte 1, mask 0x02. The
   // loop ends at the stream's current position, so bits beyond it are not shown.
   for (U32 i = 0; i < s.getBitPosition(); ++i)
      out += ((d[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
   return out;
}

TEST(BitStream, bitsGoLeastSignificantFirstByteZeroFirst) {
   BitStream s;
   s.writeFlag(true);
   s.writeInt(0b110, 3);   // low bit first: 0 1 1
   s.writeFlag(false);
   s.writeInt(0x5, 4);     // 1 0 1 0
   EXPECT_EQ(bitsOf(s), "101101010");
   // The first byte holds bits 0..7: 1,0,1,1,0,1,0,1 -> 0b10101101.
   EXPECT_EQ(s.getBuffer()[0], 0xAD);
}

TEST(BitStream, wholeValuesRoundTripAtAnyAlignment) {
   // Offsets 0 to 7 cover each alignment within a byte; at offset 0 the zero-width writeInt adds
   // nothing.
   for (U32 offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(offset);
      BitStream out;
      out.writeInt(0, offset);
      out.writeU8(0xA5);
      out.writeU16(0xBEEF);
      out.writeU32(0xDEADBEEF);
      out.writeS32(-7);
      out.writeF32(-1.5f);
      out.writeString("hello world");
      out.writeSignedInt(-300, 12);
      out.writeRangedU32(17, 10, 20);
      U32 bits = out.getBitPosition();
      // The string costs 8 bits of length plus 8 per character, with no terminator. The ranged
      // value costs 4, enough for the eleven values from 10 to 20. A change in this sum means the
      // format has changed for whoever reads it.
      EXPECT_EQ(bits, offset + 8 + 16 + 32 + 32 + 32 + 8 + 11 * 8 + 12 + 4);

      BitStream in(out.getBuffer(), bits);
      in.readInt(offset);
      EXPECT_EQ(in.readU8(), 0xA5);
      EXPECT_EQ(in.readU16(), 0xBEEF);
      EXPECT_EQ(in.readU32(), 0xDEADBEEFu);
      EXPECT_EQ(in.readS32(), -7);
      EXPECT_EQ(in.readF32(), -1.5f);
      EXPECT_EQ(in.readString(), "hello world");
      EXPECT_EQ(in.readSignedInt(12), -300);
      EXPECT_EQ(in.readRangedU32(10, 20), 17u);
      EXPECT_TRUE(in.isValid());
      EXPECT_EQ(in.getBitsLeft(), 0u);
   }
}

TEST(BitStream, readingPastTheEndMarksTheStreamBadAndYieldsZeros) {
   U8 data[2] = {0xff, 0xff};
   BitStream in(data, 12);
   EXPECT_EQ(in.readInt(8), 0xffu);
   // The failed read gives 0, not the 0xF that the four remaining one bits would make.
   EXPECT_EQ(in.readInt(8), 0u);   // only 4 bits were left
   EXPECT_FALSE(in.isValid());
   // The buffer holds nothing but ones, so false cannot come from data: a stream that went bad
   // keeps yielding zeros.
   EXPECT_FALSE(in.readFlag());
   EXPECT_STREQ(in.getErrorText(), "read past the end of the stream");
}

TEST(BitStream, badValuesFromAPeerAreRefusedNotTrusted) {
   struct Case {
      const char* name;
      // Lambdas without captures convert to plain function pointers, so a new case has to work
      // through its stream argument alone.
      void (*write)(BitStream&);
      void (*read)(BitStream&);
   };
   // Four bits can carry 0 to 15 while the range 0 to 9 needs only ten of those, so 15 can arrive
   // and must be refused. The third case announces 200 characters and supplies one.
   const Case cases[] = {
      {"ranged value above its range", [](BitStream& s) { s.writeInt(15, 4); },
       [](BitStream& s) { EXPECT_EQ(s.readRangedU32(0, 9), 0u); }},
      {"string longer than the reader allows", [](BitStream& s) { s.writeString("abcdefgh"); },
       [](BitStream& s) { EXPECT_EQ(s.readString(4), ""); }},
      {"string length beyond the data", [](BitStream& s) { s.writeInt(200, 8); s.writeInt(0x41, 8); },
       [](BitStream& s) { EXPECT_EQ(s.readString(), ""); }},
      {"integer wider than 32 bits", [](BitStream& s) { s.writeU32(1); },
       [](BitStream& s) { EXPECT_EQ(s.readInt(33), 0u); }},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BitStream out;
      c.write(out);
      BitStream in(out.getBuffer(), out.getBitPosition());
      c.read(in);
      // Zero and the empty string are also legal values, so the result alone does not reveal a
      // refusal; isValid() does.
      EXPECT_FALSE(in.isValid());
   }
}

TEST(BitStream, writesIntoAFixedBufferStopAtItsEnd) {
   U8 data[2] = {0, 0};
   BitStream out(data, 16, true);
   out.writeU8(0x12);
   out.writeU16(0x3456);   // does not fit
   EXPECT_FALSE(out.isValid());
   EXPECT_EQ(data[0], 0x12);
   // Eight bits were still free, yet a write that does not fit as a whole leaves nothing behind; a
   // partial one would have put 0x56 here.
   EXPECT_EQ(data[1], 0x00);

   BitStream readOnly(static_cast<const U8*>(data), 16);
   readOnly.writeFlag(true);
   EXPECT_FALSE(readOnly.isValid());
}

TEST(BitStream, stringsAreCutToTheirLimitAndStopAtANul) {
   std::string longText(300, 'x');
   BitStream out;
   // 300 characters are cut to 255, the largest count an 8-bit length can hold. The length written
   // must be that of the cut text, or the next string would be read from the wrong place.
   out.writeString(longText.c_str());
   out.writeString("ab", 1);
   BitStream in(out.getBuffer(), out.getBitPosition());
   EXPECT_EQ(in.readString(), std::string(255, 'x'));
   EXPECT_EQ(in.readString(), "a");

   BitStream nul;
   // Written by hand because writeString takes a C string, which cannot carry a NUL in its middle.
   nul.writeInt(3, 8);
   nul.writeInt('a', 8);
   nul.writeInt(0, 8);
   nul.writeInt('b', 8);
   BitStream nulIn(nul.getBuffer(), nul.getBitPosition());
   EXPECT_EQ(nulIn.readString(), "a");
   EXPECT_TRUE(nulIn.isValid());
}

TEST(BitStream, quantisedFloatsKeepTheirPrecision) {
   const F32 values[] = {0.0f, 1.0f, 0.5f, 0.123f, 0.999f};
   for (F32 v : values) {
      BitStream out;
      out.writeFloat(v, 10);
      out.writeSignedFloat(v * 2.0f - 1.0f, 10);
      BitStream in(out.getBuffer(), out.getBitPosition());
      // Ten bits give 1023 steps from 0 to 1, and an error of one step is accepted. The signed
      // form spreads them from -1 to 1, so its step is twice as wide.
      EXPECT_NEAR(in.readFloat(10), v, 1.0f / 1023.0f);
      EXPECT_NEAR(in.readSignedFloat(10), v * 2.0f - 1.0f, 2.0f / 1023.0f);
   }
   BitStream clamp;
   clamp.writeFloat(7.0f, 4);
   // NaN fails every ordered comparison, so a plain clamp can let it through; it has to arrive as
   // 0.
   clamp.writeFloat(std::nanf(""), 4);
   BitStream in(clamp.getBuffer(), clamp.getBitPosition());
   EXPECT_EQ(in.readFloat(4), 1.0f);
   EXPECT_EQ(in.readFloat(4), 0.0f);
}

TEST(BitStream, pointsNearTheCompressionPointGoSmall) {
   BitStream out;
   out.setCompressionPoint(Point3F(100, 100, 10));
   out.writeCompressedPoint(Point3F(101.5f, 99.25f, 10.0f));
   U32 nearBits = out.getBitPosition();
   out.writeCompressedPoint(Point3F(5000, 0, 0));
   // Offsets of 1.5, -0.75 and 0 fit the small form: one flag bit and 16 bits per axis, 49 in all.
   // The far point takes 97, with a full float per axis.
   EXPECT_EQ(nearBits, 1u + 3 * 16);
   EXPECT_EQ(out.getBitPosition() - nearBits, 1u + 3 * 32);

   BitStream in(out.getBuffer(), out.getBitPosition());
   // The small form is relative to this point, which is not in the stream, so reader and writer
   // must set the same one.
   in.setCompressionPoint(Point3F(100, 100, 10));
   Point3F a = in.readCompressedPoint();
   Point3F b = in.readCompressedPoint();
   EXPECT_NEAR(a.x, 101.5f, 0.001f);
   EXPECT_NEAR(a.y, 99.25f, 0.001f);
   EXPECT_EQ(b, Point3F(5000, 0, 0));
}

TEST(BitStream, normalVectorsSurviveQuantisation) {
   const Point3F normals[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0.6f, 0.0f, -0.8f}};
   for (const Point3F& n : normals) {
      BitStream out;
      out.writeNormalVector(n, 12);
      BitStream in(out.getBuffer(), out.getBitPosition());
      Point3F r = in.readNormalVector(12);
      EXPECT_NEAR(r.x, n.x, 0.002f);
      EXPECT_NEAR(r.y, n.y, 0.002f);
      EXPECT_NEAR(r.z, n.z, 0.002f);
   }
}

TEST(BitStream, randomBytesNeverReadOutsideTheBuffer) {
   std::mt19937 rng(7);
   for (int round = 0; round < 200; ++round) {
      // Sizes run from 0 to 39 bytes. An empty buffer has a limit of 0 bits and possibly a null
      // data().
      std::vector<U8> junk(rng() % 40);
      for (U8& b : junk)
         b = static_cast<U8>(rng());
      BitStream in(junk.data(), static_cast<U32>(junk.size() * 8));
      for (int i = 0; i < 50 && in.isValid(); ++i) {
         switch (rng() % 5) {
         case 0: in.readString(); break;
         case 1: in.readRangedU32(0, rng() % 100); break;
         case 2: in.readInt(rng() % 33); break;
         case 3: in.readCompressedPoint(); break;
         default: in.readFlag(); break;
         }
      }
      EXPECT_LE(in.getBitPosition(), in.getBitLimit());
   }
}

// Random mixes of flags, integers of every width and byte runs, at every alignment, into a growing
// stream, a fixed buffer and over earlier content: each bit lands where a bit-by-bit writer puts
// it, the bits around a write keep their values, and everything reads back.
TEST(BitStream, everyWriteLandsBitForBitAndLeavesItsNeighboursAlone) {
   std::mt19937 rng(4242u);
   for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(round);
      // A flag uses only value, an integer value and width, a byte run only bytes.
      struct Op {
         int kind;   // 0 flag, 1 int, 2 bytes
         U32 value;
         U32 width;
         std::vector<U8> bytes;
      };
      std::vector<Op> ops;
      std::string expected;   // the reference, one char per bit
      for (int i = 0, n = 1 + static_cast<int>(rng() % 40); i < n; ++i) {
         // Braced initialisers are evaluated left to right, so the three draws keep their order
         // and the seed gives the same operations on each run.
         Op op{static_cast<int>(rng() % 3), static_cast<U32>(rng()), 1 + static_cast<U32>(rng() % 32), {}};
         if (op.kind == 0) {
            op.value &= 1;
            expected += op.value ? '1' : '0';
         } else if (op.kind == 1) {
            // Cuts the value to what its width can carry, since that is what comes back: width 3
            // keeps value & 7. Width 32 is left out because shifting a 32-bit one by 32 is
            // undefined.
            if (op.width < 32)
               op.value &= (1u << op.width) - 1;
            for (U32 b = 0; b < op.width; ++b)
               expected += ((op.value >> b) & 1) ? '1' : '0';
         } else {
            op.bytes.resize(rng() % 12);
            for (U8& b : op.bytes) {
               b = static_cast<U8>(rng());
               for (U32 k = 0; k < 8; ++k)
                  expected += ((b >> k) & 1) ? '1' : '0';
            }
         }
         ops.push_back(op);
      }
      auto write = [&](BitStream& out) {
         for (const Op& op : ops) {
            if (op.kind == 0)
               out.writeFlag(op.value != 0);
            else if (op.kind == 1)
               out.writeInt(op.value, op.width);
            else
               out.writeBits(static_cast<U32>(op.bytes.size() * 8), op.bytes.data());
         }
      };
      auto readBack = [&](BitStream& in) {
         for (const Op& op : ops) {
            if (op.kind == 0) {
               EXPECT_EQ(in.readFlag(), op.value != 0);
            } else if (op.kind == 1) {
               EXPECT_EQ(in.readInt(op.width), op.value);
            } else {
               std::vector<U8> got(op.bytes.size());
               in.readBits(static_cast<U32>(got.size() * 8), got.data());
               EXPECT_EQ(got, op.bytes);
            }
         }
         EXPECT_TRUE(in.isValid());
      };

      BitStream grown;
      write(grown);
      ASSERT_TRUE(grown.isValid());
      ASSERT_EQ(bitsOf(grown), expected);
      BitStream in(grown.getBuffer(), grown.getBitPosition());
      readBack(in);

      // A fixed buffer just big enough, filled with ones first, written at an odd offset: the
      // bits before and after the written run stay ones.
      const U32 lead = rng() % 8;
      // With a lead of 3 and 10 expected bits the total is 18, held in 3 bytes; the last 5 bits
      // guard the end of the run.
      const U32 total = lead + static_cast<U32>(expected.size()) + 5;
      std::vector<U8> data((total + 7) / 8, 0xFF);
      BitStream fixed(data.data(), total, true);
      fixed.setBitPosition(lead);
      write(fixed);
      ASSERT_TRUE(fixed.isValid());
      std::string all;
      // Walks the whole buffer length because bitsOf would stop at the write position and miss the
      // guard bits after it.
      for (U32 i = 0; i < total; ++i)
         all += ((data[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
      EXPECT_EQ(all, std::string(lead, '1') + expected + std::string(5, '1'));
      BitStream fixedIn(data.data(), total);
      fixedIn.setBitPosition(lead);
      readBack(fixedIn);
   }
}

} // namespace
