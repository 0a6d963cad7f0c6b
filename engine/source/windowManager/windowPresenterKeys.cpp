#include "windowManager/windowPresenter.h"

#include "windowManager/windowMessages.h"

#include <SDL2/SDL_scancode.h>

namespace {

struct KeyEntry {
   SDL_Scancode scancode;
   U32 virtualKey;
   bool extended;
};

// The keys whose codes do not follow from a run of letters, digits or function keys. The
// right-hand control and alt and the keypad's Enter are "extended", as the window messages of
// that keyboard say; the side-specific modifier codes let the engine tell left from right.
constexpr KeyEntry KeyTable[] = {
   {SDL_SCANCODE_RETURN, VK_RETURN, false},
   {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
   {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
   {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
   {SDL_SCANCODE_TAB, VK_TAB, false},
   {SDL_SCANCODE_SPACE, VK_SPACE, false},
   {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
   {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
   {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
   {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
   {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
   {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
   {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
   {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
   {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
   {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
   {SDL_SCANCODE_SLASH, VK_OEM_2, false},
   {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
   {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, false},
   {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
   {SDL_SCANCODE_INSERT, VK_INSERT, false},
   {SDL_SCANCODE_HOME, VK_HOME, false},
   {SDL_SCANCODE_PAGEUP, VK_PRIOR, false},
   {SDL_SCANCODE_DELETE, VK_DELETE, false},
   {SDL_SCANCODE_END, VK_END, false},
   {SDL_SCANCODE_PAGEDOWN, VK_NEXT, false},
   {SDL_SCANCODE_RIGHT, VK_RIGHT, false},
   {SDL_SCANCODE_LEFT, VK_LEFT, false},
   {SDL_SCANCODE_DOWN, VK_DOWN, false},
   {SDL_SCANCODE_UP, VK_UP, false},
   {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, false},
   {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
   {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
   {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
   {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
   {SDL_SCANCODE_KP_0, VK_NUMPAD0, false},
   {SDL_SCANCODE_HELP, VK_HELP, false},
   {SDL_SCANCODE_LCTRL, VK_LCONTROL, false},
   {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false},
   {SDL_SCANCODE_LALT, VK_LMENU, false},
   {SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
   {SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},
   {SDL_SCANCODE_RALT, VK_RMENU, true},
};

} // namespace

namespace WindowPresenter {

bool virtualKeyFromScancode(S32 scancode, U32& virtualKey, bool& extended) {
   extended = false;
   // Letters, digits, function keys and the keypad's digits come in runs on both sides.
   if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
      virtualKey = 'A' + static_cast<U32>(scancode - SDL_SCANCODE_A);
      return true;
   }
   // The digit row runs 1..9 then 0.
   if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
      virtualKey = '1' + static_cast<U32>(scancode - SDL_SCANCODE_1);
      return true;
   }
   if (scancode == SDL_SCANCODE_0) {
      virtualKey = '0';
      return true;
   }
   if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
      virtualKey = VK_F1 + static_cast<U32>(scancode - SDL_SCANCODE_F1);
      return true;
   }
   // The keypad's digits also run 1..9 then 0.
   if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
      virtualKey = VK_NUMPAD0 + 1 + static_cast<U32>(scancode - SDL_SCANCODE_KP_1);
      return true;
   }
   for (const KeyEntry& e : KeyTable) {
      if (e.scancode == scancode) {
         virtualKey = e.virtualKey;
         extended = e.extended;
         return true;
      }
   }
   return false;
}

} // namespace WindowPresenter
