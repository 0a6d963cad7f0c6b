/*
 * Carries geometry from object space into list space and breaks boxes and triangle arrays into
 * single polygons. setTransform combines base, object transform and scale into one matrix for
 * points and one for normals, and planeToListSpace uses both. addBox and addTriangles then drive
 * the virtual addPoint, begin, vertex, plane and end calls, so a derived list decides what is
 * stored. The transform has to be set before points are added, because a list such as
 * ConcretePolyList converts each point on arrival.
 */
#include "collision/abstractPolyList.h"

#include "collision/frameAllocator.h"

#include <cmath>

AbstractPolyList::AbstractPolyList() = default;
AbstractPolyList::~AbstractPolyList() = default;

// Both combined matrices contain the base, so they are rebuilt here from the stored object
// transform and scale.
void AbstractPolyList::setBaseTransform(const MatrixF& mat) {
   mBaseMatrix = mat;
   setTransform(&mTransformMatrix, mScale);
}

bool AbstractPolyList::setTransform(const MatrixF* mat, const Point3F& scale) {
   auto usable = [](F32 v) { return std::isfinite(v) && v > 0.0f; };
   if (!usable(scale.x) || !usable(scale.y) || !usable(scale.z))
      return false;
   // The product is base * mat * scale, so a point is scaled first and moved to list space last.
   // Everything is worked out in locals and the members are assigned only at the end, so a refused
   // call leaves the previous transform in force.
   MatrixF m = mBaseMatrix;
   m.mul(*mat);
   MatrixF s;
   s.scale(scale);
   m.mul(s);
   // Normals go through the inverse transpose of the 3 x 3 part, which is its cofactor matrix over
   // the determinant; they are normalised afterwards, so only the determinant's sign counts.
   const F32* a = m.m;
   MatrixF normals;
   F32* c = normals.m;
   c[0] = a[5] * a[10] - a[6] * a[9];
   c[1] = a[6] * a[8] - a[4] * a[10];
   c[2] = a[4] * a[9] - a[5] * a[8];
   c[4] = a[2] * a[9] - a[1] * a[10];
   c[5] = a[0] * a[10] - a[2] * a[8];
   c[6] = a[1] * a[8] - a[0] * a[9];
   c[8] = a[1] * a[6] - a[2] * a[5];
   c[9] = a[2] * a[4] - a[0] * a[6];
   c[10] = a[0] * a[5] - a[1] * a[4];
   const F32 det = a[0] * c[0] + a[1] * c[1] + a[2] * c[2];
   if (!std::isfinite(det) || std::fabs(det) < 1e-30f)
      return false;
   // With a mirroring matrix the cofactors point the wrong way. For diag(-1, 1, 1) they are (1,
   // -1, -1) with det -1; negated they give (-1, 1, 1), so an up normal stays up.
   if (det < 0.0f)
      for (S32 i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
         c[i] = -c[i];
   mTransformMatrix = *mat;
   mScale = scale;
   mMatrix = m;
   mNormalMatrix = normals;
   return true;
}

void AbstractPolyList::getTransform(MatrixF* mat, Point3F* scale) const {
   *mat = mTransformMatrix;
   *scale = mScale;
}

void AbstractPolyList::setInterestNormal(const Point3F& normal) {
   mInterestNormal = normal;
   mInterestNormalRegistered = true;
}

// Moves one point of the plane and its normal separately, then rebuilds d from them. The point is
// the one nearest the origin: normal (0, 0, 2) with d = -6 gives nn = 4, a factor of 1.5 and the
// point (0, 0, 3). A zero normal uses the origin instead of dividing by zero.
PlaneF AbstractPolyList::planeToListSpace(const PlaneF& p) const {
   F32 nn = p.normal.dot(p.normal);
   Point3F onPlane = p.normal * (nn > 0.0f ? -p.d / nn : 0.0f);
   Point3F n = mNormalized(mNormalMatrix.mulV(p.normal));
   Point3F q = mMatrix.mulP(onPlane);
   return PlaneF(n, -n.dot(q));
}

void AbstractPolyList::addBox(const Box3F& box, U32 material) {
   U32 base = 0;
   for (U32 i = 0; i < 8; ++i) {
      Point3F c((i & 1) ? box.maxExtents.x : box.minExtents.x, (i & 2) ? box.maxExtents.y : box.minExtents.y,
                (i & 4) ? box.maxExtents.z : box.minExtents.z);
      // Only the first index is kept, so `base + v` below relies on addPoint returning consecutive
      // indices.
      U32 idx = addPoint(c);
      if (i == 0)
         base = idx;
   }
   // Corner i has x from bit 0, y from bit 1, z from bit 2; each face counter-clockwise from outside.
   static const U8 Faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
   static const Point3F Normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
   for (U32 f = 0; f < 6; ++f) {
      begin(material, f);
      for (U8 v : Faces[f])
         vertex(base + v);
      const Point3F& n = Normals[f];
      // Solves n.p + d = 0 for the face: with maxExtents.x = 5 the +x face gets d = -5, and with
      // minExtents.x = 2 the -x face gets d = 2.
      F32 d = -(n.x > 0 ? box.maxExtents.x : n.x < 0 ? -box.minExtents.x : 0.0f) -
              (n.y > 0 ? box.maxExtents.y : n.y < 0 ? -box.minExtents.y : 0.0f) -
              (n.z > 0 ? box.maxExtents.z : n.z < 0 ? -box.minExtents.z : 0.0f);
      plane(PlaneF(n, d));
      end();
   }
}

U32 AbstractPolyList::addTriangles(const Point3F* points, U32 pointCount, const U32* indices, U32 indexCount,
                                   U32 material, const Box3F* cull) {
   // Each point is added once, the first time a kept triangle uses it (0: not yet, else index + 1).
   FrameTemp<U32> listIndex(pointCount);
   if (!listIndex.valid())
      return 0;
   U32 added = 0;
   // One or two indices left over at the end are ignored.
   for (U32 i = 0; i + 2 < indexCount; i += 3) {
      U32 v[3] = {indices[i], indices[i + 1], indices[i + 2]};
      if (v[0] >= pointCount || v[1] >= pointCount || v[2] >= pointCount)
         continue;
      const Point3F &a = points[v[0]], &b = points[v[1]], &c = points[v[2]];
      if (cull) {
         Box3F tb(a, a);
         tb.extend(b);
         tb.extend(c);
         if (!tb.isOverlapped(*cull))
            continue;
      }
      // Tested before any addPoint, so a degenerate triangle leaves no unused points in the list.
      PlaneF pl;
      if (!pl.set(a, b, c))
         continue;
      U32 li[3];
      for (S32 k = 0; k < 3; ++k) {
         if (!listIndex[v[k]])
            listIndex[v[k]] = addPoint(points[v[k]]) + 1;
         li[k] = listIndex[v[k]] - 1;
      }
      // The surface key is the triangle's place in the index array, counting skipped ones: if the
      // first is culled, the second still gets 3 / 3 = 1.
      begin(material, i / 3);
      vertex(li[0]);
      vertex(li[1]);
      vertex(li[2]);
      plane(pl);
      end();
      // Counts triangles handed to the list; its end() may still drop some.
      ++added;
   }
   return added;
}
