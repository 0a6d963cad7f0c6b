// GuiBitmapCtrl: shows a picture stretched over the control, or tiled across it ("wrap"),
// scrolled by setValue(x, y). Without a picture it draws an outline in the border colour.
//   new GuiBitmapCtrl(Logo) { bitmap = "art/logo"; extent = "256 128"; };
//   Logo.setBitmap("art/other", true);     // true: the control takes the picture's size
#pragma once

#include <string>

#include "gui/guiControl.h"

class GuiBitmapCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   // Loads the picture now when awake (else on waking); `resize` sizes the control to it.
   void setBitmap(const char* name, bool resize = false);
   void setBitmapHandle(const GFXTexHandle& handle, bool resize = false);
   const char* getBitmapName() const { return mBitmapName ? mBitmapName : ""; }
   GFXTexHandle& getTexture() { return mTextureObject; }
   // Scroll offset of a wrapped picture, in pixels.
   void setValue(S32 x, S32 y);

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiBitmapCtrl);

protected:
   StringTableEntry mBitmapName = nullptr;
   std::string mBitmapWhere;           // the script line that named the bitmap, for a missing file
   GFXTexHandle mTextureObject;
   Point2I mStartPoint;
   bool mWrap = false;
   // Draw with the bitmap modulation already set by the caller instead of plain white (for
   // controls that fade or tint the picture).
   bool mKeepBitmapModulation = false;

private:
   static bool setBitmapField(void* obj, const char* data);
};
