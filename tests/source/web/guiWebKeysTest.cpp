// The engine-to-Qt key table and the key a page is sent for an engine key event. The expected
// values are written out as numbers, so a wrong Qt name in the table shows up here.
#include "source/web/guiWebCore.h"
#include "source/web/guiWebCtrl.h"

#include "platform/event.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr S32 ShiftModifier = 0x02000000;
constexpr S32 ControlModifier = 0x04000000;
constexpr S32 AltModifier = 0x08000000;

// Every engine key that has a Qt key, by engine code.
std::map<U32, S32> expectedKeyTable() {
   std::map<U32, S32> t;
   for (U32 i = 0; i < 10; ++i) {
      t[23 + i] = 0x30 + static_cast<S32>(i);   // 0..9
      t[70 + i] = 0x30 + static_cast<S32>(i);   // numpad0..numpad9
   }
   for (U32 i = 0; i < 26; ++i)
      t[33 + i] = 0x41 + static_cast<S32>(i);   // a..z
   for (U32 i = 0; i < 24; ++i)
      t[87 + i] = 0x01000030 + static_cast<S32>(i);   // f1..f24
   const std::pair<U32, S32> named[] = {
      {1, 0x01000003},   {2, 0x01000001},   {3, 0x01000004},   {4, 0x01000021},   {113, 0x01000021},
      {114, 0x01000021}, {5, 0x01000023},   {115, 0x01000023}, {116, 0x01000023}, {6, 0x01000020},
      {117, 0x01000020}, {118, 0x01000020}, {7, 0x01000008},   {8, 0x01000024},   {9, 0x01000000},
      {10, 0x20},        {11, 0x01000017},  {12, 0x01000016},  {13, 0x01000011},  {14, 0x01000010},
      {15, 0x01000012},  {16, 0x01000013},  {17, 0x01000014},  {18, 0x01000015},  {19, 0x01000009},
      {20, 0x01000006},  {21, 0x01000007},  {22, 0x01000058},  {59, 0x7E},        {60, 0x2D},
      {83, 0x2D},        {61, 0x3D},        {62, 0x5B},        {63, 0x5D},        {64, 0x5C},
      {65, 0x3B},        {66, 0x27},        {67, 0x2C},        {68, 0x2E},        {84, 0x2E},
      {69, 0x2F},        {85, 0x2F},        {80, 0x2A},        {81, 0x2B},        {86, 0x01000005},
      {111, 0x01000025}, {112, 0x01000026},
   };
   for (const auto& [engineKey, qtKey] : named)
      t[engineKey] = qtKey;
   return t;
}

std::string hex(S32 v) {
   char buf[16];
   std::snprintf(buf, sizeof(buf), "0x%08x", static_cast<unsigned>(v));
   return buf;
}

} // namespace

TEST(GuiWebKeys, EveryEngineCodeTranslatesAsTheTableSays) {
   const std::map<U32, S32> expected = expectedKeyTable();
   ASSERT_EQ(expected.size(), 10u + 10u + 26u + 24u + 47u);
   // Beyond the keyboard too: mouse buttons, axes and the touch object have no row.
   for (U32 code = 0; code <= 0x0500; ++code) {
      SCOPED_TRACE("engine key " + std::to_string(code));
      S32 qtKey = 12345;
      const bool found = GuiWebCore::translateKey(code, qtKey);
      auto row = expected.find(code);
      if (row == expected.end()) {
         EXPECT_FALSE(found);
         EXPECT_EQ(qtKey, -1);
      } else {
         EXPECT_TRUE(found);
         EXPECT_EQ(hex(qtKey), hex(row->second));
      }
   }
   S32 qtKey = 0;
   EXPECT_FALSE(GuiWebCore::translateKey(0xFFFFFFFFu, qtKey));
   EXPECT_EQ(qtKey, -1);
}

TEST(GuiWebKeys, KeysWithoutARowAreTheOnesLeftOut) {
   for (U32 code : {U32(KEY_SEPARATOR), U32(KEY_WIN_LWINDOW), U32(KEY_WIN_RWINDOW), U32(KEY_WIN_APPS),
                    U32(KEY_BUTTON0), U32(TouchEventObject)}) {
      SCOPED_TRACE(code);
      S32 qtKey = 0;
      EXPECT_FALSE(GuiWebCore::translateKey(code, qtKey));
      EXPECT_EQ(qtKey, -1);
   }
}

// ---- the key a page is sent ---------------------------------------------------------------------------

namespace {

struct PageKeyCase {
   const char* name;
   U32 keyCode;
   U32 modifier;
   bool handled;
   S32 qtKey;
   S32 qtModifiers;
   U16 character;
};

} // namespace

TEST(GuiWebKeys, PageKeysCarryKeyModifiersAndTheTypedCharacter) {
   const PageKeyCase cases[] = {
      {"a", KEY_A, 0, true, 0x41, 0, 'a'},
      {"shift+a (left shift)", KEY_A, SI_LSHIFT, true, 0x41, ShiftModifier, 'A'},
      {"shift+a (right shift)", KEY_A, SI_RSHIFT, true, 0x41, ShiftModifier, 'A'},
      {"ctrl+c", KEY_A + 2, SI_LCTRL, true, 0x43, ControlModifier, 'c'},
      {"right ctrl+shift+z", KEY_Z, SI_RCTRL | SI_LSHIFT, true, 0x5A, ControlModifier | ShiftModifier, 'Z'},
      {"alt+f4", KEY_F1 + 3, SI_RALT, true, 0x01000033, AltModifier, 0},
      {"7", KEY_0 + 7, 0, true, 0x37, 0, '7'},
      {"shift+1", KEY_1, SI_LSHIFT, true, 0x31, ShiftModifier, '!'},
      {"numpad 5", KEY_NUMPAD0 + 5, 0, true, 0x35, 0, '5'},
      {"return", KEY_RETURN, 0, true, 0x01000004, 0, '\r'},
      {"numpad enter", KEY_NUMPADENTER, 0, true, 0x01000005, 0, '\r'},
      {"backspace", KEY_BACKSPACE, 0, true, 0x01000003, 0, 8},
      {"tab", KEY_TAB, 0, true, 0x01000001, 0, '\t'},
      {"left arrow: a key, no character", KEY_LEFT, 0, true, 0x01000012, 0, 0},
      {"shift alone", KEY_LSHIFT, SI_LSHIFT, true, 0x01000020, ShiftModifier, 0},
      {"shift+period", KEY_PERIOD, SI_LSHIFT, true, 0x2E, ShiftModifier, '>'},
      {"the numpad separator: neither a key nor a character", KEY_SEPARATOR, 0, false, -1, 0, 0},
      {"the menu key: neither", KEY_WIN_APPS, SI_LSHIFT, false, -1, 0, 0},
      {"key code 0", 0, SI_LSHIFT, false, -1, 0, 0},
   };
   for (const PageKeyCase& c : cases) {
      SCOPED_TRACE(c.name);
      GuiWebCtrl::PageKey key;
      EXPECT_EQ(GuiWebCtrl::makePageKey(c.keyCode, c.modifier, key), c.handled);
      if (!c.handled)
         continue;
      EXPECT_EQ(hex(key.qtKey), hex(c.qtKey));
      EXPECT_EQ(hex(key.qtModifiers), hex(c.qtModifiers));
      EXPECT_EQ(key.character, c.character);
   }
}

TEST(GuiWebKeys, AKeyWithOnlyACharacterGoesWithoutAQtKey) {
   // No key of the engine's US table types a character without having a row, so the character
   // is given here as another layout would give it (the key next to left shift on many keyboards).
   GuiWebCtrl::PageKey key;
   ASSERT_TRUE(GuiWebCtrl::makePageKey(KEY_WIN_RWINDOW, SI_LSHIFT, U16('>'), key));
   EXPECT_EQ(key.qtKey, -1);
   EXPECT_EQ(hex(key.qtModifiers), hex(ShiftModifier));
   EXPECT_EQ(key.character, U16('>'));

   EXPECT_FALSE(GuiWebCtrl::makePageKey(KEY_WIN_RWINDOW, 0, U16(0), key));
   // A character never stands in for a key code of 0.
   EXPECT_FALSE(GuiWebCtrl::makePageKey(0, 0, U16('x'), key));
}
