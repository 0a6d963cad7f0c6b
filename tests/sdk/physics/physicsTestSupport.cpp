/*
 * Builds and tears down the SDK, cooking library and scene around each test, and turns short calls
 * into full descriptors for actors, materials and meshes. The helpers work on the fixture's
 * current `scene`, which makeScene replaces, so pointers from an earlier scene end with it.
 * Messages from the SDK and from cooking gather in `out`, where the tests search or count them.
 */
#include "physicsTestSupport.h"

// An empty fragment matches whichever error comes first, so it asks whether there was one at all.
bool RecordingOutput::hasError(const std::string& fragment) const {
   for (const Entry& e : entries)
      if (e.code < NXE_DB_INFO && e.text.find(fragment) != std::string::npos)
         return true;
   return false;
}

size_t RecordingOutput::errorCount() const {
   size_t n = 0;
   for (const Entry& e : entries)
      n += e.code < NXE_DB_INFO;
   return n;
}

std::string RecordingOutput::all() const {
   std::string s;
   for (const Entry& e : entries)
      s += std::to_string(e.code) + ": " + e.text + "\n";
   return s;
}

NxMat33 rotationX(NxReal a) {
   NxMat33 m;
   m.fromQuat(NxQuat::fromAxisAngle(NxVec3(1, 0, 0), a));
   return m;
}

NxMat33 rotationZ(NxReal a) {
   NxMat33 m;
   m.fromQuat(NxQuat::fromAxisAngle(NxVec3(0, 0, 1), a));
   return m;
}

void PhysicsTest::SetUp() {
   sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &out);
   ASSERT_NE(sdk, nullptr);
   // What the physics world sets.
   sdk->setParameter(NX_SKIN_WIDTH, 0.01f);
   makeScene();
   NxInitCooking(nullptr, &out);
}

// `sdk` is null when SetUp failed to create it. The scene is not released on its own; it goes with
// the SDK.
void PhysicsTest::TearDown() {
   NxCloseCooking();
   if (sdk)
      sdk->release();
}

NxScene* PhysicsTest::makeScene(NxReal gravity, NxU32 flags) {
   if (scene)
      sdk->releaseScene(*scene);
   NxSceneDesc sd;
   sd.gravity.set(0, 0, -gravity);
   sd.flags = flags;
   scene = sdk->createScene(sd);
   EXPECT_NE(scene, nullptr);
   scene->setTiming(kSubstep, 4, NX_TIMESTEP_FIXED);
   return scene;
}

// The half height is 1 and the shape sits 1 below the actor's origin, so the top face passes
// through that origin and a tilt turns the slab about it. No body is set, which makes the actor
// static.
NxActor* PhysicsTest::addGround(NxMaterialIndex material, NxReal tilt) {
   NxBoxShapeDesc box;
   box.dimensions.set(50, 50, 1);
   box.localPose.t.set(0, 0, -1);
   box.materialIndex = material;
   NxActorDesc ad;
   ad.shapes.push_back(&box);
   ad.globalPose.M = rotationX(tilt);
   ad.name = "ground";
   return scene->createActor(ad);
}

NxActor* PhysicsTest::addBox(const NxVec3& pos, const NxVec3& half, NxReal mass, NxMaterialIndex material,
                             const NxMat33* rot) {
   NxBoxShapeDesc box;
   box.dimensions = half;
   box.materialIndex = material;
   NxBodyDesc body;
   body.mass = mass;
   NxActorDesc ad;
   ad.shapes.push_back(&box);
   ad.body = &body;
   ad.globalPose.t = pos;
   if (rot)
      ad.globalPose.M = *rot;
   return scene->createActor(ad);
}

NxActor* PhysicsTest::addSphere(const NxVec3& pos, NxReal radius, NxReal mass, NxMaterialIndex material) {
   NxSphereShapeDesc sphere;
   sphere.radius = radius;
   sphere.materialIndex = material;
   NxBodyDesc body;
   body.mass = mass;
   NxActorDesc ad;
   ad.shapes.push_back(&sphere);
   ad.body = &body;
   ad.globalPose.t = pos;
   return scene->createActor(ad);
}

NxMaterialIndex PhysicsTest::addMaterial(NxReal restitution, NxReal staticFriction, NxReal dynamicFriction) {
   NxMaterialDesc md;
   md.restitution = restitution;
   md.staticFriction = staticFriction;
   md.dynamicFriction = dynamicFriction;
   NxMaterial* m = scene->createMaterial(md);
   EXPECT_NE(m, nullptr);
   // Falls back to 0, the default material's index, so a caller still gets a usable one after the
   // failure is recorded.
   return m ? m->getMaterialIndex() : 0;
}

// 32 ticks make one second. A failed ASSERT leaves only this function: the test is marked as
// failed but goes on after the call.
void PhysicsTest::tick(int count) {
   for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(scene->simulate(kTick));
      scene->flushStream();
      ASSERT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
   }
}

NxConvexMesh* PhysicsTest::cookConvex(const std::vector<NxVec3>& points, NxU32 flags) {
   NxConvexMeshDesc d;
   d.numVertices = static_cast<NxU32>(points.size());
   d.pointStrideBytes = sizeof(NxVec3);
   d.points = points.data();
   d.flags = flags;
   MemoryWriteBuffer buf;
   if (!NxCookConvexMesh(d, buf))
      return nullptr;
   MemoryReadBuffer in(buf.data.data(), buf.data.size());
   return sdk->createConvexMesh(in);
}
