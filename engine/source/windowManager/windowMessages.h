// Numbers of the window system: messages, window styles and show commands. The values are the
// customary ones, so code written against them reads the same here.
#pragma once

#include "platform/types.h"

#include <cstdint>

// ---- messages ----
constexpr U32 WM_NULL = 0x0000;
constexpr U32 WM_CREATE = 0x0001;        // sent by createWindow; a result of -1 makes it fail
constexpr U32 WM_DESTROY = 0x0002;       // sent by destroyWindow before the window goes
constexpr U32 WM_MOVE = 0x0003;          // lParam: new client origin (x, y)
constexpr U32 WM_SIZE = 0x0005;          // lParam: new client size (w, h)
constexpr U32 WM_SETFOCUS = 0x0007;      // the window became the foreground window
constexpr U32 WM_KILLFOCUS = 0x0008;     // the window stopped being the foreground window
constexpr U32 WM_SETTEXT = 0x000C;
constexpr U32 WM_CLOSE = 0x0010;         // a request; defWindowProc destroys the window
constexpr U32 WM_QUIT = 0x0012;          // posted to a thread, not to a window; wParam: exit code
constexpr U32 WM_KEYDOWN = 0x0100;
constexpr U32 WM_KEYUP = 0x0101;
constexpr U32 WM_CHAR = 0x0102;          // wParam: the UTF-16 character typed
constexpr U32 WM_SYSKEYDOWN = 0x0104;    // a key with alt held (alt itself, too)
constexpr U32 WM_SYSKEYUP = 0x0105;
constexpr U32 WM_MOUSEMOVE = 0x0200;     // lParam: client position (x low, y high); wParam: buttons
constexpr U32 WM_LBUTTONDOWN = 0x0201;
constexpr U32 WM_LBUTTONUP = 0x0202;
constexpr U32 WM_LBUTTONDBLCLK = 0x0203;
constexpr U32 WM_RBUTTONDOWN = 0x0204;
constexpr U32 WM_RBUTTONUP = 0x0205;
constexpr U32 WM_MBUTTONDOWN = 0x0207;
constexpr U32 WM_MBUTTONUP = 0x0208;
constexpr U32 WM_MOUSEWHEEL = 0x020A;    // wParam high word: signed wheel delta
constexpr U32 WM_USER = 0x0400;          // first number free for a program's own messages

// Key messages: wParam is the virtual key; lParam bit 24 marks an extended key (the keypad's
// enter), bit 30 that the key was down already (an auto-repeat).
constexpr intptr_t KF_EXTENDED_BIT = 1 << 24;
constexpr intptr_t KF_REPEAT_BIT = 1 << 30;

// ---- virtual keys ----
// Digits and letters are their ASCII capitals: '0'..'9', 'A'..'Z'.
constexpr U32 VK_BACK = 0x08;
constexpr U32 VK_TAB = 0x09;
constexpr U32 VK_RETURN = 0x0D;
constexpr U32 VK_SHIFT = 0x10;
constexpr U32 VK_CONTROL = 0x11;
constexpr U32 VK_MENU = 0x12;           // alt
constexpr U32 VK_PAUSE = 0x13;
constexpr U32 VK_CAPITAL = 0x14;
constexpr U32 VK_ESCAPE = 0x1B;
constexpr U32 VK_SPACE = 0x20;
constexpr U32 VK_PRIOR = 0x21;          // page up
constexpr U32 VK_NEXT = 0x22;           // page down
constexpr U32 VK_END = 0x23;
constexpr U32 VK_HOME = 0x24;
constexpr U32 VK_LEFT = 0x25;
constexpr U32 VK_UP = 0x26;
constexpr U32 VK_RIGHT = 0x27;
constexpr U32 VK_DOWN = 0x28;
constexpr U32 VK_SNAPSHOT = 0x2C;       // print screen
constexpr U32 VK_INSERT = 0x2D;
constexpr U32 VK_DELETE = 0x2E;
constexpr U32 VK_HELP = 0x2F;
constexpr U32 VK_NUMPAD0 = 0x60;        // VK_NUMPAD0 .. VK_NUMPAD9 are consecutive
constexpr U32 VK_NUMPAD9 = 0x69;
constexpr U32 VK_MULTIPLY = 0x6A;
constexpr U32 VK_ADD = 0x6B;
constexpr U32 VK_SEPARATOR = 0x6C;
constexpr U32 VK_SUBTRACT = 0x6D;
constexpr U32 VK_DECIMAL = 0x6E;
constexpr U32 VK_DIVIDE = 0x6F;
constexpr U32 VK_F1 = 0x70;             // VK_F1 .. VK_F12 are consecutive
constexpr U32 VK_F12 = 0x7B;
constexpr U32 VK_LSHIFT = 0xA0;
constexpr U32 VK_RSHIFT = 0xA1;
constexpr U32 VK_LCONTROL = 0xA2;
constexpr U32 VK_RCONTROL = 0xA3;
constexpr U32 VK_LMENU = 0xA4;
constexpr U32 VK_RMENU = 0xA5;
constexpr U32 VK_OEM_1 = 0xBA;          // ;
constexpr U32 VK_OEM_PLUS = 0xBB;       // =
constexpr U32 VK_OEM_COMMA = 0xBC;
constexpr U32 VK_OEM_MINUS = 0xBD;
constexpr U32 VK_OEM_PERIOD = 0xBE;
constexpr U32 VK_OEM_2 = 0xBF;          // /
constexpr U32 VK_OEM_3 = 0xC0;          // `
constexpr U32 VK_OEM_4 = 0xDB;          // [
constexpr U32 VK_OEM_5 = 0xDC;          // backslash
constexpr U32 VK_OEM_6 = 0xDD;          // ]
constexpr U32 VK_OEM_7 = 0xDE;          // '

// ---- window styles ----
constexpr U32 WS_OVERLAPPED = 0x00000000;
constexpr U32 WS_MAXIMIZEBOX = 0x00010000;
constexpr U32 WS_MINIMIZEBOX = 0x00020000;
constexpr U32 WS_THICKFRAME = 0x00040000;
constexpr U32 WS_SYSMENU = 0x00080000;
constexpr U32 WS_BORDER = 0x00800000;
constexpr U32 WS_DLGFRAME = 0x00400000;
constexpr U32 WS_CAPTION = 0x00C00000;   // WS_BORDER | WS_DLGFRAME
constexpr U32 WS_CLIPCHILDREN = 0x02000000;
constexpr U32 WS_CLIPSIBLINGS = 0x04000000;
constexpr U32 WS_VISIBLE = 0x10000000;   // shown at creation
constexpr U32 WS_CHILD = 0x40000000;     // lives inside its parent's client area
constexpr U32 WS_POPUP = 0x80000000;
constexpr U32 WS_OVERLAPPEDWINDOW =
   WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// ---- extended styles ----
constexpr U32 WS_EX_WINDOWEDGE = 0x00000100;
constexpr U32 WS_EX_APPWINDOW = 0x00040000;

// ---- show commands (showWindow) ----
constexpr S32 SW_HIDE = 0;
constexpr S32 SW_SHOWNORMAL = 1;
constexpr S32 SW_NORMAL = 1;
constexpr S32 SW_SHOWNOACTIVATE = 4;
constexpr S32 SW_SHOW = 5;
constexpr S32 SW_SHOWNA = 8;
constexpr S32 SW_SHOWDEFAULT = 10;

// ---- window data indices (getWindowLong / setWindowLong) ----
constexpr S32 GWLP_WNDPROC = -4;
constexpr S32 GWL_STYLE = -16;
constexpr S32 GWL_EXSTYLE = -20;
constexpr S32 GWLP_USERDATA = -21;

// ---- packing of message parameters ----
// Two 16-bit values in one parameter: the low word first. Coordinates are kept to their low
// 16 bits and read back as signed, so positions left of or above a window come back negative.
constexpr intptr_t MAKELPARAM(S32 low, S32 high) {
   return static_cast<intptr_t>(static_cast<U32>((static_cast<U32>(low) & 0xFFFFu) |
                                                 ((static_cast<U32>(high) & 0xFFFFu) << 16)));
}
constexpr uintptr_t MAKEWPARAM(S32 low, S32 high) { return static_cast<uintptr_t>(MAKELPARAM(low, high)); }
constexpr U16 LOWORD(uintptr_t v) { return static_cast<U16>(v & 0xFFFFu); }
constexpr U16 HIWORD(uintptr_t v) { return static_cast<U16>((v >> 16) & 0xFFFFu); }
constexpr S32 GET_X_LPARAM(intptr_t lp) { return static_cast<S16>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr S32 GET_Y_LPARAM(intptr_t lp) { return static_cast<S16>(HIWORD(static_cast<uintptr_t>(lp))); }
