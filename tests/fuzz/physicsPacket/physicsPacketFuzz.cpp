// Packets from a game server with a physics world through a client's packet processing
// (NetConnection::receivePacket): the physics datablocks (materials, actors, ball and hinge
// joints), the world's ghost, physics actors and the joints between them, and their updates.
// One input is a run of packets (fuzz::forEachPiece), each a byte that says how many bits of its
// last byte are unused, then its bytes, fed in order to one fresh client; then both worlds
// connect their joints (startPhysX). Whatever arrives, the client stands or drops the link with
// its ghosts gone, and no joint of a ghost holds an SDK joint (the client shares the server's
// process, so it simulates nothing).
//
// TAMBERLOCK_NET_SEEDS=<folder> makes the program write its seed corpus there instead (what the
// server sends a new client, then after changes), and exit.
#include "T3D/gameConnection.h"
#include "sim/netConnection.h"
#include "source/physics/physXJoint.h"
#include "source/physics/physXWorld.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzPackets.h"
#include "fuzz/fuzzSupport.h"
#include "support/netCapture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "physicsPacket", what); }

// The server's world: a physics world, two crates on actor ids, a hinge and a breakable ball joint.
void buildWorld(const std::string& dir) {
   std::ofstream(dir + "/crate.tshape") << "tshape 1\nnode root -1 0 0 0\nnode top 0 0 0 1\nmaterial base\nobject Box 0\n"
                                           "mesh 0 0 -0.5 -0.5 0 0.5 0.5 1\n";
   const std::string script =
      "datablock PhysXMaterialData(pxWood) { pxRestitution = 0.1; pxStaticFriction = 0.6; pxDynamicFriction = 0.5; };"
      "datablock PhysXActorData(CrateData) { shapeFile = \"" + dir + "/crate.tshape\"; mass = 10; materialBlock = pxWood; };"
      "datablock PhysXRevoluteJointData(Hinge) { pxJointAxis = \"0 0 1\"; pxLowLimit = -0.2; pxHighLimit = 0.4; };"
      "datablock PhysXSphericalJointData(Ball) { pxBreakable = true; pxMaxForce = 500; pxMaxTorque = 50; };"
      "new PhysXWorld(World) {};"
      "new PhysXActor(CrateA) { dataBlock = CrateData; position = \"0 0 5\"; actorID = 1; };"
      "new PhysXActor(CrateB) { dataBlock = CrateData; position = \"0 0 3.5\"; actorID = 2; };"
      "new PhysXJoint(Top) { dataBlock = Ball; Actor0 = 1; Actor1 = -1; Actor0Node = \"top\"; GlobalAnchor = \"0 0 6\"; };"
      "new PhysXJoint(Side) { dataBlock = Hinge; Actor0 = 2; Actor1 = 1; Actor0Node = \"top\"; Actor1Node = \"root\"; };"
      "startPhysX();";
   Con::evaluate(script.c_str(), false, "world.cs");
}

void writeSeeds(const std::string& folder) {
   std::filesystem::create_directories(folder);
   const char* const changes[] = {
      "Side.Actor0 = 1; Side.Actor1 = 2; Side.Actor0Node = \"root\";",
      "CrateB.delete();",
   };
   int n = 0;
   for (const char* change : changes) {
      GameConnection* c = connectLocalClient();
      if (!c)
         break;
      NetConnection* serverEnd = c->getRemoteConnection();
      fuzz::writeSessionSeeds(serverEnd, change, folder, n);
      ++n;
      fuzz::deleteBoth(c);
   }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   char dirTemplate[] = "/tmp/physicsPacketFuzzXXXXXX";
   const char* dir = ::mkdtemp(dirTemplate);
   if (!dir)
      std::abort();
   buildWorld(dir);
   if (const char* seeds = std::getenv("TAMBERLOCK_NET_SEEDS")) {
      writeSeeds(seeds);
      std::filesystem::remove_all(dir);
      std::exit(0);
   }
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   GameConnection* c = connectLocalClient();
   check(c != nullptr, "no client could connect");
   fuzz::receivePieces(c, data, size, "physicsPacket");
   PhysXWorld::startPhysX();
   for (SimObject* o : *c)
      if (auto* j = dynamic_cast<PhysXJoint*>(o))
         check(j->getJoint() == nullptr, "a ghost joint made an SDK joint in a client that shares the server");
   fuzz::deleteBoth(c);
   return 0;
}
