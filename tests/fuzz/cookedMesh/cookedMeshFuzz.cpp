// Cooked mesh data through the physics SDK, as a world reads what the cooker wrote: the bytes go
// to createConvexMesh or createTriangleMesh over a memory stream. Most changed bytes break the
// checksum, so half the inputs are sealed first (their size and checksum made right) to reach the
// body's reader. Whatever comes in: a mesh whose counts hold, or nothing and no crash; a mesh that
// is accepted also serves a body that steps without its pose turning into no number.
//   first input byte: bit 0 convex (else triangle mesh), bit 1 seal before reading
#include "sdk/physics/nxMemoryStream.h"
#include "sdk/physics/nxPhysics.h"

#include "fuzz/fuzzSupport.h"

#include <zlib.h>

#include <cmath>

#include <vector>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "cookedMesh", what); }

NxPhysicsSDK* gSdk = nullptr;
NxScene* gScene = nullptr;

// The size field and the checksum made to fit the bytes (the frame is 12 bytes, the checksum 4).
void seal(std::vector<uint8_t>& b) {
   if (b.size() < 16)
      return;
   const uint32_t body = static_cast<uint32_t>(b.size() - 16);
   for (int i = 0; i < 4; ++i)
      b[8 + i] = static_cast<uint8_t>(body >> (8 * i));
   const uint32_t crc = static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size() - 4)));
   for (int i = 0; i < 4; ++i)
      b[b.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

void stepOnce() {
   gScene->simulate(1.0f / 32);
   gScene->flushStream();
   gScene->fetchResults(NX_RIGID_BODY_FINISHED, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   gSdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
   NxSceneDesc sd;
   sd.gravity.set(0, 0, -20);
   sd.flags = 0;   // steps on this thread: one input, one step, nothing left running
   gScene = gSdk->createScene(sd);
   gScene->setTiming(1.0f / 128, 4, NX_TIMESTEP_FIXED);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   if (size < 1)
      return 0;
   const bool convex = data[0] & 1;
   std::vector<uint8_t> bytes(data + 1, data + size);
   if (data[0] & 2)
      seal(bytes);
   MemoryReadBuffer in(bytes.data(), bytes.size());
   if (convex) {
      NxConvexMesh* mesh = gSdk->createConvexMesh(in);
      if (!mesh)
         return 0;
      check(mesh->getNbVertices() >= 4 && mesh->getNbVertices() <= NX_MAX_CONVEX_VERTICES, "a hull of a wrong size");
      check(mesh->getVolume() > 0 && std::isfinite(mesh->getVolume()), "a hull without volume");
      NxConvexShapeDesc shape;
      shape.meshData = mesh;
      NxBodyDesc body;
      NxActorDesc actor;
      actor.shapes.push_back(&shape);
      actor.body = &body;
      actor.density = 1;
      actor.globalPose.t.set(0, 0, 5);
      if (NxActor* a = gScene->createActor(actor)) {
         stepOnce();
         check(a->getGlobalPose().isFinite(), "a hull's body went to no number");
         gScene->releaseActor(*a);
      }
      check(gSdk->releaseConvexMesh(*mesh), "a hull no shape uses was kept");
   } else {
      NxTriangleMesh* mesh = gSdk->createTriangleMesh(in);
      if (!mesh)
         return 0;
      check(mesh->getNbVertices() >= 3 && mesh->getNbTriangles() >= 1, "a triangle mesh of a wrong size");
      check(static_cast<size_t>(mesh->getNbVertices()) * 12 < bytes.size(), "more vertices than the bytes hold");
      NxTriangleMeshShapeDesc shape;
      shape.meshData = mesh;
      NxActorDesc ground;
      ground.shapes.push_back(&shape);
      NxSphereShapeDesc ball;
      ball.radius = 0.5f;
      NxBodyDesc body;
      body.mass = 1;
      NxActorDesc drop;
      drop.shapes.push_back(&ball);
      drop.body = &body;
      NxActor* g = gScene->createActor(ground);
      NxActor* b = gScene->createActor(drop);
      if (g && b) {
         stepOnce();
         check(b->getGlobalPose().isFinite(), "a ball on a cooked mesh went to no number");
      }
      if (b)
         gScene->releaseActor(*b);
      if (g)
         gScene->releaseActor(*g);
      check(gSdk->releaseTriangleMesh(*mesh), "a triangle mesh no shape uses was kept");
   }
   return 0;
}
