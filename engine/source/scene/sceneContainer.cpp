#include "scene/sceneContainer.h"

#include "scene/sceneObject.h"

#include <algorithm>

SceneContainer gServerContainer;
SceneContainer gClientContainer;

void SceneContainer::addObject(SceneObject* obj) {
   if (std::find(mObjects.begin(), mObjects.end(), obj) == mObjects.end())
      mObjects.push_back(obj);
}

void SceneContainer::removeObject(SceneObject* obj) {
   mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), obj), mObjects.end());
}

void SceneContainer::checkBins(SceneObject*) {
   // One list: nothing to re-sort when an object moves.
}

void SceneContainer::findObjects(const Box3F& box, U32 mask, std::vector<SceneObject*>& out) const {
   for (SceneObject* o : mObjects)
      if ((o->getTypeMask() & mask) && o->getWorldBox().isOverlapped(box))
         out.push_back(o);
}

void SceneContainer::findObjects(const Box3F& box, U32 mask, const std::function<void(SceneObject*)>& callback) const {
   // A copy: a callback may add or remove objects.
   std::vector<SceneObject*> hits;
   findObjects(box, mask, hits);
   for (SceneObject* o : hits)
      callback(o);
}

void SceneContainer::findObjects(U32 mask, std::vector<SceneObject*>& out) const {
   for (SceneObject* o : mObjects)
      if (o->getTypeMask() & mask)
         out.push_back(o);
}

bool SceneContainer::castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info,
                             const SceneObject* ignore) const {
   bool hit = false;
   F32 best = 2.0f;
   RayInfo bestInfo;
   for (SceneObject* o : mObjects) {
      if (o == ignore || !(o->getTypeMask() & mask))
         continue;
      F32 tBox;
      if (!o->getWorldBox().collideLine(start, end, &tBox, nullptr) || tBox > best)
         continue;
      // Into object space, scale removed, as the object's own test expects.
      const Point3F& s = o->getScale();
      Point3F os = o->getWorldTransform().mulP(start);
      Point3F oe = o->getWorldTransform().mulP(end);
      os = Point3F(os.x / s.x, os.y / s.y, os.z / s.z);
      oe = Point3F(oe.x / s.x, oe.y / s.y, oe.z / s.z);
      RayInfo ri;
      if (!o->castRay(os, oe, &ri) || ri.t >= best)
         continue;
      best = ri.t;
      hit = true;
      bestInfo = ri;
      bestInfo.object = o;
      // Back to world space: the point from t, the normal through the object's axes.
      bestInfo.point = start + (end - start) * ri.t;
      Point3F n = o->getTransform().mulV(Point3F(ri.normal.x / s.x, ri.normal.y / s.y, ri.normal.z / s.z));
      F32 len = n.len();
      bestInfo.normal = len > 0.0f ? n * (1.0f / len) : Point3F(0, 0, 1);
   }
   if (hit && info)
      *info = bestInfo;
   return hit;
}
