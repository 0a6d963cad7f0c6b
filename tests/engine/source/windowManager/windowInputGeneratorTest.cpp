/*
 * Checks how a window's input becomes engine events and who gets them. The window creates a
 * generator that listens to its signals, turns them into InputEventInfo values and offers these to
 * the global action map, then to the input controller, then to the stack of pushed maps. A
 * recording controller keeps what reaches it as text, and a script function logs what a binding
 * receives, so a test can see both ends of that chain. Delivery needs a controller and a focused
 * window, and the release of a press that a binding took goes straight back to that binding.
 */
#include "windowManager/windowInputGenerator.h"

#include "sim/actionMap.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"
#include "windowManager/platformWindow.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// "device/objType/objInst/action/value/modifier[/ascii]" for comparing event lists.
std::string describe(const InputEventInfo& ev) {
   // Large enough: five unsigned numbers of up to 10 digits, a %g value of up to 13 characters,
   // five slashes and the end mark come to 69.
   char text[96];
   std::snprintf(text, sizeof(text), "%u/%u/%u/%u/%g/%u", ev.deviceType, ev.objType, ev.objInst, ev.action,
                 static_cast<double>(ev.fValue), ev.modifier);
   std::string s = text;
   // The character is added when it is not 0, so an unexpected one changes the text and fails the
   // comparison.
   if (ev.ascii)
      s += "/" + std::to_string(ev.ascii);
   return s;
}

// The helpers below fill InputEventInfo by position; its first member is not part of the text.
// SI_MOVE carries a distance and SI_MAKE on the same axis carries an absolute position.
std::string xMove(F32 d, U32 mods = 0) { return describe({0, d, MouseDeviceType, SI_AXIS, SI_XAXIS, SI_MOVE, 0, mods}); }
std::string yMove(F32 d, U32 mods = 0) { return describe({0, d, MouseDeviceType, SI_AXIS, SI_YAXIS, SI_MOVE, 0, mods}); }
std::string xAbs(F32 v, U32 mods = 0) { return describe({0, v, MouseDeviceType, SI_AXIS, SI_XAXIS, SI_MAKE, 0, mods}); }
std::string yAbs(F32 v, U32 mods = 0) { return describe({0, v, MouseDeviceType, SI_AXIS, SI_YAXIS, SI_MAKE, 0, mods}); }
std::string touch(bool press, U32 mods = 0) {
   return describe({0, press ? 1.0f : 0.0f, MultitouchDeviceType, SI_TOUCH, TouchEventObject,
                    press ? SI_TOUCHPRESS : SI_TOUCHRELEASE, 0, mods});
}

// The canvas's place in the chain: records what reaches it and takes it when told to.
class FakeInput : public IProcessInput {
public:
   bool processInputEvent(InputEventInfo& ev) override {
      seen.push_back(describe(ev));
      // Writing to the event must not change what the action maps get afterwards.
      ev.objInst = 0xDEAD;
      return take;
   }
   // Hands over what was recorded and leaves the list empty, so a check covers just the events
   // since the previous call.
   std::vector<std::string> take_() {
      std::vector<std::string> out;
      out.swap(seen);
      return out;
   }
   std::vector<std::string> seen;
   // The answer given to the generator: true ends the event's way here, false lets it go on to the
   // stack of maps.
   bool take = false;
};

class WindowInputGeneratorTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      mode.width = 1024;
      mode.height = 768;
      window = std::make_unique<PlatformWindow>();
      // Visible from the start, so the window comes to the front and has the focus that delivery
      // needs.
      ASSERT_TRUE(window->create("TestWindow", "Quillmark - Velmora", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, mode, 0));
      gen = window->getInputGenerator();
      ASSERT_NE(gen, nullptr);
      // The window makes its own generator, but a controller must be set before events are
      // delivered.
      gen->setInputController(&input);
      // The bound function appends its argument to $log, so a press and its release read "rec(1)
      // rec(0) ".
      Con::evaluate("function rec(%v) { $log = $log @ \"rec(\" @ %v @ \") \"; }");
      Con::setVariable("$log", "");
   }
   void TearDown() override {
      // The window goes before the engine shuts down, and what is left in this thread's queue is
      // then pumped away.
      window.reset();
      WindowSystem::destroyThreadWindows();
      WindowSystem::pumpMessages();
      EngineTest::TearDown();
   }
   // Returns the log and clears it, like take_() does for the controller, so a check sees just the
   // calls since the last one.
   std::string takeLog() {
      std::string s = Con::getVariable("$log");
      Con::setVariable("$log", "");
      return s;
   }
   intptr_t send(U32 msg, uintptr_t wParam, intptr_t lParam) {
      return WindowSystem::sendMessage(window->getHandle(), msg, wParam, lParam);
   }

   VideoMode mode;
   std::unique_ptr<PlatformWindow> window;
   WindowInputGenerator* gen = nullptr;
   FakeInput input;
};

typedef std::vector<std::string> Events;

} // namespace

TEST_F(WindowInputGeneratorTest, EachWindowMakesOneGeneratorWhoseHandlersLeaveWithIt) {
   EXPECT_TRUE(window->isFocused());
   EXPECT_EQ(window->touchEvent.size(), 1u);
   EXPECT_EQ(window->bluetoothEvent.size(), 1u);
   EXPECT_EQ(window->wiimoteEvent.size(), 1u);
   EXPECT_EQ(window->mouseEvent.size(), 1u);
   EXPECT_EQ(window->buttonEvent.size(), 1u);
   EXPECT_EQ(window->keyEvent.size(), 1u);
   EXPECT_EQ(window->wheelEvent.size(), 1u);

   {
      // A second generator on the same window adds its own handlers. Leaving the scope must remove
      // those and no others, or the signals would call into a destroyed object.
      WindowInputGenerator second(window.get());
      EXPECT_EQ(window->touchEvent.size(), 2u);
      EXPECT_EQ(window->mouseEvent.size(), 2u);
   }
   for (size_t n : {window->touchEvent.size(), window->bluetoothEvent.size(), window->wiimoteEvent.size(),
                    window->mouseEvent.size(), window->buttonEvent.size(), window->keyEvent.size(),
                    window->wheelEvent.size(), window->focusEvent.size()})
      EXPECT_EQ(n, 1u);
   // The window's own generator still works.
   window->touchEvent.trigger(window->getWindowId(), 5, 6, 1);
   // The second generator had no controller and is gone, so the events appear once.
   EXPECT_EQ(input.take_(), (Events{xMove(5), yMove(6), xAbs(5), yAbs(6), touch(true)}));
}

TEST_F(WindowInputGeneratorTest, NothingIsDeliveredWithoutAControllerOrWithoutFocus) {
   // "a" is bound in the global map and "b" in a pushed map, so one press of each covers both ends
   // of the chain.
   Con::evaluate("GlobalActionMap.bind(keyboard, a, rec); new ActionMap(stackMap); stackMap.bind(keyboard, b, rec); "
                 "stackMap.push();");
   auto press = [&](U16 key) {
      gen->handleKeyboard(window->getWindowId(), 0, SI_MAKE, key);
      gen->handleKeyboard(window->getWindowId(), 0, SI_BREAK, key);
   };

   // Without a controller even the global map gets nothing, though it comes first in the chain.
   gen->setInputController(nullptr);
   press(KEY_A);
   press(KEY_A + 1);
   window->touchEvent.trigger(window->getWindowId(), 10, 10, 1);
   EXPECT_EQ(takeLog(), "");

   gen->setInputController(&input);
   PlatformWindow other;
   // Opening a second visible window is how the test takes the focus away.
   ASSERT_TRUE(other.create("TestWindow", "Other", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, mode, 0));
   EXPECT_FALSE(window->isFocused());
   press(KEY_A);
   press(KEY_A + 1);
   gen->handleBluetooth(window->getWindowId(), 0, 1, 4);
   // An empty list and an empty log together show that events were dropped, not sent to another
   // stage.
   EXPECT_TRUE(input.take_().empty());
   EXPECT_EQ(takeLog(), "");

   window->setForeground();
   EXPECT_TRUE(window->isFocused());
   press(KEY_A);
   press(KEY_A + 1);
   // The first pair comes from "a" in the global map and the second from "b" in the pushed map.
   // None of the presses made earlier were kept back and delivered late.
   EXPECT_EQ(takeLog(), "rec(1) rec(0) rec(1) rec(0) ");
   // The global map took "a" before the controller; the press of "b" went through it, its
   // release went straight to the binding that took the press.
   EXPECT_EQ(input.take_(), (Events{describe({0, 1.0f, KeyboardDeviceType, SI_KEY, KEY_A + 1, SI_MAKE, 'b', 0})}));
}

TEST_F(WindowInputGeneratorTest, GlobalMapThenControllerThenTheStack) {
   Con::evaluate("GlobalActionMap.bind(mouse, button1, rec); new ActionMap(stackMap); "
                 "stackMap.bind(mouse, button0, rec); stackMap.push();");
   const WindowId id = window->getWindowId();

   // The last argument is the button index, so 1 matches the binding for button1.
   gen->handleMouseButton(id, 0, SI_MAKE, 1);   // global map; its release waits until below
   EXPECT_TRUE(input.take_().empty());
   EXPECT_EQ(takeLog(), "rec(1) ");

   input.take = true;                             // the controller takes it
   gen->handleMouseButton(id, 0, SI_MAKE, 0);
   EXPECT_EQ(input.take_(), (Events{describe({0, 1.0f, MouseDeviceType, SI_BUTTON, KEY_BUTTON0, SI_MAKE, 0, 0})}));
   EXPECT_EQ(takeLog(), "");

   input.take = false;                            // it passes: the stack gets the event unchanged
   // The controller took the press, so no binding is waiting for this release. It goes through the
   // controller and leaves no entry in the log.
   gen->handleMouseButton(id, 0, SI_BREAK, 0);
   gen->handleMouseButton(id, 0, SI_MAKE, 0);
   // The release and the new press both passed the controller, but just the press found a binding.
   EXPECT_EQ(input.take_().size(), 2u);
   EXPECT_EQ(takeLog(), "rec(1) ");
   // The release of a press a binding took goes to its break first, even when the controller
   // would take every release.
   input.take = true;
   gen->handleMouseButton(id, 0, SI_BREAK, 0);
   EXPECT_TRUE(input.take_().empty());
   EXPECT_EQ(takeLog(), "rec(0) ");
   // The global map's own presses break the same way.
   gen->handleMouseButton(id, 0, SI_BREAK, 1);
   // The press of button1 was made before the others and is still remembered, so its release also
   // skips the controller, which is set to take things.
   EXPECT_TRUE(input.take_().empty());
   EXPECT_EQ(takeLog(), "rec(0) ");
}

TEST_F(WindowInputGeneratorTest, TouchMovesThePointerThenPressesOrReleases) {
   const WindowId id = window->getWindowId();
   // One touch in a sequence. The steps depend on each other, since the deltas are measured from
   // the point the previous step stored.
   struct Step {
      S32 x, y;
      U32 state;
      // Calls notifyPosition() before the touch, which makes the next event report the absolute
      // position again.
      bool notify;
      Events expected;
      // The point the generator keeps afterwards, inside 0 to 1023 by 0 to 767 while clamping is
      // on.
      Point2I stored;
   } steps[] = {
      // Fresh generator: owes the absolute position.
      {512, 384, 1, false, {xMove(512), yMove(384), xAbs(512), yAbs(384), touch(true)}, {512, 384}},
      // Same place: no axis events; any state other than 1 releases.
      {512, 384, 0, false, {touch(false)}, {512, 384}},
      {512, 400, 2, false, {yMove(16), touch(false)}, {512, 400}},
      {256, 400, 1, false, {xMove(-256), touch(true)}, {256, 400}},
      // Off the window: the deltas are of the raw point, the stored point is clamped.
      {2000, -5, 1, false, {xMove(1744), yMove(-405), touch(true)}, {1023, 0}},
      {1023, 0, 0, false, {touch(false)}, {1023, 0}},
      // Owed again: the clamped point is reported.
      {1100, 900, 1, true, {xMove(77), yMove(900), xAbs(1023), yAbs(767), touch(true)}, {1023, 767}},
   };
   for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y) + " state " + std::to_string(s.state));
      if (s.notify)
         gen->notifyPosition();
      // For the step to (2000, -5) the stored point is (256, 400), so the moves are 1744 and -405,
      // while the stored point becomes (1023, 0).
      window->touchEvent.trigger(id, s.x, s.y, s.state);
      EXPECT_EQ(input.take_(), s.expected);
      EXPECT_EQ(gen->getLastCursorPos(), s.stored);
      // A touch pays the owed position, so the step after it reports deltas alone.
      EXPECT_FALSE(gen->isPositionOwed());
   }

   // Without clamping the point is kept as it came.
   gen->setClampToWindow(false);
   window->touchEvent.trigger(id, -20, 2000, 1);
   // From the stored (1023, 767) to (-20, 2000) the moves are -1043 and 1233.
   EXPECT_EQ(input.take_(), (Events{xMove(-1043), yMove(1233), touch(true)}));
   EXPECT_EQ(gen->getLastCursorPos(), Point2I(-20, 2000));
}

TEST_F(WindowInputGeneratorTest, TouchAndDeviceEventsCarryTheHeldModifiers) {
   const WindowId id = window->getWindowId();
   send(WM_KEYDOWN, VK_RSHIFT, 0);
   // VK_CONTROL does not say which side was pressed; the expected value below shows it counts as
   // the left one.
   send(WM_KEYDOWN, VK_CONTROL, 0);
   input.take_();
   const U32 mods = SI_RSHIFT | SI_LCTRL;
   ASSERT_EQ(window->getModifierKeys(), mods);
   window->touchEvent.trigger(id, 3, 0, 1);
   // y did not change, so there is no y move, but the owed absolute position still reports both
   // axes.
   EXPECT_EQ(input.take_(), (Events{xMove(3, mods), xAbs(3, mods), yAbs(0, mods), touch(true, mods)}));

   // State 1 is a press with value 1; the other states tried here, 0, 7 and -1, come out as a
   // release. The number in value is passed through as objInst unchanged, even at its largest.
   struct Case {
      bool wiimote;
      S32 state;
      U32 value;
      InputEventInfo expected;
   } cases[] = {
      {false, 1, 4, {0, 1.0f, BluetoothDeviceType, SI_BLUETOOTH, 4, SI_BLUETOOTHPRESS, 0, mods}},
      {false, 0, 4, {0, 0.0f, BluetoothDeviceType, SI_BLUETOOTH, 4, SI_BREAK, 0, mods}},
      {false, 7, 99, {0, 0.0f, BluetoothDeviceType, SI_BLUETOOTH, 99, SI_BREAK, 0, mods}},
      {true, 1, 2, {0, 1.0f, WiimoteDeviceType, SI_WIIMOTE, 2, SI_WIIMOTEPRESS, 0, mods}},
      {true, -1, 2, {0, 0.0f, WiimoteDeviceType, SI_WIIMOTE, 2, SI_BREAK, 0, mods}},
      {true, 1, 0xFFFFFFFFu, {0, 1.0f, WiimoteDeviceType, SI_WIIMOTE, 0xFFFFFFFFu, SI_WIIMOTEPRESS, 0, mods}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(describe(c.expected));
      if (c.wiimote)
         window->wiimoteEvent.trigger(id, 123, c.state, c.value);
      else
         window->bluetoothEvent.trigger(id, 123, c.state, c.value);
      // No axis events, and the pointer stays.
      EXPECT_EQ(input.take_(), (Events{describe(c.expected)}));
      EXPECT_EQ(gen->getLastCursorPos(), Point2I(3, 0));
   }
}

TEST_F(WindowInputGeneratorTest, MouseMessagesBecomeAxisButtonAndWheelEvents) {
   send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 50));
   // The first move of a new generator also reports the absolute position; the move after it gives
   // just the axis that changed.
   EXPECT_EQ(input.take_(), (Events{xMove(100), yMove(50), xAbs(100), yAbs(50)}));
   send(WM_MOUSEMOVE, 0, MAKELPARAM(90, 50));
   EXPECT_EQ(input.take_(), (Events{xMove(-10)}));
   // A button's own lParam does not move the pointer.
   send(WM_LBUTTONDOWN, 0, MAKELPARAM(700, 700));
   send(WM_LBUTTONUP, 0, 0);
   send(WM_RBUTTONDOWN, 0, 0);
   send(WM_RBUTTONUP, 0, 0);
   send(WM_MBUTTONDOWN, 0, 0);
   send(WM_MBUTTONUP, 0, 0);
   auto button = [](U32 inst, bool down) {
      return describe({0, down ? 1.0f : 0.0f, MouseDeviceType, SI_BUTTON, inst, down ? SI_MAKE : SI_BREAK, 0, 0});
   };
   // Left, right and middle become buttons 0, 1 and 2.
   EXPECT_EQ(input.take_(), (Events{button(KEY_BUTTON0, true), button(KEY_BUTTON0, false), button(KEY_BUTTON1, true),
                                    button(KEY_BUTTON1, false), button(KEY_BUTTON2, true), button(KEY_BUTTON2, false)}));
   EXPECT_EQ(gen->getLastCursorPos(), Point2I(90, 50));

   send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
   send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
   // The wheel distance is passed on as it came, sign included, and is not divided into notches.
   EXPECT_EQ(input.take_(), (Events{describe({0, -120.0f, MouseDeviceType, SI_AXIS, SI_ZAXIS, SI_MOVE, 0, 0}),
                                    describe({0, 240.0f, MouseDeviceType, SI_AXIS, SI_ZAXIS, SI_MOVE, 0, 0})}));

   // Positions left of or above the window arrive negative and are clamped.
   send(WM_MOUSEMOVE, 0, MAKELPARAM(-30, -2));
   // The moves are measured to the raw point: -30 - 90 = -120 and -2 - 50 = -52. Clamping then
   // stores (0, 0).
   EXPECT_EQ(input.take_(), (Events{xMove(-120), yMove(-52)}));
   EXPECT_EQ(gen->getLastCursorPos(), Point2I(0, 0));

   // Relative moves (a captured pointer) are deltas from the stored point.
   gen->handleMouseMove(window->getWindowId(), 5, 0, true);
   // The 5 is taken as a distance. As a position it would give the same move from 0, so the stored
   // point below is checked too.
   EXPECT_EQ(input.take_(), (Events{xMove(5)}));
   EXPECT_EQ(gen->getLastCursorPos(), Point2I(5, 0));
}

TEST_F(WindowInputGeneratorTest, KeyMessagesBecomeKeyEventsWithCharacters) {
   // Repeats have value 1 like presses; a release alone has 0.
   auto keyEv = [](U32 code, U32 action, U32 mods, U16 ascii) {
      InputEventInfo ev{0, action == SI_BREAK ? 0.0f : 1.0f, KeyboardDeviceType, SI_KEY, code, action, ascii, mods};
      return describe(ev);
   };
   // One key message and what it must produce. Modifiers carry over from step to step, so the
   // order matters: shift is pressed at the fourth step and let go at the eighth.
   struct Step {
      U32 msg;
      U32 vk;
      intptr_t lParam;
      Events expected;
   } steps[] = {
      {WM_KEYDOWN, 'A', 0, {keyEv(KEY_A, SI_MAKE, 0, 'a')}},
      {WM_KEYDOWN, 'A', KF_REPEAT_BIT, {keyEv(KEY_A, SI_REPEAT, 0, 'a')}},
      {WM_KEYUP, 'A', 0, {keyEv(KEY_A, SI_BREAK, 0, 'a')}},
      {WM_KEYDOWN, VK_SHIFT, 0, {keyEv(KEY_SHIFT, SI_MAKE, SI_LSHIFT, 0)}},
      {WM_KEYDOWN, 'A', 0, {keyEv(KEY_A, SI_MAKE, SI_LSHIFT, 'A')}},
      {WM_KEYDOWN, '1', 0, {keyEv(KEY_1, SI_MAKE, SI_LSHIFT, '!')}},
      {WM_KEYDOWN, VK_OEM_1, 0, {keyEv(KEY_SEMICOLON, SI_MAKE, SI_LSHIFT, ':')}},
      {WM_KEYUP, VK_SHIFT, 0, {keyEv(KEY_SHIFT, SI_BREAK, 0, 0)}},
      {WM_KEYDOWN, VK_OEM_1, 0, {keyEv(KEY_SEMICOLON, SI_MAKE, 0, ';')}},
      {WM_KEYDOWN, VK_RETURN, 0, {keyEv(KEY_RETURN, SI_MAKE, 0, '\r')}},
      {WM_KEYDOWN, VK_RETURN, KF_EXTENDED_BIT, {keyEv(KEY_NUMPADENTER, SI_MAKE, 0, '\r')}},
      {WM_KEYDOWN, VK_SPACE, 0, {keyEv(KEY_SPACE, SI_MAKE, 0, ' ')}},
      {WM_KEYDOWN, VK_ESCAPE, 0, {keyEv(KEY_ESCAPE, SI_MAKE, 0, 27)}},
      {WM_KEYDOWN, VK_F1 + 4, 0, {keyEv(KEY_F1 + 4, SI_MAKE, 0, 0)}},
      {WM_KEYDOWN, VK_LEFT, 0, {keyEv(KEY_LEFT, SI_MAKE, 0, 0)}},
      {WM_KEYDOWN, VK_NUMPAD0 + 7, 0, {keyEv(KEY_NUMPAD0 + 7, SI_MAKE, 0, '7')}},
      {WM_SYSKEYDOWN, VK_RMENU, 0, {keyEv(KEY_RALT, SI_MAKE, SI_RALT, 0)}},
      {WM_SYSKEYUP, VK_RMENU, 0, {keyEv(KEY_RALT, SI_BREAK, 0, 0)}},
      {WM_KEYDOWN, 0xE7, 0, {}},   // a key the engine has no code for
      {WM_CHAR, 'x', 0, {}},       // characters come with the keys
   };
   for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.msg) + " vk " + std::to_string(s.vk));
      // lParam is what tells a repeat from a first press, and the keypad's enter from the main
      // one.
      send(s.msg, s.vk, s.lParam);
      EXPECT_EQ(input.take_(), s.expected);
   }
}

TEST_F(WindowInputGeneratorTest, LosingFocusDropsModifiersAndRegainingItOwesThePosition) {
   send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
   send(WM_KEYDOWN, VK_LCONTROL, 0);
   EXPECT_EQ(window->getModifierKeys(), static_cast<U32>(SI_LCTRL));
   input.take_();
   EXPECT_FALSE(gen->isPositionOwed());

   PlatformWindow other;
   ASSERT_TRUE(other.create("TestWindow", "Other", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, mode, 0));
   // Control was never released, so without this reset it would still count as held when the
   // window comes back.
   EXPECT_EQ(window->getModifierKeys(), 0u);
   send(WM_MOUSEMOVE, 0, MAKELPARAM(40, 10));   // not delivered, but stored
   EXPECT_TRUE(input.take_().empty());

   window->setForeground();
   // Regaining the focus asks for the absolute position again, since the pointer may have moved in
   // between.
   EXPECT_TRUE(gen->isPositionOwed());
   send(WM_MOUSEMOVE, 0, MAKELPARAM(41, 10));
   // The unseen move to (40, 10) was stored, so the delta is 1 and not 31.
   EXPECT_EQ(input.take_(), (Events{xMove(1), xAbs(41), yAbs(10)}));
}

TEST_F(WindowInputGeneratorTest, ChildWindowsHaveFocusWithTheirTopLevelWindow) {
   PlatformWindow child;
   VideoMode small;
   small.width = 100;
   small.height = 100;
   // The parent is the fixture's window, and the child's focus is expected to follow it.
   ASSERT_TRUE(child.create("TestWindow", "Child", 0, WS_CHILD | WS_VISIBLE, small, window->getHandle()));
   EXPECT_TRUE(child.isFocused());
   PlatformWindow other;
   ASSERT_TRUE(other.create("TestWindow", "Other", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, mode, 0));
   EXPECT_FALSE(child.isFocused());
   EXPECT_FALSE(window->isFocused());
   // A destroyed window answers false to isFocused().
   child.destroy();
   EXPECT_FALSE(child.isFocused());
}

TEST_F(WindowInputGeneratorTest, ThreadedMessagesFromADeviceThreadReachTheController) {
   std::atomic<bool> done{false};
   std::thread device([&] {
      WindowHandle g = WindowSystem::findWindow(nullptr, "Quillmark - Velmora");
      WindowSystem::showWindow(g, SW_SHOWDEFAULT);
      WindowSystem::setForegroundWindow(g);
      // Each send returns after the window's thread has handled the message, which fixes the order
      // the controller sees.
      WindowSystem::sendMessage(g, WM_MOUSEMOVE, 0, MAKELPARAM(512, 384));
      WindowSystem::sendMessage(g, WM_LBUTTONDOWN, 0, 0);
      WindowSystem::sendMessage(g, WM_MOUSEMOVE, 0, MAKELPARAM(921, 691));
      WindowSystem::sendMessage(g, WM_MOUSEMOVE, 0, MAKELPARAM(256, 576));
      WindowSystem::sendMessage(g, WM_LBUTTONUP, 0, 0);
      done.store(true);
   });
   // Pumps on the window's thread while it waits; without that the device thread would stay
   // blocked in its first send.
   const bool finished = waitFor([&] {
      WindowSystem::pumpMessages();
      WindowSystem::waitForMessages(5);
      return done.load();
   });
   if (!finished)
      WindowSystem::closeThreadQueue();   // lets a stuck sender go, so the join cannot hang
   device.join();
   ASSERT_TRUE(finished);
   auto button = [](bool down) {
      return describe({0, down ? 1.0f : 0.0f, MouseDeviceType, SI_BUTTON, KEY_BUTTON0, down ? SI_MAKE : SI_BREAK, 0, 0});
   };
   // The moves follow from the positions: 921 - 512 = 409, 691 - 384 = 307, 256 - 921 = -665 and
   // 576 - 691 = -115. The first one also pays the owed absolute position.
   EXPECT_EQ(input.take_(), (Events{xMove(512), yMove(384), xAbs(512), yAbs(384), button(true), xMove(409),
                                    yMove(307), xMove(-665), yMove(-115), button(false)}));
}

TEST_F(WindowInputGeneratorTest, ThreadedTouchSignalsRaisedOnTheWindowThreadReachTheActionMaps) {
   // The window thread raises the added signals from a message another thread sends it.
   constexpr U32 RaiseTouch = WM_USER + 1;
   struct TouchWindow : PlatformWindow {
      intptr_t handleMessage(U32 msg, uintptr_t wParam, intptr_t lParam) override {
         if (msg == RaiseTouch) {
            // The position arrives packed in lParam and the state in wParam. Triggering here keeps
            // the generator and the script call on the window's thread.
            touchEvent.trigger(getWindowId(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), static_cast<U32>(wParam));
            return 1;
         }
         // Other messages keep their normal handling, which creating and showing the window depend
         // on.
         return PlatformWindow::handleMessage(msg, wParam, lParam);
      }
   };
   // The fixture's window goes first, so the new one is the remaining window of this test and its
   // generator is the one with the controller.
   window.reset();
   auto tw = std::make_unique<TouchWindow>();
   ASSERT_TRUE(tw->create("TestWindow", "Touch", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, mode, 0));
   tw->getInputGenerator()->setInputController(&input);
   Con::evaluate("new ActionMap(stackMap); stackMap.bind(multitouch, touch, rec); stackMap.push();");

   std::atomic<bool> done{false};
   const WindowHandle h = tw->getHandle();
   std::thread device([&] {
      WindowSystem::sendMessage(h, RaiseTouch, 1, MAKELPARAM(100, 200));
      // The release comes at the same point as the press, so it adds no move events.
      WindowSystem::sendMessage(h, RaiseTouch, 0, MAKELPARAM(100, 200));
      done.store(true);
   });
   const bool finished = waitFor([&] {
      WindowSystem::pumpMessages();
      WindowSystem::waitForMessages(5);
      return done.load();
   });
   if (!finished)
      WindowSystem::closeThreadQueue();   // lets a stuck sender go, so the join cannot hang
   device.join();
   ASSERT_TRUE(finished);
   // The controller passes the press to the bound map; the release goes to that binding.
   EXPECT_EQ(input.take_(), (Events{xMove(100), yMove(200), xAbs(100), yAbs(200), touch(true)}));
   EXPECT_EQ(takeLog(), "rec(1) rec(0) ");
}
