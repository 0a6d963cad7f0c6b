// Bodies against the analytic answers: free fall over ticks and substeps, bounces, slopes with
// static and dynamic friction, resting heights, and runs that repeat bit for bit.
#include "physicsTestSupport.h"

#include "sdk/physics/nxInternal.h"

#include <cmath>
#include <cstring>

namespace {

class DynamicsTest : public PhysicsTest {};

TEST_F(DynamicsTest, aFallingBodyMovesOnlyWhenItsStepIsFetchedInFourSubsteps) {
   const NxReal g = 20;
   makeScene(g);
   NxActor* ball = addSphere(NxVec3(0, 0, 100), 0.5f);
   ASSERT_NE(ball, nullptr);
   for (int n = 1; n <= 3; ++n) {
      const NxReal before = ball->getGlobalPosition().z;
      ASSERT_TRUE(scene->simulate(kTick));
      scene->flushStream();
      // The step runs: what is read is still the last fetched state.
      EXPECT_EQ(ball->getGlobalPosition().z, before);
      ASSERT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
      // Semi-implicit Euler in N substeps of dt from rest: z = z0 - g dt^2 N (N + 1) / 2.
      const int substeps = 4 * n;
      const NxReal expected = 100 - g * kSubstep * kSubstep * substeps * (substeps + 1) / 2;
      EXPECT_NEAR(ball->getGlobalPosition().z, expected, 1e-4f) << "tick " << n;
      EXPECT_NEAR(ball->getLinearVelocity().z, -g * kSubstep * substeps, 1e-4f);
      EXPECT_EQ(scene->getSubstepCount(), static_cast<NxU32>(substeps));
   }
}

TEST_F(DynamicsTest, aSecondSimulateBeforeTheFetchIsRefused) {
   ASSERT_TRUE(scene->simulate(kTick));
   EXPECT_FALSE(scene->simulate(kTick));
   EXPECT_TRUE(out.hasError("in flight"));
   EXPECT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
   // With no step in flight there is nothing to wait for.
   EXPECT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, false));
}

// The highest point after the first bounce, for a ball let go `drop` above the ground.
NxReal reboundHeight(PhysicsTest& t, NxScene* scene, NxActor* ball, NxReal radius) {
   bool touched = false;
   NxReal apex = 0;
   for (int i = 0; i < 200; ++i) {
      scene->simulate(1.0f / 32);
      scene->flushStream();
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
      const NxReal z = ball->getGlobalPosition().z - radius;
      const NxReal vz = ball->getLinearVelocity().z;
      if (!touched && vz > 0)
         touched = true;
      if (touched) {
         apex = std::max(apex, z);
         if (vz < 0)
            break;
      }
   }
   (void)t;
   return apex;
}

TEST_F(DynamicsTest, aBallReboundsToTheSquareOfTheCombinedRestitution) {
   struct Case {
      NxReal ballRest, groundRest;
      NxCombineMode mode;
      NxReal combined;
   } cases[] = {
      {0.8f, 0.6f, NX_CM_AVERAGE, 0.7f},
      {0.5f, 0.5f, NX_CM_AVERAGE, 0.5f},
      {0.9f, 0.7f, NX_CM_MULTIPLY, 0.63f},
      {0.9f, 0.4f, NX_CM_MAX, 0.9f},
      {0.9f, 0.6f, NX_CM_MIN, 0.6f},
   };
   const NxReal drop = 2.5f, radius = 0.5f;
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.ballRest << " on " << c.groundRest << " mode " << c.mode);
      makeScene();
      NxMaterialIndex groundMat = addMaterial(c.groundRest, 0.5f, 0.5f);
      NxMaterialIndex ballMat = addMaterial(c.ballRest, 0.5f, 0.5f);
      scene->getMaterialFromIndex(ballMat)->setRestitutionCombineMode(c.mode);
      addGround(groundMat);
      NxActor* ball = addSphere(NxVec3(0, 0, drop + radius), radius, 1, ballMat);
      const NxReal expected = c.combined * c.combined * drop;
      EXPECT_NEAR(reboundHeight(*this, scene, ball, radius), expected, 0.1f * expected);
   }
}

struct Slope {
   NxReal degrees, staticFriction, dynamicFriction;
   bool holds;
};

TEST_F(DynamicsTest, aBoxOnASlopeHoldsOrSlidesAtGTimesSinMinusMuCos) {
   const Slope cases[] = {
      {20, 0.5f, 0.5f, true},    // tan 20 = 0.36 < 0.5
      {30, 0.3f, 0.3f, false},   // a = g (0.5 - 0.3 * 0.866)
      {35, 0.1f, 0.1f, false},
      {25, 0.6f, 0.2f, true},    // held by static friction alone
      {30, 0.4f, 0.2f, false},   // slides on its dynamic friction
      {45, 0.0f, 0.0f, false},
   };
   const NxReal g = 9.81f;
   for (const Slope& c : cases) {
      SCOPED_TRACE(testing::Message() << c.degrees << " degrees, mu " << c.staticFriction << "/" << c.dynamicFriction);
      makeScene(g);
      const NxReal angle = c.degrees * NxPiF32 / 180;
      NxMaterialIndex mat = addMaterial(0, c.staticFriction, c.dynamicFriction);
      addGround(mat, angle);
      NxMat33 rot = rotationX(angle);
      NxActor* box = addBox(rot * NxVec3(0, 0, 0.5f), NxVec3(0.5f), 1, mat, &rot);
      const NxVec3 downhill = -(rot * NxVec3(0, 1, 0));
      const NxVec3 start = box->getGlobalPosition();
      tick(8);
      const NxReal v1 = box->getLinearVelocity().dot(downhill);
      tick(32);
      const NxReal v2 = box->getLinearVelocity().dot(downhill);
      const NxReal moved = (box->getGlobalPosition() - start).dot(downhill);
      if (c.holds) {
         EXPECT_LT(std::fabs(moved), 0.01f);
      } else {
         const NxReal expected = g * (std::sin(angle) - c.dynamicFriction * std::cos(angle));
         EXPECT_NEAR((v2 - v1) / (32 * kTick), expected, 0.05f * expected);
      }
   }
}

TEST_F(DynamicsTest, bodiesComeToRestAtTheirHeightsWithoutGainingEnergy) {
   const NxReal g = 9.81f;
   makeScene(g);
   addGround();
   NxActor* box = addBox(NxVec3(0, 0, 1.0f), NxVec3(0.5f, 0.4f, 0.3f), 2);
   NxActor* ball = addSphere(NxVec3(3, 0, 1.0f), 0.4f, 1);
   NxCapsuleShapeDesc cap;
   cap.radius = 0.3f;
   cap.height = 1.0f;
   NxBodyDesc body;
   body.mass = 1;
   NxActorDesc ad;
   ad.shapes.push_back(&cap);
   ad.body = &body;
   ad.globalPose.t.set(-3, 0, 1.0f);
   NxActor* capsule = scene->createActor(ad);
   // A pyramid on its 2 x 2 base, its apex 1 up: the actor's origin rests on the ground.
   NxConvexMesh* pyramid = cookConvex({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}});
   ASSERT_NE(pyramid, nullptr) << out.all();
   NxConvexShapeDesc hull;
   hull.meshData = pyramid;
   NxActorDesc pd;
   pd.shapes.push_back(&hull);
   pd.body = &body;
   pd.globalPose.t.set(0, 4, 0.5f);
   NxActor* convex = scene->createActor(pd);
   ASSERT_TRUE(box && ball && capsule && convex) << out.all();

   struct Rest {
      NxActor* actor;
      NxReal height;
   } rests[] = {{box, 0.3f}, {ball, 0.4f}, {capsule, 0.3f}, {convex, 0.0f}};
   auto energy = [&](NxActor* a) {
      const NxReal m = a->getMass();
      const NxVec3 v = a->getLinearVelocity(), w = a->getAngularVelocity(), I = a->getMassSpaceInertiaTensor();
      const NxVec3 c = a->getGlobalPose() * a->getCMassLocalPose().t;
      // Rotational energy with the inertia in world axes approximated by the body's diagonal
      // (the turning is small here; the check looks for gains, not for exact values).
      return m * g * c.z + 0.5f * m * v.magnitudeSquared() + 0.5f * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z);
   };
   std::vector<NxReal> start;
   for (const Rest& r : rests)
      start.push_back(energy(r.actor));
   for (int i = 0; i < 96; ++i) {
      tick();
      for (size_t k = 0; k < std::size(rests); ++k)
         EXPECT_LE(energy(rests[k].actor), start[k] + 0.01f * std::fabs(start[k]) + 1e-3f) << "body " << k << " tick " << i;
   }
   for (const Rest& r : rests)
      EXPECT_NEAR(r.actor->getGlobalPosition().z, r.height, 0.02f) << r.actor->getName();
   // The capsule lies on its side (its axis, local y, stays level).
   EXPECT_NEAR((capsule->getGlobalOrientation() * NxVec3(0, 1, 0)).z, 0.0f, 0.02f);
}

// A pile of boxes and balls, stepped for 10 s: a hash of every pose at the end.
unsigned long long pileHash(NxU32 sceneFlags) {
   RecordingOutput out;
   NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &out);
   NxSceneDesc sd;
   sd.gravity.set(0, 0, -20);
   sd.flags = sceneFlags;
   NxScene* scene = sdk->createScene(sd);
   scene->setTiming(1.0f / 128, 4, NX_TIMESTEP_FIXED);
   NxBoxShapeDesc ground;
   ground.dimensions.set(20, 20, 1);
   ground.localPose.t.set(0, 0, -1);
   NxActorDesc gd;
   gd.shapes.push_back(&ground);
   scene->createActor(gd);
   std::vector<NxActor*> bodies;
   for (int i = 0; i < 40; ++i) {
      NxBoxShapeDesc box;
      box.dimensions.set(0.3f + 0.01f * (i % 5), 0.3f, 0.25f);
      NxSphereShapeDesc ball;
      ball.radius = 0.3f;
      NxBodyDesc body;
      body.mass = 1 + (i % 3);
      NxActorDesc ad;
      ad.shapes.push_back(i % 4 == 3 ? static_cast<NxShapeDesc*>(&ball) : &box);
      ad.body = &body;
      ad.globalPose.t.set(0.13f * (i % 6), 0.11f * (i % 4), 0.5f + 0.7f * i);
      ad.globalPose.M = rotationZ(0.3f * i);
      bodies.push_back(scene->createActor(ad));
   }
   for (int t = 0; t < 320; ++t) {
      scene->simulate(1.0f / 32);
      scene->flushStream();
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
   }
   unsigned long long h = 1469598103934665603ull;
   for (NxActor* a : bodies) {
      NxMat34 p = a->getGlobalPose();
      NxReal values[12];
      std::memcpy(values, &p.M.m[0][0], 9 * sizeof(NxReal));
      values[9] = p.t.x, values[10] = p.t.y, values[11] = p.t.z;
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
      for (size_t k = 0; k < sizeof values; ++k)
         h = (h ^ bytes[k]) * 1099511628211ull;
   }
   sdk->release();
   return h;
}

TEST_F(DynamicsTest, twoRunsOfOneSceneEndInTheSamePosesBitForBit) {
   const unsigned long long first = pileHash(NX_SF_SIMULATE_SEPARATE_THREAD);
   EXPECT_EQ(pileHash(NX_SF_SIMULATE_SEPARATE_THREAD), first);
   // On the caller's thread the steps are the same steps.
   EXPECT_EQ(pileHash(0), first);
}

TEST_F(DynamicsTest, theMassCentreAndInertiaComeFromTheShapes) {
   // One box off the actor's origin: the centre of mass is the box's centre.
   NxBoxShapeDesc box;
   box.dimensions.set(1, 2, 3);
   box.localPose.t.set(1, 2, 3);
   NxBodyDesc body;
   NxActorDesc ad;
   ad.shapes.push_back(&box);
   ad.body = &body;
   ad.density = 0.5f;
   NxActor* a = scene->createActor(ad);
   ASSERT_NE(a, nullptr) << out.all();
   EXPECT_NEAR(a->getMass(), 0.5f * 48, 1e-3f);
   EXPECT_NEAR((a->getCMassLocalPose().t - NxVec3(1, 2, 3)).magnitude(), 0.0f, 1e-5f);
   // Scaled to a total: the same shape of inertia.
   const NxVec3 before = a->getMassSpaceInertiaTensor();
   ASSERT_TRUE(a->updateMassFromShapes(0, 6));
   EXPECT_NEAR(a->getMass(), 6, 1e-5f);
   EXPECT_NEAR(a->getMassSpaceInertiaTensor().x, before.x * 6 / 24, 1e-3f);

   // Two equal spheres: the centre between them, the inertia of the pair about it.
   NxSphereShapeDesc s1, s2;
   s1.radius = s2.radius = 0.5f;
   s1.localPose.t.set(-1, 0, 0);
   s2.localPose.t.set(1, 0, 0);
   NxBodyDesc b2;
   b2.mass = 2;
   NxActorDesc pair;
   pair.shapes = {&s1, &s2};
   pair.body = &b2;
   NxActor* p = scene->createActor(pair);
   ASSERT_NE(p, nullptr) << out.all();
   EXPECT_NEAR(p->getCMassLocalPose().t.magnitude(), 0.0f, 1e-5f);
   NxVec3 inertia = p->getMassSpaceInertiaTensor();
   NxReal sorted[3] = {inertia.x, inertia.y, inertia.z};
   std::sort(sorted, sorted + 3);
   EXPECT_NEAR(sorted[0], 2 * 0.4f * 0.25f, 1e-4f);              // along the line: spheres only
   EXPECT_NEAR(sorted[2], 2 * 0.4f * 0.25f + 2 * 1.0f, 1e-3f);   // across it: plus m d^2
   EXPECT_EQ(p->getNbShapes(), 2u);
   EXPECT_EQ(p->getShapes()[1]->isSphere()->getRadius(), 0.5f);
}

TEST_F(DynamicsTest, dampingSlowsABodyExponentially) {
   makeScene(0);
   NxActor* a = addSphere(NxVec3(0, 0, 0), 0.5f);
   a->setLinearVelocity(NxVec3(10, 0, 0));
   a->setLinearDamping(2);
   tick(32);   // one second
   EXPECT_NEAR(a->getLinearVelocity().x, 10 * std::exp(-2.0f), 0.01f);
}

TEST_F(DynamicsTest, aKinematicActorPushesABodyAndIsNotPushedBack) {
   makeScene(9.81f);
   addGround();
   NxBoxShapeDesc paddle;
   paddle.dimensions.set(0.2f, 1, 0.5f);
   NxBodyDesc kb;
   kb.mass = 1;
   kb.flags = NX_BF_KINEMATIC;
   NxActorDesc kd;
   kd.shapes.push_back(&paddle);
   kd.body = &kb;
   kd.globalPose.t.set(-1, 0, 0.5f);
   NxActor* pusher = scene->createActor(kd);
   ASSERT_NE(pusher, nullptr) << out.all();
   NxActor* box = addBox(NxVec3(0.3f, 0, 0.5f), NxVec3(0.5f), 1);
   for (int i = 1; i <= 48; ++i) {
      pusher->moveGlobalPosition(NxVec3(-1 + 0.05f * i, 0, 0.5f));
      tick();
   }
   EXPECT_NEAR(pusher->getGlobalPosition().x, -1 + 0.05f * 48, 1e-4f);
   EXPECT_GT(box->getGlobalPosition().x, 1.3f);
   // Only kinematic actors are moved.
   box->moveGlobalPosition(NxVec3(9, 9, 9));
   EXPECT_TRUE(out.hasError("only kinematic"));
}

TEST_F(DynamicsTest, aBodyAtRestFallsAsleepAndWakesWhenAskedOrPlaced) {
   addGround();
   NxActor* box = addBox(NxVec3(0, 0, 0.5f), NxVec3(0.5f));
   EXPECT_FALSE(box->isSleeping());
   tick(32 * 4);
   EXPECT_TRUE(box->isSleeping());
   box->wakeUp(1.0f);
   EXPECT_FALSE(box->isSleeping());
   tick();
   EXPECT_FALSE(box->isSleeping());
   box->setGlobalPosition(NxVec3(0, 0, 3));
   tick(8);
   EXPECT_LT(box->getGlobalPosition().z, 3.0f);   // placed in the air, it falls
   box->putToSleep();
   EXPECT_TRUE(box->isSleeping());
   EXPECT_EQ(box->getLinearVelocity(), NxVec3());
}

} // namespace
