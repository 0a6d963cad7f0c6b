// The engine's key codes as Qt key codes, for the keys a web page is sent. Keys without a Qt
// counterpart here (the numpad separator, the window and menu keys, mouse buttons, ...) have no
// row: the control then sends only the character a key types, if any.
#include "source/web/guiWebCore.h"

#include "platform/event.h"

#include <Qt>

#include <array>

namespace {

// Engine key codes below this bound can have a row; everything from the window keys up has none.
constexpr U32 KeyTableSize = KEY_WIN_LWINDOW;
constexpr S32 NoKey = -1;

struct NamedKey {
   U32 engineKey;
   S32 qtKey;
};

// ORDER: rows by engine code, as the engine's key name table lists them.
constexpr NamedKey NamedKeys[] = {
   {KEY_BACKSPACE, Qt::Key_Backspace},
   {KEY_TAB, Qt::Key_Tab},
   {KEY_RETURN, Qt::Key_Return},
   {KEY_CONTROL, Qt::Key_Control},
   {KEY_ALT, Qt::Key_Alt},
   {KEY_SHIFT, Qt::Key_Shift},
   {KEY_PAUSE, Qt::Key_Pause},
   {KEY_CAPSLOCK, Qt::Key_CapsLock},
   {KEY_ESCAPE, Qt::Key_Escape},
   {KEY_SPACE, Qt::Key_Space},
   {KEY_PAGE_DOWN, Qt::Key_PageDown},
   {KEY_PAGE_UP, Qt::Key_PageUp},
   {KEY_END, Qt::Key_End},
   {KEY_HOME, Qt::Key_Home},
   {KEY_LEFT, Qt::Key_Left},
   {KEY_UP, Qt::Key_Up},
   {KEY_RIGHT, Qt::Key_Right},
   {KEY_DOWN, Qt::Key_Down},
   {KEY_PRINT, Qt::Key_Print},
   {KEY_INSERT, Qt::Key_Insert},
   {KEY_DELETE, Qt::Key_Delete},
   {KEY_HELP, Qt::Key_Help},
   {KEY_TILDE, Qt::Key_AsciiTilde},
   {KEY_MINUS, Qt::Key_Minus},
   {KEY_EQUALS, Qt::Key_Equal},
   {KEY_LBRACKET, Qt::Key_BracketLeft},
   {KEY_RBRACKET, Qt::Key_BracketRight},
   {KEY_BACKSLASH, Qt::Key_Backslash},
   {KEY_SEMICOLON, Qt::Key_Semicolon},
   {KEY_APOSTROPHE, Qt::Key_Apostrophe},
   {KEY_COMMA, Qt::Key_Comma},
   {KEY_PERIOD, Qt::Key_Period},
   {KEY_SLASH, Qt::Key_Slash},
   {KEY_MULTIPLY, Qt::Key_Asterisk},
   {KEY_ADD, Qt::Key_Plus},
   {KEY_SUBTRACT, Qt::Key_Minus},
   {KEY_DECIMAL, Qt::Key_Period},
   {KEY_DIVIDE, Qt::Key_Slash},
   {KEY_NUMPADENTER, Qt::Key_Enter},
   {KEY_NUMLOCK, Qt::Key_NumLock},
   {KEY_SCROLLLOCK, Qt::Key_ScrollLock},
   {KEY_LCONTROL, Qt::Key_Control},
   {KEY_RCONTROL, Qt::Key_Control},
   {KEY_LALT, Qt::Key_Alt},
   {KEY_RALT, Qt::Key_Alt},
   {KEY_LSHIFT, Qt::Key_Shift},
   {KEY_RSHIFT, Qt::Key_Shift},
};

// The digit, letter and function keys come in runs that map onto Qt's runs one to one.
struct KeyRun {
   U32 firstEngineKey;
   U32 count;
   S32 firstQtKey;
};

constexpr KeyRun KeyRuns[] = {
   {KEY_0, 10, Qt::Key_0},
   {KEY_NUMPAD0, 10, Qt::Key_0},   // the keypad digits type the same digits
   {KEY_A, 26, Qt::Key_A},
   {KEY_F1, 24, Qt::Key_F1},
};

constexpr std::array<S32, KeyTableSize> buildKeyTable() {
   std::array<S32, KeyTableSize> table{};
   for (S32& k : table)
      k = NoKey;
   for (const KeyRun& run : KeyRuns)
      for (U32 i = 0; i < run.count; ++i)
         table[run.firstEngineKey + i] = run.firstQtKey + static_cast<S32>(i);
   for (const NamedKey& named : NamedKeys)
      table[named.engineKey] = named.qtKey;
   return table;
}

constexpr std::array<S32, KeyTableSize> KeyTable = buildKeyTable();

static_assert(KeyTable[KEY_NULL] == NoKey, "code 0 is no key");
static_assert(KeyTable[KEY_SEPARATOR] == NoKey, "the numpad separator has no Qt key");
static_assert(KeyTable[KEY_Z] == Qt::Key_Z && KeyTable[KEY_F24] == Qt::Key_F24, "runs end where the keys end");

} // namespace

bool GuiWebCore::translateKey(U32 engineKey, S32& qtKey) {
   qtKey = NoKey;
   if (engineKey < 1 || engineKey >= KeyTableSize)
      return false;
   qtKey = KeyTable[engineKey];
   return qtKey != NoKey;
}
