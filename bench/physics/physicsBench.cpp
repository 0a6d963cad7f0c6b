// physicsBench: what the physics world costs over bare Bullet. 1,000 boxes (by default) fall into
// a pile on a ground slab for 10 s of game ticks (320 ticks of 32 ms): once through the game, as a
// mission has it (a PhysXWorld with a static ground and PhysXActors made by script, each
// tick the world's step and the actors' processTick copying their body's pose), once in a bare
// btDiscreteDynamicsWorld with the same shapes, masses, materials, damping, sleep thresholds,
// solver iterations and steps (1/32 s in four substeps), reading every body's transform each
// step. It prints the processor time (all threads) and the wall-clock time per tick both ways and
// their ratios (goal: at most 1.1), each tick's best of five runs, and the mean height of the pile
// each way as a check that both did the same kind of work.
//
//   physicsBench [--boxes N] [--ticks N] [--runs N] [--only ours|bare]
#include "T3D/gameProcess.h"
#include "console/console.h"
#include "core/iTickable.h"
#include "sim/sim.h"
#include "sdk/physics/nxPhysics.h"
#include "source/physics/physXActor.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

struct Settings {
   int boxes = 1000;
   int ticks = 320;
   int runs = 5;
   std::string only;   // "ours" or "bare": one side alone (for a profiler)
};

// The pile's layout: columns of boxes in a square, a little apart, each box 1 m a side.
btVector3 startOf(int i, int boxes) {
   const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(boxes / 10.0))));
   const int column = i % (side * side), level = i / (side * side);
   const float x = (column % side - side / 2) * 1.1f + 0.05f * (level % 3);
   const float y = (column / side - side / 2) * 1.1f + 0.04f * (level % 2);
   return btVector3(x, y, 0.6f + 1.15f * level);
}

// The same values the SDK gives its bodies (see sdk/physics): the material pxBench (friction 0.25,
// restitution 0.0625, combined by average), angular damping 0.05 as exp(-0.05 t), the sleep
// speeds, four solver iterations, bounces above 2 m/s, the box margin of a skin width of 0.01,
// contacts that push from 1 mm apart. Bullet multiplies two bodies' values, so each body takes the
// square root (the values are squares of exact binary fractions, so the pair's value is exact).
// The two piles are the same kind of pile, not the same bits: the world places each body after
// making it, which orders Bullet's broadphase differently.
constexpr float kFriction = 0.25f, kRestitution = 0.0625f, kGravity = -20.0f;
constexpr float kContactProcessing = 0.001f;

// Per tick of one run: the processor time (every thread of the process: ours steps on the SDK's
// thread) and the wall-clock time.
struct Result {
   std::vector<double> cpu, wall;
   double meanHeight = 0;
};

// The processor time of the whole process: on a shared machine the wall clock also counts the
// time other programs hold the cores, the processor time only the work done.
double cpuSeconds() {
   timespec ts;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
   return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Result runBare(const Settings& s) {
   btDefaultCollisionConfiguration config;
   btCollisionDispatcher dispatcher(&config);
   btDbvtBroadphase broadphase;
   btSequentialImpulseConstraintSolver solver;
   btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
   world.setGravity(btVector3(0, 0, kGravity));
   world.getSolverInfo().m_numIterations = 4;
   world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;

   const float friction = std::sqrt(kFriction), restitution = std::sqrt(kRestitution);
   btBoxShape groundShape(btVector3(40, 40, 0.5f));
   groundShape.setMargin(0.01f);
   btRigidBody ground(0, nullptr, &groundShape);
   ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -0.5f)));
   ground.setFriction(friction);
   ground.setRestitution(restitution);
   ground.setContactProcessingThreshold(kContactProcessing);
   world.addRigidBody(&ground);

   btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
   boxShape.setMargin(0.01f);
   btVector3 inertia;
   boxShape.calculateLocalInertia(1.0f, inertia);
   std::vector<std::unique_ptr<btRigidBody>> bodies;
   for (int i = 0; i < s.boxes; ++i) {
      btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &boxShape, inertia);
      ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), startOf(i, s.boxes) + btVector3(0, 0, 0.5f));
      ci.m_angularDamping = static_cast<btScalar>(1.0 - std::exp(-0.05));
      ci.m_linearSleepingThreshold = 0.15f;
      ci.m_angularSleepingThreshold = 0.14f;
      ci.m_friction = friction;
      ci.m_restitution = restitution;
      bodies.push_back(std::make_unique<btRigidBody>(ci));
      bodies.back()->setContactProcessingThreshold(kContactProcessing);
      world.addRigidBody(bodies.back().get());
   }
   std::vector<btTransform> poses(bodies.size());
   Result r;
   for (int t = 0; t < s.ticks; ++t) {
      const Clock::time_point wall = Clock::now();
      const double cpu = cpuSeconds();
      world.stepSimulation(1.0f / 32, 4, 1.0f / 128);
      for (size_t i = 0; i < bodies.size(); ++i)
         poses[i] = bodies[i]->getWorldTransform();
      r.cpu.push_back(cpuSeconds() - cpu);
      r.wall.push_back(std::chrono::duration<double>(Clock::now() - wall).count());
   }
   for (const btTransform& p : poses)
      r.meanHeight += p.getOrigin().z() - 0.5f;
   r.meanHeight /= static_cast<double>(poses.size());
   for (auto& b : bodies)
      world.removeRigidBody(b.get());
   world.removeRigidBody(&ground);
   return r;
}

Result runOurs(const Settings& s, const std::string& dir) {
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
   const std::string script =
      "datablock PhysXMaterialData(pxBench) { pxRestitution = 0.0625; pxStaticFriction = 0.25; pxDynamicFriction = 0.25; };"
      "datablock PhysXActorData(BenchBox) { shapeFile = \"" + dir + "/box.tshape\"; mass = 1; materialBlock = pxBench; };"
      "new PhysXWorld(BenchWorld) {};";
   Con::evaluate(script.c_str(), false, "bench");
   // The ground is static, as a mission's terrain is: an actor without a body, made in the world.
   PhysXWorld* world = PhysXWorld::getWorld(true);
   auto* material = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxBench"));
   NxBoxShapeDesc groundBox;
   groundBox.dimensions.set(40, 40, 0.5f);
   groundBox.localPose.t.set(0, 0, -0.5f);
   groundBox.materialIndex = static_cast<NxMaterialIndex>(material->getMaterialIndex(true));
   NxActorDesc groundDesc;
   groundDesc.shapes.push_back(&groundBox);
   PhysXActorRefPtr ground = world->addActor(groundDesc);
   std::vector<PhysXActor*> actors;
   for (int i = 0; i < s.boxes; ++i) {
      const btVector3 p = startOf(i, s.boxes);
      char line[160];
      std::snprintf(line, sizeof line, "new PhysXActor(Box%d) { dataBlock = BenchBox; position = \"%.9g %.9g %.9g\"; };", i,
                    p.x(), p.y(), p.z());
      Con::evaluate(line, false, "bench");
      actors.push_back(dynamic_cast<PhysXActor*>(Sim::findObject(("Box" + std::to_string(i)).c_str())));
   }
   Con::evaluate("startPhysX();", false, "bench");
   // The world's first tick only starts a step (timed with the one after it): one more tick gives
   // as many steps as the bare run.
   Result r;
   for (int t = 0; t <= s.ticks; ++t) {
      const Clock::time_point wall = Clock::now();
      const double cpu = cpuSeconds();
      ITickable::advanceTickables(ProcessList::TickMs);
      ProcessList::getServer()->advanceTime(ProcessList::TickMs);
      const double cpuTick = cpuSeconds() - cpu;
      const double wallTick = std::chrono::duration<double>(Clock::now() - wall).count();
      if (t == 0) {
         r.cpu.push_back(cpuTick);
         r.wall.push_back(wallTick);
      } else {
         r.cpu.back() += t == 1 ? cpuTick : 0;
         r.wall.back() += t == 1 ? wallTick : 0;
         if (t > 1) {
            r.cpu.push_back(cpuTick);
            r.wall.push_back(wallTick);
         }
      }
   }
   for (PhysXActor* a : actors)
      r.meanHeight += a->getPosition().z;
   r.meanHeight /= static_cast<double>(actors.size());
   Sim::shutdown();
   Con::shutdown();
   return r;
}

} // namespace

int main(int argc, char** argv) {
   Settings s;
   for (int i = 1; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--boxes"))
         s.boxes = std::max(1, std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--ticks"))
         s.ticks = std::max(1, std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--runs"))
         s.runs = std::max(1, std::atoi(argv[i + 1]));
      else if (!std::strcmp(argv[i], "--only"))
         s.only = argv[i + 1];
   }
   char tmpl[] = "/tmp/physicsBench.XXXXXX";
   const char* made = mkdtemp(tmpl);
   if (!made) {
      std::fprintf(stderr, "physicsBench: no temporary folder\n");
      return 1;
   }
   const std::string dir = made;
   std::ofstream(dir + "/box.tshape") << "tshape 1\nnode root -1 0 0 0\nmaterial base\nobject Box 0\n"
                                         "mesh 0 0 -0.5 -0.5 0 0.5 0.5 1\n";

   // Every run does the same work tick by tick (the steps repeat bit for bit), so each tick's
   // best over the runs is its cost without the other programs of a shared machine in the way.
   Result bestOurs, bestBare;
   auto keepBest = [](Result& best, const Result& r) {
      if (best.cpu.empty()) {
         best = r;
         return;
      }
      for (size_t t = 0; t < r.cpu.size() && t < best.cpu.size(); ++t) {
         best.cpu[t] = std::min(best.cpu[t], r.cpu[t]);
         best.wall[t] = std::min(best.wall[t], r.wall[t]);
      }
   };
   auto perTick = [](const std::vector<double>& v) {
      double sum = 0;
      for (double x : v)
         sum += x;
      return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
   };
   for (int run = 0; run < s.runs; ++run) {
      if (s.only != "ours")
         keepBest(bestBare, runBare(s));
      if (s.only != "bare")
         keepBest(bestOurs, runOurs(s, dir));
   }
   std::remove((dir + "/box.tshape").c_str());
   rmdir(dir.c_str());

   std::printf("%d boxes falling into a pile, %d ticks of 1/32 s in 4 substeps, best of %d\n", s.boxes, s.ticks, s.runs);
   const double oursCpu = perTick(bestOurs.cpu), oursWall = perTick(bestOurs.wall);
   const double bareCpu = perTick(bestBare.cpu), bareWall = perTick(bestBare.wall);
   std::printf("                                   processor    wall clock   (per tick, each tick's best)\n");
   std::printf("  ours (PhysXWorld + PhysXActors): %7.3f ms   %7.3f ms   pile's mean height %.6f m\n", oursCpu * 1e3,
               oursWall * 1e3, bestOurs.meanHeight);
   std::printf("  bare Bullet:                     %7.3f ms   %7.3f ms   pile's mean height %.6f m\n", bareCpu * 1e3,
               bareWall * 1e3, bestBare.meanHeight);
   if (bareCpu > 0 && bareWall > 0)
      std::printf("  ratio ours/bare: %.2f processor, %.2f wall clock (goal: at most 1.10)\n", oursCpu / bareCpu,
                  oursWall / bareWall);
   return 0;
}
