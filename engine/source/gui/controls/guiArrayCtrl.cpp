/*
 * Maps between pixels and cells in both directions: onRender turns the visible rectangle into a
 * range of rows and columns, and getCellAt turns a mouse position into a cell. Clicks and arrow
 * keys both end in the virtual cellSelected, which stores the cell and then reports it through
 * onCellSelected to the script. Size, cell size and header together decide the extent, so setSize
 * must run again when one of them changes.
 */
#include "gui/controls/guiArrayCtrl.h"

#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiArrayCtrl);

void GuiArrayCtrl::setSize(Point2I newSize) {
   mSize = Point2I(std::max(0, newSize.x), std::max(0, newSize.y));
   const Point2I extent(mSize.x * mCellSize.x + mHeaderDim.x, mSize.y * mCellSize.y + mHeaderDim.y);
   resize(getPosition(), extent);
   // A selection or hover that no longer fits the new grid is dropped silently; onCellSelected is
   // not called for it.
   if (!isValidCell(mSelectedCell))
      mSelectedCell = NoCell;
   if (!isValidCell(mMouseOverCell))
      mMouseOverCell = NoCell;
}

bool GuiArrayCtrl::cellSelected(Point2I cell) {
   if (!isValidCell(cell)) {
      mSelectedCell = NoCell;
      return false;
   }
   // Stored before the callback, so a script that asks for the selection in onSelect gets the new
   // cell.
   mSelectedCell = cell;
   onCellSelected(cell);
   return true;
}

void GuiArrayCtrl::onCellSelected(Point2I cell) { Con::executef(this, "onSelect", cell.x, cell.y); }

Point2I GuiArrayCtrl::getCellAt(const Point2I& canvasPoint) const {
   Point2I pt = globalToLocalCoord(canvasPoint) - mHeaderDim;
   // Negative offsets must be refused before the division, which truncates toward zero: -5 / 80 is
   // 0 and would pass for column 0.
   if (pt.x < 0 || pt.y < 0 || mCellSize.x <= 0 || mCellSize.y <= 0)
      return NoCell;
   Point2I cell(pt.x / mCellSize.x, pt.y / mCellSize.y);
   return isValidCell(cell) ? cell : NoCell;
}

bool GuiArrayCtrl::onWake() {
   if (!Parent::onWake())
      return false;
   // Recomputes the extent from the present cell size and header, through the subclass's setSize
   // if it has one.
   setSize(mSize);
   return true;
}

void GuiArrayCtrl::onRender(Point2I offset, const RectI& updateRect) {
   GuiControlProfile* profile = getProfile();
   const RectI rect(offset, getExtent());
   if (profile->mOpaque)
      GFX->getDrawUtil()->drawRectFill(rect, profile->mFillColor);
   if (mCellSize.x > 0 && mCellSize.y > 0 && mSize.x > 0 && mSize.y > 0) {
      // Only the rows and columns that meet the visible part are drawn.
      const Point2I origin = offset + mHeaderDim;
      // With 30 pixel rows, origin.y at 0 and a visible part from y 45 to 105, this gives rows 45
      // / 30 = 1 to 105 / 30 = 3. The clamps keep the range inside the grid.
      S32 firstRow = std::max(0, (updateRect.point.y - origin.y) / mCellSize.y);
      S32 lastRow = std::min(mSize.y - 1, (updateRect.point.y + updateRect.extent.y - origin.y) / mCellSize.y);
      S32 firstCol = std::max(0, (updateRect.point.x - origin.x) / mCellSize.x);
      S32 lastCol = std::min(mSize.x - 1, (updateRect.point.x + updateRect.extent.x - origin.x) / mCellSize.x);
      for (S32 row = firstRow; row <= lastRow; ++row) {
         for (S32 col = firstCol; col <= lastCol; ++col) {
            Point2I cell(col, row);
            Point2I at(origin.x + col * mCellSize.x, origin.y + row * mCellSize.y);
            onRenderCell(at, cell, cell == mSelectedCell, cell == mMouseOverCell);
         }
      }
   }
   if (profile->mBorder)
      renderBorder(rect, profile->mBorderColor);
   renderChildControls(offset, updateRect);
}

void GuiArrayCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) {
   (void)cell;
   (void)mouseOver;
   if (selected)
      GFX->getDrawUtil()->drawRectFill(RectI(offset, mCellSize), getProfile()->mFillColorHL);
}

void GuiArrayCtrl::onMouseDown(const GuiEvent& event) {
   if (!mActive || !mAwake || !mVisible)
      return;
   SimObjectPtr<GuiArrayCtrl> self(this);
   setFirstResponder();
   if (!self)
      return;
   Point2I cell = getCellAt(event.mousePoint);
   if (cell == NoCell)
      return;
   // Read before cellSelected changes it: only if the cell was already selected before this press
   // can the comparison below mean a repeated click.
   const Point2I previous = mSelectedCell;
   cellSelected(cell);
   // A second click on the same cell is the list's "open" gesture.
   if (self && event.mouseClickCount > 1 && previous == mSelectedCell)
      execAltConsoleCallback();
}

void GuiArrayCtrl::onMouseMove(const GuiEvent& event) { mMouseOverCell = getCellAt(event.mousePoint); }

// The qualified call is not virtual, so a subclass's own onMouseMove does not run for drags or on
// entering.
void GuiArrayCtrl::onMouseDragged(const GuiEvent& event) { GuiArrayCtrl::onMouseMove(event); }

void GuiArrayCtrl::onMouseEnter(const GuiEvent& event) { GuiArrayCtrl::onMouseMove(event); }

void GuiArrayCtrl::onMouseLeave(const GuiEvent& event) {
   (void)event;
   mMouseOverCell = NoCell;
}

bool GuiArrayCtrl::onKeyDown(const GuiEvent& event) {
   if (!mActive || mSize.y <= 0)
      return Parent::onKeyDown(event);
   // Without a selection the start is row -1, so Down lands on row 0. Left and Right leave the row
   // at -1, and the clamp after the switch lifts it to 0.
   Point2I cell = mSelectedCell == NoCell ? Point2I(0, -1) : mSelectedCell;
   switch (event.keyCode) {
   case KEY_UP: cell.y = std::max(0, cell.y - 1); break;
   case KEY_DOWN: cell.y = std::min(mSize.y - 1, cell.y + 1); break;
   case KEY_LEFT: cell.x = std::max(0, cell.x - 1); break;
   case KEY_RIGHT: cell.x = std::min(mSize.x - 1, cell.x + 1); break;
   default: return Parent::onKeyDown(event);
   }
   if (cell.y < 0)
      cell.y = 0;
   // At an edge the cell stays the same: onSelect is not repeated, yet the key still counts as
   // handled.
   if (cell != mSelectedCell)
      cellSelected(cell);
   return true;
}
