/*
 * Keeps rows of tab-separated text in a vector and shows them as a one-column grid, drawing the
 * fields at their column offsets. Rows are addressed by index or by caller-supplied id; id lookups
 * scan from the top, so the first row wins when ids repeat. The selection is held as a row index,
 * which adding, removing and sorting must correct. Adding, removing or rewriting rows ends in
 * updateSize, which measures the cells again. Selecting a row runs script code, which may change
 * the list or delete it.
 */
#include "gui/controls/guiTextListCtrl.h"

#include "sim/sim.h"
#include "sim/simObjectPtr.h"

#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiTextListCtrl);

namespace {

// Room left of each field's text.
constexpr S32 ColumnTextInset = 4;
// A cell is this much taller than the font.
constexpr S32 CellExtraHeight = 2;

// Field `column` of a tab-separated text.
std::string fieldOf(const std::string& text, U32 column) {
   // Skips `column` tabs, then takes the text up to the next tab or the end. For "Ann\t12", column
   // 1 finds the tab at 3, starts at 4 and returns "12"; column 2 finds no further tab and returns
   // "".
   size_t start = 0;
   for (U32 i = 0; i < column; ++i) {
      size_t tab = text.find('\t', start);
      if (tab == std::string::npos)
         return "";
      start = tab + 1;
   }
   size_t end = text.find('\t', start);
   return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

void GuiTextListCtrl::initPersistFields() {
   Parent::initPersistFields();
   addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiTextListCtrl));
   addField("fitParentWidth", TypeBool, Offset(mFitParentWidth, GuiTextListCtrl));
   addField("clipColumnText", TypeBool, Offset(mClipColumnText, GuiTextListCtrl));
}

// ---- rows -----------------------------------------------------------------------------------------------

S32 GuiTextListCtrl::addEntry(U32 id, const char* text, S32 index) {
   Entry e;
   e.id = id;
   e.text = text ? text : "";
   if (index < 0 || index >= getRowCount()) {
      mList.push_back(std::move(e));
      index = getRowCount() - 1;
   } else {
      mList.insert(mList.begin() + index, std::move(e));
      // A row inserted at or above the selected one pushes it down: with row 1 selected, inserting
      // at 0 makes it row 2. Appending moves no row, so that branch needs no correction.
      if (mSelectedCell.y >= index)
         ++mSelectedCell.y;
   }
   updateSize();
   return index;
}

void GuiTextListCtrl::setEntry(U32 id, const char* text) {
   S32 i = findEntryById(id);
   if (i < 0) {
      addEntry(id, text);
      return;
   }
   // Only the text is replaced, so the row keeps its place, active state and selection.
   mList[static_cast<size_t>(i)].text = text ? text : "";
   updateSize();
}

void GuiTextListCtrl::setEntryActive(U32 id, bool active) {
   S32 i = findEntryById(id);
   if (i < 0)
      return;
   mList[static_cast<size_t>(i)].active = active;
   // Keeps to cellSelected's rule that an inactive row is not selected. The cell is set directly,
   // so onSelect does not run.
   if (!active && mSelectedCell.y == i)
      mSelectedCell = NoCell;
}

bool GuiTextListCtrl::isEntryActive(U32 id) const {
   S32 i = findEntryById(id);
   return i >= 0 && mList[static_cast<size_t>(i)].active;
}

void GuiTextListCtrl::removeEntry(U32 id) {
   S32 i = findEntryById(id);
   if (i >= 0)
      removeEntryByIndex(i);
}

void GuiTextListCtrl::removeEntryByIndex(S32 index) {
   if (index < 0 || index >= getRowCount())
      return;
   mList.erase(mList.begin() + index);
   // Removing the selected row leaves nothing selected; removing one above it shifts the index.
   // With row 3 selected, removing row 1 makes it row 2, and removing row 4 changes nothing.
   if (mSelectedCell.y == index)
      mSelectedCell = NoCell;
   else if (mSelectedCell.y > index)
      --mSelectedCell.y;
   updateSize();
}

void GuiTextListCtrl::clear() {
   mList.clear();
   mSelectedCell = NoCell;
   mMouseOverCell = NoCell;
   updateSize();
}

S32 GuiTextListCtrl::findEntryById(U32 id) const {
   for (size_t i = 0; i < mList.size(); ++i)
      if (mList[i].id == id)
         return static_cast<S32>(i);
   return -1;
}

S32 GuiTextListCtrl::findEntryByText(const char* text) const {
   // The whole text is compared, tabs included and letter case ignored: "ann\t12" finds "Ann\t12",
   // but "ann" does not.
   const char* t = text ? text : "";
   for (size_t i = 0; i < mList.size(); ++i)
      if (strcasecmp(mList[i].text.c_str(), t) == 0)
         return static_cast<S32>(i);
   return -1;
}

const GuiTextListCtrl::Entry* GuiTextListCtrl::getEntry(S32 index) const {
   // An index of -1 gives null, so callers can pass a failed lookup straight in. The pointer goes
   // into mList and must not be kept across a call that adds, removes or sorts rows.
   return index >= 0 && index < getRowCount() ? &mList[static_cast<size_t>(index)] : nullptr;
}

// ---- selection --------------------------------------------------------------------------------------------

S32 GuiTextListCtrl::getSelectedId() const {
   const Entry* e = getEntry(mSelectedCell.y);
   return e ? static_cast<S32>(e->id) : -1;
}

void GuiTextListCtrl::setSelectedById(U32 id) {
   // An unknown id leaves the current selection alone, unlike setSelectedRow, which clears it for
   // an index out of range.
   S32 i = findEntryById(id);
   if (i >= 0)
      cellSelected(Point2I(0, i));
}

void GuiTextListCtrl::setSelectedRow(S32 index) {
   if (index < 0 || index >= getRowCount()) {
      clearSelection();
      return;
   }
   cellSelected(Point2I(0, index));
}

void GuiTextListCtrl::clearSelection() { mSelectedCell = NoCell; }

bool GuiTextListCtrl::cellSelected(Point2I cell) {
   // Missing and inactive rows are refused before the parent class sees them. The column is forced
   // to 0 because the grid has only one.
   const Entry* e = getEntry(cell.y);
   if (!e || !e->active)
      return false;
   return Parent::cellSelected(Point2I(0, cell.y));
}

void GuiTextListCtrl::onCellSelected(Point2I cell) {
   const Entry* e = getEntry(cell.y);
   if (!e)
      return;
   // The script may delete this control, so self is checked before the console command runs on it.
   SimObjectPtr<GuiTextListCtrl> self(this);
   const std::string text = e->text;   // the script may change the list
   Con::executef(this, "onSelect", static_cast<S32>(e->id), text);
   if (self)
      execConsoleCallback();
}

void GuiTextListCtrl::sort(U32 column, bool increasing, bool numeric) {
   // Row indexes change in the sort, so the selection is remembered by id and looked up again
   // afterwards.
   const S32 selectedId = getSelectedId();
   // Rows with equal fields give c == 0, which is false in both directions, so stable_sort keeps
   // their present order. A script can therefore sort by a minor column first and then by the
   // major one.
   std::stable_sort(mList.begin(), mList.end(), [&](const Entry& a, const Entry& b) {
      std::string fa = fieldOf(a.text, column), fb = fieldOf(b.text, column);
      S32 c;
      if (numeric) {
         // In increasing text order "10" comes before "9"; as numbers, 9 comes first. A missing or
         // non-numeric field counts as 0.
         F64 na = std::strtod(fa.c_str(), nullptr), nb = std::strtod(fb.c_str(), nullptr);
         c = na < nb ? -1 : (na > nb ? 1 : 0);
      } else {
         c = strcasecmp(fa.c_str(), fb.c_str());
      }
      return increasing ? c < 0 : c > 0;
   });
   if (selectedId >= 0)
      mSelectedCell = Point2I(0, findEntryById(static_cast<U32>(selectedId)));
}

const char* GuiTextListCtrl::getScriptValue() { return Con::getIntReturn(getSelectedId()); }

void GuiTextListCtrl::setScriptValue(const char* value) { setSelectedById(static_cast<U32>(dAtoi(value))); }

// ---- size and drawing ----------------------------------------------------------------------------------------

S32 GuiTextListCtrl::getRowWidth(const Entry& entry) {
   GFont* font = getProfile()->getFont();
   S32 width = 0;
   // The width is the furthest right edge among the visible fields, not a sum. With columns 0 and
   // 120 and fields 30 and 20 wide, the edges are 0 + 4 + 30 = 34 and 120 + 4 + 20 = 144, so the
   // row needs 144.
   for (size_t i = 0; i < mColumnOffsets.size(); ++i) {
      std::string field = fieldOf(entry.text, static_cast<U32>(i));
      if (mColumnOffsets[i] >= 0)
         width = std::max(width, mColumnOffsets[i] + ColumnTextInset + font->getStrWidth(field.c_str()));
   }
   return width;
}

void GuiTextListCtrl::updateSize() { setSize(Point2I(1, getRowCount())); }

// Works out the cell size on every call, so passing the present row count is enough to take in new
// text, another font or another parent width. newSize.x is ignored.
void GuiTextListCtrl::setSize(Point2I newSize) {
   GFont* font = getProfile()->getFont();
   mCellSize.y = font->getHeight() + CellExtraHeight;
   GuiControl* parent = getParent();
   if (mFitParentWidth && parent) {
      // Reaches from this list's left edge to the parent's right edge: a parent 300 wide and a
      // left of 10 give 290.
      mCellSize.x = std::max(1, parent->getWidth() - getLeft());
   } else {
      S32 width = 1;
      for (const Entry& e : mList)
         width = std::max(width, getRowWidth(e));
      mCellSize.x = width;
   }
   Parent::setSize(Point2I(1, newSize.y));
}

bool GuiTextListCtrl::onWake() {
   if (!Parent::onWake())
      return false;
   updateSize();
   return true;
}

void GuiTextListCtrl::onMouseDown(const GuiEvent& event) {
   // The parent's handling can select a row and so run onSelect, which may delete this list;
   // isMethod is reached only if it still exists.
   SimObjectPtr<GuiTextListCtrl> self(this);
   Parent::onMouseDown(event);
   if (self && isMethod("onMouseClick"))
      Con::executef(this, "onMouseClick");
}

void GuiTextListCtrl::onMouseLeave(const GuiEvent& event) {
   Parent::onMouseLeave(event);
   if (isMethod("onMouseLeave")) {
      // Forgetting the row makes the next hover count as new, so coming back to the same row posts
      // onMouseEnter again. This happens only when the script defines onMouseLeave.
      mLastHoveredId = -1;
      Con::executef(this, "onMouseLeave");
   }
}

void GuiTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) {
   const Entry* e = getEntry(cell.y);
   if (!e)
      return;
   GuiControlProfile* profile = getProfile();
   GFXDrawUtil* d = GFX->getDrawUtil();
   ColorI color;
   if (e->active) {
      if (selected || (profile->mMouseOverSelected && mouseOver)) {
         d->drawRectFill(RectI(offset, mCellSize), profile->mFillColorHL);
         color = profile->mFontColors[GuiControlProfile::ColorHL];
      } else {
         color = profile->mFontColors[mouseOver ? GuiControlProfile::ColorHL : GuiControlProfile::BaseColor];
      }
      // Drawing repeats while the mouse rests on a row, so comparing ids limits onMouseEnter to a
      // change of hovered row. Inactive rows do not get here.
      if (mouseOver && static_cast<S32>(e->id) != mLastHoveredId) {
         mLastHoveredId = static_cast<S32>(e->id);
         // The script hears of it once the frame is drawn: a callback that deletes the list (or
         // its parent) must not pull the control out from under the drawing.
         if (isMethod("onMouseEnter")) {
            const std::string id = std::to_string(mLastHoveredId);
            const char* args[] = {"onMouseEnter", "", id.c_str()};
            Sim::postCurrentEvent(this, new SimConsoleEvent(3, args, true));
         }
      }
   } else {
      color = profile->mFontColors[GuiControlProfile::ColorNA];
   }

   GFont* font = profile->getFont();
   const RectI savedClip = GFX->getClipRect();
   size_t start = 0;
   // Walks the tabs along with the columns in one pass. A field whose column is negative is still
   // stepped over, so later fields keep their places; columns beyond the last field stay blank.
   for (size_t i = 0; i < mColumnOffsets.size(); ++i) {
      size_t tab = e->text.find('\t', start);
      const std::string field = e->text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      if (mColumnOffsets[i] >= 0) {
         Point2I pos(offset.x + ColumnTextInset + mColumnOffsets[i], offset.y);
         bool clipped = false;
         if (mClipColumnText && i + 1 < mColumnOffsets.size()) {
            // The cut falls on the next column's offset: with columns 0 and 120 the text starts at
            // 4 and may be 120 - 0 - 4 = 116 wide, ending at 120. The last column has no neighbour
            // and is not cut here.
            RectI clip(pos, Point2I(mColumnOffsets[i + 1] - mColumnOffsets[i] - ColumnTextInset, mCellSize.y));
            if (clip.intersect(savedClip)) {
               GFX->setClipRect(clip);
               clipped = true;
            }
         }
         d->drawText(font, pos, field.c_str(), color);
         if (clipped)
            GFX->setClipRect(savedClip);
      }
      if (tab == std::string::npos)
         break;
      start = tab + 1;
   }
}

// ---- console methods ----------------------------------------------------------------------------------------------

ConsoleMethod(GuiTextListCtrl, addRow, S32, 4, 5, "list.addRow(id, text[, index]) - adds a row; returns its index.") {
   // argv[0] is the method name and argv[1] the object, so script arguments start at argv[2] and
   // the declared counts include those two. Without an index, -1 appends.
   return object->addEntry(static_cast<U32>(dAtoi(argv[2])), argv[3], argc > 4 ? dAtoi(argv[4]) : -1);
}

ConsoleMethod(GuiTextListCtrl, setRowById, void, 4, 4, "list.setRowById(id, text) - changes a row's text.") {
   object->setEntry(static_cast<U32>(dAtoi(argv[2])), argv[3]);
}

ConsoleMethod(GuiTextListCtrl, removeRow, void, 3, 3, "list.removeRow(index) - removes the row at index.") {
   object->removeEntryByIndex(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, removeRowById, void, 3, 3, "list.removeRowById(id) - removes the row with that id.") {
   object->removeEntry(static_cast<U32>(dAtoi(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, clear, void, 2, 2, "list.clear() - removes every row.") {
   object->clear();
}

ConsoleMethod(GuiTextListCtrl, rowCount, S32, 2, 2, "list.rowCount() - the number of rows.") {
   return object->getRowCount();
}

ConsoleMethod(GuiTextListCtrl, getRowId, S32, 3, 3, "list.getRowId(index) - the row's id, or -1.") {
   const GuiTextListCtrl::Entry* e = object->getEntry(dAtoi(argv[2]));
   return e ? static_cast<S32>(e->id) : -1;
}

ConsoleMethod(GuiTextListCtrl, getRowText, const char*, 3, 3, "list.getRowText(index) - the row's text, or \"\".") {
   const GuiTextListCtrl::Entry* e = object->getEntry(dAtoi(argv[2]));
   // Handed back through a console buffer rather than as a pointer into the row, which a later
   // change to the list could free.
   return e ? Con::getReturnString(e->text) : "";
}

ConsoleMethod(GuiTextListCtrl, getRowTextById, const char*, 3, 3, "list.getRowTextById(id) - the text of the row with that id, or \"\".") {
   // An unknown id gives -1, which getEntry turns into null.
   const GuiTextListCtrl::Entry* e = object->getEntry(object->findEntryById(static_cast<U32>(dAtoi(argv[2]))));
   return e ? Con::getReturnString(e->text) : "";
}

ConsoleMethod(GuiTextListCtrl, getRowNumById, S32, 3, 3, "list.getRowNumById(id) - the index of the row with that id, or -1.") {
   return object->findEntryById(static_cast<U32>(dAtoi(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, findTextIndex, S32, 3, 3, "list.findTextIndex(text) - the index of the row with that text, or -1.") {
   return object->findEntryByText(argv[2]);
}

ConsoleMethod(GuiTextListCtrl, getSelectedId, S32, 2, 2, "list.getSelectedId() - the selected row's id, or -1.") {
   return object->getSelectedId();
}

ConsoleMethod(GuiTextListCtrl, getSelectedRow, S32, 2, 2, "list.getSelectedRow() - the selected row's index, or -1.") {
   return object->getSelectedRow();
}

ConsoleMethod(GuiTextListCtrl, setSelectedById, void, 3, 3, "list.setSelectedById(id) - selects the row with that id.") {
   object->setSelectedById(static_cast<U32>(dAtoi(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, setSelectedRow, void, 3, 3, "list.setSelectedRow(index) - selects the row at index.") {
   object->setSelectedRow(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, clearSelection, void, 2, 2, "list.clearSelection() - selects no row.") {
   object->clearSelection();
}

ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4, "list.setRowActive(id, bool) - an inactive row cannot be selected.") {
   object->setEntryActive(static_cast<U32>(dAtoi(argv[2])), dAtob(argv[3]));
}

ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "list.isRowActive(id) - 1 when the row can be selected.") {
   return object->isEntryActive(static_cast<U32>(dAtoi(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, sort, void, 3, 4, "list.sort(column[, increasing]) - orders the rows by a field's text.") {
   object->sort(static_cast<U32>(dAtoi(argv[2])), argc > 3 ? dAtob(argv[3]) : true, false);
}

ConsoleMethod(GuiTextListCtrl, sortNumerical, void, 3, 4, "list.sortNumerical(column[, increasing]) - orders the rows by a field's number.") {
   object->sort(static_cast<U32>(dAtoi(argv[2])), argc > 3 ? dAtob(argv[3]) : true, true);
}
