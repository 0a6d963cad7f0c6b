/*
 * Checks GuiControlProfile mostly from the script side: the tests declare profiles and controls in
 * script, then compare the echoed text, the C++ objects found by name in Sim, or both. They cover
 * how fields convert, the fallback to GuiDefaultProfile and the cutting of a bitmap into
 * rectangles. Objects made by one `run` stay reachable by name, so a later `run` and the C++
 * pointer work on the same profile.
 */
#include "gui/guiTypes.h"

#include "guiTestSupport.h"

#include "gfx/bitmap/gBitmap.h"
#include "gfx/gFont.h"
#include "sim/sim.h"

class GuiControlProfileTest : public GuiTest {};

TEST_F(GuiControlProfileTest, ScriptDeclaredFieldsReadBackInTheirConsoleForms) {
   auto lines = run(R"(
      new GuiControlProfile(Fancy) {
         opaque = true; fillColor = "255 0 0"; fillColorHL = "1 2 3 4"; border = 2; borderThickness = 3;
         fontType = "Courier"; fontSize = 24; fontColor = "10 20 30"; fontColorSEL = "9 9 9";
         justify = "center"; textOffset = "4 5"; canKeyFocus = true; tab = true; modal = false;
         autoSizeWidth = true;
      };
      echo(Fancy.opaque SPC Fancy.fillColor SPC "/" SPC Fancy.fillColorHL SPC "/" SPC Fancy.border SPC Fancy.borderThickness);
      echo(Fancy.fontType SPC Fancy.fontSize SPC Fancy.fontColor SPC "/" SPC Fancy.fontColors[0] SPC "/" SPC Fancy.fontColors[3]);
      echo(Fancy.justify SPC Fancy.textOffset SPC Fancy.canKeyFocus SPC Fancy.tab SPC Fancy.modal SPC Fancy.autoSizeWidth);
   )");
   // Colours given as three numbers read back with alpha 255, while "1 2 3 4" keeps its own 4. The
   // second line also shows that fontColor is entry 0 of fontColors and fontColorSEL is entry 3.
   const std::vector<std::string> expected = {
      "1 255 0 0 255 / 1 2 3 4 / 2 3",
      "Courier 24 10 20 30 255 / 10 20 30 255 / 9 9 9 255",
      "center 4 5 1 1 0 1",
   };
   EXPECT_EQ(lines, expected);
   auto* p = dynamic_cast<GuiControlProfile*>(Sim::findObject("Fancy"));
   ASSERT_NE(p, nullptr);
   EXPECT_EQ(p->mAlignment, GuiControlProfile::CenterJustify);
   ASSERT_NE(p->getFont(), nullptr);
   EXPECT_EQ(p->getFont()->getSize(), 24u);
   run("Fancy.fontSize = 36;");
   EXPECT_EQ(p->getFont()->getSize(), 36u);   // a changed size loads the font again
}

TEST_F(GuiControlProfileTest, UnknownProfileNameLogsAnErrorAndUsesTheDefault) {
   // The canvas of the fixture already needed it; scripts declared none.
   ASSERT_NE(dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile")), nullptr);
   LogCapture log;
   auto lines = run(R"(
      %c = new GuiControl(Lost) { profile = "NoSuchProfile"; };
      echo(%c.profile);
      %c.setProfile("AlsoMissing");
      echo(%c.profile);
   )");
   ASSERT_GE(lines.size(), 2u);
   EXPECT_TRUE(log.contains("unknown GUI profile 'NoSuchProfile'"));
   EXPECT_TRUE(log.contains("unknown GUI profile 'AlsoMissing'"));
   EXPECT_TRUE(log.contains("GuiControl Lost"));   // the message names the control
   // One error for each failed lookup, two in all: the fallback to GuiDefaultProfile must not log
   // an error of its own.
   EXPECT_EQ(log.count(Con::Error), 2u);
   // The default profile is the one in use.
   auto* def = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
   ASSERT_NE(def, nullptr);
   auto* lost = dynamic_cast<GuiControl*>(Sim::findObject("Lost"));
   ASSERT_NE(lost, nullptr);
   EXPECT_EQ(lost->getProfile(), def);
   EXPECT_EQ(run("echo(Lost.profile);"), std::vector<std::string>{"GuiDefaultProfile"});
}

TEST_F(GuiControlProfileTest, ScriptsOwnDefaultProfileIsUsedAndADeletedProfileFallsBack) {
   auto lines = run(R"(
      new GuiControlProfile(GuiDefaultProfile) { fillColor = "1 1 1"; };
      new GuiControlProfile(Temp) { fillColor = "2 2 2"; };
      %a = new GuiControl(PlainCtrl);
      %b = new GuiControl(TempCtrl) { profile = "Temp"; };
      echo(%a.profile SPC %b.profile);
      Temp.delete();
      echo(%b.profile);
   )");
   const std::vector<std::string> expected = {"GuiDefaultProfile Temp", "GuiDefaultProfile"};
   EXPECT_EQ(lines, expected);
   auto* b = dynamic_cast<GuiControl*>(Sim::findObject("TempCtrl"));
   ASSERT_NE(b, nullptr);
   // The echo above proved only the name. The fill colour 1 1 1 shows that the control fell back
   // to the profile declared in this script.
   EXPECT_EQ(b->getProfile()->mFillColor, ColorI(1, 1, 1));
}

TEST_F(GuiControlProfileTest, BitmapArrayIsCutAtTheSeparatorColour) {
   // Two strips separated by magenta rows and columns: three pieces on top, one below.
   const ColorI sep(255, 0, 255);
   GBitmap bmp(20, 12);
   for (S32 y = 0; y < 12; ++y)
      for (S32 x = 0; x < 20; ++x)
         bmp.setColor(x, y, sep);
   auto fill = [&](S32 x0, S32 y0, S32 w, S32 h) {
      for (S32 y = y0; y < y0 + h; ++y)
         for (S32 x = x0; x < x0 + w; ++x)
            bmp.setColor(x, y, ColorI(10, 20, 30));
   };
   // Leaves columns 4 and 11 as separators in rows 1 to 5, and rows 0 and 6 as separators right
   // across. The middle piece is 3 high instead of 5, so its rectangle must end at its own last
   // row, not at that of the strip.
   fill(0, 1, 4, 5);
   fill(5, 1, 6, 3);
   fill(12, 1, 8, 5);
   fill(0, 7, 20, 5);
   std::string dir = makeTempDir();
   ASSERT_TRUE(bmp.writePNG((dir + "/array.png").c_str()));
   run("new GuiControlProfile(ArrayProfile) { bitmap = \"" + dir + "/array.png\"; hasBitmapArray = true; };");
   auto* p = dynamic_cast<GuiControlProfile*>(Sim::findObject("ArrayProfile"));
   ASSERT_NE(p, nullptr);
   // The order counts too: strip by strip from the top, left to right within a strip.
   const std::vector<RectI> expected = {RectI(0, 1, 4, 5), RectI(5, 1, 6, 3), RectI(12, 1, 8, 5), RectI(0, 7, 20, 5)};
   EXPECT_EQ(p->getBitmapArrayRects(), expected);
   // Clearing the flag must empty the rectangles of the existing profile, without making it anew.
   run("ArrayProfile.hasBitmapArray = false;");
   EXPECT_TRUE(p->getBitmapArrayRects().empty());
}
