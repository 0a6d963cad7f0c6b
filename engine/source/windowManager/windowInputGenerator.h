// WindowInputGenerator: turns one platform window's signals (mouse, buttons, wheel, keys, touch,
// bluetooth, wiimote) into the engine's input events and delivers them. Every window makes its
// own (PlatformWindow::getInputGenerator); the canvas makes itself the input controller:
//   window->getInputGenerator()->setInputController(canvas);
//
// Delivery of every event, in this order, and only while there is an input controller and the
// window has focus (PlatformWindow::isFocused):
//   ActionMap::handleEventGlobal -> controller->processInputEvent -> ActionMap::handleEvent
// The first one that takes the event (returns true) ends it.
//
// Mouse axis events, as the controller must read them:
// - SI_AXIS / SI_XAXIS or SI_YAXIS with SI_MOVE: a relative delta in pixels (sent only when the
//   delta is larger than 0.1); the controller adds it to its cursor.
// - SI_AXIS / SI_XAXIS or SI_YAXIS with SI_MAKE: an absolute position in client pixels, sent
//   x first, then y, after the deltas of the same move, whenever the generator owes one: at the
//   start, after notifyPosition(), and after the window regains focus.
// - SI_AXIS / SI_ZAXIS with SI_MOVE: the wheel, in wheel units (120 a notch), up positive.
// Mouse buttons are SI_BUTTON, KEY_BUTTON0 + n (0 left, 1 right, 2 middle), SI_MAKE value 1 and
// SI_BREAK value 0; a button takes its position from the move before it.
// Keys are SI_KEY, KEY_*, SI_MAKE / SI_REPEAT value 1 and SI_BREAK value 0, with the character
// the key gives under the current shift state in `ascii` (0 when it gives none).
// A touch is reported as its axis events (as a mouse move to the touch point), then a
// MultitouchDeviceType event on TouchEventObject (SI_TOUCHPRESS 1.0 / SI_TOUCHRELEASE 0.0).
// Bluetooth and wiimote presses carry the device's value as the object instance.
//
// Main thread (the window's thread) only, like the window's signals.
#pragma once

#include "math/mPoint.h"
#include "platform/event.h"
#include "platform/types.h"

class PlatformWindow;
typedef U32 WindowId;

// What receives the window's input after the global action map: the canvas.
class IProcessInput {
public:
   virtual ~IProcessInput() = default;
   virtual bool processInputEvent(InputEventInfo& ev) = 0;
};

class WindowInputGenerator {
public:
   // Connects the handlers to `window`'s signals (the window outlives the generator: it owns it).
   explicit WindowInputGenerator(PlatformWindow* window);
   // Disconnects every handler connected above.
   ~WindowInputGenerator();
   WindowInputGenerator(const WindowInputGenerator&) = delete;
   WindowInputGenerator& operator=(const WindowInputGenerator&) = delete;

   void setInputController(IProcessInput* controller) { mInputController = controller; }
   IProcessInput* getInputController() const { return mInputController; }

   // Keep the reported cursor inside the client area (on by default).
   void setClampToWindow(bool clamp) { mClampToWindow = clamp; }
   bool getClampToWindow() const { return mClampToWindow; }

   // The next mouse move or touch also reports the absolute position (SI_MAKE on the axes).
   void notifyPosition() { mNotifyPosition = true; }
   bool isPositionOwed() const { return mNotifyPosition; }
   // The cursor position the generator last reported or stored.
   Point2I getLastCursorPos() const { return mLastCursorPos; }

   // ---- signal handlers (public so tests and other sources may drive them directly) ----
   // x, y: the client position, or a delta when isRelative.
   void handleMouseMove(WindowId did, S32 x, S32 y, bool isRelative);
   // action: SI_MAKE or SI_BREAK; button: 0 left, 1 right, 2 middle.
   void handleMouseButton(WindowId did, U32 modifier, U32 action, U16 button);
   // Wheel deltas; only the vertical one is reported (SI_ZAXIS).
   void handleMouseWheel(WindowId did, U32 modifier, S32 wheelDeltaX, S32 wheelDeltaY);
   // action: SI_MAKE, SI_BREAK or SI_REPEAT; key: a KEY_* code.
   void handleKeyboard(WindowId did, U32 modifier, U32 action, U16 key);
   // Focus changes: a regained focus owes an absolute position (moves were not delivered).
   void handleFocus(WindowId did, bool gained);
   // state 1 is a press, every other state a release.
   void handleTouch(WindowId did, S32 x, S32 y, U32 state);
   void handleBluetooth(WindowId did, S32 ignored, S32 state, U32 value);
   void handleWiimote(WindowId did, S32 ignored, S32 state, U32 value);

   // ---- key translation (used by the window procedure and the handlers) ----
   // The KEY_* code of a virtual key (VK_*); `extended` marks the keypad's enter. 0 if none.
   static U16 keyCodeFromVirtualKey(U32 virtualKey, bool extended = false);
   // The character a KEY_* code gives on a US layout under `modifier`'s shift state, 0 if none.
   static U16 asciiFromKeyCode(U16 keyCode, U32 modifier);

private:
   // Runs the delivery order above; true when someone took the event.
   bool generateInputEvent(const InputEventInfo& ev);
   // The relative SI_MOVE events of a move, each axis only when it moved more than 0.1.
   void reportDeltas(InputEventInfo& ev, F32 dx, F32 dy);
   // Clamps when asked, sends the absolute SI_MAKE pair when owed, then stores the position.
   void reportPosition(InputEventInfo& ev, S32 x, S32 y);

   PlatformWindow* mWindow;                     // not owned: the window owns this generator
   IProcessInput* mInputController = nullptr;   // not owned
   bool mClampToWindow = true;
   bool mNotifyPosition = true;                 // starts owing an absolute position
   Point2I mLastCursorPos{0, 0};
};
