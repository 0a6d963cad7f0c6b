// Interior brush files through the parser an InteriorInstance loads them with. An interior comes
// back whose hulls are closed convex solids inside the coordinate limit, with windings, planes
// and points inside their arrays, answering hull, ray and box queries; or nothing and a reason.
#include "collision/concretePolyList.h"
#include "collision/frameAllocator.h"
#include "interior/interiorResource.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   std::string error;
   std::shared_ptr<InteriorResource> r =
      InteriorResource::parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.brushes", &error);
   if (!r) {
      fuzz::check(!error.empty(), "interiorFile", "a refusal without a reason");
      return 0;
   }
   for (U32 level = 0; level < r->getNumDetailLevels(); ++level) {
      const Interior& in = *r->getDetailLevel(level);
      for (U32 h = 0; h < in.getHullCount(); ++h) {
         const Interior::ConvexHull& hull = in.getHull(h);
         fuzz::check(hull.pointCount >= 4 && hull.planeCount >= 4, "interiorFile", "a hull that is no solid");
         // Every corner lies behind (or on) every face of its hull.
         for (U32 p = 0; p < hull.pointCount; ++p)
            for (U32 f = 0; f < hull.planeCount; ++f) {
               const Point3F& pt = in.getHullPoint(hull, p);
               fuzz::check(std::fabs(pt.x) <= 2e6f && std::fabs(pt.y) <= 2e6f && std::fabs(pt.z) <= 2e6f,
                           "interiorFile", "a corner beyond the coordinate limit");
               // Corners are kept to 1/1024; far from the origin floats hold less.
               const F32 slack = 0.01f + 1e-6f * (std::fabs(pt.x) + std::fabs(pt.y) + std::fabs(pt.z));
               fuzz::check(in.getHullPlane(hull, f).distToPlane(pt) < slack, "interiorFile",
                           "a corner in front of its own hull's face");
            }
      }
      FrameAllocatorMarker mark;
      U16* hulls = nullptr;
      U32 count = 0;
      in.getIntersectingHulls(in.getBoundingBox(), &hulls, &count);
      fuzz::check(count == in.getHullCount(), "interiorFile", "a hull not touching the interior's own bounds");
      F32 t;
      Point3F n;
      const Box3F& b = in.getBoundingBox();
      if (in.castRay(b.maxExtents + Point3F(1, 2, 3), b.minExtents - Point3F(3, 2, 1), &t, &n))
         fuzz::check(t >= 0.0f && t <= 1.0f && mIsFinite(n), "interiorFile", "a ray hit outside its segment");
      ConcretePolyList list;
      MatrixF id;
      list.setTransform(&id, Point3F(1, 1, 1));
      fuzz::check(in.buildPolyList(&list, b) == in.getSurfaceCount() + in.getNullSurfaceCount(), "interiorFile",
                  "a surface missing from the polygons of the whole interior");
   }
   return 0;
}
