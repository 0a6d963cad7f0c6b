// The world the player tests walk in: a walker shape with the action table's sequences, its
// datablock, ground made of terrain (flat or sloped), interior brushes for walls, ramps and
// ledges, and the local game (a client GameConnection joined to a server end in this process).
// Players are driven tick by tick with moves given by the test, on the server or through the
// client's move list.
#pragma once

#include "T3D/gameConnection.h"
#include "T3D/player.h"
#include "support/engineTestSupport.h"

#include <string>
#include <vector>

// The walker: a box body 1 x 1 x 2 and an eye node; sequences for every action but "jet".
extern const char* const kWalkerShape;

// A move asking for `x` sideways and `y` forward (-1..1), the jump trigger down when `jump`.
Move walkMove(F32 x, F32 y, bool jump = false);

// One axis-aligned brush from `a` to `b` as brush-file text (its six faces).
std::string boxBrush(const Point3F& a, const Point3F& b);
// A wedge rising along +y from `a` (low front edge, x from a.x to b.x) to height b.z at y = b.y.
std::string rampBrush(const Point3F& a, const Point3F& b);

class PlayerWorldTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;

   // A flat terrain whose ground is at z = `height` around the origin.
   void addFlatGround(F32 height = 0.0f);
   // A terrain flat at z = 0 up to world y = `startY`, then rising along +y at about `degrees`
   // (the angle its samples allow; returned).
   F32 addSlopedGround(F32 startY, F32 degrees);
   // An interior of the given brushes (world space) named `name`.
   void addInterior(const char* name, const std::vector<std::string>& brushes);
   // A server player of datablock `dataBlock` standing at `pos`.
   Player* makePlayer(const char* name, const Point3F& pos, const char* dataBlock = "Walker");
   // `ticks` server ticks of `p` with `m` (straight through its processTick, as the server list
   // runs a controlled object).
   void run(Player* p, const Move& m, S32 ticks);
   using EngineTest::run;
   // One frame of the local game: both process lists advance a tick and the packets go.
   void frame();
   // The height of the highest ground under (x, y) on the server, or -1000 where there is none.
   static F32 groundAt(F32 x, F32 y);
   // Level speed of the player.
   static F32 levelSpeed(const Player* p);

   std::string dir;
   GameConnection* client = nullptr;
   GameConnection* server = nullptr;
};
