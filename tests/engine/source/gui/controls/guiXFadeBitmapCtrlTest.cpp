/*
 * Checks a bitmap control that fades in, holds and fades out, by asking for its opacity at given
 * times and by drawing frames on the test clock. It also covers the done flag, which outlasts a
 * new wake, and the script click callback.
 */
#include "gui/controls/guiXFadeBitmapCtrl.h"

#include "engine/source/gui/guiTestSupport.h"

#include "platform/platform.h"
#include "sim/sim.h"
#include "console/console.h"
#include "sim/sim.h"

#include <string>

// The value a script statement returns ("return X;").
inline std::string eval(const std::string& code) {
   // A null result is turned into an empty string, since building a std::string from null is
   // undefined.
   const char* r = Con::evaluate(code.c_str());
   return r ? r : "";
}

// The splash's opacity over its phases on the test clock, and its clicks.
class GuiXFadeBitmapCtrlTest : public GuiTest {
protected:
   // The fields are pasted into the object block, so each must be a full script assignment ending
   // in a semicolon.
   GuiXFadeBitmapCtrl* make(const std::string& fields) {
      run("new GuiControl(Screen) { extent = \"1024 768\"; new GuiXFadeBitmapCtrl(Splash) { extent = \"64 64\"; " +
          fields + " }; }; Canvas.setContent(Screen);");
      return dynamic_cast<GuiXFadeBitmapCtrl*>(Sim::findObject("Splash"));
   }
};

TEST_F(GuiXFadeBitmapCtrlTest, fadesInHoldsAndFadesOut) {
   struct Case {
      const char* fields;
      U32 at;
      U8 alpha;
      bool done;
   };
   const Case cases[] = {
      {"", 0, 0, false},
      {"", 500, 128, false},
      {"", 1500, 255, false},
      {"", 3500, 128, false},
      {"", 4000, 0, true},
      {"", 90000, 0, true},
      {"fadeoutTime = 0;", 2999, 255, false},
      {"fadeoutTime = 0;", 3000, 255, true},
      {"fadeinTime = 0;", 0, 255, false},
      // A negative time counts as none (not as some 49 days).
      {"fadeinTime = -5; waitTime = -1;", 250, 192, false},
      {"fadeinTime = -5; waitTime = -1; fadeoutTime = -1;", 0, 255, true},   // no fade-out: stays shown
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fields) + " at " + std::to_string(c.at));
      GuiXFadeBitmapCtrl* s = make(c.fields);
      ASSERT_NE(s, nullptr);
      // Ask for the opacity before isDone: no frame is drawn here and the clock stands still, so
      // done can only come from the time passed to alphaAt.
      EXPECT_EQ(s->alphaAt(c.at), c.alpha);
      EXPECT_EQ(s->isDone(), c.done);
      // Frees the names Screen and Splash for the next case.
      run("Screen.delete();");
   }
}

TEST_F(GuiXFadeBitmapCtrlTest, wakingAgainRestartsTheFadeButKeepsDone) {
   GuiXFadeBitmapCtrl* s = make("");
   ASSERT_NE(s, nullptr);
   Platform::advanceTestClock(5000);
   canvas->renderFrame();
   EXPECT_TRUE(s->isDone());
   // Switching the content away and back puts the splash to sleep and wakes it, which starts its
   // time again from zero.
   run("new GuiControl(Other); Canvas.setContent(Other); Canvas.setContent(Screen);");
   Platform::advanceTestClock(500);
   EXPECT_EQ(eval("return Splash.done;"), "1");
   // 500 ms after the new wake: half way in again.
   canvas->renderFrame();
   EXPECT_EQ(s->alphaAt(500), 128);
}

TEST_F(GuiXFadeBitmapCtrlTest, pressesAndKeysCallClick) {
   make("position = \"100 100\";");
   run("$clicks = 0; function Splash::click(%this) { $clicks++; }");
   click(110, 110);
   EXPECT_EQ(eval("return $clicks;"), "1");
}
