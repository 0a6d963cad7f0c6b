/*
 * Cuts polygons to an axis-aligned box, one at a time, as each one ends. ConcretePolyList::end()
 * calls acceptPoly after its own tests and removes the polygon when the answer is false. The box
 * sides are clipped in turn, each pass reading one scratch vector and filling the other. The
 * polygon's plane is left alone, since cutting does not change it.
 */
#include "collision/clippedPolyList.h"

ClippedPolyList::ClippedPolyList(const Box3F& box) : mBox(box) {}

bool ClippedPolyList::acceptPoly(Poly& poly) {
   const F32 mn[3] = {mBox.minExtents.x, mBox.minExtents.y, mBox.minExtents.z};
   const F32 mx[3] = {mBox.maxExtents.x, mBox.maxExtents.y, mBox.maxExtents.z};
   auto coord = [](const Point3F& p, S32 axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };

   // Which sides each point is outside of: all inside keeps the polygon as it is, all outside
   // one side drops it, anything else is cut.
   U32 allOut = 0x3f, anyOut = 0;
   for (U32 i = 0; i < poly.vertexCount; ++i) {
      const Point3F& p = polyPoint(poly, i);
      U32 out = 0;
      for (S32 a = 0; a < 3; ++a) {
         F32 c = coord(p, a);
         // Axis a uses bit 2a for its minimum and 2a + 1 for its maximum, matching `side` below: a
         // point above the z maximum sets 2 << 4 = 32, which is side 5.
         if (c < mn[a])
            out |= 1u << (a * 2);
         if (c > mx[a])
            out |= 2u << (a * 2);
      }
      allOut &= out;
      anyOut |= out;
   }
   if (allOut)
      return false;
   if (!anyOut)
      return true;

   std::vector<Point3F>* in = &mScratchA;
   std::vector<Point3F>* out = &mScratchB;
   in->clear();
   for (U32 i = 0; i < poly.vertexCount; ++i)
      in->push_back(polyPoint(poly, i));
   for (S32 side = 0; side < 6 && !in->empty(); ++side) {
      if (!(anyOut & (1u << side)))
         continue;
      S32 axis = side / 2;
      bool isMax = side & 1;
      F32 limit = isMax ? mx[axis] : mn[axis];
      // Positive inside.
      auto dist = [&](const Point3F& p) { return isMax ? limit - coord(p, axis) : coord(p, axis) - limit; };
      out->clear();
      size_t n = in->size();
      for (size_t i = 0; i < n; ++i) {
         const Point3F& a = (*in)[i];
         const Point3F& b = (*in)[(i + 1) % n];
         F32 da = dist(a), db = dist(b);
         if (da >= 0.0f)
            out->push_back(a);
         if ((da >= 0.0f) != (db >= 0.0f)) {
            // The signs differ, so the divisor cannot be zero; da = 3 and db = -1 cut at t = 0.75.
            F32 t = da / (da - db);
            out->push_back(a + (b - a) * t);
         }
      }
      std::swap(in, out);
   }
   // A polygon passing diagonally by a corner shares no single outside side, yet is cut away to
   // nothing here.
   if (in->size() < 3)
      return false;
   // The cut polygon replaces the indices of the original (its points outside stay unused).
   mIndexList.resize(poly.vertexStart);
   // The ending polygon owns the tail of mIndexList, so the resize removed only its own indices.
   // The cut points are already in list space and skip addPoint, which would transform them again.
   for (const Point3F& p : *in) {
      mVertexList.push_back(p);
      mIndexList.push_back(static_cast<U32>(mVertexList.size() - 1));
   }
   poly.vertexCount = static_cast<U32>(in->size());
   return true;
}
