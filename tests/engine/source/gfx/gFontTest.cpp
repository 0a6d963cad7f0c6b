/*
 * Checks the bundled font's metrics, sharing, text widths and glyph bitmaps without drawing
 * anything. Fonts come from GFont::create, and expected sizes are written as multiples of the base
 * cell constants, so they follow a change of the cell size.
 */
#include "gfx/gFont.h"

#include "support/engineTestSupport.h"

#include <set>

namespace {

TEST(GFont, anyFaceGivesTheBundledFontScaledToTheNearestWholeFactor) {
   struct Case {
      U32 size;
      S32 scale;
   };
   // The expected scales fit size / 12 rounded to the nearest whole number and held between 1 and
   // 16: 17 / 12 is about 1.42 and gives 1, while 18 / 12 is 1.5 and gives 2.
   for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{12, 1}, Case{17, 1}, Case{18, 2}, Case{24, 2}, Case{36, 3},
                         Case{100000, 16}}) {
      SCOPED_TRACE(c.size);
      auto f = GFont::create("Arial", c.size);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->getScale(), c.scale);
      EXPECT_EQ(f->getHeight(), GFont::BaseCellHeight * c.scale);
      EXPECT_EQ(f->getBaseline(), GFont::BaseBaseline * c.scale);
      EXPECT_EQ(f->getAscent() + f->getDescent(), f->getHeight());
      EXPECT_EQ(f->getCharWidth('W'), GFont::BaseCellWidth * c.scale);
   }
}

TEST(GFont, fontsAreSharedPerFaceAndSize) {
   auto a = GFont::create("Lucida Console", 14);
   // Face names match without regard to case, and the font keeps the spelling it was first created
   // with.
   EXPECT_EQ(a, GFont::create("lucida console", 14));
   EXPECT_NE(a, GFont::create("Lucida Console", 15));
   EXPECT_NE(a, GFont::create("Arial", 14));
   EXPECT_EQ(a->getFaceName(), "Lucida Console");
   EXPECT_EQ(a->getSize(), 14u);
   EXPECT_NE(GFont::create(nullptr, 14), nullptr);
}

TEST(GFont, widthsFollowTheText) {
   auto f = GFont::create("Arial", 12);
   const S32 cell = GFont::BaseCellWidth;
   EXPECT_EQ(f->getStrWidth(""), 0);
   EXPECT_EQ(f->getStrWidth(nullptr), 0);
   EXPECT_EQ(f->getStrWidth("Score: 12"), 9 * cell);
   // Several lines measure as the widest one, here 4 cells.
   EXPECT_EQ(f->getStrWidth("ab\nabcd\nc"), 4 * cell);
   EXPECT_EQ(f->getStrWidth("\tx"), (GFont::TabSpaces + 1) * cell);
   // A tab moves to the next multiple of TabSpaces: after five letters that is the second stop,
   // and the x adds one cell.
   EXPECT_EQ(f->getStrWidth("abcde\tx"), (2 * GFont::TabSpaces + 1) * cell);
   // Control bytes take no width. The literal is split so that the b is not read as part of the
   // hex escape.
   EXPECT_EQ(f->getStrWidth("a\x01\x7f" "b"), 2 * cell);
   EXPECT_EQ(f->getStrWidth("caf\xc3\xa9"), 4 * cell);          // UTF-8: one box per character
   EXPECT_EQ(f->getStrWidth("\xe2\x82\xac"), cell);
   EXPECT_EQ(f->getStrNWidth("abcdef", 2), 2 * cell);
   EXPECT_EQ(f->getStrNWidth("ab", 10), 2 * cell);
   EXPECT_EQ(f->getCharWidth('\n'), 0);
}

TEST(GFont, everyPrintableCharacterHasItsOwnVisibleGlyph) {
   std::set<std::vector<U8>> seen;
   for (int c = 33; c <= 126; ++c) {
      SCOPED_TRACE(static_cast<char>(c));
      const U8* g = GFont::getGlyph(static_cast<unsigned char>(c));
      ASSERT_NE(g, nullptr);
      std::vector<U8> rows(g, g + GFont::GlyphRows);
      bool any = false;
      for (U8 r : rows) {
         any = any || r != 0;
         EXPECT_EQ(r & 1, 0);   // the last column is the gap between letters
      }
      EXPECT_TRUE(any);
      // insert reports false in `second` when an equal glyph is already in the set.
      EXPECT_TRUE(seen.insert(rows).second) << "same glyph as another character";
   }
   const U8* space = GFont::getGlyph(' ');
   ASSERT_NE(space, nullptr);
   for (S32 r = 0; r < GFont::GlyphRows; ++r)
      EXPECT_EQ(space[r], 0);
   EXPECT_EQ(GFont::getGlyph('\n'), nullptr);
   EXPECT_EQ(GFont::getGlyph(0x85), nullptr);
   EXPECT_NE(GFont::getGlyph(0xc3), nullptr);
}

} // namespace
