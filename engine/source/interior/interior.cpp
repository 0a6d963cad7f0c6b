/*
 * Builds a tree of bounding boxes over an interior's convex hulls and answers box, ray and polygon
 * queries from it. finish has to run once the hulls, points and planes are in and before any
 * query: it computes the boxes and fills mBvhHulls, the reordered hull list whose ranges the
 * leaves refer to. Box queries share forHullsInBox, which compares bounds only;
 * getIntersectingHulls then tests the hull's real shape, while buildPolyList takes every hull it
 * is given. castRay walks the tree itself so that it can try nearer nodes first.
 */
#include "interior/interior.h"

#include "collision/abstractPolyList.h"
#include "collision/boxSweep.h"
#include "collision/frameAllocator.h"
#include "collision/gridWalk.h"

#include <algorithm>
#include <cmath>

namespace {
// Few hulls per leaf: each costs a bounds test, a deeper tree costs more node tests.
constexpr U32 HullsPerLeaf = 4;
} // namespace

U32 Interior::getTriangleCount() const {
   U32 n = 0;
   // The counts are unsigned, so a winding needs at least two points or the subtraction wraps. A
   // four-sided face adds 2.
   for (const Surface& s : mSurfaces)
      n += s.windingCount - 2;
   for (const Surface& s : mNullSurfaces)
      n += s.windingCount - 2;
   return n;
}

void Interior::finish() {
   mBoundingBox = Box3F();
   bool first = true;
   // Each hull needs at least one point, because its box starts from point 0.
   for (ConvexHull& h : mConvexHulls) {
      h.bounds = Box3F(getHullPoint(h, 0), getHullPoint(h, 0));
      for (U32 i = 1; i < h.pointCount; ++i)
         h.bounds.extend(getHullPoint(h, i));
      // The first hull replaces the default box, whose own corners must not count towards the
      // level's bounds.
      if (first)
         mBoundingBox = h.bounds;
      mBoundingBox.extend(h.bounds.minExtents);
      mBoundingBox.extend(h.bounds.maxExtents);
      first = false;
   }
   // Clearing lets finish run again. With no hulls the tree stays empty, which the queries check
   // before touching node 0.
   mBvh.clear();
   mBvhHulls.resize(mConvexHulls.size());
   for (U32 i = 0; i < mBvhHulls.size(); ++i)
      mBvhHulls[i] = i;
   if (!mConvexHulls.empty())
      buildBvh(0, static_cast<U32>(mConvexHulls.size()));
}

// Builds the subtree for mBvhHulls[first] up to first + count and returns its node index; count
// must be at least 1. Ten hulls split into 5 and 5, and each 5 into leaves of 2 and 3.
S32 Interior::buildBvh(U32 first, U32 count) {
   S32 index = static_cast<S32>(mBvh.size());
   // Added before its children, so the root is node 0, where the queries start. The node is
   // reached by index from here on, because the recursive calls grow mBvh and can move its
   // storage.
   mBvh.push_back(BvhNode());
   Box3F b = mConvexHulls[mBvhHulls[first]].bounds;
   for (U32 i = first; i < first + count; ++i) {
      b.extend(mConvexHulls[mBvhHulls[i]].bounds.minExtents);
      b.extend(mConvexHulls[mBvhHulls[i]].bounds.maxExtents);
   }
   mBvh[static_cast<size_t>(index)].bounds = b;
   if (count <= HullsPerLeaf) {
      mBvh[static_cast<size_t>(index)].first = first;
      mBvh[static_cast<size_t>(index)].count = count;
      return index;
   }
   // Halves by the hulls' centres along the longest side.
   Point3F e = b.getExtents();
   // Ties go to the earlier axis: extents of (4, 4, 2) choose x.
   S32 axis = e.x >= e.y && e.x >= e.z ? 0 : (e.y >= e.z ? 1 : 2);
   auto centre = [&](U32 hull) {
      Point3F c = mConvexHulls[hull].bounds.getCenter();
      return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
   };
   auto begin = mBvhHulls.begin() + first;
   // Only partitions around the median, which costs less than a full sort. Splitting by count
   // keeps both halves non-empty and the depth logarithmic even when all the centres coincide.
   std::nth_element(begin, begin + count / 2, begin + count, [&](U32 a, U32 b2) { return centre(a) < centre(b2); });
   S32 left = buildBvh(first, count / 2);
   S32 right = buildBvh(first + count / 2, count - count / 2);
   mBvh[static_cast<size_t>(index)].left = left;
   mBvh[static_cast<size_t>(index)].right = right;
   return index;
}

template <class Visit> void Interior::forHullsInBox(const Box3F& box, Visit&& visit) const {
   if (mBvh.empty())
      return;
   // The tree is balanced: its depth is the log of the hull count, well under 64.
   S32 stack[64];
   S32 top = 0;
   stack[top++] = 0;
   while (top > 0) {
      const BvhNode& n = mBvh[static_cast<size_t>(stack[--top])];
      if (!n.bounds.isOverlapped(box))
         continue;
      // A leaf keeps left at -1; an inner node has both children set. Leaf ranges do not overlap,
      // so a hull is visited at most once.
      if (n.left < 0) {
         for (U32 i = n.first; i < n.first + n.count; ++i)
            if (mConvexHulls[mBvhHulls[i]].bounds.isOverlapped(box))
               visit(mBvhHulls[i]);
         continue;
      }
      // The left child is popped next, and each level leaves at most one sibling waiting, so the
      // stack grows with the depth and not with the hull count.
      stack[top++] = n.right;
      stack[top++] = n.left;
   }
}

bool Interior::hullTouchesBox(const ConvexHull& h, const Box3F& box) const {
   // Kept per thread so that repeated calls reuse the storage. The pointers handed over in f hold
   // only until the next call on the same thread.
   thread_local std::vector<Point3F> points, normals, edges;
   points.clear();
   normals.clear();
   edges.clear();
   for (U32 i = 0; i < h.pointCount; ++i)
      points.push_back(getHullPoint(h, i));
   for (U32 i = 0; i < h.planeCount; ++i)
      normals.push_back(getHullPlane(h, i).normal);
   auto addEdges = [&](const Surface& s) {
      // The modulo closes the outline: with four points, the last edge runs from point 3 back to
      // point 0.
      for (U32 k = 0; k < s.windingCount; ++k)
         edges.push_back(mPoints[mWindings[s.windingStart + (k + 1) % s.windingCount]] -
                         mPoints[mWindings[s.windingStart + k]]);
   };
   for (U32 i = 0; i < h.surfaceCount; ++i)
      addEdges(mSurfaces[h.surfaceStart + i]);
   // Null surfaces bound the solid just as drawn ones do, so their edges belong in the test too.
   for (U32 i = 0; i < h.nullSurfaceCount; ++i)
      addEdges(mNullSurfaces[h.nullSurfaceStart + i]);
   ConvexFeatures f;
   f.points = points.data();
   f.pointCount = static_cast<U32>(points.size());
   f.faceNormals = normals.data();
   f.faceCount = static_cast<U32>(normals.size());
   f.edges = edges.data();
   f.edgeCount = static_cast<U32>(edges.size());
   // A sweep with no movement reduces to asking whether the two shapes touch where they are.
   return sweepBoxConvex(box, Point3F(0, 0, 0), f, nullptr, nullptr);
}

U32 Interior::getIntersectingHulls(const Box3F& box, U16** hulls, U32* count) const {
   // Collected here first, because the frame allocation needs the final size and the walk has to
   // end before that is known.
   thread_local std::vector<U16> found;
   found.clear();
   forHullsInBox(box, [&](U32 hull) {
      if (hullTouchesBox(mConvexHulls[hull], box))
         found.push_back(static_cast<U16>(hull));
   });
   // Hull order, as the file gave them: the tree visits them in its own order.
   std::sort(found.begin(), found.end());
   U16* out = static_cast<U16*>(FrameAllocator::alloc(U64(found.size()) * sizeof(U16)));
   *hulls = out;
   *count = 0;
   // A failed allocation reads as no hulls, with a null array and a count of 0.
   if (!out)
      return 0;
   std::copy(found.begin(), found.end(), out);
   *count = static_cast<U32>(found.size());
   return *count;
}

bool Interior::rayHull(const ConvexHull& h, const Point3F& start, const Point3F& delta, F32* t, Point3F* normal) const {
   // The segment's part behind every face: entered through the face met last, left through the
   // one met first.
   F32 tIn = -1e30f, tOut = 1e30f;
   // Stays -1 when no face is entered, and the segment then counts as a miss.
   S32 enter = -1;
   for (U32 i = 0; i < h.planeCount; ++i) {
      const PlaneF& p = getHullPlane(h, i);
      F32 d0 = p.distToPlane(start), dd = p.normal.dot(delta);
      // Running parallel to the face, the segment never crosses it, and the division below would
      // blow up. Only the side the start lies on matters.
      if (std::fabs(dd) < 1e-12f) {
         if (d0 > 0.0f)
            return false;   // outside this face and running along it
         continue;
      }
      // Solves d0 + tt * dd = 0: a start 3 in front of the face with dd = -6 crosses at 0.5.
      // Normals point outwards, so a negative dd means entering and a positive one leaving.
      F32 tt = -d0 / dd;
      if (dd < 0.0f) {
         if (tt > tIn) {
            tIn = tt;
            enter = static_cast<S32>(i);
         }
      } else if (tt < tOut) {
         tOut = tt;
      }
   }
   // A start inside the hull (entered before 0) leaves it unseen.
   if (enter < 0 || tIn > tOut || tIn < 0.0f || tIn > 1.0f)
      return false;
   *t = tIn;
   *normal = getHullPlane(h, static_cast<U32>(enter)).normal;
   return true;
}

bool Interior::castRay(const Point3F& start, const Point3F& end, F32* tOut, Point3F* normalOut, U32* hullOut) const {
   if (mBvh.empty() || !mIsFinite(start) || !mIsFinite(end))
      return false;
   // Not normalised, so t is a fraction of the segment, 0 at start and 1 at end, and compares
   // directly with the values from clipSegment.
   const Point3F delta = end - start;
   bool hit = false;
   F32 best = 2.0f;
   Point3F bestNormal;
   U32 bestHull = 0;
   struct Entry {
      S32 node;
      F32 tIn;
   };
   Entry stack[64];
   S32 top = 0;
   F32 t0, t1;
   if (!clipSegment(mBvh[0].bounds, start, end, &t0, &t1))
      return false;
   stack[top++] = Entry{0, t0};
   while (top > 0) {
      Entry e = stack[--top];
      // best may have dropped since this entry was pushed, and a box entered after it cannot hold
      // a nearer hit.
      if (hit && e.tIn > best)
         continue;
      const BvhNode& n = mBvh[static_cast<size_t>(e.node)];
      if (n.left < 0) {
         for (U32 i = n.first; i < n.first + n.count; ++i) {
            const ConvexHull& h = mConvexHulls[mBvhHulls[i]];
            F32 t;
            Point3F nrm;
            // The bounds test spares most of the plane work. Of two hulls hit at the same t, the
            // one tested first is kept.
            if (clipSegment(h.bounds, start, end, &t0, &t1) && (!hit || t0 <= best) &&
                rayHull(h, start, delta, &t, &nrm) && (!hit || t < best)) {
               hit = true;
               best = t;
               bestNormal = nrm;
               bestHull = mBvhHulls[i];
            }
         }
         continue;
      }
      // The nearer child comes off the stack first.
      F32 tl, tr, dummy;
      bool l = clipSegment(mBvh[static_cast<size_t>(n.left)].bounds, start, end, &tl, &dummy);
      bool r = clipSegment(mBvh[static_cast<size_t>(n.right)].bounds, start, end, &tr, &dummy);
      // With tl = 0.2 and tr = 0.6 the left child is searched first, and a hit there at 0.4 lets
      // the right one be skipped when it is popped.
      if (l && r && tl <= tr) {
         stack[top++] = Entry{n.right, tr};
         stack[top++] = Entry{n.left, tl};
      } else {
         if (l)
            stack[top++] = Entry{n.left, tl};
         if (r)
            stack[top++] = Entry{n.right, tr};
      }
   }
   // On a miss the caller's outputs are left untouched.
   if (!hit)
      return false;
   *tOut = best;
   *normalOut = bestNormal;
   if (hullOut)
      *hullOut = bestHull;
   return true;
}

U32 Interior::buildPolyList(AbstractPolyList* list, const Box3F& box) const {
   // Maps a point of the level to its index in the list plus one, with 0 for a point not added
   // yet. Surfaces that share a corner then share one list point.
   FrameTemp<U32> listIndex(mPoints.size());
   if (!listIndex.valid())
      return 0;
   U32 added = 0;
   auto addSurface = [&](const Surface& s, U32 key) {
      list->begin(s.material, key);
      for (U32 k = 0; k < s.windingCount; ++k) {
         U32 p = mWindings[s.windingStart + k];
         if (!listIndex[p])
            listIndex[p] = list->addPoint(mPoints[p]) + 1;
         list->vertex(listIndex[p] - 1);
      }
      list->plane(mPlanes[s.planeIndex]);
      list->end();
      ++added;
   };
   // Keeps the keys of the two kinds apart: with 10 regular surfaces, null surface 2 gets key 12.
   const U32 nullBase = static_cast<U32>(mSurfaces.size());
   forHullsInBox(box, [&](U32 hull) {
      const ConvexHull& h = mConvexHulls[hull];
      for (U32 i = 0; i < h.surfaceCount; ++i)
         addSurface(mSurfaces[h.surfaceStart + i], h.surfaceStart + i);
      for (U32 i = 0; i < h.nullSurfaceCount; ++i)
         addSurface(mNullSurfaces[h.nullSurfaceStart + i], nullBase + h.nullSurfaceStart + i);
   });
   return added;
}
