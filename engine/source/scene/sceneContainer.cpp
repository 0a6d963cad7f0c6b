/*
 * Files the objects of one side in a grid of bins that repeats across the world, plus one list for
 * objects too wide for it, and answers box and ray queries from both. Adding, moving and removing
 * an object go through fileObject and unfileObject, which keep its bin range in its BinRef; that
 * record is what finds its entries again. An object can lie in several bins, so these queries
 * stamp each one they meet with a fresh key, which means that even const queries write shared
 * state.
 */
#include "scene/sceneContainer.h"

#include "collision/abstractPolyList.h"
#include "collision/gridWalk.h"
#include "scene/sceneObject.h"

#include <algorithm>
#include <cmath>

SceneContainer gServerContainer;
SceneContainer gClientContainer;

namespace {

// Bin coordinates past this are treated as everywhere: far beyond any world, and floor() of
// them would not fit an int.
constexpr F32 MaxBinCoord = 1.0e8f;

// The remainder takes the sign of v in C++, so negative bins need the correction: -1 gives 63,
// while 64 gives 0.
S32 wrap(S32 v) {
   S32 m = v % SceneContainer::BinCount;
   return m < 0 ? m + SceneContainer::BinCount : m;
}

bool validScale(const Point3F& s) {
   return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && s.x > 0.0f && s.y > 0.0f && s.z > 0.0f;
}

// The bin columns (or rows) that [lo, hi] covers; false when it spans the whole grid or is not
// a usable range.
bool binRange(F32 lo, F32 hi, S32* first, S32* last) {
   // From -5 to 20 metres this gives -0.3125 and 1.25, so bins -1 to 1. The test is negated so
   // that NaN fails it too.
   F32 a = lo / SceneContainer::BinSize, b = hi / SceneContainer::BinSize;
   if (!(a >= -MaxBinCoord && b <= MaxBinCoord && a <= b))
      return false;
   *first = static_cast<S32>(std::floor(a));
   *last = static_cast<S32>(std::floor(b));
   // 63 bins pass and 64 do not, so no two bins of an accepted range wrap to the same one.
   return *last - *first + 1 < SceneContainer::BinCount;
}
} // namespace

SceneContainer::SceneContainer() : mBins(static_cast<size_t>(BinCount) * BinCount) {}

SceneContainer::~SceneContainer() {
   // Objects still filed (statics destroyed after the container) must not reach back into it.
   for (SceneObject* o : mObjects)
      o->mContainer = nullptr;
}

std::vector<SceneObject*>& SceneContainer::bin(S32 x, S32 y) const {
   // Places 1024 metres apart (64 bins of 16) share a bin, so an object found here still needs its
   // world box tested.
   return mBins[static_cast<size_t>(wrap(x)) * BinCount + wrap(y)];
}

void SceneContainer::addObject(SceneObject* obj) {
   BinRef& ref = obj->mBinRef;
   // The slot check tells whether this container holds the object, which filed alone does not.
   // With a single BinRef, an object must leave one container before entering another.
   if (ref.filed && ref.index < mObjects.size() && mObjects[ref.index] == obj)
      return;
   ref.order = mNextOrder++;
   ref.index = static_cast<U32>(mObjects.size());
   noteStaticChange(obj);
   mObjects.push_back(obj);
   fileObject(obj);
}

void SceneContainer::removeObject(SceneObject* obj) {
   BinRef& ref = obj->mBinRef;
   if (!ref.filed || ref.index >= mObjects.size() || mObjects[ref.index] != obj)
      return;
   unfileObject(obj);
   noteStaticChange(obj);
   // The last object fills the gap and takes over its index: of three objects, removing index 0
   // moves index 2 there.
   SceneObject* last = mObjects.back();
   mObjects[ref.index] = last;
   last->mBinRef.index = ref.index;
   mObjects.pop_back();
}

void SceneContainer::checkBins(SceneObject* obj) {
   BinRef& ref = obj->mBinRef;
   if (!ref.filed || ref.index >= mObjects.size() || mObjects[ref.index] != obj)
      return;
   // Its geometry moved, whether or not it changes bins.
   noteStaticChange(obj);
   const Box3F& wb = obj->getWorldBox();
   // Kept apart from ref, because unfileObject needs the old range to find the entries to take
   // out.
   S32 x0, x1, y0, y1;
   bool overflow = !binRange(wb.minExtents.x, wb.maxExtents.x, &x0, &x1) ||
                   !binRange(wb.minExtents.y, wb.maxExtents.y, &y0, &y1);
   // With overflow set, the y range may not have been computed, so overflow is tested before any
   // bounds are compared.
   if (overflow == ref.overflow && (overflow || (x0 == ref.minX && x1 == ref.maxX && y0 == ref.minY && y1 == ref.maxY)))
      return;
   unfileObject(obj);
   fileObject(obj);
}

void SceneContainer::noteStaticChange(const SceneObject* obj) {
   if (obj->getTypeMask() & StaticObjectType)
      ++mStaticRevision;
}

void SceneContainer::fileObject(SceneObject* obj) {
   BinRef& ref = obj->mBinRef;
   const Box3F& wb = obj->getWorldBox();
   ref.filed = true;
   ref.overflow = !binRange(wb.minExtents.x, wb.maxExtents.x, &ref.minX, &ref.maxX) ||
                  !binRange(wb.minExtents.y, wb.maxExtents.y, &ref.minY, &ref.maxY);
   // The range in ref may be half written here; it is not read while overflow is set.
   if (ref.overflow) {
      mOverflow.push_back(obj);
      return;
   }
   for (S32 x = ref.minX; x <= ref.maxX; ++x)
      for (S32 y = ref.minY; y <= ref.maxY; ++y)
         bin(x, y).push_back(obj);
}

void SceneContainer::unfileObject(SceneObject* obj) {
   BinRef& ref = obj->mBinRef;
   auto take = [obj](std::vector<SceneObject*>& list) {
      auto it = std::find(list.begin(), list.end(), obj);
      if (it != list.end()) {
         *it = list.back();
         list.pop_back();
      }
   };
   if (ref.overflow) {
      take(mOverflow);
   } else {
      for (S32 x = ref.minX; x <= ref.maxX; ++x)
         for (S32 y = ref.minY; y <= ref.maxY; ++y)
            take(bin(x, y));
   }
   ref.filed = false;
   ref.overflow = false;
}

U32 SceneContainer::nextQueryKey() const {
   if (++mQueryKey == 0) {
      // After four billion queries the keys start again: none may look met already.
      for (SceneObject* o : mObjects)
         o->mBinRef.queryKey = 0;
      // A new object's queryKey is 0, so a query with key 0 would take it for already met.
      mQueryKey = 1;
   }
   return mQueryKey;
}

void SceneContainer::sortByOrder(std::vector<SceneObject*>& out, size_t from) {
   // Entries the caller already had in out stay in front, unsorted.
   std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
             [](SceneObject* a, SceneObject* b) { return a->mBinRef.order < b->mBinRef.order; });
}

void SceneContainer::findObjects(const Box3F& box, U32 mask, std::vector<SceneObject*>& out) const {
   size_t from = out.size();
   U32 key = nextQueryKey();
   auto consider = [&](SceneObject* o) {
      if (o->mBinRef.queryKey == key)
         return;
      o->mBinRef.queryKey = key;
      if ((o->getTypeMask() & mask) && o->getWorldBox().isOverlapped(box))
         out.push_back(o);
   };
   for (SceneObject* o : mOverflow)
      consider(o);
   S32 x0, x1, y0, y1;
   // A box from 0 to 100 metres reads columns 0 to 6; one from 0 to 2000 would need 126, so it
   // reads all 64.
   bool allX = !binRange(box.minExtents.x, box.maxExtents.x, &x0, &x1);
   bool allY = !binRange(box.minExtents.y, box.maxExtents.y, &y0, &y1);
   if (allX) {
      x0 = 0;
      x1 = BinCount - 1;
   }
   if (allY) {
      y0 = 0;
      y1 = BinCount - 1;
   }
   for (S32 x = x0; x <= x1; ++x)
      for (S32 y = y0; y <= y1; ++y)
         for (SceneObject* o : bin(x, y))
            consider(o);
   sortByOrder(out, from);
}

void SceneContainer::findObjects(const Box3F& box, U32 mask, const std::function<void(SceneObject*)>& callback) const {
   // A copy: a callback may add or remove objects.
   std::vector<SceneObject*> hits;
   // The pointers do not keep objects alive, so a callback must not delete an object still to come
   // in the list.
   findObjects(box, mask, hits);
   for (SceneObject* o : hits)
      callback(o);
}

void SceneContainer::findObjects(U32 mask, std::vector<SceneObject*>& out) const {
   size_t from = out.size();
   for (SceneObject* o : mObjects)
      if (o->getTypeMask() & mask)
         out.push_back(o);
   sortByOrder(out, from);
}

void SceneContainer::castRayObject(SceneObject* o, const Point3F& start, const Point3F& end, U32 mask,
                                   const SceneObject* ignore, RayInfo& best, bool& hit) const {
   if (o == ignore || !(o->getTypeMask() & mask) || !o->isCollisionEnabled())
      return;
   const Point3F& s = o->getScale();
   if (!validScale(s))
      return;
   F32 tBox;
   if (!o->getWorldBox().collideLine(start, end, &tBox, nullptr) || (hit && tBox > best.t))
      return;
   // Into object space, scale removed, as the object's own test expects.
   Point3F os = o->getWorldTransform().mulP(start);
   Point3F oe = o->getWorldTransform().mulP(end);
   // Both ends go through the same affine map, so t along this segment is the same fraction in the
   // world, and hits on objects of different scale compare by t.
   os = Point3F(os.x / s.x, os.y / s.y, os.z / s.z);
   oe = Point3F(oe.x / s.x, oe.y / s.y, oe.z / s.z);
   RayInfo ri;
   // A t that is NaN or outside 0 to 1 is dropped; on a tie the object tested first stays.
   if (!o->castRay(os, oe, &ri) || !(ri.t >= 0.0f && ri.t <= 1.0f) || (hit && ri.t >= best.t))
      return;
   hit = true;
   best = ri;
   best.object = o;
   // Back to world space: the point from t, the normal through the object's axes.
   best.point = start + (end - start) * ri.t;
   // Normals divide by the scale to stay perpendicular to the stretched surface: unrotated, with
   // scale 2 1 1, 0.707 0.707 0 becomes 0.354 0.707 0, then 0.447 0.894 0 at unit length.
   Point3F n = o->getTransform().mulV(Point3F(ri.normal.x / s.x, ri.normal.y / s.y, ri.normal.z / s.z));
   best.normal = mNormalized(n);
}

bool SceneContainer::castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info,
                             const SceneObject* ignore) const {
   if (!mIsFinite(start) || !mIsFinite(end))
      return false;
   U32 key = nextQueryKey();
   bool hit = false;
   RayInfo best;
   auto consider = [&](SceneObject* o) {
      if (o->mBinRef.queryKey == key)
         return;
      o->mBinRef.queryKey = key;
      castRayObject(o, start, end, mask, ignore, best, hit);
   };
   for (SceneObject* o : mOverflow)
      consider(o);

   // The bins along the segment's path over x and y, nearest first; once the closest hit lies
   // before the next bin's entry, nothing further on can be closer. A path longer than many turns
   // of the grid reads every bin instead.
   bool walked = walkGrid(Point2F(0, 0), Point2F(BinSize, BinSize), start, end, 4.0f * BinCount * BinCount,
                          [&](S32 cx, S32 cy, F32 tEnter) {
                             // A hit can lie past the bin its object was met in: with best.t at
                             // 0.3, a bin entered at 0.2 is still read and one entered at 0.4 ends
                             // the walk.
                             if (hit && best.t < tEnter)
                                return false;
                             for (SceneObject* o : bin(cx, cy))
                                consider(o);
                             return true;
                          });
   // Objects the walk already tested carry this query's key and are passed over.
   if (!walked)
      for (const std::vector<SceneObject*>& b : mBins)
         for (SceneObject* o : b)
            consider(o);
   if (hit && info)
      *info = best;
   return hit;
}

bool SceneContainer::buildPolyList(const Box3F& box, U32 mask, AbstractPolyList* polyList) const {
   std::vector<SceneObject*> hits;
   findObjects(box, mask, hits);
   bool any = false;
   for (SceneObject* o : hits) {
      polyList->setObject(o);
      if (o->buildPolyList(polyList, box))
         any = true;
   }
   polyList->setObject(nullptr);
   return any;
}
