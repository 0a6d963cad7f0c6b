#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "gfx/gfxTextureHandle.h"

#include "engine/source/gfx/gfxDeviceKinds.h"
#include "support/engineTestSupport.h"

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const ColorI Black(0, 0, 0);
const ColorI White(255, 255, 255);
const ColorI Red(255, 0, 0);
const ColorI Blue(0, 0, 255);

// A small off-screen target, cleared to black, and a picture of it as text for readable failures.
class GFXDrawUtilTest : public EngineTest, public ::testing::WithParamInterface<GFXDevice::Kind> {
protected:
   static constexpr S32 W = 16, H = 12;
   void SetUp() override {
      EngineTest::SetUp();
      ASSERT_TRUE(GFXDevice::setActiveDevice(GetParam())) << "the device cannot start";
      ASSERT_TRUE(GFX->beginFrame(W, H));
      GFX->clear(Black);
      draw = GFX->getDrawUtil();
      draw->clearBitmapModulation();
   }
   void TearDown() override {
      if (GFX->isInFrame())
         GFX->endFrame();
      GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
      EngineTest::TearDown();
   }
   ColorI px(S32 x, S32 y) const { return GFX->getPixel(x, y); }
   // The set of pixels that are not black.
   std::set<std::pair<S32, S32>> lit() const {
      std::set<std::pair<S32, S32>> s;
      for (S32 y = 0; y < H; ++y)
         for (S32 x = 0; x < W; ++x)
            if (!(px(x, y) == Black))
               s.insert({x, y});
      return s;
   }
   std::string picture() const {
      std::string s;
      for (S32 y = 0; y < H; ++y) {
         for (S32 x = 0; x < W; ++x)
            s += px(x, y) == Black ? '.' : '#';
         s += '\n';
      }
      return s;
   }
   static std::set<std::pair<S32, S32>> box(S32 x0, S32 y0, S32 x1, S32 y1) {   // inclusive
      std::set<std::pair<S32, S32>> s;
      for (S32 y = y0; y <= y1; ++y)
         for (S32 x = x0; x <= x1; ++x)
            s.insert({x, y});
      return s;
   }
   GFXDrawUtil* draw = nullptr;
};

TEST_P(GFXDrawUtilTest, rectFillCoversHalfOpenRect) {
   draw->drawRectFill(RectI(2, 3, 4, 2), Red);
   EXPECT_EQ(lit(), box(2, 3, 5, 4)) << picture();
   EXPECT_EQ(px(2, 3), Red);
   // The corner form includes both corners.
   draw->drawRectFill(Point2I(10, 8), Point2I(11, 9), Blue);
   EXPECT_EQ(px(10, 8), Blue);
   EXPECT_EQ(px(11, 9), Blue);
   EXPECT_EQ(px(12, 9), Black);
}

TEST_P(GFXDrawUtilTest, rectOutlineIsOnePixelInsideTheEdges) {
   draw->drawRect(RectI(1, 1, 5, 4), White);
   std::set<std::pair<S32, S32>> want;
   for (S32 x = 1; x <= 5; ++x)
      want.insert({x, 1}), want.insert({x, 4});
   for (S32 y = 1; y <= 4; ++y)
      want.insert({1, y}), want.insert({5, y});
   EXPECT_EQ(lit(), want) << picture();
}

TEST_P(GFXDrawUtilTest, degenerateRectsDrawTheirPixelsOnce) {
   // A translucent outline must not be darker at its corners, nor on a 1-wide rect.
   const ColorI half(255, 255, 255, 128);
   draw->drawRect(RectI(0, 0, 1, 5), half);
   draw->drawRect(RectI(3, 0, 4, 1), half);
   draw->drawRect(RectI(8, 0, 3, 3), half);
   const U8 once = px(0, 0).red;
   EXPECT_NEAR(once, 128, 1);
   for (auto [x, y] : lit())
      EXPECT_EQ(px(x, y).red, once) << x << "," << y << "\n" << picture();
   EXPECT_EQ(lit().size(), 5u + 4u + 8u);
   // Empty and negative rects draw nothing.
   GFX->clear(Black);
   draw->drawRect(RectI(2, 2, 0, 3), White);
   draw->drawRect(RectI(2, 2, -3, -3), White);
   draw->drawRectFill(RectI(2, 2, 3, 0), White);
   EXPECT_TRUE(lit().empty()) << picture();
}

TEST_P(GFXDrawUtilTest, linesIncludeBothEndsAndMatchReversed) {
   struct Case {
      S32 x1, y1, x2, y2;
      size_t pixels;
   };
   const Case cases[] = {
      {1, 1, 10, 1, 10},   // horizontal
      {3, 0, 3, 11, 12},   // vertical
      {0, 0, 9, 9, 10},    // diagonal
      {2, 1, 12, 5, 11},   // shallow
      {4, 0, 7, 11, 12},   // steep
      {12, 2, 1, 9, 12},   // shallow, right to left
      {5, 5, 5, 5, 1},     // a point
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " -> " + std::to_string(c.x2) + "," +
                   std::to_string(c.y2));
      GFX->clear(Black);
      draw->drawLine(c.x1, c.y1, c.x2, c.y2, White);
      const auto forward = lit();
      EXPECT_EQ(forward.size(), c.pixels) << picture();
      EXPECT_TRUE(forward.count({c.x1, c.y1}));
      EXPECT_TRUE(forward.count({c.x2, c.y2}));
      // One pixel per step of the major axis, each a neighbour of the last: no gaps.
      const bool xMajor = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1);
      std::set<S32> majors;
      for (auto [x, y] : forward)
         majors.insert(xMajor ? x : y);
      EXPECT_EQ(majors.size(), forward.size());
      GFX->clear(Black);
      draw->drawLine(Point2I(c.x2, c.y2), Point2I(c.x1, c.y1), White);
      EXPECT_EQ(lit(), forward) << picture();
   }
}

TEST_P(GFXDrawUtilTest, linesAreClippedWithoutWalkingTheirWholeLength) {
   // A line across the whole S32 range: only the clip rect's pixels are visited (this would take
   // seconds, and the test time out, if the walk were not cut to the clip rect).
   const S32 big = std::numeric_limits<S32>::max(), small = std::numeric_limits<S32>::min();
   draw->drawLine(small, 5, big, 5, White);
   EXPECT_EQ(lit(), box(0, 5, W - 1, 5)) << picture();
   GFX->clear(Black);
   draw->drawLine(small, small, big, big, White);
   std::set<std::pair<S32, S32>> diagonal;
   for (S32 i = 0; i < H; ++i)
      diagonal.insert({i, i});
   EXPECT_EQ(lit(), diagonal) << picture();
   GFX->clear(Black);
   GFX->setClipRect(RectI(4, 2, 4, 4));
   draw->drawLine(0, 3, 15, 3, White);
   draw->drawLine(-100, -100, -50, 200, White);   // fully outside
   EXPECT_EQ(lit(), box(4, 3, 7, 3)) << picture();
   // The clipped part of a sloped line keeps the pixels the whole line has.
   GFX->setClipRect(GFX->getTargetRect());
   GFX->clear(Black);
   draw->drawLine(0, 0, 15, 6, White);
   auto whole = lit();
   GFX->clear(Black);
   GFX->setClipRect(RectI(5, 0, 6, H));
   draw->drawLine(0, 0, 15, 6, White);
   std::set<std::pair<S32, S32>> want;
   for (auto p : whole)
      if (p.first >= 5 && p.first < 11)
         want.insert(p);
   EXPECT_EQ(lit(), want) << picture();
}

TEST_P(GFXDrawUtilTest, clipRectLimitsEveryDrawAndIsIntersectedWithTarget) {
   GFX->setClipRect(RectI(-5, -5, 9, 8));
   EXPECT_EQ(GFX->getClipRect(), RectI(0, 0, 4, 3));
   draw->drawRectFill(RectI(0, 0, W, H), Red);
   EXPECT_EQ(lit(), box(0, 0, 3, 2)) << picture();

   GFX->setClipRect(RectI(100, 100, 5, 5));   // fully outside
   EXPECT_FALSE(GFX->getClipRect().isValidRect());
   draw->drawRectFill(RectI(0, 0, W, H), Blue);
   draw->drawLine(0, 0, 15, 11, Blue);
   EXPECT_EQ(lit(), box(0, 0, 3, 2));
   EXPECT_EQ(px(0, 0), Red);

   // Extents that overflow when added to the position.
   const S32 big = std::numeric_limits<S32>::max();
   GFX->setClipRect(RectI(10, 10, big, big));
   EXPECT_EQ(GFX->getClipRect(), RectI(10, 10, W - 10, H - 10));
   draw->drawRectFill(RectI(big - 1, big - 1, big, big), Blue);
   draw->drawRectFill(RectI(-big, -big, big, big), Blue);
   EXPECT_EQ(px(10, 10), Black);
}

TEST_P(GFXDrawUtilTest, translucentColoursBlendWithWhatIsThere) {
   draw->drawRectFill(RectI(0, 0, W, H), ColorI(200, 100, 0));
   draw->drawRectFill(RectI(0, 0, 4, 4), ColorI(0, 0, 255, 64));   // a quarter blue
   EXPECT_EQ(px(1, 1), ColorI(150, 75, 64));
   draw->drawRectFill(RectI(4, 0, 4, 4), ColorI(0, 0, 255, 0));      // invisible
   EXPECT_EQ(px(5, 1), ColorI(200, 100, 0));
   draw->drawLine(8, 0, 8, 3, ColorI(255, 255, 255, 128));
   EXPECT_EQ(px(8, 2), ColorI(228, 178, 128));
}

class GFXBitmapDrawTest : public GFXDrawUtilTest {
protected:
   void SetUp() override {
      GFXDrawUtilTest::SetUp();
      // 4 x 2: red, green, blue, half-transparent white / opaque white, clear, white at 25%, black
      const U32 argb[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF,
                          0xFFFFFFFF, 0x00FF00FF, 0x40FFFFFF, 0xFF000000};
      tex = GFXTexHandle::create(4, 2);
      ASSERT_TRUE(tex.setPixels(argb, 4, 2, 16));
   }
   GFXTexHandle tex;
};

TEST_P(GFXBitmapDrawTest, drawBitmapBlendsTexelsByTheirAlpha) {
   draw->drawRectFill(RectI(0, 0, W, H), ColorI(0, 0, 100));
   draw->drawBitmap(tex, Point2I(2, 3));
   EXPECT_EQ(px(2, 3), ColorI(255, 0, 0));
   EXPECT_EQ(px(3, 3), ColorI(0, 255, 0));
   EXPECT_EQ(px(4, 3), ColorI(0, 0, 255));
   EXPECT_EQ(px(5, 3), ColorI(128, 128, 178));   // 50% white over (0,0,100)
   EXPECT_EQ(px(2, 4), ColorI(255, 255, 255));
   EXPECT_EQ(px(3, 4), ColorI(0, 0, 100));       // fully transparent texel
   EXPECT_EQ(px(4, 4), ColorI(64, 64, 139));
   EXPECT_EQ(px(5, 4), ColorI(0, 0, 0));
   EXPECT_EQ(px(6, 3), ColorI(0, 0, 100));
   EXPECT_EQ(px(1, 3), ColorI(0, 0, 100));
}

TEST_P(GFXBitmapDrawTest, modulationScalesColourAndOpacity) {
   draw->setBitmapModulation(ColorI(255, 255, 255, 128));   // 50% opacity
   draw->drawBitmap(tex, Point2I(0, 0));
   EXPECT_EQ(px(0, 0), ColorI(128, 0, 0));
   EXPECT_EQ(px(3, 0), ColorI(64, 64, 64));
   EXPECT_EQ(px(0, 1), ColorI(128, 128, 128));
   draw->setBitmapModulation(ColorI(255, 0, 128, 255));     // a tint
   draw->drawBitmap(tex, Point2I(0, 4));
   EXPECT_EQ(px(0, 4), ColorI(255, 0, 0));
   EXPECT_EQ(px(1, 4), ColorI(0, 0, 0));
   EXPECT_EQ(px(2, 4), ColorI(0, 0, 128));
   EXPECT_EQ(draw->getBitmapModulation(), ColorI(255, 0, 128, 255));
   draw->setBitmapModulation(ColorI(255, 255, 255, 0));     // invisible
   draw->drawBitmap(tex, Point2I(8, 8));
   EXPECT_EQ(px(8, 8), Black);
   draw->clearBitmapModulation();
   draw->drawBitmap(tex, Point2I(8, 8));
   EXPECT_EQ(px(8, 8), Red);
}

TEST_P(GFXBitmapDrawTest, subRectsAndStretchingPickTheRightTexels) {
   // Source rect: the right half of the top row, drawn 1:1.
   draw->drawBitmapSR(tex, Point2I(0, 0), RectI(1, 0, 2, 1));
   EXPECT_EQ(px(0, 0), ColorI(0, 255, 0));
   EXPECT_EQ(px(1, 0), ColorI(0, 0, 255));
   EXPECT_EQ(px(2, 0), Black);
   EXPECT_EQ(px(0, 1), Black);
   // A source rect reaching outside the texture draws only the texels that exist.
   draw->drawBitmapSR(tex, Point2I(4, 0), RectI(-1, -1, 3, 3));
   EXPECT_EQ(px(4, 0), Black);
   EXPECT_EQ(px(5, 1), Red);
   EXPECT_EQ(px(6, 1), ColorI(0, 255, 0));
   EXPECT_EQ(px(5, 2), White);
   EXPECT_EQ(px(6, 2), Black);   // the clear texel
   EXPECT_EQ(px(7, 1), Black);   // past the source rect

   // The whole texture doubled: each texel becomes a 2x2 block (translucent ones over black).
   GFX->clear(Black);
   draw->drawBitmapStretch(tex, RectI(0, 0, 8, 4));
   const ColorI overBlack[2][4] = {{Red, ColorI(0, 255, 0), Blue, ColorI(128, 128, 128)},
                                   {White, Black, ColorI(64, 64, 64), Black}};
   for (S32 y = 0; y < 4; ++y)
      for (S32 x = 0; x < 8; ++x)
         EXPECT_EQ(px(x, y), overBlack[y / 2][x / 2]) << x << "," << y;
   EXPECT_EQ(px(8, 0), Black);
   EXPECT_EQ(px(0, 4), Black);

   // Shrunk to 2x2, each pixel shows the texel under its centre: columns 1 and 3, rows 0 and 1.
   GFX->clear(Black);
   draw->drawBitmapStretch(tex, RectI(10, 8, 2, 2));
   EXPECT_EQ(px(10, 8), ColorI(0, 255, 0));
   EXPECT_EQ(px(11, 8), ColorI(128, 128, 128));
   EXPECT_EQ(px(10, 9), Black);
   EXPECT_EQ(px(11, 9), Black);
   // A sub-rect stretched: one blue texel over 3x2 pixels.
   GFX->clear(Black);
   draw->drawBitmapStretchSR(tex, RectI(0, 0, 3, 2), RectI(2, 0, 1, 1));
   EXPECT_EQ(lit(), box(0, 0, 2, 1)) << picture();
   EXPECT_EQ(px(2, 1), Blue);
}

TEST_P(GFXBitmapDrawTest, bitmapsAreClippedAndHugeRectsAreSafe) {
   GFX->setClipRect(RectI(1, 0, 2, 1));
   draw->drawBitmap(tex, Point2I(0, 0));
   EXPECT_EQ(lit(), box(1, 0, 2, 0)) << picture();
   GFX->setClipRect(GFX->getTargetRect());
   GFX->clear(Black);
   draw->drawBitmap(tex, Point2I(-3, -1));         // only (3,1) shows, at (0,0)
   EXPECT_TRUE(lit().empty()) << picture();   // it is black
   draw->drawBitmap(tex, Point2I(W - 1, H - 1));   // only (0,0) shows
   EXPECT_EQ(px(W - 1, H - 1), Red);
   const S32 big = std::numeric_limits<S32>::max();
   draw->drawBitmapStretch(tex, RectI(-big, -big, big, big));
   draw->drawBitmapStretch(tex, RectI(0, 0, big, big));   // texel (0,0) covers the whole target
   EXPECT_EQ(px(5, 5), Red);
   draw->drawBitmapStretchSR(tex, RectI(0, 0, 4, 4), RectI(big - 1, big - 1, big, big));
   draw->drawBitmapStretchSR(tex, RectI(0, 0, 4, 4), RectI(0, 0, 0, 4));
   GFXTexHandle none;
   draw->drawBitmap(none, Point2I(0, 0));
   draw->drawBitmapStretch(none, RectI(0, 0, 4, 4));
   EXPECT_EQ(px(5, 5), Red);
}

TEST_P(GFXDrawUtilTest, textStaysInsideItsAdvanceBox) {
   auto font = GFont::create("Arial", 12);
   const char* text = "gH";
   const S32 advance = draw->drawText(font.get(), Point2I(1, 0), text, White);
   EXPECT_EQ(advance, font->getStrWidth(text));
   EXPECT_EQ(advance, 2 * GFont::BaseCellWidth);
   // Text running past the target is clipped but still advances in full.
   EXPECT_EQ(draw->drawText(font.get(), Point2I(100, 100), "Hi, gjq|@", White), 9 * GFont::BaseCellWidth);
   const auto pixels = lit();
   ASSERT_FALSE(pixels.empty());
   for (auto [x, y] : pixels) {
      EXPECT_GE(x, 1);
      EXPECT_LT(x, 1 + advance);
      EXPECT_LT(y, font->getHeight());
   }
   // The g's descender reaches below the baseline; capitals do not.
   bool below = false;
   for (auto [x, y] : pixels)
      below = below || y >= font->getBaseline();
   EXPECT_TRUE(below);
   GFX->clear(Black);
   draw->drawText(font.get(), Point2I(0, 0), "HELLO", White);
   for (auto [x, y] : lit())
      EXPECT_LT(y, font->getBaseline()) << picture();
   EXPECT_EQ(px(0, GFont::GlyphTopRow), White);   // the H's left stem
}

TEST_P(GFXDrawUtilTest, textControlBytesTabsAndLines) {
   auto font = GFont::create("", 12);
   const S32 cell = font->getCharWidth('a');
   EXPECT_EQ(draw->drawText(font.get(), Point2I(0, 0), "a\x01\x02\x0f" "b", White), 2 * cell);
   EXPECT_EQ(draw->drawText(font.get(), Point2I(0, 0), "a\tb", White), (GFont::TabSpaces + 1) * cell);
   EXPECT_EQ(draw->drawText(font.get(), Point2I(0, 0), "abc\nd", White), 3 * cell);
   EXPECT_EQ(draw->drawText(font.get(), Point2I(0, 0), "", White), 0);
   EXPECT_EQ(draw->drawText(nullptr, Point2I(0, 0), "abc", White), 0);
   EXPECT_EQ(draw->drawText(font.get(), Point2I(0, 0), nullptr, White), 0);
   // A second line is drawn one line height lower, from the same left edge.
   GFX->clear(Black);
   draw->drawText(font.get(), Point2I(0, -font->getHeight()), "\n|", White);
   EXPECT_EQ(px(2, GFont::GlyphTopRow), White) << picture();
   // A two-byte UTF-8 character is one box.
   EXPECT_EQ(font->getStrWidth("\xc3\xa9"), cell);
}

TEST_P(GFXDrawUtilTest, translucentTextBlends) {
   auto font = GFont::create("Arial", 12);
   draw->drawText(font.get(), Point2I(0, 0), "I", ColorI(255, 0, 0, 128));
   const auto pixels = lit();
   ASSERT_FALSE(pixels.empty());
   for (auto [x, y] : pixels)
      EXPECT_EQ(px(x, y), ColorI(128, 0, 0));
   GFX->clear(Black);
   GFX->setClipRect(RectI(0, 0, 0, 0));
   draw->drawText(font.get(), Point2I(0, 0), "I", White);
   EXPECT_TRUE(lit().empty());
}

TEST_P(GFXDrawUtilTest, drawingOutsideAFrameDoesNothing) {
   GFX->endFrame();
   draw->drawRectFill(RectI(0, 0, 4, 4), Red);
   draw->drawLine(0, 0, 4, 4, Red);
   GFX->clear(Red);
   EXPECT_EQ(draw->drawText(GFont::create("a", 12).get(), Point2I(0, 0), "ab", Red), 2 * GFont::BaseCellWidth);
   EXPECT_EQ(px(1, 1), Black);
}

GFX_INSTANTIATE_FOR_EVERY_DEVICE(GFXDrawUtilTest);
GFX_INSTANTIATE_FOR_EVERY_DEVICE(GFXBitmapDrawTest);

} // namespace
