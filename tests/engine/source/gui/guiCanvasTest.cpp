/*
 * Tests the canvas as owner of a platform window and as router of input to controls. The first
 * tests create a canvas themselves and check its window, title, closing and video modes. The later
 * ones start from a ready canvas and place recorder controls on it: an event is sent in, the
 * recorders note what reaches them as strings such as "down 150,140 x1", and the test compares
 * those. Click counts, button repeats and tooltips depend on a test clock that is moved by hand.
 * Drawing is checked by rendering a frame and then reading pixels from the window.
 */
#include "gui/guiCanvas.h"

#include "guiTestSupport.h"

#include "gfx/bitmap/gBitmap.h"
#include "gfx/gfxDevice.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowMessages.h"
#include "windowManager/windowSystem.h"

// These tests start without a canvas, so each makes its own and must also get rid of it.
class GuiCanvasTest : public EngineTest {};

TEST_F(GuiCanvasTest, OpensTheGameWindowAndRetitlesIt) {
   // A window left over with this title would be found by the lookups below in place of the new
   // one.
   ASSERT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), 0u);
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   ASSERT_NE(canvas->getPlatformWindow(), nullptr);
   WindowHandle h = canvas->getPlatformWindow()->getHandle();

   // Until the scripts retitle it, the window is not the one the devices look for.
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), h);
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark - Velmora"), 0u);

   // The method name comes first, slot 1 stays empty and the real argument is in slot 2, which is
   // why one argument makes a count of 3.
   const char* argv[] = {"setWindowTitle", "", "Quillmark - Velmora"};
   Con::execute(canvas, 3, argv);
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark - Velmora"), h);
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), 0u);
   EXPECT_STREQ(canvas->getWindowTitle(), "Quillmark - Velmora");

   canvas->deleteObject();
   // The handle was saved earlier because the canvas can no longer be asked for it after
   // deleteObject.
   EXPECT_FALSE(WindowSystem::isWindow(h));
}

TEST_F(GuiCanvasTest, FoundByNameAndClosedWithTheObjectTree) {
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   // Being in the root group is what ties the canvas to Sim::shutdown below; this test never
   // deletes it itself.
   Sim::getRootGroup()->addObject(canvas);
   EXPECT_EQ(Sim::findObject("Canvas"), canvas);
   WindowHandle h = canvas->getPlatformWindow()->getHandle();
   EXPECT_EQ(GuiCanvas::getCanvases().size(), 1u);
   Sim::shutdown();
   EXPECT_FALSE(WindowSystem::isWindow(h));
   EXPECT_TRUE(GuiCanvas::getCanvases().empty());
   // Starts the object system again, so that whatever runs after this test does not find it shut
   // down.
   Sim::init();
}

TEST_F(GuiCanvasTest, ItsWindowsCloseButtonQuitsTheGameAndKeepsTheWindow) {
   // The game's quit() is the main loop's; here a script stands in for it.
   Con::evaluate("function quit() { $Test::quitCalls++; }");
   // The counter is a script global and could hold a value from before, so it is set to zero
   // before the message is sent.
   Con::setVariable("Test::quitCalls", "0");
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   WindowHandle h = canvas->getPlatformWindow()->getHandle();
   LogCapture log;
   WindowSystem::sendMessage(h, WM_CLOSE, 0, 0);
   EXPECT_STREQ(Con::getVariable("Test::quitCalls"), "1");
   EXPECT_TRUE(log.contains("GuiCanvas: the game window was closed; quitting.")) << log.text();
   EXPECT_TRUE(WindowSystem::isWindow(h)) << "the window stays until the game shuts down";
   // Closing the window only called quit, so the canvas and its window are still there and have to
   // be removed here.
   canvas->deleteObject();
}

TEST_F(GuiCanvasTest, VideoModeMethodsResizeTheWindowAndTheCanvas) {
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   Con::evaluate("Canvas.setVideoMode(800, 600);");
   EXPECT_EQ(canvas->getPlatformWindow()->getWidth(), 800);
   EXPECT_EQ(canvas->getExtent(), Point2I(800, 600));
   EXPECT_FALSE(canvas->isFullScreen());
   Con::evaluate("Canvas.toggleFullScreen();");
   EXPECT_TRUE(canvas->isFullScreen());
   EXPECT_STREQ(Con::evaluate("return Canvas.isFullscreen();"), "1");
   LogCapture log;
   Con::evaluate("Canvas.setVideoMode(0, 600);");
   EXPECT_TRUE(log.contains("Canvas.setVideoMode: \"0 600\" is not a video mode")) << log.text();
   // The refused mode leaves the size as it was: still 800 by 600 from the first call, also after
   // the switch to full screen.
   EXPECT_EQ(canvas->getExtent(), Point2I(800, 600));
   canvas->deleteObject();
}

// ---- input routing ------------------------------------------------------------------------------------

namespace {

// One kind of event and its routing rule. The test runs it with each mix of cursor and
// always-handle settings, so a row stands for four checks.
struct RouteCase {
   const char* name;
   InputEventInfo event;
   bool gatedByCursor;   // taken only while the cursor is on or mouse buttons are always handled
   bool taken;           // taken when the gate is open
   const char* seen;     // what the recorder sees when taken ("" for nothing)
};

// Builds an event from raw parts, so that combinations the canvas must refuse can be made too. The
// value of 1 suits presses; the routing loop replaces it for axis events.
InputEventInfo deviceEvent(U32 deviceType, U32 objType, U32 objInst, U32 action) {
   InputEventInfo ev;
   ev.deviceType = deviceType;
   ev.objType = objType;
   ev.objInst = objInst;
   ev.action = action;
   ev.fValue = 1.0f;
   return ev;
}

} // namespace

class GuiCanvasRouting : public GuiTest {};

TEST_F(GuiCanvasRouting, DeviceTypeCursorAndAlwaysHandleMouseButtonsGateTheCanvas) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* target = recorder(screen, Point2I(100, 100), Point2I(200, 100));
   target->takeKeys = true;
   target->takeGamepad = true;
   // The recorder takes the keyboard focus through a profile that allows it.
   run("new GuiControlProfile(FocusProfile) { canKeyFocus = true; };");
   target->setProfileByName("FocusProfile");

   // Rows marked as taken but with an empty last field, such as the mouse axis, are checked by the
   // canvas's return value alone. Rows that are not taken must be refused under all four settings.
   const RouteCase cases[] = {
      {"mouse button", deviceEvent(MouseDeviceType, SI_BUTTON, KEY_BUTTON0, SI_MAKE), true, true, "down"},
      {"mouse axis", deviceEvent(MouseDeviceType, SI_AXIS, SI_XAXIS, SI_MAKE), true, true, ""},
      {"touch press", deviceEvent(MultitouchDeviceType, SI_TOUCH, TouchEventObject, SI_TOUCHPRESS), true, true, "down"},
      {"keyboard", deviceEvent(KeyboardDeviceType, SI_KEY, KEY_A, SI_MAKE), false, true, "keydown"},
      {"gamepad", deviceEvent(GamepadDeviceType, SI_BUTTON, 3, SI_MAKE), false, true, "paddown"},
      {"bluetooth", deviceEvent(BluetoothDeviceType, SI_BLUETOOTH, 5, SI_BLUETOOTHPRESS), false, false, ""},
      {"wiimote", deviceEvent(WiimoteDeviceType, SI_WIIMOTE, 5, SI_WIIMOTEPRESS), false, false, ""},
      {"joystick", deviceEvent(JoystickDeviceType, SI_BUTTON, KEY_BUTTON0, SI_MAKE), false, false, ""},
      {"engine device 5", deviceEvent(XInputDeviceType, SI_BUTTON, KEY_BUTTON0, SI_MAKE), false, false, ""},
      {"no device", deviceEvent(UnknownDeviceType, SI_BUTTON, KEY_BUTTON0, SI_MAKE), false, false, ""},
   };
   for (const RouteCase& c : cases) {
      for (bool cursorOn : {true, false}) {
         for (bool always : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cursorOn ? " cursor on" : " cursor off") +
                         (always ? " always-handle" : ""));
            // Each round starts with the cursor on and at 150,150, inside the recorder, which
            // covers 100 to 299 by 100 to 199. The settings under test are applied only after the
            // focus is in place.
            canvas->setCursorOn(true);
            canvas->setCursorPos(Point2F(150, 150));
            target->setFirstResponder();
            ASSERT_TRUE(target->isFirstResponder());
            canvas->setCursorOn(cursorOn);
            canvas->setAlwaysHandleMouseButtons(always);
            // Comes last in the setup because taking the focus or changing the cursor may itself
            // be recorded, and refused events are checked against an empty list.
            target->clearEvents();

            InputEventInfo ev = c.event;
            // The cursor was put at 150, so 140 or 160 moves it while keeping it over the
            // recorder.
            if (ev.objType == SI_AXIS)
               ev.fValue = cursorOn ? 140.0f : 160.0f;   // a real change of position
            // A mouse button with the cursor off and always-handle off finds the gate closed and
            // must be refused; either setting opens it. A key is not gated, so its gate is open in
            // all four rounds.
            const bool open = !c.gatedByCursor || cursorOn || always;
            const bool expected = c.taken && open;
            EXPECT_EQ(canvas->processInputEvent(ev), expected);
            if (expected && *c.seen) {
               EXPECT_TRUE(target->saw(c.seen));
            }
            if (!expected) {
               EXPECT_TRUE(target->events.empty());
            }
            // Leave no button down for the next case.
            InputEventInfo release = ev;
            // A touch ends with its own release action, other devices with a break. An axis has
            // nothing to release and is skipped below.
            release.action = ev.deviceType == MultitouchDeviceType ? SI_TOUCHRELEASE : SI_BREAK;
            if (ev.objType != SI_AXIS)
               canvas->processInputEvent(release);
         }
      }
   }
}

TEST_F(GuiCanvasRouting, FirstResponderSeesEveryEventFirst) {
   GuiControl* screen = makeScreen();
   run("new GuiControlProfile(FocusProfile) { canKeyFocus = true; };");
   GuiRecorderCtrl* target = recorder(screen, Point2I(0, 0), Point2I(50, 50));
   target->setProfileByName("FocusProfile");
   target->setFirstResponder();
   target->takeInputEvents = true;
   canvas->cursorOff();
   // Even devices the canvas never takes, and the mouse with the cursor off.
   EXPECT_TRUE(send(deviceEvent(BluetoothDeviceType, SI_BLUETOOTH, 1, SI_BLUETOOTHPRESS)));
   EXPECT_TRUE(send(button(KEY_BUTTON0, true)));
   // Both events arrived as raw input. Since the responder took them, the mouse press was not also
   // routed as a "down".
   EXPECT_EQ(target->count("input"), 2u);
   EXPECT_FALSE(target->saw("down"));
}

TEST_F(GuiCanvasRouting, MouseAxesMoveTheCursorRelativelyOrAbsolutelyWithinTheCanvas) {
   makeScreen();
   ASSERT_EQ(canvas->getExtent(), Point2I(1024, 768));
   struct Step {
      U32 inst, action;
      F32 value;
      Point2F expect;
   };
   // SI_MAKE sets a position and SI_MOVE adds to it, and each step starts where the last one
   // ended, so their order matters. From 325, a move of 5000 stops at 1023, the last column of
   // 1024; setting y to 9999 stops at 767.
   const Step steps[] = {
      {SI_XAXIS, SI_MAKE, 300, {300, 0}},    {SI_YAXIS, SI_MAKE, 200, {300, 200}},
      {SI_XAXIS, SI_MOVE, 25, {325, 200}},   {SI_YAXIS, SI_MOVE, -50, {325, 150}},
      {SI_XAXIS, SI_MOVE, 5000, {1023, 150}}, {SI_YAXIS, SI_MOVE, -5000, {1023, 0}},
      {SI_XAXIS, SI_MAKE, -7, {0, 0}},       {SI_YAXIS, SI_MAKE, 9999, {0, 767}},
   };
   for (const Step& s : steps) {
      EXPECT_TRUE(send(axis(s.inst, s.action, s.value)));
      EXPECT_EQ(canvas->getCursorPos(), s.expect);
   }
   EXPECT_EQ(canvas->getLastEvent().mousePoint, Point2I(0, 767));
   // A repeat action is not a move.
   EXPECT_FALSE(send(axis(SI_XAXIS, SI_REPEAT, 5)));
}

TEST_F(GuiCanvasRouting, MovesEnterLeaveAndDragFollowTheControlUnderTheCursor) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* a = recorder(screen, Point2I(0, 0), Point2I(100, 100), "RecA");
   GuiRecorderCtrl* b = recorder(screen, Point2I(200, 0), Point2I(100, 100), "RecB");
   moveTo(50, 50);
   EXPECT_TRUE(a->saw("enter"));
   EXPECT_TRUE(a->saw("move 50,50"));
   a->clearEvents();
   moveTo(250, 50);
   // The control being left gets the new cursor position, which is outside it, and a click count
   // of 0.
   EXPECT_EQ(a->events, std::vector<std::string>{"leave 250,50 x0"});
   EXPECT_TRUE(b->saw("enter"));
   EXPECT_EQ(canvas->getMouseControl(), b);
   // A drag without capture goes to the control under the cursor.
   b->clearEvents();
   send(button(KEY_BUTTON0, true));
   // A relative move from 250 to 260 with the button down and nothing locked, so it arrives as a
   // drag instead of a move.
   send(axis(SI_XAXIS, SI_MOVE, 10));
   EXPECT_TRUE(b->saw("drag 260,50"));
   send(button(KEY_BUTTON0, false));
   EXPECT_TRUE(b->saw("up 260,50"));
}

TEST_F(GuiCanvasRouting, MouseCaptureSendsEverythingToTheLockingControl) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* a = recorder(screen, Point2I(0, 0), Point2I(100, 100));
   GuiRecorderCtrl* b = recorder(screen, Point2I(200, 0), Point2I(100, 100));
   // Makes the recorder lock the mouse when it is pressed; without this the drag below would go to
   // b.
   a->lockOnDown = true;
   moveTo(50, 50);
   send(button(KEY_BUTTON0, true));
   EXPECT_EQ(canvas->getMouseLockedControl(), a);
   a->clearEvents();
   moveTo(250, 50);   // over b, but a holds the mouse
   EXPECT_TRUE(a->saw("leave"));
   EXPECT_TRUE(a->saw("drag 250,50"));
   EXPECT_FALSE(b->saw("enter"));
   // Coming back over the locking control gives it an enter again, although it held the mouse all
   // the time.
   moveTo(60, 60);
   EXPECT_TRUE(a->saw("enter"));
   send(button(KEY_BUTTON0, false));
   EXPECT_TRUE(a->saw("up 60,60"));
   // The release goes to the locking control first and then the lock is gone, so the next event is
   // routed by position again.
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   EXPECT_FALSE(b->saw("up"));
}

TEST_F(GuiCanvasRouting, RightButtonAndWheelReachTheControlUnderTheCursor) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* a = recorder(screen, Point2I(0, 0), Point2I(100, 100));
   moveTo(10, 20);
   EXPECT_TRUE(send(button(KEY_BUTTON1, true)));
   EXPECT_TRUE(send(button(KEY_BUTTON1, false)));
   // Only the sign of the wheel's value picks the direction here: 120 is up, -120 is down.
   EXPECT_TRUE(send(axis(SI_ZAXIS, SI_MOVE, 120)));
   EXPECT_TRUE(send(axis(SI_ZAXIS, SI_MOVE, -120)));
   EXPECT_TRUE(a->saw("rdown 10,20 x1"));
   EXPECT_TRUE(a->saw("rup 10,20"));
   EXPECT_TRUE(a->saw("wheelup"));
   EXPECT_TRUE(a->saw("wheeldown"));
   // A button the canvas does not know is left for the action maps.
   EXPECT_FALSE(send(button(KEY_BUTTON2 + 3, true)));
}

// ---- touches ---------------------------------------------------------------------------------------------

class GuiCanvasTouch : public GuiTest {};

TEST_F(GuiCanvasTouch, ObjectTypeAndInstanceAreCheckedAroundTheMousePointUpdate) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* target = recorder(screen, Point2I(0, 0), Point2I(1024, 768));
   moveTo(10, 10);
   ASSERT_EQ(canvas->getLastEvent().mousePoint, Point2I(10, 10));
   canvas->setCursorPos(Point2F(300.7f, 200.2f));   // no event: the last event still says 10,10
   target->clearEvents();

   // Not a touch object: refused before the point is taken.
   InputEventInfo wrongType = touchEvent(true, SI_BUTTON);
   // Called directly instead of through send, so the result is this method's own. Together with
   // the next call it fixes the order of the steps: object type, then mouse point, then instance.
   EXPECT_FALSE(canvas->processTouchEvent(wrongType));
   EXPECT_EQ(canvas->getLastEvent().mousePoint, Point2I(10, 10));

   // Not the touch instance: refused after the point is taken (truncated).
   InputEventInfo wrongInst = touchEvent(true, SI_TOUCH, 7);
   EXPECT_FALSE(canvas->processTouchEvent(wrongInst));
   EXPECT_EQ(canvas->getLastEvent().mousePoint, Point2I(300, 200));
   EXPECT_TRUE(target->events.empty());

   // The real thing acts as the left button at the cursor.
   EXPECT_TRUE(send(touchEvent(true)));
   EXPECT_TRUE(send(touchEvent(false)));
   EXPECT_EQ(target->events, (std::vector<std::string>{"down 300,200 x1", "up 300,200 x1"}));
}

TEST_F(GuiCanvasTouch, WithoutAWindowTheCanvasRefusesWithAConsoleError) {
   GuiCanvas loose;   // never registered: it has no window
   LogCapture log;
   InputEventInfo ev = touchEvent(true);
   EXPECT_FALSE(loose.processTouchEvent(ev));
   EXPECT_TRUE(log.contains("GuiCanvas::processTouchEvent - no window present!"));
   // The refusal must log exactly one error, not one for each later step that would need the
   // window.
   EXPECT_EQ(log.count(Con::Error), 1u);
}

TEST_F(GuiCanvasTouch, TouchPressWithCursorOffGoesToTheActionMaps) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* target = recorder(screen, Point2I(0, 0), Point2I(1024, 768));
   canvas->cursorOff();
   EXPECT_FALSE(send(touchEvent(true)));
   EXPECT_FALSE(target->saw("down"));
   // With this setting the same press is taken although the cursor is still off.
   canvas->setAlwaysHandleMouseButtons(true);
   EXPECT_TRUE(send(touchEvent(true)));
   EXPECT_TRUE(target->saw("down"));
}

// ---- double clicks ------------------------------------------------------------------------------------------

class GuiCanvasClicks : public GuiTest {};

TEST_F(GuiCanvasClicks, PressesWithinTheDoubleClickTimeCountUpForMouseAndTouchAlike) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* target = recorder(screen, Point2I(0, 0), Point2I(1024, 768));
   const U32 dbl = Platform::getDoubleClickTime();
   // The gaps in the table are chosen around 500 ms: 100 and 200 must be inside it and 2000
   // outside. Another value would make the expected counts wrong.
   ASSERT_EQ(dbl, 500u);

   enum Kind { Mouse, Touch };
   struct Case {
      const char* name;
      Kind first, second;
      U32 gap;
      U8 expectedCount;
   };
   // The limit itself still counts: a gap of 500 ms gives 2 and 501 gives 1. The mixed rows show
   // that mouse and touch share one click count.
   const Case cases[] = {
      {"mouse, quick", Mouse, Mouse, 100, 2},       {"mouse, exactly the time", Mouse, Mouse, dbl, 2},
      {"mouse, too slow", Mouse, Mouse, dbl + 1, 1}, {"touch, quick", Touch, Touch, 100, 2},
      {"touch, too slow", Touch, Touch, 2000, 1},    {"mouse then touch", Mouse, Touch, 200, 2},
      {"touch then mouse", Touch, Mouse, 200, 2},
   };
   // Presses and releases at once. The test clock does not move in here, so the gap between two
   // calls is just what the test adds between them.
   auto press = [&](Kind k) {
      if (k == Mouse) {
         send(button(KEY_BUTTON0, true));
         send(button(KEY_BUTTON0, false));
      } else {
         send(touchEvent(true));
         send(touchEvent(false));
      }
   };
   moveTo(500, 400);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Platform::advanceTestClock(10000);   // forget earlier presses
      press(c.first);
      Platform::advanceTestClock(c.gap);
      // Drops the first press, so that the front of the list is the "down" of the second one.
      target->clearEvents();
      press(c.second);
      ASSERT_FALSE(target->events.empty());
      EXPECT_EQ(target->events.front(), "down 500,400 x" + std::to_string(c.expectedCount));
   }

   // A third quick press counts 3; a right press in between starts again.
   Platform::advanceTestClock(10000);
   press(Mouse);
   press(Mouse);
   target->clearEvents();
   press(Mouse);
   EXPECT_EQ(target->events.front(), "down 500,400 x3");
   // The clock has not moved since the third press, so only the change of button can bring the
   // count back to 1.
   send(button(KEY_BUTTON1, true));
   send(button(KEY_BUTTON1, false));
   target->clearEvents();
   press(Mouse);
   EXPECT_EQ(target->events.front(), "down 500,400 x1");
}

TEST_F(GuiCanvasClicks, HeldButtonOnALockedControlRepeatsAfterTheInitialDelay) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* target = recorder(screen, Point2I(0, 0), Point2I(100, 100));
   target->lockOnDown = true;
   moveTo(5, 5);
   send(button(KEY_BUTTON0, true));
   // Repeats are sent while a frame is drawn, so each change of the clock needs a frame after it
   // before the count is read.
   canvas->renderFrame();
   EXPECT_EQ(target->count("repeat"), 0u);
   // Stops one millisecond short of the delay; the single millisecond added next reaches it
   // exactly and brings the first repeat.
   Platform::advanceTestClock(GuiCanvas::DefaultInitialMouseDelayMs - 1);
   canvas->renderFrame();
   EXPECT_EQ(target->count("repeat"), 0u);
   Platform::advanceTestClock(1);
   canvas->renderFrame();
   EXPECT_EQ(target->count("repeat"), 1u);
   Platform::advanceTestClock(GuiCanvas::MouseRepeatIntervalMs);
   canvas->renderFrame();
   EXPECT_EQ(target->count("repeat"), 2u);
   send(button(KEY_BUTTON0, false));
   // Time enough for ten more repeats, but the button is up, so the count must stay at 2.
   Platform::advanceTestClock(10 * GuiCanvas::MouseRepeatIntervalMs);
   canvas->renderFrame();
   EXPECT_EQ(target->count("repeat"), 2u);
}

// ---- keyboard ------------------------------------------------------------------------------------------------

class GuiCanvasKeys : public GuiTest {};

TEST_F(GuiCanvasKeys, KeysGoToTheFirstResponderAndTabWalksTheFocus) {
   run("new GuiControlProfile(TabProfile) { canKeyFocus = true; tab = true; };");
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* a = recorder(screen, Point2I(0, 0), Point2I(10, 10));
   GuiRecorderCtrl* b = recorder(screen, Point2I(20, 0), Point2I(10, 10));
   GuiRecorderCtrl* c = recorder(screen, Point2I(40, 0), Point2I(10, 10));
   // All three need a profile with both key focus and tab set. Tab then visits them in the order
   // they were added: a, b, c.
   for (GuiRecorderCtrl* r : {a, b, c})
      r->setProfileByName("TabProfile");

   // Without a first responder, keys are the action maps'.
   EXPECT_FALSE(send(key(KEY_A, SI_MAKE)));
   a->setFirstResponder();
   EXPECT_TRUE(a->saw("gain"));
   a->takeKeys = true;
   EXPECT_TRUE(send(key(KEY_A, SI_MAKE, 0, 'a')));
   EXPECT_TRUE(send(key(KEY_A, SI_BREAK)));
   EXPECT_TRUE(a->saw("keydown " + std::to_string(KEY_A)));
   EXPECT_TRUE(a->saw("keyup " + std::to_string(KEY_A)));
   EXPECT_EQ(canvas->getLastEvent().keyCode, static_cast<U32>(KEY_A));

   // The first recorder takes keys by now, yet Tab is still expected to move the focus on from it.
   EXPECT_TRUE(send(key(KEY_TAB, SI_MAKE)));
   EXPECT_TRUE(b->isFirstResponder());
   EXPECT_TRUE(a->saw("lose"));
   EXPECT_TRUE(send(key(KEY_TAB, SI_MAKE)));
   EXPECT_TRUE(c->isFirstResponder());
   EXPECT_TRUE(send(key(KEY_TAB, SI_MAKE)));
   EXPECT_TRUE(a->isFirstResponder());   // wraps
   // Shift with Tab walks backwards, and from the first control it wraps round to the last.
   EXPECT_TRUE(send(key(KEY_TAB, SI_MAKE, SI_LSHIFT)));
   EXPECT_TRUE(c->isFirstResponder());

   // A control that cannot take key focus never becomes the first responder.
   GuiRecorderCtrl* plain = recorder(screen, Point2I(60, 0), Point2I(10, 10));
   plain->setFirstResponder();
   EXPECT_TRUE(c->isFirstResponder());
   // Hiding the responder takes the keyboard from it.
   c->setVisible(false);
   EXPECT_EQ(canvas->getFirstResponder(), nullptr);
}

// ---- content and dialogs --------------------------------------------------------------------------------------

class GuiCanvasDialogs : public GuiTest {};

TEST_F(GuiCanvasDialogs, ContentAndDialogsWakeSleepAndStackByLayer) {
   // DlgB is pushed without a layer and goes below the two on layer 1, though DlgA was pushed
   // before it. Only ScreenA and DlgA have callbacks, so the other controls echo nothing when they
   // come and go.
   auto lines = run(R"(
      new GuiControl(ScreenA) { extent = "640 480"; };
      new GuiControl(ScreenB);
      new GuiControl(DlgA);  new GuiControl(DlgB);  new GuiControl(DlgC);
      function ScreenA::onWake(%this) { echo("wake A"); }
      function ScreenA::onSleep(%this) { echo("sleep A"); }
      function DlgA::onDialogPush(%this) { echo("push DlgA"); }
      function DlgA::onDialogPop(%this) { echo("pop DlgA"); }
      Canvas.setContent(ScreenA);
      echo("content " @ (Canvas.getContent() == ScreenA.getId()) SPC ScreenA.isAwake() SPC ScreenA.getExtent());
      Canvas.pushDialog(DlgA, 1);
      Canvas.pushDialog(DlgB);
      Canvas.pushDialog(DlgC, 1);
      for (%i = 0; %i < Canvas.getCount(); %i++) %order = %order SPC Canvas.getObject(%i).getName();
      echo("order" @ %order);
      Canvas.popDialog();
      Canvas.popLayer(1);
      echo("after pops " @ Canvas.getCount() SPC DlgA.isAwake() SPC DlgC.isAwake() SPC DlgB.isAwake());
      Canvas.setContent(ScreenB);
      echo("switched " @ ScreenA.isAwake() SPC (ScreenA.getGroup() == RootGroup.getId()) SPC DlgB.isAwake() SPC Canvas.getCount());
   )");
   // The content is stretched from 640 by 480 to the canvas. popDialog takes the topmost, DlgC,
   // and popLayer(1) then takes DlgA, leaving ScreenA and DlgB. New content puts ScreenA back in
   // the root group and also removes DlgB, so the count ends at 1.
   const std::vector<std::string> expected = {
      "wake A",       "content 1 1 1024 768", "push DlgA", "order ScreenA DlgB DlgA DlgC",
      "pop DlgA",     "after pops 2 0 0 1",   "sleep A",   "switched 0 1 0 1",
   };
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiCanvasDialogs, AModalDialogTakesClicksAboveTheContent) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* below = recorder(screen, Point2I(0, 0), Point2I(1024, 768));
   auto* dialog = make(new GuiRecorderCtrl);
   // Layer 1 puts the dialog above the content. It is given no extent here, yet it must take a
   // click at 500,500, where the recorder below would otherwise get it.
   canvas->pushDialog(dialog, 1);
   click(500, 500);
   EXPECT_TRUE(dialog->saw("down"));
   EXPECT_FALSE(below->saw("down"));
   // An inactive dialog whose profile is not modal lets the click through.
   run("new GuiControlProfile(PassProfile) { modal = false; };");
   dialog->setProfileByName("PassProfile");
   dialog->setActive(false);
   dialog->clearEvents();
   click(500, 500);
   EXPECT_FALSE(dialog->saw("down"));
   EXPECT_TRUE(below->saw("down"));
}

TEST_F(GuiCanvasDialogs, ContentFollowsTheWindowSize) {
   auto lines = run(R"(
      new GuiControl(Screen) { extent = "1024 768";
         new GuiControl(Bar) { position = "0 700"; extent = "1024 68"; horizSizing = "width"; vertSizing = "top"; };
      };
      Canvas.setContent(Screen);
   )");
   canvas->getPlatformWindow()->setSize(800, 600);
   // The canvas is checked after a frame, so that it has had the chance to follow the new window
   // size.
   canvas->renderFrame();
   EXPECT_EQ(canvas->getExtent(), Point2I(800, 600));
   auto* bar = dynamic_cast<GuiControl*>(Sim::findObject("Bar"));
   ASSERT_NE(bar, nullptr);
   // With "top" sizing the bar keeps its height and distance from the bottom: 700 + (600 - 768) =
   // 532. With "width" it shrinks by as much as the parent: 1024 - 224 = 800.
   EXPECT_EQ(bar->getBounds(), RectI(0, 532, 800, 68));
}

// ---- drawing ---------------------------------------------------------------------------------------------------

class GuiCanvasRender : public GuiTest {};

TEST_F(GuiCanvasRender, FilledControlsReachTheWindowPixelsClippedToTheirParents) {
   run(R"(
      new GuiControlProfile(RedFill) { opaque = true; fillColor = "255 0 0"; };
      new GuiControlProfile(BlueFill) { opaque = true; fillColor = "0 0 255"; };
      new GuiControl(Screen) {
         new GuiControl(RedBox) { profile = "RedFill"; position = "100 100"; extent = "200 100";
            new GuiControl(BlueBox) { profile = "BlueFill"; position = "150 50"; extent = "100 100"; };
            new GuiControl(Hidden) { profile = "BlueFill"; position = "0 0"; extent = "20 20"; visible = false; };
         };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(100, 100), rgb(255, 0, 0));   // corner of the red box
   EXPECT_EQ(windowPixel(101, 199), rgb(255, 0, 0));   // bottom edge, just inside
   EXPECT_EQ(windowPixel(299, 101), rgb(255, 0, 0));   // right edge, just inside
   // The blue child starts at 100 + 150 = 250 across and 100 + 50 = 150 down and is 100 wide, so
   // without clipping it would cover this pixel too.
   EXPECT_EQ(windowPixel(300, 150), rgb(0, 0, 0));     // right of it: the canvas's black
   EXPECT_EQ(windowPixel(99, 150), rgb(0, 0, 0));
   EXPECT_EQ(windowPixel(105, 105), rgb(255, 0, 0));   // the hidden child is not drawn
   EXPECT_EQ(windowPixel(260, 160), rgb(0, 0, 255));   // blue child, in canvas pixels
   EXPECT_EQ(windowPixel(260, 199), rgb(0, 0, 255));
   EXPECT_EQ(windowPixel(260, 200), rgb(0, 0, 0));     // the child is cut at its parent's edge
}

TEST_F(GuiCanvasRender, CursorIsDrawnOnlyWhileOnAndShown) {
   makeScreen();
   canvas->setCursorPos(Point2F(400, 300));
   canvas->renderFrame();
   // Inside the pointer's wedge, a few rows below its tip.
   EXPECT_EQ(windowPixel(401, 305), rgb(255, 255, 255));
   canvas->showCursor(false);
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(401, 305), rgb(0, 0, 0));
   // Shown again before cursorOff, so that the missing pointer in the last frame is due to that
   // switch alone.
   canvas->showCursor(true);
   canvas->cursorOff();
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(401, 305), rgb(0, 0, 0));
}

TEST_F(GuiCanvasRender, CursorObjectDrawsItsBitmapAtTheHotSpot) {
   GBitmap bmp(3, 3);
   for (S32 y = 0; y < 3; ++y)
      for (S32 x = 0; x < 3; ++x)
         bmp.setColor(x, y, ColorI(0, 255, 0));
   std::string path = makeTempDir() + "/pointer.png";
   // The file has to exist before the cursor object below names it as its bitmap.
   ASSERT_TRUE(bmp.writePNG(path.c_str()));
   makeScreen();
   run("new GuiCursor(Finger) { hotSpot = \"1 1\"; bitmapName = \"" + path + "\"; }; Canvas.setCursor(Finger);");
   // With the hot spot at 1,1 the 3 by 3 bitmap covers 499 to 501 across and 399 to 401 down, so
   // 502,402 is just outside.
   canvas->setCursorPos(Point2F(500, 400));
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(499, 399), rgb(0, 255, 0));   // the bitmap's corner, one up and left
   EXPECT_EQ(windowPixel(501, 401), rgb(0, 255, 0));
   EXPECT_EQ(windowPixel(502, 402), rgb(0, 0, 0));
   LogCapture log;
   run("Canvas.setCursor(NoSuchCursor);");
   EXPECT_TRUE(log.contains("is not a GuiCursor"));
}

TEST_F(GuiCanvasRender, FrameSignalBracketsEveryFrame) {
   makeScreen();
   std::vector<bool> seen;
   int key = 0;
   auto d = Delegate<void(bool)>::fromCallable(&key, [&](bool begins) {
      seen.push_back(begins);
      // The signal comes with true once the frame is open and with false after it has been closed,
      // so the flag and the device's state must agree both times.
      EXPECT_EQ(GFX->isInFrame(), begins);
   });
   GuiCanvas::getStaticSignal().notify(d);
   canvas->renderFrame();
   // The signal is static and outlives this test, while the callback refers to the local vector;
   // left connected, a later frame would write to a vector that is gone.
   GuiCanvas::getStaticSignal().remove(d);
   EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(GuiCanvasRender, TooltipShowsAfterTheMouseRestsOnTheControl) {
   run(R"(
      new GuiControl(Screen) {
         new GuiControl(Tipped) { position = "0 0"; extent = "200 200"; tooltip = "Hello there"; };
      };
      Canvas.setContent(Screen);
   )");
   moveTo(10, 10);
   // The pointer would be drawn close to the pixel that is read below, so it is hidden; the cursor
   // itself stays on.
   canvas->showCursor(false);
   canvas->renderFrame();
   // Below the cursor, where the box goes, nothing yet.
   EXPECT_EQ(windowPixel(12, 34), rgb(0, 0, 0));
   // The mouse has not moved since the first frame, so the whole delay counts as rest and the next
   // frame draws the box.
   Platform::advanceTestClock(GuiCanvas::TooltipDelayMs);
   canvas->renderFrame();
   EXPECT_EQ(windowPixel(12, 34), rgb(255, 255, 225));
}

// ---- the real window path ---------------------------------------------------------------------------------------

TEST_F(GuiCanvasRouting, WindowMouseMessagesReachAControlThroughTheInputGenerator) {
   GuiControl* screen = makeScreen();
   GuiRecorderCtrl* target = recorder(screen, Point2I(100, 100), Point2I(200, 100));
   WindowHandle h = canvas->getPlatformWindow()->getHandle();
   ASSERT_TRUE(canvas->getPlatformWindow()->isFocused());
   WindowSystem::sendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(150, 140));
   // The button messages carry 0 as their position, so the 150,140 expected below must come from
   // the move message before them.
   WindowSystem::sendMessage(h, WM_LBUTTONDOWN, 0, 0);
   WindowSystem::sendMessage(h, WM_LBUTTONUP, 0, 0);
   EXPECT_TRUE(target->saw("enter"));
   EXPECT_TRUE(target->saw("down 150,140 x1"));
   EXPECT_TRUE(target->saw("up 150,140"));
}
