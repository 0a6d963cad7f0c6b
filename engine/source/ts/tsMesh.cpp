/*
 * Geometry work on one mesh: bounds, normals, skinning, a box builder, and the ray and polygon
 * queries. Both queries take positions and bounds as arguments, so what skin produced can be
 * tested with the same indices as the stored vertices. The bounds passed must enclose those
 * positions, since each query first rejects on them. Indices are used here without a check;
 * TSShape::finish checks them for a shape's meshes.
 */
#include "ts/tsMesh.h"

#include "collision/abstractPolyList.h"

#include <cmath>

void TSMesh::computeBounds() {
   if (verts.empty()) {
      bounds = Box3F();
      return;
   }
   bounds = Box3F(verts[0], verts[0]);
   for (const Point3F& p : verts)
      bounds.extend(p);
}

void TSMesh::computeMissingNormals() {
   // A short list is padded with default points, which the test below takes for missing normals.
   norms.resize(verts.size());
   bool missing = false;
   for (const Point3F& n : norms)
      if (n.dot(n) < 1e-12f)
         missing = true;
   if (!missing)
      return;
   // Area-weighted face normals summed at each vertex that has none.
   std::vector<Point3F> sum(verts.size());
   for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      const Point3F& a = verts[indices[i]];
      const Point3F& b = verts[indices[i + 1]];
      const Point3F& c = verts[indices[i + 2]];
      // Left unnormalised, since its length is twice the triangle's area and so gives the
      // weighting: 4 for a right triangle with legs of 2 and 2.
      Point3F n = (b - a).cross(c - a);
      for (size_t k = 0; k < 3; ++k)
         sum[indices[i + k]] = sum[indices[i + k]] + n;
   }
   for (size_t i = 0; i < norms.size(); ++i) {
      if (norms[i].dot(norms[i]) >= 1e-12f)
         continue;
      F32 l = sum[i].len();
      // A vertex in no triangle, or one whose faces cancel out, gets +Z so that every normal ends
      // up with a usable length.
      norms[i] = l > 1e-20f ? sum[i] * (1.0f / l) : Point3F(0, 0, 1);
   }
}

void TSMesh::skin(const std::vector<MatrixF>& nodes, std::vector<Point3F>& outVerts,
                  std::vector<Point3F>* outNorms) const {
   // Built once per bone: inverseBind takes a vertex into the bone's space as bound, and the
   // node's current transform takes it on into shape space.
   std::vector<MatrixF> mats(bones.size());
   for (size_t b = 0; b < bones.size(); ++b)
      mats[b] = nodes[bones[b].nodeIndex] * bones[b].inverseBind;
   outVerts.resize(verts.size());
   if (outNorms)
      outNorms->resize(verts.size());
   for (size_t v = 0; v < verts.size(); ++v) {
      Point3F p, n;
      for (U32 k = 0; k < MaxInfluences; ++k) {
         // The sum is not divided by the total weight, so weights must add up to 1, as finish
         // makes them.
         const F32 w = boneWeight[v][k];
         if (w <= 0.0f)
            continue;
         const MatrixF& m = mats[boneIndex[v][k]];
         p = p + m.mulP(verts[v]) * w;
         if (outNorms)
            n = n + m.mulV(norms[v]) * w;
      }
      outVerts[v] = p;
      if (outNorms) {
         // Blending normals that bones have turned apart shortens them, so the result is brought
         // back to unit length.
         F32 l = n.len();
         (*outNorms)[v] = l > 1e-12f ? n * (1.0f / l) : Point3F(0, 0, 1);
      }
   }
}

TSMesh TSMesh::makeBox(const Box3F& b, S32 materialIndex) {
   TSMesh m;
   const Point3F& lo = b.minExtents;
   const Point3F& hi = b.maxExtents;
   // Each face: its normal and its four corners counter-clockwise seen from outside.
   struct Face {
      Point3F n;
      Point3F c[4];
   };
   const Face faces[6] = {
      {{1, 0, 0}, {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
      {{-1, 0, 0}, {{lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}}},
      {{0, 1, 0}, {{hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}}},
      {{0, -1, 0}, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
      {{0, 0, 1}, {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
      {{0, 0, -1}, {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}}},
   };
   const Point2F uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
   for (const Face& f : faces) {
      // Corners are numbered from the face's first vertex: the second face has base 4 and indices
      // 4, 5, 6, 4, 6, 7.
      U32 base = static_cast<U32>(m.verts.size());
      for (S32 k = 0; k < 4; ++k) {
         m.verts.push_back(f.c[k]);
         m.norms.push_back(f.n);
         m.tverts.push_back(uv[k]);
      }
      for (U32 k : {0u, 1u, 2u, 0u, 2u, 3u})
         m.indices.push_back(base + k);
   }
   m.primitives.push_back({0, static_cast<U32>(m.indices.size()), materialIndex});
   m.computeBounds();
   return m;
}

bool TSMesh::castRay(const Point3F* at, const Box3F& atBounds, const Point3F& start, const Point3F& end, F32* tOut,
                     Point3F* normalOut) const {
   if (indices.empty())
      return false;
   // The segment's box against the mesh's first: most rays near a shape miss its triangles.
   Point3F lo(std::fmin(start.x, end.x), std::fmin(start.y, end.y), std::fmin(start.z, end.z));
   Point3F hi(std::fmax(start.x, end.x), std::fmax(start.y, end.y), std::fmax(start.z, end.z));
   if (!atBounds.isOverlapped(Box3F(lo, hi)))
      return false;
   const Point3F dir = end - start;
   // Starts beyond the segment's end at 1, so a value still above 1 after the loop means no hit.
   F32 best = 2.0f;
   Point3F bestN;
   for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      const Point3F& a = at[indices[i]];
      const Point3F& b = at[indices[i + 1]];
      const Point3F& c = at[indices[i + 2]];
      // Moller-Trumbore, both faces.
      const Point3F e1 = b - a, e2 = c - a;
      const Point3F p = dir.cross(e2);
      const F32 det = e1.dot(p);
      // The segment runs parallel to the triangle or the triangle has no area; dividing by det
      // would blow up.
      if (std::fabs(det) < 1e-12f)
         continue;
      const F32 inv = 1.0f / det;
      const Point3F s = start - a;
      const F32 u = s.dot(p) * inv;
      // u and v are the weights of b and c at the crossing. It lies outside when either is
      // negative or they pass 1 together, as 0.7 and 0.4 do.
      if (u < 0.0f || u > 1.0f)
         continue;
      const Point3F q = s.cross(e1);
      const F32 v = dir.dot(q) * inv;
      if (v < 0.0f || u + v > 1.0f)
         continue;
      const F32 t = e2.dot(q) * inv;
      if (t < 0.0f || t > 1.0f || t >= best)
         continue;
      best = t;
      bestN = e1.cross(e2);
   }
   if (best > 1.0f)
      return false;
   F32 l = bestN.len();
   bestN = l > 0.0f ? bestN * (1.0f / l) : Point3F(0, 0, 1);
   // dir leads away from the start, so a normal that agrees with it faces the wrong way and is
   // flipped.
   if (bestN.dot(dir) > 0.0f)
      bestN = bestN * -1.0f;
   *tOut = best;
   if (normalOut)
      *normalOut = bestN;
   return true;
}

U32 TSMesh::buildPolyList(const Point3F* at, const Box3F& atBounds, AbstractPolyList* list, const Box3F* cull) const {
   if (indices.empty() || (cull && !atBounds.isOverlapped(*cull)))
      return 0;
   U32 added = 0;
   // One call per primitive, as each call takes a single material slot; triangles in no primitive
   // are not added.
   for (const Primitive& p : primitives)
      added += list->addTriangles(at, static_cast<U32>(verts.size()), indices.data() + p.start, p.numElements,
                                  p.materialIndex < 0 ? 0u : static_cast<U32>(p.materialIndex), cull);
   return added;
}
