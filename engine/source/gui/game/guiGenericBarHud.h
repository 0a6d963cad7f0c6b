// GuiGenericBarHud: bars over the shapes a 3D view shows (a child of a GuiTSCtrl): health,
// stamina and the "generic" needs bar, from each shape's vital statistics as its client ghost
// holds them, hung above the shape's head ("snapToPlayer") or in the control's own corner.
//   new GuiTSCtrl(PlayView) { new GuiGenericBarHud(Bars) { showOtherPlayer = true; }; };
//   Bars.setMaxValue(2); Bars.fill(0.5);
#pragma once

#include "core/color.h"
#include "gui/guiControl.h"

class GuiTSCtrl;
class ShapeBase;

class GuiGenericBarHud : public GuiControl {
   typedef GuiControl Parent;

public:
   GuiGenericBarHud();
   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;

   // The value rules of the script methods.
   void setMinValue(F32 v);
   void setMaxValue(F32 v);
   void fillTo(F32 v) { mValue = clampValue(v, mMinValue, mMaxValue); }
   void fill(F32 delta) { mValue = clampValue(mValue + delta, mMinValue, mMaxValue); }
   F32 getValue() const { return mValue; }
   F32 getMinValue() const { return mMinValue; }
   F32 getMaxValue() const { return mMaxValue; }
   // High first, then low (so low wins when low is above high); NaN becomes low.
   static F32 clampValue(F32 v, F32 low, F32 high);

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiGenericBarHud);

   bool mShowFrame = true;
   bool mShowBackgroundFill = false;
   bool mShowTargetFill = true;
   bool mFlipped = false;
   bool mPulseAlways = false;
   bool mShowOtherPlayer = false;
   bool mShowPlayer = true;
   bool mShowHealth = true;
   bool mShowStamina = true;
   bool mShowGeneric = false;
   bool mSnapToPlayer = true;
   ColorF mBackgroundFillColor{0.0f, 1.0f, 0.0f, 0.5f};
   ColorF mFrameColor{0.0f, 1.0f, 0.0f, 1.0f};
   ColorF mFillColor{0.0f, 1.0f, 0.0f, 1.0f};
   ColorF mStaminaBGFillColor{0.47f, 0.0f, 0.14f, 0.5f};
   ColorF mStaminaFrameColor{0.0f, 0.0f, 0.0f, 1.0f};
   ColorF mStaminaFillColor{0.8f, 0.0f, 0.14f, 1.0f};
   ColorF mGenericBGFillColor{0.47f, 0.0f, 0.14f, 0.5f};
   ColorF mGenericFrameColor{0.0f, 0.0f, 0.0f, 1.0f};
   ColorF mGenericFillColor{0.98f, 0.68f, 0.51f, 1.0f};
   S32 mPulseRate = 0;
   F32 mPulseThreshold = 0.3f;
   F32 mFillSpeed = 1.0f;
   F32 mDrainSpeed = 1.0f;
   F32 mInitialValue = 0.2f;
   F32 mValue = 0.2f;
   F32 mMinValue = 0.0f;
   F32 mMaxValue = 1.0f;
   F32 mStaminaValue = 0.2f;
   F32 mMinStaminaValue = 0.0f;
   F32 mMaxStaminaValue = 1.0f;
   F32 mGenericValue = 0.2f;
   F32 mMinGenericValue = 0.0f;
   F32 mMaxGenericValue = 1.0f;
   F32 mBarWidth = 30.0f;
   F32 mBarHeight = 5.0f;
   F32 mVerticalOffset = 0.5f;
   F32 mVisibleDist = 100.0f;

private:
   struct Bar {
      S32 row;            // rows of bar height below the first
      F32 ratio;          // the shape's value over its maximum
      F32* value;
      F32 minimum, maximum;
      const ColorF *background, *fill, *frame;
   };
   // False when the shape is hidden and the bars snap to it (nothing more is drawn for it).
   bool drawBar(const Bar& bar, const Point3F& screen, bool visible, const RectI& updateRect);
   void partialFill(const RectI& rect, F32 fraction, const ColorF& color);
};
