// Locking a region of a texture for another writer: the pointer and pitch address exactly the
// region (clipped to the texture), one lock at a time, and unlock gives the texture back.
#include "gfx/gfxTextureHandle.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

TEST(GFXTextureLock, aRegionIsAddressedByItsFirstTexelAndTheRowPitch) {
   GFXTexHandle tex = GFXTexHandle::create(16, 8);
   GFXTextureObject* obj = tex.getPointer();
   const RectI region(3, 2, 4, 5);
   S32 pitch = 0;
   U32* texels = obj->lock(&region, pitch);
   ASSERT_NE(texels, nullptr);
   EXPECT_TRUE(obj->isLocked());
   EXPECT_EQ(obj->getLockedRect(), region);
   // Pitch is the byte length of a full texture row, 16 texels of 4 bytes, so 64, and not the 16
   // bytes that the region's 4 columns take. That is why the write loop steps in U8 before it
   // indexes texels.
   EXPECT_EQ(pitch, 16 * 4);
   // Write the region through the lock, as the other writer does.
   for (S32 y = 0; y < region.extent.y; ++y)
      for (S32 x = 0; x < region.extent.x; ++x)
         reinterpret_cast<U32*>(reinterpret_cast<U8*>(texels) + y * pitch)[x] = 0xff00ff00;
   obj->unlock();
   EXPECT_FALSE(obj->isLocked());
   // The scan covers the whole texture, so a write that strays outside columns 3..6 or rows 2..6
   // fails too. It relies on a new texture starting out as zeros.
   for (S32 y = 0; y < 8; ++y)
      for (S32 x = 0; x < 16; ++x)
         EXPECT_EQ(obj->getPixels()[y * 16 + x], region.pointInRect(Point2I(x, y)) ? 0xff00ff00u : 0u) << x << "," << y;
}

TEST(GFXTextureLock, regionsAreClippedAndOneLockIsHeldAtATime) {
   GFXTexHandle tex = GFXTexHandle::create(16, 8);
   GFXTextureObject* obj = tex.getPointer();
   struct Case {
      const char* name;
      bool whole;
      RectI region;
      bool granted;
      RectI expected;
   };
   // Clipping keeps the overlap: x from -2 with a width of 4 covers -2..1, which leaves columns 0
   // and 1.
   const Case cases[] = {
      {"whole texture", true, RectI(), true, RectI(0, 0, 16, 8)},
      {"past the right and bottom edges", false, RectI(12, 6, 10, 10), true, RectI(12, 6, 4, 2)},
      {"before the left edge", false, RectI(-2, 1, 4, 1), true, RectI(0, 1, 2, 1)},
      {"outside", false, RectI(20, 0, 4, 4), false, RectI()},
      {"empty", false, RectI(2, 2, 0, 3), false, RectI()},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Starting at -1 shows that a refused lock writes 0 to the pitch itself.
      S32 pitch = -1;
      U32* texels = obj->lock(c.whole ? nullptr : &c.region, pitch);
      EXPECT_EQ(texels != nullptr, c.granted);
      if (!texels) {
         EXPECT_FALSE(obj->isLocked());
         EXPECT_EQ(pitch, 0);
         continue;
      }
      EXPECT_EQ(obj->getLockedRect(), c.expected);
      // getPixels counts in texels, so a row is 16 here: the corner case starts at 6 * 16 + 12 =
      // 108.
      EXPECT_EQ(texels, obj->getPixels() + c.expected.point.y * 16 + c.expected.point.x);
      LogCapture log;
      S32 again = 0;
      EXPECT_EQ(obj->lock(nullptr, again), nullptr) << "a second lock while one is held";
      EXPECT_TRUE(log.contains("locked already"));
      // The cases share one texture, so a lock left held would make the next case fail.
      obj->unlock();
   }
}
