// Helpers for GUI tests: a canvas per test on the test clock, input events made the way the
// window input generator makes them, and a control that records what reached it.
#pragma once

#include "gui/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "support/engineTestSupport.h"

#include <string>
#include <vector>

// Records every input callback it gets as a short line ("down 150,150 x1", "enter", ...).
class GuiRecorderCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   std::vector<std::string> events;
   bool takeKeys = false;           // onKeyDown/Up answer true
   bool takeGamepad = false;        // onGamepadButtonDown/Up answer true
   bool takeInputEvents = false;    // onInputEvent answers true
   bool lockOnDown = false;         // mouseLock on a press, unlock on the release

   void clearEvents() { events.clear(); }
   bool saw(const std::string& prefix) const;
   size_t count(const std::string& prefix) const;

   bool onInputEvent(const InputEventInfo& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onMouseRepeat(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   bool onMouseWheelUp(const GuiEvent& event) override;
   bool onMouseWheelDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   bool onKeyUp(const GuiEvent& event) override;
   bool onGamepadButtonDown(const GuiEvent& event) override;
   bool onGamepadButtonUp(const GuiEvent& event) override;
   void onLoseFirstResponder() override;
   void onGainFirstResponder() override;

   DECLARE_CONOBJECT(GuiRecorderCtrl);
};

class GuiTest : public EngineTest {
protected:
   // The test clock starts here, far from 0 so "long ago" is representable.
   static constexpr U32 StartMs = 1000000;

   void SetUp() override;
   void TearDown() override;

   // Registers `ctrl` (named when `name` is given) and returns it.
   template <class T> T* make(T* ctrl, const char* name = nullptr, const char* profile = nullptr) {
      if (profile)
         ctrl->setProfileByName(profile);
      bool ok = name ? ctrl->registerObject(name) : ctrl->registerObject();
      EXPECT_TRUE(ok);
      return ctrl;
   }
   GuiRecorderCtrl* recorder(GuiControl* parent, Point2I pos, Point2I ext, const char* name = nullptr);
   // A content screen of the canvas's size, set as its content.
   GuiControl* makeScreen(const char* name = "TestScreen");

   // Input as the window input generator delivers it to the canvas.
   bool send(InputEventInfo ev) { return canvas->processInputEvent(ev); }
   static InputEventInfo axis(U32 inst, U32 action, F32 value);
   static InputEventInfo button(U32 inst, bool down);
   static InputEventInfo touchEvent(bool press, U32 objType = SI_TOUCH, U32 objInst = TouchEventObject);
   static InputEventInfo key(U32 keyCode, U32 action, U32 modifier = 0, U16 ascii = 0);
   // Absolute cursor position (both axes), then a press and a release of the left button.
   void moveTo(S32 x, S32 y);
   void click(S32 x, S32 y);
   void tap(S32 x, S32 y);   // the same with a touch

   // The window's pixel after the last frame, as 0x00RRGGBB.
   U32 windowPixel(S32 x, S32 y);

   GuiCanvas* canvas = nullptr;
};

// 0x00RRGGBB of an opaque colour.
constexpr U32 rgb(U8 r, U8 g, U8 b) { return (U32(r) << 16) | (U32(g) << 8) | U32(b); }
