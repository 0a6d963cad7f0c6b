#include "gfx/gfxTextureHandle.h"

#include "gfx/bitmap/gBitmap.h"
#include "platform/platform.h"
#include "support/engineTestSupport.h"

#include <string>
#include <vector>

namespace {

class GFXTexHandleTest : public EngineTest {};

TEST_F(GFXTexHandleTest, setPixelsPremultipliesStraightAlphaAndKeepsOpaquePixels) {
   GFXTexHandle tex = GFXTexHandle::create(2, 2);
   ASSERT_TRUE(tex.isValid());
   const U32 argb[] = {0xFF102030, 0x80FF8000, 0x00FFFFFF, 0x40804020};
   ASSERT_TRUE(tex.setPixels(argb, 2, 2, 8));
   const U32* p = tex.lockPixels();
   EXPECT_EQ(p[0], 0xFF102030u);
   EXPECT_EQ(p[1], 0x80804000u);   // 255 * 128 / 255 = 128, 128 * 128 / 255 = 64
   EXPECT_EQ(p[2], 0x00000000u);
   EXPECT_EQ(p[3], 0x40201008u);
   // The straight colour comes back (within rounding).
   const ColorI c = tex.getPointer()->getColor(1, 0);
   EXPECT_EQ(c.alpha, 128);
   EXPECT_EQ(c.red, 255);
   EXPECT_NEAR(c.green, 128, 1);

   // Already premultiplied input is taken as is, except channels above alpha are cut to it.
   const U32 pre[] = {0x80404040, 0x40FF0010, 0xFFFFFFFF, 0x00000000};
   ASSERT_TRUE(tex.setPixels(pre, 2, 2, 8, true));
   EXPECT_EQ(tex.lockPixels()[0], 0x80404040u);
   EXPECT_EQ(tex.lockPixels()[1], 0x40400010u);
}

TEST_F(GFXTexHandleTest, setPixelsHonoursPitchResizesAndRejectsBadInput) {
   // Rows 3 words apart (a padded image), bottom-up through a negative pitch.
   const U32 padded[] = {0xFF000001, 0xFF000002, 0xDEADBEEF, 0xFF000003, 0xFF000004, 0xDEADBEEF};
   GFXTexHandle tex;   // an invalid handle gets its own texture
   ASSERT_TRUE(tex.setPixels(padded, 2, 2, 12));
   ASSERT_TRUE(tex.isValid());
   EXPECT_EQ(tex.getWidth(), 2);
   EXPECT_EQ(tex.lockPixels()[2], 0xFF000003u);
   ASSERT_TRUE(tex.setPixels(padded + 3, 2, 2, -12));
   EXPECT_EQ(tex.lockPixels()[0], 0xFF000003u);
   EXPECT_EQ(tex.lockPixels()[2], 0xFF000001u);

   // A new size resizes the shared object: every handle sees it.
   GFXTexHandle other = tex;
   std::vector<U32> big(5 * 4, 0xFFFFFFFF);
   ASSERT_TRUE(tex.setPixels(big.data(), 5, 4, 20));
   EXPECT_EQ(other.getWidth(), 5);
   EXPECT_EQ(other.getHeight(), 4);
   EXPECT_TRUE(other == tex);

   LogCapture log;
   EXPECT_FALSE(tex.setPixels(nullptr, 2, 2, 8));
   EXPECT_FALSE(tex.setPixels(big.data(), 0, 2, 8));
   EXPECT_FALSE(tex.setPixels(big.data(), 4, 2, 8));    // pitch shorter than a row
   EXPECT_FALSE(tex.setPixels(big.data(), 2, 2, 10));   // not whole pixels
   EXPECT_FALSE(tex.setPixels(big.data(), GBitmap::MaxDimension + 1, 1, (GBitmap::MaxDimension + 1) * 4));
   EXPECT_EQ(log.count(Con::Error), 5u) << log.text();
   EXPECT_EQ(tex.getWidth(), 5);   // unchanged

   EXPECT_FALSE(GFXTexHandle::create(0, 4).isValid());
   EXPECT_FALSE(GFXTexHandle::create(4, -1).isValid());
   EXPECT_FALSE(GFXTexHandle::create(20000, 20000).isValid());
}

TEST_F(GFXTexHandleTest, fileTexturesAreSharedThroughACaseInsensitiveCache) {
   const std::string dir = makeTempDir();
   GBitmap bmp(3, 2);
   bmp.setColor(0, 0, ColorI(255, 0, 0, 255));
   bmp.setColor(1, 0, ColorI(0, 255, 0, 128));
   ASSERT_TRUE(bmp.writePNG((dir + "/Logo.png").c_str()));

   GFXTexHandle a((dir + "/Logo").c_str());
   ASSERT_TRUE(a.isValid());
   EXPECT_EQ(a.getWidth(), 3);
   EXPECT_EQ(a.getPointer()->getColor(0, 0), ColorI(255, 0, 0));
   EXPECT_EQ(a.lockPixels()[1], 0x80008000u);   // stored premultiplied
   EXPECT_EQ(a.getPointer()->getPath(), dir + "/Logo");
   GFXTexHandle b((dir + "/LOGO").c_str());      // not a file of its own on this system: from the cache
   EXPECT_EQ(a.getPointer(), b.getPointer());
   // Relative paths are keyed from the current folder.
   const std::string old = Platform::getCurrentDirectory();
   ASSERT_TRUE(Platform::setCurrentDirectory(dir.c_str()));
   GFXTexHandle c("logo");
   Platform::setCurrentDirectory(old.c_str());
   EXPECT_EQ(c.getPointer(), a.getPointer());

   // Once nobody holds it, the next load reads the file again.
   const U32 cachedBefore = GFXTexHandle::purgeCache();
   EXPECT_GE(cachedBefore, 1u);
   a.free();
   b.free();
   c.free();
   EXPECT_EQ(GFXTexHandle::purgeCache(), cachedBefore - 1);
   GBitmap blue(1, 1);
   blue.setColor(0, 0, ColorI(0, 0, 255));
   ASSERT_TRUE(blue.writePNG((dir + "/Logo.png").c_str()));
   GFXTexHandle d((dir + "/Logo").c_str());
   ASSERT_TRUE(d.isValid());
   EXPECT_EQ(d.getWidth(), 1);

   // Made textures are not cached; a missing file gives an invalid handle and one error.
   LogCapture log;
   GFXTexHandle missing((dir + "/missing").c_str());
   EXPECT_FALSE(missing.isValid());
   EXPECT_FALSE(missing);
   EXPECT_EQ(missing.getWidth(), 0);
   EXPECT_EQ(missing.lockPixels(), nullptr);
   GFXTexHandle empty("");
   EXPECT_FALSE(empty.isValid());
   EXPECT_EQ(log.count(Con::Error), 2u) << log.text();
   EXPECT_TRUE(log.contains(dir + "/missing"));
}

TEST_F(GFXTexHandleTest, fromBitmapConvertsEveryPixel) {
   GBitmap bmp(2, 1);
   bmp.setColor(0, 0, ColorI(10, 20, 30, 255));
   bmp.setColor(1, 0, ColorI(200, 100, 50, 0));
   GFXTexHandle t = GFXTexHandle::fromBitmap(bmp);
   ASSERT_TRUE(t.isValid());
   EXPECT_EQ(t.lockPixels()[0], 0xFF0A141Eu);
   EXPECT_EQ(t.lockPixels()[1], 0u);
   EXPECT_FALSE(GFXTexHandle::fromBitmap(GBitmap(0, 0)).isValid());
}

} // namespace
