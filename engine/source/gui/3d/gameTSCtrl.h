// GameTSCtrl: the play view. A press remembers where it was (canvas pixels) and the ray from the
// camera through it, then calls the script's "onMouseDown" (only %this); the getters return what
// the last press stored:
//   function PlayView::onMouseDown(%this) { %dir = %this.getMouse3DVec(); %from = %this.getMouse3DPos(); }
#pragma once

#include "gui/3d/guiTSCtrl.h"
#include "math/mPoint.h"

class GameTSCtrl : public GuiTSCtrl {
   typedef GuiTSCtrl Parent;

public:
   void onMouseDown(const GuiEvent& event) override;

   const Point3F& getMouse3DVec() const { return mMouse3DVec; }
   const Point3F& getMouse3DPos() const { return mMouse3DPos; }
   const Point2F& getMouse2DPos() const { return mMouse2DPos; }

   static void consoleInit();
   DECLARE_CONOBJECT(GameTSCtrl);

private:
   Point3F mMouse3DVec;   // unit direction from the camera through the last press
   Point3F mMouse3DPos;   // the camera's position at the last press
   Point2F mMouse2DPos;   // the last press, canvas pixels
};
