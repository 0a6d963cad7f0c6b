/*
 * Cooks raw points and triangles into SDK meshes, wholly in memory. Both entry points fill a
 * descriptor and hand cookAndRead two lambdas: the first writes the cooked bytes, the second has
 * the world create the mesh from them. Cooking parameters belong to the SDK rather than to one
 * call, so they are set while cooking is open. A null world or a failed cook gives nullptr.
 */
#include "source/physics/physXCook.h"

#include "sdk/physics/nxMemoryStream.h"
#include "sdk/physics/nxPhysics.h"
#include "source/physics/physXWorld.h"

namespace {
void setStaticCookingParams() {
   NxCookingParams params;
   params.targetPlatform = PLATFORM_PC;
   params.skinWidth = 0;
   params.hintCollisionSpeed = false;
   NxSetCookingParams(params);
}

// Cooks with cooking opened around it, then reads the cooked bytes back as the world's mesh.
template <class Mesh, class Cook, class Read> Mesh* cookAndRead(bool setParams, Cook&& cook, Read&& read) {
   NxInitCooking();
   if (setParams)
      setStaticCookingParams();
   MemoryWriteBuffer cooked;
   const bool ok = cook(cooked);
   // Closed before the result is tested, so a failed cook does not leave cooking open; creating
   // the mesh needs only the bytes.
   NxCloseCooking();
   if (!ok)
      return nullptr;
   MemoryReadBuffer in(cooked.data.data(), cooked.data.size());
   return read(in);
}
} // namespace

NxTriangleMesh* cookTriangleMesh(PhysXWorld* world, const Point3F* points, U32 vertexCount, const U32* triangles,
                                 U32 triangleCount) {
   if (!world)
      return nullptr;
   NxTriangleMeshDesc desc;
   desc.numVertices = vertexCount;
   desc.numTriangles = triangleCount;
   desc.pointStrideBytes = 3 * sizeof(F32);
   desc.triangleStrideBytes = 3 * sizeof(U32);
   desc.points = points;
   desc.triangles = triangles;
   desc.flags = NX_MF_FLIPNORMALS;
   desc.materialIndexStride = 0;
   desc.materialIndices = nullptr;
   desc.heightFieldVerticalAxis = NX_Z;
   // With z vertical, the negative extent carries the solid below the surface, so a body that sank
   // under the ground still collides.
   desc.heightFieldVerticalExtent = -1000;
   desc.pmap = nullptr;
   desc.convexEdgeThreshold = 0.001f;
   return cookAndRead<NxTriangleMesh>(
      true, [&](NxStream& out) { return NxCookTriangleMesh(desc, out); },
      [&](NxStream& in) { return world->createTriangleMesh(in); });
}

NxConvexMesh* cookConvexMesh(PhysXWorld* world, const Point3F* points, U32 count, U32 flags, bool setParams) {
   if (!world)
      return nullptr;
   static_assert(sizeof(Point3F) == 3 * sizeof(F32));
   NxConvexMeshDesc desc;
   desc.numVertices = count;
   // Only points are given, so the caller's flags must ask for a computed hull.
   desc.numTriangles = 0;
   desc.pointStrideBytes = sizeof(Point3F);
   desc.triangleStrideBytes = 0;
   desc.points = points;
   desc.triangles = nullptr;
   desc.flags = flags;
   return cookAndRead<NxConvexMesh>(
      setParams, [&](NxStream& out) { return NxCookConvexMesh(desc, out); },
      [&](NxStream& in) { return world->createConvexMesh(in); });
}
