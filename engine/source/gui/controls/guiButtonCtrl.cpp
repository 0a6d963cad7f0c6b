/*
 * Draws a push button in layers: fill, border, title, then child controls, each over the one
 * before. The colours are picked first, from the hover, pressed and on state kept by the base
 * class. The constructor supplies a size and a title that scripts may replace.
 */
#include "gui/controls/guiButtonCtrl.h"

#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"

IMPLEMENT_CONOBJECT(GuiButtonCtrl);

namespace {
// A new button's size before a script sets one.
constexpr Point2I DefaultButtonExtent(140, 30);
} // namespace

GuiButtonCtrl::GuiButtonCtrl() {
   mBounds.extent = DefaultButtonExtent;
   mButtonText = "Button";
}

void GuiButtonCtrl::onRender(Point2I offset, const RectI& updateRect) {
   GuiControlProfile* profile = getProfile();
   const bool pressed = mDepressed || mStateOn;
   const bool highlight = mMouseOver;
   const RectI bounds(offset, getExtent());

   ColorI fill = profile->mFillColor;
   ColorI border = highlight || pressed ? profile->mBorderColorHL : profile->mBorderColor;
   ColorI font = profile->mFontColors[highlight ? GuiControlProfile::ColorHL : GuiControlProfile::BaseColor];
   // Overrides the hover and pressed colours chosen above; the one-pixel title shift below still
   // follows pressed alone.
   if (!mActive) {
      fill = profile->mFillColorNA;
      border = profile->mBorderColorNA;
      font = profile->mFontColors[GuiControlProfile::ColorNA];
   } else if (pressed) {
      fill = profile->mFillColorHL;
   }

   if (profile->mOpaque || profile->mBorder)
      GFX->getDrawUtil()->drawRectFill(bounds, fill);
   if (profile->mBorder)
      renderBorder(bounds, border);

   Point2I textPos = offset + profile->mTextOffset;
   if (pressed)
      textPos = textPos + Point2I(1, 1);
   renderJustifiedText(textPos, getExtent(), mButtonText.c_str(), font);
   renderChildControls(offset, updateRect);
}
