// Ray casts through the server's and the client's containers over every kind of world object:
// the right object, point and normal, as a table.
#include "atlas/atlasBuilder.h"
#include "atlas/atlasInstance.h"
#include "T3D/staticShape.h"
#include "T3D/tsStatic.h"
#include "engine/source/worldTestSupport.h"
#include "interior/interiorInstance.h"
#include "sim/sim.h"
#include "terrain/heightMap.h"
#include "terrain/terrainBlock.h"
#include "ts/tsShape.h"

#include <cmath>
#include <sstream>

namespace {


class SceneRayCastTest : public WorldTest {
protected:
   void SetUp() override {
      WorldTest::SetUp();
      // Ground rising along x: (x + 1024) / 16 metres at world x.
      std::string terrain = writeTerrain(mDir, "ramp", "squareSize 8\nheightScale 0.25\n",
                                         [](U32 x, U32) { return U16(2 * x); });
      writeFile(mDir + "/hut.brushes", "{\n\"classname\" \"worldspawn\"\n{\n" + brushFace(Point3F(-1, 0, 0), Point3F(0, 0, 0)) +
                                           brushFace(Point3F(1, 0, 0), Point3F(4, 2, 1)) + brushFace(Point3F(0, -1, 0), Point3F(0, 0, 0)) +
                                           brushFace(Point3F(0, 1, 0), Point3F(4, 2, 1)) + brushFace(Point3F(0, 0, -1), Point3F(0, 0, 0)) +
                                           brushFace(Point3F(0, 0, 1), Point3F(4, 2, 1)) + "}\n}\n");
      writeFile(mDir + "/crate.tshape", "tshape 1\nnode root -1 0 0 0\nobject Box 0\nmesh 0 -1 -1 -1 0 1 1 2\n");
      // A pyramid 2 high on a 2 x 2 base: drawn as a box, colliding as the pyramid.
      writeFile(mDir + "/pyramid.tshape", "tshape 1\nnode root -1 0 0 0\nobject Body 0\nobject Hull 0\n"
                                          "detail high 64\ndetail Collision-1 -1\nmesh Body -1 -1 -1 0 1 1 2\n"
                                          "trimesh Hull Collision-1 -1\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 2\n"
                                          "t 1 2 4\nt 2 3 4\nt 3 0 4\nt 0 1 4\nt 0 3 2\nt 0 2 1\n");
      HeightMap small(33, 33);
      for (U32 y = 0; y < 33; ++y)
         for (U32 x = 0; x < 33; ++x)
            small.set(x, y, static_cast<U16>(4 * y));
      AtlasBuildParams p;
      p.squareSize = 2;
      p.heightScale = 0.5f;
      p.chunkSquares = 16;
      p.collisionDepth = 2;
      AtlasTOC toc;
      std::string error;
      ASSERT_TRUE(AtlasBuilder::build(small, p, &toc, &error)) << error;
      ASSERT_TRUE(toc.writeFile(mDir + "/hill.atlas", &error)) << error;
      run("new TerrainBlock(Terrain) { terrainFile = \"" + terrain + "\"; position = \"-1024 -1024 0\"; };"
          "new InteriorInstance(Hut) { interiorFile = \"" + mDir + "/hut.brushes\"; position = \"100 50 80\";"
          "   rotation = \"0 0 1 90\"; scale = \"2 2 2\"; };"
          "new AtlasInstance(AtlasTerrain) { atlasFile = \"" + mDir + "/hill.atlas\"; position = \"2000 0 0\"; };"
          "datablock StaticShapeData(CrateData) { shapeFile = \"" + mDir + "/crate.tshape\"; };"
          "new StaticShape(Crate) { dataBlock = CrateData; position = \"-50 30 70\"; rotation = \"0 0 1 45\";"
          "   scale = \"1 2 1\"; };"
          "new TSStatic(Pyramid) { shapeName = \"" + mDir + "/pyramid.tshape\"; position = \"-80 -60 70\";"
          "   rotation = \"0 0 1 90\"; scale = \"2 2 2\"; };");
      for (const char* name : {"Terrain", "Hut", "AtlasTerrain", "Crate", "Pyramid"})
         ASSERT_NE(Sim::findObject(name), nullptr) << name;
   }
   void TearDown() override {
      WorldTest::TearDown();
      TSShape::purgeCache();
   }
};

TEST_F(SceneRayCastTest, everyKindOfObjectAnswersWithItsPointAndNormal) {
   const Point3F ground = mNormalized(Point3F(-1.0f / 16, 0, 1));
   auto groundZ = [](F32 x) { return (x + 1024) / 16; };
   const F32 r = std::sqrt(0.5f);
   const U32 all = TerrainObjectType | InteriorObjectType | AtlasObjectType | StaticShapeObjectType | StaticTSObjectType;
   const F32 sx = 2 / std::sqrt(5.0f), sz = 1 / std::sqrt(5.0f);   // the pyramid's side, 2 up per 1 across
   struct Row {
      const char* what;
      Point3F a, b;
      U32 mask;
      const char* object;
      Point3F point, normal;
   } rows[] = {
      {"terrain, straight down", {10, 10, 200}, {10, 10, 0}, all, "Terrain", {10, 10, groundZ(10)}, ground},
      {"terrain, slanting", {-200, 0, 200}, {-100, 0, 0}, all, "Terrain", {-128, 0, 56}, ground},
      {"interior, its top", {98, 54, 200}, {98, 54, 0}, all, "Hut", {98, 54, 82}, {0, 0, 1}},
      // Turned a quarter and scaled twice: its -y face looks along +x at x = 100.
      {"interior, its side", {120, 54, 81}, {90, 54, 81}, all, "Hut", {100, 54, 81}, {1, 0, 0}},
      {"interior, from beneath to the ground", {98, 54, 79}, {98, 54, 0}, all, "Terrain", {98, 54, groundZ(98)}, ground},
      {"interior, from inside out to the ground", {98, 54, 81}, {98, 54, 0}, all, "Terrain", {98, 54, groundZ(98)},
       ground},
      {"shape, its top", {-50, 30, 200}, {-50, 30, 0}, all, "Crate", {-50, 30, 72}, {0, 0, 1}},
      // Turned 45 degrees, 2 deep: its -x face meets the line y = 30 at x = -50 - sqrt(2).
      {"shape, its turned side", {-60, 30, 71}, {-40, 30, 71}, all, "Crate", {-50 - std::sqrt(2.0f), 30, 71}, {-r, -r, 0}},
      {"shape left out by the mask", {-50, 30, 200}, {-50, 30, 0}, TerrainObjectType, "Terrain", {-50, 30, groundZ(-50)},
       ground},
      // The pyramid turned a quarter and scaled twice: its +x side faces +y, 2 x + z = 2 there (object space).
      {"static shape, its slanted side", {-80, -59, 200}, {-80, -59, 0}, all, "Pyramid", {-80, -59, 72}, {0, sx, sz}},
      {"static shape, its base from below", {-81, -60.5f, 60}, {-81, -60.5f, 71}, all, "Pyramid", {-81, -60.5f, 70},
       {0, 0, -1}},
      // Through its drawn box near a corner, 3 m up, where the collision pyramid is 0.2 m high: nothing.
      {"static shape, past its drawn box", {-90, -58.1f, 73}, {-70, -58.1f, 73}, all, nullptr, {}, {}},
      // The Atlas hill rises along y: 2 m a sample at 2 m apart, so 45 degrees.
      {"atlas terrain", {2010, 20, 100}, {2010, 20, -10}, all, "AtlasTerrain", {2010, 20, 20}, {0, -r, r}},
   };
   for (bool client : {false, true}) {
      SCOPED_TRACE(client ? "client" : "server");
      if (client)
         pump();
      SceneContainer& c = client ? gClientContainer : gServerContainer;
      for (const Row& row : rows) {
         SCOPED_TRACE(row.what);
         RayInfo ri;
         if (!row.object) {
            EXPECT_FALSE(c.castRay(row.a, row.b, row.mask, &ri)) << ri.object->getClassName();
            continue;
         }
         SceneObject* want = dynamic_cast<SceneObject*>(Sim::findObject(row.object));
         ASSERT_NE(want, nullptr);
         if (client)
            want = ghostOf(want);
         ASSERT_NE(want, nullptr);
         ASSERT_TRUE(c.castRay(row.a, row.b, row.mask, &ri));
         EXPECT_EQ(ri.object, want) << ri.object->getClassName();
         EXPECT_NEAR(ri.point.x, row.point.x, 1e-3f);
         EXPECT_NEAR(ri.point.y, row.point.y, 1e-3f);
         EXPECT_NEAR(ri.point.z, row.point.z, 1e-3f);
         EXPECT_NEAR(ri.normal.x, row.normal.x, 1e-4f);
         EXPECT_NEAR(ri.normal.y, row.normal.y, 1e-4f);
         EXPECT_NEAR(ri.normal.z, row.normal.z, 1e-4f);
      }
   }
}

} // namespace
