/*
 * Drives a two-column text list by script calls, mouse clicks and arrow keys, and checks its rows,
 * selection, callbacks and pixels. The fixture puts one list on the canvas and defines an onSelect
 * that echoes, so a selection shows up in the captured output between the test's own echoes. Rows
 * have an id, which stays with them, and an index, which changes as rows are inserted, removed or
 * sorted; many checks compare the two. Mouse and pixel positions are worked out from the list's
 * corner at 10,20 and the row height.
 */
#include "gui/controls/guiTextListCtrl.h"

#include "engine/source/gui/guiTestSupport.h"

#include "gfx/gFont.h"
#include "sim/sim.h"

class GuiTextListCtrlTest : public GuiTest {
protected:
   void SetUp() override {
      GuiTest::SetUp();
      run(R"(
         new GuiControlProfile(ListProfile) { fillColorHL = "0 0 200"; fontColor = "200 200 200"; fontColorHL = "255 255 255"; };
         new GuiControl(Screen) { extent = "1024 768";
            new GuiTextListCtrl(List) { profile = "ListProfile"; position = "10 20"; extent = "300 10"; columns = "0 100"; };
         };
         function List::onSelect(%this, %id, %text) { echo("onSelect " @ %id @ " " @ getField(%text, 1)); }
         Canvas.setContent(Screen);
      )");
      list = dynamic_cast<GuiTextListCtrl*>(Sim::findObject("List"));
      ASSERT_NE(list, nullptr);
      // A row is the font's height plus 2 pixels. The tests aim clicks and pixel reads with this
      // value, so it must match the list's own row spacing.
      rowHeight = list->getProfile()->getFont()->getHeight() + 2;
   }
   GuiTextListCtrl* list = nullptr;
   S32 rowHeight = 0;
};

TEST_F(GuiTextListCtrlTest, RowsAreAddedFoundAndRemoved) {
   auto lines = run(R"(
      List.addRow(10, "Ann" TAB "12");
      List.addRow(20, "Bob" TAB "7");
      List.addRow(30, "Cid" TAB "30", 0);
      echo(List.rowCount() SPC List.getRowId(0) SPC List.getRowText(1) SPC List.findTextIndex("Bob" TAB "7"));
      echo(List.getRowTextById(20) SPC List.getRowNumById(20) SPC List.findTextIndex("nobody") SPC (List.getRowText(9) $= ""));
      List.removeRow(0);
      List.removeRowById(20);
      echo(List.rowCount() SPC List.getRowId(0));
      List.clear();
      echo(List.rowCount() SPC List.getSelectedId());
   )");
   // The third addRow inserts at index 0, so the order is 30, 10, 20 and "Bob" is found at 2.
   // Unknown text gives -1 and row 9 reads as empty. Removing index 0 drops id 30, and removing id
   // 20 leaves only 10.
   const std::vector<std::string> expected = {
      "3 30 Ann\t12 2",
      "Bob\t7 2 -1 1",
      "1 10",
      "0 -1",
   };
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiTextListCtrlTest, SelectionCallsOnSelectAndSkipsInactiveRows) {
   auto lines = run(R"(
      List.addRow(10, "Ann" TAB "12");
      List.addRow(20, "Bob" TAB "7");
      List.setRowActive(20, false);
      List.setSelectedById(10);
      echo("selected " @ List.getSelectedId() SPC List.getSelectedRow());
      List.setSelectedById(20);
      echo("still " @ List.getSelectedId());
      List.addRow(5, "Zed" TAB "1", 0);
      echo("moved " @ List.getSelectedRow() SPC List.getSelectedId());
      List.removeRowById(10);
      echo("gone " @ List.getSelectedId());
   )");
   // Selecting id 10 echoes its second field, 12. The inactive row 20 gives no callback and leaves
   // the selection alone. Inserting above row 10 moves its index from 0 to 1 without another
   // onSelect, and removing it resets the selected id to -1, again without a call.
   const std::vector<std::string> expected = {"onSelect 10 12", "selected 10 0", "still 10", "moved 1 10", "gone -1"};
   EXPECT_EQ(lines, expected);
}

TEST_F(GuiTextListCtrlTest, ClickSelectsTheRowUnderTheMouseAndDoubleClickRunsAltCommand) {
   run(R"(
      List.addRow(1, "one" TAB "a");
      List.addRow(2, "two" TAB "b");
      List.addRow(3, "three" TAB "c");
      List.altCommand = "echo(\"open \" @ List.getSelectedId());";
   )");
   // The list is as tall as its rows.
   EXPECT_EQ(list->getHeight(), 3 * rowHeight);
   LogCapture log;
   click(15, 20 + rowHeight + rowHeight / 2);   // the middle of the second row
   EXPECT_EQ(list->getSelectedId(), 2);
   Platform::advanceTestClock(100);
   // Still in the second row, one pixel below its top, and only 100 ms later, so this press makes
   // a double click.
   click(15, 20 + rowHeight + 1);
   // Each click calls onSelect, even though the row was already selected by the first, and
   // altCommand runs after the second call.
   EXPECT_EQ(log.lines(), (std::vector<std::string>{"onSelect 2 b", "onSelect 2 b", "open 2"}));
   // Below the last row nothing is selected anew.
   Platform::advanceTestClock(5000);
   // The clock was moved on first so that this click cannot count as part of the double click
   // above.
   click(15, 20 + 3 * rowHeight + 2);
   EXPECT_EQ(list->getSelectedId(), 2);
}

TEST_F(GuiTextListCtrlTest, ArrowKeysMoveTheSelectionAndSortKeepsIt) {
   // The profile must allow key focus before makeFirstResponder, or the arrow keys would not reach
   // the list.
   run(R"(
      ListProfile.canKeyFocus = true;
      List.addRow(1, "b" TAB "30");
      List.addRow(2, "a" TAB "4");
      List.addRow(3, "c" TAB "100");
      List.setSelectedById(1);
      List.makeFirstResponder(true);
   )");
   ASSERT_TRUE(list->isFirstResponder());
   EXPECT_TRUE(send(key(KEY_DOWN, SI_MAKE)));
   EXPECT_EQ(list->getSelectedId(), 2);
   EXPECT_TRUE(send(key(KEY_DOWN, SI_MAKE)));
   EXPECT_TRUE(send(key(KEY_DOWN, SI_MAKE)));   // stops at the last row
   EXPECT_EQ(list->getSelectedId(), 3);
   run("List.sort(0);");
   EXPECT_EQ(run("echo(List.getRowId(0) SPC List.getRowId(1) SPC List.getRowId(2) SPC List.getSelectedRow());"),
             std::vector<std::string>{"2 1 3 2"});
   // Descending by the second column as numbers gives 100, 30, 4, so ids 3, 1, 2; compared as
   // text, 4 would come first. The selected id 3 moves from row 2 to row 0.
   run("List.sortNumerical(1, false);");
   EXPECT_EQ(run("echo(List.getRowId(0) SPC List.getRowId(1) SPC List.getRowId(2) SPC List.getSelectedRow());"),
             std::vector<std::string>{"3 1 2 0"});
}

TEST_F(GuiTextListCtrlTest, SelectedRowIsHighlightedAndFieldsSitAtTheirColumns) {
   run(R"(
      List.addRow(1, "xx" TAB "yy");
      List.addRow(2, "zz" TAB "ww");
      List.setSelectedById(2);
      Canvas.cursorOff();
   )");
   canvas->renderFrame();
   // The selected (second) row is filled from the list's left edge; the first is not.
   EXPECT_EQ(windowPixel(11, 20 + rowHeight + 1), rgb(0, 0, 200));
   EXPECT_EQ(windowPixel(11, 21), rgb(0, 0, 0));
   // The second field of the first row starts at column 100 (+ the inset), in the font colour.
   bool before = false, after = false;
   // The second column starts at window x 10 + 100 = 110. Columns 60 to 109 must be blank, 114 to
   // 139 must hold some text, and 110 to 113 are left unchecked to allow for the inset.
   for (S32 y = 20; y < 20 + rowHeight; ++y) {
      for (S32 x = 60; x < 110; ++x)
         before |= windowPixel(x, y) != rgb(0, 0, 0);
      for (S32 x = 114; x < 140; ++x)
         after |= windowPixel(x, y) != rgb(0, 0, 0);
   }
   EXPECT_FALSE(before);
   EXPECT_TRUE(after);
}
