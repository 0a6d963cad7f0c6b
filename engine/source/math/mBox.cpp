/*
 * Computes the box around a transformed box, and where a line segment enters a box. The segment
 * test narrows a range of t from 0 to 1 axis by axis and fails once the range is empty.
 */
#include "math/mBox.h"

#include <cmath>

Box3F Box3F::transformed(const MatrixF& m) const {
   Box3F out(Point3F(1e30f, 1e30f, 1e30f), Point3F(-1e30f, -1e30f, -1e30f));
   // The three bits of i pick the corner: 5 means maximum x, minimum y, maximum z.
   for (S32 i = 0; i < 8; ++i) {
      Point3F c((i & 1) ? maxExtents.x : minExtents.x, (i & 2) ? maxExtents.y : minExtents.y,
                (i & 4) ? maxExtents.z : minExtents.z);
      out.extend(m.mulP(c));
   }
   return out;
}

bool Box3F::collideLine(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const {
   const F32 s[3] = {start.x, start.y, start.z};
   const F32 d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
   const F32 mn[3] = {minExtents.x, minExtents.y, minExtents.z};
   const F32 mx[3] = {maxExtents.x, maxExtents.y, maxExtents.z};
   F32 tEnter = 0.0f, tExit = 1.0f;
   // Stays -1 when the segment starts inside, giving t = 0 and a zero normal.
   S32 enterAxis = -1;
   F32 enterSign = 0.0f;
   for (S32 a = 0; a < 3; ++a) {
      if (std::fabs(d[a]) < 1e-12f) {
         if (s[a] < mn[a] || s[a] > mx[a])
            return false;
         continue;
      }
      // For a box from 0 to 4 and x running from -2 to 6, t0 = 0.25 and t1 = 0.75.
      F32 inv = 1.0f / d[a];
      F32 t0 = (mn[a] - s[a]) * inv, t1 = (mx[a] - s[a]) * inv;
      F32 sign = -1.0f;
      if (t0 > t1) {
         std::swap(t0, t1);
         sign = 1.0f;
      }
      if (t0 > tEnter) {
         tEnter = t0;
         enterAxis = a;
         enterSign = sign;
      }
      tExit = std::min(tExit, t1);
      if (tEnter > tExit)
         return false;
   }
   if (t)
      *t = tEnter;
   if (normal) {
      Point3F n(0, 0, 0);
      if (enterAxis == 0)
         n.x = enterSign;
      else if (enterAxis == 1)
         n.y = enterSign;
      else if (enterAxis == 2)
         n.z = enterSign;
      *normal = n;
   }
   return true;
}
