/*
 * Checks how colours convert between bytes, floats, packed words and console text. The plain test
 * compares values directly, while the fixture test binds two local colours to console variables
 * and goes through those in both directions. Writing a variable parses text into the bound colour,
 * and reading it formats whatever the colour holds at that moment.
 */
#include "gfx/gfxTypes.h"

#include "core/color.h"
#include "support/engineTestSupport.h"

#include <string>

namespace {

class GfxTypesTest : public EngineTest {};

TEST(ColorI, framebufferWordsAndConversions) {
   EXPECT_EQ(ColorI(0x12, 0x34, 0x56).toFramebuffer(), 0x00123456u);
   EXPECT_EQ(ColorI(0x12, 0x34, 0x56, 0x78).toFramebuffer(), 0x00123456u);
   EXPECT_EQ(ColorI(0x12, 0x34, 0x56, 0x78).toARGB(), 0x78123456u);
   EXPECT_EQ(ColorI::fromARGB(0x78123456u), ColorI(0x12, 0x34, 0x56, 0x78));
   EXPECT_EQ(ColorI(1, 2, 3).alpha, 255);
   EXPECT_NE(ColorI(1, 2, 3), ColorI(1, 2, 3, 254));
   // Every byte survives a trip through floats.
   for (int v = 0; v < 256; ++v) {
      const ColorI c(static_cast<U8>(v), static_cast<U8>(255 - v), static_cast<U8>(v / 2), static_cast<U8>(v));
      EXPECT_EQ(ColorI(ColorF(c)), c);
   }
   // Channels are clamped to 0..1 before scaling, and the result is rounded: 0.5 * 255 = 127.5
   // becomes 128.
   EXPECT_EQ(ColorI(ColorF(2.0f, -1.0f, 0.5f, 1.0f)), ColorI(255, 0, 128, 255));
   EXPECT_EQ(ColorF(ColorI(255, 0, 51)), ColorF(1.0f, 0.0f, 0.2f, 1.0f));
}

TEST_F(GfxTypesTest, consoleTypesReadAndWriteText) {
   ColorI ci;
   ColorF cf;
   Con::addVariable("$test::ci", TypeColorI, &ci);
   Con::addVariable("$test::cf", TypeColorF, &cf);

   struct ICase {
      const char* text;
      ColorI want;
   };
   // Missing or unreadable colour channels become 0 and a missing alpha 255. Since ci keeps its
   // value between cases, "7" also shows that nothing is left over from the case before. Numbers
   // are clamped and rounded, so 12.6 gives 13.
   for (const ICase& c : {ICase{"1 2 3 4", ColorI(1, 2, 3, 4)}, ICase{"10 20 30", ColorI(10, 20, 30, 255)},
                          ICase{"300 -5 12.6 128", ColorI(255, 0, 13, 128)}, ICase{"7", ColorI(7, 0, 0, 255)},
                          ICase{"", ColorI(0, 0, 0, 255)}, ICase{"red", ColorI(0, 0, 0, 255)}}) {
      SCOPED_TRACE(c.text);
      Con::setVariable("$test::ci", c.text);
      EXPECT_EQ(ci, c.want);
   }
   ci = ColorI(255, 128, 0, 64);
   EXPECT_STREQ(Con::getVariable("$test::ci"), "255 128 0 64");

   Con::setVariable("$test::cf", "0.5 0.25 1");
   EXPECT_EQ(cf, ColorF(0.5f, 0.25f, 1.0f, 1.0f));
   Con::setVariable("$test::cf", "2 -1 0.1 0.5");
   EXPECT_EQ(cf, ColorF(1.0f, 0.0f, 0.1f, 0.5f));
   cf = ColorF(0.5f, 0, 1, 0.25f);
   EXPECT_STREQ(Con::getVariable("$test::cf"), "0.5 0 1 0.25");

   // Scripts see the same through the variables.
   EXPECT_EQ(runText("$test::ci = \"9 8 7\"; echo($test::ci);"), "9 8 7 255");
   EXPECT_NE(ConsoleBaseType::getTypeByName("TypeColorI"), nullptr);
   EXPECT_NE(ConsoleBaseType::getTypeByName("TypeColorF"), nullptr);
   // The console holds the addresses of ci and cf, so both variables must go before these locals
   // do.
   Con::removeVariable("$test::ci");
   Con::removeVariable("$test::cf");
}

} // namespace
