/*
 * Builds small trees of controls from script text, changes or destroys them, and compares what the
 * console prints with exact lines. The layout tests resize a parent or ask which control lies
 * under a point. The life tests follow wake, sleep, deletion and action callbacks through the
 * canvas. Scripts go through run(), which returns the captured lines; where C++ methods are called
 * directly, the controls are first looked up by name. Controls wake once they hang below the
 * canvas, so the order of setContent, add, remove and delete in a script decides the expected
 * lines.
 */
#include "gui/guiControl.h"

#include "guiTestSupport.h"

#include "sim/sim.h"

// The empty subclass gives these tests a suite name of their own, while each test still starts
// from the canvas that GuiTest sets up.
class GuiControlLayout : public GuiTest {};

TEST_F(GuiControlLayout, SizingModesFollowTheParentsResize) {
   struct Case {
      const char* horiz;
      const char* vert;
      RectI expected;   // child bounds after the parent goes from 200 x 100 to 400 x 300
   };
   // The child starts at (20, 10), 50 x 30, in a 200 x 100 parent.
   const Case cases[] = {
      {"right", "bottom", RectI(20, 10, 50, 30)},
      {"width", "height", RectI(20, 10, 250, 230)},
      {"left", "top", RectI(220, 210, 50, 30)},
      {"center", "center", RectI(175, 135, 50, 30)},
      {"relative", "relative", RectI(40, 30, 100, 90)},
   };
   // The parent grows by 200 both ways. "width" adds that to the child, 50 + 200 = 250, and "left"
   // moves it, 20 + 200 = 220. "center" gives (400 - 50) / 2 = 175 and (300 - 30) / 2 = 135.
   // "relative" scales by 2 across and 3 down, so 20 and 50 become 40 and 100, and 10 and 30
   // become 30 and 90.
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.horiz) + "/" + c.vert);
      // P is deleted at the end of each pass because the next pass creates controls with the same
      // names. The sizing fields are echoed too, which checks that they read back as the words
      // that were set.
      auto lines = run(std::string("new GuiControl(P) { extent = \"200 100\";"
                                   "   new GuiControl(C) { position = \"20 10\"; extent = \"50 30\";"
                                   "      horizSizing = \"") + c.horiz + "\"; vertSizing = \"" + c.vert + "\"; };"
                       "};"
                       "P.setExtent(400, 300);"
                       "echo(C.getPosition() SPC C.getExtent() SPC C.horizSizing SPC C.vertSizing);"
                       "P.delete();");
      char expected[96];
      std::snprintf(expected, sizeof(expected), "%d %d %d %d %s %s", c.expected.point.x, c.expected.point.y,
                    c.expected.extent.x, c.expected.extent.y, c.horiz, c.vert);
      // The assertion guards lines[0] below. It also fails when the script leaves a warning, since
      // that would be a second line.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], expected);
   }
}

TEST_F(GuiControlLayout, ResizeReachesGrandchildrenAndKeepsTheMinimumExtent) {
   // Growing Outer by 50 passes through Middle to Inner: 100 + 50 = 150, then 80 + 50 = 130.
   // Shrinking Outer from 150 to 20 takes 130 off both, which would leave Inner 0 wide, so its
   // minimum of 30 applies. Inner sets no vertSizing, and its height stays at 80 throughout.
   auto lines = run(R"(
      new GuiControl(Outer) { extent = "100 100";
         new GuiControl(Middle) { extent = "100 100"; horizSizing = "width"; vertSizing = "height";
            new GuiControl(Inner) { position = "10 10"; extent = "80 80"; horizSizing = "width"; minExtent = "30 30"; };
         };
      };
      Outer.setExtent(150, 100);
      echo(Inner.getExtent());
      Outer.setExtent(20, 20);
      echo(Middle.getExtent() SPC Inner.getExtent());
      Outer.resize(5, 6, 100, 100);
      echo(Outer.getPosition() SPC Outer.getExtent());
   )");
   // Middle shrinks to 20 x 20 (its own minimum is 8 x 2); Inner keeps its 30-wide minimum.
   const std::vector<std::string> expected = {"130 80", "20 20 30 80", "5 6 100 100"};
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiControlLayout, AbsurdScriptSizesAreCutToAScreenableRange) {
   // Sums of such values would leave 32 bits in the sizing rules and hit tests.
   auto lines = run(R"(
      new GuiControl(Huge) { extent = "2147483647 2147483647";
         new GuiControl(Wild) { position = "-2147483648 5"; extent = "2147483647 10"; horizSizing = "relative"; vertSizing = "top"; };
      };
      Huge.setExtent(1, 1);
      Huge.setExtent(2147483647, -2147483647);
      echo(Huge.getExtent() SPC Wild.getPosition() SPC Wild.getExtent());
      echo(Huge.findHitControl("2147483647 2147483647") == Huge.getId());
   )");
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[0], "1048576 2 -1048576 -1048569 1048576 10");
   // The point lies far outside Huge and its child, yet the search answers with the control it was
   // called on, not with nothing.
   EXPECT_EQ(lines[1], "1");
}

TEST_F(GuiControlLayout, CoordinatesAndHitTestsFollowTheTree) {
   run(R"(
      new GuiControlProfile(PassThrough) { modal = false; };
      new GuiControl(Screen) { extent = "1024 768";
         new GuiControl(Panel) { position = "100 50"; extent = "300 200";
            new GuiControl(Low) { position = "10 10"; extent = "100 100"; };
            new GuiControl(High) { position = "50 50"; extent = "100 100"; };
            new GuiControl(Ghost) { position = "200 0"; extent = "50 50"; visible = false; };
            new GuiControl(Glass) { position = "250 100"; extent = "50 50"; profile = "PassThrough"; };
         };
      };
      Canvas.setContent(Screen);
   )");
   // A cast of a null pointer gives null again, so the one assertion below catches both a missing
   // name and an object of another class.
   auto* screen = dynamic_cast<GuiControl*>(Sim::findObject("Screen"));
   auto* panel = dynamic_cast<GuiControl*>(Sim::findObject("Panel"));
   auto* high = dynamic_cast<GuiControl*>(Sim::findObject("High"));
   auto* low = dynamic_cast<GuiControl*>(Sim::findObject("Low"));
   ASSERT_TRUE(screen && panel && high && low);
   // Global coordinates add up the positions on the way to the root: 1 + 50 + 100 = 151 and 2 + 50
   // + 50 = 102. The inverse must return the same local point.
   EXPECT_EQ(high->localToGlobalCoord(Point2I(1, 2)), Point2I(151, 102));
   EXPECT_EQ(high->globalToLocalCoord(Point2I(151, 102)), Point2I(1, 2));

   struct Hit {
      Point2I canvasPoint;
      GuiControl* expected;
   };
   // Subtract Panel's position (100, 50) to check a row: (155, 105) is (55, 55) in Panel, inside
   // Low (10 to 109) and High (50 to 149). (360, 160) is (260, 110), inside Glass.
   const Hit hits[] = {
      {{115, 65}, low},      // only Low
      {{155, 105}, high},    // both; the later child is on top
      {{300, 60}, panel},    // the invisible one is not hit
      {{360, 160}, panel},   // a non-modal control lets the hit through to its parent
      {{399, 249}, panel},   // last pixel of the panel
      {{400, 250}, screen},  // just outside it (rects are half-open)
   };
   for (const Hit& h : hits) {
      SCOPED_TRACE(std::to_string(h.canvasPoint.x) + "," + std::to_string(h.canvasPoint.y));
      EXPECT_EQ(screen->findHitControl(h.canvasPoint), h.expected);
   }
   EXPECT_TRUE(panel->pointInControl(Point2I(100, 50)));
   EXPECT_FALSE(panel->pointInControl(Point2I(400, 50)));
   EXPECT_EQ(run("echo(Screen.findHitControl(\"155 105\") == High.getId());")[0], "1");
}

class GuiControlLife : public GuiTest {};

TEST_F(GuiControlLife, WakeAndSleepFollowTheCanvasTree) {
   run("new GuiControl(Root) { extent = \"10 10\"; new GuiControl(Kid); };");
   // The callbacks echo the other control's state, which makes the order visible: Kid wakes while
   // Root still reads 0, and Root wakes when Kid already reads 1. Late is added twice so that both
   // ways of leaving an awake tree, remove and delete, are seen to send onSleep.
   auto lines = run(R"(
      function Root::onWake(%this) { echo("wake Root " @ Kid.isAwake()); }
      function Root::onSleep(%this) { echo("sleep Root " @ Kid.isAwake()); }
      function Kid::onWake(%this) { echo("wake Kid " @ Root.isAwake()); }
      function Kid::onSleep(%this) { echo("sleep Kid"); }
      function Late::onWake(%this) { echo("wake Late"); }
      function Late::onSleep(%this) { echo("sleep Late"); }
      echo("asleep " @ Root.isAwake() SPC Kid.isAwake());
      Canvas.setContent(Root);
      Root.add(new GuiControl(Late));
      Root.remove(Late);
      echo("late " @ Late.isAwake());
      Root.add(Late);
      Late.delete();
      Root.delete();
   )");
   // Children wake before their parent and sleep before it too.
   const std::vector<std::string> expected = {
      "asleep 0 0",  "wake Kid 0",  "wake Root 1", "wake Late", "sleep Late", "late 0",
      "wake Late",   "sleep Late",  "sleep Kid",   "sleep Root 0",
   };
   EXPECT_EQ(lines, expected);
   // Deleting the content control must also clear the canvas's pointer to it.
   EXPECT_EQ(canvas->getContent(), nullptr);
}

TEST_F(GuiControlLife, ScriptsThatDeleteControlsWhileTheyWakeOrSleepAreSafe) {
   // Each callback deletes the very control it is called on, while the engine is still walking the
   // children or moving the control. The paths covered are setContent, popDialog, a move to
   // another group by RootGroup.add, and remove.
   auto lines = run(R"(
      new GuiControl(Screen) {
         new GuiBitmapCtrl(GoneOnWake);
         new GuiTextListCtrl(ListGoneOnWake);
         new GuiControl(GoneOnSleep);
         new GuiControl(Stays);
      };
      function GoneOnWake::onWake(%this) { %this.delete(); }
      function ListGoneOnWake::onWake(%this) { %this.delete(); }
      function GoneOnSleep::onSleep(%this) { %this.delete(); }
      Canvas.setContent(Screen);
      echo(isObject(GoneOnWake) SPC isObject(ListGoneOnWake) SPC Screen.isAwake() SPC Screen.getCount());
      Canvas.setContent(new GuiControl(Other));
      echo(isObject(GoneOnSleep) SPC Stays.isAwake() SPC Screen.getCount());
      // A dialog that deletes itself as it closes, and controls that do so as they move.
      new GuiControl(OneShot);
      function OneShot::onSleep(%this) { %this.delete(); }
      Canvas.pushDialog(OneShot);
      Canvas.popDialog(OneShot);
      Other.add(new GuiControl(Mover));
      function Mover::onSleep(%this) { %this.delete(); }
      RootGroup.add(Mover);
      Other.add(new GuiControl(Leaver));
      function Leaver::onSleep(%this) { %this.delete(); }
      Other.remove(Leaver);
      echo(isObject(OneShot) SPC isObject(Mover) SPC isObject(Leaver) SPC Other.getCount() SPC Canvas.getCount());
   )");
   // In the first line both wake-time controls are gone and Screen keeps two children. After the
   // content changes, GoneOnSleep is gone too, leaving Stays, asleep, as the one child. In the
   // last line the three later controls are gone, Other is empty and the canvas holds Other alone.
   const std::vector<std::string> expected = {"0 0 1 2", "0 0 1", "0 0 0 0 1"};
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiControlLife, ConsoleMethodsReadAndChangeTheControl) {
   auto lines = run(R"(
      %c = new GuiControl(Box) { position = "1 2"; extent = "30 40"; };
      echo(%c.getPosition() SPC %c.getExtent() SPC %c.getMinExtent());
      %c.setPosition("5 6");  %c.setExtent("70 80");
      echo(%c.position SPC %c.extent);
      %c.setVisible(false);  %c.setActive(0);
      echo(%c.isVisible() SPC %c.isActive() SPC %c.visible SPC %c.active);
      %p = new GuiControl(Holder);
      %p.add(%c);
      echo((%c.getParent() == %p) SPC (%p.getParent() == 0) SPC %c.getRoot());
      %p.remove(%c);
      echo(%c.getParent());
      echo(%c.getValue() $= "");
   )");
   // The size 8 x 2 is the minimum extent a control has when the script sets none. In "1 1 0" the
   // last 0 is getRoot(), because Holder was never put on a canvas. After the remove, getParent()
   // gives 0 as well.
   const std::vector<std::string> expected = {"1 2 30 40 8 2", "5 6 70 80", "0 0 0 0", "1 1 0", "0", "1"};
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiControlLife, ActionRunsTheCommandWithThisControlSetOrCallsOnAction) {
   // Doer has a command and Quiet has none, so the two take different routes: the command text is
   // evaluated with $ThisControl set, while Quiet falls to its script callback.
   run(R"(
      new GuiControl(Doer) { command = "echo(\"did \" @ $ThisControl.getName());"; };
      function Quiet::onAction(%this) { echo("onAction of " @ %this.getName()); }
      new GuiControl(Quiet);
   )");
   auto* doer = dynamic_cast<GuiControl*>(Sim::findObject("Doer"));
   auto* quiet = dynamic_cast<GuiControl*>(Sim::findObject("Quiet"));
   ASSERT_TRUE(doer && quiet);
   LogCapture log;
   doer->onAction();
   quiet->onAction();
   EXPECT_EQ(log.lines(), (std::vector<std::string>{"did Doer", "onAction of Quiet"}));
   doer->setActive(false);
   // A second capture starts empty, so the line from Doer's first action cannot be mistaken for
   // output of the inactive one.
   LogCapture none;
   doer->onAction();
   EXPECT_TRUE(none.lines().empty());
}
