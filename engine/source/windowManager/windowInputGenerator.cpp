#include "windowManager/windowInputGenerator.h"

#include "sim/actionMap.h"
#include "windowManager/platformWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Moves smaller than this are noise from float positions, not a move.
constexpr F32 MinAxisDelta = 0.1f;

// An input event with the fields every handler sets alike.
InputEventInfo makeEvent(U32 deviceType, U32 objType, U32 objInst, U32 action, F32 value, U32 modifier) {
   InputEventInfo ev;
   ev.deviceInst = 0;
   ev.deviceType = deviceType;
   ev.objType = objType;
   ev.objInst = objInst;
   ev.action = action;
   ev.fValue = value;
   ev.ascii = 0;
   ev.modifier = modifier;
   return ev;
}

} // namespace

WindowInputGenerator::WindowInputGenerator(PlatformWindow* window) : mWindow(window) {
   mWindow->mouseEvent.notify(this, &WindowInputGenerator::handleMouseMove);
   mWindow->buttonEvent.notify(this, &WindowInputGenerator::handleMouseButton);
   mWindow->wheelEvent.notify(this, &WindowInputGenerator::handleMouseWheel);
   mWindow->keyEvent.notify(this, &WindowInputGenerator::handleKeyboard);
   mWindow->focusEvent.notify(this, &WindowInputGenerator::handleFocus);
   mWindow->touchEvent.notify(this, &WindowInputGenerator::handleTouch, 0.5f);
   mWindow->bluetoothEvent.notify(this, &WindowInputGenerator::handleBluetooth, 0.5f);
   mWindow->wiimoteEvent.notify(this, &WindowInputGenerator::handleWiimote, 0.5f);
}

WindowInputGenerator::~WindowInputGenerator() {
   mWindow->mouseEvent.remove(this, &WindowInputGenerator::handleMouseMove);
   mWindow->buttonEvent.remove(this, &WindowInputGenerator::handleMouseButton);
   mWindow->wheelEvent.remove(this, &WindowInputGenerator::handleMouseWheel);
   mWindow->keyEvent.remove(this, &WindowInputGenerator::handleKeyboard);
   mWindow->focusEvent.remove(this, &WindowInputGenerator::handleFocus);
   mWindow->touchEvent.remove(this, &WindowInputGenerator::handleTouch);
   mWindow->bluetoothEvent.remove(this, &WindowInputGenerator::handleBluetooth);
   mWindow->wiimoteEvent.remove(this, &WindowInputGenerator::handleWiimote);
}

bool WindowInputGenerator::generateInputEvent(const InputEventInfo& ev) {
   if (!mInputController || !mWindow->isFocused())
      return false;
   if (ActionMap::handleEventGlobal(&ev))
      return true;
   // The controller may write to its event; what comes after sees the event as it was.
   InputEventInfo forController = ev;
   if (mInputController->processInputEvent(forController))
      return true;
   return ActionMap::handleEvent(&ev);
}

void WindowInputGenerator::reportDeltas(InputEventInfo& ev, F32 dx, F32 dy) {
   ev.action = SI_MOVE;
   if (std::fabs(dx) > MinAxisDelta) {
      ev.objInst = SI_XAXIS;
      ev.fValue = dx;
      generateInputEvent(ev);
   }
   if (std::fabs(dy) > MinAxisDelta) {
      ev.objInst = SI_YAXIS;
      ev.fValue = dy;
      generateInputEvent(ev);
   }
}

void WindowInputGenerator::reportPosition(InputEventInfo& ev, S32 x, S32 y) {
   if (mClampToWindow) {
      const S32 maxX = std::max(mWindow->getWidth() - 1, 0);
      const S32 maxY = std::max(mWindow->getHeight() - 1, 0);
      x = std::clamp(x, 0, maxX);
      y = std::clamp(y, 0, maxY);
   }
   if (mNotifyPosition) {
      mNotifyPosition = false;
      ev.action = SI_MAKE;
      ev.objInst = SI_XAXIS;
      ev.fValue = static_cast<F32>(x);
      generateInputEvent(ev);
      ev.objInst = SI_YAXIS;
      ev.fValue = static_cast<F32>(y);
      generateInputEvent(ev);
   }
   mLastCursorPos = {x, y};
}

void WindowInputGenerator::handleMouseMove(WindowId, S32 x, S32 y, bool isRelative) {
   InputEventInfo ev = makeEvent(MouseDeviceType, SI_AXIS, 0, SI_MOVE, 0.0f, mWindow->getModifierKeys());
   F32 dx, dy;
   if (isRelative) {
      dx = static_cast<F32>(x);
      dy = static_cast<F32>(y);
      x += mLastCursorPos.x;
      y += mLastCursorPos.y;
   } else {
      dx = static_cast<F32>(x) - static_cast<F32>(mLastCursorPos.x);
      dy = static_cast<F32>(y) - static_cast<F32>(mLastCursorPos.y);
   }
   reportDeltas(ev, dx, dy);
   reportPosition(ev, x, y);
}

void WindowInputGenerator::handleMouseButton(WindowId, U32 modifier, U32 action, U16 button) {
   const bool press = action == SI_MAKE;
   InputEventInfo ev = makeEvent(MouseDeviceType, SI_BUTTON, KEY_BUTTON0 + button, press ? SI_MAKE : SI_BREAK,
                                 press ? 1.0f : 0.0f, modifier);
   generateInputEvent(ev);
}

void WindowInputGenerator::handleMouseWheel(WindowId, U32 modifier, S32, S32 wheelDeltaY) {
   if (wheelDeltaY == 0)
      return;
   InputEventInfo ev = makeEvent(MouseDeviceType, SI_AXIS, SI_ZAXIS, SI_MOVE, static_cast<F32>(wheelDeltaY), modifier);
   generateInputEvent(ev);
}

void WindowInputGenerator::handleKeyboard(WindowId, U32 modifier, U32 action, U16 key) {
   if (action != SI_MAKE && action != SI_BREAK && action != SI_REPEAT)
      return;
   InputEventInfo ev = makeEvent(KeyboardDeviceType, SI_KEY, key, action, action == SI_BREAK ? 0.0f : 1.0f, modifier);
   ev.ascii = asciiFromKeyCode(key, modifier);
   generateInputEvent(ev);
}

void WindowInputGenerator::handleFocus(WindowId, bool gained) {
   if (gained)
      mNotifyPosition = true;
}

void WindowInputGenerator::handleTouch(WindowId, S32 x, S32 y, U32 state) {
   const U32 modifier = mWindow->getModifierKeys();
   // The touch moves the pointer first, as a mouse move to the touch point would.
   InputEventInfo ev = makeEvent(MouseDeviceType, SI_AXIS, 0, SI_MOVE, 0.0f, modifier);
   reportDeltas(ev, static_cast<F32>(x) - static_cast<F32>(mLastCursorPos.x),
                static_cast<F32>(y) - static_cast<F32>(mLastCursorPos.y));
   reportPosition(ev, x, y);

   const bool press = state == 1;
   InputEventInfo touch = makeEvent(MultitouchDeviceType, SI_TOUCH, TouchEventObject,
                                    press ? SI_TOUCHPRESS : SI_TOUCHRELEASE, press ? 1.0f : 0.0f, modifier);
   generateInputEvent(touch);
}

void WindowInputGenerator::handleBluetooth(WindowId, S32, S32 state, U32 value) {
   const bool press = state == 1;
   InputEventInfo ev = makeEvent(BluetoothDeviceType, SI_BLUETOOTH, value, press ? SI_BLUETOOTHPRESS : SI_BREAK,
                                 press ? 1.0f : 0.0f, mWindow->getModifierKeys());
   generateInputEvent(ev);
}

void WindowInputGenerator::handleWiimote(WindowId, S32, S32 state, U32 value) {
   const bool press = state == 1;
   InputEventInfo ev = makeEvent(WiimoteDeviceType, SI_WIIMOTE, value, press ? SI_WIIMOTEPRESS : SI_BREAK,
                                 press ? 1.0f : 0.0f, mWindow->getModifierKeys());
   generateInputEvent(ev);
}

// ---- key translation ----------------------------------------------------------------------------

U16 WindowInputGenerator::keyCodeFromVirtualKey(U32 vk, bool extended) {
   if (vk >= '0' && vk <= '9')
      return static_cast<U16>(KEY_0 + (vk - '0'));
   if (vk >= 'A' && vk <= 'Z')
      return static_cast<U16>(KEY_A + (vk - 'A'));
   if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
      return static_cast<U16>(KEY_NUMPAD0 + (vk - VK_NUMPAD0));
   if (vk >= VK_F1 && vk <= VK_F12)
      return static_cast<U16>(KEY_F1 + (vk - VK_F1));
   switch (vk) {
   case VK_BACK: return KEY_BACKSPACE;
   case VK_TAB: return KEY_TAB;
   case VK_RETURN: return extended ? KEY_NUMPADENTER : KEY_RETURN;
   case VK_SHIFT: return KEY_SHIFT;
   case VK_CONTROL: return KEY_CONTROL;
   case VK_MENU: return KEY_ALT;
   case VK_PAUSE: return KEY_PAUSE;
   case VK_CAPITAL: return KEY_CAPSLOCK;
   case VK_ESCAPE: return KEY_ESCAPE;
   case VK_SPACE: return KEY_SPACE;
   case VK_PRIOR: return KEY_PAGE_UP;
   case VK_NEXT: return KEY_PAGE_DOWN;
   case VK_END: return KEY_END;
   case VK_HOME: return KEY_HOME;
   case VK_LEFT: return KEY_LEFT;
   case VK_UP: return KEY_UP;
   case VK_RIGHT: return KEY_RIGHT;
   case VK_DOWN: return KEY_DOWN;
   case VK_SNAPSHOT: return KEY_PRINT;
   case VK_INSERT: return KEY_INSERT;
   case VK_DELETE: return KEY_DELETE;
   case VK_HELP: return KEY_HELP;
   case VK_MULTIPLY: return KEY_MULTIPLY;
   case VK_ADD: return KEY_ADD;
   case VK_SEPARATOR: return KEY_SEPARATOR;
   case VK_SUBTRACT: return KEY_SUBTRACT;
   case VK_DECIMAL: return KEY_DECIMAL;
   case VK_DIVIDE: return KEY_DIVIDE;
   case VK_LSHIFT: return KEY_LSHIFT;
   case VK_RSHIFT: return KEY_RSHIFT;
   case VK_LCONTROL: return KEY_LCONTROL;
   case VK_RCONTROL: return KEY_RCONTROL;
   case VK_LMENU: return KEY_LALT;
   case VK_RMENU: return KEY_RALT;
   case VK_OEM_1: return KEY_SEMICOLON;
   case VK_OEM_PLUS: return KEY_EQUALS;
   case VK_OEM_COMMA: return KEY_COMMA;
   case VK_OEM_MINUS: return KEY_MINUS;
   case VK_OEM_PERIOD: return KEY_PERIOD;
   case VK_OEM_2: return KEY_SLASH;
   case VK_OEM_3: return KEY_TILDE;
   case VK_OEM_4: return KEY_LBRACKET;
   case VK_OEM_5: return KEY_BACKSLASH;
   case VK_OEM_6: return KEY_RBRACKET;
   case VK_OEM_7: return KEY_APOSTROPHE;
   default: return KEY_NULL;
   }
}

U16 WindowInputGenerator::asciiFromKeyCode(U16 key, U32 modifier) {
   const bool shift = (modifier & SI_SHIFT) != 0;
   if (key >= KEY_A && key <= KEY_Z)
      return static_cast<U16>((shift ? 'A' : 'a') + (key - KEY_A));
   if (key >= KEY_0 && key <= KEY_9) {
      static const char shifted[] = ")!@#$%^&*(";
      return static_cast<U16>(shift ? shifted[key - KEY_0] : '0' + (key - KEY_0));
   }
   if (key >= KEY_NUMPAD0 && key < KEY_NUMPAD0 + 10)
      return static_cast<U16>('0' + (key - KEY_NUMPAD0));
   switch (key) {
   case KEY_BACKSPACE: return 8;
   case KEY_TAB: return '\t';
   case KEY_RETURN:
   case KEY_NUMPADENTER: return '\r';
   case KEY_ESCAPE: return 27;
   case KEY_SPACE: return ' ';
   case KEY_TILDE: return shift ? '~' : '`';
   case KEY_MINUS: return shift ? '_' : '-';
   case KEY_EQUALS: return shift ? '+' : '=';
   case KEY_LBRACKET: return shift ? '{' : '[';
   case KEY_RBRACKET: return shift ? '}' : ']';
   case KEY_BACKSLASH: return shift ? '|' : '\\';
   case KEY_SEMICOLON: return shift ? ':' : ';';
   case KEY_APOSTROPHE: return shift ? '"' : '\'';
   case KEY_COMMA: return shift ? '<' : ',';
   case KEY_PERIOD: return shift ? '>' : '.';
   case KEY_SLASH: return shift ? '?' : '/';
   case KEY_MULTIPLY: return '*';
   case KEY_ADD: return '+';
   case KEY_SUBTRACT: return '-';
   case KEY_DECIMAL: return '.';
   case KEY_DIVIDE: return '/';
   default: return 0;
   }
}
