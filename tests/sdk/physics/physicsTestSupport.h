// What the SDK tests share: an output stream that keeps what the SDK says, and a scene fixture
// with a ground, bodies made in one line and steps of the world's tick (1/32 s in four substeps).
#pragma once

#include "sdk/physics/nxMemoryStream.h"
#include "sdk/physics/nxPhysics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RecordingOutput : public NxUserOutputStream {
public:
   struct Entry {
      NxErrorCode code;
      std::string text;
   };
   void reportError(NxErrorCode code, const char* message, const char*, int) override { entries.push_back({code, message}); }
   NxAssertResponse reportAssertViolation(const char* message, const char*, int) override {
      entries.push_back({NXE_ASSERTION, message});
      return NX_AR_CONTINUE;
   }
   void print(const char* message) override { entries.push_back({NXE_DB_PRINT, message}); }
   // Whether an error (below the information codes) mentioning `fragment` was reported.
   bool hasError(const std::string& fragment) const;
   size_t errorCount() const;
   std::string all() const;
   std::vector<Entry> entries;
};

class PhysicsTest : public ::testing::Test {
protected:
   static constexpr NxReal kTick = 1.0f / 32;
   static constexpr NxReal kSubstep = kTick / 4;

   void SetUp() override;
   void TearDown() override;
   // A new scene (the old one is released); gravity along -z.
   NxScene* makeScene(NxReal gravity = 9.81f, NxU32 flags = NX_SF_SIMULATE_SEPARATE_THREAD);
   // A static slab whose top face is the plane z = 0 (turned by `tilt` radians about x).
   NxActor* addGround(NxMaterialIndex material = 0, NxReal tilt = 0);
   NxActor* addBox(const NxVec3& pos, const NxVec3& half, NxReal mass = 1, NxMaterialIndex material = 0,
                   const NxMat33* rot = nullptr);
   NxActor* addSphere(const NxVec3& pos, NxReal radius, NxReal mass = 1, NxMaterialIndex material = 0);
   NxMaterialIndex addMaterial(NxReal restitution, NxReal staticFriction, NxReal dynamicFriction);
   // One tick: simulate, hand over, fetch (waiting).
   void tick(int count = 1);
   // A convex mesh cooked from points.
   NxConvexMesh* cookConvex(const std::vector<NxVec3>& points, NxU32 flags = NX_CF_COMPUTE_CONVEX);

   RecordingOutput out;
   NxPhysicsSDK* sdk = nullptr;
   NxScene* scene = nullptr;
};

NxMat33 rotationX(NxReal radians);
NxMat33 rotationZ(NxReal radians);
