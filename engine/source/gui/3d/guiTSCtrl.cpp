/*
 * Turns a camera into the matrices of one frame and keeps them for mapping points between world
 * and canvas. onRender asks processCameraQuery for a camera, applies the script's field of view
 * and rotation, replaces unusable numbers, and stores viewport, projection and modelview before it
 * calls renderWorld, which reads them back. project and unproject use the same stored values, so
 * their answers belong to the last frame that had a camera. The console methods test visibility
 * against the connection's camera first and then go through project.
 */
#include "gui/3d/guiTSCtrl.h"

#include "T3D/gameConnection.h"
#include "console/console.h"
#include "gfx/gfx3D.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "math/mathUtils.h"
#include "scene/objectTypes.h"
#include "scene/sceneContainer.h"
#include "sceneGraph/sceneGraph.h"

#include <cmath>
#include <cstdlib>

IMPLEMENT_CONOBJECT(GuiTSCtrl);

namespace {
constexpr F32 DegToRad = 3.1415927f / 180.0f;
} // namespace

GuiTSCtrl::GuiTSCtrl() = default;

void GuiTSCtrl::initPersistFields() {
   Parent::initPersistFields();
   addField("cameraYRot", TypeF32, Offset(mCameraYRot, GuiTSCtrl));
   addField("cameraZRot", TypeF32, Offset(mCameraZRot, GuiTSCtrl));
   addField("forceFOV", TypeF32, Offset(mForceFOV, GuiTSCtrl));
}

bool GuiTSCtrl::getConnectionCamera(MatrixF* mat, F32* fovDegrees) {
   GameConnection* conn = GameConnection::getConnectionToServer();
   if (!conn)
      return false;
   return conn->getControlCameraTransform(0.0f, mat) && conn->getControlCameraFov(fovDegrees);
}

// Works on locals and copies them at the end, so a failed lookup leaves the caller's query
// untouched. The connection gives degrees and the query holds radians: 90 becomes about 1.5708.
bool GuiTSCtrl::processCameraQuery(CameraQuery* query) {
   MatrixF mat;
   F32 fov = 90.0f;
   if (!getConnectionCamera(&mat, &fov))
      return false;
   query->cameraMatrix = mat;
   query->fov = fov * DegToRad;
   query->nearPlane = 0.1f;
   query->farPlane = gClientSceneGraph->getVisibleDistance();
   return true;
}

void GuiTSCtrl::renderWorld(const RectI& updateRect) {
   (void)updateRect;
   GFXRenderPass pass;
   pass.viewport = mSaveViewport;
   pass.projection = mSaveProjection;
   pass.worldToCamera = mSaveModelview;
   gClientSceneGraph->renderScene(pass, mLastCameraQuery.cameraMatrix.getPosition());
}

void GuiTSCtrl::onRender(Point2I offset, const RectI& updateRect) {
   CameraQuery query;
   if (!processCameraQuery(&query)) {
      renderChildControls(offset, updateRect);
      return;
   }
   GFX->getDrawUtil()->drawRectFill(updateRect, gClientSceneGraph->getSkyColor());
   if (mForceFOV != 0.0f)
      query.fov = mForceFOV * DegToRad;
   // The extra rotation goes into the query's matrix before that is saved and inverted, so the
   // drawing, project and unproject agree on the turned camera.
   if (mCameraZRot != 0.0f || mCameraYRot != 0.0f) {
      const MatrixF rot(EulerF(0.0f, mCameraYRot * DegToRad, mCameraZRot * DegToRad));
      query.cameraMatrix.mul(rot);
   }
   mLastCameraQuery = query;

   const RectI viewport(offset, getExtent());
   // Height over width, because the field of view is horizontal: 1024 by 768 gives 0.75, so with
   // 90 degrees and a near plane of 0.1, halfW is 0.1 and halfH 0.075. A width of 0 would divide
   // by zero, hence the 1.
   const F32 aspect = viewport.extent.x > 0 ? static_cast<F32>(viewport.extent.y) / static_cast<F32>(viewport.extent.x) : 1.0f;
   // A field of view whose half-angle tangent is no usable number gives the usual 90 degrees.
   F32 halfTan = std::tan(query.fov * 0.5f);
   if (!std::isfinite(halfTan) || halfTan <= 0.0f || halfTan > 1000.0f)
      halfTan = 1.0f;
   const F32 nearPlane = std::isfinite(query.nearPlane) && query.nearPlane > 0.0f ? query.nearPlane : 0.1f;
   const F32 farPlane =
      std::isfinite(query.farPlane) && query.farPlane > nearPlane ? query.farPlane : nearPlane * 10000.0f;
   const F32 halfW = query.ortho ? 1.0f : nearPlane * halfTan;
   const F32 halfH = halfW * aspect;
   mSaveProjection = query.ortho ? MathUtils::makeOrtho(-halfW, halfW, -halfH, halfH, nearPlane, farPlane)
                                 : MathUtils::makeFrustum(-halfW, halfW, -halfH, halfH, nearPlane, farPlane);
   mSaveViewport = viewport;
   mSaveModelview = query.cameraMatrix;
   mSaveModelview.affineInverse();
   // The query was saved before its planes were checked. unproject reads them from there, so they
   // must be the ones the projection was built with.
   mLastCameraQuery.nearPlane = nearPlane;
   mLastCameraQuery.farPlane = farPlane;

   renderWorld(updateRect);
   renderChildControls(offset, updateRect);
   Con::setIntVariable("$TSControl::frameCount", Con::getIntVariable("$TSControl::frameCount") + 1);
}

bool GuiTSCtrl::project(const Point3F& pt, Point3F* dest) const {
   return MathUtils::mProjectWorldToScreen(pt, dest, mSaveViewport, mSaveModelview, mSaveProjection);
}

bool GuiTSCtrl::unproject(const Point3F& pt, Point3F* dest) const {
   return MathUtils::mProjectScreenToWorld(pt, dest, mSaveViewport, mSaveModelview, mSaveProjection,
                                           mLastCameraQuery.farPlane, mLastCameraQuery.nearPlane);
}

namespace {

// Where a world point shows in the view, when the player's camera sees it: the shared steps of
// worldToScreen and checkMyPosition, which differ in how wide a cone they accept and what may
// hide the point.
const char* screenPositionOf(GuiTSCtrl* ctrl, S32 argc, const char** argv, bool wideCone, U32 losMask) {
   MatrixF cam;
   F32 fov = 0.0f;
   if (!GuiTSCtrl::getConnectionCamera(&cam, &fov))
      return "";
   const Point3F camPos = cam.getPosition();
   const Point3F camDir = cam.getForwardVector();
   const F32 halfFov = fov * DegToRad * 0.5f;
   const F32 visDist = gClientSceneGraph->getVisibleDistance();
   const F32 visSq = visDist * visDist;
   const Point3F target(static_cast<F32>(std::strtod(argv[2], nullptr)), static_cast<F32>(std::strtod(argv[3], nullptr)),
                        static_cast<F32>(std::strtod(argv[4], nullptr)));
   // The coordinates are argv[2] to argv[4], so a count of 6 means the optional flag was given; a
   // nonzero value skips the ray test.
   const bool ignoreLOS = argc == 6 && std::strtol(argv[5], nullptr, 10) != 0;
   Point3F d = target - camPos;
   const F32 distSq = d.dot(d);
   // Not finite (a NaN coordinate) fails every comparison: out of sight.
   if (!(distSq > 0.0f) || !(distSq <= visSq))
      return "";
   d = d * (1.0f / std::sqrt(distSq));
   // d now has length 1, so this is the cosine of the angle off the view axis. At 90 degrees
   // halfFov is about 0.785: the narrow test needs a dot of at least 0.785 (some 38 degrees off
   // axis), the wide one about 0.585 (some 54 degrees).
   const F32 dot = d.dot(camDir);
   // The cosine is compared with the half angle in radians, as scripts have always had it.
   if (wideCone ? halfFov > dot + 0.2f : dot < halfFov)
      return "";
   if (!ignoreLOS) {
      RayInfo ri;
      if (gClientContainer.castRay(camPos, target, losMask, &ri))
         return "";
   }
   Point3F screen;
   // Converting a float outside the range of S32 is undefined behaviour; the 2.0e9 limit stays
   // below 2147483647, and the finite tests stop NaN and infinity.
   if (!ctrl->project(target, &screen) || !std::isfinite(screen.x) || !std::isfinite(screen.y) ||
       std::fabs(screen.x) > 2.0e9f || std::fabs(screen.y) > 2.0e9f)
      return "";
   char* buf = Con::getReturnBuffer(64);
   std::snprintf(buf, 64, "%d %d", static_cast<S32>(screen.x), static_cast<S32>(screen.y));
   return buf;
}

} // namespace

ConsoleMethod(GuiTSCtrl, worldToScreen, const char*, 5, 6, "worldToScreen(obj.x, obj.y, obj.z)") {
   return screenPositionOf(object, argc, argv, false,
                           TerrainObjectType | AtlasObjectType | StaticShapeObjectType | StaticTSObjectType);
}

ConsoleMethod(GuiTSCtrl, checkMyPosition, const char*, 5, 6, "checkMyPosition(obj.x, obj.y, obj.z)") {
   return screenPositionOf(object, argc, argv, true, TerrainObjectType);
}
