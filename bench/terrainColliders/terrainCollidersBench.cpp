// terrainCollidersBench: what the terrain collider costs over bare Bullet. The legacy terrain
// (256 x 256 samples of rolling hills, square size 8: 130,050 triangles) is built into a physics
// world's scene, then 500 boxes fall onto it and rest there for 10 s of game steps (320 steps of
// 1/32 s in four substeps). The same happens in a bare btDiscreteDynamicsWorld: the same vertex
// grid (read from the same block), the same triangles in a btBvhTriangleMeshShape, the same
// boxes, masses, damping, sleep speeds, solver iterations and steps, reading every body's pose
// each step. It prints the build's time (ours: the grid, cooking, reading the cooked mesh and
// the actor; bare: the grid, the tree and the body) and the processor and wall-clock time per
// step both ways, each the best of several runs, with their ratios (goals: at most 2 for the
// build, 1.1 for the steps), and the boxes' mean height above the ground both ways as a check
// that both did the same work.
//
//   terrainCollidersBench [--bodies N] [--steps N] [--runs N]
#include "console/console.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXTerrain.h"
#include "source/physics/physXWorld.h"
#include "terrain/heightMap.h"
#include "terrain/terrainBlock.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

struct Settings {
   int bodies = 500;
   int steps = 320;
   int runs = 5;
};

constexpr float kGravity = -20.0f;
// As the SDK has its contacts: they push from 1 mm apart; Bullet multiplies two bodies'
// frictions, so each takes the square root of the materials' 0.5.
constexpr float kContactProcessing = 0.001f;
constexpr S32 kSquare = 8;
constexpr float kBlockOrigin = -1024.0f;   // the block at (-128 s, -128 s, 0)

double cpuSeconds() {
   timespec ts;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
   return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Where body i starts: a square of columns over the middle of the block, 2 m above the ground.
Point3F startOf(int i, int bodies, const TerrainBlock& block) {
   const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(bodies)))));
   const float x = (i % side - side / 2) * 6.0f, y = (i / side - side / 2) * 6.0f;
   F32 h = 0;
   block.getHeight(Point2F(x - kBlockOrigin, y - kBlockOrigin), &h);
   return Point3F(x, y, h + 2.0f);
}

struct Result {
   double buildCpu = 0, buildWall = 0;
   std::vector<double> cpu, wall;
   double meanLift = 0;   // mean height of the boxes' centres over the ground under them
};

double liftOf(const TerrainBlock& block, float x, float y, float z) {
   F32 h = 0;
   block.getHeight(Point2F(x - kBlockOrigin, y - kBlockOrigin), &h);
   return z - h;
}

Result runBare(const Settings& s, const TerrainBlock& block) {
   btDefaultCollisionConfiguration config;
   btCollisionDispatcher dispatcher(&config);
   btDbvtBroadphase broadphase;
   btSequentialImpulseConstraintSolver solver;
   btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
   world.setGravity(btVector3(0, 0, kGravity));
   world.getSolverInfo().m_numIterations = 4;
   world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
   const float friction = std::sqrt(0.5f);

   Result r;
   double cpu = cpuSeconds();
   Clock::time_point wall = Clock::now();
   std::vector<Point3F> points(PhysXTerrain::LegacyVertexCount);
   std::vector<U32> tris(3 * PhysXTerrain::LegacyTriangleCount);
   PhysXTerrain::makeLegacyMesh(block, points.data(), tris.data());
   std::vector<int> indices(tris.begin(), tris.end());
   btIndexedMesh part;
   part.m_numTriangles = static_cast<int>(PhysXTerrain::LegacyTriangleCount);
   part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
   part.m_triangleIndexStride = 3 * sizeof(int);
   part.m_numVertices = static_cast<int>(points.size());
   part.m_vertexBase = reinterpret_cast<const unsigned char*>(points.data());
   part.m_vertexStride = sizeof(Point3F);
   part.m_indexType = PHY_INTEGER;
   part.m_vertexType = PHY_FLOAT;
   btTriangleIndexVertexArray array;
   array.addIndexedMesh(part, PHY_INTEGER);
   btBvhTriangleMeshShape ground(&array, true);
   btRigidBody groundBody(0, nullptr, &ground);
   const float half = 127.5f * kSquare;
   groundBody.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(kBlockOrigin + half, kBlockOrigin + half, 0)));
   groundBody.setFriction(friction);
   groundBody.setContactProcessingThreshold(kContactProcessing);
   world.addRigidBody(&groundBody);
   r.buildCpu = cpuSeconds() - cpu;
   r.buildWall = std::chrono::duration<double>(Clock::now() - wall).count();

   btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
   boxShape.setMargin(0.01f);
   btVector3 inertia;
   boxShape.calculateLocalInertia(1.0f, inertia);
   std::vector<std::unique_ptr<btRigidBody>> bodies;
   for (int i = 0; i < s.bodies; ++i) {
      const Point3F p = startOf(i, s.bodies, block);
      btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &boxShape, inertia);
      ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      ci.m_angularDamping = static_cast<btScalar>(1.0 - std::exp(-0.05));
      ci.m_linearSleepingThreshold = 0.15f;
      ci.m_angularSleepingThreshold = 0.14f;
      ci.m_friction = friction;
      bodies.push_back(std::make_unique<btRigidBody>(ci));
      bodies.back()->setContactProcessingThreshold(kContactProcessing);
      world.addRigidBody(bodies.back().get());
   }
   std::vector<btTransform> poses(bodies.size());
   for (int t = 0; t < s.steps; ++t) {
      wall = Clock::now();
      cpu = cpuSeconds();
      world.stepSimulation(1.0f / 32, 4, 1.0f / 128);
      for (size_t i = 0; i < bodies.size(); ++i)
         poses[i] = bodies[i]->getWorldTransform();
      r.cpu.push_back(cpuSeconds() - cpu);
      r.wall.push_back(std::chrono::duration<double>(Clock::now() - wall).count());
   }
   for (const btTransform& p : poses)
      r.meanLift += liftOf(block, p.getOrigin().x(), p.getOrigin().y(), p.getOrigin().z());
   r.meanLift /= static_cast<double>(poses.size());
   for (auto& b : bodies)
      world.removeRigidBody(b.get());
   world.removeRigidBody(&groundBody);
   return r;
}

Result runOurs(const Settings& s, const std::string& terrainFile) {
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
   // The block comes first, so that the world's build is timed on its own below.
   const std::string script =
      "datablock PhysXMaterialData(pxTerrainMaterial) { pxRestitution = 0; pxStaticFriction = 0.5; pxDynamicFriction = 0.5; };"
      "new TerrainBlock(Terrain) { terrainFile = \"" + terrainFile + "\"; position = \"-1024 -1024 0\"; };"
      "new PhysXWorld(BenchWorld) {};";
   Con::evaluate(script.c_str(), false, "bench");
   PhysXWorld* world = PhysXWorld::getWorld(true);
   auto* block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   Result r;
   if (!world || !block) {
      std::fprintf(stderr, "terrainCollidersBench: the world or the terrain was not made\n");
      std::exit(1);
   }
   double cpu = cpuSeconds();
   Clock::time_point wall = Clock::now();
   world->addTerrain();
   r.buildCpu = cpuSeconds() - cpu;
   r.buildWall = std::chrono::duration<double>(Clock::now() - wall).count();

   std::vector<NxActor*> bodies;
   NxBoxShapeDesc box;
   box.dimensions.set(0.5f, 0.5f, 0.5f);
   NxBodyDesc body;
   body.mass = 1;
   for (int i = 0; i < s.bodies; ++i) {
      const Point3F p = startOf(i, s.bodies, *block);
      NxActorDesc desc;
      desc.shapes.push_back(&box);
      desc.body = &body;
      desc.globalPose.t.set(p.x, p.y, p.z);
      PhysXActorRefPtr ref = world->addActor(desc);
      bodies.push_back(ref && ref->active ? ref->actor : nullptr);
   }
   std::vector<NxMat34> poses(bodies.size());
   for (int t = 0; t < s.steps; ++t) {
      wall = Clock::now();
      cpu = cpuSeconds();
      world->simulate(PhysXWorld::StepSeconds);
      world->fetchResults();
      for (size_t i = 0; i < bodies.size(); ++i)
         if (bodies[i])
            poses[i] = bodies[i]->getGlobalPose();
      r.cpu.push_back(cpuSeconds() - cpu);
      r.wall.push_back(std::chrono::duration<double>(Clock::now() - wall).count());
   }
   for (const NxMat34& p : poses)
      r.meanLift += liftOf(*block, p.t.x, p.t.y, p.t.z);
   r.meanLift /= static_cast<double>(poses.size());
   Sim::shutdown();
   Con::shutdown();
   return r;
}

void keepBest(Result& best, const Result& r) {
   if (best.cpu.empty()) {
      best = r;
      return;
   }
   best.buildCpu = std::min(best.buildCpu, r.buildCpu);
   best.buildWall = std::min(best.buildWall, r.buildWall);
   for (size_t t = 0; t < r.cpu.size() && t < best.cpu.size(); ++t) {
      best.cpu[t] = std::min(best.cpu[t], r.cpu[t]);
      best.wall[t] = std::min(best.wall[t], r.wall[t]);
   }
}

double perStep(const std::vector<double>& v) {
   double sum = 0;
   for (double x : v)
      sum += x;
   return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

} // namespace

int main(int argc, char** argv) {
   Settings s;
   for (int i = 1; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--bodies"))
         s.bodies = std::max(1, std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--steps"))
         s.steps = std::max(1, std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--runs"))
         s.runs = std::max(1, std::atoi(argv[i + 1]));
   }
   char tmpl[] = "/tmp/terrainCollidersBench.XXXXXX";
   const char* made = mkdtemp(tmpl);
   if (!made) {
      std::fprintf(stderr, "terrainCollidersBench: no temporary folder\n");
      return 1;
   }
   const std::string dir = made;
   // Rolling hills: 40 m +- 15 m at heightScale 1/32.
   HeightMap map(256, 256);
   for (U32 y = 0; y < 256; ++y)
      for (U32 x = 0; x < 256; ++x)
         map.set(x, y, static_cast<U16>(32.0 * (40.0 + 15.0 * std::sin(x / 9.0) * std::cos(y / 13.0))));
   std::string error;
   if (!map.writePng(dir + "/hills.png", &error)) {
      std::fprintf(stderr, "terrainCollidersBench: %s\n", error.c_str());
      return 1;
   }
   const std::string header = dir + "/hills.terrain";
   std::ofstream(header) << "terrain 1\nheightMap hills.png\nsquareSize " << kSquare << "\nheightScale 0.03125\n";

   // The bare run reads its grid from a block of its own, made outside any world.
   Result bestOurs, bestBare;
   for (int run = 0; run < s.runs; ++run) {
      keepBest(bestOurs, runOurs(s, header));
      Con::setStdoutEnabled(false);
      Con::init();
      Sim::init();
      Con::evaluate(("new TerrainBlock(Terrain) { terrainFile = \"" + header + "\"; position = \"-1024 -1024 0\"; };").c_str(),
                    false, "bench");
      auto* block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
      if (!block) {
         std::fprintf(stderr, "terrainCollidersBench: the terrain was not made\n");
         return 1;
      }
      keepBest(bestBare, runBare(s, *block));
      Sim::shutdown();
      Con::shutdown();
   }
   std::remove(header.c_str());
   std::remove((dir + "/hills.png").c_str());
   rmdir(dir.c_str());

   std::printf("legacy terrain of %u triangles, %d boxes resting on it for %d steps of 1/32 s in 4 substeps, best of %d\n",
               PhysXTerrain::LegacyTriangleCount, s.bodies, s.steps, s.runs);
   std::printf("                 build: processor  wall clock    per step: processor  wall clock\n");
   std::printf("  ours (world):  %12.1f ms %9.1f ms   %18.3f ms %9.3f ms   mean lift %.4f m\n", bestOurs.buildCpu * 1e3,
               bestOurs.buildWall * 1e3, perStep(bestOurs.cpu) * 1e3, perStep(bestOurs.wall) * 1e3, bestOurs.meanLift);
   std::printf("  bare Bullet:   %12.1f ms %9.1f ms   %18.3f ms %9.3f ms   mean lift %.4f m\n", bestBare.buildCpu * 1e3,
               bestBare.buildWall * 1e3, perStep(bestBare.cpu) * 1e3, perStep(bestBare.wall) * 1e3, bestBare.meanLift);
   if (bestBare.buildCpu > 0 && perStep(bestBare.cpu) > 0)
      std::printf("  ratio ours/bare: build %.2f processor, %.2f wall (goal: at most 2); steps %.2f processor, %.2f wall "
                  "(goal: at most 1.10)\n",
                  bestOurs.buildCpu / bestBare.buildCpu, bestOurs.buildWall / bestBare.buildWall,
                  perStep(bestOurs.cpu) / perStep(bestBare.cpu), perStep(bestOurs.wall) / perStep(bestBare.wall));
   return 0;
}
