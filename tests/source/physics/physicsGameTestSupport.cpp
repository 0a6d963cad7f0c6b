/*
 * Sets up small games for physics tests and moves them forward in time. SetUp writes shape files
 * to a temporary folder and then declares the datablocks that point at them, so it has to run
 * before a world or actor is made. Objects are created by script and then found again by name, the
 * way a mission would make them. Time moves in two separate ways: ticks runs the game loop with
 * its network traffic, while stepWorld drives the physics scene alone and needs no startPhysX.
 */
#include "physicsGameTestSupport.h"

#include "T3D/gameProcess.h"
#include "core/iTickable.h"
#include "sim/netConnection.h"
#include "sim/sim.h"
#include "ts/tsShape.h"
#include "sdk/physics/nxPhysics.h"
#include "ts/tsShapeInstance.h"

#include <cstdio>

namespace {
// Two boxes as triangle meshes of the collision detail, stacked: the hull shape's two hulls.
std::string cubeTriangles(const char* object, F32 z0, F32 z1) {
   std::string s = std::string("trimesh ") + object + " 1 -1\n";
   char line[96];
   for (int i = 0; i < 8; ++i) {
      // The bits of i choose the corner: bit 0 the x side, bit 1 the y side, bit 2 the height.
      // Corner 5, for example, is (0.5, -0.5, z1).
      std::snprintf(line, sizeof line, "v %g %g %g\n", i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? z1 : z0);
      s += line;
   }
   // Two triangles a side, in the order bottom, top, then the four walls. Each is wound
   // counter-clockwise seen from outside, so changed corners must keep that direction.
   const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
   for (const auto& f : faces) {
      std::snprintf(line, sizeof line, "t %d %d %d\n", f[0], f[1], f[2]);
      s += line;
   }
   return s;
}
} // namespace

std::string boxShape(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1) {
   char buf[256];
   // Six numbers printed with %g stay well inside the buffer, but longer fixed text would be cut
   // off silently.
   std::snprintf(buf, sizeof buf, "tshape 1\nnode root -1 0 0 0\nmaterial base\nobject Body 0\nmesh 0 0 %g %g %g %g %g %g\n",
                 x0, y0, z0, x1, y1, z1);
   return buf;
}

void PhysicsGameTest::SetUp() {
   EngineTest::SetUp();
   dir = makeTempDir();
   // The crate's origin is in the middle of its underside, so one placed at z = 0 stands on the
   // ground shape, whose top is at 0.
   writeFile(dir + "/crate.tshape", boxShape(-0.5f, -0.5f, 0, 0.5f, 0.5f, 1));
   // This box has a corner at its origin and three different sides, so a mixed-up axis or a
   // wrongly assumed centre shows.
   writeFile(dir + "/odd.tshape", boxShape(0, 0, 0, 2, 4, 6));
   writeFile(dir + "/ground.tshape", boxShape(-20, -20, -1, 20, 20, 0));
   writeFile(dir + "/hulls.tshape", "tshape 1\nnode root -1 0 0 0\nmaterial base\nobject Body 0\nobject ColA 0\n"
                                    "object ColB 0\ndetail detail64 64\ndetail Collision-1 -1\n"
                                    "mesh 0 0 -0.5 -0.5 0 0.5 0.5 1\n" +
                                       cubeTriangles("ColA", 0, 0.5f) + cubeTriangles("ColB", 0.5f, 1));
   // The materials come first because the actor datablocks after them refer to them by name.
   run("datablock PhysXMaterialData(pxWood) { pxRestitution = 0.1; pxStaticFriction = 0.6; pxDynamicFriction = 0.5; };"
       "datablock PhysXMaterialData(pxRubber) { pxRestitution = 0.8; pxStaticFriction = 0.9; pxDynamicFriction = 0.8; };"
       "datablock PhysXActorData(CrateData) { shapeFile = \"" + dir + "/crate.tshape\"; mass = 10; materialBlock = pxWood; };"
       "datablock PhysXActorData(BallData) { shapeFile = \"" + dir + "/crate.tshape\"; pxShape = \"sphere\"; pxRadius = 0.5;"
       "   mass = 2; materialBlock = pxRubber; };"
       "datablock PhysXActorData(GroundData) { shapeFile = \"" + dir + "/ground.tshape\"; pxKinematicBody = true; mass = 1;"
       "   materialBlock = pxWood; };"
       "datablock PhysXActorData(HullData) { shapeFile = \"" + dir + "/hulls.tshape\"; pxShape = \"trimesh\"; mass = 4; };");
}

// A failed assertion only leaves this method, not the calling test. server then stays null, and
// ghostOf answers with nullptr.
void PhysicsGameTest::connect() {
   run("new GameConnection(ServerConnection);");
   client = dynamic_cast<GameConnection*>(Sim::findObject("ServerConnection"));
   ASSERT_NE(client, nullptr);
   server = client->connectLocal();
   ASSERT_NE(server, nullptr);
}

void PhysicsGameTest::TearDown() {
   // Walks a copy, since deleting a connection can change the list being read. The check passes
   // over connections that are already removed.
   for (NetConnection* c : std::vector<NetConnection*>(NetConnection::getConnections()))
      if (c->isProperlyAdded() && !c->isRemoved())
         c->deleteObject();
   EngineTest::TearDown();
   // The caches are emptied after the base teardown, so the next test starts without shapes loaded
   // by this one.
   TSShapeInstance::clearBuiltMaterials();
   TSShape::purgeCache();
}

PhysXWorld* PhysicsGameTest::makeWorld(bool errorReport) {
   run(std::string("new PhysXWorld(World) { errorReport = ") + (errorReport ? "1" : "0") + "; };");
   return dynamic_cast<PhysXWorld*>(Sim::findObject("World"));
}

PhysXActor* PhysicsGameTest::makeActor(const char* name, const char* dataBlock, const char* position, S32 actorId) {
   run(std::string("new PhysXActor(") + name + ") { dataBlock = " + dataBlock + "; position = \"" + position +
       "\"; actorID = " + std::to_string(actorId) + "; };");
   return dynamic_cast<PhysXActor*>(Sim::findObject(name));
}

void PhysicsGameTest::ticks(int n) {
   for (int i = 0; i < n; ++i) {
      ITickable::advanceTickables(ProcessList::TickMs);
      ProcessList::getServer()->advanceTime(ProcessList::TickMs);
      ProcessList::getClient()->advanceTime(ProcessList::TickMs);
      // Packets go last, so they carry what both sides did in this tick.
      NetConnection::processAll();
   }
}

void stepWorld(PhysXWorld* world, F32 seconds) {
   // A part of a step counts as a whole one, and zero seconds runs none.
   for (F32 t = 0; t < seconds; t += PhysXWorld::StepSeconds) {
      world->simulate(PhysXWorld::StepSeconds);
      world->fetchResults();
   }
}

namespace {
NxActor* dropShape(PhysXWorld* world, const Point3F& pos, NxShapeDesc& shape) {
   // The descriptors hold pointers to this local body and the caller's shape, so both must live
   // until addActor returns.
   NxBodyDesc body;
   body.mass = 1;
   NxActorDesc desc;
   desc.shapes.push_back(&shape);
   desc.body = &body;
   desc.globalPose.t.set(pos.x, pos.y, pos.z);
   PhysXActorRefPtr ref = world->addActor(desc);
   // A refused actor comes back as an inactive reference, which callers see as nullptr.
   return ref && ref->active ? ref->actor : nullptr;
}
} // namespace

NxActor* dropBox(PhysXWorld* world, const Point3F& pos, const Point3F& half) {
   NxBoxShapeDesc box;
   box.dimensions.set(half.x, half.y, half.z);
   return dropShape(world, pos, box);
}

NxActor* dropSphere(PhysXWorld* world, const Point3F& pos, F32 radius) {
   NxSphereShapeDesc sphere;
   sphere.radius = radius;
   return dropShape(world, pos, sphere);
}
