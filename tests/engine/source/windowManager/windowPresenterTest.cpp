/*
 * Checks three things a window presenter offers: turning mode text into a video mode, mapping SDL
 * keys to engine keys, and staying idle when no window is asked for. Mode text is tried both
 * directly through the parser and through the console preference read at startup, where a refusal
 * must end in a logged fallback. Keys go through two conversions in a row, scancode to virtual key
 * and virtual key to engine key, so the tables on both sides have to agree.
 */
#include "windowManager/windowPresenter.h"

#include "platform/event.h"
#include "windowManager/windowInputGenerator.h"

#include "support/engineTestSupport.h"

#include <SDL2/SDL_keyboard.h>

TEST(WindowPresenterModes, ModeTextsAreReadOrRefusedWithAReason) {
   struct Case {
      const char* text;
      bool ok;
      S32 width, height;
      bool fullScreen;
      U32 bitDepth;
      const char* reason;   // a fragment of the refusal
   };
   // The two overlong widths fail for different reasons: 99999999999 still fits in 64 bits and is
   // refused by the range check, while the 21-digit one does not fit and is refused as no whole
   // number. The fifth word is accepted when numeric (75) and refused when it is text ("fast").
   // Missing words fall back to windowed and 32 bits.
   const Case cases[] = {
      {"1024 768", true, 1024, 768, false, 32, ""},
      {"800 600 true 16", true, 800, 600, true, 16, ""},
      {"1920 1080 1 24 75", true, 1920, 1080, true, 24, ""},
      {"  640   480  false  ", true, 640, 480, false, 32, ""},
      {"1024", false, 0, 0, false, 0, "width and a height"},
      {"", false, 0, 0, false, 0, "width and a height"},
      {"wide 768", false, 0, 0, false, 0, "whole numbers"},
      {"1024.5 768", false, 0, 0, false, 0, "whole numbers"},
      {"0 768", false, 0, 0, false, 0, "1 to 16384"},
      {"-5 768", false, 0, 0, false, 0, "1 to 16384"},
      {"99999999999 768", false, 0, 0, false, 0, "1 to 16384"},
      {"999999999999999999999 768", false, 0, 0, false, 0, "whole numbers"},
      {"20000 768", false, 0, 0, false, 0, "1 to 16384"},
      {"1024 768 false 12", false, 0, 0, false, 0, "bit depth"},
      {"1024 768 false 32 fast", false, 0, 0, false, 0, "refresh rate"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      // Starts from odd values, 1 and 2, that no case in the table yields, so a refusal that still
      // wrote to the mode would show up.
      VideoMode mode;
      mode.width = 1;
      mode.height = 2;
      std::string why;
      EXPECT_EQ(WindowPresenter::parseVideoMode(c.text, mode, &why), c.ok);
      if (c.ok) {
         EXPECT_EQ(mode.width, c.width);
         EXPECT_EQ(mode.height, c.height);
         EXPECT_EQ(mode.fullScreen, c.fullScreen);
         EXPECT_EQ(mode.bitDepth, c.bitDepth);
      } else {
         EXPECT_NE(why.find(c.reason), std::string::npos) << why;
         EXPECT_EQ(mode.width, 1) << "a refused text leaves the mode alone";
         EXPECT_EQ(mode.height, 2);
      }
   }
}

class WindowPresenterStartup : public EngineTest {};

TEST_F(WindowPresenterStartup, TheModePreferenceSizesTheGameWindowAndABadOneIsReported) {
   Con::setVariable("pref::Video::mode", "800 600 true 32");
   VideoMode mode = WindowPresenter::getStartupVideoMode();
   EXPECT_EQ(mode.width, 800);
   EXPECT_EQ(mode.height, 600);
   EXPECT_TRUE(mode.fullScreen);

   // Capturing starts after the good mode was read, so the text searched below comes from the bad
   // one.
   LogCapture log;
   Con::setVariable("pref::Video::mode", "big");
   mode = WindowPresenter::getStartupVideoMode();
   EXPECT_EQ(mode.width, 1024);
   EXPECT_EQ(mode.height, 768);
   EXPECT_TRUE(log.contains("$pref::Video::mode \"big\" is not a video mode (it needs at least a width and a height); "
                            "using 1024 x 768."))
      << log.text();
   // Clears the unusable text so that it is not left behind for whatever reads the preference
   // next.
   Con::setVariable("pref::Video::mode", "");
}

TEST(WindowPresenterKeys, RealKeysBecomeTheEngineKeysOfTheirWindowMessages) {
   struct Case {
      S32 scancode;
      U16 engineKey;
   };
   const Case cases[] = {
      {SDL_SCANCODE_A, KEY_A},          {SDL_SCANCODE_Z, KEY_Z},
      {SDL_SCANCODE_1, KEY_1},          {SDL_SCANCODE_9, KEY_9},
      {SDL_SCANCODE_0, KEY_0},          {SDL_SCANCODE_F1, KEY_F1},
      {SDL_SCANCODE_F12, KEY_F12},      {SDL_SCANCODE_KP_1, static_cast<U16>(KEY_NUMPAD0 + 1)},
      {SDL_SCANCODE_KP_9, static_cast<U16>(KEY_NUMPAD0 + 9)}, {SDL_SCANCODE_KP_0, KEY_NUMPAD0},
      {SDL_SCANCODE_RETURN, KEY_RETURN}, {SDL_SCANCODE_KP_ENTER, KEY_NUMPADENTER},
      {SDL_SCANCODE_ESCAPE, KEY_ESCAPE}, {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},
      {SDL_SCANCODE_TAB, KEY_TAB},      {SDL_SCANCODE_SPACE, KEY_SPACE},
      {SDL_SCANCODE_LSHIFT, KEY_LSHIFT}, {SDL_SCANCODE_RSHIFT, KEY_RSHIFT},
      {SDL_SCANCODE_LCTRL, KEY_LCONTROL}, {SDL_SCANCODE_RCTRL, KEY_RCONTROL},
      {SDL_SCANCODE_LALT, KEY_LALT},    {SDL_SCANCODE_RALT, KEY_RALT},
      {SDL_SCANCODE_LEFT, KEY_LEFT},    {SDL_SCANCODE_PAGEDOWN, KEY_PAGE_DOWN},
      {SDL_SCANCODE_DELETE, KEY_DELETE}, {SDL_SCANCODE_GRAVE, KEY_TILDE},
      {SDL_SCANCODE_LEFTBRACKET, KEY_LBRACKET}, {SDL_SCANCODE_SLASH, KEY_SLASH},
      {SDL_SCANCODE_KP_PLUS, KEY_ADD},  {SDL_SCANCODE_KP_PERIOD, KEY_DECIMAL},
   };
   // The extended flag travels with the virtual key because Windows gives some pairs of keys one
   // code: Return and keypad Enter share theirs, and the flag alone tells them apart.
   for (const Case& c : cases) {
      SCOPED_TRACE(SDL_GetScancodeName(static_cast<SDL_Scancode>(c.scancode)));
      U32 vk = 0;
      bool extended = false;
      // Stops at a failed first step, since the second would then be judged on a key that was not
      // set.
      ASSERT_TRUE(WindowPresenter::virtualKeyFromScancode(c.scancode, vk, extended));
      EXPECT_EQ(WindowInputGenerator::keyCodeFromVirtualKey(vk, extended), c.engineKey);
   }
   U32 vk = 0;
   bool extended = false;
   // Covers a real key without a mapping as well as numbers at the edge: 511 is the last slot of
   // SDL's scancode range and -1 lies below it.
   for (S32 unknown : {static_cast<S32>(SDL_SCANCODE_UNKNOWN), static_cast<S32>(SDL_SCANCODE_AUDIOPLAY), 511, -1})
      EXPECT_FALSE(WindowPresenter::virtualKeyFromScancode(unknown, vk, extended)) << unknown;
}

TEST(WindowPresenterIdle, WithoutARequestNothingOpens) {
   // The presenter is driven through static functions, so the request is withdrawn explicitly
   // instead of trusting the state it starts in.
   WindowPresenter::setRequested(false);
   WindowPresenter::pumpEvents();
   WindowPresenter::presentFrame();
   EXPECT_FALSE(WindowPresenter::isShowing());
   EXPECT_EQ(WindowPresenter::getPresentedFrameCount(), 0u);
   // Shutting down must also work when no window was opened.
   WindowPresenter::shutdown();
}
