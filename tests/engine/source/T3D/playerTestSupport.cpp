/*
 * Builds the world that player tests run in and moves players through it. Shapes, terrain and
 * interiors are written as text or terrain files into one temporary directory, then loaded by
 * script that names those files, so each file must exist before its script runs. Set-up makes the
 * walker datablock and both ends of a local connection, after which a test adds ground and
 * players. Players are then ticked directly with a given move, or the whole local game is advanced
 * a frame at a time.
 */
#include "playerTestSupport.h"

#include "engine/source/worldTestSupport.h"
#include "interior/interiorResource.h"
#include "scene/sceneContainer.h"
#include "sim/sim.h"
#include "terrain/terrainFile.h"
#include "ts/tsShape.h"

#include <algorithm>
#include <cmath>
#include <sstream>

const char* const kWalkerShape = R"(tshape 1
node root -1 0 0 0
node eye 0 0 0.1 1.8
object Body 0
mesh Body -1 -0.5 -0.5 0 0.5 0.5 2
sequence root 1 cyclic
sequence run 0.5 cyclic
sequence back 0.5 cyclic
sequence side 0.5 cyclic
sequence fall 1 cyclic
sequence jump 0.3 once
sequence standjump 0.3 once
sequence land 0.2 once
sequence fly 1 cyclic
sequence swim 1 cyclic
)";

// Starts from the neutral move, so whatever is not set here stays at rest; trigger 2 is the jump.
Move walkMove(F32 x, F32 y, bool jump) {
   Move m = NullMove;
   m.x = x;
   m.y = y;
   m.trigger[2] = jump;
   return m;
}

namespace {
// Each pair is a face's outward normal and a point on its plane.
std::string brush(const std::vector<std::pair<Point3F, Point3F>>& faces) {
   std::string s = "{\n";
   for (const auto& [n, p] : faces)
      s += brushFace(n, p);
   return s + "}\n";
}
} // namespace

// `a` must be the low corner and `b` the high one: the three negative faces pass through `a`, the
// three positive ones through `b`.
std::string boxBrush(const Point3F& a, const Point3F& b) {
   return brush({{Point3F(-1, 0, 0), a}, {Point3F(1, 0, 0), b}, {Point3F(0, -1, 0), a},
                 {Point3F(0, 1, 0), b}, {Point3F(0, 0, -1), a}, {Point3F(0, 0, 1), b}});
}

std::string rampBrush(const Point3F& a, const Point3F& b) {
   // Bottom, back wall, two sides and the sloped top through the front edge and the back's top.
   const Point3F slope(0.0f, -(b.z - a.z), b.y - a.y);
   return brush({{Point3F(-1, 0, 0), a}, {Point3F(1, 0, 0), b}, {Point3F(0, 1, 0), b},
                 {Point3F(0, 0, -1), a}, {slope, a}});
}

void PlayerWorldTest::SetUp() {
   EngineTest::SetUp();
   MoveManager::init();
   dir = makeTempDir();
   writeFile(dir + "/walker.tshape", kWalkerShape);
   EngineTest::run("datablock PlayerData(Walker) { shapeFile = \"" + dir + "/walker.tshape\"; mass = 90;"
                   " runForce = 4320; maxForwardSpeed = 8; maxBackwardSpeed = 4; maxSideSpeed = 6;"
                   " jumpForce = 720; jumpDelay = 15; minJumpSpeed = 20; maxJumpSpeed = 30;"
                   " boundingBox = \"1 1 2\"; maxStepHeight = 0.5; runSurfaceAngle = 40; jumpSurfaceAngle = 80;"
                   " minImpactSpeed = 45; cameraMaxDist = 4; };");
   ASSERT_NE(Sim::findObject("Walker"), nullptr);
   client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   server = client->connectLocal();
   ASSERT_NE(server, nullptr);
}

void PlayerWorldTest::TearDown() {
   // Iterates over a copy, so deleting connections cannot disturb the loop, and skips those
   // already removed.
   for (NetConnection* c : std::vector<NetConnection*>(NetConnection::getConnections()))
      if (c->isProperlyAdded() && !c->isRemoved())
         c->deleteObject();
   TSShape::purgeCache();
   EngineTest::TearDown();
   TerrainFile::purgeCache();
   InteriorResource::purgeCache();
}

void PlayerWorldTest::addFlatGround(F32 height) {
   // 1000 height units at 0.01 m: the ground 10 m above the block's origin.
   std::string t = writeTerrain(dir, "flat", "squareSize 8\nheightScale 0.01\n", [](U32, U32) { return U16(1000); });
   std::ostringstream s;
   // Lowering the block by those 10 m leaves the ground at `height`: for 3, the origin is at -7.
   s << "new TerrainBlock(Ground) { terrainFile = \"" << t << "\"; position = \"-1024 -1024 " << (height - 10.0f)
     << "\"; };";
   EngineTest::run(s.str());
   ASSERT_NE(Sim::findObject("Ground"), nullptr);
}

F32 PlayerWorldTest::addSlopedGround(F32 startY, F32 degrees) {
   const F32 heightScale = 0.02f;
   // Rounded to whole height units per 8 m sample, so the angle shifts slightly: 30 degrees gives
   // 231 units, which is about 30.01 degrees.
   const U16 units = static_cast<U16>(std::lround(8.0f * std::tan(degrees * static_cast<F32>(M_PI) / 180.0f) / heightScale));
   // Truncated to a sample index, so the rise can begin up to 8 m early: a `startY` of 20 gives
   // sample 130, at world y 16. `startY` must not be below -1024, as the index is unsigned.
   const U32 start = static_cast<U32>((startY + 1024.0f) / 8.0f);
   // The file name carries both the step and the start, so different slopes get different files.
   // Heights are capped at 65535 units rather than wrapping round to low ground.
   std::string t = writeTerrain(dir, "slope" + std::to_string(units) + "_" + std::to_string(start), "squareSize 8\nheightScale 0.02\n", [=](U32, U32 y) {
      return static_cast<U16>(y > start ? std::min<U32>((y - start) * units, 65535) : 0);
   });
   EngineTest::run("new TerrainBlock(Ground) { terrainFile = \"" + t + "\"; position = \"-1024 -1024 0\"; };");
   EXPECT_NE(Sim::findObject("Ground"), nullptr);
   return std::atan(units * heightScale / 8.0f) * 180.0f / static_cast<F32>(M_PI);
}

// All brushes go into a single worldspawn entity; `name` serves as both file name and object name.
void PlayerWorldTest::addInterior(const char* name, const std::vector<std::string>& brushes) {
   std::string text = "{\n\"classname\" \"worldspawn\"\n";
   for (const std::string& b : brushes)
      text += b;
   text += "}\n";
   const std::string file = dir + "/" + name + ".brushes";
   writeFile(file, text);
   EngineTest::run(std::string("new InteriorInstance(") + name + ") { interiorFile = \"" + file + "\"; };");
   ASSERT_NE(Sim::findObject(name), nullptr) << name;
}

Player* PlayerWorldTest::makePlayer(const char* name, const Point3F& pos, const char* dataBlock) {
   std::ostringstream s;
   s << "new Player(" << name << ") { dataBlock = " << dataBlock << "; position = \"" << pos.x << " " << pos.y << " "
     << pos.z << "\"; };";
   EngineTest::run(s.str());
   // Null if no object has that name or it is not a Player, so callers should check.
   return dynamic_cast<Player*>(Sim::findObject(name));
}

void PlayerWorldTest::run(Player* p, const Move& m, S32 ticks) {
   // Checked before every tick, since a tick may remove the player; a null player is simply not
   // ticked.
   for (S32 i = 0; i < ticks && p && !p->isRemoved(); ++i)
      p->processTick(&m);
}

void PlayerWorldTest::frame() {
   // Both sides tick before packets are processed, so those packets can carry this frame's
   // changes.
   ProcessList::getServer()->advanceTime(ProcessList::TickMs);
   ProcessList::getClient()->advanceTime(ProcessList::TickMs);
   NetConnection::processAll();
}

F32 PlayerWorldTest::groundAt(F32 x, F32 y) {
   RayInfo ri;
   // The ray goes downwards, so the highest surface below z 1000 is met first. Players are masked
   // out, or one standing at (x, y) would count as ground.
   if (!gServerContainer.castRay(Point3F(x, y, 1000), Point3F(x, y, -1000), ~0u & ~PlayerObjectType, &ri))
      return -1000.0f;
   return ri.point.z;
}

// Leaves out z, so falling or jumping adds nothing: a velocity of (3, 4, -10) gives 5.
F32 PlayerWorldTest::levelSpeed(const Player* p) {
   const Point3F v = p->getVelocity();
   return std::sqrt(v.x * v.x + v.y * v.y);
}
