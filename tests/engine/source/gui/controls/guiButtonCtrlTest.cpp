/*
 * Sends mouse, touch and key input through the canvas to one button and checks which script
 * callbacks run and in what order. The callbacks echo their names, so the captured log is the
 * record of the sequence. A press makes the button depressed and locks the mouse to it, and the
 * release decides whether it was a click. Time comes from a test clock that the tests advance
 * themselves, which controls whether two presses count as a double click.
 */
#include "gui/controls/guiButtonCtrl.h"

#include "engine/source/gui/guiTestSupport.h"

#include "sim/sim.h"
#include "windowManager/platformWindow.h"

class GuiButtonCtrlTest : public GuiTest {
protected:
   void SetUp() override {
      GuiTest::SetUp();
      // The fill, highlight and inactive colours all differ, so a single pixel tells which state
      // was drawn. The command reads $ThisControl, which shows that it is set to the button while
      // the command runs.
      run(R"(
         new GuiControlProfile(ButtonProfile) { opaque = true; fillColor = "200 0 0"; fillColorHL = "0 200 0";
            fillColorNA = "50 50 50"; border = 1; borderColor = "0 0 0"; borderColorHL = "255 255 0"; };
         new GuiControl(Screen) { extent = "1024 768";
            new GuiButtonCtrl(Btn) { profile = "ButtonProfile"; position = "100 100"; extent = "200 100";
               text = "Touch me"; command = "echo(\"command \" @ $ThisControl.getName());"; };
         };
         function Btn::onClick(%this) { echo("onClick " @ %this.getText()); }
         function Btn::onMouseDown(%this) { echo("onMouseDown"); }
         function Btn::onMouseUp(%this) { echo("onMouseUp"); }
         function Btn::onDoubleClick(%this) { echo("onDoubleClick"); }
         Canvas.setContent(Screen);
      )");
      btn = dynamic_cast<GuiButtonCtrl*>(Sim::findObject("Btn"));
      ASSERT_NE(btn, nullptr);
   }
   // This pointer does not keep the button alive, so it must not be used once a script has deleted
   // the button.
   GuiButtonCtrl* btn = nullptr;
};

TEST_F(GuiButtonCtrlTest, PressAndReleaseOnTheButtonClickIt) {
   LogCapture log;
   click(150, 150);
   // Without useMouseEvents only the click callbacks run: onClick, then the command.
   EXPECT_EQ(log.lines(), (std::vector<std::string>{"onClick Touch me", "command Btn"}));

   run("Btn.useMouseEvents = true;");
   // Five seconds separate the clicks. Without the gap the second press could count as a double
   // click, as it does after 100 ms in the double press test.
   Platform::advanceTestClock(5000);
   LogCapture log2;
   click(150, 150);
   EXPECT_EQ(log2.lines(), (std::vector<std::string>{"onMouseDown", "onMouseUp", "onClick Touch me", "command Btn"}));

   // A touch press and release at the button is the same click.
   Platform::advanceTestClock(5000);
   LogCapture log3;
   // This is the last pixel inside the button: 100 + 200 - 1 across and 100 + 100 - 1 down.
   tap(299, 199);
   EXPECT_EQ(log3.lines(), (std::vector<std::string>{"onMouseDown", "onMouseUp", "onClick Touch me", "command Btn"}));
}

TEST_F(GuiButtonCtrlTest, ReleasingOffTheButtonDoesNotClick) {
   moveTo(150, 150);
   send(button(KEY_BUTTON0, true));
   EXPECT_TRUE(btn->isDepressed());
   // The lock stays with the button when the mouse leaves it, so the release at 600, 600 still
   // reaches the button. It gives up the lock there without clicking.
   EXPECT_EQ(canvas->getMouseLockedControl(), btn);
   moveTo(600, 600);
   EXPECT_FALSE(btn->isDepressed());
   LogCapture log;
   send(button(KEY_BUTTON0, false));
   EXPECT_TRUE(log.lines().empty());
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   // Coming back over it while still held presses it again.
   moveTo(150, 150);
   send(button(KEY_BUTTON0, true));
   moveTo(600, 600);
   moveTo(160, 160);
   EXPECT_TRUE(btn->isDepressed());
   send(button(KEY_BUTTON0, false));
   EXPECT_TRUE(log.contains("command Btn"));
}

TEST_F(GuiButtonCtrlTest, InactiveButtonIgnoresTheMouse) {
   btn->setActive(false);
   LogCapture log;
   click(150, 150);
   EXPECT_TRUE(log.lines().empty());
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
}

TEST_F(GuiButtonCtrlTest, DoublePressCallsOnDoubleClickAndRunsAltCommand) {
   // The quotes are escaped twice, once for C++ and once for the script string, so the field ends
   // up holding echo("alt"); as its text.
   run("Btn.altCommand = \"echo(\\\"alt\\\");\";");
   // The first click happens before the capture starts, so its lines are not among those compared
   // below.
   click(150, 150);
   Platform::advanceTestClock(100);
   LogCapture log;
   click(150, 150);
   // A double press does not replace the click: the double click callback and altCommand run at
   // the press, and the normal click follows at the release.
   EXPECT_EQ(log.lines(), (std::vector<std::string>{"onDoubleClick", "alt", "onClick Touch me", "command Btn"}));
}

TEST_F(GuiButtonCtrlTest, ToggleAndRadioButtonsKeepTheirStateAndVariable) {
   auto lines = run(R"(
      Btn.buttonType = "ToggleButton";
      Btn.variable = "$Demo::toggled";
      Btn.command = "";
      Screen.add(new GuiButtonCtrl(R1) { buttonType = "RadioButton"; groupNum = 1; position = "0 300"; extent = "50 50"; });
      Screen.add(new GuiButtonCtrl(R2) { buttonType = "RadioButton"; groupNum = 1; position = "60 300"; extent = "50 50"; });
      Screen.add(new GuiButtonCtrl(R3) { buttonType = "RadioButton"; groupNum = 2; position = "120 300"; extent = "50 50"; });
   )");
   click(150, 150);
   EXPECT_TRUE(btn->getStateOn());
   // The bound variable follows the toggle state as 1 or 0 after each click.
   EXPECT_STREQ(Con::getVariable("$Demo::toggled"), "1");
   Platform::advanceTestClock(5000);
   click(150, 150);
   EXPECT_FALSE(btn->getStateOn());
   EXPECT_STREQ(Con::getVariable("$Demo::toggled"), "0");

   Platform::advanceTestClock(5000);
   click(10, 310);
   Platform::advanceTestClock(5000);
   click(130, 310);
   // R1 and R3 are in different groups, so both can be on together.
   EXPECT_EQ(run("echo(R1.getValue() SPC R2.getValue() SPC R3.getValue());"), std::vector<std::string>{"1 0 1"});
   Platform::advanceTestClock(5000);
   click(70, 310);
   // R2 shares group 1 with R1 and turns it off, while R3 in group 2 keeps its state.
   EXPECT_EQ(run("echo(R1.getValue() SPC R2.getValue() SPC R3.getValue());"), std::vector<std::string>{"0 1 1"});
}

TEST_F(GuiButtonCtrlTest, ClickThatDeletesTheButtonOrChangesTheScreenIsSafe) {
   // This onClick replaces the fixture's. It swaps the screen and deletes the button while the
   // button is still handling its own release, so the code that called it has to cope with the
   // object being gone.
   run(R"(
      new GuiControl(Other);
      function Btn::onClick(%this) { Canvas.setContent(Other); %this.delete(); }
   )");
   click(150, 150);
   // The button is looked up by name because btn now points to a deleted object.
   EXPECT_EQ(Sim::findObject("Btn"), nullptr);
   EXPECT_EQ(canvas->getContent(), Sim::findObject("Other"));
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   click(150, 150);   // nothing left there to click
}

TEST_F(GuiButtonCtrlTest, SpaceOnTheFocusedButtonAndPerformClickAlsoClick) {
   // The profile has to allow key focus before the button can become first responder, and the
   // space key goes to the first responder.
   run("ButtonProfile.canKeyFocus = true;");
   btn->setFirstResponder();
   ASSERT_TRUE(btn->isFirstResponder());
   LogCapture log;
   // The key going down only presses the button. The click comes when the key goes up, just as
   // with the mouse, and both events are reported as handled.
   EXPECT_TRUE(send(key(KEY_SPACE, SI_MAKE, 0, ' ')));
   EXPECT_TRUE(btn->isDepressed());
   EXPECT_TRUE(send(key(KEY_SPACE, SI_BREAK)));
   EXPECT_TRUE(log.contains("command Btn"));
   LogCapture log2;
   run("Btn.performClick();");
   EXPECT_TRUE(log2.contains("onClick Touch me"));
   EXPECT_EQ(run("Btn.setText(\"Touched\"); echo(Btn.getText() SPC Btn.text);"),
             std::vector<std::string>{"Touched Touched"});
}

TEST_F(GuiButtonCtrlTest, LookFollowsPressedAndInactiveStates) {
   // The cursor is off for the first picture, so neither its image nor a hover highlight affects
   // the pixels.
   canvas->cursorOff();
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(110, 110), rgb(200, 0, 0));    // fill
   EXPECT_EQ(windowPixel(100, 150), rgb(0, 0, 0));      // border
   canvas->cursorOn();
   // The cursor is active again but not drawn, so the button can react to the mouse while the
   // sampled pixels stay uncovered.
   canvas->showCursor(false);
   moveTo(150, 150);
   send(button(KEY_BUTTON0, true));
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(110, 110), rgb(0, 200, 0));    // pressed: fillColorHL
   EXPECT_EQ(windowPixel(100, 150), rgb(255, 255, 0));  // under the mouse: borderColorHL
   // The button is released before it is made inactive, so the last picture is not of a press
   // still being held.
   send(button(KEY_BUTTON0, false));
   btn->setActive(false);
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(110, 110), rgb(50, 50, 50));   // inactive: fillColorNA
   // The title is drawn in the font colour (black) somewhere across the middle row.
   bool sawText = false;
   // Where the glyphs fall depends on the font, so the test searches a band around the middle row,
   // y 150, for one pixel in the exact text colour. Starting at 101 and stopping before 299 keeps
   // it off the border.
   for (S32 x = 101; x < 299 && !sawText; ++x)
      for (S32 y = 140; y < 160 && !sawText; ++y)
         sawText = windowPixel(x, y) == rgb(110, 110, 110);   // inactive font colour
   EXPECT_TRUE(sawText);
}

TEST_F(GuiButtonCtrlTest, TouchSignalOfTheWindowClicksTheButton) {
   // The whole road of a touch: the window's touch signal, the input generator, the canvas.
   PlatformWindow* window = canvas->getPlatformWindow();
   // Focus is a precondition, checked first so that a failure here is not mistaken for a lost
   // touch.
   ASSERT_TRUE(window->isFocused());
   LogCapture log;
   // The last argument is 1 for touching down and 0 for lifting off. No mouse move is sent
   // beforehand: the touch itself brings the cursor to its position.
   window->touchEvent.trigger(window->getWindowId(), 150, 160, 1);
   EXPECT_TRUE(btn->isDepressed());
   window->touchEvent.trigger(window->getWindowId(), 150, 160, 0);
   EXPECT_EQ(log.lines(), (std::vector<std::string>{"onClick Touch me", "command Btn"}));
   EXPECT_EQ(canvas->getCursorPos(), Point2F(150, 160));
}
