// PhysXTerrain: the legacy block's grid and where it lands, the Atlas chunks each triangle once,
// the terrain material and its messages, each terrain built once, bodies resting on both kinds,
// and the world removed with its terrain actors.
#include "physicsGameTestSupport.h"

#include "atlas/atlasBuilder.h"
#include "atlas/atlasInstance.h"
#include "engine/source/worldTestSupport.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXTerrain.h"
#include "terrain/heightMap.h"
#include "terrain/terrainBlock.h"

#include <cmath>
#include <vector>

namespace {

// Tests that want a terrain material run this before makeWorld. Tests that leave it out cover the
// fallback to material 0.
constexpr const char* kTerrainMaterial =
   "datablock PhysXMaterialData(pxTerrainMaterial) { pxRestitution = 0; pxStaticFriction = 0.9; pxDynamicFriction = 0.8; };";

// The physics lines of a capture (the loaders print their own).
std::vector<std::string> physxLines(const LogCapture& cap) {
   std::vector<std::string> out;
   // Searching backwards from position 0 can only match at the start of the line, so this is a
   // starts-with test on both prefixes.
   for (const std::string& l : cap.lines())
      if (l.rfind("!!! PHYSX", 0) == 0 || l.rfind("***PHYSX", 0) == 0)
         out.push_back(l);
   return out;
}

// Makes terrains by script, which is what sets off the building, so the world has to exist before
// a maker is called if its terrain is to be checked. Both makers draw file names from one counter,
// so no two terrains in a test share a file.
class PhysXTerrainTest : public PhysicsGameTest {
protected:
   // A terrain block named Terrain; heights in metres from `height` over samples.
   TerrainBlock* makeBlock(S32 squareSize, const char* pos, const std::function<F32(U32, U32)>& height) {
      // Samples are stored as whole numbers of heightScale units, so metres are multiplied by 4:
      // 10 m is stored as 40 and reads back as 40 * 0.25 = 10. The cast cuts off anything finer
      // than 0.25 m, and heights must not be negative.
      const std::string file = writeTerrain(dir, "t" + std::to_string(++mFiles),
                                            "squareSize " + std::to_string(squareSize) + "\nheightScale 0.25\n",
                                            [&](U32 x, U32 y) { return static_cast<U16>(height(x, y) * 4.0f); });
      run("new TerrainBlock(Terrain) { terrainFile = \"" + file + "\"; position = \"" + pos + "\"; };");
      // The lookup goes by name, so a test that makes several blocks deletes the earlier one
      // first.
      return dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   }
   AtlasInstance* makeAtlas(const char* pos, U32 w = 40, U32 h = 40) {
      HeightMap map(w, h);
      for (U32 y = 0; y < h; ++y)
         for (U32 x = 0; x < w; ++x)
            map.set(x, y, 40);   // 10 m at heightScale 0.25
      AtlasBuildParams p;
      p.squareSize = 2.0f;
      p.heightScale = 0.25f;
      // 40 samples make 39 squares a side, more than one chunk of 16 holds. The tests rely on
      // getting more than one leaf.
      p.chunkSquares = 16;
      p.collisionDepth = 3;
      AtlasTOC toc;
      std::string error;
      // EXPECT rather than ASSERT, since a fatal assertion returns with no value and this method
      // has to return a pointer.
      EXPECT_TRUE(AtlasBuilder::build(map, p, &toc, &error)) << error;
      const std::string path = dir + "/a" + std::to_string(++mFiles) + ".atlas";
      EXPECT_TRUE(toc.writeFile(path, &error)) << error;
      run("new AtlasInstance(AtlasTerrain) { atlasFile = \"" + path + "\"; position = \"" + pos + "\"; };");
      return dynamic_cast<AtlasInstance*>(Sim::findObject("AtlasTerrain"));
   }
   U32 mFiles = 0;
};

TEST_F(PhysXTerrainTest, aLegacyBlockJoiningTheWorldBecomesOneGridActorBuiltOnce) {
   run(kTerrainMaterial);
   PhysXWorld* world = makeWorld();
   // Capturing starts after makeWorld, so the world's own start messages stay out of the list
   // compared below.
   LogCapture cap;
   makeBlock(8, "-1024 -1024 0", [](U32, U32) { return 5.0f; });
   PhysXTerrain* terrain = world->getTerrain();
   ASSERT_NE(terrain, nullptr);
   // The order shows the search: Atlas is tried first, and the legacy block is still added when
   // none is found.
   EXPECT_EQ(physxLines(cap), (std::vector<std::string>{"!!! PHYSX - Atlas Terrain not found",
                                                    "***PHYSX*** - Added Legacy Terrain on Server"}));
   EXPECT_TRUE(terrain->isServer);
   // 256 * 256 samples give 65536 vertices, and 255 * 255 quads of two triangles give 130050
   // triangles.
   EXPECT_EQ(terrain->vertexCount, 65536u);
   EXPECT_EQ(terrain->triangleCount, 130050u);
   ASSERT_NE(terrain->mesh, nullptr);
   EXPECT_EQ(terrain->mesh->getNbVertices(), 65536u);
   EXPECT_EQ(terrain->mesh->getNbTriangles(), 130050u);
   ASSERT_TRUE(terrain->actorRef && terrain->actorRef->active);
   NxActor* actor = terrain->actorRef->actor;
   EXPECT_FALSE(actor->isDynamic());
   const auto* material = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxTerrainMaterial"));
   EXPECT_EQ(actor->getShapes()[0]->getMaterial(), material->getMaterialIndex(true));
   // Index 0 is what a terrain without its material gets, so only a nonzero index proves that the
   // datablock was used.
   EXPECT_NE(material->getMaterialIndex(true), 0u);

   // Later builds print the Atlas message and add nothing.
   const U32 actors = world->getScene()->getNbActors();
   LogCapture again;
   world->addTerrain();
   EXPECT_EQ(physxLines(again), std::vector<std::string>{"!!! PHYSX - Atlas Terrain not found"});
   EXPECT_EQ(world->getScene()->getNbActors(), actors);
}

// Where the grid lands: sample (0, 0) at the block's origin and sample 255 a block's width
// on, for even and odd square sizes alike (size 8 at the usual place spans -1024..1016).
TEST_F(PhysXTerrainTest, theGridLandsWhereTheBlockLiesForEvenAndOddSquareSizes) {
   struct Case {
      S32 size;
      const char* pos;
      F32 x0, y0;
   };
   // In the third case the origin is neither centred nor at zero height, so a grid placed by
   // assuming a centred block would fail.
   const Case cases[] = {{8, "-1024 -1024 0", -1024, -1024}, {3, "-384 -384 0", -384, -384}, {5, "100 -50 2", 100, -50}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.size);
      run(kTerrainMaterial);
      PhysXWorld* world = makeWorld();
      // The height rises by one stored unit a sample, so each column has its own height and sample
      // 255 stands at 63.75 m.
      TerrainBlock* block = makeBlock(c.size, c.pos, [](U32 x, U32) { return x * 0.25f; });
      ASSERT_NE(block, nullptr);
      PhysXTerrain* terrain = world->getTerrain();
      ASSERT_TRUE(terrain && terrain->actorRef && terrain->actorRef->active);
      // makeLegacyMesh writes into arrays the caller provides, so both are given their full size
      // first.
      std::vector<Point3F> points(PhysXTerrain::LegacyVertexCount);
      std::vector<U32> tris(3 * PhysXTerrain::LegacyTriangleCount);
      PhysXTerrain::makeLegacyMesh(*block, points.data(), tris.data());
      const NxVec3 at = terrain->actorRef->actor->getGlobalPosition();
      // Mesh points are relative to the actor, so its position is added to get world coordinates.
      EXPECT_FLOAT_EQ(points[0].x + at.x, c.x0);
      EXPECT_FLOAT_EQ(points[0].y + at.y, c.y0);
      // For size 5 at x = 100 this is 100 + 255 * 5 = 1375.
      EXPECT_FLOAT_EQ(points[255].x + at.x, c.x0 + 255.0f * c.size);
      // Points run along x first, at index y * 256 + x, so 255 * 256 is the first sample of the
      // last row.
      EXPECT_FLOAT_EQ(points[255 * 256].y + at.y, c.y0 + 255.0f * c.size);
      EXPECT_FLOAT_EQ(points[255].z, 255 * 0.25f);
      // The last triangle's corners are the last quad's.
      const U32 b = 256 * 254 + 254;
      // Here b is 65278, sample (254, 254). Adding 1 steps along x, 256 along y, and 257 reaches
      // the far corner, 65535, the last vertex. Both triangles share the diagonal from b to b +
      // 257.
      const std::vector<U32> last(tris.end() - 6, tris.end());
      EXPECT_EQ(last, (std::vector<U32>{b, b + 256, b + 257, b, b + 257, b + 1}));
      // Each pass removes all three objects, because the next one makes its own under the same
      // names.
      world->deleteObject();
      Sim::findObject("Terrain")->deleteObject();
      Sim::findObject("pxTerrainMaterial")->deleteObject();
   }
}

TEST_F(PhysXTerrainTest, boxesRestOnTheLegacyTerrainAtItsHeightOnBothSidesOfAStep) {
   run(kTerrainMaterial);
   PhysXWorld* world = makeWorld();
   // 10 m for x below sample 128, 20 m from there on; square size 4 at (-512, -512, 0).
   makeBlock(4, "-512 -512 0", [](U32 x, U32) { return x < 128 ? 10.0f : 20.0f; });
   // x = -300 is (-300 + 512) / 4 = sample 53, on the low side, and x = 300 is sample 203, on the
   // high side. Both boxes start with their undersides 3.5 m above the ground.
   NxActor* low = dropBox(world, Point3F(-300, 40, 14), Point3F(0.5f, 0.5f, 0.5f));
   NxActor* high = dropBox(world, Point3F(300, -40, 24), Point3F(0.5f, 0.5f, 0.5f));
   ASSERT_NE(low, nullptr);
   ASSERT_NE(high, nullptr);
   stepWorld(world, 3.0f);
   // A resting box has its centre one half extent above the ground: 10 + 0.5.
   EXPECT_NEAR(low->getGlobalPosition().z, 10.5f, 0.02f);
   EXPECT_NEAR(high->getGlobalPosition().z, 20.5f, 0.02f);
   // An unchanged x shows that the box settled on flat ground and did not slide.
   EXPECT_NEAR(low->getGlobalPosition().x, -300.0f, 0.05f);
}

TEST_F(PhysXTerrainTest, withoutTheTerrainMaterialAtlasStopsWithFourMessagesAndLegacyUsesMaterialZero) {
   PhysXWorld* world = makeWorld();
   makeAtlas("0 0 0");
   // The Atlas has already been tried once by now. Capturing from here shows the second attempt,
   // set off by the block: with no Atlas actor made, the whole scan and its messages come again.
   LogCapture cap;
   makeBlock(8, "-1024 -1024 0", [](U32, U32) { return 1.0f; });
   EXPECT_EQ(physxLines(cap), (std::vector<std::string>{
                             "!!! PHYSX - Atlas Terrain Instance located...",
                             "!!! PHYSX Error - No Terrain Material Datablock! (pxTerrainMaterial)",
                             "!!! PHYSX Error - You need to make a physx material block called pxTerrainMaterial.",
                             "!!! PHYSX Error - Just copy one of the other materials and change the settings",
                             "!!! PHYSX Error - Atlas scan bailed since there's no material!",
                             "!!! PHYSX Error - No Terrain Material Datablock! (pxTerrainMaterial)",
                             "***PHYSX*** - Added Legacy Terrain on Server",
                          }));
   PhysXTerrain* terrain = world->getTerrain();
   ASSERT_TRUE(terrain->actorRef && terrain->actorRef->active);
   EXPECT_EQ(terrain->actorRef->actor->getShapes()[0]->getMaterial(), 0);
   // The single actor is the legacy one; the Atlas attempts left nothing behind.
   EXPECT_EQ(terrain->getActors().size(), 1u);
}

// The name alone is not enough: an object of another class under it is handled like a missing
// material, and the legacy terrain is still built.
TEST_F(PhysXTerrainTest, aWrongClassNamedTerrainMaterialIsNoMaterial) {
   run("new ScriptObject(pxTerrainMaterial);");
   PhysXWorld* world = makeWorld();
   LogCapture cap;
   makeBlock(8, "-1024 -1024 0", [](U32, U32) { return 1.0f; });
   EXPECT_TRUE(cap.contains("!!! PHYSX Error - No Terrain Material Datablock! (pxTerrainMaterial)"));
   ASSERT_TRUE(world->getTerrain()->actorRef->active);
   EXPECT_EQ(world->getTerrain()->actorRef->actor->getShapes()[0]->getMaterial(), 0);
}

TEST_F(PhysXTerrainTest, anAtlasTerrainBecomesOneActorPerLoadedChunkOnceAndBoxesRestOnIt) {
   run(kTerrainMaterial);
   PhysXWorld* world = makeWorld();
   // Taken before the Atlas joins, so the later counts don't depend on what the scene already
   // holds.
   const U32 before = world->getScene()->getNbActors();
   LogCapture cap;
   AtlasInstance* atlas = makeAtlas("100 0 -5");
   ASSERT_NE(atlas, nullptr);
   const AtlasTOC& toc = *atlas->getGeomTOC();
   U32 loaded = 0, triangles = 0;
   // The expected numbers are worked out from the table of contents itself: only leaves whose
   // chunk is present count.
   for (const AtlasChunkStub& s : toc.stubs)
      if (s.isLeaf() && toc.getChunk(s)) {
         ++loaded;
         triangles += toc.getChunk(s)->getTriangleCount();
      }
   ASSERT_GT(loaded, 1u);
   char complete[128];
   // Each triangle brings three points of its own, with none shared, so the vertex count is three
   // times the face count.
   std::snprintf(complete, sizeof complete, "***PHYSX*** - Atlas Complete: %u vertices, %u faces, %u chunks",
                 3 * triangles, triangles, loaded);
   EXPECT_EQ(physxLines(cap), (std::vector<std::string>{"!!! PHYSX - Atlas Terrain Instance located...", complete}));
   PhysXTerrain* terrain = world->getTerrain();
   EXPECT_EQ(terrain->getActors().size(), loaded);
   EXPECT_EQ(world->getScene()->getNbActors(), before + loaded);

   // Another terrain joining adds no piece again, and no legacy actor after the Atlas one.
   makeBlock(8, "-1024 -1024 0", [](U32, U32) { return 1.0f; });
   EXPECT_EQ(world->getScene()->getNbActors(), before + loaded);

   // The Atlas ground is 10 m over the instance, which stands at z = -5 and x = 100.
   NxActor* box = dropBox(world, Point3F(130, 30, 9), Point3F(0.5f, 0.5f, 0.5f));
   // This box starts 40 m short of x = 100. Ending below zero also shows that the legacy block was
   // not added, since its 1 m ground would have held the box at 1.5.
   NxActor* off = dropBox(world, Point3F(60, 30, 9), Point3F(0.5f, 0.5f, 0.5f));
   stepWorld(world, 3.0f);
   // The ground is at -5 + 10 = 5, plus the half extent of 0.5.
   EXPECT_NEAR(box->getGlobalPosition().z, 5.5f, 0.02f);
   EXPECT_LT(off->getGlobalPosition().z, 0.0f);   // off the terrain's edge: falls
}

// A chunk whose cells list a triangle twice in one cell and again in another.
TEST(PhysXTerrainChunk, aTriangleListedSeveralTimesIsTakenOnceAndBadCellsAreRefused) {
   AtlasCollisionChunk chunk;
   chunk.colTreeDepth = 2;   // 2 x 2 cells
   chunk.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
   chunk.indices = {0, 1, 2, 0, 2, 3};
   // Each cell is a run of offsets into indices, closed by 0xFFFF, and cellStart says where the
   // run begins. The first cell lists offset 0 twice, the second 3 and 0, the third nothing, the
   // last 3. That leaves two different triangles, at offsets 0 and 3.
   chunk.cellData = {0, 0, 0xFFFF, 3, 0, 0xFFFF, 0xFFFF, 3, 0xFFFF};
   chunk.cellStart = {0, 3, 6, 7};
   U32 count = 0;
   // Null arrays make this a counting pass. Its result sizes the arrays for the second call, which
   // fills them.
   ASSERT_TRUE(PhysXTerrain::collectChunkTriangles(chunk, &count, nullptr, nullptr));
   EXPECT_EQ(count, 2u);
   std::vector<Point3F> points(3 * count);
   std::vector<U32> tris(3 * count);
   ASSERT_TRUE(PhysXTerrain::collectChunkTriangles(chunk, &count, points.data(), tris.data()));
   // Corners are copied out for each triangle, so vertices 0 and 2, used by both, appear twice and
   // the new indices simply run from 0 to 5.
   EXPECT_EQ(points, (std::vector<Point3F>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 1}}));
   EXPECT_EQ(tris, (std::vector<U32>{0, 1, 2, 3, 4, 5}));

   struct Bad {
      const char* what;
      std::vector<U16> cells;
      std::vector<U16> indices;
      const char* message;
   };
   // Offset 6 is triangle 6 / 3 = 2, but only 0 and 1 exist. In the second case offset 3 leads to
   // index 9 with four positions. In the third, the last cell starts at entry 4 and the data ends
   // before a marker.
   const Bad bad[] = {
      {"a triangle past the index buffer", {6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 1, 2, 0, 2, 3}, "names triangle 2 of 2"},
      {"an index past the vertices", {3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 1, 2, 0, 2, 9}, "names vertex 9 of 4"},
      {"no end marker", {0, 3, 0xFFFF, 0xFFFF, 0}, {0, 1, 2, 0, 2, 3}, "has no end marker"},
   };
   for (const Bad& b : bad) {
      SCOPED_TRACE(b.what);
      AtlasCollisionChunk c = chunk;
      c.cellData = b.cells;
      c.cellStart = {0, 2, 3, 4};
      c.indices = b.indices;
      LogCapture cap;
      std::vector<Point3F> p(6);
      std::vector<U32> t(6);
      EXPECT_FALSE(PhysXTerrain::collectChunkTriangles(c, &count, p.data(), t.data()));
      EXPECT_TRUE(cap.contains(b.message)) << cap.text();
   }
}

TEST_F(PhysXTerrainTest, removingTheWorldReleasesEveryTerrainActor) {
   run(kTerrainMaterial);
   PhysXWorld* world = makeWorld();
   makeAtlas("0 0 0");
   PhysXTerrain* terrain = world->getTerrain();
   ASSERT_GT(terrain->getActors().size(), 1u);
   // The list is copied because the references must still be readable after the world is deleted;
   // the terrain pointer is not used past that point.
   std::vector<PhysXActorRefPtr> refs = terrain->getActors();
   world->deleteObject();
   for (const PhysXActorRefPtr& r : refs) {
      EXPECT_FALSE(r->active);
      EXPECT_EQ(r->actor, nullptr);
   }
   EXPECT_EQ(Sim::findObject("AtlasTerrain") != nullptr, true);
   // A terrain joining with no world makes nothing.
   Sim::findObject("AtlasTerrain")->deleteObject();
   makeAtlas("0 0 0");
   EXPECT_EQ(PhysXWorld::getWorld(true), nullptr);
}

} // namespace
