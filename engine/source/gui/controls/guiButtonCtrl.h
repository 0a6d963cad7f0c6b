// GuiButtonCtrl: the plain push button: its profile's fill (fillColorHL while pressed or on,
// fillColorNA when inactive), its border (borderColorHL under the mouse) and its title centred
// by the profile's justify, shifted a pixel while pressed.
#pragma once

#include "gui/controls/guiButtonBaseCtrl.h"

class GuiButtonCtrl : public GuiButtonBaseCtrl {
   typedef GuiButtonBaseCtrl Parent;

public:
   GuiButtonCtrl();
   void onRender(Point2I offset, const RectI& updateRect) override;

   DECLARE_CONOBJECT(GuiButtonCtrl);
};
