/*
 * Builds text controls from script and checks their text, size and drawing. Script lines create
 * named objects, and their echoes come back from run as a list of strings. Where script is not
 * enough, the test finds the object by name in C++ or draws a frame and reads the window's pixels.
 */
#include "gui/controls/guiTextCtrl.h"

#include "engine/source/gui/guiTestSupport.h"

#include "gfx/gFont.h"
#include "sim/sim.h"

class GuiTextCtrlTest : public GuiTest {};

TEST_F(GuiTextCtrlTest, TextIsCutToMaxLengthAndReadBack) {
   auto lines = run(R"(
      %t = new GuiTextCtrl(Label) { maxLength = 5; text = "Hello world"; };
      echo(%t.getText() SPC %t.text SPC %t.getValue());
      %t.setText("abc");
      echo(%t.getText());
      %t.setValue("0123456789");
      echo(%t.getText());
   )");
   // The limit of five characters holds for the text field in the object block, for setText and
   // for setValue; "abc" is shorter and stays whole.
   const std::vector<std::string> expected = {"Hello Hello Hello", "abc", "01234"};
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiTextCtrlTest, VariableDrivesTheTextEachFrame) {
   run(R"(
      new GuiControl(Screen) { new GuiTextCtrl(Score) { variable = "$Game::score"; }; };
      Canvas.setContent(Screen);
      $Game::score = "Score: 7";
   )");
   canvas->renderFrame();
   EXPECT_EQ(run("echo(Score.getText());"), std::vector<std::string>{"Score: 7"});
}

TEST_F(GuiTextCtrlTest, AutoSizingProfileFitsTheText) {
   run(R"(
      new GuiControlProfile(AutoText) { autoSizeWidth = true; autoSizeHeight = true; textOffset = "2 1"; fontSize = 12; };
      new GuiTextCtrl(Fit) { profile = "AutoText"; text = "abcd"; };
   )");
   auto* fit = dynamic_cast<GuiTextCtrl*>(Sim::findObject("Fit"));
   ASSERT_NE(fit, nullptr);
   GFont* font = fit->getProfile()->getFont();
   // The profile's textOffset of "2 1" counts on both sides: 2 * 2 = 4 pixels of width and 2 * 1 =
   // 2 of height.
   EXPECT_EQ(fit->getExtent(), Point2I(font->getStrWidth("abcd") + 4, font->getHeight() + 2));
}

TEST_F(GuiTextCtrlTest, TextIsDrawnInTheFontColourWithTheJustification) {
   run(R"(
      new GuiControlProfile(RightText) { fontColor = "0 255 0"; justify = "right"; };
      new GuiControl(Screen) { extent = "1024 768";
         new GuiTextCtrl(Right) { profile = "RightText"; position = "0 0"; extent = "300 40"; text = "ii"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   canvas->renderFrame();
   // Both start outside the scanned columns, so the first green pixel replaces them and a
   // rightmost still at -1 means no text was drawn.
   S32 leftmost = 1000, rightmost = -1;
   for (S32 y = 0; y < 40; ++y)
      for (S32 x = 0; x < 300; ++x)
         if (windowPixel(x, y) == rgb(0, 255, 0)) {
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
         }
   // Right-justified: the glyphs sit in the last few columns of the control.
   ASSERT_GE(rightmost, 0);
   EXPECT_GT(leftmost, 280);
   EXPECT_LT(rightmost, 300);
}
