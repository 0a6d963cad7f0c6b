#include "gui/controls/guiTextListCtrl.h"

#include "engine/source/gui/guiTestSupport.h"

#include "gfx/gFont.h"
#include "sim/sim.h"
#include "console/console.h"
#include "sim/sim.h"

#include <string>

// The value a script statement returns ("return X;").
inline std::string eval(const std::string& code) {
   const char* r = Con::evaluate(code.c_str());
   return r ? r : "";
}

// The list's click, row-enter and leave callbacks, drawn frame by frame on the test clock.
class GuiTextListCallbacksTest : public GuiTest {
protected:
   void SetUp() override {
      GuiTest::SetUp();
      run(R"(
         new GuiControl(Screen) { extent = "1024 768";
            new GuiTextListCtrl(List) { position = "10 20"; extent = "300 10"; };
         };
         Canvas.setContent(Screen);
         for (%i = 1; %i <= 6; %i++) List.addRow(%i, "row" SPC %i);
         $calls = "";
      )");
      list = dynamic_cast<GuiTextListCtrl*>(Sim::findObject("List"));
      ASSERT_NE(list, nullptr);
      rowHeight = list->getProfile()->getFont()->getHeight() + 2;
   }
   // The mouse over row `id` (1-based), then a frame and the events it posted.
   void hover(S32 id) {
      moveTo(20, 20 + (id - 1) * rowHeight + rowHeight / 2);
      frame();
   }
   void frame() {
      canvas->renderFrame();
      Sim::advanceTime(0);
   }
   std::string calls() { return eval("return $calls;"); }
   GuiTextListCtrl* list = nullptr;
   S32 rowHeight = 0;
};

TEST_F(GuiTextListCallbacksTest, enterFiresOncePerRowInOrderAndLeaveResetsIt) {
   run(R"(
      function List::onMouseEnter(%this, %id) { $calls = $calls @ "enter" @ %id @ " "; }
      function List::onMouseLeave(%this) { $calls = $calls @ "leave "; }
      function List::onMouseClick(%this) { $calls = $calls @ "click" @ %this.getSelectedId() @ " "; }
   )");
   hover(3);
   frame();   // staying on a row calls nothing more
   hover(5);
   hover(3);
   EXPECT_EQ(calls(), "enter3 enter5 enter3 ");
   moveTo(900, 700);   // off the list
   frame();
   EXPECT_EQ(list->getLastHoveredId(), -1);
   hover(3);
   click(20, 20 + 2 * rowHeight + rowHeight / 2);
   frame();
   EXPECT_EQ(calls(), "enter3 enter5 enter3 leave enter3 click3 ");
}

TEST_F(GuiTextListCallbacksTest, withoutALeaveCallbackTheHoveredRowIsKept) {
   run(R"(function List::onMouseEnter(%this, %id) { $calls = $calls @ "enter" @ %id @ " "; })");
   hover(2);
   moveTo(900, 700);
   frame();
   hover(2);
   EXPECT_EQ(calls(), "enter2 ");
   EXPECT_EQ(list->getLastHoveredId(), 2);
}

TEST_F(GuiTextListCallbacksTest, inactiveRowsAndListsWithoutCallbacksStayQuiet) {
   run("List.setRowActive(4, false);");
   hover(4);
   EXPECT_EQ(list->getLastHoveredId(), -1);
   hover(1);   // no callbacks defined: the row is still remembered, nothing is called
   EXPECT_EQ(list->getLastHoveredId(), 1);
   EXPECT_EQ(calls(), "");
}

TEST_F(GuiTextListCallbacksTest, anEnterCallbackMayDeleteTheList) {
   run(R"(function List::onMouseEnter(%this, %id) { $calls = "gone"; Screen.delete(); })");
   hover(2);
   EXPECT_EQ(calls(), "gone");
   EXPECT_EQ(Sim::findObject("List"), nullptr);
   frame();   // the canvas draws on without it
}
