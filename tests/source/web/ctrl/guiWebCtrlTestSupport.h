// Helpers for tests of GuiWebCtrl against the real web core: one web core for the whole test
// process (Qt allows one application object per process), the fixture pages of pages/ as the
// current folder (so "file:///page.html" names them), a local python http.server on them, a
// canvas per test, frames run as the main loop runs them, and input as the window delivers it.
#pragma once

#include "gui/guiCanvas.h"
#include "platform/event.h"
#include "source/web/guiWebCtrl.h"
#include "support/engineTestSupport.h"

#include <chrono>
#include <functional>
#include <string>

// The folder of the fixture pages.
std::string webPagesDir();
// "http://127.0.0.1:<port>/" of a python http.server on webPagesDir(), started on first use and
// stopped at exit; "" when it could not be started.
std::string webServerUrl();

class WebCtrlTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;

   // A registered control on the screen: `fields` is the body of a script `new GuiWebCtrl` block;
   // `name` nullptr leaves it unnamed.
   GuiWebCtrl* addWebCtrl(const std::string& fields, const char* name = "Page");
   // One frame of the main loop: the main-thread queue, window messages, then every canvas.
   void frame();
   // Frames until `cond` holds (bounded); true when it held.
   bool framesUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(20));
   // Frames until the control's page is loaded (progress 1 and its getResult() gives `result`).
   bool waitForPage(GuiWebCtrl* ctrl, const std::string& result = "ready");

   // Input to the canvas as the window input generator delivers it (canvas coordinates).
   bool send(InputEventInfo ev) { return canvas->processInputEvent(ev); }
   void moveTo(S32 x, S32 y);
   void press(U32 button = KEY_BUTTON0);
   void release(U32 button = KEY_BUTTON0);
   void click(S32 x, S32 y, U32 button = KEY_BUTTON0);
   // A key press and release with the engine's character for it; true when the press was taken.
   bool typeKey(U32 keyCode, U32 modifier = 0);
   bool keyDown(U32 keyCode, U32 modifier = 0);
   bool keyUp(U32 keyCode, U32 modifier = 0);

   // The canvas window's pixel after the last frame, "r g b".
   std::string windowColor(S32 x, S32 y);

   GuiCanvas* canvas = nullptr;
   GuiControl* screen = nullptr;
   std::string savedDir;
};

std::string rgbText(U32 rgb);
// An object's field as scripts read it ("" for none).
std::string field(SimObject* obj, const char* name);
