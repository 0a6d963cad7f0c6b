// ShapeBase's geometry for queries: which details collide and which answer rays, and the ray
// test against the shape's meshes where its animation has them.
#include "T3D/shapeBase.h"

#include "collision/abstractPolyList.h"
#include "scene/sceneContainer.h"

// Fills the three detail lists anew, leaving detail 0 as the one drawn detail when there is no
// shape. Rays use the "LOS-" details, or the collision details if the shape has none of those.
void ShapeBaseData::findShapeDetails() {
   collisionDetails.clear();
   LOSDetails.clear();
   drawnDetails = {0};
   if (!mShape)
      return;
   drawnDetails = {mShape->findMostDetailed()};
   collisionDetails = mShape->findNumberedDetails("Collision-");
   LOSDetails = mShape->findNumberedDetails("LOS-");
   if (LOSDetails.empty())
      LOSDetails = collisionDetails;
}

bool ShapeBase::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   if (!mShapeInstance || !mDataBlock)
      return false;
   const ShapeBaseData* data = getShapeData();
   TSShapeInstance::RayHit hit;
   // A shape with neither kind of numbered detail is tested against its most detailed drawn one.
   if (!mShapeInstance->castRay(start, end, data->LOSDetails.empty() ? data->drawnDetails : data->LOSDetails, &hit))
      return false;
   setRayHit(info, start, end, hit.t, hit.normal);
   return true;
}

bool ShapeBase::buildPolyList(AbstractPolyList* list, const Box3F& box) {
   if (!mShapeInstance || !mDataBlock || !mWorldBox.isOverlapped(box) || !list->setTransform(&mObjToWorld, mObjScale))
      return false;
   list->setObject(this);
   const ShapeBaseData* data = getShapeData();
   // The meshes are culled in object space, so the world box is brought there first.
   const Box3F cull = worldBoxToObject(box);
   U32 added = 0;
   for (S32 d : data->collisionDetails.empty() ? data->drawnDetails : data->collisionDetails) {
      // A negative number ends the list: {2, -1, 3} would add detail 2 alone.
      if (d < 0)
         break;
      added += mShapeInstance->buildPolyList(list, d, &cull);
   }
   return added > 0;
}
