// walkGrid: the cells of a grid over x and y that a segment passes through, nearest first,
// each with the t (0..1 along the segment) at which the segment enters it. Ray casts walk their
// bins or cells this way and stop once their closest hit lies before the next cell's entry.
//   walkGrid(origin, Point2F(cellW, cellH), start, end, maxSteps, [&](S32 cx, S32 cy, F32 tEnter) {
//      return !(hit && bestT < tEnter) && (testCell(cx, cy), true);   // false stops the walk
//   });
// Cells are unbounded (cx, cy may be any integers); the caller clips or wraps them. Returns false
// when the path is longer than `maxSteps` cells or not finite (nothing visited), so the caller
// can fall back to visiting everything.
#pragma once

#include "math/mBox.h"

#include <algorithm>
#include <cmath>

// The part t0..t1 (within 0..1) of the segment start..end inside `box` (closed); false when
// none is.
inline bool clipSegment(const Box3F& box, const Point3F& start, const Point3F& end, F32* t0, F32* t1) {
   const F32 s[3] = {start.x, start.y, start.z};
   const F32 d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
   const F32 mn[3] = {box.minExtents.x, box.minExtents.y, box.minExtents.z};
   const F32 mx[3] = {box.maxExtents.x, box.maxExtents.y, box.maxExtents.z};
   F32 a = 0.0f, b = 1.0f;
   for (S32 i = 0; i < 3; ++i) {
      if (std::fabs(d[i]) < 1e-12f) {
         if (s[i] < mn[i] || s[i] > mx[i])
            return false;
         continue;
      }
      F32 inv = 1.0f / d[i];
      F32 u = (mn[i] - s[i]) * inv, v = (mx[i] - s[i]) * inv;
      if (u > v)
         std::swap(u, v);
      a = std::max(a, u);
      b = std::min(b, v);
      if (a > b)
         return false;
   }
   *t0 = a;
   *t1 = b;
   return true;
}

template <class Visit>
bool walkGrid(const Point2F& origin, const Point2F& cellSize, const Point3F& start, const Point3F& end,
              F32 maxSteps, Visit&& visit) {
   const F32 px = (start.x - origin.x) / cellSize.x, py = (start.y - origin.y) / cellSize.y;
   const F32 qx = (end.x - origin.x) / cellSize.x, qy = (end.y - origin.y) / cellSize.y;
   // Far past any grid: floor() of these would not fit an int.
   constexpr F32 Limit = 1.0e8f;
   if (!(std::fabs(px) < Limit && std::fabs(py) < Limit && std::fabs(qx) < Limit && std::fabs(qy) < Limit))
      return false;
   S32 cx = static_cast<S32>(std::floor(px)), cy = static_cast<S32>(std::floor(py));
   const S32 ex = static_cast<S32>(std::floor(qx)), ey = static_cast<S32>(std::floor(qy));
   const F32 steps = std::fabs(F32(ex - cx)) + std::fabs(F32(ey - cy));
   if (!(steps <= maxSteps))
      return false;
   const F32 dx = qx - px, dy = qy - py;
   const S32 sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
   const F32 inf = 1e30f;
   const F32 tDeltaX = dx != 0.0f ? std::fabs(1.0f / dx) : inf;
   const F32 tDeltaY = dy != 0.0f ? std::fabs(1.0f / dy) : inf;
   F32 tMaxX = dx != 0.0f ? (sx > 0 ? (cx + 1 - px) : (px - cx)) * tDeltaX : inf;
   F32 tMaxY = dy != 0.0f ? (sy > 0 ? (cy + 1 - py) : (py - cy)) * tDeltaY : inf;
   F32 tEnter = 0.0f;
   for (S32 remaining = static_cast<S32>(steps); ; --remaining) {
      if (!visit(cx, cy, tEnter) || remaining <= 0)
         break;
      // Never past the last column or row, whatever the rounding: the walk ends in the end's cell.
      if (cy == ey || (cx != ex && tMaxX < tMaxY)) {
         tEnter = tMaxX;
         tMaxX += tDeltaX;
         cx += sx;
      } else {
         tEnter = tMaxY;
         tMaxY += tDeltaY;
         cy += sy;
      }
   }
   return true;
}
