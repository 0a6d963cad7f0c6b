// Cooking for the world's colliders: points (and triangles) cooked in memory and read back as a
// mesh of the world's SDK, with cooking opened and closed around each call.
//   NxTriangleMesh* mesh = cookTriangleMesh(world, points, vertexCount, indices, triangleCount);
//   NxConvexMesh* hull = cookConvexMesh(world, points, n, NX_CF_COMPUTE_CONVEX, true);
#pragma once

#include "math/mPoint.h"

class NxConvexMesh;
class NxTriangleMesh;
class PhysXWorld;

// A triangle mesh of three 32-bit indices per triangle, its normals flipped (our terrain winds
// its triangles clockwise seen from above), as a height field over z; nullptr when cooking fails.
NxTriangleMesh* cookTriangleMesh(PhysXWorld* world, const Point3F* points, U32 vertexCount, const U32* triangles,
                                 U32 triangleCount);
// The hull of the points; `setParams` applies the static shapes' cooking parameters (skin width
// 0). nullptr when cooking fails.
NxConvexMesh* cookConvexMesh(PhysXWorld* world, const Point3F* points, U32 count, U32 flags, bool setParams);
