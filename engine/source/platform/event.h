// The engine's input event: what a device did, as the window input generator hands it to the
// action maps and the canvas. Device types, object types and action codes keep their numbers,
// because scripts and bindings see them.
#pragma once

#include "platform/types.h"

enum InputDeviceTypes : U32 {
   UnknownDeviceType = 0,
   MouseDeviceType = 1,
   KeyboardDeviceType = 2,
   JoystickDeviceType = 3,
   GamepadDeviceType = 4,
   XInputDeviceType = 5,        // the engine's own; no action map name
   MultitouchDeviceType = 6,
   BluetoothDeviceType = 7,
   WiimoteDeviceType = 8,
   NUM_INPUT_DEVICE_TYPES
};

enum InputObjectTypes : U32 {
   SI_UNKNOWN = 0,
   SI_BUTTON = 1,
   SI_POV = 2,
   SI_KEY = 3,
   SI_AXIS = 4,
   SI_TOUCH = 5,
   SI_BLUETOOTH = 6,
   SI_WIIMOTE = 7,
};

enum InputActionType : U32 {
   SI_MAKE = 1,
   SI_BREAK = 2,
   SI_MOVE = 3,
   SI_REPEAT = 4,
   SI_TOUCHPRESS = 5,
   SI_TOUCHRELEASE = 6,
   SI_BLUETOOTHPRESS = 8,
   SI_WIIMOTEPRESS = 9,
};

// Object instances of the mouse and the touch table.
enum InputObjectInstances : U32 {
   // Keys: the character codes of the key table (KEY_*) below 256.
   KEY_NULL = 0x000,
   KEY_BACKSPACE = 0x001,
   KEY_TAB = 0x002,
   KEY_RETURN = 0x003,
   KEY_CONTROL = 0x004,
   KEY_ALT = 0x005,
   KEY_SHIFT = 0x006,
   KEY_PAUSE = 0x007,
   KEY_CAPSLOCK = 0x008,
   KEY_ESCAPE = 0x009,
   KEY_SPACE = 0x00a,
   KEY_PAGE_DOWN = 0x00b,
   KEY_PAGE_UP = 0x00c,
   KEY_END = 0x00d,
   KEY_HOME = 0x00e,
   KEY_LEFT = 0x00f,
   KEY_UP = 0x010,
   KEY_RIGHT = 0x011,
   KEY_DOWN = 0x012,
   KEY_PRINT = 0x013,
   KEY_INSERT = 0x014,
   KEY_DELETE = 0x015,
   KEY_HELP = 0x016,
   KEY_0 = 0x017,
   KEY_1 = 0x018,
   KEY_2 = 0x019,
   KEY_3 = 0x01a,
   KEY_4 = 0x01b,
   KEY_5 = 0x01c,
   KEY_6 = 0x01d,
   KEY_7 = 0x01e,
   KEY_8 = 0x01f,
   KEY_9 = 0x020,
   KEY_A = 0x021,   // KEY_A .. KEY_Z are consecutive
   KEY_Z = 0x03a,
   KEY_TILDE = 0x03b,
   KEY_MINUS = 0x03c,
   KEY_EQUALS = 0x03d,
   KEY_LBRACKET = 0x03e,
   KEY_RBRACKET = 0x03f,
   KEY_BACKSLASH = 0x040,
   KEY_SEMICOLON = 0x041,
   KEY_APOSTROPHE = 0x042,
   KEY_COMMA = 0x043,
   KEY_PERIOD = 0x044,
   KEY_SLASH = 0x045,
   KEY_NUMPAD0 = 0x046,   // KEY_NUMPAD0 .. KEY_NUMPAD9 are consecutive
   KEY_MULTIPLY = 0x050,
   KEY_ADD = 0x051,
   KEY_SEPARATOR = 0x052,
   KEY_SUBTRACT = 0x053,
   KEY_DECIMAL = 0x054,
   KEY_DIVIDE = 0x055,
   KEY_NUMPADENTER = 0x056,
   KEY_F1 = 0x057,   // KEY_F1 .. KEY_F24 are consecutive
   KEY_F12 = 0x062,
   KEY_F24 = 0x06e,
   KEY_NUMLOCK = 0x06f,
   KEY_SCROLLLOCK = 0x070,
   KEY_LCONTROL = 0x071,
   KEY_RCONTROL = 0x072,
   KEY_LALT = 0x073,
   KEY_RALT = 0x074,
   KEY_LSHIFT = 0x075,
   KEY_RSHIFT = 0x076,
   KEY_WIN_LWINDOW = 0x077,
   KEY_WIN_RWINDOW = 0x078,
   KEY_WIN_APPS = 0x079,

   KEY_BUTTON0 = 0x0102,   // mouse buttons 0 (left), 1 (right), 2 (middle), ...
   KEY_BUTTON1 = 0x0103,
   KEY_BUTTON2 = 0x0104,

   SI_XAXIS = 0x020B,   // 523
   SI_YAXIS = 0x020C,   // 524
   SI_ZAXIS = 0x020D,   // 525: the mouse wheel

   TouchEventObject = 1024,
};

// Modifier keys held when the event happened.
enum InputModifiers : U32 {
   SI_LSHIFT = 1 << 0,
   SI_RSHIFT = 1 << 1,
   SI_SHIFT = SI_LSHIFT | SI_RSHIFT,
   SI_LCTRL = 1 << 2,
   SI_RCTRL = 1 << 3,
   SI_CTRL = SI_LCTRL | SI_RCTRL,
   SI_LALT = 1 << 4,
   SI_RALT = 1 << 5,
   SI_ALT = SI_LALT | SI_RALT,
};

struct InputEventInfo {
   U32 deviceInst = 0;
   F32 fValue = 0.0f;
   U32 deviceType = UnknownDeviceType;
   U32 objType = SI_UNKNOWN;
   U32 objInst = 0;
   U32 action = 0;
   U16 ascii = 0;
   U32 modifier = 0;
};
