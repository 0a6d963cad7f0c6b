/*
 * Stores polygons in flat arrays: each Poly names a run of mIndexList, whose entries point into
 * mVertexList. begin opens a polygon at the end of the index list, vertex and plane fill in the
 * last one, and end keeps or removes it. Polygons must therefore be built one at a time, with
 * their points added first.
 */
#include "collision/concretePolyList.h"

ConcretePolyList::ConcretePolyList() = default;
ConcretePolyList::~ConcretePolyList() = default;

// The transform, current object and interest normal stay as set.
void ConcretePolyList::clear() {
   mVertexList.clear();
   mIndexList.clear();
   mPlaneList.clear();
   mPolyList.clear();
}

// Covers every stored point, including those of polygons that were dropped or cut.
Box3F ConcretePolyList::getBox() const {
   if (mVertexList.empty())
      return Box3F();
   Box3F b(mVertexList[0], mVertexList[0]);
   for (const Point3F& p : mVertexList)
      b.extend(p);
   return b;
}

U32 ConcretePolyList::addPoint(const Point3F& p) {
   mVertexList.push_back(toListSpace(p));
   return static_cast<U32>(mVertexList.size() - 1);
}

U32 ConcretePolyList::addPlane(const PlaneF& plane) {
   mPlaneList.push_back(planeToListSpace(plane));
   return static_cast<U32>(mPlaneList.size() - 1);
}

void ConcretePolyList::begin(U32 material, U32 surfaceKey) {
   Poly p;
   p.object = mCurrObject;
   p.material = material;
   p.surfaceKey = surfaceKey;
   p.vertexStart = static_cast<U32>(mIndexList.size());
   mPolyList.push_back(p);
}

void ConcretePolyList::vertex(U32 pointIndex) {
   if (mPolyList.empty() || pointIndex >= mVertexList.size())
      return;
   mIndexList.push_back(pointIndex);
   mPolyList.back().vertexCount++;
}

void ConcretePolyList::plane(U32 v1, U32 v2, U32 v3) {
   if (mPolyList.empty() || v1 >= mVertexList.size() || v2 >= mVertexList.size() || v3 >= mVertexList.size())
      return;
   // The points are in list space already.
   mPolyList.back().plane.set(mVertexList[v1], mVertexList[v2], mVertexList[v3]);
}

void ConcretePolyList::plane(const PlaneF& p) {
   if (!mPolyList.empty())
      mPolyList.back().plane = planeToListSpace(p);
}

// Planes were converted in addPlane, under the transform set at that time, so this one is copied
// as it is.
void ConcretePolyList::plane(U32 planeIndex) {
   if (!mPolyList.empty() && planeIndex < mPlaneList.size())
      mPolyList.back().plane = mPlaneList[planeIndex];
}

void ConcretePolyList::end() {
   if (mPolyList.empty())
      return;
   Poly& p = mPolyList.back();
   // The plane must be set by now, as the interest test reads it. acceptPoly runs last because it
   // may rewrite the polygon. On refusal only the indices go; the points stay, so indices already
   // returned by addPoint remain valid.
   if (p.vertexCount < 3 || !isInterestedInPlane(p.plane) || !acceptPoly(p)) {
      mIndexList.resize(p.vertexStart);
      mPolyList.pop_back();
   }
}

bool ConcretePolyList::acceptPoly(Poly&) {
   return true;
}
