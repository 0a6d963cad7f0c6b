// The scene's bookkeeping: descriptors refused, writes made while a step runs, actors and joints
// made and released at any time, contact reports, joints under load, and scenes and SDKs released
// with everything still in them (the address sanitizer sees any use after free).
#include "physicsTestSupport.h"

#include "sdk/physics/nxInternal.h"

#include <cmath>
#include <algorithm>
#include <functional>

namespace {

// Tests begin with the scene that the base fixture's SetUp made. One that calls makeScene replaces
// it, so nothing taken from the earlier scene may be used after that call.
class SceneTest : public PhysicsTest {};

// A shape kind the SDK does not know, as a caller might build by mistake.
class StrangeShapeDesc : public NxShapeDesc {
public:
   StrangeShapeDesc() : NxShapeDesc(static_cast<NxShapeType>(42)) {}
};

TEST_F(SceneTest, refusedActorDescriptorsMakeNoActorAndSayWhy) {
   // Ends up non-null but pointing at a mesh that went away with its own SDK. The foreign-mesh
   // case below needs an address that is not among this SDK's meshes, and refusing it must not
   // read through the pointer.
   NxConvexMesh* foreign = nullptr;
   {
      // A mesh of another SDK instance.
      NxPhysicsSDK* other = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
      std::vector<NxVec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      NxConvexMeshDesc d;
      d.numVertices = 4;
      d.pointStrideBytes = 12;
      d.points = p.data();
      d.flags = NX_CF_COMPUTE_CONVEX;
      MemoryWriteBuffer buf;
      ASSERT_TRUE(NxCookConvexMesh(d, buf));
      MemoryReadBuffer in(buf.data.data(), buf.data.size());
      foreign = other->createConvexMesh(in);
      ASSERT_NE(foreign, nullptr);
      other->release();   // the pointer is only compared, never used
   }
   // Every row damages one thing in a descriptor that is otherwise valid, so the refusal must come
   // from that. `reason` is a fragment to look for in the reported message, not its whole text.
   struct Case {
      const char* what;
      std::function<void(NxActorDesc&, NxBodyDesc&, NxBoxShapeDesc&)> spoil;
      const char* reason;
   } cases[] = {
      {"zero size", [](auto&, auto&, auto& b) { b.dimensions.set(0, 1, 1); }, "half extents"},
      {"negative size", [](auto&, auto&, auto& b) { b.dimensions.set(1, -1, 1); }, "half extents"},
      {"NaN size", [](auto&, auto&, auto& b) { b.dimensions.set(1, 1, NAN); }, "half extents"},
      {"huge size", [](auto&, auto&, auto& b) { b.dimensions.set(1e30f, 1, 1); }, "half extents"},
      {"negative mass", [](auto&, auto& body, auto&) { body.mass = -1; }, "mass"},
      {"NaN mass", [](auto&, auto& body, auto&) { body.mass = NAN; }, "mass"},
      {"no mass and no density", [](auto&, auto& body, auto&) { body.mass = 0; }, "mass or a density"},
      {"mass and density", [](auto& a, auto&, auto&) { a.density = 2; }, "not both"},
      {"NaN velocity", [](auto&, auto& body, auto&) { body.linearVelocity.x = NAN; }, "velocity"},
      {"negative damping", [](auto&, auto& body, auto&) { body.linearDamping = -1; }, "damping"},
      {"a pose that is no rotation", [](auto& a, auto&, auto&) { a.globalPose.M.m[0][0] = 2; }, "not a rotation"},
      {"a NaN position", [](auto& a, auto&, auto&) { a.globalPose.t.z = NAN; }, "not a number"},
      {"far out", [](auto& a, auto&, auto&) { a.globalPose.t.x = 1e9f; }, "too far"},
      {"zero density shape", [](auto&, auto&, auto& b) { b.density = 0; }, "density"},
      {"unknown body flags", [](auto&, auto& body, auto&) { body.flags = 0x4000; }, "body flags"},
      {"no solver iterations", [](auto&, auto& body, auto&) { body.solverIterationCount = 0; }, "solverIterationCount"},
   };
   const NxU32 actorsBefore = scene->getNbActors();
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Four rows running expect "half extents"; without this clear, the message from the first
      // would satisfy hasError for the others.
      out.entries.clear();
      NxBoxShapeDesc box;
      box.dimensions.set(0.5f, 0.5f, 0.5f);
      NxBodyDesc body;
      body.mass = 1;
      NxActorDesc ad;
      ad.shapes.push_back(&box);
      ad.body = &body;
      // Runs last because `ad` holds the addresses of `box` and `body`, not copies, so what a row
      // does to either is still seen through it.
      c.spoil(ad, body, box);
      EXPECT_NE(ad.checkValid(), nullptr);
      EXPECT_EQ(scene->createActor(ad), nullptr);
      EXPECT_TRUE(out.hasError(c.reason)) << out.all();
   }
   struct ShapeCase {
      const char* what;
      NxShapeDesc* shape;
      bool dynamic;
      const char* reason;
   };
   StrangeShapeDesc strange;
   NxSphereShapeDesc noRadius;
   noRadius.radius = 0;
   NxCapsuleShapeDesc negHeight;
   negHeight.height = -1;
   NxConvexShapeDesc noMesh;
   NxConvexShapeDesc foreignMesh;
   foreignMesh.meshData = foreign;
   NxTriangleMeshShapeDesc noTriangles;
   const ShapeCase shapeCases[] = {
      {"an unknown shape kind", &strange, true, "unknown shape kind"},
      {"a sphere of radius 0", &noRadius, true, "radius"},
      {"a capsule of negative height", &negHeight, true, "height"},
      {"a convex shape without a mesh", &noMesh, true, "needs a convex mesh"},
      {"a mesh of another SDK", &foreignMesh, false, "not one of this SDK's"},
      {"a triangle-mesh shape without a mesh", &noTriangles, false, "needs a triangle mesh"},
      {"a static actor without shapes", nullptr, false, "at least one shape"},
   };
   for (const ShapeCase& c : shapeCases) {
      SCOPED_TRACE(c.what);
      out.entries.clear();
      NxBodyDesc body;
      body.mass = 1;
      NxActorDesc ad;
      if (c.shape)
         ad.shapes.push_back(c.shape);
      ad.body = c.dynamic ? &body : nullptr;
      EXPECT_EQ(scene->createActor(ad), nullptr);
      EXPECT_TRUE(out.hasError(c.reason)) << out.all();
   }
   // Compared with the count from before both loops, so a createActor that returned null but left
   // a half-made actor registered would show here.
   EXPECT_EQ(scene->getNbActors(), actorsBefore);
   // Nothing that was refused reached the world: stepping is as quiet as before.
   out.entries.clear();
   tick(2);
   EXPECT_EQ(out.errorCount(), 0u) << out.all();
}

TEST_F(SceneTest, refusedMaterialsJointsScenesAndCallsChangeNothing) {
   struct Case {
      const char* what;
      std::function<void(NxMaterialDesc&)> spoil;
   } materials[] = {
      {"negative static friction", [](auto& m) { m.staticFriction = -0.1f; }},
      {"NaN dynamic friction", [](auto& m) { m.dynamicFriction = NAN; }},
      {"restitution above 1", [](auto& m) { m.restitution = 1.5f; }},
      {"NaN restitution", [](auto& m) { m.restitution = NAN; }},
      {"anisotropy", [](auto& m) { m.flags = NX_MF_ANISOTROPIC; }},
      {"unknown combine mode", [](auto& m) { m.frictionCombineMode = static_cast<NxCombineMode>(9); }},
   };
   const NxU32 before = scene->getNbMaterials();
   for (const Case& c : materials) {
      SCOPED_TRACE(c.what);
      NxMaterialDesc md;
      c.spoil(md);
      EXPECT_EQ(scene->createMaterial(md), nullptr);
   }
   EXPECT_EQ(scene->getNbMaterials(), before);
   // Index 0 is the default material. Both setters below get values out of range and must leave
   // the old ones: restitution 0 and static friction 0.5.
   NxMaterial* def = scene->getMaterialFromIndex(0);
   ASSERT_NE(def, nullptr);
   def->setRestitution(2);
   def->setStaticFriction(-1);
   EXPECT_EQ(def->getRestitution(), 0.0f);
   EXPECT_EQ(def->getStaticFriction(), 0.5f);
   scene->releaseMaterial(*def);
   EXPECT_TRUE(out.hasError("default material stays"));
   EXPECT_EQ(scene->getMaterialFromIndex(123), nullptr);

   NxActor* box = addBox(NxVec3(0, 0, 1), NxVec3(0.5f));
   // Drops the error from the default material's release above, because the count below is exact:
   // five bad calls, five errors.
   out.entries.clear();
   box->setGlobalPosition(NxVec3(NAN, 0, 0));
   box->setLinearVelocity(NxVec3(0, 1e20f, 0));
   box->setGlobalOrientationQuat(NxQuat(0, 0, 0, 0));
   box->wakeUp(-1);
   box->setMass(0);
   EXPECT_EQ(out.errorCount(), 5u) << out.all();
   EXPECT_EQ(box->getGlobalPosition(), NxVec3(0, 0, 1));
   EXPECT_EQ(box->getMass(), 1.0f);
   EXPECT_FALSE(scene->simulate(NAN));
   // A substep of 0 is refused, so getTiming still gives what makeScene set: kSubstep, which is
   // 1/32/4 = 1/128 s.
   scene->setTiming(0, 4, NX_TIMESTEP_FIXED);
   NxReal step;
   NxU32 iter;
   NxTimeStepMethod method;
   scene->getTiming(step, iter, method);
   EXPECT_EQ(step, kSubstep);

   NxSceneDesc hw;
   hw.simType = NX_SIMULATION_HW;
   EXPECT_EQ(sdk->createScene(hw), nullptr);
   EXPECT_TRUE(out.hasError("no physics hardware"));
   EXPECT_FALSE(sdk->setParameter(NX_SKIN_WIDTH, -1));
   EXPECT_EQ(sdk->getParameter(NX_SKIN_WIDTH), 0.01f);
   NxSDKCreateError err;
   EXPECT_EQ(NxCreatePhysicsSDK(0x02070000, nullptr, nullptr, NxPhysicsSDKDesc(), &err), nullptr);
   EXPECT_EQ(err, NXCE_WRONG_VERSION);
}

TEST_F(SceneTest, writesDuringAStepAreSeenAtOnceAndAppliedOverItsResults) {
   makeScene(9.81f);
   NxActor* a = addSphere(NxVec3(0, 0, 10), 0.5f);
   tick();
   // From here to fetchResults the scene is mid-step: simulate and flushStream run without the
   // fetch that tick() would add, so the writes in between meet a step in flight.
   ASSERT_TRUE(scene->simulate(kTick));
   scene->flushStream();
   // Meanwhile: a teleport, a new actor, a material, a release.
   a->setGlobalPosition(NxVec3(5, 0, 20));
   a->setLinearVelocity(NxVec3(1, 0, 0));
   EXPECT_EQ(a->getGlobalPosition(), NxVec3(5, 0, 20));
   NxActor* b = addSphere(NxVec3(0, 5, 10), 0.5f);
   ASSERT_NE(b, nullptr);
   NxActor* c = addSphere(NxVec3(0, -5, 10), 0.5f);
   EXPECT_EQ(scene->getNbActors(), 3u);
   NxMaterialIndex m = addMaterial(0.3f, 0.3f, 0.3f);
   EXPECT_NE(m, 0);
   scene->releaseActor(*c);
   EXPECT_EQ(scene->getNbActors(), 2u);
   ASSERT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
   // The write wins over the step that ran meanwhile.
   EXPECT_EQ(a->getGlobalPosition(), NxVec3(5, 0, 20));
   // b was made after the step began, so that step must not have moved it; gravity first acts on
   // it in the next tick.
   EXPECT_EQ(b->getGlobalPosition(), NxVec3(0, 5, 10));
   // One tick at 1 m/s takes `a` to an x of about 5 + 1/32 = 5.03, which shows that the written
   // velocity was kept along with the position.
   tick();
   EXPECT_GT(a->getGlobalPosition().x, 5.0f);
   EXPECT_LT(a->getGlobalPosition().z, 20.0f);
   EXPECT_LT(b->getGlobalPosition().z, 10.0f);
   EXPECT_EQ(out.errorCount(), 0u) << out.all();
}

// Copies the few values the tests compare out of each reported pair, then hands the pair to
// `onEvent` if one is set. The reports arrive inside tick(), so a test clears `log` before a tick
// and reads it after.
class TouchLog : public NxUserContactReport {
public:
   struct Event {
      NxActor* a;
      NxActor* b;
      NxU32 events;
      NxReal normalForce;
   };
   void onContactNotify(NxContactPair& pair, NxU32 events) override {
      log.push_back({pair.actors[0], pair.actors[1], events, pair.sumNormalForce.magnitude()});
      if (onEvent)
         onEvent(pair);
   }
   std::vector<Event> log;
   std::function<void(NxContactPair&)> onEvent;
};

TEST_F(SceneTest, theContactReportHearsStartTouchAndEndOfTheTouchesAsked) {
   makeScene(9.81f);
   TouchLog report;
   scene->setUserContactReport(&report);
   NxMaterialIndex bouncy = addMaterial(0.9f, 0.5f, 0.5f);
   NxActor* ground = addGround(bouncy);
   NxActor* ball = addSphere(NxVec3(0, 0, 1.5f), 0.5f, 2, bouncy);
   // Bounces on the same ground at the same time, but its pair gets no flags, so it must stay out
   // of the log.
   NxActor* quiet = addSphere(NxVec3(5, 0, 1.5f), 0.5f, 1, bouncy);
   scene->setActorPairFlags(*ground, *ball, NX_NOTIFY_ALL);
   std::vector<NxU32> seen;
   // 64 ticks are 2 s. The ball's underside starts 1 m up and falls for sqrt(2 / 9.81) = 0.45 s,
   // so the first touch comes after about 14 ticks.
   for (int i = 0; i < 64; ++i) {
      report.log.clear();
      tick();
      for (const TouchLog::Event& e : report.log) {
         EXPECT_TRUE((e.a == ground && e.b == ball) || (e.a == ball && e.b == ground));
         EXPECT_NE(e.b, quiet);
         // Keeps only changes: ticks in a row with the same flags give one entry, so `seen` reads
         // as a sequence of phases, however long each lasts.
         if (seen.empty() || seen.back() != e.events)
            seen.push_back(e.events);
      }
   }
   // A bounce: the first touch starts, touches, ends, and starts again.
   ASSERT_GE(seen.size(), 3u);
   EXPECT_EQ(seen[0], NxU32(NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH));
   EXPECT_NE(std::find(seen.begin(), seen.end(), NxU32(NX_NOTIFY_ON_END_TOUCH)), seen.end());
   // Resting at the end: touch only, with the ball's weight as the normal force.
   report.log.clear();
   // Ground and ball share this material, so a restitution of 0 ends the bouncing for the pair;
   // the 96 ticks (3 s) let the ball settle.
   scene->getMaterialFromIndex(bouncy)->setRestitution(0);
   tick(96);
   report.log.clear();
   tick();
   // One entry for a tick of four substeps: the pair is reported once per tick. The weight to
   // expect is 2 * 9.81 = 19.62 N, give or take 1 N.
   ASSERT_EQ(report.log.size(), 1u);
   EXPECT_EQ(report.log[0].events, NxU32(NX_NOTIFY_ON_TOUCH));
   EXPECT_NEAR(report.log[0].normalForce, 2 * 9.81f, 1.0f);
}

TEST_F(SceneTest, aReportMayReleaseTheActorsItHearsAbout) {
   makeScene(9.81f);
   TouchLog report;
   scene->setUserContactReport(&report);
   NxActor* ground = addGround();
   NxActor* b1 = addBox(NxVec3(0, 0, 0.5f), NxVec3(0.5f));
   NxActor* b2 = addBox(NxVec3(0, 0, 1.5f), NxVec3(0.5f));
   // No actor here was given a group, so all three are in group 0 and this one call covers ground
   // with box as well as box with box.
   scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_TOUCH);
   report.onEvent = [&](NxContactPair& pair) {
      for (NxActor* a : pair.actors)
         if (a && a != ground)
            scene->releaseActor(*a);
   };
   tick(4);
   EXPECT_EQ(scene->getNbActors(), 1u);
   (void)b1;
   (void)b2;
}

TEST_F(SceneTest, anIgnoredPairPassesThroughEachOther) {
   makeScene(9.81f);
   NxActor* ground = addGround();
   NxActor* ghost = addBox(NxVec3(0, 0, 1), NxVec3(0.5f));
   NxActor* solid = addBox(NxVec3(3, 0, 1), NxVec3(0.5f));
   scene->setActorPairFlags(*ground, *ghost, NX_IGNORE_PAIR);
   // Free fall for 1 s is about 4.9 m, which takes the ignored box from z = 1 to nearly -4. The
   // other drops 0.5 m and rests with its centre one half extent above the ground.
   tick(32);
   EXPECT_LT(ghost->getGlobalPosition().z, -1.0f);
   EXPECT_NEAR(solid->getGlobalPosition().z, 0.5f, 0.02f);
   // Taken back: the next one stops on the ground again.
   scene->setActorPairFlags(*ground, *ghost, 0);
   ghost->setGlobalPosition(NxVec3(0, 0, 1));
   // The box has been falling for a second and is at almost 10 m/s, so its speed is reset along
   // with its position to repeat the first drop from rest.
   ghost->setLinearVelocity(NxVec3(0, 0, 0));
   tick(32);
   EXPECT_NEAR(ghost->getGlobalPosition().z, 0.5f, 0.02f);
}

// A bar hanging from the world by one end, on a joint at the origin.
struct Pendulum {
   // Both belong to the scene. `joint` is null when the descriptor was refused, so tests check it
   // before use.
   NxActor* bar = nullptr;
   NxJoint* joint = nullptr;
};

// The caller fills in the joint's own settings (axis, limits, breaking force) first; the actors
// and the anchor are set here. The bar is made unrotated, so a world direction is also a direction
// in its frame, and the anchor lies at -barCentre there: for a centre of (0, 0.5, 0) it is (0,
// -0.5, 0).
Pendulum hangBar(NxScene* scene, NxJointDesc& desc, const NxVec3& barCentre, NxReal mass = 1) {
   NxBoxShapeDesc box;
   box.dimensions.set(0.1f, 0.1f, 0.5f);
   NxBodyDesc body;
   body.mass = mass;
   NxActorDesc ad;
   ad.shapes.push_back(&box);
   ad.body = &body;
   ad.globalPose.t = barCentre;
   Pendulum p;
   p.bar = scene->createActor(ad);
   desc.actor[0] = nullptr;
   desc.actor[1] = p.bar;
   desc.setGlobalAnchor(NxVec3(0, 0, 0));
   p.joint = scene->createJoint(desc);
   return p;
}

TEST_F(SceneTest, aHingeTurnsAboutItsAxisWithinItsLimits) {
   makeScene(9.81f);
   NxRevoluteJointDesc rd;
   rd.setGlobalAxis(NxVec3(1, 0, 0));
   rd.flags = NX_RJF_LIMIT_ENABLED;
   // This is -0.785 rad. Without a limit the bar would swing on towards hanging straight down at
   // -pi/2, so gravity is sure to drive it into this one.
   rd.limit.low.value = -0.25f * NxPiF32;
   rd.limit.high.value = 0.1f * NxPiF32;
   // Made sideways (out along +y), gravity swings the bar down about x.
   Pendulum p = hangBar(scene, rd, NxVec3(0, 0.5f, 0));
   ASSERT_NE(p.joint, nullptr) << out.all();
   NxRevoluteJoint* hinge = p.joint->isRevoluteJoint();
   ASSERT_NE(hinge, nullptr);
   // The angle counts from the pose at creation, so it starts at 0 although the bar sticks out
   // sideways.
   EXPECT_NEAR(hinge->getAngle(), 0.0f, 1e-5f);
   NxReal lowest = 0, highest = 0;
   for (int i = 0; i < 96; ++i) {
      tick();
      lowest = std::min(lowest, hinge->getAngle());
      highest = std::max(highest, hinge->getAngle());
      // The anchor stays put and the bar turns about x only.
      const NxVec3 end = p.bar->getGlobalPose() * NxVec3(0, -0.5f, 0);
      EXPECT_NEAR(end.magnitude(), 0.0f, 0.02f);
      EXPECT_NEAR(p.bar->getGlobalPosition().x, 0.0f, 0.01f);
   }
   // Falling turns the bar about -x: down to the low limit, not past it.
   EXPECT_NEAR(lowest, rd.limit.low.value, 0.05f);
   EXPECT_LE(highest, rd.limit.high.value + 0.05f);
}

TEST_F(SceneTest, aBallJointKeepsItsSwingInsideTheCone) {
   makeScene(9.81f);
   NxSphericalJointDesc sd;
   sd.setGlobalAxis(NxVec3(0, 0, -1));   // the bar hangs down along its twist axis
   sd.flags = NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_TWIST_LIMIT_ENABLED;
   sd.swingLimit.value = 0.2f * NxPiF32;
   sd.twistLimit.low.value = -0.1f;
   sd.twistLimit.high.value = 0.1f;
   Pendulum p = hangBar(scene, sd, NxVec3(0, 0, -0.5f));
   ASSERT_NE(p.joint, nullptr) << out.all();
   p.bar->setLinearVelocity(NxVec3(6, 3, 0));   // a hard shove sideways
   NxReal widest = 0;
   for (int i = 0; i < 64; ++i) {
      tick();
      // The bar's own down direction. Hanging straight it is (0, 0, -1), so -down.z is 1 and the
      // angle 0; the clamp keeps rounding just past 1 from making acos return NaN.
      const NxVec3 down = p.bar->getGlobalOrientation() * NxVec3(0, 0, -1);
      widest = std::max(widest, std::acos(std::clamp(-down.z, -1.0f, 1.0f)));
      EXPECT_NEAR((p.bar->getGlobalPose() * NxVec3(0, 0, 0.5f)).magnitude(), 0.0f, 0.03f);
   }
   // Shows that the shove took the bar out to the limit; a bar that barely moved would pass the
   // upper bound alone. The accepted range is 0.47 to 0.69 rad around a limit of 0.63.
   EXPECT_GT(widest, 0.15f * NxPiF32);
   EXPECT_LT(widest, 0.2f * NxPiF32 + 0.06f);
}

TEST_F(SceneTest, aBreakableJointHoldsBelowItsForceAndBreaksAbove) {
   // The bar's weight of 9.81 N lies between the two limits, so the same setup holds with 40 and
   // breaks with 5. Each round gets its own scene.
   for (NxReal maxForce : {40.0f, 5.0f}) {
      SCOPED_TRACE(maxForce);
      makeScene(9.81f);
      NxSphericalJointDesc sd;
      sd.maxForce = maxForce;
      // 1 kg hanging: about 9.8 N on the joint.
      Pendulum p = hangBar(scene, sd, NxVec3(0, 0, -0.5f));
      ASSERT_NE(p.joint, nullptr) << out.all();
      tick(32);
      if (maxForce > 10) {
         EXPECT_EQ(p.joint->getState(), NX_JS_SIMULATING);
         EXPECT_NEAR(p.bar->getGlobalPosition().z, -0.5f, 0.02f);
      } else {
         EXPECT_EQ(p.joint->getState(), NX_JS_BROKEN);
         EXPECT_LT(p.bar->getGlobalPosition().z, -2.0f);
      }
   }
}

TEST_F(SceneTest, releasingAnActorBreaksItsJointsWhichStayUntilReleased) {
   makeScene(9.81f);
   NxRevoluteJointDesc rd;
   rd.setGlobalAxis(NxVec3(1, 0, 0));
   Pendulum p = hangBar(scene, rd, NxVec3(0, 0.5f, 0));
   ASSERT_NE(p.joint, nullptr);
   tick();
   // While a step runs, then after it.
   ASSERT_TRUE(scene->simulate(kTick));
   scene->flushStream();
   scene->releaseActor(*p.bar);
   // The joint breaks at once, with the step still open, and the released actor's slot reads as
   // null, so getActors does not hand the bar back.
   EXPECT_EQ(p.joint->getState(), NX_JS_BROKEN);
   NxActor *a0 = nullptr, *a1 = nullptr;
   p.joint->getActors(&a0, &a1);
   EXPECT_EQ(a1, nullptr);
   ASSERT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
   tick(2);
   EXPECT_EQ(scene->getNbJoints(), 1u);
   scene->releaseJoint(*p.joint);
   EXPECT_EQ(scene->getNbJoints(), 0u);
   tick();
}

TEST_F(SceneTest, jointDescriptorsThatCannotHoldAreRefused) {
   NxActor* a = addBox(NxVec3(0, 0, 1), NxVec3(0.5f));
   NxActor* wall = addGround();
   // Each row spoils a joint that would otherwise hold, from the world to the box. The row for
   // limits past pi sets no flag, unlike the one above it: the value alone has to be refused.
   struct Case {
      const char* what;
      std::function<void(NxRevoluteJointDesc&)> spoil;
      const char* reason;
   } cases[] = {
      {"a zero axis", [](auto& d) { d.setGlobalAxis(NxVec3(0, 0, 0)); }, "axis must be a unit"},
      {"limits out of order", [](auto& d) { d.flags = NX_RJF_LIMIT_ENABLED; d.limit.low.value = 0.5f; d.limit.high.value = 0.1f; }, "out of order"},
      {"limits past pi", [](auto& d) { d.limit.high.value = 4; }, "-pi..pi"},
      {"no actors", [](auto& d) { d.actor[1] = nullptr; }, "at least one actor"},
      {"an actor to itself", [&](auto& d) { d.actor[0] = a; }, "to itself"},
      {"two static ends", [&](auto& d) { d.actor[1] = wall; }, "dynamic actor"},
      {"a zero breaking force", [](auto& d) { d.maxForce = 0; }, "above 0"},
      {"a NaN anchor", [](auto& d) { d.localAnchor[0].x = NAN; }, "anchor"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      out.entries.clear();
      NxRevoluteJointDesc d;
      d.actor[1] = a;
      d.setGlobalAxis(NxVec3(0, 1, 0));
      c.spoil(d);
      EXPECT_EQ(scene->createJoint(d), nullptr);
      EXPECT_TRUE(out.hasError(c.reason)) << out.all();
   }
   EXPECT_EQ(scene->getNbJoints(), 0u);
   // The same for a ball joint's limits.
   NxSphericalJointDesc sd;
   sd.actor[1] = a;
   sd.swingLimit.value = -1;
   EXPECT_EQ(scene->createJoint(sd), nullptr);
   EXPECT_TRUE(out.hasError("swing limit"));
}

TEST_F(SceneTest, releasingTheSdkWithAStepInFlightFreesEverything) {
   NxMaterialIndex m = addMaterial(0.2f, 0.5f, 0.5f);
   addGround(m);
   // Has to live until sdk->release() is done, because the scene keeps its address.
   TouchLog report;
   scene->setUserContactReport(&report);
   scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ALL);
   // Centres are 1.1 m apart and boxes 1 m high, so the stack starts with gaps of 0.1 m and is
   // still settling when the SDK goes.
   for (int i = 0; i < 20; ++i)
      addBox(NxVec3(0, 0, 0.5f + 1.1f * i), NxVec3(0.5f), 1, m);
   NxSphericalJointDesc sd;
   // The ground was added first, so entries 1 and 2 are the two lowest boxes, at z = 0.5 and 1.6.
   // The anchor below is halfway between them: 1.05.
   sd.actor[0] = scene->getActors()[1];
   sd.actor[1] = scene->getActors()[2];
   sd.setGlobalAnchor(NxVec3(0, 0, 1.05f));
   ASSERT_NE(scene->createJoint(sd), nullptr);
   NxScene* second = sdk->createScene(NxSceneDesc());
   ASSERT_NE(second, nullptr);
   tick(3);
   ASSERT_TRUE(scene->simulate(kTick));
   scene->flushStream();
   second->simulate(kTick);
   sdk->release();
   // Both pointers are stale now. makeScene would release a non-null `scene` through the SDK, and
   // TearDown releases a non-null `sdk`.
   sdk = nullptr;
   scene = nullptr;
   // A new SDK after it works as the first did.
   sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &out);
   makeScene();
   addGround();
   NxActor* b = addBox(NxVec3(0, 0, 2), NxVec3(0.5f));
   tick(64);
   EXPECT_NEAR(b->getGlobalPosition().z, 0.5f, 0.03f);
}

TEST_F(SceneTest, combineModesTakeTheStrongerOfTheTwo) {
   // With inputs 0.2 and 0.8, average gives 0.5, min 0.2, multiply 0.16 and max 0.8. The mixed
   // rows fix which mode wins: min over average, multiply over min, max over average.
   struct Case {
      NxCombineMode a, b;
      NxReal expected;
   } cases[] = {
      {NX_CM_AVERAGE, NX_CM_AVERAGE, 0.5f}, {NX_CM_AVERAGE, NX_CM_MIN, 0.2f}, {NX_CM_MULTIPLY, NX_CM_MIN, 0.16f},
      {NX_CM_MAX, NX_CM_AVERAGE, 0.8f},     {NX_CM_MIN, NX_CM_MIN, 0.2f},
   };
   for (const Case& c : cases)
      EXPECT_NEAR(nxi::combine(0.2f, 0.8f, c.a, c.b), c.expected, 1e-6f) << c.a << " " << c.b;
}

} // namespace
