// playersBench: what a player's tick costs. 200 players walk and jump for 10 s of 32 ms ticks
// over a height-map terrain (256 x 256 samples, 8 m squares) among 50 interiors (a building of a
// dozen brushes each), each keeping a direction for about two seconds and jumping every 1.5 s;
// they also meet each other. In the same run 200 of Bullet's kinematic character controllers
// (btKinematicCharacterController: a capsule of the player's size on a btPairCachingGhostObject)
// do the same walks and jumps on a btHeightfieldTerrainShape of the same map with the same
// interiors as triangle meshes, colliding with each other too, one stepSimulation per tick.
// It prints player ticks per second both ways and their ratio, ours / Bullet's (goal: at least
// 1), and how far the players got on average and how many ended below the ground on each side
// (both sides must really walk).
//
//   playersBench [--players N] [--seconds S] [--seed N]
#include "T3D/moveManager.h"
#include "T3D/player.h"
#include "console/console.h"
#include "interior/interiorInstance.h"
#include "scene/sceneContainer.h"
#include "sim/sim.h"
#include "terrain/heightMap.h"
#include "terrain/terrainBlock.h"

#include "support/benchWorld.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace benchWorld;

typedef std::chrono::steady_clock Clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr U32 InteriorCount = 50;
// The players' datablock, shared by both sides.
constexpr F32 Mass = 90.0f;
constexpr F32 JumpForce = 720.0f;
constexpr F32 Speed = 8.0f;
constexpr F32 StepHeight = 0.5f;
constexpr F32 SlopeDegrees = 40.0f;
constexpr F32 Gravity = -20.0f;
constexpr F32 BoxSide = 1.0f, BoxHeight = 2.0f;
// A walk keeps its direction this many ticks; a jump comes every JumpTicks.
constexpr S32 TurnTicks = 60;
constexpr S32 JumpTicks = 47;

// What one player does in one tick, the same for both sides.
struct Walk {
   F32 x = 0, y = 0;   // the world direction (the players face +y and never turn)
   bool jump = false;
};

struct Plan {
   std::vector<Point3F> start;
   // walks[tick * players + player]
   std::vector<Walk> walks;
};

Plan makePlan(U32 players, S32 ticks, const std::vector<Point3F>& buildings, U32 seed) {
   std::mt19937 rng(seed);
   std::uniform_real_distribution<F32> turn(0, 6.2831853f), dist(13, 35), unit(0, 1);
   std::uniform_int_distribution<size_t> pick(0, buildings.size() - 1);
   Plan plan;
   for (U32 i = 0; i < players; ++i) {
      // Near a building, outside it, so the walks meet walls, the door, the ramp and each other.
      const Point3F& b = buildings[pick(rng)];
      const F32 a = turn(rng), r = dist(rng);
      const F32 x = b.x + std::cos(a) * r, y = b.y + std::sin(a) * r;
      plan.start.push_back(Point3F(x, y, std::max(groundAt(x, y), b.z) + 3.0f));
   }
   plan.walks.resize(size_t(ticks) * players);
   std::vector<S32> phase(players);
   for (U32 i = 0; i < players; ++i)
      phase[i] = static_cast<S32>(unit(rng) * JumpTicks);
   Walk current;
   std::vector<Walk> now(players);
   for (S32 t = 0; t < ticks; ++t)
      for (U32 i = 0; i < players; ++i) {
         if (t % TurnTicks == 0) {
            const F32 a = turn(rng);
            // Some stand still for a while.
            const F32 s = unit(rng) < 0.1f ? 0.0f : 1.0f;
            now[i].x = std::cos(a) * s;
            now[i].y = std::sin(a) * s;
         }
         Walk w = now[i];
         w.jump = (t + phase[i]) % JumpTicks == 0;
         plan.walks[size_t(t) * players + i] = w;
      }
   return plan;
}

// How fast the player runs for a walk: as the move update turns a move into a speed.
F32 walkSpeed(const Walk& w) { return Speed * std::max(std::fabs(w.x), std::fabs(w.y)); }

struct BulletWorld {
   std::unique_ptr<btDefaultCollisionConfiguration> config;
   std::unique_ptr<btCollisionDispatcher> dispatcher;
   std::unique_ptr<btDbvtBroadphase> broadphase;
   std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
   std::unique_ptr<btDiscreteDynamicsWorld> world;
   std::unique_ptr<btGhostPairCallback> ghostCallback;
   std::vector<std::unique_ptr<btTriangleMesh>> meshes;
   std::vector<std::unique_ptr<btCollisionShape>> shapes;
   std::vector<std::unique_ptr<btCollisionObject>> statics;
   std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
   std::vector<std::unique_ptr<btKinematicCharacterController>> characters;
   std::vector<F32> heights;

   BulletWorld() {
      config = std::make_unique<btDefaultCollisionConfiguration>();
      dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
      broadphase = std::make_unique<btDbvtBroadphase>();
      ghostCallback = std::make_unique<btGhostPairCallback>();
      broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostCallback.get());
      solver = std::make_unique<btSequentialImpulseConstraintSolver>();
      world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
      world->setGravity(btVector3(0, 0, Gravity));
   }
   ~BulletWorld() {
      for (auto& c : characters)
         world->removeAction(c.get());
      for (auto& g : ghosts)
         world->removeCollisionObject(g.get());
      for (auto& o : statics)
         world->removeCollisionObject(o.get());
   }
   void addStatic(btCollisionShape* shape, const btTransform& t) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(shape);
      o->setWorldTransform(t);
      world->addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      statics.push_back(std::move(o));
   }
   void addCharacter(const Point3F& feet) {
      // A capsule as wide and as tall as the player's box.
      const F32 radius = BoxSide / 2;
      auto* capsule = new btCapsuleShapeZ(radius, BoxHeight - 2 * radius);
      shapes.emplace_back(capsule);
      auto ghost = std::make_unique<btPairCachingGhostObject>();
      ghost->setWorldTransform(btTransform(btMatrix3x3::getIdentity(), bt(feet + Point3F(0, 0, BoxHeight / 2))));
      ghost->setCollisionShape(capsule);
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      auto c = std::make_unique<btKinematicCharacterController>(ghost.get(), capsule, StepHeight, btVector3(0, 0, 1));
      c->setGravity(btVector3(0, 0, Gravity));
      c->setJumpSpeed(JumpForce / Mass);
      c->setMaxSlope(SlopeDegrees * static_cast<F32>(M_PI) / 180.0f);
      world->addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                   btBroadphaseProxy::CharacterFilter);
      world->addAction(c.get());
      ghosts.push_back(std::move(ghost));
      characters.push_back(std::move(c));
   }
};

struct Outcome {
   double seconds = 0;
   double travelled = 0;   // level distance from the start, summed
   U32 below = 0;          // ended under the ground
};

U32 argValue(int argc, char** argv, const char* name, U32 def) {
   for (int i = 1; i + 1 < argc; ++i)
      if (!std::strcmp(argv[i], name))
         return static_cast<U32>(std::atoi(argv[i + 1]));
   return def;
}

} // namespace

int main(int argc, char** argv) {
   const U32 players = std::max(1u, argValue(argc, argv, "--players", 200));
   const U32 runSeconds = std::max(1u, argValue(argc, argv, "--seconds", 10));
   const U32 seed = argValue(argc, argv, "--seed", 7);
   const S32 ticks = static_cast<S32>(runSeconds * 1000 / ProcessList::TickMs);
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
   MoveManager::init();

   // ---- the world, ours ------------------------------------------------------------------------
   std::string dir = (std::filesystem::temp_directory_path() / ("playersBench." + std::to_string(getpid()))).string();
   std::filesystem::create_directories(dir);
   std::string error;
   if (!writeWorldFiles(dir, &error)) {
      std::fprintf(stderr, "playersBench: %s\n", error.c_str());
      return 1;
   }
   std::ofstream(dir + "/walker.tshape") << "tshape 1\nnode root -1 0 0 0\nobject Body 0\n"
                                            "mesh Body -1 -0.5 -0.5 0 0.5 0.5 2\nsequence root 1 cyclic\n"
                                            "sequence run 0.5 cyclic\nsequence fall 1 cyclic\nsequence jump 0.3 once\n";

   // The buildings sit in the middle 400 m, so the walks find them.
   std::mt19937 rng(seed);
   std::uniform_real_distribution<F32> place(-200, 200), turn(0, 360);
   std::ostringstream script;
   script << "new TerrainBlock(Terrain) { terrainFile = \"" << dir << "/ground.terrain\"; position = \"" << TerrainOrigin
          << " " << TerrainOrigin << " 0\"; };\n";
   std::vector<Point3F> buildings;
   for (U32 i = 0; i < InteriorCount; ++i) {
      const F32 x = place(rng), y = place(rng);
      // Floors a little into the ground so the door is reachable from the slope.
      buildings.push_back(Point3F(x, y, groundAt(x, y) + 0.2f));
      script << "new InteriorInstance() { interiorFile = \"" << dir << "/building.brushes\"; position = \"" << x << " "
             << y << " " << buildings.back().z << "\"; rotation = \"0 0 1 " << turn(rng) << "\"; };\n";
   }
   script << "datablock PlayerData(Walker) { shapeFile = \"" << dir << "/walker.tshape\"; mass = " << Mass
          << "; runForce = 4320; maxForwardSpeed = " << Speed << "; maxBackwardSpeed = " << Speed
          << "; maxSideSpeed = " << Speed << "; jumpForce = " << JumpForce
          << "; jumpDelay = 15; minJumpSpeed = 20; maxJumpSpeed = 30; boundingBox = \"" << BoxSide << " " << BoxSide
          << " " << BoxHeight << "\"; maxStepHeight = " << StepHeight << "; runSurfaceAngle = " << SlopeDegrees
          << "; jumpSurfaceAngle = 80; minImpactSpeed = 45; };\n";
   Con::evaluate(script.str().c_str(), false, "playersBench.cs");
   if (gServerContainer.getObjectCount() != 1 + InteriorCount) {
      std::fprintf(stderr, "playersBench: the world has %u objects, not %u\n", gServerContainer.getObjectCount(),
                   1 + InteriorCount);
      return 1;
   }
   const Plan plan = makePlan(players, ticks, buildings, seed + 1);

   // ---- the same world in Bullet -----------------------------------------------------------------
   BulletWorld bw;
   U64 triangles = 0;
   btBvhTriangleMeshShape* buildingShape = nullptr;
   std::vector<SceneObject*> all;
   gServerContainer.findObjects(~0u, all);
   for (SceneObject* o : all) {
      if (auto* t = dynamic_cast<TerrainBlock*>(o)) {
         btTransform at;
         btHeightfieldTerrainShape* hf = terrainShape(t->getFile(), TerrainOrigin, TerrainOrigin, bw.heights, &at);
         bw.shapes.emplace_back(hf);
         bw.addStatic(hf, at);
         triangles += t->getFile()->getTriangleCount();
      } else if (auto* in = dynamic_cast<InteriorInstance*>(o)) {
         const Interior* level = in->getDetailLevel(0);
         if (!buildingShape) {
            bw.meshes.emplace_back(interiorMesh(level));
            buildingShape = new btBvhTriangleMeshShape(bw.meshes.back().get(), true);
            bw.shapes.emplace_back(buildingShape);
         }
         bw.addStatic(buildingShape, btFrom(in->getTransform()));
         triangles += level->getTriangleCount();
      }
   }

   // ---- our players --------------------------------------------------------------------------------
   std::vector<Player*> ours;
   {
      std::ostringstream add;
      for (U32 i = 0; i < players; ++i)
         add << "new Player(BenchPlayer" << i << ") { dataBlock = Walker; position = \"" << plan.start[i].x << " "
             << plan.start[i].y << " " << plan.start[i].z << "\"; };\n";
      Con::evaluate(add.str().c_str(), false, "playersBench.cs");
      for (U32 i = 0; i < players; ++i) {
         auto* p = dynamic_cast<Player*>(Sim::findObject(("BenchPlayer" + std::to_string(i)).c_str()));
         if (!p) {
            std::fprintf(stderr, "playersBench: player %u was not made\n", i);
            return 1;
         }
         ours.push_back(p);
      }
   }
   Outcome ourRun;
   {
      Move m = NullMove;
      const Clock::time_point t0 = Clock::now();
      for (S32 t = 0; t < ticks; ++t)
         for (U32 i = 0; i < players; ++i) {
            const Walk& w = plan.walks[size_t(t) * players + i];
            m.x = w.x;
            m.y = w.y;
            m.trigger[2] = w.jump;
            ours[i]->processTick(&m);
         }
      ourRun.seconds = seconds(Clock::now() - t0);
   }
   for (U32 i = 0; i < players; ++i) {
      const Point3F at = ours[i]->getPosition();
      ourRun.travelled += std::hypot(at.x - plan.start[i].x, at.y - plan.start[i].y);
      ourRun.below += at.z < groundAt(at.x, at.y) - 3.0f;
   }

   // ---- Bullet's characters ------------------------------------------------------------------------
   for (U32 i = 0; i < players; ++i)
      bw.addCharacter(plan.start[i]);
   Outcome theirRun;
   {
      const F32 dt = ProcessList::TickSec;
      const Clock::time_point t0 = Clock::now();
      for (S32 t = 0; t < ticks; ++t) {
         for (U32 i = 0; i < players; ++i) {
            const Walk& w = plan.walks[size_t(t) * players + i];
            btKinematicCharacterController* c = bw.characters[i].get();
            c->setWalkDirection(btVector3(w.x, w.y, 0) * (walkSpeed(w) / std::max(1e-6f, std::hypot(w.x, w.y)) * dt));
            if (w.jump && c->canJump())
               c->jump();
         }
         bw.world->stepSimulation(dt, 0);
      }
      theirRun.seconds = seconds(Clock::now() - t0);
   }
   for (U32 i = 0; i < players; ++i) {
      const btVector3 c = bw.ghosts[i]->getWorldTransform().getOrigin();
      const F32 x = c.x(), y = c.y(), z = c.z() - BoxHeight / 2;
      theirRun.travelled += std::hypot(x - plan.start[i].x, y - plan.start[i].y);
      theirRun.below += z < groundAt(x, y) - 3.0f;
   }

   const double playerTicks = double(players) * ticks;
   const double ourRate = playerTicks / ourRun.seconds, theirRate = playerTicks / theirRun.seconds;
   std::printf("playersBench: %u players, %d ticks (%u s), terrain + %u interiors, %llu triangles\n", players, ticks,
               runSeconds, InteriorCount, static_cast<unsigned long long>(triangles));
   std::printf("  ours    %10.0f player ticks/s   mean distance %6.1f m   below the ground %u\n", ourRate,
               ourRun.travelled / players, ourRun.below);
   std::printf("  Bullet  %10.0f player ticks/s   mean distance %6.1f m   below the ground %u\n", theirRate,
               theirRun.travelled / players, theirRun.below);
   std::printf("  ratio ours / Bullet's: %.2f (goal: at least 1)\n", ourRate / theirRate);

   for (Player* p : ours)
      p->deleteObject();
   Sim::shutdown();
   Con::shutdown();
   std::filesystem::remove_all(dir);
   return 0;
}
