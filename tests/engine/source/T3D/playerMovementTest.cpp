// The player's movement on the server, tick by tick: speeds on flat and sloped ground, slopes it
// cannot climb, steps, walls at top speed, jump heights, the zero-gravity vertical move, every
// kind of ground, liquid, and the same path from the same moves.
#include "playerTestSupport.h"

#include "T3D/staticShape.h"
#include "T3D/waterBlock.h"
#include "sim/sim.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr F32 Tick = 0.032f;

// The height a jump at `v` m/s reaches, tick by tick as the player moves: each tick's position
// moves by that tick's velocity, after gravity took its share of it.
F32 discreteApex(F32 v, F32 gravity = -20.0f) {
   F32 h = 0.0f;
   for (F32 vz = v; vz > 0.0f; vz += gravity * Tick)
      h += vz * Tick;
   return h;
}

// A 10 x 10 x 1 slab whose collision detail is its box.
std::string slabShape() {
   std::string s = "tshape 1\nnode root -1 0 0 0\nobject Body 0\nobject Hull 0\ndetail high 64\ndetail Collision-1 -1\n"
                   "mesh Body -1 -5 -5 0 5 5 1\ntrimesh Hull Collision-1 -1\n";
   for (S32 i = 0; i < 8; ++i)
      s += std::string("v ") + ((i & 1) ? "5" : "-5") + ((i & 2) ? " 5" : " -5") + ((i & 4) ? " 1\n" : " 0\n");
   // Six faces, counter-clockwise from outside.
   s += "t 0 2 3\nt 0 3 1\nt 4 5 7\nt 4 7 6\nt 0 1 5\nt 0 5 4\nt 2 6 7\nt 2 7 3\nt 0 4 6\nt 0 6 2\nt 1 3 7\nt 1 7 5\n";
   return s;
}

class PlayerMovementTest : public PlayerWorldTest {
protected:
   // Lets `p` come to rest where it stands.
   void settle(Player* p) { run(p, NullMove, 40); }
   // The highest point of the player's feet over `ticks` of `m`.
   F32 apex(Player* p, const Move& first, S32 ticks) {
      F32 top = p->getPosition().z;
      run(p, first, 1);
      for (S32 i = 0; i < ticks; ++i) {
         top = std::max(top, p->getPosition().z);
         run(p, NullMove, 1);
      }
      return top;
   }
};

TEST_F(PlayerMovementTest, onFlatAndSlopedGroundItReachesItsDatablocksSpeedsAndNoMore) {
   struct Row {
      const char* what;
      F32 slope;   // degrees; 0: flat
      F32 x, y;    // the move
      F32 speed;   // the level speed it reaches
   } rows[] = {
      {"forward", 0, 0, 1, 8},
      {"backward", 0, 0, -1, 4},
      {"right", 0, 1, 0, 6},
      {"left", 0, -1, 0, 6},
      {"half forward", 0, 0, 0.5f, 4},
      {"forward and right: the larger of the two", 0, 1, 1, 8},
      {"backward and left: the larger of the two", 0, -1, -1, 6},
      {"across a 20 degree slope", 20, 1, 0, 6},
      {"up a 20 degree slope", 20, 0, 1, 8},
   };
   for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      if (r.slope > 0)
         addSlopedGround(-50.0f, r.slope);
      else
         addFlatGround(0.0f);
      // On the slope it starts well up it, facing uphill.
      Player* p = makePlayer("Runner", Point3F(0, 0, groundAt(0, 0) + 0.5f));
      ASSERT_NE(p, nullptr);
      settle(p);
      const F32 z0 = p->getPosition().z;
      F32 fastest = 0.0f;
      const Move m = walkMove(r.x, r.y);
      for (S32 i = 0; i < 100; ++i) {
         run(p, m, 1);
         fastest = std::max(fastest, levelSpeed(p));
         // Along the ground, never more than the fastest of its speeds.
         ASSERT_LE(p->getVelocity().len(), 8.0f + 1e-3f) << "tick " << i;
      }
      EXPECT_LE(fastest, r.speed + 1e-3f);
      if (r.slope == 0) {
         EXPECT_NEAR(levelSpeed(p), r.speed, 1e-3f);
         EXPECT_NEAR(p->getPosition().z, z0, 1e-3f);
      } else if (r.y > 0) {
         // Uphill the speed along the slope stays within the forward speed, the level part below it.
         EXPECT_GT(levelSpeed(p), 0.8f * r.speed);
         EXPECT_GT(p->getPosition().z, z0 + 5.0f);
      } else {
         // Across the slope it keeps its height.
         EXPECT_NEAR(levelSpeed(p), r.speed, 0.05f);
         EXPECT_NEAR(p->getPosition().z, z0, 0.05f);
      }
      EXPECT_TRUE(p->isOnRunSurface());
      p->deleteObject();
      Sim::findObject("Ground")->deleteObject();
   }
}

TEST_F(PlayerMovementTest, itCannotClimbASlopeSteeperThanItsRunSurfaceAngle) {
   // The walker's run surface angle is 40 degrees.
   struct Row {
      F32 degrees;
      bool climbs;
   } rows[] = {{25, true}, {35, true}, {48, false}, {60, false}};
   for (const Row& r : rows) {
      const F32 angle = addSlopedGround(10.0f, r.degrees);
      SCOPED_TRACE(std::to_string(angle) + " degrees");
      Player* p = makePlayer("Climber", Point3F(0, 0, 0.5f));
      ASSERT_NE(p, nullptr);
      settle(p);
      F32 top = 0.0f;
      for (S32 i = 0; i < 300; ++i) {
         run(p, walkMove(0, 1), 1);
         top = std::max(top, p->getPosition().z);
      }
      if (r.climbs) {
         EXPECT_GT(top, 20.0f);
      } else {
         // Only what it brought at a run carries it up, and back it slides.
         EXPECT_LT(top, 3.0f);
         EXPECT_LT(p->getPosition().y, 20.0f);
      }
      p->deleteObject();
      Sim::findObject("Ground")->deleteObject();
   }
}

TEST_F(PlayerMovementTest, itStepsOntoALedgeLowerThanItsStepHeightAndNotAHigherOne) {
   addFlatGround(0.0f);
   writeFile(dir + "/block.tshape", "tshape 1\nnode root -1 0 0 0\nobject Box 0\nmesh 0 -1 -5 0 0 5 35 1\n");
   run("datablock StaticShapeData(Block) { shapeFile = \"" + dir + "/block.tshape\"; };");
   // The walker steps up 0.5 m at most. Every ledge's front faces the player 3 m ahead.
   struct Row {
      const char* kind;
      F32 height;
      bool steps;
   } rows[] = {
      {"interior", 0.2f, true}, {"interior", 0.45f, true}, {"interior", 0.6f, false}, {"interior", 1.2f, false},
      {"static shape", 0.4f, true}, {"static shape", 0.7f, false},
   };
   S32 n = 0;
   for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.kind) + " " + std::to_string(r.height));
      const std::string name = "Ledge" + std::to_string(n++);
      if (std::string(r.kind) == "interior") {
         addInterior(name.c_str(), {boxBrush(Point3F(-5, 3, 0), Point3F(5, 40, r.height))});
      } else {
         std::ostringstream s;
         s << "new StaticShape(" << name << ") { dataBlock = Block; position = \"0 3 0\"; scale = \"1 1 " << r.height
           << "\"; };";
         run(s.str());
      }
      ASSERT_NE(Sim::findObject(name.c_str()), nullptr);
      Player* p = makePlayer("Stepper", Point3F(0, 0, 0.1f));
      ASSERT_NE(p, nullptr);
      settle(p);
      run(p, walkMove(0, 1), 90);
      if (r.steps) {
         EXPECT_GT(p->getPosition().y, 6.0f);
         EXPECT_NEAR(p->getPosition().z, r.height, 0.03f);
      } else {
         EXPECT_LT(p->getPosition().y, 2.5f + 0.02f);
         EXPECT_NEAR(p->getPosition().z, 0.0f, 0.03f);
      }
      p->deleteObject();
      Sim::findObject(name.c_str())->deleteObject();
   }
}

TEST_F(PlayerMovementTest, itCannotPassThroughAnInteriorWallAtTopSpeed) {
   addFlatGround(0.0f);
   // A thin wall across the way, 20 m ahead, and a thin pillar further to the side.
   addInterior("Wall", {boxBrush(Point3F(-50, 20, 0), Point3F(50, 20.05f, 5)),
                        boxBrush(Point3F(30, -50, 0), Point3F(30.05f, 50, 5))});
   run("datablock PlayerData(Sprinter : Walker) { maxForwardSpeed = 80; maxSideSpeed = 80; runForce = 90000;"
       " horizMaxSpeed = 80; horizResistSpeed = 80; };");
   struct Row {
      const char* what;
      F32 x, y;       // move
      Point3F push;   // a velocity given at the start
   } rows[] = {
      {"running at its top speed", 0, 1, Point3F(0, 0, 0)},
      {"running and pushed at 200 m/s", 0, 1, Point3F(0, 200, 0)},
      {"pushed sideways into the pillar", 1, 0, Point3F(150, 0, 0)},
      {"diagonally into the corner", 1, 1, Point3F(80, 80, 0)},
   };
   for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      Player* p = makePlayer("Bullet", Point3F(0, 0, 0.1f), "Sprinter");
      ASSERT_NE(p, nullptr);
      settle(p);
      p->setVelocity(r.push);
      F32 fastest = 0;
      for (S32 i = 0; i < 120; ++i) {
         run(p, walkMove(r.x, r.y), 1);
         fastest = std::max(fastest, levelSpeed(p));
         ASSERT_LT(p->getPosition().y, 20.0f - 0.5f + 1e-3f) << "tick " << i;
         ASSERT_LT(p->getPosition().x, 30.0f - 0.5f + 1e-3f) << "tick " << i;
      }
      EXPECT_GT(fastest, 60.0f);
      p->deleteObject();
   }
}

TEST_F(PlayerMovementTest, jumpHeightFollowsJumpForcePlusTheAddedForceOverMass) {
   addFlatGround(0.0f);
   run("datablock PlayerData(Light : Walker) { mass = 45; jumpForce = 360; };");
   struct Row {
      const char* dataBlock;
      const char* added;   // setJumpForce's argument
      F32 impulse;         // (jumpForce + added) / mass
   } rows[] = {
      {"Walker", "0", 720.0f / 90},        {"Walker", "360", 1080.0f / 90}, {"Walker", "-360", 360.0f / 90},
      {"Walker", "180.5", 900.5f / 90},    {"Light", "0", 360.0f / 45},     {"Light", "90", 450.0f / 45},
   };
   for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.dataBlock) + " + " + r.added);
      Player* p = makePlayer("Jumper", Point3F(0, 0, 0.1f), r.dataBlock);
      ASSERT_NE(p, nullptr);
      run(std::string("Jumper.setJumpForce(") + r.added + ");");
      settle(p);
      const F32 z0 = p->getPosition().z;
      EXPECT_NEAR(apex(p, walkMove(0, 0, true), 120) - z0, discreteApex(r.impulse), 0.01f);
      p->deleteObject();
   }

   // setJumpForce(200) on a jumpForce of 300 jumps as a jumpForce of 500 does.
   run("datablock PlayerData(J300 : Walker) { jumpForce = 300; }; datablock PlayerData(J500 : Walker) { jumpForce = 500; };");
   Player* a = makePlayer("A", Point3F(0, 0, 0.1f), "J300");
   Player* b = makePlayer("B", Point3F(10, 0, 0.1f), "J500");
   run("A.setJumpForce(200);");
   settle(a);
   settle(b);
   EXPECT_FLOAT_EQ(apex(a, walkMove(0, 0, true), 100) - a->getPosition().z, apex(b, walkMove(0, 0, true), 100) - b->getPosition().z);
}

TEST_F(PlayerMovementTest, jumpsWaitForTheirDelayAndNeedGroundUnderTheFeet) {
   addFlatGround(0.0f);
   Player* p = makePlayer("Jumper", Point3F(0, 0, 0.1f));
   settle(p);
   const F32 z0 = p->getPosition().z;
   // Held down: one jump; back on the ground it waits the jump delay (15 ticks) before the next.
   S32 jumps = 0;
   bool wasUp = false;
   for (S32 i = 0; i < 200; ++i) {
      run(p, walkMove(0, 0, true), 1);
      const bool up = p->getPosition().z > z0 + 0.05f;
      jumps += up && !wasUp;
      wasUp = up;
   }
   // Each jump at 8 m/s lasts 26 ticks in the air, then 15 on the ground.
   EXPECT_EQ(jumps, 5);
   // In the air, far from ground, the trigger does nothing.
   Player* q = makePlayer("Faller", Point3F(20, 0, 50));
   run(q, NullMove, 20);
   const F32 vz = q->getVelocity().z;
   run(q, walkMove(0, 0, true), 1);
   EXPECT_NEAR(q->getVelocity().z, vz - 20 * Tick, 1e-4f);
}

TEST_F(PlayerMovementTest, atZeroGravityItRisesToTheTargetHeightStopsThereAndLandsWithOnGround) {
   addFlatGround(0.0f);
   run("function Player::onGround(%this) { $grounds = $grounds + 1; $groundedBy = %this; }");
   Player* p = makePlayer("Floater", Point3F(0, 0, 3));
   ASSERT_NE(p, nullptr);
   run("Floater.setGravity(0); Floater.setMoveToZPos(6, true);");
   const F32 maxAcc = 4320.0f / 90 * Tick;   // runForce / mass * 0.032: 1.536 m/s

   // Up at the largest run acceleration's speed, tick by tick, then exactly at 6.
   F32 z = p->getPosition().z;
   S32 ticks = 0;
   while (p->isMovingUpDown() && ticks < 200) {
      run(p, NullMove, 1);
      ++ticks;
      if (p->isMovingUpDown()) {
         EXPECT_NEAR(p->getVelocity().z, maxAcc, 1e-4f) << "tick " << ticks;
         EXPECT_NEAR(p->getPosition().z - z, maxAcc * Tick, 1e-4f) << "tick " << ticks;
      }
      z = p->getPosition().z;
   }
   // 62 ticks take it from 3 to just past 6 (0.049152 m a tick); the 63rd finds it there.
   EXPECT_EQ(ticks, 63);
   EXPECT_FLOAT_EQ(p->getPosition().z, 6.0f);
   EXPECT_FALSE(p->isReachedTargetZ());
   EXPECT_EQ(runText("echo(Floater.IsMovingUpDown());"), "0");
   // It stays there, weightless.
   run(p, NullMove, 120);
   EXPECT_FLOAT_EQ(p->getPosition().z, 6.0f);
   EXPECT_EQ(p->getGravity(), 0.0f);
   EXPECT_STREQ(p->getActionName(), "fly");

   // A target below with moveUp set ends the move at once, at the target.
   run("Floater.setMoveToZPos(4, true);");
   run(p, NullMove, 1);
   EXPECT_FALSE(p->isMovingUpDown());
   EXPECT_FLOAT_EQ(p->getPosition().z, 4.0f);

   // Down to the ground: there gravity comes back, the move ends and onGround runs once.
   run("Floater.setMoveToZPos(-3, false);");
   S32 down = 0;
   while (p->getGravity() == 0.0f && down++ < 200)
      run(p, NullMove, 1);
   EXPECT_EQ(runText("echo($grounds);"), "1");
   EXPECT_EQ(runText("echo($groundedBy.getName());"), "Floater");
   EXPECT_EQ(p->getGravity(), -20.0f);
   EXPECT_FALSE(p->isMovingUpDown());
   EXPECT_NEAR(p->getPosition().z, 0.0f, 0.02f);
   run(p, NullMove, 60);
   EXPECT_EQ(runText("echo($grounds);"), "1");
   EXPECT_NEAR(p->getPosition().z, 0.0f, 0.02f);

   // A target inside the ground: the player ends on the ground, not in it, and lands.
   run("Floater.setGravity(0); Floater.setMoveToZPos(-3, true);");
   p->setPosition(Point3F(0, 0, 3), Point3F(0, 0, 0));
   run(p, NullMove, 1);
   EXPECT_FALSE(p->isMovingUpDown());
   EXPECT_NEAR(p->getPosition().z, 0.0f, 0.02f);
   run(p, NullMove, 2);
   EXPECT_EQ(runText("echo($grounds);"), "2");
   EXPECT_EQ(p->getGravity(), -20.0f);
}

TEST_F(PlayerMovementTest, itStandsOnEveryKindOfGroundAndOtherPlayers) {
   writeFile(dir + "/slab.tshape", slabShape());
   run("datablock StaticShapeData(Slab) { shapeFile = \"" + dir + "/slab.tshape\"; };"
       "new TSStatic(Static) { shapeName = \"" + dir + "/slab.tshape\"; position = \"40 0 2\"; };"
       "new StaticShape(Shape) { dataBlock = Slab; position = \"60 0 3\"; };");
   addFlatGround(0.0f);
   addInterior("Floor", {boxBrush(Point3F(15, -5, 0), Point3F(25, 5, 4))});
   Player* under = makePlayer("Under", Point3F(-20, 0, 0.1f));
   struct Row {
      const char* what;
      Point3F start;
      F32 ground;
   } rows[] = {
      {"terrain", Point3F(0, 0, 10), 0.0f},     {"interior", Point3F(20, 0, 10), 4.0f},
      {"static TS shape", Point3F(40, 0, 10), 3.0f}, {"static shape", Point3F(60, 0, 10), 4.0f},
      {"another player", Point3F(-20, 0, 10), 2.0f},
   };
   for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      Player* p = makePlayer("Dropped", r.start);
      ASSERT_NE(p, nullptr);
      for (S32 i = 0; i < 80; ++i) {
         run(p, NullMove, 1);
         run(under, NullMove, 1);
      }
      EXPECT_NEAR(p->getPosition().z, r.ground, 0.03f);
      EXPECT_TRUE(p->isOnRunSurface());
      EXPECT_NEAR(p->getVelocity().len(), 0.0f, 0.05f);
      p->deleteObject();
   }
}

TEST_F(PlayerMovementTest, inLiquidItFloatsOrSinksByItsDensityAndSlowsByTheViscosity) {
   addFlatGround(-20.0f);
   run("new WaterBlock(Pond) { position = \"-50 -50 -20\"; scale = \"100 100 20\"; density = 1; viscosity = 3; };"
       "datablock PlayerData(Cork : Walker) { density = 0.5; }; datablock PlayerData(Stone : Walker) { density = 4; };");
   Player* cork = makePlayer("CorkP", Point3F(0, 0, -10), "Cork");
   Player* stone = makePlayer("StoneP", Point3F(5, 0, -10), "Stone");
   Player* dry = makePlayer("DryP", Point3F(200, 0, -10), "Stone");
   ASSERT_TRUE(cork && stone && dry);
   EXPECT_FLOAT_EQ(cork->getWaterCoverage(), 1.0f);
   run(cork, NullMove, 200);
   run(stone, NullMove, 200);
   run(dry, NullMove, 200);
   // The cork floats with part of its box out of the water; the stone goes down, slower than
   // the same player out of the water falls.
   EXPECT_GT(cork->getPosition().z, -2.0f);
   EXPECT_LT(cork->getWaterCoverage(), 1.0f);
   EXPECT_NEAR(stone->getPosition().z, -20.0f, 0.05f);
   Player* a = makePlayer("SinkA", Point3F(10, 0, -1), "Stone");
   Player* b = makePlayer("DropB", Point3F(200, 10, -1), "Stone");
   run(a, NullMove, 20);
   run(b, NullMove, 20);
   EXPECT_GT(a->getPosition().z, b->getPosition().z + 1.0f);
   EXPECT_TRUE(stone->isInLiquid());
   EXPECT_FALSE(dry->isInLiquid());
   // Weightless in the liquid it swims.
   run("CorkP.setGravity(0);");
   cork->setPosition(Point3F(0, 0, -10), Point3F(0, 0, 0));
   run(cork, NullMove, 2);
   EXPECT_STREQ(cork->getActionName(), "swim");
}

TEST_F(PlayerMovementTest, theActionTablePicksTheSequenceForWhatThePlayerDoes) {
   addFlatGround(0.0f);
   Player* p = makePlayer("Actor", Point3F(0, 0, 0.1f));
   ASSERT_NE(p, nullptr);
   const PlayerData* data = p->getPlayerData();
   // The table's order, and the shape's sequences found for it (it has no "jet").
   const char* const names[] = {"root", "run", "back", "side", "fall", "jump", "standjump", "land", "fly", "swim", "jet"};
   ASSERT_EQ(PlayerData::NumActions, 11);
   for (S32 i = 0; i < PlayerData::NumActions; ++i) {
      EXPECT_STREQ(PlayerData::ActionNames[i], names[i]);
      EXPECT_EQ(data->actionList[i].sequence >= 0, i != PlayerData::JetAnim) << names[i];
   }
   EXPECT_EQ(PlayerData::FlyAnim, 8);
   EXPECT_EQ(PlayerData::SwimAnim, 9);
   EXPECT_EQ(PlayerData::JetAnim, 10);

   settle(p);
   EXPECT_STREQ(p->getActionName(), "root");
   struct Row {
      const char* what;
      Move move;
      S32 ticks;
      const char* action;
   } rows[] = {
      {"forward", walkMove(0, 1), 20, "run"},     {"backward", walkMove(0, -1), 20, "back"},
      {"left", walkMove(-1, 0), 20, "side"},      {"right", walkMove(1, 0), 20, "side"},
      {"standing", NullMove, 30, "root"},         {"jumping from standing", walkMove(0, 0, true), 1, "standjump"},
   };
   for (const Row& r : rows) {
      run(p, r.move, r.ticks);
      EXPECT_STREQ(p->getActionName(), r.action) << r.what;
   }
   // Dropped from high up it falls; hitting the ground hard it lands (and recovers).
   run("datablock PlayerData(Soft : Walker) { minImpactSpeed = 15; };");
   Player* f = makePlayer("Faller", Point3F(20, 0, 60), "Soft");
   run(f, NullMove, 30);
   EXPECT_STREQ(f->getActionName(), "fall");
   EXPECT_TRUE(f->isFalling());
   run("function Soft::onImpact(%this, %obj, %hit, %vec, %speed) { $impacts = $impacts + 1; $impactSpeed = %speed; }");
   S32 i = 0;
   while (f->getState() != Player::RecoverState && i++ < 200)
      run(f, NullMove, 1);
   // At about sqrt(2 g h) = 49 m/s, into the ground.
   EXPECT_EQ(runText("echo($impacts);"), "1");
   EXPECT_NEAR(std::atof(runText("echo($impactSpeed);").c_str()), 49.0, 0.5);
   EXPECT_STREQ(f->getActionName(), "land");
   EXPECT_EQ(f->getState(), Player::RecoverState);
   EXPECT_EQ(runText("echo(Faller.getState());"), "Recover");
   run(f, NullMove, 40);
   EXPECT_EQ(f->getState(), Player::MoveState);
}

TEST_F(PlayerMovementTest, theSameMovesFromTheSameStateGiveTheSamePath) {
   addFlatGround(0.0f);
   addInterior("Steps", {boxBrush(Point3F(-3, 6, 0), Point3F(3, 9, 0.3f)), boxBrush(Point3F(-3, 9, 0), Point3F(3, 12, 0.6f)),
                         boxBrush(Point3F(-20, 25, 0), Point3F(20, 26, 4))});
   std::vector<Move> moves;
   for (S32 i = 0; i < 300; ++i) {
      Move m = walkMove(std::sin(i * 0.05f), 1, i % 40 == 0);
      m.yaw = 0.02f * std::cos(i * 0.1f);
      m.clamp();
      moves.push_back(m);
   }
   auto path = [&](const char* name) {
      Player* p = makePlayer(name, Point3F(0, 0, 0.1f));
      std::vector<Point3F> out;
      for (const Move& m : moves) {
         run(p, m, 1);
         out.push_back(p->getPosition());
      }
      p->deleteObject();
      return out;
   };
   const std::vector<Point3F> a = path("First"), b = path("Second");
   ASSERT_EQ(a.size(), b.size());
   for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], b[i]) << "tick " << i;
   // It went somewhere: up the steps and along the wall.
   EXPECT_GT(a.back().y, 20.0f);
}

} // namespace
