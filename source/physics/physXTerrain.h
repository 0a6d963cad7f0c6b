// PhysXTerrain: the mission's terrain as static triangle-mesh actors of one physics world: an
// Atlas terrain as one actor per loaded collision leaf chunk, a legacy terrain block as one
// actor over its 256 x 256 samples. The world makes it on its first addTerrain and calls build
// each time a terrain joins its side; the collider finds the terrain itself ("AtlasTerrain" and
// "Terrain" on the server, the ghosts of "ServerConnection" on a client). Each terrain is built
// once: a later build adds nothing for a terrain already there. Its actors go when it does.
//   world->addTerrain();   // PhysXTerrain::build(isServer)
#pragma once

#include "sim/simObject.h"
#include "source/physics/physXWorld.h"

#include <vector>

class AtlasInstance;
class AtlasCollisionChunk;
class NxTriangleMesh;
class TerrainBlock;

class PhysXTerrain : public SimObject {
   typedef SimObject Parent;

public:
   // Legacy terrain: samples a side, and its triangles.
   static constexpr U32 LegacyGridSize = 256;
   static constexpr U32 LegacyVertexCount = LegacyGridSize * LegacyGridSize;
   static constexpr U32 LegacyTriangleCount = (LegacyGridSize - 1) * (LegacyGridSize - 1) * 2;

   void onRemove() override;

   void build(bool isServer);
   void buildAtlasTerrain(bool isServer);
   void buildLegacyTerrain(bool isServer);

   // The legacy mesh's points and triangles (terrain space, centred on the block's middle as the
   // actor is placed) for a block; what the build cooks.
   static void makeLegacyMesh(const TerrainBlock& block, Point3F* points, U32* triangles);
   // One Atlas chunk's triangles, each once however often its cells list it; false (and a
   // console error) when a cell names a triangle outside the chunk. With null outputs it counts.
   static bool collectChunkTriangles(const AtlasCollisionChunk& chunk, U32* triangleCount, Point3F* points,
                                     U32* triangles);

   bool isServer = false;
   U32 pieceCount = 1;
   NxTriangleMesh* mesh = nullptr;
   U32 vertexCount = 0;
   U32 triangleCount = 0;
   PhysXActorRefPtr actorRef;   // the last actor made

   // Every actor made, released with the collider.
   const std::vector<PhysXActorRefPtr>& getActors() const { return mActors; }

   DECLARE_CONOBJECT(PhysXTerrain);

private:
   std::vector<PhysXActorRefPtr> mActors;
   SimObjectId mAtlasBuilt = 0;   // the Atlas terrain built, if any
   bool mLegacyBuilt = false;
};

// Declared for scripts and missions that name it; nothing makes one.
class PhysXTerrData : public SimObject {
   typedef SimObject Parent;

public:
   DECLARE_CONOBJECT(PhysXTerrData);
};
