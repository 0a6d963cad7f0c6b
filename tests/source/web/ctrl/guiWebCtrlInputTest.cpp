// Mouse and keyboard from the canvas to a real page: the page's own scripts record what reached
// them, and the test reads it back through getResult().
#include "guiWebCtrlTestSupport.h"

#include "windowManager/platformWindow.h"
#include "windowManager/windowSystem.h"

#include <gtest/gtest.h>

namespace {

// The page's control stands at (100, 50) on the canvas, so page pixel (x, y) is canvas (100+x, 50+y).
constexpr S32 PageX = 100;
constexpr S32 PageY = 50;

} // namespace

// A parent that records the keys its web control passes on.
class WebKeyParentCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   std::vector<U32> keysDown;
   bool onKeyDown(const GuiEvent& event) override {
      keysDown.push_back(event.keyCode);
      return true;
   }
   DECLARE_CONOBJECT(WebKeyParentCtrl);
};
IMPLEMENT_CONOBJECT(WebKeyParentCtrl);

class WebCtrlInput : public WebCtrlTest {
protected:
   GuiWebCtrl* openPage(const char* page, const char* profile = "WebKeyProfile", const std::string& ready = "") {
      GuiWebCtrl* ctrl = addWebCtrl(std::string("profile = \"") + profile + "\"; position = \"100 50\"; extent = \"400 300\"; url = \"file:///" + page + "\";");
      EXPECT_NE(ctrl, nullptr);
      if (ctrl) {
         EXPECT_TRUE(waitForPage(ctrl, ready)) << ctrl->getJavaScriptValue();
      }
      return ctrl;
   }
   bool resultBecomes(GuiWebCtrl* ctrl, const std::string& expected) {
      return framesUntil([&] { return ctrl->getJavaScriptValue() == expected; });
   }
};

// ---- mouse ------------------------------------------------------------------------------------------------

TEST_F(WebCtrlInput, AClickAtControlCoordinatesPressesThePageButton) {
   GuiWebCtrl* ctrl = openPage("click.html", "WebKeyProfile", "|none");
   ASSERT_NE(ctrl, nullptr);
   click(PageX + 60, PageY + 40);
   EXPECT_TRUE(resultBecomes(ctrl, "down 0 60,40;up 0 60,40;pressed|move 0 60,40")) << ctrl->getJavaScriptValue();
}

TEST_F(WebCtrlInput, RightAndMiddleClicksAreNotForwarded) {
   GuiWebCtrl* ctrl = openPage("click.html", "WebKeyProfile", "|none");
   ASSERT_NE(ctrl, nullptr);
   click(PageX + 60, PageY + 40, KEY_BUTTON1);
   click(PageX + 61, PageY + 41, KEY_BUTTON2);
   // A left click afterwards shows what got through before it.
   click(PageX + 62, PageY + 42);
   EXPECT_TRUE(resultBecomes(ctrl, "down 0 62,42;up 0 62,42;pressed|move 0 62,42")) << ctrl->getJavaScriptValue();
}

TEST_F(WebCtrlInput, ADragIsSentAsMovesWithNoButtonHeld) {
   GuiWebCtrl* ctrl = openPage("click.html", "WebKeyProfile", "|none");
   ASSERT_NE(ctrl, nullptr);
   moveTo(PageX + 60, PageY + 40);
   press();
   moveTo(PageX + 200, PageY + 120);
   moveTo(PageX + 300, PageY + 200);
   // The press and the moves so far must have arrived before the release is sent.
   ASSERT_TRUE(resultBecomes(ctrl, "down 0 60,40|move 0 300,200")) << ctrl->getJavaScriptValue();
   release();
   EXPECT_TRUE(resultBecomes(ctrl, "down 0 60,40;up 0 300,200|move 0 300,200")) << ctrl->getJavaScriptValue();
}

TEST_F(WebCtrlInput, AMouseDownTakesTheKeyboardWhenTheProfileAllows) {
   GuiWebCtrl* ctrl = openPage("click.html", "WebKeyProfile", "|none");
   ASSERT_NE(ctrl, nullptr);
   EXPECT_FALSE(canvas->isKeyboardTranslationEnabled());
   click(PageX + 300, PageY + 250);
   EXPECT_EQ(canvas->getFirstResponder(), ctrl);
   EXPECT_TRUE(canvas->isKeyboardTranslationEnabled());
   EXPECT_FALSE(canvas->getNativeAcceleratorsEnabled());

   // Giving the keyboard to nobody turns both back.
   canvas->setFirstResponder(nullptr);
   EXPECT_FALSE(canvas->isKeyboardTranslationEnabled());
   EXPECT_TRUE(canvas->getNativeAcceleratorsEnabled());
}

TEST_F(WebCtrlInput, AProfileWithoutKeyFocusGetsClicksButNotTheKeyboard) {
   GuiWebCtrl* ctrl = openPage("click.html", "WebNoKeyProfile", "|none");
   ASSERT_NE(ctrl, nullptr);
   click(PageX + 60, PageY + 40);
   EXPECT_TRUE(resultBecomes(ctrl, "down 0 60,40;up 0 60,40;pressed|move 0 60,40")) << ctrl->getJavaScriptValue();
   EXPECT_EQ(canvas->getFirstResponder(), nullptr);
   EXPECT_FALSE(canvas->isKeyboardTranslationEnabled());
}

// ---- keyboard ---------------------------------------------------------------------------------------------

namespace {

struct KeyStroke {
   U32 keyCode;
   U32 modifier = 0;
};

struct KeyCase {
   const char* name;
   std::vector<KeyStroke> keys;
   const char* result;   // first field | second field | focused element | key codes so far
};

} // namespace

TEST_F(WebCtrlInput, TypedKeysLandInTheFocusedTextField) {
   GuiWebCtrl* ctrl = openPage("keys.html", "WebKeyProfile", "||none|");
   ASSERT_NE(ctrl, nullptr);
   click(PageX + 50, PageY + 25);   // into the first field
   ASSERT_TRUE(resultBecomes(ctrl, "||first|")) << ctrl->getJavaScriptValue();
   ASSERT_EQ(canvas->getFirstResponder(), ctrl);

   // Each case types on from where the one before left off.
   const KeyCase cases[] = {
      {"a letter", {{KEY_A}}, "a||first|65"},
      {"shift held around a letter", {{KEY_LSHIFT, SI_LSHIFT}, {KEY_A + 1, SI_LSHIFT}}, "aB||first|65,16,66"},
      {"a digit", {{KEY_1}}, "aB1||first|65,16,66,49"},
      {"a shifted digit", {{KEY_2, SI_RSHIFT}}, "aB1@||first|65,16,66,49,50"},
      {"a keypad digit", {{KEY_NUMPAD0 + 7}}, "aB1@7||first|65,16,66,49,50,55"},
      {"backspace", {{KEY_BACKSPACE}}, "aB1@||first|65,16,66,49,50,55,8"},
      {"left twice, then a letter", {{KEY_LEFT}, {KEY_LEFT}, {KEY_A + 23}}, "aBx1@||first|65,16,66,49,50,55,8,37,37,88"},
      {"right to the end, then a letter",
       {{KEY_RIGHT}, {KEY_RIGHT}, {KEY_RIGHT}, {KEY_A + 25}},
       "aBx1@z||first|65,16,66,49,50,55,8,37,37,88,39,39,39,90"},
      {"enter leaves the text alone", {{KEY_RETURN}}, "aBx1@z||first|65,16,66,49,50,55,8,37,37,88,39,39,39,90,13"},
      {"tab moves to the next field", {{KEY_TAB}}, "aBx1@z||second|65,16,66,49,50,55,8,37,37,88,39,39,39,90,13,9"},
      {"typing goes on in the next field",
       {{KEY_A + 16}, {KEY_SPACE}, {KEY_0}},
       "aBx1@z|q 0|second|65,16,66,49,50,55,8,37,37,88,39,39,39,90,13,9,81,32,48"},
      {"up goes to the start of a one-line field", {{KEY_UP}, {KEY_A + 10}},
       "aBx1@z|kq 0|second|65,16,66,49,50,55,8,37,37,88,39,39,39,90,13,9,81,32,48,38,75"},
      {"down goes to its end", {{KEY_DOWN}, {KEY_A + 9}},
       "aBx1@z|kq 0j|second|65,16,66,49,50,55,8,37,37,88,39,39,39,90,13,9,81,32,48,38,75,40,74"},
   };
   for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.name);
      for (const KeyStroke& k : c.keys)
         EXPECT_TRUE(typeKey(k.keyCode, k.modifier)) << k.keyCode;
      EXPECT_TRUE(resultBecomes(ctrl, c.result)) << ctrl->getJavaScriptValue();
   }
}

TEST_F(WebCtrlInput, KeysAreForwardedOnlyWhileTheControlIsActive) {
   GuiWebCtrl* ctrl = openPage("keys.html", "WebKeyProfile", "||none|");
   ASSERT_NE(ctrl, nullptr);
   click(PageX + 50, PageY + 25);
   ASSERT_TRUE(resultBecomes(ctrl, "||first|"));
   ctrl->setActive(false);
   EXPECT_FALSE(typeKey(KEY_A));
   ctrl->setActive(true);
   EXPECT_TRUE(typeKey(KEY_A + 1));
   EXPECT_TRUE(resultBecomes(ctrl, "b||first|66")) << ctrl->getJavaScriptValue();
}

TEST_F(WebCtrlInput, AKeyThePageCannotTakeGoesToTheParent) {
   auto* parent = new WebKeyParentCtrl;
   parent->resize(Point2I(0, 0), Point2I(800, 600));
   ASSERT_TRUE(parent->registerObject("KeyParent"));
   screen->addObject(parent);
   auto* ctrl = new GuiWebCtrl;
   ctrl->setProfileByName("WebKeyProfile");
   ctrl->resize(Point2I(PageX, PageY), Point2I(400, 300));
   ctrl->setURL("file:///keys.html");
   ASSERT_TRUE(ctrl->registerObject("Page"));
   parent->addObject(ctrl);
   ASSERT_TRUE(waitForPage(ctrl, "||none|"));
   click(PageX + 50, PageY + 25);
   ASSERT_EQ(canvas->getFirstResponder(), ctrl);

   EXPECT_TRUE(typeKey(KEY_WIN_APPS));    // neither a Qt key nor a character: the parent takes it
   EXPECT_TRUE(typeKey(KEY_SEPARATOR));
   EXPECT_TRUE(typeKey(KEY_A + 2));       // the page's
   EXPECT_EQ(parent->keysDown, (std::vector<U32>{KEY_WIN_APPS, KEY_SEPARATOR}));
   EXPECT_TRUE(resultBecomes(ctrl, "c||first|67")) << ctrl->getJavaScriptValue();
}

// ---- native mode --------------------------------------------------------------------------------------------

namespace {

// The page window of a native control: a child of the canvas's window of the page windows' class.
// Handles are never reused, so the newest ones are searched.
WindowHandle findPageWindow(WindowHandle gameWindow) {
   for (WindowHandle h = gameWindow + 1; h < gameWindow + 1000; ++h)
      if (WindowSystem::isWindow(h) && WindowSystem::getParent(h) == gameWindow &&
          WindowSystem::getClassName(h) == "GuiWebView")
         return h;
   return 0;
}

// Where a child window stands in its parent.
std::string placeOf(WindowHandle child) {
   WindowRect r, parent;
   if (!WindowSystem::getWindowRect(child, r) || !WindowSystem::getWindowRect(WindowSystem::getParent(child), parent))
      return "none";
   return std::to_string(r.left - parent.left) + "," + std::to_string(r.top - parent.top) + " " +
          std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// A left click as the window system delivers it to the page's own window.
void clickWindow(WindowHandle window, S32 x, S32 y) {
   constexpr uintptr_t LeftButtonHeld = 0x0001;
   WindowSystem::postMessage(window, WM_LBUTTONDOWN, LeftButtonHeld, MAKELPARAM(x, y));
   WindowSystem::postMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

} // namespace

TEST_F(WebCtrlInput, ANativePageWindowFollowsTheControlEveryFrame) {
   GuiWebCtrl* ctrl = addWebCtrl("renderMode = \"native\"; position = \"100 100\"; extent = \"200 100\"; "
                                 "url = \"file:///white.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl));
   const WindowHandle page = findPageWindow(canvas->getPlatformWindow()->getHandle());
   ASSERT_NE(page, 0u);
   ASSERT_TRUE(framesUntil([&] { return placeOf(page) == "100,100 200x100"; })) << placeOf(page);
   ctrl->resize(Point2I(150, 120), Point2I(300, 80));
   EXPECT_TRUE(framesUntil([&] { return placeOf(page) == "150,120 300x80"; })) << placeOf(page);
}

TEST_F(WebCtrlInput, AClickOnTheNativePageWindowGivesTheControlTheKeyboard) {
   GuiWebCtrl* ctrl = addWebCtrl("renderMode = \"native\"; profile = \"WebKeyProfile\"; position = \"100 50\"; "
                                 "extent = \"400 300\"; url = \"file:///keys.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl, "||none|"));
   const WindowHandle page = findPageWindow(canvas->getPlatformWindow()->getHandle());
   ASSERT_NE(page, 0u);
   ASSERT_EQ(canvas->getFirstResponder(), nullptr);

   clickWindow(page, 50, 25);   // into the first field, straight to the page
   ASSERT_TRUE(framesUntil([&] { return canvas->getFirstResponder() == ctrl; }));
   EXPECT_TRUE(canvas->isKeyboardTranslationEnabled());
   EXPECT_TRUE(typeKey(KEY_A + 7));
   EXPECT_TRUE(resultBecomes(ctrl, "h||first|72")) << ctrl->getJavaScriptValue();
}

TEST_F(WebCtrlInput, ANativeClickLeavesTheKeyboardAloneWhenTheProfileRefusesIt) {
   GuiWebCtrl* ctrl = addWebCtrl("renderMode = \"native\"; profile = \"WebNoKeyProfile\"; position = \"100 50\"; "
                                 "extent = \"400 300\"; url = \"file:///keys.html\";");
   ASSERT_NE(ctrl, nullptr);
   ASSERT_TRUE(waitForPage(ctrl, "||none|"));
   const WindowHandle page = findPageWindow(canvas->getPlatformWindow()->getHandle());
   ASSERT_NE(page, 0u);
   clickWindow(page, 50, 25);
   // The page itself has the click (its field has the focus); the game's keyboard stays where it was.
   ASSERT_TRUE(resultBecomes(ctrl, "||first|")) << ctrl->getJavaScriptValue();
   for (int i = 0; i < 10; ++i)
      frame();
   EXPECT_EQ(canvas->getFirstResponder(), nullptr);
   EXPECT_FALSE(canvas->isKeyboardTranslationEnabled());
}
