/*
 * Draws a top-down map of named shapes by walking every object held by the server connection.
 * onRender first checks for a view parent, a connection, a control object and a camera, then
 * paints background, shapes and border in that order. Each world position is scaled from reference
 * units to pixels, and toPixel filters out results that no pixel can hold. Nothing is kept between
 * frames beyond the colours and the reference size, which are console fields.
 */
#include "gui/game/guiMiniMap.h"

#include "T3D/gameConnection.h"
#include "T3D/shapeBase.h"
#include "console/console.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxTypes.h"
#include "gfx/gfxDrawUtil.h"
#include "gui/3d/guiTSCtrl.h"
#include "scene/objectTypes.h"

#include <cmath>

IMPLEMENT_CONOBJECT(GuiMiniMap);

namespace {

// Truncation toward zero; false for what no pixel is (NaN, infinite, beyond S32).
bool toPixel(double v, S32& out) {
   // Converting an out-of-range or NaN double to S32 is undefined in C++, so this test must come
   // before the cast. On failure `out` keeps its old value.
   if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483647.0)
      return false;
   out = static_cast<S32>(v);
   return true;
}

// Visits a set's members depth first, each set before its own contents. An object that sits in two
// of the nested sets is visited once for each.
template <typename F> void walkObjects(SimSet* set, F&& f) {
   for (S32 i = 0; i < set->size(); ++i) {
      SimObject* obj = set->at(i);
      f(obj);
      if (auto* sub = dynamic_cast<SimSet*>(obj))
         walkObjects(sub, f);
   }
}

} // namespace

void GuiMiniMap::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Colors");
   addField("backgroundFillColor", TypeColorF, Offset(mBackgroundFillColor, GuiMiniMap));
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiMiniMap));
   addField("shapeColor", TypeColorF, Offset(mShapeColor, GuiMiniMap));
   addField("AIColor", TypeColorF, Offset(mAIColor, GuiMiniMap));
   endGroup("Colors");
   addGroup("Variable");
   addField("refWidth", TypeF32, Offset(mRefWidth, GuiMiniMap));
   addField("refHeight", TypeF32, Offset(mRefHeight, GuiMiniMap));
   endGroup("Variable");
}

void GuiMiniMap::onRender(Point2I offset, const RectI& updateRect) {
   // The four early exits come before any drawing, so without a camera transform even the
   // background is absent.
   if (!dynamic_cast<GuiTSCtrl*>(getParent()))
      return;
   GameConnection* conn = GameConnection::getConnectionToServer();
   if (!conn)
      return;
   GameBase* control = conn->getControlObject();
   if (!control)
      return;
   MatrixF cam;
   if (!conn->getControlCameraTransform(0.0f, &cam))
      return;
   const Point3F fwd = cam.getForwardVector();
   // The heading line is up to 10 pixels long; y is negated because screen y grows downward. A
   // forward vector of (0.6, 0.8) gives hx = 6 and hy = -8. A camera tilted up or down gives a
   // shorter line, since z is ignored.
   S32 hx = 0, hy = 0;
   toPixel(10.0 * fwd.x, hx);
   toPixel(-10.0 * fwd.y, hy);

   GFXDrawUtil* draw = GFX->getDrawUtil();
   const S32 w = updateRect.extent.x, h = updateRect.extent.y;
   draw->drawRectFill(updateRect, ColorI(mBackgroundFillColor));
   // A reference size of 0 or less (or not a number) maps nothing anywhere: only the map itself.
   const bool scaled = std::isfinite(mRefWidth) && std::isfinite(mRefHeight) && mRefWidth > 0.0f && mRefHeight > 0.0f;
   if (scaled) {
      walkObjects(conn, [&](SimObject* obj) {
         auto* shape = dynamic_cast<ShapeBase*>(obj);
         const char* name = shape ? shape->getShapeName() : nullptr;
      // A shape whose name was never set (or was cleared) has none.
      if (!shape || !(shape->getTypeMask() & ShapeBaseObjectType) || !name || !*name)
            return;
         const Point3F pos = shape->getRenderTransform().getPosition();
         S32 px = 0, py = 0;
         // With w = h = 200 and a reference size of 400, a shape at (100, 100) lands at 100 * 200
         // / 400 + 100 = 150 across and -50 + 100 = 50 down, before the offset is added.
         if (!toPixel(static_cast<F32>(pos.x * w / mRefWidth + w / 2) + offset.x, px) ||
             !toPixel(static_cast<F32>(-pos.y * h / mRefHeight + h / 2) + offset.y, py))
            return;
         const RectI square(px, py, 3, 3);
         if (shape == control) {
            draw->drawRectFill(square, ColorI(mFrameColor));
            draw->drawLine(px + 2, py, px + hx, py + hy, ColorI(mFrameColor));
            return;
         }
         draw->drawRectFill(square, ColorI((shape->getTypeMask() & AIObjectType) ? mAIColor : mShapeColor));
      });
   }
   // Drawn after the shapes, so the border covers squares that reach the edge.
   draw->drawRect(RectI(updateRect.point.x, updateRect.point.y, w - 2, h - 2), ColorI(mFrameColor));
}
