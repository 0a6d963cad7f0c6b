// Cooking: turning a point cloud or a triangle list into the SDK's own mesh data, written to a
// stream, so that a scene can later make convex and triangle-mesh shapes from it
// (NxPhysicsSDK::createConvexMesh, createTriangleMesh). Cooking is a process-wide service opened
// with NxInitCooking and closed with NxCloseCooking (each init needs its close).
//
// Cooked data is a versioned format of this SDK (little-endian):
//   magic   4 bytes  "TMSH" (triangle mesh) or "TCVX" (convex mesh)
//   version U16      1
//   flags   U16      0
//   size    U32      bytes of the body that follows (at most 64 MiB)
//   body             see below
//   crc     U32      CRC-32 of everything before it
// Triangle-mesh body: flags U32, height-field axis U32, height-field extent F32, convex edge
// threshold F32, bounds 6 x F32 (min, max), vertex count U32, triangle count U32, the vertices
// (3 x F32 each), the triangles (3 x U32 vertex indices each, in the winding that faces out).
// Convex body: vertex count U32, face count U32, index count U32, volume F32, centre of mass
// 3 x F32, inertia at the centre of mass for density 1 (9 x F32, row by row), the vertices
// (3 x F32 each), per face its plane (normal 3 x F32, d F32: n.p + d = 0 on the face), its first
// index U32 and its index count U32, then the face indices (U32 each, counter-clockwise seen from
// outside). A reader refuses a stream whose magic, version, size, checksum, counts, indices or
// numbers are wrong.
//   NxInitCooking();
//   MemoryWriteBuffer out;
//   bool ok = NxCookConvexMesh(desc, out);
//   NxCloseCooking();
#pragma once

#include "sdk/physics/nxFoundation.h"

class NxUserAllocator;

enum NxPlatform : int {
   PLATFORM_PC,
};

struct NxCookingParams {
   NxPlatform targetPlatform = PLATFORM_PC;
   // How far an inflated hull (NX_CF_INFLATE_CONVEX) is pushed out; 0 uses 0.01.
   NxF32 skinWidth = 0.025f;
   // Accepted; the meshes made are the same either way.
   bool hintCollisionSpeed = false;
};

enum NxMeshFlags {
   NX_MF_FLIPNORMALS = 1 << 0,      // the triangles' winding is reversed
   NX_MF_16_BIT_INDICES = 1 << 1,   // triangle indices are 16-bit
};

enum NxConvexFlags {
   NX_CF_FLIPNORMALS = 1 << 0,
   NX_CF_16_BIT_INDICES = 1 << 1,
   NX_CF_COMPUTE_CONVEX = 1 << 2,   // the hull is computed from the points (triangles not needed)
   NX_CF_INFLATE_CONVEX = 1 << 3,   // a flat or too detailed point set is inflated into a hull
};

enum NxHeightFieldAxis : int {
   NX_X = 0,
   NX_Y = 1,
   NX_Z = 2,
   NX_NOT_HEIGHTFIELD = 0xFF,
};

// A triangle mesh for static (or kinematic) shapes.
class NxTriangleMeshDesc {
public:
   NxU32 numVertices = 0;
   NxU32 numTriangles = 0;
   NxU32 pointStrideBytes = 0;      // at least 12 (three F32)
   NxU32 triangleStrideBytes = 0;   // at least 12 (6 with 16-bit indices)
   const void* points = nullptr;
   const void* triangles = nullptr;
   NxU32 flags = 0;                  // NxMeshFlags
   // Per-triangle materials are not supported: stride 0 and no indices.
   NxU32 materialIndexStride = 0;
   const void* materialIndices = nullptr;
   NxHeightFieldAxis heightFieldVerticalAxis = NX_NOT_HEIGHTFIELD;
   NxReal heightFieldVerticalExtent = 0;
   // Paging maps are not supported: none.
   const void* pmap = nullptr;
   NxReal convexEdgeThreshold = 0.001f;

   void setToDefault() { *this = NxTriangleMeshDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   // Why the descriptor would be refused, or nullptr.
   const char* checkValid() const;
};

// A convex hull: with NX_CF_COMPUTE_CONVEX the points alone; otherwise the points that the
// triangles use (the hull of those points is cooked).
class NxConvexMeshDesc {
public:
   NxU32 numVertices = 0;
   NxU32 numTriangles = 0;
   NxU32 pointStrideBytes = 0;
   NxU32 triangleStrideBytes = 0;
   const void* points = nullptr;
   const void* triangles = nullptr;
   NxU32 flags = 0;   // NxConvexFlags

   void setToDefault() { *this = NxConvexMeshDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   const char* checkValid() const;
};

// The most corners a cooked hull may have; an inflated hull keeps the outermost corners.
constexpr NxU32 NX_MAX_CONVEX_VERTICES = 256;

// Opens cooking; no custom allocator is supported (pass none). Messages go to `outputStream`
// when one is given. True when cooking is open.
bool NxInitCooking(NxUserAllocator* allocator = nullptr, NxUserOutputStream* outputStream = nullptr);
bool NxSetCookingParams(const NxCookingParams& params);
const NxCookingParams& NxGetCookingParams();
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream);
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream);
void NxCloseCooking();
