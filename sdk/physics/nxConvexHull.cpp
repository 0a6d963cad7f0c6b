// Convex hulls for cooking: the hull of a point cloud with its faces and mass properties, and the
// inflation of clouds that have no volume (all in one plane) or too many corners.
#include "sdk/physics/nxInternal.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cstdio>

namespace nxi {
namespace {

// A direction is flat when the cloud's extent along it is below this share of its largest extent.
constexpr NxReal kFlatShare = 1.0e-5f;
// Directions probed when an over-detailed hull keeps only its outermost corners.
constexpr int kReduceDirections = 200;

struct Hull {
   std::vector<NxVec3> vertices;
   std::vector<std::vector<NxU32>> faces;
};

Hull runHull(const std::vector<NxVec3>& points) {
   btConvexHullComputer hc;
   hc.compute(&points[0].x, static_cast<int>(sizeof(NxVec3)), static_cast<int>(points.size()), 0, 0);
   Hull h;
   for (int i = 0; i < hc.vertices.size(); ++i)
      h.vertices.push_back(fromBt(hc.vertices[i]));
   for (int f = 0; f < hc.faces.size(); ++f) {
      std::vector<NxU32> face;
      const btConvexHullComputer::Edge* first = &hc.edges[hc.faces[f]];
      const btConvexHullComputer::Edge* e = first;
      // A face has at most as many edges as the hull: never loop past that on odd output.
      for (int guard = 0; guard <= hc.edges.size(); ++guard) {
         face.push_back(static_cast<NxU32>(e->getSourceVertex()));
         e = e->getNextEdgeOfFace();
         if (e == first)
            break;
      }
      if (face.size() >= 3)
         h.faces.push_back(std::move(face));
   }
   return h;
}

// The cloud's principal directions and its extent along each.
void principalExtents(const std::vector<NxVec3>& points, NxVec3 axes[3], NxReal extents[3]) {
   NxVec3 c;
   for (const NxVec3& p : points)
      c += p;
   c *= 1.0f / static_cast<NxReal>(points.size());
   btMatrix3x3 cov(0, 0, 0, 0, 0, 0, 0, 0, 0);
   for (const NxVec3& p : points) {
      btVector3 d = toBt(p - c);
      for (int r = 0; r < 3; ++r)
         for (int k = 0; k < 3; ++k)
            cov[r][k] += d[r] * d[k];
   }
   btMatrix3x3 rot;
   cov.diagonalize(rot, 1.0e-9f, 32);
   for (int i = 0; i < 3; ++i) {
      axes[i] = NxVec3(rot[0][i], rot[1][i], rot[2][i]);
      axes[i].normalize();
      NxReal lo = NX_MAX_REAL, hi = -NX_MAX_REAL;
      for (const NxVec3& p : points) {
         NxReal t = p.dot(axes[i]);
         lo = std::min(lo, t);
         hi = std::max(hi, t);
      }
      extents[i] = hi - lo;
   }
}

// The hull's corners that lie furthest out along evenly spread directions.
std::vector<NxVec3> outermostCorners(const std::vector<NxVec3>& corners, int directions) {
   std::vector<char> keep(corners.size(), 0);
   const NxReal golden = NxPiF32 * (3.0f - std::sqrt(5.0f));
   for (int i = 0; i < directions; ++i) {
      NxReal z = 1.0f - 2.0f * (static_cast<NxReal>(i) + 0.5f) / static_cast<NxReal>(directions);
      NxReal r = std::sqrt(std::max(0.0f, 1.0f - z * z));
      NxVec3 d(r * std::cos(golden * i), r * std::sin(golden * i), z);
      size_t best = 0;
      for (size_t k = 1; k < corners.size(); ++k)
         if (corners[k].dot(d) > corners[best].dot(d))
            best = k;
      keep[best] = 1;
   }
   std::vector<NxVec3> out;
   for (size_t k = 0; k < corners.size(); ++k)
      if (keep[k])
         out.push_back(corners[k]);
   return out;
}

// Volume, centre of mass and inertia (density 1) of the hull: tetrahedra from an inner point to
// each face's fan of triangles.
void massProperties(CookedConvexMesh& m) {
   NxVec3 ref;
   for (const NxVec3& v : m.vertices)
      ref += v;
   ref *= 1.0f / static_cast<NxReal>(m.vertices.size());
   // In double: thin hulls lose all their inertia to cancellation in single precision.
   double vol = 0, cx = 0, cy = 0, cz = 0, cov[3][3] = {};
   for (const CookedConvexMesh::Face& f : m.faces) {
      const NxVec3 a = m.vertices[m.indices[f.first]] - ref;
      for (NxU32 k = 1; k + 1 < f.count; ++k) {
         const NxVec3 b = m.vertices[m.indices[f.first + k]] - ref;
         const NxVec3 c = m.vertices[m.indices[f.first + k + 1]] - ref;
         const double det = static_cast<double>(a.dot(b.cross(c)));
         vol += det / 6.0;
         NxVec3 s = a + b + c;
         cx += det / 24.0 * s.x;
         cy += det / 24.0 * s.y;
         cz += det / 24.0 * s.z;
         const NxVec3* pts[4] = {&a, &b, &c, &s};
         for (const NxVec3* p : pts)
            for (int r = 0; r < 3; ++r)
               for (int q = 0; q < 3; ++q)
                  cov[r][q] += det / 120.0 * (*p)[r] * (*p)[q];
      }
   }
   m.volume = static_cast<NxReal>(vol);
   if (!(vol > 0))
      return;
   const double com[3] = {cx / vol, cy / vol, cz / vol};
   // Moved from the inner point to the centre of mass.
   for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q)
         cov[r][q] -= vol * com[r] * com[q];
   const double trace = cov[0][0] + cov[1][1] + cov[2][2];
   for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q)
         m.inertia.m[r][q] = static_cast<NxReal>((r == q ? trace : 0.0) - cov[r][q]);
   m.centerOfMass = ref + NxVec3(static_cast<NxReal>(com[0]), static_cast<NxReal>(com[1]), static_cast<NxReal>(com[2]));
}

} // namespace

bool computeHull(const std::vector<NxVec3>& input, bool inflate, NxReal inflation, CookedConvexMesh& out,
                 std::string& why) {
   out = CookedConvexMesh();
   std::vector<NxVec3> points;
   points.reserve(input.size());
   for (const NxVec3& p : input)
      if (p.isFinite())
         points.push_back(p);
   if (points.size() != input.size()) {
      why = "a point is not a number";
      return false;
   }
   if (points.empty()) {
      why = "there are no points";
      return false;
   }

   NxVec3 axes[3];
   NxReal extents[3];
   principalExtents(points, axes, extents);
   const NxReal largest = std::max({extents[0], extents[1], extents[2]});
   std::vector<int> flat;
   for (int i = 0; i < 3; ++i)
      if (!(extents[i] > kFlatShare * largest) || extents[i] < 1.0e-7f)
         flat.push_back(i);
   if (!flat.empty()) {
      if (!inflate) {
         why = flat.size() == 1 ? "the points lie in one plane (the hull has no volume)"
                                : "the points lie on one line or point (the hull has no volume)";
         return false;
      }
      // Each flat direction gets the inflation on both sides.
      std::vector<NxVec3> grown;
      for (const NxVec3& p : points)
         for (int mask = 0; mask < (1 << flat.size()); ++mask) {
            NxVec3 q = p;
            for (size_t k = 0; k < flat.size(); ++k)
               q += axes[flat[k]] * ((mask & (1 << k)) ? inflation : -inflation);
            grown.push_back(q);
         }
      points.swap(grown);
   }

   Hull h = runHull(points);
   if (h.vertices.size() > NX_MAX_CONVEX_VERTICES) {
      if (!inflate) {
         char buf[96];
         std::snprintf(buf, sizeof buf, "the hull has %zu corners (at most %u)", h.vertices.size(),
                       NX_MAX_CONVEX_VERTICES);
         why = buf;
         return false;
      }
      for (int dirs = kReduceDirections; h.vertices.size() > NX_MAX_CONVEX_VERTICES && dirs >= 16; dirs /= 2)
         h = runHull(outermostCorners(h.vertices, dirs));
   }
   if (h.vertices.size() < 4 || h.faces.size() < 4) {
      why = "the points make no solid hull";
      return false;
   }

   out.vertices = h.vertices;
   NxVec3 centre;
   for (const NxVec3& v : out.vertices)
      centre += v;
   centre *= 1.0f / static_cast<NxReal>(out.vertices.size());
   for (std::vector<NxU32>& face : h.faces) {
      // Newell's normal, turned to face away from the middle.
      NxVec3 n, mid;
      for (size_t k = 0; k < face.size(); ++k) {
         const NxVec3& p = out.vertices[face[k]];
         const NxVec3& q = out.vertices[face[(k + 1) % face.size()]];
         n += NxVec3((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
         mid += p;
      }
      mid *= 1.0f / static_cast<NxReal>(face.size());
      if (!(n.normalize() > 0))
         continue;
      if (n.dot(mid - centre) < 0) {
         std::reverse(face.begin(), face.end());
         n = -n;
      }
      CookedConvexMesh::Face f;
      f.normal = n;
      f.d = -n.dot(mid);
      f.first = static_cast<NxU32>(out.indices.size());
      f.count = static_cast<NxU32>(face.size());
      out.indices.insert(out.indices.end(), face.begin(), face.end());
      out.faces.push_back(f);
   }
   massProperties(out);
   if (!(out.volume > 0) || out.faces.size() < 4) {
      why = "the points make no solid hull";
      return false;
   }
   return true;
}

} // namespace nxi
