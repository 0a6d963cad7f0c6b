// Packets from a game server through a client's packet processing (NetConnection::receivePacket),
// read with BitStream, as a peer's packets arrive: the datablocks, ghosts of the game's shapes
// and their updates. One input is a run of packets (fuzz::forEachPiece), each a byte that says
// how many bits of its last byte are unused, then its bytes, fed in order to one fresh client of
// a server that has shapes with every added block in use. Whatever arrives, the client stands
// or drops the link with its ghosts gone, and what it made of the ghosts can be drawn.
//
// TAMBERLOCK_NET_SEEDS=<folder> makes the program write its seed corpus there instead (what the
// server sends a new client, then after changes), and exit.
#include "T3D/gameConnection.h"
#include "T3D/shapeBase.h"
#include "sim/sim.h"
#include "gfx/bitmap/gBitmap.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzPackets.h"
#include "support/netCapture.h"
#include "fuzz/fuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "netPacket", what); }

void writeTexture(const std::string& path, U8 r, U8 g, U8 b) {
   GBitmap bmp(2, 2);
   for (S32 y = 0; y < 2; ++y)
      for (S32 x = 0; x < 2; ++x)
         bmp.setColor(x, y, ColorI(r, g, b));
   bmp.writePNG(path.c_str());
}

// The server's world: two shapes of two datablocks with health, vertical moves, team colour,
// hidden meshes, a name, skins, dynamic skin layers and cloaking; a player (the client's control
// object, so its packets carry the control-object data), a spinning item, a trigger that
// follows the player, a path shape with its knot window and an advanced camera (the control
// object of the last seed session).
void buildWorld(const std::string& dir) {
   std::filesystem::copy_file(TAMBERLOCK_SHIP_SHAPE, dir + "/ship.tshape");
   writeTexture(dir + "/base.hull.png", 90, 90, 90);
   writeTexture(dir + "/paint.png", 255, 0, 0);
   writeTexture(dir + "/stripes.png", 0, 255, 0);
   const std::string script =
      "datablock StaticShapeData(ShipData) { shapeFile = \"" + dir + "/ship.tshape\"; };"
      "datablock StaticShapeData(InvShipData) { shapeFile = \"" + dir + "/ship.tshape\"; invertHiddenMeshes = true; };"
      "$pref::DynamicSkins::MaxBlendedTextures = 2;"
      "new CustomMaterial(Blend2) { texture[0] = \"" + dir + "/paint\"; };"
      "$pref::DynamicSkins::MaterialTemplate_2 = Blend2;"
      "new StaticShape(A) { dataBlock = ShipData; position = \"1 2 3\"; };"
      "new StaticShape(B) { dataBlock = InvShipData; position = \"4 5 6\"; };";
   Con::evaluate(script.c_str(), false, "world.cs");
   for (const char* n : {"A", "B"}) {
      const std::string s = std::string(n);
      const std::string calls = s + ".setMaxHealth(200); " + s + ".setHealth(50); " + s + ".setMoveToZPos(4, 1); " + s +
                                ".setTeamColor(2); " + s + ".MeshOff(Flag); " + s + ".MeshOn(Sail); " + s +
                                ".setShapeName(\"boat\"); " + s + ".setSkinName(\"blue\", \"base\"); " + s +
                                ".setSkinName(\"red\", \"blue\"); " + s + ".ResetDynamicSkin(\"base.hull\", \"" + dir +
                                "/paint\", \"Coat\"); " + s + ".AddDynamicSkinLayerTexture(\"base.hull\", \"" + dir +
                                "/stripes\", \"Coat\"); " + s + ".setCloaked(1);";
      Con::evaluate(calls.c_str(), false, "world.cs");
   }
   const std::string moving =
      "datablock PlayerData(WalkerData) { shapeFile = \"" + dir + "/ship.tshape\"; mass = 90; runForce = 4320; };"
      "new Player(P) { dataBlock = WalkerData; position = \"0 0 10\"; };"
      "P.setCollision(false); P.setMoveToZPos(12, 1); P.setGravity(0);"
      "datablock ItemData(CoinData) { shapeFile = \"" + dir + "/ship.tshape\"; };"
      "new Item(I) { dataBlock = CoinData; position = \"3 0 10\"; rotate2 = true; collideable = true; };"
      "datablock TriggerData(ZoneData) { tickPeriodMS = 64; syncPeriodMS = 96; };"
      "new Trigger(T) { dataBlock = ZoneData; polyhedron = \"0 0 0 2 0 0 0 -2 0 0 0 2\"; };"
      "T.setTarget(P, 1);"
      // A path shape with a window of knots, and an advanced camera following the player.
      "datablock PathShapeData(BoatData) { shapeFile = \"" + dir + "/ship.tshape\"; };"
      "new PathShape(S) { dataBlock = BoatData; position = \"0 5 1\"; };"
      "S.pushBack(\"4 5 1 0 0 1 0.5\", 2, \"Kink\", \"Linear\"); S.pushBack(\"8 9 1 0 0 1 0\", 3, \"Normal\", \"Spline\");"
      "S.pushFront(\"-4 5 1 0 0 1 0\", 1, \"Position Only\", \"Spline\"); S.setTarget(1.5);"
      "datablock AdvancedCameraData(FollowData) {};"
      "new AdvancedCamera(C) { dataBlock = FollowData; };"
      "C.setPlayerObject(P); C.setTargetObject(I); C.setOrbitMode(); C.setFollowTerrainMode(1);";
   Con::evaluate(moving.c_str(), false, "world.cs");
}

void writeSeeds(const std::string& folder) {
   std::filesystem::create_directories(folder);
   const char* const changes[] = {
      "A.setHealth(3); B.MeshOnAll(); B.updateMeshes(); A.UpdateDynamicSkins();",
      "A.setSkinName(\"green\", \"red\"); B.setTeamColor(4); A.setMoveToZPos(9, 2); B.setCloaked(0);",
      "A.delete(); P.setVelocity(\"1 2 3\"); I.static = true; T.setTarget(I, 0);",
      "S.popFront(); S.setState(backward); S.reset(2); C.setThirdPersonTargetMode();",
   };
   int n = 0;
   for (const char* change : changes) {
      GameConnection* c = connectLocalClient();
      if (!c)
         break;
      auto* serverEnd = static_cast<GameConnection*>(c->getRemoteConnection());
      // The last session looks through the advanced camera (its control packets), the others
      // drive the player.
      const char* control = n == 3 ? "C" : "P";
      serverEnd->setControlObject(dynamic_cast<GameBase*>(Sim::findObject(control)));
      fuzz::writeSessionSeeds(serverEnd, change, folder, n);
      ++n;
      fuzz::deleteBoth(c);
   }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   char dirTemplate[] = "/tmp/netPacketFuzzXXXXXX";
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
   fuzz::receivePieces(c, data, size, "netPacket");
   for (SimObject* o : *c)
      if (auto* s = dynamic_cast<ShapeBase*>(o)) {
         std::vector<TSShapeInstance::RenderItem> items;
         s->prepRenderImage(items);
      }
   fuzz::deleteBoth(c);
   return 0;
}
