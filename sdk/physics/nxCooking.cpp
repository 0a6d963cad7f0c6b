/*
 * Turns mesh descriptors into framed, checksummed bytes and hands them to the caller's stream. The
 * cook functions first have the descriptor's checkValid vouch for counts, pointers, strides and
 * indices, and only then read the caller's arrays through pointAt and indexAt, which do no
 * checking of their own. Open count, parameters and message stream sit in one process-wide state
 * whose mutex is held for the whole of a cook, so cooks run one after another. A cook fails unless
 * NxInitCooking has been called more often than NxCloseCooking. The mesh is completed in memory
 * before anything is stored, so a refused one writes nothing.
 */
#include "sdk/physics/nxInternal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr NxU32 kMaxMeshElements = 1u << 24;
// A tenth of the furthest value the cooked-format reader accepts, so a coordinate that passes here
// is not refused when it is read back.
constexpr NxReal kMaxCoordinate = 1.0e6f;
constexpr NxReal kDefaultInflation = 0.01f;

// The stream is borrowed, not owned, and must live until it is replaced or the last close clears
// it. The parameters are not reset by closing, so they carry over into the next open.
struct CookingState {
   std::mutex mutex;
   int openCount = 0;
   NxCookingParams params;
   NxUserOutputStream* out = nullptr;
};

// A function-local static is built on first use, and C++ makes that safe between threads, so
// cooking may be called even while other globals are still being constructed.
CookingState& state() {
   static CookingState s;
   return s;
}

// Copies by memcpy because a caller's stride may leave points unaligned; the 12 bytes rely on y
// and z following x in NxVec3. The offset is widened first, since 2^24 points with a stride of 256
// would already wrap 32 bits.
NxVec3 pointAt(const void* points, NxU32 stride, NxU32 i) {
   NxVec3 p;
   std::memcpy(&p.x, static_cast<const NxU8*>(points) + static_cast<size_t>(i) * stride, 12);
   return p;
}

// Reads corner k of triangle t. With 16-bit indices and a stride of 6, corner 1 of triangle 2 is
// at byte 2 * 6 + 2 * 1 = 14.
NxU32 indexAt(const void* triangles, NxU32 stride, NxU32 t, int k, bool is16) {
   const NxU8* base = static_cast<const NxU8*>(triangles) + static_cast<size_t>(t) * stride;
   if (is16) {
      NxU16 v;
      std::memcpy(&v, base + 2 * k, 2);
      return v;
   }
   NxU32 v;
   std::memcpy(&v, base + 4 * k, 4);
   return v;
}

const char* checkPoints(const void* points, NxU32 stride, NxU32 count) {
   for (NxU32 i = 0; i < count; ++i) {
      NxVec3 p = pointAt(points, stride, i);
      if (!p.isFinite())
         return "a point is not a number";
      if (std::fabs(p.x) > kMaxCoordinate || std::fabs(p.y) > kMaxCoordinate || std::fabs(p.z) > kMaxCoordinate)
         return "a point is too far out";
   }
   return nullptr;
}

// Has to pass before an index is used to fetch a point or to mark one as used, because neither of
// those steps tests it again.
const char* checkTriangles(const void* triangles, NxU32 stride, NxU32 count, bool is16, NxU32 numVertices) {
   for (NxU32 t = 0; t < count; ++t)
      for (int k = 0; k < 3; ++k)
         if (indexAt(triangles, stride, t, k, is16) >= numVertices)
            return "a triangle names a vertex that is not there";
   return nullptr;
}

// Cooking must be open; reports through the cooking stream when it is not.
bool cookingOpen(const char* who) {
   // The caller must already hold the state's mutex. Taking it here would lock a std::mutex twice
   // on one thread, which is not allowed.
   CookingState& s = state();
   if (s.openCount > 0)
      return true;
   NXI_BAD_OP(s.out, "%s: cooking is not open (NxInitCooking)", who);
   return false;
}

} // namespace

// The order matters: counts, pointers and strides are settled first, because checkPoints and
// checkTriangles at the end walk the caller's memory on the strength of them.
const char* NxTriangleMeshDesc::checkValid() const {
   if (numVertices < 3 || numTriangles < 1)
      return "a triangle mesh needs at least 3 vertices and 1 triangle";
   if (numVertices > kMaxMeshElements || numTriangles > kMaxMeshElements)
      return "a triangle mesh holds at most 16777216 vertices and triangles";
   if (!points || !triangles)
      return "the points or triangles are missing";
   const bool is16 = flags & NX_MF_16_BIT_INDICES;
   if (pointStrideBytes < 12 || triangleStrideBytes < (is16 ? 6u : 12u))
      return "a stride is smaller than its element";
   if (flags & ~NxU32(NX_MF_FLIPNORMALS | NX_MF_16_BIT_INDICES))
      return "unknown mesh flags";
   if (materialIndexStride || materialIndices)
      return "per-triangle materials are not supported";
   if (pmap)
      return "paging maps are not supported";
   if (heightFieldVerticalAxis != NX_X && heightFieldVerticalAxis != NX_Y && heightFieldVerticalAxis != NX_Z &&
       heightFieldVerticalAxis != NX_NOT_HEIGHTFIELD)
      return "unknown height-field axis";
   if (!std::isfinite(heightFieldVerticalExtent) || !std::isfinite(convexEdgeThreshold) || convexEdgeThreshold < 0)
      return "the height-field extent or convex edge threshold is not a number";
   if (const char* why = checkPoints(points, pointStrideBytes, numVertices))
      return why;
   return checkTriangles(triangles, triangleStrideBytes, numTriangles, is16, numVertices);
}

// Every point is checked, even one that no triangle names, so a stray NaN in an unused slot
// refuses the whole descriptor.
const char* NxConvexMeshDesc::checkValid() const {
   if (numVertices < 1)
      return "a convex mesh needs points";
   if (numVertices > 65536)
      return "a convex mesh takes at most 65536 points";
   if (!points || pointStrideBytes < 12)
      return "the points are missing or their stride is smaller than a point";
   if (flags & ~NxU32(NX_CF_FLIPNORMALS | NX_CF_16_BIT_INDICES | NX_CF_COMPUTE_CONVEX | NX_CF_INFLATE_CONVEX))
      return "unknown convex flags";
   if (const char* why = checkPoints(points, pointStrideBytes, numVertices))
      return why;
   // The hull will come from the points alone, so the triangle fields are not looked at and may
   // hold anything.
   if (flags & NX_CF_COMPUTE_CONVEX)
      return nullptr;
   const bool is16 = flags & NX_CF_16_BIT_INDICES;
   if (numTriangles < 4 || numTriangles > kMaxMeshElements || !triangles || triangleStrideBytes < (is16 ? 6u : 12u))
      return "a convex mesh without NX_CF_COMPUTE_CONVEX needs at least 4 triangles";
   return checkTriangles(triangles, triangleStrideBytes, numTriangles, is16, numVertices);
}

// Opens nest, and each successful one replaces the message stream for everybody: after init with
// A, init with B and one close, messages still go to B. A refused call does not raise the count
// and so needs no close.
bool NxInitCooking(NxUserAllocator* allocator, NxUserOutputStream* outputStream) {
   CookingState& s = state();
   std::lock_guard<std::mutex> lock(s.mutex);
   if (allocator) {
      NXI_ERROR(outputStream, "NxInitCooking: a custom allocator is not supported");
      return false;
   }
   ++s.openCount;
   s.out = outputStream;
   return true;
}

void NxCloseCooking() {
   CookingState& s = state();
   std::lock_guard<std::mutex> lock(s.mutex);
   // A close without a matching open does nothing, as the count stops at 0.
   if (s.openCount > 0 && --s.openCount == 0)
      s.out = nullptr;
}

// Works whether or not cooking is open. The parameters are replaced as a whole or, on refusal,
// left as they were.
bool NxSetCookingParams(const NxCookingParams& params) {
   CookingState& s = state();
   std::lock_guard<std::mutex> lock(s.mutex);
   if (params.targetPlatform != PLATFORM_PC || !std::isfinite(params.skinWidth) || params.skinWidth < 0 ||
       params.skinWidth > 10) {
      NXI_ERROR(s.out, "NxSetCookingParams: unknown platform or a skin width outside 0..10");
      return false;
   }
   s.params = params;
   return true;
}

// The reference is to the shared state itself, so it shows later NxSetCookingParams calls; copy it
// to keep a snapshot.
const NxCookingParams& NxGetCookingParams() {
   return state().params;
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream) {
   CookingState& s = state();
   // Held until the function returns, storeBuffer included, so the stream must not call back into
   // a cooking function that takes this lock.
   std::lock_guard<std::mutex> lock(s.mutex);
   if (!cookingOpen("NxCookTriangleMesh"))
      return false;
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(s.out, "NxCookTriangleMesh: %s", why);
      return false;
   }
   nxi::CookedTriangleMesh m;
   // The flags are recorded as the caller gave them, yet the cooked indices are already flipped
   // where asked and stored as 32-bit. Whoever uses the cooked mesh must not apply either flag
   // again.
   m.flags = desc.flags;
   m.heightFieldAxis = desc.heightFieldVerticalAxis;
   m.heightFieldExtent = desc.heightFieldVerticalExtent;
   m.convexEdgeThreshold = desc.convexEdgeThreshold;
   m.vertices.resize(static_cast<size_t>(desc.numVertices) * 3);
   m.boundsMin = NxVec3(NX_MAX_REAL);
   m.boundsMax = NxVec3(-NX_MAX_REAL);
   // Vertices are copied without dropping unused ones, so the triangle indices stay valid without
   // renumbering.
   for (NxU32 i = 0; i < desc.numVertices; ++i) {
      NxVec3 p = pointAt(desc.points, desc.pointStrideBytes, i);
      for (int a = 0; a < 3; ++a) {
         m.vertices[3 * i + a] = p[a];
         m.boundsMin[a] = std::min(m.boundsMin[a], p[a]);
         m.boundsMax[a] = std::max(m.boundsMax[a], p[a]);
      }
   }
   const bool is16 = desc.flags & NX_MF_16_BIT_INDICES;
   const bool flip = desc.flags & NX_MF_FLIPNORMALS;
   NxU32 dropped = 0;
   m.indices.reserve(static_cast<size_t>(desc.numTriangles) * 3);
   for (NxU32 t = 0; t < desc.numTriangles; ++t) {
      NxU32 i0 = indexAt(desc.triangles, desc.triangleStrideBytes, t, 0, is16);
      NxU32 i1 = indexAt(desc.triangles, desc.triangleStrideBytes, t, 1, is16);
      NxU32 i2 = indexAt(desc.triangles, desc.triangleStrideBytes, t, 2, is16);
      // The test below drops repeated indices and also distinct corners on one line: (0,0,0),
      // (1,0,0), (2,0,0) have a zero cross product. A triangle so small that its squared area
      // underflows to 0 goes too.
      NxVec3 a = pointAt(desc.points, desc.pointStrideBytes, i0);
      NxVec3 b = pointAt(desc.points, desc.pointStrideBytes, i1);
      NxVec3 c = pointAt(desc.points, desc.pointStrideBytes, i2);
      // A triangle without area has no normal for a contact to push along.
      if (i0 == i1 || i1 == i2 || i0 == i2 || !((b - a).cross(c - a).magnitudeSquared() > 0)) {
         ++dropped;
         continue;
      }
      // Exchanging two corners reverses the winding and so the normal: 0, 1, 2 becomes 0, 2, 1.
      if (flip)
         std::swap(i1, i2);
      m.indices.insert(m.indices.end(), {i0, i1, i2});
   }
   // The reader insists on at least one triangle, so an empty mesh could never be loaded.
   if (m.indices.empty()) {
      NXI_ERROR(s.out, "NxCookTriangleMesh: every triangle has zero area");
      return false;
   }
   if (dropped)
      nxi::report(s.out, NXE_DB_WARNING, __FILE_NAME__, __LINE__, "NxCookTriangleMesh: %u triangles without area left out",
                  dropped);
   std::vector<NxU8> bytes = nxi::writeCooked(m);
   stream.storeBuffer(bytes.data(), static_cast<NxU32>(bytes.size()));
   return true;
}

// Triangles only choose which points take part; their connections and winding are dropped, and
// computeHull finds its own faces. NX_CF_FLIPNORMALS therefore changes nothing here.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream) {
   CookingState& s = state();
   std::lock_guard<std::mutex> lock(s.mutex);
   if (!cookingOpen("NxCookConvexMesh"))
      return false;
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(s.out, "NxCookConvexMesh: %s", why);
      return false;
   }
   std::vector<NxVec3> points;
   if (desc.flags & NX_CF_COMPUTE_CONVEX) {
      for (NxU32 i = 0; i < desc.numVertices; ++i)
         points.push_back(pointAt(desc.points, desc.pointStrideBytes, i));
   } else {
      // The hull of the points the triangles use.
      std::vector<char> used(desc.numVertices, 0);
      const bool is16 = desc.flags & NX_CF_16_BIT_INDICES;
      // Marking first and collecting afterwards takes each point once, in its original order,
      // however many triangles share it: if they name 0, 2, 5 and 7 out of ten points, four are
      // passed on.
      for (NxU32 t = 0; t < desc.numTriangles; ++t)
         for (int k = 0; k < 3; ++k)
            used[indexAt(desc.triangles, desc.triangleStrideBytes, t, k, is16)] = 1;
      for (NxU32 i = 0; i < desc.numVertices; ++i)
         if (used[i])
            points.push_back(pointAt(desc.points, desc.pointStrideBytes, i));
   }
   // Parameters never set have a skin width of 0.025, so the 0.01 fallback applies only when a
   // caller set 0. The value is passed along even when inflation was not asked for.
   const NxReal inflation = s.params.skinWidth > 0 ? s.params.skinWidth : kDefaultInflation;
   nxi::CookedConvexMesh hull;
   std::string why;
   if (!nxi::computeHull(points, desc.flags & NX_CF_INFLATE_CONVEX, inflation, hull, why)) {
      NXI_ERROR(s.out, "NxCookConvexMesh: %s", why.c_str());
      return false;
   }
   std::vector<NxU8> bytes = nxi::writeCooked(hull);
   stream.storeBuffer(bytes.data(), static_cast<NxU32>(bytes.size()));
   return true;
}
