/*
 * Draws up to three bars (health, stamina, needs) for named shapes near enough and in view of the
 * camera. onRender walks the objects of the server connection, tests and projects each shape, and
 * hands drawBar one ratio per enabled bar; drawBar clamps it, places the rectangle and has
 * partialFill draw the filled part. The stored bar values are shared between shapes, so each shape
 * drawn overwrites them. Scripts tune the bars through the fields and the console methods at the
 * end.
 */
#include "gui/game/guiGenericBarHud.h"

#include "T3D/gameConnection.h"
#include "T3D/shapeBase.h"
#include "console/console.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxTypes.h"
#include "gfx/gfxDrawUtil.h"
#include "gui/3d/guiTSCtrl.h"
#include "scene/objectTypes.h"
#include "scene/sceneContainer.h"
#include "sceneGraph/sceneGraph.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiGenericBarHud);

namespace {

constexpr F32 DegToRad = 3.1415927f / 180.0f;

// Truncation toward zero into `out`; false for a value no pixel has (NaN, infinite, beyond S32),
// whose bar is then not drawn rather than drawn at a wrapped-around place.
bool toPixel(double v, S32& out) {
   // The range is tested on the double because casting one outside S32 is undefined in C++. 12.9
   // gives 12 and -12.9 gives -12. On failure `out` keeps its value.
   if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483647.0)
      return false;
   out = static_cast<S32>(v);
   return true;
}

bool boolArg(const char* s) {
   // Accepts "true" in any letter case or a number other than 0: "1" and "0.5" are true, "0" and
   // "yes" are false.
   return strcasecmp(s, "true") == 0 || std::strtod(s, nullptr) != 0.0;
}

// Every object of `set`, depth first.
template <typename F> void walkObjects(SimSet* set, F&& f) {
   // f is called on a nested set before its members. It must not add or remove members, as the
   // index would then skip or repeat objects.
   for (S32 i = 0; i < set->size(); ++i) {
      SimObject* obj = set->at(i);
      f(obj);
      if (auto* sub = dynamic_cast<SimSet*>(obj))
         walkObjects(sub, f);
   }
}

} // namespace

GuiGenericBarHud::GuiGenericBarHud() = default;

void GuiGenericBarHud::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Colors");
   addField("backgroundFillColor", TypeColorF, Offset(mBackgroundFillColor, GuiGenericBarHud));
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiGenericBarHud));
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiGenericBarHud));
   addField("StaminaBGFillColor", TypeColorF, Offset(mStaminaBGFillColor, GuiGenericBarHud));
   addField("StaminaFrameColor", TypeColorF, Offset(mStaminaFrameColor, GuiGenericBarHud));
   addField("StaminaFillColor", TypeColorF, Offset(mStaminaFillColor, GuiGenericBarHud));
   addField("GenericBGFillColor", TypeColorF, Offset(mGenericBGFillColor, GuiGenericBarHud));
   addField("GenericFrameColor", TypeColorF, Offset(mGenericFrameColor, GuiGenericBarHud));
   addField("GenericFillColor", TypeColorF, Offset(mGenericFillColor, GuiGenericBarHud));
   endGroup("Colors");
   addGroup("Pulse");
   addField("pulseRate", TypeS32, Offset(mPulseRate, GuiGenericBarHud));
   addField("pulseThreshold", TypeF32, Offset(mPulseThreshold, GuiGenericBarHud));
   addField("pulseAlways", TypeBool, Offset(mPulseAlways, GuiGenericBarHud));
   endGroup("Pulse");
   addGroup("Values");
   // These bounds apply to ratios such as health / maxHealth, so 0.25 means a quarter of the
   // maximum and not 25 points. As plain fields they are written without the adjustments that
   // setMinValue and setMaxValue make.
   addField("minValue", TypeF32, Offset(mMinValue, GuiGenericBarHud));
   addField("maxValue", TypeF32, Offset(mMaxValue, GuiGenericBarHud));
   addField("minStaminaValue", TypeF32, Offset(mMinStaminaValue, GuiGenericBarHud));
   addField("maxStaminaValue", TypeF32, Offset(mMaxStaminaValue, GuiGenericBarHud));
   addField("minGenericValue", TypeF32, Offset(mMinGenericValue, GuiGenericBarHud));
   addField("maxGenericValue", TypeF32, Offset(mMaxGenericValue, GuiGenericBarHud));
   addField("initialValue", TypeF32, Offset(mInitialValue, GuiGenericBarHud));
   addField("fillSpeed", TypeF32, Offset(mFillSpeed, GuiGenericBarHud));
   addField("drainSpeed", TypeF32, Offset(mDrainSpeed, GuiGenericBarHud));
   addField("barWidth", TypeF32, Offset(mBarWidth, GuiGenericBarHud));
   addField("barHeight", TypeF32, Offset(mBarHeight, GuiGenericBarHud));
   addField("verticalOffset", TypeF32, Offset(mVerticalOffset, GuiGenericBarHud));
   // Limits the distance on top of the scene's own visible distance; a shape has to be within
   // both.
   addField("visibleDist", TypeF32, Offset(mVisibleDist, GuiGenericBarHud));
   endGroup("Values");
   addGroup("Misc");
   addField("flipped", TypeBool, Offset(mFlipped, GuiGenericBarHud));
   addField("showBackgroundFill", TypeBool, Offset(mShowBackgroundFill, GuiGenericBarHud));
   addField("showTargetFill", TypeBool, Offset(mShowTargetFill, GuiGenericBarHud));
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiGenericBarHud));
   addField("showOtherPlayer", TypeBool, Offset(mShowOtherPlayer, GuiGenericBarHud));
   addField("showPlayer", TypeBool, Offset(mShowPlayer, GuiGenericBarHud));
   addField("showHealth", TypeBool, Offset(mShowHealth, GuiGenericBarHud));
   addField("showStamina", TypeBool, Offset(mShowStamina, GuiGenericBarHud));
   addField("snapToPlayer", TypeBool, Offset(mSnapToPlayer, GuiGenericBarHud));
   addField("showGeneric", TypeBool, Offset(mShowGeneric, GuiGenericBarHud));
   endGroup("Misc");
}

F32 GuiGenericBarHud::clampValue(F32 v, F32 low, F32 high) {
   // A NaN fails both comparisons and comes out as low. Bounds in the wrong order give low too:
   // with low 5 and high 3, a v of 4 becomes 3, which is not above 5.
   if (v > high)
      v = high;
   return v > low ? v : low;
}

void GuiGenericBarHud::setScriptValue(const char* value) {
   const F32 v = clampValue(static_cast<F32>(std::strtod(value ? value : "", nullptr)), mMinValue, mMaxValue);
   mInitialValue = v;
   mValue = v;
}

const char* GuiGenericBarHud::getScriptValue() {
   // 64 bytes are enough: the largest F32 has 39 digits before the point, and a sign, the point
   // and six decimals bring it to 47 characters.
   char* buf = Con::getReturnBuffer(64);
   std::snprintf(buf, 64, "%f", mValue);
   return buf;
}

void GuiGenericBarHud::setMinValue(F32 v) {
   // Moves the upper bound along when needed, so that min stays at or below max. From 0..1,
   // setMinValue(2) gives 2..2, and both stored values are pulled up to 2. setMaxValue mirrors
   // this downwards.
   if (mMaxValue < v)
      mMaxValue = v;
   mMinValue = v;
   mValue = clampValue(mValue, mMinValue, mMaxValue);
   mInitialValue = clampValue(mInitialValue, mMinValue, mMaxValue);
}

void GuiGenericBarHud::setMaxValue(F32 v) {
   if (mMinValue > v)
      mMinValue = v;
   mMaxValue = v;
   mValue = clampValue(mValue, mMinValue, mMaxValue);
   mInitialValue = clampValue(mInitialValue, mMinValue, mMaxValue);
}

// Fills along the longer side; a square counts as upright. A 100 by 10 rect at fraction 0.25 gets
// 25 pixels from the left, or from x + 75 when flipped. A 10 by 100 rect fills its bottom 25
// pixels, or the top ones when flipped.
void GuiGenericBarHud::partialFill(const RectI& rect, F32 fraction, const ColorF& color) {
   // A fraction without a value (a maximum of 0, equal bounds) fills nothing.
   if (!std::isfinite(fraction))
      fraction = 0.0f;
   S32 part = 0;
   if (rect.extent.x > rect.extent.y) {
      if (!toPixel(static_cast<double>(rect.extent.x) * fraction, part))
         return;
      const S32 x = mFlipped ? rect.point.x + rect.extent.x - part : rect.point.x;
      GFX->getDrawUtil()->drawRectFill(RectI(x, rect.point.y, part, rect.extent.y), ColorI(color));
   } else {
      if (!toPixel(static_cast<double>(rect.extent.y) * fraction, part))
         return;
      const S32 y = mFlipped ? rect.point.y : rect.point.y + rect.extent.y - part;
      GFX->getDrawUtil()->drawRectFill(RectI(rect.point.x, y, rect.extent.x, part), ColorI(color));
   }
}

// Returns false only when the shape is hidden while snapping, which tells onRender to skip the
// shape's remaining bars. A place or size that fits no pixel returns true, so the next bar still
// gets its turn.
bool GuiGenericBarHud::drawBar(const Bar& bar, const Point3F& screen, bool visible, const RectI& updateRect) {
   RectI rect = updateRect;
   // When snapping, the bar is centred on the projected x and its row counts in bar heights: a
   // height of 10 at y 200 puts rows 0, 2 and 4 at 200, 220 and 240, leaving a gap of one bar.
   // Otherwise the corner comes from updateRect and `visible` is not looked at.
   if (mSnapToPlayer) {
      S32 sy = 0;
      if (!toPixel(screen.x - mBarWidth * 0.5, rect.point.x) || !toPixel(screen.y, sy) ||
          !toPixel(static_cast<double>(bar.row) * mBarHeight + sy, rect.point.y))
         return true;
      if (!visible)
         return false;
   }
   if (!toPixel(mBarWidth, rect.extent.x) || !toPixel(mBarHeight, rect.extent.y))
      return true;
   // A ratio without a value (a maximum of 0) shows as an empty bar.
   const F32 ratio = std::isfinite(bar.ratio) ? bar.ratio : bar.minimum;
   *bar.value = clampValue(ratio, bar.minimum, bar.maximum);
   // The position within the bounds, not the raw ratio: with bounds 0.2..1, a ratio of 0.6 gives
   // (0.6 - 0.2) / 0.8 = 0.5.
   const F32 f = (*bar.value - bar.minimum) / (bar.maximum - bar.minimum);
   if (mShowBackgroundFill)
      GFX->getDrawUtil()->drawRectFill(rect, ColorI(*bar.background));
   else if (mShowTargetFill)
      partialFill(rect, f, *bar.background);
   partialFill(rect, f, *bar.fill);
   if (mShowFrame)
      GFX->getDrawUtil()->drawRect(rect, ColorI(*bar.frame));
   return true;
}

void GuiGenericBarHud::onRender(Point2I offset, const RectI& updateRect) {
   (void)offset;
   // The projection to the screen comes from the parent 3D view, so under another kind of parent
   // nothing is drawn.
   auto* parent = dynamic_cast<GuiTSCtrl*>(getParent());
   if (!parent)
      return;
   GameConnection* conn = GameConnection::getConnectionToServer();
   if (!conn)
      return;
   GameBase* control = conn->getControlObject();
   if (!control)
      return;
   MatrixF cam;
   F32 fov = 0.0f;
   if (!conn->getControlCameraTransform(0.0f, &cam) || !conn->getControlCameraFov(&fov))
      return;
   const Point3F camPos = cam.getPosition();
   const Point3F camDir = cam.getForwardVector();
   const F32 halfFov = fov * DegToRad * 0.5f;
   const F32 visDist = gClientSceneGraph->getVisibleDistance();
   const F32 visSq = visDist * visDist;

   // The player's own shape stays out of the rays until the walk is over (disabling nests, so
   // its own bar's ray test below does not let it back in early).
   control->disableCollision();
   // A return inside the lambda ends only the current shape. onRender itself must not return
   // before the enableCollision after the walk, or the player's shape would stay out of collision
   // tests.
   walkObjects(conn, [&](SimObject* obj) {
      auto* shape = dynamic_cast<ShapeBase*>(obj);
      const char* name = shape ? shape->getShapeName() : nullptr;
      // A shape whose name was never set (or was cleared) has none.
      if (!shape || !(shape->getTypeMask() & ShapeBaseObjectType) || !name || !*name)
         return;
      if (shape == control ? !mShowPlayer : !mShowOtherPlayer)
         return;
      if (!mShowHealth && !mShowStamina && !mShowGeneric)
         return;
      Point3F p;
      // A player's bar hangs from the rendered eye position, another shape's from its rendered
      // origin. The same point is the target of the ray below.
      if (shape->getTypeMask() & PlayerObjectType) {
         MatrixF eye;
         shape->getRenderEyeTransform(&eye);
         p = eye.getPosition();
      } else {
         p = shape->getRenderTransform().getPosition();
      }
      Point3F d = p - camPos;
      const F32 distSq = d.dot(d);
      // The negated test rejects NaN along with 0, which would break the division below. Comparing
      // squares leaves the root to the shapes that pass.
      if (!(distSq > 0.0f) || distSq > visSq)
         return;
      const F32 dist = std::sqrt(distSq);
      d = d * (1.0f / dist);
      // The cosine is compared with the half angle in radians, as scripts have always had it.
      if (d.dot(camDir) < halfFov)
         return;
      // The shape and whatever it is mounted on could stop a ray aimed at the shape, so both leave
      // the collision test while it is cast. Each disable needs its enable, so no return may come
      // in between.
      ShapeBase* mount = shape->getObjectMount();
      shape->disableCollision();
      if (mount)
         mount->disableCollision();
      RayInfo ri;
      const bool visible = !gClientContainer.castRay(
         camPos, p, TerrainObjectType | InteriorObjectType | AtlasObjectType | ShapeBaseObjectType, &ri);
      shape->enableCollision();
      if (mount)
         mount->enableCollision();
      // Raised after the ray test, so the offset moves the bar but not the point checked for
      // visibility.
      p.z += mVerticalOffset;
      Point3F s;
      if (!parent->project(p, &s) || dist > mVisibleDist)
         return;
      if (mShowHealth &&
          !drawBar({0, shape->health / shape->maxHealth, &mValue, mMinValue, mMaxValue, &mBackgroundFillColor,
                    &mFillColor, &mFrameColor},
                   s, visible, updateRect))
         return;
      if (mShowStamina &&
          !drawBar({2, shape->stamina / shape->maxStamina, &mStaminaValue, mMinStaminaValue, mMaxStaminaValue,
                    &mStaminaBGFillColor, &mStaminaFillColor, &mStaminaFrameColor},
                   s, visible, updateRect))
         return;
      if (mShowGeneric)
         drawBar({4, shape->needs / shape->maxNeeds, &mGenericValue, mMinGenericValue, mMaxGenericValue,
                  &mGenericBGFillColor, &mGenericFillColor, &mGenericFrameColor},
                 s, visible, updateRect);
   });
   control->enableCollision();
}

// ---- script methods ----------------------------------------------------------------------------

#define BAR_FLOAT_SETTER(name, usage, stmt)                                                               \
   ConsoleMethod(GuiGenericBarHud, name, void, 3, 3, usage) {                                            \
      const F32 v = static_cast<F32>(std::strtod(argv[2], nullptr));                                     \
      stmt;                                                                                              \
   }
#define BAR_GETTER(name, type, usage, expr)                                                                \
   ConsoleMethod(GuiGenericBarHud, name, type, 2, 2, usage) { return expr; }

ConsoleMethod(GuiGenericBarHud, setValue, void, 3, 3, "Set the value of the bar.") {
   // Shares the clamping of setScriptValue, so a value beyond the bounds ends up on the nearer
   // one.
   object->setScriptValue(argv[2]);
}
BAR_GETTER(getValue, F32, "Get the value of the bar.", static_cast<F32>(std::strtod(object->getScriptValue(), nullptr)))
BAR_FLOAT_SETTER(setMinValue, "Set the minimum value of the bar.", object->setMinValue(v))
BAR_GETTER(getMinValue, F32, "Get the minimum value of the bar.", object->getMinValue())
BAR_FLOAT_SETTER(setMaxValue, "Set the minimum value of the bar.", object->setMaxValue(v))
BAR_GETTER(getMaxValue, F32, "Get the minimum value of the bar.", object->getMaxValue())
BAR_FLOAT_SETTER(setFillSpeed, "Set the speed used to fill the bar.", object->mFillSpeed = v)
BAR_GETTER(getFillSpeed, F32, "Get the speed used to fill the bar.", object->mFillSpeed)
BAR_FLOAT_SETTER(setDrainSpeed, "Set the speed used to drain the bar.", object->mDrainSpeed = v)
BAR_GETTER(getDrainSpeed, F32, "Get the speed used to drain the bar.", object->mDrainSpeed)
BAR_FLOAT_SETTER(fillTo, "Fills the bar to the specified value.", object->fillTo(v))
BAR_FLOAT_SETTER(drainTo, "Drains the bar to the specified value.", object->fillTo(v))
BAR_FLOAT_SETTER(fill, "Fills the bar by the delta value.", object->fill(v))
BAR_FLOAT_SETTER(drain, "Drains the bar by the delta value.", object->fill(-v))
ConsoleMethod(GuiGenericBarHud, setPulseRate, void, 3, 3, "Set the pulse rate of the bar.") {
   // strtol stops at the first character that is no digit: "250.9" gives 250, and text without a
   // leading number gives 0.
   object->mPulseRate = static_cast<S32>(std::strtol(argv[2], nullptr, 10));
}
BAR_GETTER(getPulseRate, S32, "Get the pulse rate of the bar.", object->mPulseRate)
BAR_FLOAT_SETTER(setPulseThreshold, "Set the threshold to start/stop the bar pulse.", object->mPulseThreshold = v)
BAR_GETTER(getPulseThreshold, F32, "Get the threshold to start/stop the bar pulse.", object->mPulseThreshold)
ConsoleMethod(GuiGenericBarHud, setPulseAlways, void, 3, 3, "Set the bar to always pulse.") {
   object->mPulseAlways = boolArg(argv[2]);
}
BAR_GETTER(getPulseAlways, bool, "Get whether the bar should always pulse.", object->mPulseAlways)
ConsoleMethod(GuiGenericBarHud, setShowBackgroundFill, void, 3, 3, "Set the bar to display a background fill color.") {
   object->mShowBackgroundFill = boolArg(argv[2]);
}
BAR_GETTER(getShowBackgroundFill, bool, "Get whether the bar should display a background fill color.",
           object->mShowBackgroundFill)
ConsoleMethod(GuiGenericBarHud, setShowTargetFill, void, 3, 3, "Set the bar to display a target fill color.") {
   // Has an effect only while the background fill is off, since drawBar tries that one first.
   object->mShowTargetFill = boolArg(argv[2]);
}
BAR_GETTER(getShowTargetFill, bool, "Get whether the bar should display a target fill color.", object->mShowTargetFill)
