// ShapeBase's geometry for queries: which details collide and which answer rays, and the ray
// test against the shape's meshes where its animation has them.
#include "T3D/shapeBase.h"

#include "scene/sceneContainer.h"

void ShapeBaseData::findShapeDetails() {
   collisionDetails.clear();
   LOSDetails.clear();
   if (!mShape)
      return;
   collisionDetails = mShape->findNumberedDetails("Collision-");
   LOSDetails = mShape->findNumberedDetails("LOS-");
   if (LOSDetails.empty())
      LOSDetails = collisionDetails;
}

bool ShapeBase::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   if (!mShapeInstance || !mDataBlock)
      return false;
   const ShapeBaseData* data = getShapeData();
   // A shape made without sight or collision meshes is hit where it is drawn.
   static const std::vector<S32> drawn{0};
   const std::vector<S32>& details = data->LOSDetails.empty() ? drawn : data->LOSDetails;
   bool found = false;
   TSShapeInstance::RayHit best;
   best.t = 2.0f;
   for (S32 d : details) {
      TSShapeInstance::RayHit h;
      if (mShapeInstance->castRay(start, end, d, &h) && h.t < best.t) {
         best = h;
         found = true;
      }
   }
   if (!found)
      return false;
   info->t = best.t;
   info->normal = best.normal;
   info->point = start + (end - start) * best.t;
   info->object = this;
   return true;
}
