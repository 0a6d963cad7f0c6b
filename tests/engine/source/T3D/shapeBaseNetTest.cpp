#include "T3D/gameConnection.h"
#include "T3D/staticShape.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"

namespace {

const char* kShape = R"(tshape 1
node root -1 0 0 0
material base.hull
object Hull 0
object Antenna 0
object Flag 0
mesh 0 0 -1 -1 0 1 1 1
mesh 1 0 0 0 1 0.1 0.1 2
mesh 2 0 0.1 0 1.5 0.6 0.05 1.9
)";

class ShapeNetTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      dir = makeTempDir();
      writeFile(dir + "/ship.tshape", kShape);
      run("datablock StaticShapeData(ShipData) { shapeFile = \"" + dir + "/ship.tshape\"; };");
      client = new GameConnection;
      ASSERT_TRUE(client->registerObject());
      server = client->connectLocal();
      ASSERT_NE(server, nullptr);
   }
   void TearDown() override {
      if (client->isProperlyAdded())
         client->deleteObject();
      TSShape::purgeCache();
      EngineTest::TearDown();
   }
   StaticShape* makeShip(const char* name) {
      run(std::string("new StaticShape(") + name + ") { dataBlock = ShipData; position = \"1 2 3\"; };");
      return dynamic_cast<StaticShape*>(Sim::findObject(name));
   }
   StaticShape* ghostOf(StaticShape* s) { return dynamic_cast<StaticShape*>(s->getClientObject(server)); }
   void pump() { NetConnection::processAll(); }

   std::string dir;
   GameConnection* client = nullptr;
   GameConnection* server = nullptr;
};

TEST_F(ShapeNetTest, aGhostFollowsEveryAddedBlock) {
   StaticShape* ship = makeShip("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   StaticShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   EXPECT_NEAR(ghost->getPosition().z, 3.0f, 1e-6f);
   EXPECT_EQ(ghost->getDataBlock()->getId(), ship->getDataBlock()->getId());

   run("Ship.setMaxHealth(200); Ship.setHealth(50); Ship.setGravity(0); Ship.setMoveToZPos(12, true);"
       "Ship.setTeamColor(3); Ship.setNeeds(0.5);");
   run("Ship.MeshOff(antenna); Ship.updateMeshes();");
   run("Ship.setSkinName(\"blue\", \"base\");");
   run("Ship.ResetDynamicSkin(\"base.hull\", \"paint\", \"ShipPaint\"); Ship.UpdateDynamicSkins();");
   pump();
   EXPECT_EQ(ghost->health, 50.0f);
   EXPECT_EQ(ghost->maxHealth, 200.0f);
   EXPECT_EQ(ghost->gravity, 0.0f);
   EXPECT_TRUE(ghost->movingUpDown);
   EXPECT_TRUE(ghost->moveUp);
   EXPECT_EQ(ghost->targetZ, 12.0f);
   EXPECT_EQ(ghost->teamColor, 3);
   EXPECT_EQ(ghost->needs, 0.5f);
   ASSERT_EQ(ghost->toggledMeshes.size(), 1u);
   EXPECT_FALSE(ghost->isMeshVisible(1));
   EXPECT_TRUE(ghost->getShapeInstance()->getMeshObject(1).forceHidden);
   EXPECT_EQ(ghost->getShapeInstance()->getMaterialList()->getMaterialName(0), "blue.hull");
   ASSERT_EQ(ghost->dynamicSkinLayers.size(), 1u);
   EXPECT_STREQ(ghost->dynamicSkinLayers[0].materialName, "ShipPaint");
   EXPECT_TRUE(client->isConnected()) << client->getLastError();
}

} // namespace
