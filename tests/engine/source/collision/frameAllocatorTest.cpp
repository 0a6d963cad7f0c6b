/*
 * Checks the frame allocator, which hands out memory in stack order: a marker notes the water mark
 * when made and returns to it when its scope ends, releasing what came after. The tests cover
 * nested markers, growth over several blocks and requests that are too large.
 */
#include "collision/frameAllocator.h"
#include "support/engineTestSupport.h"

#include <cstdint>

namespace {

class FrameAllocatorTest : public EngineTest {};

TEST_F(FrameAllocatorTest, marksReleaseEverythingAllocatedAfterThem) {
   U64 start = FrameAllocator::getWaterMark();
   {
      FrameAllocatorMarker outer;
      void* a = outer.alloc(10);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % FrameAllocator::Alignment, 0u);
      U64 afterA = FrameAllocator::getWaterMark();
      {
         FrameAllocatorMarker inner;
         void* b = inner.alloc(100);
         EXPECT_NE(a, b);
         EXPECT_GT(FrameAllocator::getWaterMark(), afterA);
      }
      EXPECT_EQ(FrameAllocator::getWaterMark(), afterA);
      // The released space is handed out again.
      FrameAllocatorMarker again;
      void* c = again.alloc(100);
      // The 10 bytes at a take up 16, so the next allocation starts there, in the space inner gave
      // back.
      EXPECT_EQ(reinterpret_cast<U8*>(c), reinterpret_cast<U8*>(a) + 16);
   }
   EXPECT_EQ(FrameAllocator::getWaterMark(), start);
}

TEST_F(FrameAllocatorTest, earlierPointersStayValidWhenBlocksAreAdded) {
   FrameAllocatorMarker mark;
   // Several blocks' worth, each filled and checked after all were made.
   std::vector<U32*> parts;
   for (U32 i = 0; i < 12; ++i) {
      U32* p = mark.allocArray<U32>(300000);
      ASSERT_NE(p, nullptr);
      for (U32 k = 0; k < 300000; ++k)
         p[k] = i * 7 + k;
      parts.push_back(p);
   }
   // One larger than a whole block.
   U8* big = mark.allocArray<U8>(5u << 20);
   ASSERT_NE(big, nullptr);
   big[(5u << 20) - 1] = 42;
   for (U32 i = 0; i < parts.size(); ++i)
      for (U32 k = 0; k < 300000; k += 9999)
         ASSERT_EQ(parts[i][k], i * 7 + k);
   EXPECT_GE(FrameAllocator::getHighWaterMark(), 12ull * 300000 * 4);
}

TEST_F(FrameAllocatorTest, refusesWhatPassesTheLimit) {
   LogCapture log;
   FrameAllocatorMarker mark;
   EXPECT_EQ(mark.alloc(FrameAllocator::MaxBytes + 1), nullptr);
   EXPECT_EQ(mark.allocArray<U64>(~0ull / 4), nullptr);   // count * size would wrap
   // An allocation that fails leaves an empty array of size 0, so a loop over its size does
   // nothing.
   FrameTemp<U32> huge(~0ull);
   EXPECT_FALSE(huge.valid());
   EXPECT_EQ(huge.size(), 0u);
   EXPECT_TRUE(log.contains("FrameAllocator: refused")) << log.text();
   // Still usable afterwards.
   FrameTemp<U16> small(1000);
   ASSERT_TRUE(small.valid());
   // FrameTemp hands out its elements zeroed.
   for (U32 i = 0; i < 1000; ++i)
      ASSERT_EQ(small[i], 0u);
}

} // namespace
