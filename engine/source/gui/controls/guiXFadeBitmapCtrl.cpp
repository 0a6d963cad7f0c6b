/*
 * Computes a bitmap's opacity from the time since the control woke, then has the parent class draw
 * the bitmap with it. onWake must come first, since it records the start time. A click or key
 * press only notifies the script, which decides what follows.
 */
#include "gui/controls/guiXFadeBitmapCtrl.h"

#include "console/console.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "platform/platform.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiXFadeBitmapCtrl);

GuiXFadeBitmapCtrl::GuiXFadeBitmapCtrl() {
   mKeepBitmapModulation = true;
}

void GuiXFadeBitmapCtrl::initPersistFields() {
   Parent::initPersistFields();
   addField("fadeinTime", TypeS32, Offset(mFadeInTime, GuiXFadeBitmapCtrl));
   addField("waitTime", TypeS32, Offset(mWaitTime, GuiXFadeBitmapCtrl));
   addField("fadeoutTime", TypeS32, Offset(mFadeOutTime, GuiXFadeBitmapCtrl));
   addField("done", TypeBool, Offset(mDone, GuiXFadeBitmapCtrl));
}

bool GuiXFadeBitmapCtrl::onWake() {
   if (!Parent::onWake())
      return false;
   mWakeTime = Platform::getRealMilliseconds();
   return true;
}

void GuiXFadeBitmapCtrl::onPreRender() {
   // Every frame draws the next step of the fade.
   setUpdate();
}

// e is how far the picture is faded out, and the result is 255 - e. With the default times, 500 ms
// gives e = 127 and opacity 128, and the wait from 1000 to 3000 ms gives 255.
U8 GuiXFadeBitmapCtrl::alphaAt(U32 elapsed) {
   const U64 in = static_cast<U64>(std::max(mFadeInTime, 0));
   const U64 wait = static_cast<U64>(std::max(mWaitTime, 0));
   const U64 out = static_cast<U64>(std::max(mFadeOutTime, 0));
   const U64 t = elapsed;
   S32 e;
   if (t < in)
      e = static_cast<S32>((1.0 - static_cast<double>(t) / static_cast<double>(in)) * 255.0);
   else if (t < in + wait)
      e = 0;
   else if (t < in + wait + out)
      e = static_cast<S32>(static_cast<double>(t - (in + wait)) * 255.0 / static_cast<double>(out));
   else {
      mDone = true;
      // With no fade-out time the picture stays fully visible after the end.
      e = out != 0 ? 255 : 0;
   }
   return static_cast<U8>(255 - std::clamp(e, 0, 255));
}

void GuiXFadeBitmapCtrl::onRender(Point2I offset, const RectI& updateRect) {
   const U8 alpha = alphaAt(Platform::getRealMilliseconds() - mWakeTime);
   GFX->getDrawUtil()->setBitmapModulation(ColorI(255, 255, 255, alpha));
   Parent::onRender(offset, updateRect);
   // The draw util is shared, so leaving the modulation set would tint what other controls draw
   // next.
   GFX->getDrawUtil()->clearBitmapModulation();
}

void GuiXFadeBitmapCtrl::onMouseDown(const GuiEvent& event) {
   (void)event;
   Con::executef(this, "click");
}

bool GuiXFadeBitmapCtrl::onKeyDown(const GuiEvent& event) {
   (void)event;
   Con::executef(this, "click");
   return true;
}
