// PhysXWorld in the game: its start and its messages, one world a side, the client's ghost, the
// steps after startPhysX with the one-tick lag, the bodies of shapes, the SDK's messages behind
// errorReport, and worlds removed with actors still in them.
#include "physicsGameTestSupport.h"

#include "T3D/staticShape.h"
#include "scene/objectTypes.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXMaterialData.h"

#include <cmath>

// A shape that counts as a player, for the capsule of addShapeBase.
class PlayerLikeShape : public StaticShape {
   typedef StaticShape Parent;

public:
   PlayerLikeShape() { mTypeMask |= PlayerObjectType; }
   DECLARE_CONOBJECT(PlayerLikeShape);
};
IMPLEMENT_CONOBJECT(PlayerLikeShape);

namespace {

class PhysXWorldTest : public PhysicsGameTest {};

TEST_F(PhysXWorldTest, aServerWorldStartsSetsUpItsMaterialsAndIsTheOnlyOne) {
   LogCapture cap;
   PhysXWorld* world = makeWorld();
   ASSERT_NE(world, nullptr);
   EXPECT_EQ(PhysXWorld::getWorld(true), world);
   EXPECT_EQ(PhysXWorld::getWorld(false), nullptr);
   ASSERT_NE(world->getScene(), nullptr);
   const std::vector<std::string> expected = {
      "",
      "***PHYSX*** - Starting Physx System",
      "***PHYSX*** - Setting up system....",
      "***PHYSX*** - Found Server World",
      "***PHYSX*** - Getting Server Materials...",
      "***PHYSX*** - Adding Server Material - 'pxWood'",
      "***PHYSX*** - Adding Server Material - 'pxRubber'",
   };
   EXPECT_EQ(cap.lines(), expected);
   EXPECT_EQ(cap.count(Con::ConsoleLogLevel::Error), expected.size());
   auto* wood = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxWood"));
   auto* rubber = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxRubber"));
   EXPECT_EQ(wood->getMaterialIndex(true), 1u);
   EXPECT_EQ(rubber->getMaterialIndex(true), 2u);
   EXPECT_EQ(world->getScene()->getMaterialFromIndex(2)->getRestitution(), 0.8f);

   LogCapture second;
   run("new PhysXWorld(World2) {};");
   EXPECT_TRUE(second.contains("PhysXWorld::onAdd - PhysXWorld already instantiated!"));
   EXPECT_EQ(Sim::findObject("World2"), nullptr);
   EXPECT_EQ(PhysXWorld::getWorld(true), world);
}

TEST_F(PhysXWorldTest, theLocalClientsGhostTakesTheClientSlotButKeepsNoScene) {
   connect();
   PhysXWorld* world = makeWorld(true);
   ticks(1);
   PhysXWorld* ghost = PhysXWorld::getWorld(false);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghostOf<PhysXWorld>(world), ghost);
   EXPECT_FALSE(ghost->isStandaloneClient());
   EXPECT_EQ(ghost->getScene(), nullptr);
   EXPECT_EQ(ghost->getSDK(), nullptr);
   EXPECT_TRUE(ghost->errorReport);   // came with its first update
   // Its scene calls answer at once.
   NxActorDesc desc;
   EXPECT_EQ(ghost->addActor(desc), nullptr);
   EXPECT_EQ(ghost->createMaterial(NxMaterialDesc()), 0);
   PhysXActorRef ref;
   EXPECT_FALSE(ghost->removeActor(ref));
}

TEST_F(PhysXWorldTest, aWorldStepsOnlyAfterStartPhysXAndActorsSeeEachStepOneTickLater) {
   makeWorld();
   PhysXActor* crate = makeActor("Crate", "CrateData", "0 0 50");
   ASSERT_NE(crate, nullptr);
   ticks(5);
   EXPECT_EQ(crate->getPosition().z, 50.0f);   // never started: never steps

   LogCapture cap;
   run("startPhysX();");
   EXPECT_TRUE(cap.contains("***PHYSX*** - Activated Server world"));
   ticks(1);
   EXPECT_TRUE(cap.contains("***PHYSX*** - Server has run first cycle!"));
   EXPECT_EQ(crate->getPosition().z, 50.0f);   // its first step is still running
   ticks(1);
   EXPECT_LT(crate->getPosition().z, 50.0f);
   ticks(1);
   // Two steps fetched of four substeps each: z0 - g dt^2 N (N + 1) / 2 with N = 8, g = 20.
   const F32 dt = PhysXWorld::StepSeconds / PhysXWorld::SubstepsPerStep;
   EXPECT_NEAR(crate->getPosition().z, 50 - 20 * dt * dt * 8 * 9 / 2, 1e-3f);
   // Once a second call connects the joints again; the world goes on stepping as it was.
   run("startPhysX();");
   ticks(1);
   EXPECT_NEAR(crate->getPosition().z, 50 - 20 * dt * dt * 12 * 13 / 2, 1e-3f);
}

TEST_F(PhysXWorldTest, startPhysXSetsUpTheJointsOfBothWorldsInOrder) {
   connect();
   makeWorld();
   ticks(1);
   LogCapture cap;
   run("startPhysX();");
   const std::vector<std::string> expected = {
      "***PHYSX*** - Setting up Joints system....", "***PHYSX*** - Found Client World",
      "***PHYSX*** - Joints - Found Client Connection", "***PHYSX*** - Getting PhysXJoints...",
      "***PHYSX*** - Activated Client world",       "***PHYSX*** - Setting up Joints system....",
      "***PHYSX*** - Joints - Found Server World",  "***PHYSX*** - Getting PhysXJoints...",
      "***PHYSX*** - Activated Server world",
   };
   EXPECT_EQ(cap.lines(), expected);
   EXPECT_TRUE(PhysXWorld::getWorld(true)->isActivated());
   EXPECT_TRUE(PhysXWorld::getWorld(false)->isActivated());
   // The client world never steps.
   ticks(3);
   EXPECT_TRUE(PhysXWorld::getWorld(false)->isFirstCycle());
}

TEST_F(PhysXWorldTest, theSdksMessagesReachTheConsoleOnlyWithErrorReport) {
   for (bool errorReport : {false, true}) {
      SCOPED_TRACE(errorReport);
      LogCapture cap;
      PhysXWorld* world = makeWorld(errorReport);
      ASSERT_NE(world, nullptr);
      EXPECT_EQ(cap.contains("PhysX says: rigid-body SDK 2.8.4"), errorReport);
      // A refused actor: the world always says so; the SDK's own word comes as an alert.
      NxBoxShapeDesc box;
      box.dimensions.set(-1, 1, 1);
      NxActorDesc desc;
      desc.shapes.push_back(&box);
      PhysXActorRefPtr ref = world->addActor(desc);
      ASSERT_NE(ref, nullptr);
      EXPECT_FALSE(ref->active);
      EXPECT_TRUE(cap.contains("***PHYSX*** - an actor was refused: a box's half extents"));
      EXPECT_EQ(cap.contains("nxScene.cpp: createActor: a box's half extents"), errorReport);
      run("World.delete();");
   }
}

TEST_F(PhysXWorldTest, removingTheWorldTurnsOffWhatItGaveOutAndANewWorldWorksAfterIt) {
   makeWorld();
   std::vector<PhysXActor*> crates;
   for (int i = 0; i < 6; ++i)
      crates.push_back(makeActor(("Crate" + std::to_string(i)).c_str(), "CrateData",
                                 ("0 0 " + std::to_string(2 + 2 * i)).c_str()));
   run("startPhysX();");
   ticks(4);
   std::vector<PhysXActorRefPtr> refs;
   for (PhysXActor* c : crates) {
      ASSERT_TRUE(c->getActorRef() && c->getActorRef()->active);
      refs.push_back(c->getActorRef());
   }
   // A step is in flight now: the world goes with it.
   run("World.delete();");
   EXPECT_EQ(PhysXWorld::getWorld(true), nullptr);
   for (const PhysXActorRefPtr& r : refs) {
      EXPECT_FALSE(r->active);
      EXPECT_EQ(r->actor, nullptr);
   }
   // The actors tick, are placed and go, touching nothing of the world that went.
   ticks(3);
   crates[0]->setTransform(MatrixF(EulerF(0, 0, 1), Point3F(5, 5, 5)));
   run("Crate1.delete();");
   // A new world: the old actors are not taken in, new ones are.
   makeWorld();
   run("startPhysX();");
   PhysXActor* fresh = makeActor("Fresh", "CrateData", "3 0 4");
   ticks(8);
   EXPECT_LT(fresh->getPosition().z, 4.0f);
   EXPECT_EQ(crates[0]->getActorRef()->actor, nullptr);
}

TEST_F(PhysXWorldTest, addShapeBaseGivesPlayersACapsuleAndOtherShapesABox) {
   run("datablock StaticShapeData(OddShapeData) { shapeFile = \"" + dir + "/odd.tshape\"; mass = 0; };"
       "datablock StaticShapeData(HeavyShapeData) { shapeFile = \"" + dir + "/odd.tshape\"; mass = 30;"
       "   materialBlock = pxRubber; };");
   PhysXWorld* world = makeWorld();
   for (bool legacy : {false, true}) {
      SCOPED_TRACE(legacy ? "legacy bodies" : "bodies where the object is");
      Con::setBoolVariable("$pref::PhysX::LegacyShapeBodies", legacy);
      run("new PlayerLikeShape(P) { dataBlock = HeavyShapeData; position = \"1 2 3\"; rotation = \"0 0 1 90\"; };"
          "new StaticShape(S) { dataBlock = OddShapeData; position = \"4 5 6\"; };");
      auto* player = dynamic_cast<ShapeBase*>(Sim::findObject("P"));
      auto* plain = dynamic_cast<ShapeBase*>(Sim::findObject("S"));
      ASSERT_TRUE(player && plain);

      LogCapture cap;
      PhysXActorRefPtr capsuleRef = world->addShapeBase(player);
      EXPECT_EQ(cap.lines().size(), 0u);   // a player's missing material goes unsaid; it has one
      ASSERT_TRUE(capsuleRef && capsuleRef->active);
      NxActor* a = capsuleRef->actor;
      NxCapsuleShape* capsule = a->getShapes()[0]->isCapsule();
      ASSERT_NE(capsule, nullptr);
      // The object box is (0,0,0)-(2,4,6).
      EXPECT_FLOAT_EQ(capsule->getRadius(), 1.5f);
      EXPECT_FLOAT_EQ(capsule->getHeight(), 3.0f);
      EXPECT_NEAR(a->getMass(), 30, 1e-3f);
      EXPECT_EQ(capsule->getMaterial(), 2);
      const NxVec3 up = a->getGlobalOrientation() * (capsule->getLocalPose().M * NxVec3(0, 1, 0));
      const NxVec3 centre = a->getGlobalPose() * capsule->getLocalPosition();
      if (legacy) {
         EXPECT_NEAR(up.z, 0.0f, 1e-5f);   // lying along y at the feet
         EXPECT_EQ(centre, NxVec3(1, 2, 3));
      } else {
         EXPECT_NEAR(up.z, 1.0f, 1e-5f);   // standing, its lowest point at the feet
         EXPECT_NEAR(centre.z - 1.5f - 1.5f, 3.0f, 1e-4f);
      }

      PhysXActorRefPtr boxRef = world->addShapeBase(plain);
      EXPECT_TRUE(cap.contains("PHYSX Error! - found a Physx (ShapeBase) object with missing 'material' in datablock!"));
      EXPECT_TRUE(cap.contains("PHYSX Error! - found a Physx (ShapeBase) object with missing 'mass' in datablock!"));
      ASSERT_TRUE(boxRef && boxRef->active);
      NxBoxShape* box = boxRef->actor->getShapes()[0]->isBox();
      ASSERT_NE(box, nullptr);
      EXPECT_NEAR(boxRef->actor->getMass(), 1.0f, 1e-5f);
      if (legacy) {
         EXPECT_EQ(box->getDimensions(), NxVec3(1.5f, 3, 4.5f));
         EXPECT_EQ(box->getLocalPosition(), NxVec3(0, 0, 0));
      } else {
         EXPECT_EQ(box->getDimensions(), NxVec3(1, 2, 3));
         EXPECT_EQ(box->getLocalPosition(), NxVec3(1, 2, 3));
      }
      run("P.delete(); S.delete();");
   }
   Con::setBoolVariable("$pref::PhysX::LegacyShapeBodies", false);
   EXPECT_EQ(world->addShapeBase(nullptr), nullptr);
}

TEST_F(PhysXWorldTest, theContactReportMarksTheActorsWhoseBodiesTouch) {
   PhysXWorld* world = makeWorld();
   PhysXActor* ground = makeActor("Ground", "GroundData", "0 0 0");
   PhysXActor* crate = makeActor("Crate", "CrateData", "0 0 1");
   PhysXActor* far = makeActor("Far", "CrateData", "10 0 30");
   world->getScene()->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_TOUCH);
   run("startPhysX();");
   ticks(40);
   EXPECT_TRUE(crate->isTouched());
   EXPECT_TRUE(ground->isTouched());
   EXPECT_FALSE(far->isTouched());
}

} // namespace
