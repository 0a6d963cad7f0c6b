/*
 * Supplies the recording control and the fixture that the GUI tests share. The fixture puts a
 * canvas in a running engine with a test clock, and its helpers build raw input events and send
 * them in the order a device would. What reaches a recorder is turned into a short text and
 * appended to its event list, which tests then search by prefix. The recorder's flags decide
 * whether it reports input as handled and whether it locks the mouse.
 */
#include "guiTestSupport.h"

#include "platform/platform.h"
#include "sim/sim.h"
#include "windowManager/platformWindow.h"

#include <cstdio>

// Registers the class with the console system, which objects need in order to be created by class
// name from script.
IMPLEMENT_CONOBJECT(GuiRecorderCtrl);

namespace {
// A first press at (10, 20) reads "down 10,20 x1". Tests match on this text, so a change of format
// affects their prefixes.
std::string describe(const char* what, const GuiEvent& e) {
   char buf[96];
   std::snprintf(buf, sizeof(buf), "%s %d,%d x%d", what, e.mousePoint.x, e.mousePoint.y, e.mouseClickCount);
   return buf;
}
} // namespace

bool GuiRecorderCtrl::saw(const std::string& prefix) const { return count(prefix) > 0; }

// The match is anchored at the start, so "down" does not count "rdown", while "wheel" counts both
// directions. An empty prefix counts every event.
size_t GuiRecorderCtrl::count(const std::string& prefix) const {
   size_t n = 0;
   for (const auto& e : events)
      n += e.compare(0, prefix.size(), prefix) == 0;
   return n;
}

// Unlike the key and gamepad handlers, this one leaves no record when it declines the event.
bool GuiRecorderCtrl::onInputEvent(const InputEventInfo& event) {
   if (takeInputEvents)
      events.push_back("input " + std::to_string(event.deviceType));
   return takeInputEvents;
}

// The lock is taken after the event is recorded and is released in onMouseUp under the same flag.
// Clearing lockOnDown between the two would leave the mouse locked.
void GuiRecorderCtrl::onMouseDown(const GuiEvent& e) {
   events.push_back(describe("down", e));
   if (lockOnDown)
      mouseLock();
}
void GuiRecorderCtrl::onMouseUp(const GuiEvent& e) {
   events.push_back(describe("up", e));
   if (lockOnDown)
      mouseUnlock();
}
void GuiRecorderCtrl::onMouseMove(const GuiEvent& e) { events.push_back(describe("move", e)); }
void GuiRecorderCtrl::onMouseDragged(const GuiEvent& e) { events.push_back(describe("drag", e)); }
void GuiRecorderCtrl::onMouseEnter(const GuiEvent& e) { events.push_back(describe("enter", e)); }
void GuiRecorderCtrl::onMouseLeave(const GuiEvent& e) { events.push_back(describe("leave", e)); }
void GuiRecorderCtrl::onMouseRepeat(const GuiEvent& e) { events.push_back(describe("repeat", e)); }
void GuiRecorderCtrl::onRightMouseDown(const GuiEvent& e) { events.push_back(describe("rdown", e)); }
void GuiRecorderCtrl::onRightMouseUp(const GuiEvent& e) { events.push_back(describe("rup", e)); }
bool GuiRecorderCtrl::onMouseWheelUp(const GuiEvent& e) {
   events.push_back(describe("wheelup", e));
   return true;
}
bool GuiRecorderCtrl::onMouseWheelDown(const GuiEvent& e) {
   events.push_back(describe("wheeldown", e));
   return true;
}
// The event is recorded even when takeKeys is false, so a test can tell a key that was offered and
// refused from one that never arrived.
bool GuiRecorderCtrl::onKeyDown(const GuiEvent& e) {
   events.push_back("keydown " + std::to_string(e.keyCode));
   return takeKeys;
}
bool GuiRecorderCtrl::onKeyUp(const GuiEvent& e) {
   events.push_back("keyup " + std::to_string(e.keyCode));
   return takeKeys;
}
bool GuiRecorderCtrl::onGamepadButtonDown(const GuiEvent& e) {
   events.push_back("paddown " + std::to_string(e.keyCode));
   return takeGamepad;
}
bool GuiRecorderCtrl::onGamepadButtonUp(const GuiEvent& e) {
   events.push_back("padup " + std::to_string(e.keyCode));
   return takeGamepad;
}
// Recorded before the parent class acts, so events that its handler sets off come later in the
// list.
void GuiRecorderCtrl::onLoseFirstResponder() {
   events.push_back("lose");
   Parent::onLoseFirstResponder();
}
void GuiRecorderCtrl::onGainFirstResponder() {
   events.push_back("gain");
   Parent::onGainFirstResponder();
}

// ---- GuiTest ------------------------------------------------------------------------------------------

void GuiTest::SetUp() {
   EngineTest::SetUp();
   // The clock is installed before the canvas exists, so time read during its construction already
   // starts at StartMs.
   Platform::installTestClock(StartMs);
   canvas = new GuiCanvas;
   // Scripts reach the canvas by this name. If registration fails, the assertion leaves SetUp
   // before the canvas is added to the root group.
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   Sim::getRootGroup()->addObject(canvas);
}

void GuiTest::TearDown() {
   // The engine shuts down first, so code that runs during teardown still reads the test clock.
   EngineTest::TearDown();
   Platform::removeTestClock();
}

// Adding to the parent comes last because an awake parent wakes the new child at once, and by then
// its bounds and name must be set. The position is in the parent's coordinates, and parent must
// not be null.
GuiRecorderCtrl* GuiTest::recorder(GuiControl* parent, Point2I pos, Point2I ext, const char* name) {
   auto* r = new GuiRecorderCtrl;
   r->resize(pos, ext);
   make(r, name);
   parent->addObject(r);
   return r;
}

GuiControl* GuiTest::makeScreen(const char* name) {
   GuiControl* screen = make(new GuiControl, name);
   canvas->setContent(screen);
   return screen;
}

InputEventInfo GuiTest::axis(U32 inst, U32 action, F32 value) {
   InputEventInfo ev;
   ev.deviceType = MouseDeviceType;
   ev.objType = SI_AXIS;
   ev.objInst = inst;
   ev.action = action;
   ev.fValue = value;
   return ev;
}

InputEventInfo GuiTest::button(U32 inst, bool down) {
   InputEventInfo ev;
   ev.deviceType = MouseDeviceType;
   ev.objType = SI_BUTTON;
   ev.objInst = inst;
   ev.action = down ? SI_MAKE : SI_BREAK;
   ev.fValue = down ? 1.0f : 0.0f;
   return ev;
}

InputEventInfo GuiTest::touchEvent(bool press, U32 objType, U32 objInst) {
   InputEventInfo ev;
   ev.deviceType = MultitouchDeviceType;
   ev.objType = objType;
   ev.objInst = objInst;
   ev.action = press ? SI_TOUCHPRESS : SI_TOUCHRELEASE;
   ev.fValue = press ? 1.0f : 0.0f;
   return ev;
}

// Any action but a break carries the value 1, so a repeat looks like a held key.
InputEventInfo GuiTest::key(U32 keyCode, U32 action, U32 modifier, U16 ascii) {
   InputEventInfo ev;
   ev.deviceType = KeyboardDeviceType;
   ev.objType = SI_KEY;
   ev.objInst = keyCode;
   ev.action = action;
   ev.modifier = modifier;
   ev.ascii = ascii;
   ev.fValue = action == SI_BREAK ? 0.0f : 1.0f;
   return ev;
}

// Each axis is an event of its own, so the pointer passes through a corner: from (10, 10) to (50,
// 60) it is first at (50, 10). Controls there may record events too.
void GuiTest::moveTo(S32 x, S32 y) {
   send(axis(SI_XAXIS, SI_MAKE, static_cast<F32>(x)));
   send(axis(SI_YAXIS, SI_MAKE, static_cast<F32>(y)));
}

// Button events carry no position, so the move has to come first.
void GuiTest::click(S32 x, S32 y) {
   moveTo(x, y);
   send(button(KEY_BUTTON0, true));
   send(button(KEY_BUTTON0, false));
}

void GuiTest::tap(S32 x, S32 y) {
   moveTo(x, y);
   send(touchEvent(true));
   send(touchEvent(false));
}

U32 GuiTest::windowPixel(S32 x, S32 y) {
   // The validity test comes first, before the sizes are read. The failure value has its top byte
   // set, which the mask below clears in real pixels, so it never equals a colour, not even white,
   // 0x00FFFFFF.
   auto fb = canvas->getPlatformWindow()->lockFramebuffer();
   if (!fb.isValid() || x < 0 || y < 0 || x >= fb.getWidth() || y >= fb.getHeight())
      return 0xFFFFFFFFu;
   return fb.getRow(y)[x] & 0x00FFFFFFu;
}
