// Interior: one detail level of a building or other solid structure, as convex hulls computed
// from brushes (see interiorResource.h for the file). Each hull has its corner points, bounds,
// planes and surfaces: regular surfaces (faces that are drawn) and null surfaces (faces that only
// collide); each surface's winding is its outline, counter-clockwise seen from its front (its
// plane's normal points out of the hull), and is also the winding collision uses. Queries:
// the hulls a box touches, ray casts, and the collision polygons in a box, all in interior space.
//   FrameAllocatorMarker mark;
//   U16* hulls; U32 count;
//   interior->getIntersectingHulls(box, &hulls, &count);     // hulls lives until `mark` goes
//   const Interior::ConvexHull& h = interior->getHull(hulls[0]);
#pragma once

#include "math/mBox.h"
#include "math/mPlane.h"

#include <string>
#include <vector>

class AbstractPolyList;
struct ConvexFeatures;

class Interior {
public:
   struct Surface {
      U32 windingStart = 0;   // into mWindings
      U32 windingCount = 0;
      U32 planeIndex = 0;     // into mPlanes
      U32 material = 0;       // into the resource's material list
   };
   struct ConvexHull {
      Box3F bounds;
      U32 pointStart = 0, pointCount = 0;       // into mHullPoints (indices into mPoints)
      U32 planeStart = 0, planeCount = 0;       // into mHullPlanes (indices into mPlanes)
      U32 surfaceStart = 0, surfaceCount = 0;   // into mSurfaces
      U32 nullSurfaceStart = 0, nullSurfaceCount = 0;   // into mNullSurfaces
   };

   // The level's minimum size on screen, in pixels, for choosing it.
   F32 getMinPixels() const { return mMinPixels; }
   const Box3F& getBoundingBox() const { return mBoundingBox; }
   U32 getHullCount() const { return static_cast<U32>(mConvexHulls.size()); }
   const ConvexHull& getHull(U32 i) const { return mConvexHulls[i]; }
   const Point3F& getPoint(U32 i) const { return mPoints[i]; }
   const PlaneF& getPlane(U32 i) const { return mPlanes[i]; }
   // The hull's own points, planes, surfaces and null surfaces, by position within the hull.
   const Point3F& getHullPoint(const ConvexHull& h, U32 i) const { return mPoints[mHullPoints[h.pointStart + i]]; }
   const PlaneF& getHullPlane(const ConvexHull& h, U32 i) const { return mPlanes[mHullPlanes[h.planeStart + i]]; }
   const Surface& getSurface(U32 i) const { return mSurfaces[i]; }
   const Surface& getNullSurface(U32 i) const { return mNullSurfaces[i]; }
   // A winding's point (an index into the points).
   U32 getWindingIndex(U32 i) const { return mWindings[i]; }
   // Counts across the level.
   U32 getPointCount() const { return static_cast<U32>(mPoints.size()); }
   U32 getSurfaceCount() const { return static_cast<U32>(mSurfaces.size()); }
   U32 getNullSurfaceCount() const { return static_cast<U32>(mNullSurfaces.size()); }
   // Triangles of every surface's winding (a winding of n points makes n - 2).
   U32 getTriangleCount() const;

   // The hulls whose solid touches `box` (interior space), each once, in hull order; the index
   // array comes from the FrameAllocator (the caller's marker releases it). Returns the count.
   U32 getIntersectingHulls(const Box3F& box, U16** hulls, U32* count) const;
   // The first hull surface the segment meets from outside a hull: t and that face's normal; a
   // segment starting inside a hull leaves it unseen.
   bool castRay(const Point3F& start, const Point3F& end, F32* t, Point3F* normal, U32* hull = nullptr) const;
   // Every surface (regular and null) of the hulls whose bounds overlap `box`, each with its
   // plane and material; surface key = the surface's index (null surfaces after the regular
   // ones). Returns the polygons added.
   U32 buildPolyList(AbstractPolyList* list, const Box3F& box) const;

private:
   friend class InteriorResource;
   friend struct InteriorBuilder;
   struct BvhNode {
      Box3F bounds;
      U32 first = 0, count = 0;   // a leaf's hulls, in mBvhHulls
      S32 left = -1, right = -1;  // an inner node's children
   };
   void finish();   // bounds and the hull tree, once the hulls are in
   S32 buildBvh(U32 first, U32 count);
   // Calls `visit(hull)` for every hull whose bounds overlap `box`.
   template <class Visit> void forHullsInBox(const Box3F& box, Visit&& visit) const;
   bool hullTouchesBox(const ConvexHull& h, const Box3F& box) const;
   bool rayHull(const ConvexHull& h, const Point3F& start, const Point3F& delta, F32* t, Point3F* normal) const;

   F32 mMinPixels = 0.0f;
   Box3F mBoundingBox;
   std::vector<Point3F> mPoints;
   std::vector<PlaneF> mPlanes;
   std::vector<U32> mWindings;
   std::vector<Surface> mSurfaces;
   std::vector<Surface> mNullSurfaces;
   std::vector<ConvexHull> mConvexHulls;
   std::vector<U32> mHullPoints;
   std::vector<U32> mHullPlanes;
   std::vector<BvhNode> mBvh;
   std::vector<U32> mBvhHulls;
};
