// GuiXFadeBitmapCtrl: a bitmap that fades in, stays, and fades out again (a splash), timed in
// milliseconds of real time from when the control wakes; "done" is set once it has faded out.
// A press or a key on it calls the script's "click".
//   new GuiXFadeBitmapCtrl(Splash) { bitmap = "art/splash"; fadeinTime = 500; waitTime = 2000; fadeoutTime = 500; };
//   function Splash::click(%this) { Canvas.setContent(MainMenu); }
#pragma once

#include "gui/controls/guiBitmapCtrl.h"

class GuiXFadeBitmapCtrl : public GuiBitmapCtrl {
   typedef GuiBitmapCtrl Parent;

public:
   GuiXFadeBitmapCtrl();

   bool onWake() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   // The bitmap's opacity (0..255) `elapsed` ms after waking; sets "done" past the end.
   U8 alphaAt(U32 elapsed);
   bool isDone() const { return mDone; }

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiXFadeBitmapCtrl);

private:
   U32 mWakeTime = 0;
   bool mDone = false;
   // Times are read from scripts as integers; a negative one counts as 0 (rather than as a span
   // of some 49 days, which would leave the splash up for good).
   S32 mFadeInTime = 1000;
   S32 mWaitTime = 2000;
   S32 mFadeOutTime = 1000;
};
