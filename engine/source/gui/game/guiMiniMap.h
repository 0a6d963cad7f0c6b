// GuiMiniMap: a flat top-down map of the named shapes the client knows (a child of a GuiTSCtrl):
// the world origin at the control's middle, refWidth by refHeight world units across it, world y
// up. Each shape is a 3 by 3 square (AI players in their own colour); the player's own shape is
// in the frame colour with a short line where the camera looks.
//   new GuiMiniMap(Map) { extent = "200 200"; refWidth = 400; refHeight = 400; backgroundFillColor = "0 0 0 0.5"; };
#pragma once

#include "core/color.h"
#include "gui/guiControl.h"

class GuiMiniMap : public GuiControl {
   typedef GuiControl Parent;

public:
   void onRender(Point2I offset, const RectI& updateRect) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiMiniMap);

   ColorF mBackgroundFillColor{0.0f, 0.0f, 0.0f, 0.0f};   // scripts set it; transparent until then
   ColorF mFrameColor{0.0f, 1.0f, 0.0f, 1.0f};
   ColorF mShapeColor{1.0f, 1.0f, 0.0f, 1.0f};
   ColorF mAIColor{0.5f, 0.5f, 0.5f, 1.0f};
   F32 mRefWidth = 400.0f;
   F32 mRefHeight = 400.0f;
};
