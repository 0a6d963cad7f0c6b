// Box3F: an axis-aligned box by its minimum and maximum corners.
#pragma once

#include "math/mMatrix.h"

#include <algorithm>

// Answers size, containment and overlap questions from two corners, without storing a size or
// centre. The constructors take the corners as given, and isValidBox() tells whether each minimum
// is at or below its maximum. The tests differ at the faces: a point on a maximum face is outside,
// while two boxes that only touch do overlap.
struct Box3F {
   Point3F minExtents;
   Point3F maxExtents;

   constexpr Box3F() = default;
   constexpr Box3F(const Point3F& mn, const Point3F& mx) : minExtents(mn), maxExtents(mx) {}
   constexpr bool operator==(const Box3F&) const = default;

   F32 len_x() const { return maxExtents.x - minExtents.x; }
   F32 len_y() const { return maxExtents.y - minExtents.y; }
   F32 len_z() const { return maxExtents.z - minExtents.z; }
   Point3F getCenter() const { return (minExtents + maxExtents) * 0.5f; }
   Point3F getExtents() const { return maxExtents - minExtents; }
   bool isValidBox() const {
      return minExtents.x <= maxExtents.x && minExtents.y <= maxExtents.y && minExtents.z <= maxExtents.z;
   }
   bool isContained(const Point3F& p) const {
      return p.x >= minExtents.x && p.x < maxExtents.x && p.y >= minExtents.y && p.y < maxExtents.y &&
             p.z >= minExtents.z && p.z < maxExtents.z;
   }
   // Closed on both sides, unlike the point test, so a valid box contains itself.
   bool isContained(const Box3F& b) const {
      return b.minExtents.x >= minExtents.x && b.minExtents.y >= minExtents.y && b.minExtents.z >= minExtents.z &&
             b.maxExtents.x <= maxExtents.x && b.maxExtents.y <= maxExtents.y && b.maxExtents.z <= maxExtents.z;
   }
   bool isOverlapped(const Box3F& b) const {
      return b.minExtents.x <= maxExtents.x && b.maxExtents.x >= minExtents.x && b.minExtents.y <= maxExtents.y &&
             b.maxExtents.y >= minExtents.y && b.minExtents.z <= maxExtents.z && b.maxExtents.z >= minExtents.z;
   }
   // The box can only grow. A default box already holds the origin, so extending it by (5, 5, 5)
   // gives 0..5 on each axis; start from Box3F(p, p) to bound a set of points alone.
   void extend(const Point3F& p) {
      minExtents = Point3F(std::min(minExtents.x, p.x), std::min(minExtents.y, p.y), std::min(minExtents.z, p.z));
      maxExtents = Point3F(std::max(maxExtents.x, p.x), std::max(maxExtents.y, p.y), std::max(maxExtents.z, p.z));
   }
   // The box around this box after `m` (every corner transformed).
   Box3F transformed(const MatrixF& m) const;
   // Where the segment start..end first enters the box: t in 0..1 and the face normal.
   bool collideLine(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
};
