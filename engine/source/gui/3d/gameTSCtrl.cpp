#include "gui/3d/gameTSCtrl.h"

#include "console/console.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(GameTSCtrl);

void GameTSCtrl::onMouseDown(const GuiEvent& event) {
   MatrixF cam;
   F32 fov = 0.0f;
   if (!getConnectionCamera(&cam, &fov))
      return;
   const Point3F camPos = cam.getPosition();
   mMouse2DPos = Point2F(static_cast<F32>(event.mousePoint.x), static_cast<F32>(event.mousePoint.y));
   Point3F world;
   if (!unproject(Point3F(mMouse2DPos.x, mMouse2DPos.y, 1.0f), &world))
      return;
   mMouse3DPos = camPos;
   Point3F v = world - camPos;
   const F32 len = v.len();
   if (len > 0.0001f)
      v = v * (1.0f / len);
   mMouse3DVec = v;
   Con::executef(this, "onMouseDown");
}

namespace {

const char* mouse3DVec(SimObject* obj, S32, const char**) {
   const Point3F& v = static_cast<GameTSCtrl*>(obj)->getMouse3DVec();
   char* buf = Con::getReturnBuffer(256);
   std::snprintf(buf, 256, "%g %g %g", v.x, v.y, v.z);
   return buf;
}

const char* mouse3DPos(SimObject* obj, S32, const char**) {
   const Point3F& v = static_cast<GameTSCtrl*>(obj)->getMouse3DPos();
   char* buf = Con::getReturnBuffer(256);
   std::snprintf(buf, 256, "%g %g %g", v.x, v.y, v.z);
   return buf;
}

const char* mouse2DScreenPos(SimObject* obj, S32, const char**) {
   const Point2F& v = static_cast<GameTSCtrl*>(obj)->getMouse2DPos();
   char* buf = Con::getReturnBuffer(256);
   std::snprintf(buf, 256, "%g %g", v.x, v.y);
   return buf;
}

} // namespace

void GameTSCtrl::consoleInit() {
   Con::addCommand("GameTSCtrl", "getMouse3DVec", mouse3DVec, "GameTSCtrl.getMouse3DVec();", 2, 2);
   Con::addCommand("GameTSCtrl", "getMouse3DPos", mouse3DPos, "GameTSCtrl.getMouse3DPos();", 2, 2);
   Con::addCommand("GameTSCtrl", "getMouse2DScreenPos", mouse2DScreenPos, "GameTSCtrl.getMouse2DScreenPos();", 2, 2);
}
