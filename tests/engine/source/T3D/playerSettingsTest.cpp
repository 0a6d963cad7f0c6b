// What scripts set on a player: its speeds, its added jump force, its collision, and what they
// may not set (bad numbers, a datablock of another class); the physics module's hook; the eye
// and camera views.
#include "playerTestSupport.h"

#include "T3D/aiPlayer.h"
#include "T3D/item.h"
#include "sim/sim.h"

#include <cmath>

namespace {

class PlayerSettingsTest : public PlayerWorldTest {
protected:
   std::string speeds(const char* dataBlock = "Walker") {
      auto* d = dynamic_cast<PlayerData*>(Sim::findObject(dataBlock));
      if (!d)
         return "none";
      char buf[96];
      std::snprintf(buf, sizeof(buf), "%g %g %g", d->maxForwardSpeed, d->maxBackwardSpeed, d->maxSideSpeed);
      return buf;
   }
};

TEST_F(PlayerSettingsTest, wrongArgumentCountsPrintTheUsageAndChangeNothing) {
   struct Method {
      const char* cls;
      const char* object;
      const char* name;
      int minArgs, maxArgs;
      const char* usage;
   } methods[] = {
      {"Player", "P", "setSpeed", 3, 4, "int incSpeed, int newSpeed"},
      {"Player", "P", "setJumpForce", 3, 3, "float jumpForce"},
      {"Player", "P", "setCollision", 3, 3, "bool enable"},
      {"AIPlayer", "Bot", "setCollision", 3, 3, "bool enable"},
   };
   Player* p = makePlayer("P", Point3F(0, 0, 0));
   run("new AIPlayer(Bot) { dataBlock = Walker; };");
   auto* bot = dynamic_cast<AIPlayer*>(Sim::findObject("Bot"));
   ASSERT_TRUE(p && bot);
   for (const Method& m : methods) {
      SCOPED_TRACE(std::string(m.cls) + "::" + m.name);
      for (int argc : {m.maxArgs + 1, m.minArgs - 1}) {
         std::string args;
         for (int i = 2; i < argc; ++i)
            args += std::string(i > 2 ? ", " : "") + "0";
         LogCapture log;
         run(std::string(m.object) + "." + m.name + "(" + args + ");");
         EXPECT_TRUE(log.contains(std::string(m.cls) + "::" + m.name + ": wrong number of arguments. Usage: " + m.usage))
            << log.text();
      }
   }
   EXPECT_EQ(speeds(), "8 4 6");
   EXPECT_EQ(p->getJumpForceAdd(), 0.0f);
   EXPECT_TRUE(p->isCollisionEnabled());
   EXPECT_TRUE(bot->isCollisionEnabled());
}

TEST_F(PlayerSettingsTest, setSpeedRewritesTheThreeSpeedsOfTheDatablockNeverBelowOne) {
   struct Row {
      const char* start;   // forward back side
      const char* args;
      const char* result;
   } rows[] = {
      {"8 8 8", "0, 5", "5 5 5"},        // a new speed replaces all three
      {"8 8 8", "-10", "1 1 1"},         // no new speed: added; at most down to 1
      {"8 4 6", "2, 0", "10 6 8"},       // a new speed of 0: added
      {"8 4 6", "-2", "6 2 4"},
      {"8 4 6", "-4", "4 1 2"},          // the backward speed would be 0: 1
      {"8 4 6", "3, -1", "11 7 9"},      // a negative new speed: added
      {"8 4 6", "\"2.9\", \"7.9\"", "7 7 7"},   // fractions cut off
      {"8 4 6", "\"fast\", \"slow\"", "8 4 6"}, // no numbers: 0 added
      {"8 4 6", "\"-20\", \"fast\"", "1 1 1"},
      {"0.5 0.5 0.5", "0", "0.5 0.5 0.5"},  // nothing added, and it was above 0
   };
   Player* p = makePlayer("P", Point3F(0, 0, 0));
   ASSERT_NE(p, nullptr);
   for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.start) + " setSpeed(" + r.args + ")");
      F32 f, b, s;
      ASSERT_EQ(std::sscanf(r.start, "%f %f %f", &f, &b, &s), 3);
      PlayerData* d = p->getPlayerData();
      d->maxForwardSpeed = f, d->maxBackwardSpeed = b, d->maxSideSpeed = s;
      LogCapture log;
      run(std::string("P.setSpeed(") + r.args + ");");
      EXPECT_EQ(speeds(), r.result);
      EXPECT_EQ(log.count(Con::Error), 0u);
   }
}

TEST_F(PlayerSettingsTest, setSpeedChangesEveryPlayerOfTheDatablockAndThePlayerRunsAtTheNewSpeed) {
   addFlatGround(0.0f);
   run("datablock PlayerData(Other : Walker) {};");
   Player* a = makePlayer("A", Point3F(0, 0, 0.1f));
   Player* b = makePlayer("B", Point3F(5, 0, 0.1f));
   Player* c = makePlayer("C", Point3F(30, 0, 0.1f), "Other");
   run("A.setSpeed(0, 3);");
   EXPECT_EQ(speeds("Walker"), "3 3 3");
   EXPECT_EQ(speeds("Other"), "8 4 6");
   run(a, walkMove(0, 1), 60);
   run(b, walkMove(1, 0), 60);
   run(c, walkMove(0, 1), 60);
   EXPECT_NEAR(levelSpeed(a), 3.0f, 1e-3f);
   EXPECT_NEAR(levelSpeed(b), 3.0f, 1e-3f);
   EXPECT_NEAR(levelSpeed(c), 8.0f, 1e-3f);
}

TEST_F(PlayerSettingsTest, setCollisionMakesThePlayerACorpseForOthersFromItsNextTickDeadOrAlive) {
   addFlatGround(0.0f);
   Player* a = makePlayer("A", Point3F(0, 4, 0.1f));
   Player* b = makePlayer("B", Point3F(0, 0, 0.1f));
   run(a, NullMove, 10);
   run(b, NullMove, 10);
   // B walks into A and stops at its box.
   run(b, walkMove(0, 1), 40);
   EXPECT_NEAR(b->getPosition().y, 3.0f, 0.02f);

   run("A.setCollision(false);");
   EXPECT_TRUE(a->getTypeMask() & PlayerObjectType);   // not before its tick
   run(a, NullMove, 1);
   EXPECT_FALSE(a->getTypeMask() & PlayerObjectType);
   EXPECT_TRUE(a->getTypeMask() & CorpseObjectType);
   // Now B walks through it.
   run(b, walkMove(0, 1), 40);
   EXPECT_GT(b->getPosition().y, 6.0f);

   // Killed, it would be a corpse; with collision on it is a player all the same.
   a->setDamageLevel(1.0f);
   ASSERT_EQ(a->getDamageState(), ShapeBase::Destroyed);
   run(a, NullMove, 1);
   EXPECT_TRUE(a->getTypeMask() & CorpseObjectType);
   run("A.setCollision(\"TRUE\");");
   run(a, NullMove, 1);
   EXPECT_TRUE(a->getTypeMask() & PlayerObjectType);
   EXPECT_FALSE(a->getTypeMask() & CorpseObjectType);
   EXPECT_EQ(runText("echo(A.getState());"), "Dead");
   // Booleans as the engine reads them.
   for (auto [text, on] : {std::pair{"0", false}, {"1", true}, {"false", false}, {"2.5", true}, {"yes", false}, {"TrUe", true}}) {
      run(std::string("A.setCollision(\"") + text + "\");");
      EXPECT_EQ(a->isCollisionEnabled(), on) << text;
   }
}

TEST_F(PlayerSettingsTest, badScriptValuesGetAClearErrorAndChangeNothing) {
   Player* p = makePlayer("P", Point3F(0, 0, 0));
   ASSERT_NE(p, nullptr);
   struct Row {
      const char* code;
      const char* error;
   } rows[] = {
      {"P.setJumpForce(\"1e999\");", "Player::setJumpForce - \"1e999\" is no force; nothing changed"},
      {"P.setSpeed(\"99999999999\");", "Player::setSpeed - \"99999999999\" is too large a speed; nothing changed"},
      {"P.setSpeed(1, \"-99999999999\");", "is too large a speed; nothing changed"},
      {"P.setVelocity(\"1e999 0 0\");", "Player::setVelocity - inf 0 0 is no velocity"},
      {"P.setVelocity(\"fast\");", "Player::setVelocity - \"fast\" is no velocity (x y z)"},
   };
   for (const Row& r : rows) {
      SCOPED_TRACE(r.code);
      LogCapture log;
      run(r.code);
      EXPECT_TRUE(log.contains(r.error)) << log.text();
      EXPECT_EQ(log.count(Con::Error), 1u);
   }
   EXPECT_EQ(speeds(), "8 4 6");
   EXPECT_EQ(p->getJumpForceAdd(), 0.0f);
   EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0));
   // A text that is no number reads as 0, as everywhere.
   run("P.setJumpForce(50); P.setJumpForce(\"strong\");");
   EXPECT_EQ(p->getJumpForceAdd(), 0.0f);
}

TEST_F(PlayerSettingsTest, aDatablockWithBrokenSettingsIsRefusedAndOneInUseKeepsItsOld) {
   struct Row {
      const char* fields;
      const char* error;
   } rows[] = {
      {"mass = 0;", "mass is 0, it must be above 0"},
      {"mass = -90;", "mass is -90, it must be above 0"},
      {"maxForwardSpeed = 0;", "maxForwardSpeed is 0, it must be above 0"},
      {"maxSideSpeed = \"1e999\";", "maxSideSpeed is inf"},
      {"runSurfaceAngle = 120;", "runSurfaceAngle is 120, it must be at least 0 and at most 90"},
      {"density = 0;", "density is 0, it must be above 0"},
      {"minJumpSpeed = 10; maxJumpSpeed = 10;", "maxJumpSpeed (10) must be above minJumpSpeed (10)"},
      {"boundingBox = \"1 0 2\";", "boundingBox (1 0 2) must be above 0 on every axis"},
      {"jumpDelay = 500;", "jumpDelay (500) and recoverDelay (30) must be 0 to 127 ticks"},
   };
   for (const Row& r : rows) {
      SCOPED_TRACE(r.fields);
      LogCapture log;
      run(std::string("datablock PlayerData(Broken : Walker) { ") + r.fields + " };");
      EXPECT_TRUE(log.contains(r.error)) << log.text();
      EXPECT_EQ(Sim::findObject("Broken"), nullptr);
      // Redeclared so, the datablock in use keeps what it had.
      LogCapture again;
      run(std::string("datablock PlayerData(Walker) { ") + r.fields + " };");
      EXPECT_TRUE(again.contains(r.error)) << again.text();
      EXPECT_TRUE(again.contains("its previous settings stay")) << again.text();
      auto* w = dynamic_cast<PlayerData*>(Sim::findObject("Walker"));
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->mass, 90.0f);
      EXPECT_EQ(speeds(), "8 4 6");
      EXPECT_EQ(w->runSurfaceAngle, 40.0f);
      EXPECT_EQ(w->boxSize, Point3F(1, 1, 2));
      EXPECT_EQ(w->jumpDelay, 15);
   }
}

TEST_F(PlayerSettingsTest, aDatablockOfAnotherClassIsRefusedWithAClearError) {
   writeFile(dir + "/coin.tshape", "tshape 1\nnode root -1 0 0 0\nobject Body 0\nmesh 0 -1 -0.2 -0.2 0 0.2 0.2 0.1\n");
   run("datablock ItemData(Coin) { shapeFile = \"" + dir + "/coin.tshape\"; };");
   LogCapture log;
   run("new Player(Wrong) { dataBlock = Coin; };");
   EXPECT_EQ(Sim::findObject("Wrong"), nullptr);
   EXPECT_TRUE(log.contains("Player: ")) << log.text();
   EXPECT_TRUE(log.contains("is no PlayerData datablock")) << log.text();
   // One in the world stays on its own datablock.
   Player* p = makePlayer("P", Point3F(0, 0, 0));
   LogCapture again;
   run("P.dataBlock = Coin;");
   EXPECT_TRUE(again.contains("is no PlayerData datablock")) << again.text();
   EXPECT_EQ(p->getDataBlock(), Sim::findObject("Walker"));
}

// A body that records where the player put it.
class RecordingBody : public PlayerPhysicsBody {
public:
   explicit RecordingBody(std::vector<MatrixF>* out) : mOut(out) {}
   void setTransform(const MatrixF& mat) override { mOut->push_back(mat); }

private:
   std::vector<MatrixF>* mOut;
};

TEST_F(PlayerSettingsTest, thePhysicsHookGetsEveryPlayerOnceAddedAndItsBodyFollowsEveryPlacement) {
   addFlatGround(0.0f);
   std::vector<Player*> added;
   std::vector<MatrixF> placed;
   auto& signal = Player::getAddedSignal();
   const int key = 0;
   signal.notify(Delegate<void(Player*)>::fromCallable(&key, [&](Player* p) {
      added.push_back(p);
      // The player is fully set up by now: in its container, with its datablock and box.
      EXPECT_TRUE(p->isProperlyAdded() || p->getContainer());
      EXPECT_NE(p->getDataBlock(), nullptr);
      p->setPhysicsBody(std::make_unique<RecordingBody>(&placed));
   }));
   Player* p = makePlayer("P", Point3F(1, 2, 3));
   ASSERT_EQ(added.size(), 1u);
   EXPECT_EQ(added[0], p);
   // A failed add never reaches the hook.
   run("new Player(NoData) {};");
   EXPECT_EQ(added.size(), 1u);

   // Every placement moves the body there: ticks, and a teleport at once.
   run(p, walkMove(0, 1), 5);
   ASSERT_EQ(placed.size(), 5u);
   EXPECT_EQ(placed.back().getPosition(), p->getPosition());
   run("P.setTransform(\"10 20 5 0 0 1 90\");");
   ASSERT_EQ(placed.size(), 6u);
   EXPECT_NEAR(placed.back().getPosition().x, 10.0f, 1e-5f);
   EXPECT_NEAR(placed.back().getPosition().y, 20.0f, 1e-5f);
   EXPECT_NEAR(placed.back().getForwardVector().x, -1.0f, 1e-5f);   // facing -x after a quarter turn
   // The client's ghost is added too (its side has its own world).
   frame();
   ASSERT_EQ(added.size(), 2u);
   EXPECT_TRUE(added[1]->isClientObject());
   signal.remove(Delegate<void(Player*)>::fromCallable(&key, [](Player*) {}));
   makePlayer("Q", Point3F(5, 5, 5));
   EXPECT_EQ(added.size(), 2u);
}

TEST_F(PlayerSettingsTest, theEyeSitsAtTheEyeNodeLooksWithTheHeadAndTheCameraBacksOffFromWalls) {
   addFlatGround(0.0f);
   Player* p = makePlayer("P", Point3F(0, 0, 0.1f));
   run(p, NullMove, 10);
   Move look = NullMove;
   look.pitch = 0.5f;
   look.yaw = 0.25f;
   run(p, look, 1);
   MatrixF eye;
   p->getEyeTransform(&eye);
   // The eye node stands 0.1 ahead and 1.8 up, turned with the body.
   const MatrixF body(EulerF(0, 0, p->getRotation().z));
   const Point3F expect = p->getPosition() + body.mulV(Point3F(0, 0.1f, 1.8f));
   EXPECT_NEAR((eye.getPosition() - expect).len(), 0.0f, 1e-4f);
   EXPECT_NEAR(p->getRotation().z, 0.25f, 1e-5f);
   EXPECT_NEAR(p->getHeadRotation().x, 0.5f, 1e-5f);
   const MatrixF want(EulerF(0.5f, 0, 0.25f));
   for (S32 i = 0; i < 3; ++i)
      EXPECT_NEAR((eye.getColumn(i) - want.getColumn(i)).len(), 0.0f, 1e-5f);
   // Pitch stops at the datablock's look angles.
   look.yaw = 0;
   look.pitch = 1.0f;
   run(p, look, 3);
   EXPECT_FLOAT_EQ(p->getHeadRotation().x, 1.4f);
   look.pitch = -1.4f;
   run(p, look, 1);
   EXPECT_NEAR(p->getHeadRotation().x, 0.0f, 1e-5f);

   // Behind the eye by the camera distance (4 m), or short of a wall in between.
   F32 share = 1.0f;
   MatrixF cam;
   p->getCameraTransform(&share, &cam);
   p->getEyeTransform(&eye);
   EXPECT_NEAR((cam.getPosition() - eye.getPosition()).len(), 4.0f, 1e-3f);
   addInterior("Wall", {boxBrush(Point3F(-10, -2, 0), Point3F(10, -1.5f, 10))});
   run("P.setTransform(\"0 0 0.01 0 0 1 0\");");
   look = NullMove;
   run(p, look, 2);
   p->getCameraTransform(&share, &cam);
   EXPECT_GT(cam.getPosition().y, -1.5f);
   EXPECT_LT(cam.getPosition().y, 0.0f);
}

TEST_F(PlayerSettingsTest, anAIPlayerWalksToItsDestinationAndSaysSoOnce) {
   addFlatGround(0.0f);
   run("function Walker::onReachDestination(%this, %bot) { $reached = $reached + 1; $reachedBy = %bot.getId(); }"
       "new AIPlayer(Bot) { dataBlock = Walker; position = \"0 0 0.1\"; };"
       "Bot.setMoveDestination(\"10 20 0\");");
   auto* bot = dynamic_cast<AIPlayer*>(Sim::findObject("Bot"));
   ASSERT_NE(bot, nullptr);
   EXPECT_TRUE(bot->getTypeMask() & AIObjectType);
   EXPECT_EQ(runText("echo(Bot.getMoveDestination());"), "10 20 0");
   S32 ticks = 0;
   while (bot->isMoving() && ticks++ < 400)
      bot->processTick(nullptr);
   EXPECT_EQ(runText("echo($reached SPC $reachedBy);"), "1 " + std::to_string(bot->getId()));
   const Point3F at = bot->getPosition();
   EXPECT_LT(std::hypot(at.x - 10, at.y - 20), 0.25f + 1e-3f);
   // It faced where it went.
   EXPECT_NEAR(bot->getRotation().z, std::atan2(-10.0f, 20.0f) + 2 * static_cast<F32>(M_PI), 0.05f);
   for (S32 i = 0; i < 60; ++i)
      bot->processTick(nullptr);
   EXPECT_EQ(runText("echo($reached);"), "1");
   EXPECT_LT(bot->getVelocity().len(), 0.05f);

   // At half speed it never runs faster than half the forward speed; stop() stops it.
   run("Bot.setMoveSpeed(0.5); Bot.setMoveDestination(\"10 80 0\", false);");
   F32 fastest = 0;
   for (S32 i = 0; i < 100; ++i) {
      bot->processTick(nullptr);
      fastest = std::max(fastest, levelSpeed(bot));
   }
   EXPECT_NEAR(fastest, 4.0f, 1e-3f);
   run("Bot.stop();");
   for (S32 i = 0; i < 20; ++i)
      bot->processTick(nullptr);
   EXPECT_LT(levelSpeed(bot), 0.01f);
   EXPECT_EQ(runText("echo($reached);"), "1");
   LogCapture log;
   run("Bot.setMoveDestination(\"nowhere\");");
   EXPECT_TRUE(log.contains("AIPlayer::setMoveDestination - \"nowhere\" is no place (x y z)"));
}

} // namespace
