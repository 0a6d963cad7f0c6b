// Model files as modelling tools write them (the fixtures in models/, made by makeModels.py),
// read through Assimp.
#include "collision/concretePolyList.h"
#include "gfx/bitmap/gBitmap.h"
#include "support/engineTestSupport.h"
#include "ts/tsShapeImport.h"
#include "ts/tsShapeInstance.h"

#include <cmath>
#include <fstream>
#include <sstream>

#ifndef TAMBERLOCK_TS_MODELS
#define TAMBERLOCK_TS_MODELS "tests/engine/source/ts/models"
#endif

namespace {

const std::string kModels = TAMBERLOCK_TS_MODELS;

void expectNear(const Point3F& a, const Point3F& b, F32 eps = 1e-4f) {
   EXPECT_NEAR(a.x, b.x, eps);
   EXPECT_NEAR(a.y, b.y, eps);
   EXPECT_NEAR(a.z, b.z, eps);
}

std::string fileBytes(const std::string& path) {
   std::ifstream f(path, std::ios::binary);
   std::ostringstream s;
   s << f.rdbuf();
   return s.str();
}

class TSShapeImportTest : public EngineTest {
protected:
   void TearDown() override {
      TSShape::purgeCache();
      EngineTest::TearDown();
   }
};

struct Format {
   const char* file;
   bool animated;
};

// The same chest in every format: nodes, objects, details, triangle counts and materials.
TEST_F(TSShapeImportTest, aModelLoadsWithItsNodesMeshesDetailsAndMaterials) {
   for (const Format& f : {Format{"chest.gltf", true}, Format{"chest.dae", true}, Format{"chest.obj", false}}) {
      SCOPED_TRACE(f.file);
      LogCapture log;
      auto s = TSShape::load((kModels + "/" + f.file).c_str());
      ASSERT_NE(s, nullptr) << log.text();

      const S32 chest = s->findObject("Chest");
      const S32 lid = s->findObject("Lid");
      ASSERT_GE(chest, 0);
      ASSERT_GE(lid, 0);
      const S32 lod0 = s->findDetail("LOD0");
      const S32 col = s->findDetail("Collision-1");
      ASSERT_GE(lod0, 0);
      ASSERT_GE(col, 0);
      EXPECT_EQ(s->details[lod0].size, TSShapeImport::LodBaseSize);
      EXPECT_LT(s->details[col].size, 0.0f);
      // Body and band are one mesh of two primitives, one per material.
      const TSMesh* body = s->getMesh(chest, s->getObjectDetail(lod0));
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(body->getNumTriangles(), 24u);
      ASSERT_EQ(body->primitives.size(), 2u);
      EXPECT_EQ(s->materialNames[body->primitives[0].materialIndex], "base.wood");
      EXPECT_EQ(s->materialNames[body->primitives[1].materialIndex], "base.metal");
      EXPECT_EQ(s->details[lod0].polyCount, 36u);       // body, band and lid
      EXPECT_EQ(s->details[col].polyCount, 12u);
      EXPECT_EQ(s->getMesh(chest, s->getObjectDetail(col)), nullptr);
      EXPECT_EQ(body->norms.size(), body->verts.size());
      EXPECT_EQ(body->tverts.size(), body->verts.size());
      const S32 woodSlot = body->primitives[0].materialIndex;
      EXPECT_EQ(s->materialTextures[woodSlot], "wood.png");
      std::vector<S32> collision = s->findNumberedDetails("Collision-");
      ASSERT_EQ(collision.size(), 1u);
      EXPECT_EQ(collision[0], col);

      // Z up, +Y forward: the body's box is 1 wide (x), 0.8 deep (y) and 0.6 high (z); the lid
      // reaches from the hinge at the back (y -0.5) to 0.5 in front.
      std::vector<MatrixF> world;
      s->computeDefaultNodeTransforms(world);
      Box3F placed = body->bounds.transformed(world[s->objects[chest].nodeIndex]);
      expectNear(placed.minExtents, Point3F(-0.52f, -0.42f, 0.0f));
      expectNear(placed.maxExtents, Point3F(0.52f, 0.42f, 0.6f));
      Box3F lidBox = s->getMesh(lid, s->getObjectDetail(lod0))->bounds.transformed(world[s->objects[lid].nodeIndex]);
      expectNear(lidBox.minExtents, Point3F(-0.5f, -0.5f, 0.6f));
      expectNear(lidBox.maxExtents, Point3F(0.5f, 0.5f, 0.7f));
      // A face of the body seen from the front (+Y) faces forward: its normal turned with it.
      bool forwardFace = false;
      for (const Point3F& n : body->norms)
         forwardFace |= std::fabs(n.y - 1.0f) < 1e-4f;
      EXPECT_TRUE(forwardFace);

      if (!f.animated)
         continue;
      // Hierarchy: the lid and the mount under the chest, the hull under its marker node.
      const S32 lidNode = s->findNode("Lid");
      const S32 mount = s->findNode("mount0");
      ASSERT_GE(lidNode, 0);
      ASSERT_GE(mount, 0);
      EXPECT_EQ(s->nodes[lidNode].parentIndex, s->findNode("Chest"));
      EXPECT_EQ(s->nodes[mount].parentIndex, s->findNode("Chest"));
      EXPECT_EQ(s->nodes[s->findNode("ChestHull")].parentIndex, s->findNode("Collision-1"));
      expectNear(world[mount].getPosition(), Point3F(0, 0, 0.7f));
      // The second level of the chest.
      const S32 lod1 = s->findDetail("LOD1");
      ASSERT_GE(lod1, 0);
      EXPECT_EQ(s->details[lod1].size, TSShapeImport::LodBaseSize / 2);
      ASSERT_NE(s->getMesh(chest, s->getObjectDetail(lod1)), nullptr);
      EXPECT_EQ(s->getMesh(chest, s->getObjectDetail(lod1))->getNumTriangles(), 12u);
      EXPECT_EQ(s->getMesh(lid, s->getObjectDetail(lod1)), nullptr);
   }
}

// The lid's pose at and between the keys: its front edge, (0, 0, 1) in its own glTF space,
// rises as it turns about the hinge.
TEST_F(TSShapeImportTest, aSequencePlaysTheKeyframedPoseOfItsNodes) {
   for (const char* file : {"chest.gltf", "chest.dae"}) {
      SCOPED_TRACE(file);
      LogCapture log;
      auto s = TSShape::load((kModels + "/" + file).c_str());
      ASSERT_NE(s, nullptr) << log.text();
      S32 open = s->findSequence("open");
      if (open < 0 && s->sequences.size() == 1)
         open = 0;   // a reader that names the animation by its channel
      ASSERT_GE(open, 0);
      EXPECT_NEAR(s->sequences[open].duration, 1.0f, 1e-4f);

      TSShapeInstance inst(s, false);
      TSThread* t = inst.addThread();
      ASSERT_TRUE(inst.setSequence(t, open, 0.0f));
      const S32 lid = s->findNode("Lid");
      const Point3F hinge(0, -0.5f, 0.6f);
      // At angle a (degrees, about glTF x, lifting the front): the edge at hinge + (0, cos a, sin a).
      struct Sample {
         F32 seconds;
         F32 degrees;
      };
      for (const Sample& sm : {Sample{0.0f, 0.0f}, Sample{0.25f, 22.5f}, Sample{0.5f, 45.0f}, Sample{0.75f, 67.5f}}) {
         SCOPED_TRACE(sm.seconds);
         inst.setPos(t, sm.seconds);
         const F32 a = sm.degrees * static_cast<F32>(M_PI / 180.0);
         expectNear(inst.getNodeTransform(lid).getPosition(), hinge);
         // Below the root, nodes keep the file's axes: the lid's front edge is (0, 0, 1) in its
         // own space.
         Point3F corner = inst.getNodeTransform(lid).mulP(Point3F(0, 0, 1));
         expectNear(corner, hinge + Point3F(0, std::cos(a), std::sin(a)));
      }
      // Past the end it wraps (the sequence is cyclic): the end is the start again, 1.25 s is 0.25 s.
      inst.setPos(t, 0.0f);
      inst.advanceTime(1.25f);
      EXPECT_NEAR(t->getTime(), 0.25f, 1e-4f);
   }
}

// A skinned arm: the strip's vertices follow the two bones, the middle ones half way, wherever
// the mesh's own node is; rays and poly lists see the posed strip.
TEST_F(TSShapeImportTest, aSkinnedMeshFollowsItsBones) {
   LogCapture log;
   auto s = TSShape::load((kModels + "/arm.gltf").c_str());
   ASSERT_NE(s, nullptr) << log.text();
   const TSMesh* strip = s->getMesh(s->findObject("ArmMesh"), 0);
   ASSERT_NE(strip, nullptr);
   ASSERT_TRUE(strip->isSkinned());
   EXPECT_EQ(strip->bones.size(), 2u);
   // The bounds hold the strip straight up (2 high) and bent (reaching 1 along x).
   EXPECT_GE(s->bounds.maxExtents.z, 2.0f - 1e-4f);
   EXPECT_GE(s->bounds.maxExtents.x, 1.0f - 1e-3f);
   EXPECT_NEAR(s->bounds.minExtents.z, 0.0f, 1e-4f);

   TSShapeInstance inst(s, false);
   auto vertsNow = [&] {
      std::vector<TSShapeInstance::RenderItem> items;
      inst.prepRender(items);
      std::vector<Point3F> out;
      for (const auto& it : items)
         if (it.mesh == strip)
            for (size_t v = 0; v < strip->verts.size(); ++v)
               out.push_back(it.transform.mulP(it.verts[v]));
      return out;
   };
   std::vector<Point3F> rest = vertsNow();
   ASSERT_EQ(rest.size(), 6u);
   // glTF (0.1, 2, 0) is engine (-0.1, 0, 2).
   expectNear(rest[5], Point3F(-0.1f, 0, 2));

   TSThread* t = inst.addThread();
   ASSERT_TRUE(inst.setSequence(t, s->findSequence("bend"), 0.0f));
   inst.setPos(t, 0.999999f);   // the end pose of the 90-degree turn of Lower about glTF z
   std::vector<Point3F> bent = vertsNow();
   // The top (all Lower): glTF (-1, 1.1, 0), engine (1, 0, 1.1). The bottom does not move.
   expectNear(bent[5], Point3F(1, 0, 1.1f), 1e-3f);
   expectNear(bent[1], rest[1], 1e-4f);
   // The middle, half on each: half way between where each bone would put it.
   // Upper keeps glTF (0.1, 1, 0); Lower turns it to (0, 1.1, 0): the blend (0.05, 1.05, 0).
   expectNear(bent[3], Point3F(-0.05f, 0, 1.05f), 1e-3f);

   // A ray across where the top now is meets it; across where it was, nothing.
   TSShapeInstance::RayHit hit;
   EXPECT_TRUE(inst.castRay(Point3F(0.9f, -1, 1.05f), Point3F(0.9f, 1, 1.05f), 0, &hit));
   EXPECT_FALSE(inst.castRay(Point3F(0, -1, 1.8f), Point3F(0, 1, 1.8f), 0, &hit));
   ConcretePolyList list;
   EXPECT_EQ(inst.buildPolyList(&list, 0, nullptr), 4u);
   EXPECT_NEAR(list.getBox().maxExtents.x, 1.0f, 1e-3f);
   EXPECT_NEAR(list.getBox().maxExtents.z, 1.1f, 1e-3f);
}

// A COLLADA file written Z-up (as many tools save it), its front toward -Y: up stays up and its
// front turns to the engine's forward, +Y.
TEST_F(TSShapeImportTest, aZUpColladaFileKeepsUpAndFacesForward) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/flag.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
<library_geometries><geometry id="flag-geo"><mesh>
<source id="flag-pos"><float_array id="flag-pos-a" count="9">0 -1 0  1 -1 0  0 -1 2</float_array>
<technique_common><accessor source="#flag-pos-a" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="flag-vtx"><input semantic="POSITION" source="#flag-pos"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#flag-vtx" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="Flag" name="Flag"><instance_geometry url="#flag-geo"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)");
   LogCapture log;
   auto s = TSShape::load((dir + "/flag.dae").c_str());
   ASSERT_NE(s, nullptr) << log.text();
   expectNear(s->bounds.minExtents, Point3F(-1, 1, 0));
   expectNear(s->bounds.maxExtents, Point3F(0, 1, 2));
}

// A slot that no material maps to shows the texture its model named, from the model's folder.
TEST_F(TSShapeImportTest, aSlotShowsTheTextureItsModelNamed) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/chest.gltf", fileBytes(kModels + "/chest.gltf"));
   writeFile(dir + "/chest.bin", fileBytes(kModels + "/chest.bin"));
   GBitmap wood(2, 2);
   for (S32 y = 0; y < 2; ++y)
      for (S32 x = 0; x < 2; ++x)
         wood.setColor(x, y, ColorI(150, 90, 30));
   ASSERT_TRUE(wood.writePNG((dir + "/wood.png").c_str()));
   auto s = TSShape::load((dir + "/chest.gltf").c_str());
   ASSERT_NE(s, nullptr);
   TSShapeInstance inst(s);
   TSMaterialList* ml = inst.getMaterialList();
   const S32 slot = ml->findSlot("base.wood");
   ASSERT_GE(slot, 0);
   ASSERT_TRUE(ml->getTexture(slot).isValid());
   EXPECT_EQ(ml->getTexture(slot).getPointer()->getColor(0, 0), ColorI(150, 90, 30));
   EXPECT_FALSE(ml->getTexture(ml->findSlot("base.metal")).isValid());
}

TEST_F(TSShapeImportTest, brokenModelsAreRefusedWithTheFileAndTheReason) {
   const std::string dir = makeTempDir();
   const std::string gltf = fileBytes(kModels + "/chest.gltf");
   const std::string bin = fileBytes(kModels + "/chest.bin");
   struct Case {
      const char* name;
      std::string gltf;
      std::string bin;
      const char* reason;   // a part of the console line
   };
   std::string escaping = gltf;
   escaping.replace(escaping.find("\"chest.bin\""), 11, "\"../chest.bin\"");
   std::string missingBuffer = gltf;
   missingBuffer.replace(missingBuffer.find("\"chest.bin\""), 11, "\"nothere.bin\"");
   const Case cases[] = {
      {"truncated", gltf.substr(0, gltf.size() / 2), bin, "cannot read the model"},
      {"shortBuffer", gltf, bin.substr(0, bin.size() / 2), "cannot read the model"},
      {"notJson", "this is not a model\n", bin, "cannot read the model"},
      {"escaping", escaping, bin, "outside its folder"},
      {"missingBuffer", missingBuffer, bin, "cannot read the model"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      writeFile(dir + "/" + c.name + ".gltf", c.gltf);
      writeFile(dir + "/chest.bin", c.bin);
      LogCapture log;
      EXPECT_EQ(TSShape::load((dir + "/" + c.name + ".gltf").c_str()), nullptr);
      EXPECT_EQ(log.count(Con::Error), 1u) << log.text();
      EXPECT_TRUE(log.contains(std::string("TSShape: ") + dir + "/" + c.name + ".gltf")) << log.text();
      EXPECT_TRUE(log.contains(c.reason)) << log.text();
   }
   // A texture outside the model's folder is not looked for; the model still loads.
   std::string outside = gltf;
   outside.replace(outside.find("\"wood.png\""), 10, "\"../../etc/wood.png\"");
   writeFile(dir + "/outside.gltf", outside);
   writeFile(dir + "/chest.bin", bin);
   {
      LogCapture quiet;
      auto s = TSShape::load((dir + "/outside.gltf").c_str());
      ASSERT_NE(s, nullptr) << quiet.text();
      for (const std::string& t : s->materialTextures)
         EXPECT_EQ(t, "");
   }
   // COLLADA and OBJ: cut short, or naming what is not there.
   const std::string dae = fileBytes(kModels + "/chest.dae");
   std::string obj = fileBytes(kModels + "/chest.obj");
   struct Other {
      const char* file;
      std::string text;
   };
   const Other others[] = {
      {"cut.dae", dae.substr(0, dae.size() / 2)},
      {"notxml.dae", "<COLLADA><library_geometries><geometry"},
      {"badindex.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
      {"nothing.obj", "# no geometry at all\n"},
      {"garbage.obj", std::string("\x01\x02\x03\xff\xfe", 5)},
   };
   for (const Other& o : others) {
      SCOPED_TRACE(o.file);
      writeFile(dir + "/" + o.file, o.text);
      LogCapture olog;
      EXPECT_EQ(TSShape::load((dir + "/" + o.file).c_str()), nullptr);
      EXPECT_EQ(olog.count(Con::Error), 1u) << olog.text();
      EXPECT_TRUE(olog.contains(std::string("TSShape: ") + dir + "/" + o.file + ": cannot read the model: ")) << olog.text();
   }

   // A file that crashes the reader (Assimp 5.2 dereferences nothing for a skin without bind
   // matrices) and a reader out of time are refused; the test, like the game, goes on.
   std::string noBind = fileBytes(kModels + "/arm.gltf");
   noBind.replace(noBind.find("\"inverseBindMatrices\""), 21, "\"inverseBindMat1ices\"");
   writeFile(dir + "/nobind.gltf", noBind);
   {
      LogCapture crash;
      EXPECT_EQ(TSShape::load((dir + "/nobind.gltf").c_str()), nullptr);
      EXPECT_TRUE(crash.contains("nobind.gltf: cannot read the model: the model reader stopped")) << crash.text();
      const U32 limit = TSShapeImport::getReaderTimeLimit();
      TSShapeImport::setReaderTimeLimit(0);
      TSShape::purgeCache();
      EXPECT_EQ(TSShape::load((kModels + "/chest.obj").c_str()), nullptr);
      TSShapeImport::setReaderTimeLimit(limit);
      EXPECT_TRUE(crash.contains("chest.obj: cannot read the model: the model reader took longer than 0 ms")) << crash.text();
      EXPECT_NE(TSShape::load((kModels + "/chest.obj").c_str()), nullptr);
   }

   LogCapture log;
   EXPECT_EQ(TSShape::load((dir + "/none.gltf").c_str()), nullptr);
   EXPECT_TRUE(log.contains("TSShape: cannot open \"" + dir + "/none.gltf\"")) << log.text();
}

} // namespace
