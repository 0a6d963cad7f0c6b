// PhysXJoint: hinges and ball joints between actors or to the world, their limits under load,
// breaking above the force and holding below it, the anchors from nodes or the global anchor,
// bad settings refused with a message, a released actor taking its joints along, the world
// removed under live joints, and the joint's and its datablocks' network state.
#include "physicsGameTestSupport.h"

#include "core/bitStream.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXJoint.h"

#include <cmath>

namespace {

// Builds joints from script: the fixture writes a door shape and declares the datablocks,
// makeJoint creates the script object, and startPhysX or connect() turns it into an SDK joint. The
// tests then step the world and read the SDK joint and actors directly. The script object and the
// SDK joint have separate lifetimes, so getJoint() may be null on a live PhysXJoint, and several
// tests check this after a refusal, a released actor or a deleted world. Angle limits are
// fractions of pi, so results in radians are compared with multiples of this constant.
constexpr F32 kPi = 3.1415927f;

class PhysXJointTest : public PhysicsGameTest {
protected:
   void SetUp() override {
      PhysicsGameTest::SetUp();
      // A door leaf 1 wide, 0.2 deep and 2 high with a node at its hinge side.
      writeFile(dir + "/door.tshape", "tshape 1\nnode root -1 0 0 0\nnode hinge 0 -0.5 0 1\nnode knob 0 0.5 0 1\n"
                                      "material base\nobject Body 0\nmesh 0 0 -0.5 -0.1 0 0.5 0.1 2\n");
      // The hinge limit 0.25 means 0.25 * pi, about 0.785 rad either way. Weak and Strong differ
      // in pxMaxForce alone, and their torque limit is set far out of reach so that force decides
      // whether they break.
      run("datablock PhysXActorData(DoorData) { shapeFile = \"" + dir + "/door.tshape\"; mass = 10; materialBlock = pxWood; };"
          "datablock PhysXRevoluteJointData(Hinge) { pxJointAxis = \"0 0 1\"; pxLowLimit = -0.25; pxHighLimit = 0.25; };"
          "datablock PhysXSphericalJointData(Ball) { pxSwingLimit = 0.1; pxTwistLowSetting = -0.05; pxTwistHighSetting = 0.05; };"
          "datablock PhysXSphericalJointData(Weak) { pxSwingLimit = 0.5; pxTwistLowSetting = -0.5; pxTwistHighSetting = 0.5;"
          "   pxBreakable = true; pxMaxForce = 100; pxMaxTorque = 1000000; };"
          "datablock PhysXSphericalJointData(Strong) { pxSwingLimit = 0.5; pxTwistLowSetting = -0.5; pxTwistHighSetting = 0.5;"
          "   pxBreakable = true; pxMaxForce = 1000; pxMaxTorque = 1000000; };"
          "datablock PhysXJointData(FixedKind) {};");
   }
   // a0 and a1 are actorID values, with -1 standing for the world, and extra takes further field
   // assignments in script form. The result is null if the object was not added. No SDK joint is
   // expected yet; that takes startPhysX or connect().
   PhysXJoint* makeJoint(const char* name, const char* data, S32 a0, S32 a1, const std::string& extra = "") {
      run(std::string("new PhysXJoint(") + name + ") { dataBlock = " + data + "; Actor0 = " + std::to_string(a0) +
          "; Actor1 = " + std::to_string(a1) + "; " + extra + " };");
      return dynamic_cast<PhysXJoint*>(Sim::findObject(name));
   }
   // Reads the SDK actor through the shared actor reference without checking that it is still
   // active, so call it while the actor and its world are alive.
   static NxActor* body(PhysXActor* a) { return a->getActorRef()->actor; }
};

TEST_F(PhysXJointTest, aDoorOnAHingeTurnsOnlyAboutItsAxisAndStaysWithinItsLimitsUnderLoad) {
   PhysXWorld* world = makeWorld();
   PhysXActor* door = makeActor("Door", "DoorData", "0 0 0", 1);
   // With the world on one side there is just one node to give, so the global anchor places the
   // hinge. It is the door's hinge node in world space, as the door stands at the origin.
   PhysXJoint* joint = makeJoint("DoorHinge", "Hinge", 1, -1, "Actor0Node = \"hinge\"; GlobalAnchor = \"-0.5 0 1\";");
   ASSERT_NE(joint, nullptr);
   run("startPhysX();");
   ASSERT_NE(joint->getJoint(), nullptr);
   // The cast gives null for another kind of joint, so this also checks that the datablock's class
   // chose the SDK joint type.
   NxRevoluteJoint* hinge = joint->getJoint()->isRevoluteJoint();
   ASSERT_NE(hinge, nullptr);
   EXPECT_EQ(joint->getActor(0), door);
   EXPECT_EQ(joint->getActor(1), nullptr);
   F32 most = 0, least = 0;
   for (int i = 0; i < 60; ++i) {
      // Pushed hard at the knob one way, then the other.
      body(door)->setAngularVelocity(NxVec3(0, 0, i < 30 ? 6.0f : -6.0f));
      // One step at a time, so that the extremes are sampled throughout the swing and the hinge
      // side is checked under load, not just at the end.
      stepWorld(world, PhysXWorld::StepSeconds);
      most = std::max(most, hinge->getAngle());
      least = std::min(least, hinge->getAngle());
      // Held at the hinge: its side stays put while gravity pulls.
      const NxVec3 side = body(door)->getGlobalPose() * NxVec3(-0.5f, 0, 1);
      ASSERT_NEAR(side.x, -0.5f, 0.05f);
      ASSERT_NEAR(side.z, 1.0f, 0.05f);
   }
   // Bounds on both sides: above 0.2 * pi (0.628) shows the push really reached the limit region,
   // and below 0.25 * pi + 0.05 (0.835) shows the limit held, with a little room for solver
   // overshoot. Without the lower bound a door that never moved would pass.
   EXPECT_GT(most, 0.2f * kPi);
   EXPECT_LT(most, 0.25f * kPi + 0.05f);
   EXPECT_LT(least, -0.2f * kPi);
   EXPECT_GT(least, -0.25f * kPi - 0.05f);
}

TEST_F(PhysXJointTest, aBallJointKeepsItsSwingLimitUnderLoad) {
   PhysXWorld* world = makeWorld();
   PhysXActor* bob = makeActor("Bob", "CrateData", "0 0 10", 2);
   // The ball sits at the crate's top; the crate hangs below it.
   PhysXJoint* joint = makeJoint("BobJoint", "Ball", 2, -1, "GlobalAnchor = \"0 0 11\";");
   run("startPhysX();");
   ASSERT_NE(joint->getJoint(), nullptr);
   F32 worst = 0;
   for (int i = 0; i < 60; ++i) {
      // The velocity is set again before each step, so the crate keeps pressing against the limit
      // instead of swinging back.
      body(bob)->setLinearVelocity(NxVec3(4, 0, 0));
      stepWorld(world, PhysXWorld::StepSeconds);
      const NxVec3 up = body(bob)->getGlobalOrientation().getColumn(2);
      // The crate's own z axis measures its tilt from upright. Rounding can push up.z slightly
      // above 1, where acos gives NaN, hence the min.
      worst = std::max(worst, std::acos(std::min(1.0f, up.z)));
      ASSERT_NEAR((body(bob)->getGlobalPose() * NxVec3(0, 0, 1) - NxVec3(0, 0, 11)).magnitude(), 0.0f, 0.05f);
   }
   // The limit 0.1 * pi is about 0.314 rad, so the worst tilt must fall between 0.251 and 0.364:
   // far enough to have met the limit, not far enough to have passed it.
   EXPECT_GT(worst, 0.08f * kPi);
   EXPECT_LT(worst, 0.1f * kPi + 0.05f);
}

TEST_F(PhysXJointTest, aBreakableJointBreaksAboveItsForceAndHoldsBelowIt) {
   // A 10 kg crate under gravity 20 pulls 200 N on its joint.
   struct Case {
      const char* data;
      bool breaks;
   };
   // The 200 N load lies between the two settings: above Weak's 100 and below Strong's 1000.
   for (const Case& c : {Case{"Weak", true}, Case{"Strong", false}}) {
      SCOPED_TRACE(c.data);
      PhysXWorld* world = makeWorld();
      PhysXActor* crate = makeActor("Hanging", "CrateData", "0 0 10", 3);
      PhysXJoint* joint = makeJoint("Rope", c.data, 3, -1, "GlobalAnchor = \"0 0 11\";");
      run("startPhysX();");
      ASSERT_NE(joint->getJoint(), nullptr);
      stepWorld(world, 1.0f);
      // A broken joint is still reachable through getJoint(); its state tells that it broke, not a
      // null pointer.
      EXPECT_EQ(joint->getJoint()->getState() == NX_JS_BROKEN, c.breaks);
      if (c.breaks)
         EXPECT_LT(body(crate)->getGlobalPosition().z, 8.0f);
      else
         EXPECT_NEAR(body(crate)->getGlobalPosition().z, 10.0f, 0.05f);
      // The next round reuses both names and actorID 3, so this round's objects must be gone
      // first.
      joint->deleteObject();
      crate->deleteObject();
      world->deleteObject();
   }
}

TEST_F(PhysXJointTest, releasingAnActorReleasesItsJointsAndTheJointLetsGoOfIt) {
   makeWorld();
   PhysXWorld* world = PhysXWorld::getWorld(true);
   PhysXActor* a = makeActor("LinkA", "CrateData", "0 0 10", 4);
   makeActor("LinkB", "CrateData", "0 0 8.5", 5);
   PhysXJoint* top = makeJoint("Top", "Ball", 4, -1, "GlobalAnchor = \"0 0 11\";");
   // LinkA is Actor0 of Top but Actor1 of Middle, so its release has to find joints on either side
   // of it.
   PhysXJoint* middle = makeJoint("Middle", "Ball", 5, 4, "GlobalAnchor = \"0 0 9.75\";");
   run("startPhysX();");
   ASSERT_NE(top->getJoint(), nullptr);
   ASSERT_NE(middle->getJoint(), nullptr);
   EXPECT_EQ(world->getJointCount(), 2u);
   a->deleteObject();
   EXPECT_EQ(top->getJoint(), nullptr);
   EXPECT_EQ(middle->getJoint(), nullptr);
   EXPECT_EQ(world->getScene()->getNbJoints(), 0u);
   // Stepping with LinkB still in the scene checks that the simulation runs on after the joints
   // were released with LinkA.
   stepWorld(world, 0.5f);
   // The joints go later with nothing left to release.
   LogCapture cap;
   top->deleteObject();
   middle->deleteObject();
   EXPECT_EQ(cap.count(Con::ConsoleLogLevel::Error), 0u) << cap.text();
}

TEST_F(PhysXJointTest, anchorsComeFromBothNodesOrElseTheGlobalAnchor) {
   PhysXWorld* world = makeWorld();
   makeActor("LeafA", "DoorData", "0 0 0", 6);
   // LeafB's hinge node lies at 1 - 0.5 = 0.5, the same point as LeafA's knob, so the two nodes
   // agree on the anchor.
   makeActor("LeafB", "DoorData", "1 0 0", 7);
   // Both nodes: the anchor is the nodes' (LeafA's knob at 0.5, 0, 1), not the global anchor.
   PhysXJoint* both = makeJoint("Both", "Hinge", 6, 7,
                                "Actor0Node = \"knob\"; Actor1Node = \"hinge\"; GlobalAnchor = \"40 40 40\";");
   run("startPhysX();");
   ASSERT_NE(both->getJoint(), nullptr);
   const NxVec3 anchor = both->getJoint()->getGlobalAnchor();
   EXPECT_NEAR(anchor.x, 0.5f, 1e-4f);
   EXPECT_NEAR(anchor.z, 1.0f, 1e-4f);
   // Removed so that the joint count of zero at the end speaks for the failed joint alone.
   both->deleteObject();

   // One node missing and no global anchor: a hinge says it failed, and is not made.
   PhysXJoint* one = makeJoint("One", "Hinge", 6, 7, "Actor0Node = \"knob\"; Actor1Node = \"nowhere\";");
   LogCapture cap;
   run("startPhysX();");
   EXPECT_TRUE(cap.contains("***PHYSX*** - Joint Failed - No GlobalAnchor or two Nodes..."));
   EXPECT_EQ(one->getJoint(), nullptr);
   EXPECT_EQ(world->getScene()->getNbJoints(), 0u);
}

TEST_F(PhysXJointTest, actorMinusOneIsTheWorldAndUnknownIdsFindNothing) {
   makeWorld();
   // This actor carries the same -1 that a joint uses for the world. If -1 were looked up like
   // other ids, ToWorld would find this actor, and the null check on getActor(0) below would fail.
   makeActor("Nameless", "CrateData", "0 0 10");   // actorID -1
   makeActor("Known", "CrateData", "3 0 10", 8);
   PhysXJoint* toWorld = makeJoint("ToWorld", "Ball", -1, 8, "GlobalAnchor = \"3 0 11\";");
   // Id 99 matches no actor and the other side is the world, so both ends are null and there is
   // nothing to attach.
   PhysXJoint* lost = makeJoint("Lost", "Ball", 99, -1, "GlobalAnchor = \"0 0 11\";");
   LogCapture cap;
   run("startPhysX();");
   EXPECT_EQ(toWorld->getActor(0), nullptr);
   EXPECT_NE(toWorld->getActor(1), nullptr);
   EXPECT_NE(toWorld->getJoint(), nullptr);
   EXPECT_EQ(lost->getActor(0), nullptr);
   EXPECT_EQ(lost->getJoint(), nullptr);
   EXPECT_TRUE(cap.contains("***PHYSX*** - a joint Lost was refused: a joint needs at least one actor")) << cap.text();
   EXPECT_TRUE(cap.contains("***PHYSX*** - Found Actor1 (Server) - 'Known'"));
   // The connecting message appears for Lost too, although that joint is refused, so it reports an
   // attempt and not a success.
   EXPECT_TRUE(cap.contains("***PHYSX*** - Connecting Joint (Server) - 'Lost'"));
}

TEST_F(PhysXJointTest, badSettingsAreRefusedWithTheirReasonAndAFixedKindMakesNoJoint) {
   struct Case {
      const char* datablock;
      const char* message;
   };
   // The second and third rows use the same datablock on purpose: a missing axis is reported both
   // as missing and as not a unit direction, and each row looks for one of the two messages.
   const Case cases[] = {
      {"datablock PhysXRevoluteJointData(Bad) { pxJointAxis = \"0 0 1\"; pxLowLimit = 0.3; pxHighLimit = -0.3; };",
       "the hinge limits are out of order"},
      {"datablock PhysXRevoluteJointData(Bad) { pxLowLimit = -0.3; pxHighLimit = 0.3; };", "has no pxJointAxis"},
      {"datablock PhysXRevoluteJointData(Bad) { pxLowLimit = -0.3; pxHighLimit = 0.3; };",
       "a joint's axis must be a unit direction"},
      {"datablock PhysXSphericalJointData(Bad) { pxTwistLowSetting = 0.2; pxTwistHighSetting = 0.1; };",
       "the twist limits are out of order"},
      {"datablock PhysXSphericalJointData(Bad) { pxSwingLimit = -0.2; };", "the swing limit must be 0..pi"},
   };
   makeWorld();
   makeActor("Swing", "CrateData", "0 0 10", 9);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      run(c.datablock);
      PhysXJoint* joint = makeJoint("BadJoint", "Bad", 9, -1, "GlobalAnchor = \"0 0 11\";");
      LogCapture cap;
      // connect() is called directly because its return value is under test, and the capture
      // starts just before it so that messages from creating the objects stay out.
      EXPECT_FALSE(joint->connect());
      EXPECT_EQ(joint->getJoint(), nullptr);
      EXPECT_TRUE(cap.contains(c.message)) << cap.text();
      // The joint goes before the datablock it uses, and both go before the next row declares Bad
      // again, possibly as another class.
      joint->deleteObject();
      Sim::findObject("Bad")->deleteObject();
   }
   PhysXJoint* fixed = makeJoint("Fixed", "FixedKind", 9, -1, "GlobalAnchor = \"0 0 11\";");
   // The plain base datablock has the kind Fixed without any field being set.
   EXPECT_EQ(fixed->getDataBlock()->kind, PhysXJointData::Fixed);
   EXPECT_FALSE(fixed->connect());
   EXPECT_EQ(PhysXWorld::getWorld(true)->getScene()->getNbJoints(), 0u);
   // No datablock: not added.
   LogCapture cap;
   run("new PhysXJoint(NoData) { Actor0 = 9; };");
   EXPECT_EQ(Sim::findObject("NoData"), nullptr);
   EXPECT_TRUE(cap.contains("has no PhysXJointData datablock"));
}

TEST_F(PhysXJointTest, aSecondStartKeepsOneJointAndRemovingTheWorldUnderLiveJointsFreesThem) {
   PhysXWorld* world = makeWorld();
   makeActor("Pend", "CrateData", "0 0 10", 10);
   PhysXJoint* joint = makeJoint("PendJoint", "Ball", 10, -1, "GlobalAnchor = \"0 0 11\";");
   // The second start must leave the connected joint alone; a second SDK joint would show in the
   // scene's count.
   run("startPhysX(); startPhysX();");
   EXPECT_EQ(world->getScene()->getNbJoints(), 1u);
   ASSERT_NE(joint->getJoint(), nullptr);
   world->deleteObject();
   EXPECT_EQ(joint->getJoint(), nullptr);
   // A new world: the joint connects into it.
   PhysXWorld* next = makeWorld();
   ASSERT_NE(next, nullptr);
   LogCapture cap;
   joint->deleteObject();
   EXPECT_EQ(cap.count(Con::ConsoleLogLevel::Error), 0u) << cap.text();
}

TEST_F(PhysXJointTest, theDatablocksSendTheirKindLimitsAndAxisAndTheJointItsActors) {
   auto* hinge = dynamic_cast<PhysXRevoluteJointData*>(Sim::findObject("Hinge"));
   ASSERT_NE(hinge, nullptr);
   BitStream out;
   hinge->packData(&out);
   PhysXRevoluteJointData got;
   // Starting values that differ from the sent ones: the axis must be overwritten, while the force
   // must survive because no force is in the stream.
   got.pxJointAxis = Point3F(1, 1, 1);
   got.pxMaxForce = 5;
   BitStream in(out.getBuffer(), out.getBitPosition());
   got.unpackData(&in);
   EXPECT_EQ(got.kind, PhysXJointData::Revolute);
   EXPECT_FALSE(got.pxBreakable);
   EXPECT_EQ(got.pxMaxForce, 5.0f);   // only a breakable joint sends its force
   EXPECT_NEAR(got.pxJointAxis.z, 1.0f, 0.01f);   // the axis comes whether or not
   EXPECT_NEAR(got.pxJointAxis.x, 0.0f, 0.01f);
   EXPECT_EQ(got.pxLowLimit, -0.25f);
   EXPECT_EQ(got.pxHighLimit, 0.25f);
   // The reader must consume exactly the bits written; in a shared stream any difference would
   // shift whatever follows.
   EXPECT_EQ(in.getBitPosition(), out.getBitPosition());

   connect();
   makeWorld();
   // No actor with id 11 exists here. The ghost carries the ids and node names, so the SDK joint
   // is not needed.
   PhysXJoint* joint = makeJoint("Sent", "Hinge", 11, -1, "Actor0Node = \"hinge\"; GlobalAnchor = \"1 2 3\";");
   ticks(2);
   auto* ghost = ghostOf<PhysXJoint>(joint);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getDataBlock(), joint->getDataBlock());
   EXPECT_EQ(ghost->actor0, 11);
   EXPECT_EQ(ghost->actor1, -1);
   EXPECT_STREQ(ghost->actor0Node, "hinge");
   EXPECT_FALSE(ghost->isClientSimulated());   // the server's process has a server world

   // A datablock id that is no joint datablock drops the connection.
   BitStream pkt;
   pkt.writeFlag(true);
   // The material's id is within the datablock range and decodes normally, so it is the object's
   // type that gets the packet refused.
   pkt.writeRangedU32(Sim::findObject("pxWood")->getId(), DataBlockObjectIdFirst, DataBlockObjectIdLast);
   pkt.writeFlag(false);
   BitStream read(pkt.getBuffer(), pkt.getBitPosition());
   PhysXJoint fresh;
   fresh.unpackUpdate(client, &read);
   EXPECT_EQ(client->getLastError(), "Invalid packet PhysXJoint::unpackUpdate()");
}

} // namespace
