// GuiTextListCtrl: a list of rows, each an id and a text whose tab-separated fields are drawn at
// the "columns" offsets. Selecting a row (click, arrow keys, setSelectedById) calls the script's
// onSelect(id, text) and runs the command; a double click on the selected row runs altCommand.
//   new GuiTextListCtrl(Players) { columns = "0 120"; };
//   Players.addRow(7, "Ann" TAB "12");   Players.setSelectedById(7);   %id = Players.getSelectedId();
#pragma once

#include "gui/controls/guiArrayCtrl.h"

#include <string>
#include <vector>

class GuiTextListCtrl : public GuiArrayCtrl {
   typedef GuiArrayCtrl Parent;

public:
   struct Entry {
      U32 id = 0;
      std::string text;
      bool active = true;   // inactive rows are greyed and cannot be selected
   };

   // Adds a row at `index` (-1 or past the end: at the end); returns its index.
   S32 addEntry(U32 id, const char* text, S32 index = -1);
   // Replaces the text of the row `id`, or adds the row when there is none.
   void setEntry(U32 id, const char* text);
   void setEntryActive(U32 id, bool active);
   bool isEntryActive(U32 id) const;
   void removeEntry(U32 id);
   void removeEntryByIndex(S32 index);
   void clear();
   // -1 when absent.
   S32 findEntryById(U32 id) const;
   S32 findEntryByText(const char* text) const;
   S32 getRowCount() const { return static_cast<S32>(mList.size()); }
   const Entry* getEntry(S32 index) const;

   // The selected row's id, or -1.
   S32 getSelectedId() const;
   S32 getSelectedRow() const { return mSelectedCell.y; }
   void setSelectedById(U32 id);
   void setSelectedRow(S32 index);
   void clearSelection();
   // Orders the rows by the text (or the number) of one field; the selection stays on its row.
   void sort(U32 column, bool increasing, bool numeric);

   bool cellSelected(Point2I cell) override;
   void onCellSelected(Point2I cell) override;
   void setSize(Point2I newSize) override;
   bool onWake() override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;
   // After the list's own handling: "onMouseClick", and on leaving "onMouseLeave" (which also
   // forgets the hovered row), each when the script defines it.
   void onMouseDown(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   // The id of the active row last drawn under the mouse (-1: none since the mouse left).
   S32 getLastHoveredId() const { return mLastHoveredId; }
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiTextListCtrl);

protected:
   // Width the row's fields need when drawn at their columns.
   S32 getRowWidth(const Entry& entry);
   void updateSize();

   std::vector<Entry> mList;
   std::vector<S32> mColumnOffsets = {0};   // "columns": x of each field; a negative one hides it
   bool mFitParentWidth = true;             // cells as wide as the parent
   bool mClipColumnText = false;            // a field is cut at the next column
   S32 mLastHoveredId = -1;
};
