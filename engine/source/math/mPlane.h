// PlaneF: an oriented plane, the points p with normal.dot(p) + d == 0; the normal is unit length
// and points to the plane's front (the outside of a solid). Collision code keeps one per polygon.
//   PlaneF floor(Point3F(0, 0, 0), Point3F(0, 0, 1));
//   F32 height = floor.distToPlane(Point3F(3, 4, 5));   // 5
#pragma once

#include "math/mMatrix.h"

#include <cmath>

// The unit vector along `v`, or `fallback` for a vector too short to have a direction.
inline Point3F mNormalized(const Point3F& v, const Point3F& fallback = Point3F(0, 0, 1)) {
   F32 len = v.len();
   return len > 1e-20f ? v * (1.0f / len) : fallback;
}

inline bool mIsFinite(const Point3F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct PlaneF {
   Point3F normal{0.0f, 0.0f, 1.0f};
   F32 d = 0.0f;

   constexpr PlaneF() = default;
   // Through `point`, facing `n` (normalised here).
   PlaneF(const Point3F& point, const Point3F& n) : normal(mNormalized(n)), d(-normal.dot(point)) {}
   constexpr PlaneF(const Point3F& unitNormal, F32 dist) : normal(unitNormal), d(dist) {}

   // The plane of the triangle a, b, c; its front is the side from which a, b, c turn
   // counter-clockwise. False (and the plane unchanged) for a degenerate triangle.
   bool set(const Point3F& a, const Point3F& b, const Point3F& c) {
      Point3F n = (b - a).cross(c - a);
      F32 len = n.len();
      if (!(len > 1e-12f) || !std::isfinite(len))
         return false;
      normal = n * (1.0f / len);
      d = -normal.dot(a);
      return true;
   }

   F32 distToPlane(const Point3F& p) const { return normal.dot(p) + d; }
   // Where the segment a..b meets the plane, as t in 0..1 along it; false when it does not.
   bool intersect(const Point3F& a, const Point3F& b, F32* t) const {
      F32 da = distToPlane(a), db = distToPlane(b);
      if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f) || da == db)
         return false;
      *t = da / (da - db);
      return true;
   }
   PlaneF flipped() const { return PlaneF(normal * -1.0f, -d); }
   bool isFinite() const { return mIsFinite(normal) && std::isfinite(d); }
};
