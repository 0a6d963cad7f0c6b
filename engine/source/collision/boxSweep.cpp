#include "collision/boxSweep.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr F32 Infinity = std::numeric_limits<F32>::infinity();

struct SweepState {
   Point3F center, half, delta;
   F32 tEnter = -Infinity, tExit = Infinity;
   Point3F enterAxis;
   bool apart = false;
};

// Narrows the state's time window by the axis `l`; sets `apart` when the shapes never meet on it.
void testAxis(SweepState& s, const Point3F& l, const ConvexFeatures& shape) {
   F32 ll = l.dot(l);
   if (ll < 1e-12f)
      return;   // an edge parallel to a box axis: no new direction
   F32 c = s.center.dot(l);
   F32 r = s.half.x * std::fabs(l.x) + s.half.y * std::fabs(l.y) + s.half.z * std::fabs(l.z);
   F32 pMin = Infinity, pMax = -Infinity;
   for (U32 i = 0; i < shape.pointCount; ++i) {
      F32 p = shape.points[i].dot(l);
      pMin = std::min(pMin, p);
      pMax = std::max(pMax, p);
   }
   F32 bMin = c - r, bMax = c + r;
   F32 v = s.delta.dot(l);
   // Relative tolerance: a box resting exactly on a surface touches it.
   F32 eps = 1e-6f * (std::fabs(bMax) + std::fabs(pMax) + 1.0f);
   if (std::fabs(v) < 1e-12f) {
      if (bMax < pMin - eps || bMin > pMax + eps)
         s.apart = true;
      return;
   }
   F32 t0 = (pMin - eps - bMax) / v, t1 = (pMax + eps - bMin) / v;
   if (t0 > t1)
      std::swap(t0, t1);
   if (t0 > s.tEnter) {
      s.tEnter = t0;
      // The box comes from the side it moves away from.
      s.enterAxis = l * (v > 0.0f ? -1.0f : 1.0f);
   }
   s.tExit = std::min(s.tExit, t1);
   if (s.tEnter > s.tExit || s.tExit < 0.0f || s.tEnter > 1.0f)
      s.apart = true;
}

} // namespace

bool sweepBoxConvex(const Box3F& box, const Point3F& delta, const ConvexFeatures& shape, F32* t, Point3F* normal) {
   if (shape.pointCount == 0)
      return false;
   SweepState s;
   s.center = box.getCenter();
   s.half = box.getExtents() * 0.5f;
   s.delta = delta;
   // Faces first: on a tie the face normal is the one reported.
   for (U32 i = 0; i < shape.faceCount && !s.apart; ++i)
      testAxis(s, shape.faceNormals[i], shape);
   static const Point3F Axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   for (S32 a = 0; a < 3 && !s.apart; ++a)
      testAxis(s, Axes[a], shape);
   for (U32 e = 0; e < shape.edgeCount && !s.apart; ++e)
      for (S32 a = 0; a < 3 && !s.apart; ++a)
         testAxis(s, shape.edges[e].cross(Axes[a]), shape);
   if (s.apart)
      return false;
   if (t)
      *t = std::max(0.0f, s.tEnter);
   if (normal) {
      // Touching from the start on every axis: no axis was entered, the first face faces the box.
      Point3F n = s.tEnter == -Infinity ? (shape.faceCount ? shape.faceNormals[0] : Point3F(0, 0, 1)) : s.enterAxis;
      *normal = mNormalized(n);
   }
   return true;
}

namespace {

// Fills `edges` with the sides of polygon `poly` and returns its features.
ConvexFeatures polyFeatures(const ConcretePolyList& list, const ConcretePolyList::Poly& poly,
                            std::vector<Point3F>& points, std::vector<Point3F>& edges) {
   points.clear();
   edges.clear();
   for (U32 i = 0; i < poly.vertexCount; ++i)
      points.push_back(list.polyPoint(poly, i));
   for (U32 i = 0; i < poly.vertexCount; ++i)
      edges.push_back(points[(i + 1) % poly.vertexCount] - points[i]);
   ConvexFeatures f;
   f.points = points.data();
   f.pointCount = static_cast<U32>(points.size());
   f.faceNormals = &poly.plane.normal;
   f.faceCount = 1;
   f.edges = edges.data();
   f.edgeCount = static_cast<U32>(edges.size());
   return f;
}

SweepHit makeHit(const ConcretePolyList& list, U32 i, F32 t, const Point3F& n) {
   SweepHit h;
   h.t = t;
   h.normal = n;
   h.poly = i;
   h.object = list.mPolyList[i].object;
   h.material = list.mPolyList[i].material;
   return h;
}

// Calls `met(index, t, normal)` for every polygon of `list` the moving box meets.
template <class Met> void forEachSweepHit(const Box3F& box, const Point3F& delta, const ConcretePolyList& list, Met&& met) {
   thread_local std::vector<Point3F> points, edges;
   // The space the box passes through: polygons outside it cannot be met.
   Box3F swept = box;
   swept.extend(box.minExtents + delta);
   swept.extend(box.maxExtents + delta);
   for (U32 i = 0; i < list.mPolyList.size(); ++i) {
      const ConcretePolyList::Poly& poly = list.mPolyList[i];
      if (poly.plane.normal.dot(delta) >= 0.0f)
         continue;
      // The polygon's bounds against the swept space.
      Box3F pb(list.polyPoint(poly, 0), list.polyPoint(poly, 0));
      for (U32 k = 1; k < poly.vertexCount; ++k)
         pb.extend(list.polyPoint(poly, k));
      if (!pb.isOverlapped(swept))
         continue;
      F32 t;
      Point3F n;
      if (sweepBoxConvex(box, delta, polyFeatures(list, poly, points, edges), &t, &n))
         met(i, t, n);
   }
}

} // namespace

bool sweepBox(const Box3F& box, const Point3F& delta, const ConcretePolyList& list, SweepHit* hit) {
   bool found = false;
   SweepHit best;
   forEachSweepHit(box, delta, list, [&](U32 i, F32 t, const Point3F& n) {
      if (!found || t < best.t) {
         found = true;
         best = makeHit(list, i, t, n);
      }
   });
   if (found && hit)
      *hit = best;
   return found;
}

U32 sweepBoxAll(const Box3F& box, const Point3F& delta, const ConcretePolyList& list, std::vector<SweepHit>& out) {
   U32 count = 0;
   forEachSweepHit(box, delta, list, [&](U32 i, F32 t, const Point3F& n) {
      out.push_back(makeHit(list, i, t, n));
      ++count;
   });
   return count;
}

bool boxTouchesPolys(const Box3F& box, const ConcretePolyList& list, U32* first) {
   thread_local std::vector<Point3F> points, edges;
   for (U32 i = 0; i < list.mPolyList.size(); ++i) {
      if (sweepBoxConvex(box, Point3F(0, 0, 0), polyFeatures(list, list.mPolyList[i], points, edges), nullptr,
                         nullptr)) {
         if (first)
            *first = i;
         return true;
      }
   }
   return false;
}
