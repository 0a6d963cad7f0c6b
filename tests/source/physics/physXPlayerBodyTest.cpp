// A player's physics body: a capsule for a player that joins after the world, none for one made
// before; a teleport takes the capsule along at once; the body leaves the scene with its player,
// and a world removed first leaves the player's body inactive.
#include "physicsGameTestSupport.h"

#include "T3D/player.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXPlayerBody.h"
#include "source/physics/physXPose.h"

#include <cmath>

namespace {

class PhysXPlayerBodyTest : public PhysicsGameTest {
protected:
   void SetUp() override {
      PhysicsGameTest::SetUp();
      run("datablock PlayerData(Walker) { shapeFile = \"" + dir + "/crate.tshape\"; mass = 90; boundingBox = \"1 1 2\";"
          " materialBlock = pxWood; };");
   }
   Player* makePlayer(const char* name, const char* pos) {
      run(std::string("new Player(") + name + ") { dataBlock = Walker; position = \"" + pos + "\"; };");
      return dynamic_cast<Player*>(Sim::findObject(name));
   }
   static NxActor* bodyOf(Player* p) {
      auto* body = dynamic_cast<PhysXPlayerBody*>(p->getPhysicsBody());
      return body && body->getActorRef() && body->getActorRef()->active ? body->getActorRef()->actor : nullptr;
   }
};

TEST_F(PhysXPlayerBodyTest, aPlayerAfterTheWorldGetsACapsuleThatATeleportMovesAtOnce) {
   Player* early = makePlayer("Early", "0 0 0");
   ASSERT_NE(early, nullptr);
   PhysXWorld* world = makeWorld();
   const U32 before = world->getScene()->getNbActors();
   Player* late = makePlayer("Late", "5 6 1");
   ASSERT_NE(late, nullptr);
   EXPECT_EQ(early->getPhysicsBody(), nullptr);
   NxActor* capsule = bodyOf(late);
   ASSERT_NE(capsule, nullptr);
   EXPECT_EQ(world->getScene()->getNbActors(), before + 1);
   EXPECT_TRUE(capsule->isDynamic());
   ASSERT_EQ(capsule->getNbShapes(), 1u);
   EXPECT_NE(capsule->getShapes()[0]->isCapsule(), nullptr);
   EXPECT_EQ(capsule->getGlobalPosition(), NxVec3(5, 6, 1));

   // A teleport: the capsule is there before any step, turned as the player is.
   MatrixF at;
   at.set(EulerF(0, 0, 1.0f));
   at.setPosition(Point3F(-20, 30, 4));
   late->setTransform(at);
   const NxVec3 p = capsule->getGlobalPosition();
   EXPECT_NEAR(p.x, -20.0f, 1e-4f);
   EXPECT_NEAR(p.y, 30.0f, 1e-4f);
   EXPECT_NEAR(p.z, 4.0f, 1e-4f);
   const NxQuat q = capsule->getGlobalOrientationQuat();
   const NxQuat want = toSdkQuat(late->getTransform());
   EXPECT_NEAR(std::fabs(q.x * want.x + q.y * want.y + q.z * want.z + q.w * want.w), 1.0f, 1e-4f);
}

TEST_F(PhysXPlayerBodyTest, theBodyLeavesWithItsPlayerAndAWorldGoneFirstLeavesNothingToTouch) {
   PhysXWorld* world = makeWorld();
   const U32 before = world->getScene()->getNbActors();
   Player* a = makePlayer("PlayerA", "0 0 0");
   Player* b = makePlayer("PlayerB", "3 0 0");
   ASSERT_NE(bodyOf(a), nullptr);
   EXPECT_EQ(world->getScene()->getNbActors(), before + 2);
   a->deleteObject();
   EXPECT_EQ(world->getScene()->getNbActors(), before + 1);

   auto* body = dynamic_cast<PhysXPlayerBody*>(b->getPhysicsBody());
   ASSERT_NE(body, nullptr);
   world->deleteObject();
   EXPECT_FALSE(body->getActorRef()->active);
   // Placed and removed after its world went: nothing is touched.
   MatrixF at;
   at.setPosition(Point3F(1, 1, 1));
   b->setTransform(at);
   PhysXWorld* next = makeWorld();
   const U32 inNext = next->getScene()->getNbActors();
   b->deleteObject();
   EXPECT_EQ(next->getScene()->getNbActors(), inNext);
}

TEST_F(PhysXPlayerBodyTest, theLocalClientsGhostOfAPlayerGetsNoBody) {
   connect();
   makeWorld();
   Player* p = makePlayer("Walking", "0 0 0");
   ticks(3);
   auto* ghost = ghostOf<Player>(p);
   ASSERT_NE(ghost, nullptr);
   EXPECT_NE(p->getPhysicsBody(), nullptr);
   EXPECT_EQ(ghost->getPhysicsBody(), nullptr);   // the client world has no scene
}

} // namespace
