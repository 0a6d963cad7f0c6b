// Box sweeps: when an axis-aligned box moving in a straight line first touches polygons or a
// convex solid, and which way the surface it meets faces. This is how a moving object (a player's
// bounding box) stops against the world: fill a ClippedPolyList with the swept space, sweep, move
// by the time found, slide along the normal. The test separates along every axis that can part
// two convex shapes (the box's axes, the faces' normals, the cross products of the box's axes
// with the edges), so corners and edges are met where they really are.
//   SweepHit hit;
//   if (sweepBox(box, velocity * dt, list, &hit)) pos += velocity * dt * hit.t;
#pragma once

#include "collision/concretePolyList.h"

#include <vector>

// A convex shape as the separating test sees it: its points, the normals of its faces and the
// directions of its edges (a polygon: its points, its plane's normal, its sides).
struct ConvexFeatures {
   const Point3F* points = nullptr;
   U32 pointCount = 0;
   const Point3F* faceNormals = nullptr;
   U32 faceCount = 0;
   const Point3F* edges = nullptr;
   U32 edgeCount = 0;
};

struct SweepHit {
   F32 t = 1.0f;              // the part of the move made before touching, 0..1
   Point3F normal;            // unit, facing the box (against the move)
   U32 poly = ~0u;            // index into the list's mPolyList
   SceneObject* object = nullptr;
   U32 material = 0;
};

// The first t in 0..1 at which `box` moved by t * `delta` touches `shape`; `normal` (optional)
// gets the separating direction met last, facing the box. A box already touching gives t = 0.
// With a zero `delta` this is an overlap test.
bool sweepBoxConvex(const Box3F& box, const Point3F& delta, const ConvexFeatures& shape, F32* t, Point3F* normal);

// The earliest polygon of `list` (list space) that the moving box meets. Polygons the move
// leaves or slides along (their front not facing against `delta`) are not hits, so a box
// resting on a floor can move along it. False when nothing is met within the move.
bool sweepBox(const Box3F& box, const Point3F& delta, const ConcretePolyList& list, SweepHit* hit);
// Every polygon of `list` the moving box meets within the move (as sweepBox judges them), added
// to `out` in list order; returns how many. What a resting box touches: a short move into it.
U32 sweepBoxAll(const Box3F& box, const Point3F& delta, const ConcretePolyList& list, std::vector<SweepHit>& out);
// Whether the box touches any polygon of the list; `first` gets the first one it touches.
bool boxTouchesPolys(const Box3F& box, const ConcretePolyList& list, U32* first = nullptr);
