// GuiArrayCtrl: the base of controls that show a grid of equal cells (lists, tables). It keeps
// the grid size, the selected cell and the cell under the mouse, sizes itself to its cells, draws
// the cells that are visible and selects a cell on a click or with the arrow keys. Subclasses
// draw a cell (onRenderCell) and say what selecting one means (cellSelected, onCellSelected).
#pragma once

#include "gui/guiControl.h"

class GuiArrayCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   static constexpr Point2I NoCell = Point2I(-1, -1);

   // Columns and rows; the control's extent becomes the cells' size plus the header.
   virtual void setSize(Point2I newSize);
   const Point2I& getSize() const { return mSize; }
   const Point2I& getCellSize() const { return mCellSize; }
   const Point2I& getSelectedCell() const { return mSelectedCell; }
   const Point2I& getMouseOverCell() const { return mMouseOverCell; }
   // Selects `cell` (NoCell clears the selection); false when the cell refuses to be selected.
   virtual bool cellSelected(Point2I cell);
   // The selection changed to `cell`; the base calls the script's onSelect(column, row).
   virtual void onCellSelected(Point2I cell);
   // The cell under a canvas point, or NoCell.
   Point2I getCellAt(const Point2I& canvasPoint) const;

   bool onWake() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   // Draws one cell with its top-left corner at `offset`.
   virtual void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver);

   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   DECLARE_CONOBJECT(GuiArrayCtrl);

protected:
   bool isValidCell(const Point2I& cell) const {
      return cell.x >= 0 && cell.x < mSize.x && cell.y >= 0 && cell.y < mSize.y;
   }

   Point2I mHeaderDim;               // room above and left of the cells
   Point2I mSize = Point2I(1, 0);    // columns, rows
   Point2I mCellSize = Point2I(80, 30);
   Point2I mSelectedCell = NoCell;
   Point2I mMouseOverCell = NoCell;
};
