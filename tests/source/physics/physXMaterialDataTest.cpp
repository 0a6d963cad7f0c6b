// PhysXMaterialData and the materialBlock field: defaults, the field's text forms and its refusals,
// materials made once and refreshed, the datablock's bits, and the index a client receives.
#include "physicsGameTestSupport.h"

#include "T3D/gameBase.h"
#include "core/bitStream.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXMaterialData.h"

#include <bit>

namespace {

class PhysXMaterialDataTest : public PhysicsGameTest {};

TEST_F(PhysXMaterialDataTest, aNewMaterialHasTheDefaultsAndNoIndex) {
   run("datablock PhysXMaterialData(pxPlain) {};");
   auto* m = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxPlain"));
   ASSERT_NE(m, nullptr);
   EXPECT_EQ(m->pxRestitution, 0.0f);
   EXPECT_EQ(m->pxStaticFriction, 0.1f);
   EXPECT_EQ(m->pxDynamicFriction, 0.95f);
   EXPECT_EQ(m->getMaterialIndex(true), 0u);
   EXPECT_EQ(m->getMaterialIndex(false), 0u);
   // Without a world of the side nothing is made.
   EXPECT_FALSE(m->createMaterial(true));
   EXPECT_EQ(runText("echo(pxPlain.pxDynamicFriction);"), "0.95");
}

TEST_F(PhysXMaterialDataTest, materialBlockTakesOnlyAMaterialAndSaysSoOtherwise) {
   run("datablock PhysXActorData(TestData) { shapeFile = \"" + dir + "/crate.tshape\"; };");
   auto* data = dynamic_cast<GameBaseData*>(Sim::findObject("TestData"));
   ASSERT_NE(data, nullptr);
   struct Case {
      const char* value;
      const char* readsBack;
      const char* message;
   } cases[] = {
      {"pxWood", "pxWood", nullptr},
      {"", "", nullptr},
      {"nothing", "", "Object 'nothing' is not a member of the 'PhysXMaterialData' data block class"},
      {"CrateData", "", "Object 'CrateData' is not a member of the 'PhysXMaterialData' data block class"},
      {"pxRubber", "pxRubber", nullptr},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.value);
      std::vector<std::string> said = run(std::string("TestData.materialBlock = \"") + c.value + "\";");
      EXPECT_EQ(runText("echo(TestData.materialBlock);"), c.readsBack);
      if (c.message) {
         ASSERT_EQ(said.size(), 1u);
         EXPECT_EQ(said[0], c.message);
      } else {
         EXPECT_TRUE(said.empty());
      }
   }
   // By id as well, and the field empties itself when its material goes.
   auto* wood = Sim::findObject("pxWood");
   run(std::string("TestData.materialBlock = ") + wood->getIdString() + ";");
   EXPECT_EQ(data->materialBlock.get(), wood);
   run("pxWood.delete();");
   EXPECT_EQ(data->materialBlock.get(), nullptr);
   EXPECT_EQ(runText("echo(TestData.materialBlock);"), "");
}

TEST_F(PhysXMaterialDataTest, makingAMaterialTwiceKeepsItsIndexAndTakesTheNewValues) {
   PhysXWorld* world = makeWorld();
   auto* wood = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxWood"));
   const U32 index = wood->getMaterialIndex(true);
   ASSERT_NE(index, 0u);
   run("pxWood.pxRestitution = 0.4; pxWood.pxStaticFriction = 0.2; pxWood.pxDynamicFriction = 0.15;");
   EXPECT_TRUE(wood->createMaterial(true));
   EXPECT_EQ(wood->getMaterialIndex(true), index);
   NxMaterial* m = world->getScene()->getMaterialFromIndex(static_cast<NxMaterialIndex>(index));
   ASSERT_NE(m, nullptr);
   EXPECT_EQ(m->getRestitution(), 0.4f);
   EXPECT_EQ(m->getStaticFriction(), 0.2f);
   EXPECT_EQ(m->getDynamicFriction(), 0.15f);
   EXPECT_EQ(world->getScene()->getNbMaterials(), 3u);   // the default and the two datablocks'

   // Values the scene cannot take: said, and the material keeps what it had.
   LogCapture cap;
   run("pxWood.pxRestitution = 3; pxWood.pxStaticFriction = -1;");
   EXPECT_TRUE(wood->createMaterial(true));
   EXPECT_TRUE(cap.contains("material 'pxWood': restitution must be 0..1")) << cap.text();
   EXPECT_EQ(m->getRestitution(), 0.4f);
   // A new one with bad values gets the default material.
   run("datablock PhysXMaterialData(pxBad) { pxRestitution = -2; };");
   auto* bad = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxBad"));
   EXPECT_TRUE(bad->createMaterial(true));
   EXPECT_EQ(bad->getMaterialIndex(true), 0u);
}

TEST_F(PhysXMaterialDataTest, theDatablockSendsItsServerIndexAndThreeValues) {
   makeWorld();
   auto* rubber = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxRubber"));
   BitStream out;
   rubber->packData(&out);
   ASSERT_EQ(out.getBitPosition(), 4u * 32);
   BitStream in(out.getBuffer(), out.getBitPosition());
   EXPECT_EQ(in.readU32(), rubber->getMaterialIndex(true));
   EXPECT_EQ(in.readF32(), 0.8f);
   EXPECT_EQ(in.readF32(), 0.9f);
   EXPECT_EQ(in.readF32(), 0.8f);

   // A client that receives it starts from the server's index, on its own side.
   connect();
   ticks(2);
   auto* copy = dynamic_cast<PhysXMaterialData*>(client->findReceivedDataBlock(rubber->getId()));
   ASSERT_NE(copy, nullptr);
   EXPECT_EQ(copy->getMaterialIndex(false), rubber->getMaterialIndex(true));
   EXPECT_EQ(copy->getMaterialIndex(true), 0u);
   EXPECT_EQ(copy->pxRestitution, 0.8f);
   // materialBlock is not part of a game datablock's bits: the copy of CrateData has none.
   auto* crateCopy = dynamic_cast<GameBaseData*>(client->findReceivedDataBlock(Sim::findObject("CrateData")->getId()));
   ASSERT_NE(crateCopy, nullptr);
   EXPECT_EQ(crateCopy->materialBlock.get(), nullptr);
}

} // namespace
