// PhysXTerrain: the Atlas and legacy terrain builds, and the release of their actors.
#include "source/physics/physXTerrain.h"

#include "atlas/atlasInstance.h"
#include "collision/frameAllocator.h"
#include "console/console.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "sim/simSet.h"
#include "source/physics/physXCook.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXPose.h"
#include "terrain/terrainBlock.h"

#include <cstring>

// Finds the terrains of one side, turns them into triangle meshes and adds these to the physics
// world as static actors. build records the side, then tries the Atlas terrain and after it the
// legacy one; the order matters, because the legacy build does nothing once actorRef is set. The
// Atlas build walks the chunk tree and makes an actor per leaf that has collision data, while the
// legacy build samples heights into a single grid. Both store their refs in mActors, which
// onRemove hands back to the world that isServer selects.
IMPLEMENT_CONOBJECT(PhysXTerrain);
IMPLEMENT_CONOBJECT(PhysXTerrData);

namespace {
// On a client, the first ghost of the class among the connection's members.
template <class T> T* firstGhost() {
   auto* ghosts = dynamic_cast<SimGroup*>(Sim::findObject("ServerConnection"));
   if (!ghosts)
      return nullptr;
   // The earliest match in the group wins, and a class derived from T matches too.
   for (SimObject* obj : *ghosts)
      if (auto* t = dynamic_cast<T*>(obj))
         return t;
   return nullptr;
}

// A static actor of one triangle-mesh shape (none when the mesh was not made).
PhysXActorRefPtr addMeshActor(PhysXWorld* world, NxTriangleMesh* mesh, U16 materialIndex) {
   // The actor descriptor points at this local shape, so both must live until addActor returns.
   // With a null mesh the world still gets a descriptor, one without shapes; callers check the
   // ref's active flag for the outcome.
   NxTriangleMeshShapeDesc shape;
   shape.meshData = mesh;
   shape.materialIndex = materialIndex;
   NxActorDesc actor;
   if (mesh)
      actor.shapes.push_back(&shape);
   return world->addActor(actor);
}
} // namespace

void PhysXTerrain::onRemove() {
   Parent::onRemove();
   // Every piece, not only the last: the scene may outlive this collider.
   if (PhysXWorld* world = PhysXWorld::getWorld(isServer))
      for (const PhysXActorRefPtr& ref : mActors)
         if (ref)
            world->removeActor(*ref);
   mActors.clear();
   actorRef.reset();
}

void PhysXTerrain::build(bool server) {
   // Set before either build, so that onRemove looks for the actors in the world that holds them.
   isServer = server;
   buildAtlasTerrain(server);
   buildLegacyTerrain(server);
}

// ---- Atlas -----------------------------------------------------------------------------------------

bool PhysXTerrain::collectChunkTriangles(const AtlasCollisionChunk& chunk, U32* count, Point3F* points,
                                         U32* triangles) {
   // Walks the cells row by row; a cell is a run of entries in cellData from its cellStart up to
   // CellEnd. The outputs need room for three entries per triangle, so the caller first runs this
   // with null outputs to learn the count. The count is written only on success.
   const U32 triangleTotal = chunk.getTriangleCount();
   const U32 grid = chunk.getGridSize();
   // Widened before multiplying: a grid of 65536 would give 0 in 32 bits and slip past the size
   // check.
   const size_t cells = static_cast<size_t>(grid) * grid;
   if (chunk.cellStart.size() < cells) {
      Con::errorf("***PHYSX*** - an Atlas chunk has %u cells of %u", static_cast<U32>(chunk.cellStart.size()),
                  static_cast<U32>(cells));
      return false;
   }
   FrameTemp<U8> seen(triangleTotal);
   // With no triangles there is nothing to mark, so an invalid buffer is no failure; an entry in
   // such a chunk fails the range check before seen is read.
   if (triangleTotal && !seen.valid())
      return false;
   U32 n = 0;
   for (U32 y = 0; y < grid; ++y)
      for (U32 x = 0; x < grid; ++x) {
         const U32 start = chunk.cellStart[y * grid + x];
         // Only CellEnd ends a run normally. A start beyond the data, or a run that reaches its
         // end, is reported and fails the whole chunk.
         for (U32 e = start; ; ++e) {
            if (e >= chunk.cellData.size()) {
               Con::errorf("***PHYSX*** - an Atlas chunk's cell (%u, %u) has no end marker", x, y);
               return false;
            }
            const U16 pos = chunk.cellData[e];
            if (pos == AtlasCollisionChunk::CellEnd)
               break;
            // An entry is a position in the index list, three per triangle: 6, 7 and 8 all mean
            // triangle 2.
            const U32 tri = pos / 3u;
            if (tri >= triangleTotal) {
               Con::errorf("***PHYSX*** - an Atlas chunk's cell (%u, %u) names triangle %u of %u", x, y, tri,
                           triangleTotal);
               return false;
            }
            if (seen[tri])
               continue;
            seen[tri] = 1;
            if (points) {
               // Triangles share no points in the output, so the new indices just count up. If
               // triangle 5 is the third one found (n = 2), indices 15 to 17 are read and slots 6
               // to 8 are written.
               for (U32 k = 0; k < 3; ++k) {
                  const U16 index = chunk.indices[3 * tri + k];
                  if (index >= chunk.positions.size()) {
                     Con::errorf("***PHYSX*** - an Atlas chunk's triangle %u names vertex %u of %u", tri, index,
                                 static_cast<U32>(chunk.positions.size()));
                     return false;
                  }
                  points[3 * n + k] = chunk.positions[index];
                  triangles[3 * n + k] = 3 * n + k;
               }
            }
            ++n;
         }
      }
   *count = n;
   return true;
}

void PhysXTerrain::buildAtlasTerrain(bool server) {
   PhysXWorld* world = PhysXWorld::getWorld(server);
   if (!world)
      return;
   AtlasInstance* atlas = server ? dynamic_cast<AtlasInstance*>(Sim::findObject("AtlasTerrain"))
                                 : firstGhost<AtlasInstance>();
   // This return and the missing-material one come before mAtlasBuilt is set, so a later build
   // tries again.
   if (!atlas || !atlas->getGeomTOC()) {
      Con::errorf("!!! PHYSX - Atlas Terrain not found");
      return;
   }
   Con::errorf("!!! PHYSX - Atlas Terrain Instance located...");
   auto* material = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxTerrainMaterial"));
   if (!material) {
      Con::errorf("!!! PHYSX Error - No Terrain Material Datablock! (pxTerrainMaterial)");
      Con::errorf("!!! PHYSX Error - You need to make a physx material block called pxTerrainMaterial.");
      Con::errorf("!!! PHYSX Error - Just copy one of the other materials and change the settings");
      Con::errorf("!!! PHYSX Error - Atlas scan bailed since there's no material!");
      return;
   }
   // Each terrain once: another terrain joining the side must not add these pieces again.
   if (mAtlasBuilt == atlas->getId())
      return;
   // Recorded before the walk, so this terrain is not walked again even if some of its pieces
   // fail.
   mAtlasBuilt = atlas->getId();
   const U16 materialIndex = static_cast<U16>(material->getMaterialIndex(server));
   // The chunks are in the instance's space: the actors carry its transform.
   const NxQuat orientation = toSdkQuat(atlas->getTransform());
   const NxVec3 position = toSdkVec(atlas->getPosition());

   const AtlasTOC& toc = *atlas->getGeomTOC();
   U32 totalVertices = 0, pieces = 0;
   FrameTemp<S32> stack(toc.stubs.size() + 4);
   if (toc.stubs.empty() || !stack.valid())
      return;
   U64 top = 0;
   // The walk starts at stub 0 and is depth-first: children 1, 2, 3 and 4 are pushed in that order
   // and 4 is taken next.
   stack[top++] = 0;
   while (top > 0) {
      const AtlasChunkStub& stub = toc.getStub(static_cast<U32>(stack[--top]));
      if (!stub.isLeaf()) {
         // The loader checked the tree (each stub the child of one parent), so every stub is
         // pushed at most once and the stack never holds more than all of them.
         for (S32 child : stub.children)
            if (child >= 0 && static_cast<size_t>(child) < toc.stubs.size() && top < stack.size())
               stack[top++] = child;
         continue;
      }
      const AtlasCollisionChunk* chunk = toc.getChunk(stub);
      if (!chunk)
         continue;
      // Gives back a leaf's frame memory at the end of its pass, on continue too, so the walk
      // needs room for the largest leaf and not for their sum. The stack was taken earlier and is
      // not affected.
      FrameAllocatorMarker pieceMark;
      U32 count = 0;
      if (!collectChunkTriangles(*chunk, &count, nullptr, nullptr))
         continue;
      // These members are overwritten leaf by leaf. Three points and three indices per triangle
      // make both arrays vertexCount long.
      vertexCount = 3 * count;
      triangleCount = count;
      Point3F* points = pieceMark.allocArray<Point3F>(vertexCount);
      U32* triangles = pieceMark.allocArray<U32>(vertexCount);
      if (count && (!points || !triangles))
         continue;
      collectChunkTriangles(*chunk, &count, points, triangles);
      NxTriangleMesh* pieceMesh = cookTriangleMesh(world, points, vertexCount, triangles, triangleCount);
      if (!pieceMesh)
         Con::errorf("failed to cook");
      // Runs even when cooking failed; the ref is then stored like the others, and the active
      // check decides whether a pose is set.
      actorRef = addMeshActor(world, pieceMesh, materialIndex);
      mActors.push_back(actorRef);
      if (actorRef && actorRef->active) {
         actorRef->actor->setGlobalOrientationQuat(orientation);
         actorRef->actor->setGlobalPosition(position);
      } else {
         Con::errorf("***PHYSX*** - FAILED on terrain piece");
      }
      totalVertices += vertexCount;
      ++pieces;
   }
   // Faces are vertices / 3 because no points are shared: 300 vertices are 100 faces. Pieces whose
   // actor failed are counted as well.
   Con::errorf("***PHYSX*** - Atlas Complete: %i vertices, %i faces, %i chunks", static_cast<S32>(totalVertices),
               static_cast<S32>(totalVertices / 3), static_cast<S32>(pieces));
}

// ---- legacy ----------------------------------------------------------------------------------------

void PhysXTerrain::makeLegacyMesh(const TerrainBlock& block, Point3F* points, U32* triangles) {
   const F32 s = static_cast<F32>(block.getSquareSize());
   F32 last = 0.0f;
   for (U32 r = 0; r < LegacyGridSize; ++r)
      for (U32 c = 0; c < LegacyGridSize; ++c) {
         // A sample without a height repeats the one before it, so heights 5, none, 7 become 5, 5,
         // 7. The first sample falls back to 0, and the first of a later row to the end of the row
         // before.
         F32 h = last;
         if (!block.getHeight(Point2F(c * s, r * s), &h))
            h = last;
         last = h;
         // Centres the grid on the origin: with squares of 8, c = 0 gives x = -1020 and c = 255
         // gives 1020. buildLegacyTerrain adds the same 127.5 squares back when it places the
         // actor, so the two must change together.
         points[LegacyGridSize * r + c] = Point3F(s * (c - 127.5f), s * (r - 127.5f), h);
      }
   U32* t = triangles;
   for (U32 k = 0; k < LegacyGridSize - 1; ++k)
      for (U32 l = 0; l < LegacyGridSize - 1; ++l) {
         const U32 b = LegacyGridSize * k + l;
         // b + 1 is the next column and b + 256 the next row, so 256 must match LegacyGridSize.
         // For k = 1, l = 2, b is 258 and the triangles are (258, 514, 515) and (258, 515, 259),
         // both wound the same way.
         const U32 quad[6] = {b, b + 256, b + 257, b, b + 257, b + 1};
         std::memcpy(t, quad, sizeof quad);
         t += 6;
      }
}

void PhysXTerrain::buildLegacyTerrain(bool server) {
   PhysXWorld* world = PhysXWorld::getWorld(server);
   // Nothing after a terrain of either kind was built by this collider.
   if (actorRef || mLegacyBuilt || !world)
      return;
   TerrainBlock* block = nullptr;
   if (server) {
      block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   } else if ((block = firstGhost<TerrainBlock>())) {
      Con::errorf("***PHYSX*** - Found a Legacy Terrain");
   }
   // A square size of zero or less counts as no terrain, since the grid would collapse.
   // mLegacyBuilt is still unset here, so a later build looks again.
   if (!block || block->getSquareSize() <= 0) {
      Con::errorf("***PHYSX*** - No Legacy Terrain found");
      return;
   }
   const S32 s = block->getSquareSize();
   pieceCount = 1;
   vertexCount = LegacyVertexCount;
   triangleCount = LegacyTriangleCount;
   // Covers 65,536 points and 390,150 indices, needed only until the mesh is cooked.
   FrameAllocatorMarker mark;
   Point3F* points = mark.allocArray<Point3F>(vertexCount);
   U32* triangles = mark.allocArray<U32>(3 * triangleCount);
   if (!points || !triangles)
      return;
   makeLegacyMesh(*block, points, triangles);
   mesh = cookTriangleMesh(world, points, vertexCount, triangles, triangleCount);

   PhysXMaterialData* material = nullptr;
   if (server) {
      material = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxTerrainMaterial"));
   } else {
      // Takes the first material of that name in the datablock group. Unnamed ones are passed over
      // before strcmp, which must not get a null.
      for (SimObject* obj : *Sim::getDataBlockGroup())
         if (auto* m = dynamic_cast<PhysXMaterialData*>(obj); m && m->getName() &&
                                                             std::strcmp(m->getName(), "pxTerrainMaterial") == 0) {
            material = m;
            Con::errorf("***PHYSX*** - Adding Client Material - '%s'", m->getName());
            break;
         }
   }
   if (!material)
      Con::errorf("!!! PHYSX Error - No Terrain Material Datablock! (pxTerrainMaterial)");
   // Unlike the Atlas build, a missing material does not stop this one: the terrain gets index 0,
   // the default material.
   const U16 materialIndex = material ? static_cast<U16>(material->getMaterialIndex(server)) : 0;

   // Set before the outcome is known, so a terrain that fails to cook or to be added is not tried
   // again.
   mLegacyBuilt = true;
   actorRef = addMeshActor(world, mesh, materialIndex);
   mActors.push_back(actorRef);
   if (!actorRef || !actorRef->active) {
      Con::errorf("***PHYSX*** - FAILED on the Legacy Terrain");
      return;
   }
   // The mesh is centred on the block's middle; the block's own transform places it, so sample
   // (c, r) lands where the block draws it, whatever the square size.
   const F32 half = 127.5f * static_cast<F32>(s);
   actorRef->actor->setGlobalOrientationQuat(toSdkQuat(block->getTransform()));
   // With squares of 8, half is 1020, so sample 0 at -1020 lands on the block's origin and sample
   // 255 at 2040. Sending the offset through the block's transform keeps this true for a turned
   // block.
   actorRef->actor->setGlobalPosition(toSdkVec(block->getTransform().mulP(Point3F(half, half, 0))));
   Con::errorf(server ? "***PHYSX*** - Added Legacy Terrain on Server" : "***PHYSX*** - Added Legacy Terrain on Client");
}
