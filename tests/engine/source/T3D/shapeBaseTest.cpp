// ShapeBase's console methods, the stamina operations and schedule, mesh hiding, skins, dynamic
// skin layers and the model dump, on the server's shape and on its client ghost.
#include "shapeTestSupport.h"

#include "platform/platform.h"
#include "sim/sim.h"

#include <sys/stat.h>

#include <functional>

namespace {

// Script reaches a ghost through its id, since the name given to makeShape leads to the server's
// shape.
std::string idOf(SimObject* o) {
   return o->getIdString();
}

// ---- argument counts and usage texts --------------------------------------------------------------

TEST_F(ShapeGameTest, wrongArgumentCountsPrintTheUsageAndChangeNothing) {
   // The counts include two entries that script does not write in the parentheses, the method name
   // and the object. So 2 means no arguments, and setSkinName with 3 to 4 takes one or two.
   struct Method {
      const char* name;
      int minArgs, maxArgs;
      const char* usage;
   };
   const Method methods[] = {
      {"setHealth", 3, 3, "Set player's health"},
      {"setMaxHealth", 3, 3, "Set player's health"},
      {"getHealth", 2, 2, "Get player's health"},
      {"setStamina", 3, 3, "Set player's health"},
      {"setMaxStamina", 3, 3, "Set player's health"},
      {"setNeeds", 3, 3, "Set player's needs"},
      {"setMaxNeeds", 3, 3, "Set player's max needs"},
      {"regainStamina", 3, 3, "Regain player's stamina"},
      {"reduceStamina", 3, 3, "Reduce player's stamina"},
      {"foodStamina", 4, 4, "Regain player's stamina by food"},
      {"enableStamina", 3, 3, "Set on/off stamina"},
      {"setStore", 3, 3, "Set player's store"},
      {"setMaxStore", 3, 3, "Set player's max store"},
      {"getStore", 2, 2, "Get player's store"},
      {"setStaminaSchedule", 3, 3, "pn/off stamina schedular"},
      {"setMoveToZPos", 4, 4, "setMoveToZPos(targetZ, moveUp)"},
      {"IsMovingUpDown", 2, 2, "check if player is moving up down"},
      {"setIsMovingUpDown", 3, 3, "check if player is moving up down"},
      {"setGravity", 3, 3, "gravity force"},
      {"getGravity", 2, 2, "gravity force"},
      {"setTeamColor", 3, 3, "(S32 teamColor)"},
      {"ModelDump", 2, 2, "() Dump known info on a model"},
      {"MeshOffAll", 2, 2, "() Hide all meshes"},
      {"MeshOnAll", 2, 2, "() Show all meshes"},
      {"MeshOff", 3, 3, "(string meshname)"},
      {"MeshOn", 3, 3, "(string meshname)"},
      {"MeshOffList", 2, 2, "() List all not visible meshes"},
      {"MeshOnList", 2, 2, "List all visible meshes"},
      {"getMeshList", 3, 3, "(bool onlyVisibles) Get a list of meshes"},
      {"updateMeshes", 2, 2, "() sets HideMesh mask for network updates"},
      {"setSkinName", 3, 4, "(string tag, string oldskin)"},
      {"setDefaultSkin", 4, 23, "(string part, string part_no1, string part_no2, string part_no3,...)"},
      {"AddDynamicSkinLayerTexture", 5, 5, "(string skinTag, string texture, string materialName)"},
      {"ResetDynamicSkin", 5, 5, "(string skinTag, string texture, string materialName)"},
      {"UpdateDynamicSkins", 2, 2, ""},
   };
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   pump();
   // Takes out the masks recorded while the shape was first sent, so that the empty check after
   // the loop sees what the refused calls caused and nothing older.
   takeMasks(ship);
   const std::string cwd = Platform::getCurrentDirectory();
   ASSERT_TRUE(Platform::setCurrentDirectory(dir.c_str()));   // a stray dump would land here
   for (const Method& m : methods) {
      SCOPED_TRACE(m.name);
      // One argument too many is tried for every method, one too few where at least one is
      // required. With a minimum of 2 there is nothing left to leave out. For setSkinName (3 to 4)
      // the counts tried are 5 and 2, for getHealth just 3.
      std::vector<int> counts{m.maxArgs + 1};
      if (m.minArgs > 2)
         counts.push_back(m.minArgs - 1);
      for (int argc : counts) {
         std::string args;
         // Starts at 2 to skip the name and the object: a count of 4 gives "Flag", "Flag". Flag is
         // a real mesh of the test model, so a MeshOff that ran despite the wrong count would show
         // up in toggledMeshes.
         for (int i = 2; i < argc; ++i)
            args += std::string(i > 2 ? ", " : "") + "\"Flag\"";
         LogCapture log;
         run("$r = Ship." + std::string(m.name) + "(" + args + ");");
         EXPECT_TRUE(log.contains(std::string("ShapeBase::") + m.name + ": wrong number of arguments. Usage: " + m.usage))
            << argc << " arguments: " << log.text();
         EXPECT_EQ(log.count(Con::Warning), 1u);
         // A refused call yields an empty string, which also overwrites whatever the previous
         // round left in $r.
         EXPECT_STREQ(Con::getVariable("$r"), "");
      }
   }
   // The directory belongs to the whole process. Nothing between the two changes is a fatal
   // assertion, so a failed expectation in the loop still reaches this line.
   Platform::setCurrentDirectory(cwd.c_str());
   EXPECT_FALSE(Platform::isFile((dir + "/Model.dump").c_str()));
   // Nothing changed, so nothing is sent.
   pump();
   EXPECT_TRUE(takeMasks(ship).empty());
   EXPECT_EQ(ship->health, 1.0f);
   EXPECT_TRUE(ship->toggledMeshes.empty());
   EXPECT_TRUE(ship->skinHistoryNew.empty());
   EXPECT_TRUE(ship->dynamicSkinLayers.empty());
   for (const auto& part : ship->defaultSkinParts)
      EXPECT_TRUE(part.empty());
}

// ---- server only, and the dirty bit -----------------------------------------------------------------

TEST_F(ShapeGameTest, serverOnlyMethodsDoNothingOnAGhostAndRaiseTheirBitOnTheServer) {
   // A null `changed` marks a call with no field to look at; such a case is judged by its mask
   // alone.
   struct Case {
      const char* call;
      U32 mask;   // what the next update of the server's shape carries (0: no update)
      std::function<bool(ShapeBase*)> changed;
   };
   // Each value differs from what a fresh shape holds, or the change could not be seen. Stamina
   // starts at its maximum of 1, so regainStamina needs a negative amount: 1 - 0.5 = 0.5.
   // foodStamina(0.5, 5) would reach 1.5, which is over the maximum and under the limit, so the
   // maximum becomes 1.5.
   const Case cases[] = {
      {"setHealth(5)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->health == 5.0f; }},
      {"setMaxHealth(5)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->maxHealth == 5.0f; }},
      {"setStamina(0.5)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->stamina == 0.5f; }},
      {"setMaxStamina(7)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->maxStamina == 7.0f; }},
      {"setNeeds(3)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->needs == 3.0f; }},
      {"setMaxNeeds(3)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->maxNeeds == 3.0f; }},
      {"regainStamina(-0.5)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->stamina == 0.5f; }},
      {"reduceStamina(0.25)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->stamina == 0.75f; }},
      {"foodStamina(0.5, 5)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->maxStamina == 1.5f; }},
      {"setStore(4)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->store == 4.0f; }},
      {"setMaxStore(4)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->maxStore == 4.0f; }},
      {"setMoveToZPos(5, 1)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->movingUpDown && s->targetZ == 5.0f; }},
      {"setIsMovingUpDown(1)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->movingUpDown; }},
      {"setGravity(3)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->gravity == 3.0f; }},
      {"MeshOff(Flag)", 0, [](ShapeBase* s) { return s->toggledMeshes.size() == 1; }},
      {"MeshOffAll()", 0, [](ShapeBase* s) { return s->toggledMeshes.size() == 4; }},
      {"updateMeshes()", ShapeBase::HideMeshMask, nullptr},
      {"setSkinName(\"blue\", \"base\")", ShapeBase::SkinMask,
       [](ShapeBase* s) { return std::string(s->skinNameHandle.getString()) == "blue"; }},
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      // A new shape per case keeps values set by one call from satisfying the check of the next.
      const std::string name = "S" + std::to_string(n++);
      SpyShape* ship = makeShape(name.c_str());
      ASSERT_NE(ship, nullptr);
      pump();
      SpyShape* ghost = ghostOf(ship);
      ASSERT_NE(ghost, nullptr);
      takeMasks(ship);

      // First the ghost is called. Neither side may change and no update may follow, which also
      // proves that the field does not already hold the expected value before the server's turn.
      run(idOf(ghost) + "." + c.call + ";");
      pump();
      if (c.changed) {
         EXPECT_FALSE(c.changed(ghost)) << "the ghost changed";
         EXPECT_FALSE(c.changed(ship));
      }
      EXPECT_TRUE(takeMasks(ship).empty());

      run(name + "." + c.call + ";");
      if (c.changed) {
         EXPECT_TRUE(c.changed(ship));
      }
      pump();
      std::vector<U32> expected;
      if (c.mask)
         expected.push_back(c.mask);
      // The whole list is compared, so a second update or an additional bit in the mask fails as
      // surely as a missing one.
      EXPECT_EQ(takeMasks(ship), expected);
      // MeshOff and MeshOffAll change the server's list without sending it, so the ghost is not
      // expected to have it. Their list travels with updateMeshes, which raises HideMeshMask.
      if (c.changed && c.mask) {
         EXPECT_TRUE(c.changed(ghost)) << "the update did not arrive";
      }
   }
}

TEST_F(ShapeGameTest, methodsThatActOnBothSidesAndTheirBits) {
   struct Case {
      const char* call;
      U32 mask;   // raised on the server's shape (0: none)
      std::function<bool(ShapeBase*)> changed;
   };
   // Apart from setTeamColor and UpdateDynamicSkins these calls raise no bit, so the server's call
   // does not bring the ghost up to date; it has to be made on both sides. Index 6 of
   // defaultSkinParts is "legs".
   const Case cases[] = {
      {"setTeamColor(3)", ShapeBase::VitalStatsMask, [](ShapeBase* s) { return s->teamColor == 3; }},
      {"enableStamina(0)", 0, [](ShapeBase* s) { return !s->staminaEnabled; }},
      {"setStaminaSchedule(0)", 0, [](ShapeBase* s) { return !s->staminaSchedule; }},
      {"setDefaultSkin(\"legs\", \"l1\", \"l2\")", 0, [](ShapeBase* s) { return s->defaultSkinParts[6].size() == 2; }},
      {"ResetDynamicSkin(\"base.hull\", \"a\", \"M\")", 0, [](ShapeBase* s) { return s->dynamicSkinLayers.size() == 1; }},
      {"AddDynamicSkinLayerTexture(\"base.hull\", \"a\", \"M\")", 0,
       [](ShapeBase* s) { return s->dynamicSkinLayers.size() == 1; }},
      {"UpdateDynamicSkins()", ShapeBase::DynamicSkinMask, nullptr},
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      const std::string name = "S" + std::to_string(n++);
      SpyShape* ship = makeShape(name.c_str());
      ASSERT_NE(ship, nullptr);
      pump();
      SpyShape* ghost = ghostOf(ship);
      ASSERT_NE(ghost, nullptr);
      takeMasks(ship);
      // The ghost is checked before the server's shape is called and before any pump, so the
      // change it shows can only be its own.
      run(idOf(ghost) + "." + c.call + ";");
      if (c.changed) {
         EXPECT_TRUE(c.changed(ghost));
      }
      run(name + "." + c.call + ";");
      if (c.changed) {
         EXPECT_TRUE(c.changed(ship));
      }
      pump();
      std::vector<U32> expected;
      if (c.mask)
         expected.push_back(c.mask);
      EXPECT_EQ(takeMasks(ship), expected);
   }
}

// ---- values -------------------------------------------------------------------------------------------

TEST_F(ShapeGameTest, vitalStatisticsMethodsAndTheirResults) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   struct Step {
      const char* script;
      const char* printed;
   };
   // The steps run on one shape and build on each other. getHealth returns health divided by
   // maximum: 50 / 200 = 0.25, then -3 / 2 = -1.5, so negative health is not raised to 0. Text
   // after a leading number is ignored, as "4.5xyz" shows.
   const Step steps[] = {
      {"echo(Ship.getHealth() SPC Ship.getStore() SPC Ship.getGravity() SPC Ship.IsMovingUpDown());", "1 1 -20 0"},
      {"Ship.setMaxHealth(200); Ship.setHealth(50); echo(Ship.getHealth());", "0.25"},
      {"Ship.setMaxHealth(0); echo(Ship.getHealth());", "0"},   // no maximum: 0, not a division by 0
      {"Ship.setHealth(-3); Ship.setMaxHealth(2); echo(Ship.getHealth());", "-1.5"},
      {"Ship.setStore(12); Ship.setMaxStore(2); echo(Ship.getStore());", "12"},   // no clamping
      {"Ship.setGravity(\"4.5xyz\"); echo(Ship.getGravity());", "4.5"},
   };
   for (const Step& st : steps) {
      SCOPED_TRACE(st.script);
      EXPECT_EQ(runText(st.script), st.printed);
   }
}

TEST_F(ShapeGameTest, staminaOperationsClampAndReportThroughOnAffectStamina) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   // Appends one record per call, closed by a semicolon, so a missing, repeated or reordered
   // callback changes the string. The leading 1 says that %this was Ship. Store and its maximum
   // stay at their initial 1 throughout.
   run("function ShapeBase::onAffectStamina(%this, %s, %max, %store, %maxStore) {"
       "   $calls = $calls @ (%this == Ship.getId()) SPC %s SPC %max SPC %store SPC %maxStore @ \";\"; }");
   struct Case {
      F32 stamina, maxStamina;
      const char* call;
      F32 wantStamina, wantMax;
      const char* calls;   // what onAffectStamina saw ("" when not called)
   };
   // regainStamina stops at the maximum and reduceStamina at 0, while setStamina stores 30 over a
   // maximum of 10. setMaxStamina carries a full stamina along (10 of 10 becomes 20 of 20) but
   // leaves 9 of 10 at 9. The three setter cases expect no callback.
   const Case cases[] = {
      {9, 10, "regainStamina(5)", 10, 10, "1 10 10 1 1;"},
      {3, 10, "reduceStamina(5)", 0, 10, "1 0 10 1 1;"},
      {0, 10, "reduceStamina(1)", 0, 10, "1 0 10 1 1;"},   // called even when nothing changed
      {2.5f, 10, "regainStamina(0.125)", 2.625f, 10, "1 2.625 10 1 1;"},
      {10, 10, "setMaxStamina(20)", 20, 20, ""},
      {9, 10, "setMaxStamina(20)", 9, 20, ""},
      {9, 10, "setStamina(30)", 30, 10, ""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      // Written straight to the fields, so preparing a case runs none of the code under test and
      // leaves $calls alone.
      ship->stamina = c.stamina;
      ship->maxStamina = c.maxStamina;
      Con::setVariable("$calls", "");
      run(std::string("Ship.") + c.call + ";");
      EXPECT_EQ(ship->stamina, c.wantStamina);
      EXPECT_EQ(ship->maxStamina, c.wantMax);
      EXPECT_STREQ(Con::getVariable("$calls"), c.calls);
   }

   // With stamina switched off nothing moves and nothing is reported; health still works.
   run("Ship.enableStamina(false);");
   ship->stamina = 5;
   ship->maxStamina = 10;
   Con::setVariable("$calls", "");
   run("Ship.regainStamina(1); Ship.reduceStamina(1); Ship.foodStamina(1, 20); Ship.setStamina(2);"
       "Ship.setMaxStamina(30); Ship.setHealth(0.5);");
   EXPECT_EQ(ship->stamina, 5.0f);
   EXPECT_EQ(ship->maxStamina, 10.0f);
   EXPECT_EQ(ship->health, 0.5f);
   EXPECT_STREQ(Con::getVariable("$calls"), "");
   // Switching to the opposite state first makes each round prove a change; otherwise a flag that
   // was ignored could pass on the state of the round before.
   for (const char* flag : {"TRUE", "1", "-2"}) {
      SCOPED_TRACE(flag);
      run(std::string("Ship.enableStamina(false); Ship.enableStamina(\"") + flag + "\");");
      EXPECT_TRUE(ship->staminaEnabled);
   }
   // Words other than true count as off, "yes" included, and so does an empty string.
   for (const char* flag : {"0", "false", "yes", ""}) {
      SCOPED_TRACE(flag);
      run(std::string("Ship.enableStamina(true); Ship.enableStamina(\"") + flag + "\");");
      EXPECT_FALSE(ship->staminaEnabled);
   }
}

TEST_F(ShapeGameTest, foodStaminaRaisesTheMaximumUpToItsLimitThenFillsTheStore) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   struct Case {
      const char* name;
      F32 stamina, maxStamina, store, maxStore, amount, limit;
      F32 wantStamina, wantMax, wantStore;
   };
   // Food that fits under the maximum goes to stamina. Otherwise stamina stays and the maximum
   // rises, up to the limit, with the rest going to the store. With 10 of 20, amount 15 and limit
   // 22: 10 + 15 = 25, the maximum becomes 22 and 3 go to the store, 1 + 3 = 4. With limit 5 the
   // maximum stays 20 and 5 go to the store, giving 6.
   const Case cases[] = {
      {"fits under the maximum", 10, 20, 1, 10, 5, 100, 15, 20, 1},
      {"exactly the maximum", 10, 20, 1, 10, 10, 100, 20, 20, 1},
      {"raises the maximum", 10, 20, 1, 10, 15, 100, 10, 25, 1},
      {"raises the maximum to the limit exactly", 10, 20, 1, 10, 15, 25, 10, 25, 1},
      {"past the limit: the rest goes to the store", 10, 20, 1, 10, 15, 22, 10, 22, 4},
      {"the store stops at its maximum", 10, 20, 9, 10, 15, 22, 10, 22, 10},
      {"a limit below the maximum keeps the maximum", 10, 20, 1, 10, 15, 5, 10, 20, 6},
      {"a store above its maximum is not lowered", 10, 20, 12, 10, 15, 22, 10, 22, 12},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ship->stamina = c.stamina;
      ship->maxStamina = c.maxStamina;
      ship->store = c.store;
      ship->maxStore = c.maxStore;
      // to_string writes six decimals, which is exact for the whole numbers in the table; that is
      // why the results can be compared with EXPECT_EQ.
      run("Ship.foodStamina(" + std::to_string(c.amount) + ", " + std::to_string(c.limit) + ");");
      EXPECT_EQ(ship->stamina, c.wantStamina);
      EXPECT_EQ(ship->maxStamina, c.wantMax);
      EXPECT_EQ(ship->store, c.wantStore);
   }
}

TEST_F(ShapeGameTest, verticalMoveStartsOnceAndReadsItsDirectionAsAFlag) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   struct Case {
      const char* moveUp;
      bool up;
   };
   for (const Case& c : {Case{"true", true}, Case{"1", true}, Case{"TRUE", true}, Case{"0", false},
                         Case{"false", false}, Case{"up", false}}) {
      SCOPED_TRACE(c.moveUp);
      // The running move has to be cancelled first. Without that, each round after the first would
      // be ignored and `moveUp` would keep its old value.
      run(std::string("Ship.setIsMovingUpDown(0); Ship.setMoveToZPos(7, \"") + c.moveUp + "\");");
      EXPECT_TRUE(ship->movingUpDown);
      EXPECT_EQ(ship->moveUp, c.up);
   }
   // While a move is under way a second one is ignored; cancelling lets the next one start.
   run("Ship.setIsMovingUpDown(0); Ship.setMoveToZPos(7, 1); Ship.setMoveToZPos(3, 0);");
   // The ignored call must leave both target and direction alone: still 7 and up, not 3 and down.
   EXPECT_EQ(ship->targetZ, 7.0f);
   EXPECT_TRUE(ship->moveUp);
   EXPECT_EQ(runText("echo(Ship.IsMovingUpDown());"), "1");
   run("Ship.setIsMovingUpDown(0); Ship.setMoveToZPos(3, 0);");
   EXPECT_EQ(ship->targetZ, 3.0f);
   EXPECT_FALSE(ship->moveUp);

   // A new datablock ends the move and restores gravity; the team colour stays.
   run("Ship.setGravity(0); Ship.setTeamColor(\"5 apples\");");
   EXPECT_EQ(ship->teamColor, 5);
   // Setting the datablock the shape already has is enough to trigger the reset. Gravity was put
   // to 0 before and the move is still under way, so the expectations below can tell a reset from
   // untouched fields.
   ASSERT_TRUE(ship->setDataBlock(ship->getDataBlock()));
   EXPECT_FALSE(ship->movingUpDown);
   EXPECT_EQ(ship->gravity, -20.0f);
   EXPECT_EQ(ship->targetZ, 0.0f);
   EXPECT_EQ(ship->teamColor, 5);
}

TEST(ShapeBaseTeamColor, theShapeNameColourOfEachTeam) {
   struct Case {
      S32 team;
      ColorF colour;
   };
   // Teams 1 to 8 have a colour of their own. Values outside that range, here 0, 9 and -1, fall
   // back to white.
   const Case cases[] = {
      {1, ColorF(1, 0, 0, 1)},       {2, ColorF(0, 1, 0, 1)},       {3, ColorF(0, 0, 1, 1)},
      {4, ColorF(1, 1, 0, 1)},       {5, ColorF(1, 0, 1, 1)},       {6, ColorF(0, 1, 1, 1)},
      {7, ColorF(1, 0.5f, 0.3f, 1)}, {8, ColorF(0.3f, 0.5f, 1, 1)}, {0, ColorF(1, 1, 1, 1)},
      {9, ColorF(1, 1, 1, 1)},       {-1, ColorF(1, 1, 1, 1)},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.team);
      EXPECT_EQ(ShapeBase::getTeamColor(c.team), c.colour);
   }
}

// ---- stamina schedule -----------------------------------------------------------------------------------

class StaminaScheduleTest : public ShapeGameTest {
protected:
   // Stamina starts at 5 of 10 so that it can move both ways without meeting a clamp. $calls
   // counts the reports, and the callback names just the first value because the others are not
   // needed here.
   void SetUp() override {
      ShapeGameTest::SetUp();
      ship = makeShape("Ship");
      ASSERT_NE(ship, nullptr);
      ship->stamina = 5;
      ship->maxStamina = 10;
      run("function ShapeBase::onAffectStamina(%this, %s) { $calls++; }");
   }
   // Runs one tick at sim time `at` with the given move.
   void tickAt(SimTime at, const Move& m) {
      Sim::advanceToTime(at);
      ship->processTick(&m);
   }
   static Move moving() {
      Move m;
      m.x = 1;
      return m;
   }
   static Move standing() { return Move(); }
   // Sets one trigger and, if asked, movement too, so that a single tick can be due for both kinds
   // of charge.
   static Move pressing(S32 trigger, bool moves = false) {
      Move m = moves ? moving() : standing();
      m.trigger[trigger] = true;
      return m;
   }
   SpyShape* ship = nullptr;
};

TEST_F(StaminaScheduleTest, movingDrainsOnePointAfterMoreThanASecond) {
   struct Step {
      SimTime at;
      F32 stamina;
   };
   // The interval must be exceeded, not just reached: 1000 drains nothing, 1001 does. The clock
   // then restarts at the time of the drain, so 2001 (exactly 1000 later) is too early and 2002 is
   // not. A longer gap still costs one point: 3100 - 2002 = 1098 takes 3 to 2.
   const Step steps[] = {{0, 5}, {500, 5}, {1000, 5}, {1001, 4}, {1500, 4}, {2001, 4}, {2002, 3}, {3100, 2}};
   for (const Step& st : steps) {
      SCOPED_TRACE(st.at);
      tickAt(st.at, moving());
      EXPECT_EQ(ship->stamina, st.stamina);
   }
   EXPECT_EQ(Con::getIntVariable("$calls"), 3);
   // Moving on any axis counts, and at 0 the drain still reports.
   ship->stamina = 0.5f;
   // A small negative value on z alone is enough to count as moving, and the drain does not scale
   // with it. The full point is taken from 0.5 and the result is clamped at 0.
   Move up;
   up.z = -0.25f;
   tickAt(4200, up);
   EXPECT_EQ(ship->stamina, 0.0f);
   tickAt(5300, up);
   EXPECT_EQ(ship->stamina, 0.0f);
   // Three drains from the table plus these two; the last one reports although stamina was already
   // 0.
   EXPECT_EQ(Con::getIntVariable("$calls"), 5);
}

TEST_F(StaminaScheduleTest, standingStillRefillsThreePercentAfterTheLastChange) {
   struct Step {
      SimTime at;
      bool moves;
      F32 stamina;
   };
   // Two clocks are at work. The refill waits for more than a second since the last change of
   // either kind: after the drain at 2500 it comes at 3501, after the one at 3600 at 4601. The
   // drain looks at earlier drains alone, so the refill at 2002 does not hold back the one at
   // 2500, and 3600 - 2500 = 1100 allows the next.
   const Step steps[] = {
      {1000, false, 5},          // not more than a second yet
      {1001, false, 5.3f},       // 3 % of 10
      {2001, false, 5.3f},
      {2002, false, 5.6f},
      {2500, true, 4.6f},        // a drain for moving (its own clock: the last drain was at 0) ...
      {2600, false, 4.6f},
      {3501, false, 4.9f},       // ... delays the refill
      {3600, true, 3.9f},
      {4500, false, 3.9f},
      {4601, false, 4.2f},
   };
   for (const Step& st : steps) {
      SCOPED_TRACE(st.at);
      tickAt(st.at, st.moves ? moving() : standing());
      // Steps of 0.3 are not exact in binary and their rounding adds up, hence the tolerant
      // comparison.
      EXPECT_FLOAT_EQ(ship->stamina, st.stamina);
   }
   // At the maximum nothing is refilled and nothing reported.
   ship->stamina = 10;
   Con::setIntVariable("$calls", 0);
   tickAt(9000, standing());
   EXPECT_EQ(ship->stamina, 10.0f);
   EXPECT_EQ(Con::getIntVariable("$calls"), 0);
   // The refill is clamped at the maximum.
   ship->stamina = 9.9f;
   // The refill would give 9.9 + 0.3 = 10.2. More than a second has passed since the last change,
   // so it is the clamp that is being tested and not the wait.
   tickAt(10100, standing());
   EXPECT_EQ(ship->stamina, 10.0f);
}

TEST_F(StaminaScheduleTest, triggerOneCostsTwoAtMostOncePerSecond) {
   run("Ship.setStaminaSchedule(0);");   // no refills in between; trigger costs do not depend on it
   run("function ShipData::onTrigger(%db, %obj, %i, %state) { $triggers = $triggers @ %i @ %state @ \" \"; }");
   struct Step {
      SimTime at;
      bool pressed;
      F32 stamina;
   };
   // Uncharged presses do not restart the clock. The one at 900 comes too early, yet 1200 is
   // charged because it is measured from 0. Likewise 2100 is only 900 after the charge at 1200,
   // and 2201 - 1200 = 1001 is enough although the trigger was pressed 101 ms before.
   const Step steps[] = {
      {900, true, 5},       // pressed before a second has passed since the last charge (at 0)
      {950, false, 5},
      {1200, true, 3},
      {1300, true, 3},      // held: no change, no cost
      {1400, false, 3},
      {2100, true, 3},      // pressed again within the second
      {2150, false, 3},
      {2201, true, 1},
   };
   for (const Step& st : steps) {
      SCOPED_TRACE(st.at);
      tickAt(st.at, st.pressed ? pressing(1) : standing());
      EXPECT_FLOAT_EQ(ship->stamina, st.stamina);
   }
   // One pair per change, trigger number then state. Eight ticks give seven pairs because holding
   // at 1300 is no change. The callback also runs for the presses that cost nothing.
   EXPECT_STREQ(Con::getVariable("$triggers"), "11 10 11 10 11 10 11 ");
}

TEST_F(StaminaScheduleTest, aJumpIsChargedOncePerLatch) {
   struct Step {
      SimTime at;
      bool pressed;
      bool landed;   // the player's movement cleared the latch before this tick
      F32 stamina;
   };
   // A charge needs a fresh press, a clear latch and more than a second since the last charge. The
   // press at 2000 finds the latch clear but comes 999 ms after 1001, so it is free. It must not
   // set the latch either, or the press at 2100 would be refused instead of taking 3 to 1.
   const Step steps[] = {
      {1001, true, false, 3},
      {1100, true, false, 3},    // held
      {1200, false, false, 3},
      {1900, true, false, 3},    // pressed again while still airborne
      {1950, false, true, 3},
      {2000, true, false, 3},    // on the ground again, but only 999 ms after the charged jump
      {2050, false, false, 3},
      {2100, true, false, 1},
   };
   ship->stamina = 5;
   // Regains are kept out: the schedule is off, which leaves the trigger costs alone.
   run("Ship.setStaminaSchedule(0);");
   for (const Step& st : steps) {
      SCOPED_TRACE(st.at);
      if (st.landed)
         ship->jumpStaminaLatch = false;
      tickAt(st.at, st.pressed ? pressing(2) : standing());
      EXPECT_FLOAT_EQ(ship->stamina, st.stamina);
   }
   EXPECT_TRUE(ship->jumpStaminaLatch);
   // Other triggers cost nothing.
   for (S32 t : {0, 3, 4, 5}) {
      // Each trigger is pressed and released again before the next, at rising times: 4000 and 4005
      // for trigger 0, 4030 and 4035 for trigger 3. More than a second has passed since the last
      // charge, so no waiting time hides a cost.
      tickAt(4000 + t * 10, pressing(t));
      tickAt(4005 + t * 10, standing());
   }
   EXPECT_FLOAT_EQ(ship->stamina, 1);
}

TEST_F(StaminaScheduleTest, theScheduleSwitchesOffWithTrueAndOnWithANumber) {
   struct Step {
      const char* schedule;
      bool on;
   };
   SimTime at = 1001;
   // The argument counts as a number here, unlike the flag of enableStamina: "true" switches off,
   // and 0.5 switches on because it is not 0.
   for (const Step& st : {Step{"true", false}, Step{"1", true}, Step{"0", false}, Step{"0.5", true}, Step{"false", false}}) {
      SCOPED_TRACE(st.schedule);
      run(std::string("Ship.setStaminaSchedule(\"") + st.schedule + "\");");
      EXPECT_EQ(ship->staminaSchedule, st.on);
      ship->stamina = 5;
      // Puts the clocks 1001 ms back, so both charges are due in this tick whatever the previous
      // round did. `at` begins at 1001, which makes the first result exactly 0 and keeps the
      // subtraction from going below it.
      ship->lastMoveDrainTime = ship->lastStaminaChangeTime = ship->lastTrigger1Time = at - 1001;
      tickAt(at, pressing(1, true));   // moving and pressing trigger 1
      // Trigger 1 costs 2 either way; moving costs 1 only with the schedule on.
      EXPECT_FLOAT_EQ(ship->stamina, st.on ? 2 : 3);
      // Lets go of the trigger, so that the press in the next round is a change again and can be
      // charged.
      tickAt(at + 1, standing());
      at += 5000;
   }
}

TEST_F(StaminaScheduleTest, nothingRunsWithoutAMoveOnAGhostOrWithStaminaOff) {
   tickAt(2000, moving());
   EXPECT_EQ(ship->stamina, 4.0f);
   Sim::advanceToTime(4000);
   // Two seconds have passed since the drain at 2000, so a null move read as standing still would
   // refill here and one read as moving would drain.
   ship->processTick(nullptr);
   EXPECT_EQ(ship->stamina, 4.0f);
   run("Ship.enableStamina(0);");
   // Movement and trigger 1 are both due by time; the switch alone keeps stamina at 4.
   tickAt(6000, pressing(1, true));
   EXPECT_EQ(ship->stamina, 4.0f);
   run("Ship.enableStamina(1);");

   pump();
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   // The ghost is compared with its own earlier value, because a local change is what is ruled out
   // here, whatever the server sent.
   const F32 before = ghost->stamina;
   Sim::advanceToTime(9000);
   const Move m = moving();
   ghost->processTick(&m);
   EXPECT_EQ(ghost->stamina, before);
}

TEST_F(StaminaScheduleTest, theControllingClientsMovesDriveTheSchedule) {
   server->setControlObject(ship);
   Move forward;
   forward.y = 1;
   forward.clamp();
   // Ticks of 32 ms: the 32nd tick ends at 1024 ms, the first time more than a second has passed.
   for (int tick = 1; tick <= 40; ++tick) {
      // The move enters through the connection's list, so the tick has to find it by way of the
      // control object; nothing here calls processTick on the ship.
      server->getMoveList().pushMove(forward, 0);
      // Sim time goes first, so that tick n is processed at n * 32 ms. Tick 31 sees 992 and tick
      // 32 sees 1024. The 40 ticks end at 1280, well before a second drain could be due.
      Sim::advanceTime(ProcessList::TickMs);
      ProcessList::getServer()->advanceTime(ProcessList::TickMs);
      EXPECT_EQ(ship->stamina, tick < 32 ? 5.0f : 4.0f) << "tick " << tick;
   }
   EXPECT_EQ(ship->lastMoveDrainTime, 32u * ProcessList::TickMs);
}

// ---- mesh hiding ---------------------------------------------------------------------------------------

TEST_F(ShapeGameTest, meshListsAndQueries) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   EXPECT_EQ(runText("echo(\"[\" @ Ship.getMeshList(0) @ \"]\");"), "[]");
   // Names match without regard to case. Hiding Antenna twice lists it once, an unknown name adds
   // nothing, and MeshOn for a mesh that is not hidden changes nothing. The list holds name
   // indices: Hull 1, Antenna 2, Flag 3, Sail 4.
   run("Ship.MeshOff(ANTENNA); Ship.MeshOff(antenna); Ship.MeshOff(Sail); Ship.MeshOff(nosuchmesh); Ship.MeshOn(flag);");
   EXPECT_EQ(ship->toggledMeshes, (std::vector<S32>{2, 4}));
   // Each name is preceded by a space, including the first. The brackets make that visible and
   // tell an empty list from a lost result.
   EXPECT_EQ(runText("echo(\"[\" @ Ship.getMeshList(0) @ \"]\");"), "[ Antenna Sail]");
   EXPECT_EQ(runText("echo(\"[\" @ Ship.getMeshList(true) @ \"]\");"), "[ Hull Flag]");
   {
      LogCapture log;
      run("Ship.MeshOffList();");
      EXPECT_EQ(log.text(), "nameIndex   2: Antenna \nnameIndex   4: Sail ");
      // The listing is written at error level, one entry per mesh, so these two count as errors
      // although nothing failed.
      EXPECT_EQ(log.count(Con::Error), 2u);
   }
   {
      LogCapture log;
      run("Ship.MeshOnList();");
      EXPECT_EQ(log.text(), "nameIndex   1: Hull \nnameIndex   3: Flag ");
   }
   run("Ship.MeshOn(SAIL);");
   EXPECT_EQ(ship->toggledMeshes, std::vector<S32>{2});

   // Inverted: the list names what shows.
   SpyShape* inv = makeShape("Inv", "InvShipData");
   ASSERT_NE(inv, nullptr);
   EXPECT_EQ(runText("echo(\"[\" @ Inv.getMeshList(1) @ \"]\");"), "[]");
   // For this datablock an empty list means that nothing shows, so MeshOn adds an entry and
   // MeshOff removes one. A repeated MeshOn still lists the mesh once.
   run("Inv.MeshOn(flag); Inv.MeshOn(Flag);");
   EXPECT_EQ(runText("echo(\"[\" @ Inv.getMeshList(1) @ \"]\");"), "[ Flag]");
   run("Inv.MeshOffAll();");
   EXPECT_TRUE(inv->toggledMeshes.empty());
   // MeshOnAll has to list all four meshes, 1 to 4, and hiding Hull then takes 1 out again.
   run("Inv.MeshOnAll(); Inv.MeshOff(hull);");
   EXPECT_EQ(inv->toggledMeshes, (std::vector<S32>{2, 3, 4}));

   // updateToggledMeshes belongs to the client.
   LogCapture log;
   ship->updateToggledMeshes();
   EXPECT_TRUE(log.contains("ShapeBase::updateToggledMeshes() not allowed to be called on server!"));
}

TEST_F(ShapeGameTest, theMeshListStaysWithinWhatTheUpdateCanCarry) {
   // 300 objects: names root, o0 .. o299, so o254 has name index 255 and o255 has 256.
   std::string text = "tshape 1\nnode root -1 0 0 0\n";
   for (int i = 0; i < 300; ++i)
      text += "object o" + std::to_string(i) + " 0\n";
   writeFile(dir + "/many.tshape", text);
   run("datablock StaticShapeData(ManyData) { shapeFile = \"" + dir + "/many.tshape\"; };");
   SpyShape* many = makeShape("Many", "ManyData");
   ASSERT_NE(many, nullptr);
   {
      LogCapture log;
      run("Many.MeshOff(o254); Many.MeshOff(o255);");
      // 255 is the highest index that is accepted. One more is refused with an error and leaves
      // the list as it was, so the server does not hold an entry that the ghost could never
      // receive.
      EXPECT_EQ(many->toggledMeshes, std::vector<S32>{255});
      EXPECT_TRUE(log.contains("the mesh \"o255\" cannot be listed")) << log.text();
   }
   {
      LogCapture log;
      run("Many.MeshOffAll();");
      // Hiding all 300 meshes fills the list to its maximum and stops there, with one error for
      // the whole call and not one per mesh left out.
      EXPECT_EQ(many->toggledMeshes.size(), ShapeBase::MaxToggledMeshes);
      EXPECT_EQ(many->toggledMeshes.back(), 127);
      EXPECT_EQ(log.count(Con::Error), 1u);
   }
   run("Many.updateMeshes();");
   pump();
   SpyShape* ghost = ghostOf(many);
   ASSERT_NE(ghost, nullptr);
   // A full list is the largest update this feature can produce. It must arrive complete, and the
   // connection must survive reading it.
   EXPECT_EQ(ghost->toggledMeshes, many->toggledMeshes);
   EXPECT_TRUE(client->isConnected()) << client->getLastError();
}

TEST_F(ShapeGameTest, getMeshListIsCutAtItsBuffer) {
   std::string text = "tshape 1\nnode root -1 0 0 0\n";
   // A name has 60 letters and one or two digits, and takes a space in the list. That makes 10 *
   // 62 + 30 * 63 = 2510 characters, more than the result can hold, so the cut falls inside the
   // list.
   for (int i = 0; i < 40; ++i)
      text += "object " + std::string(60, static_cast<char>('a' + i % 26)) + std::to_string(i) + " 0\n";
   writeFile(dir + "/long.tshape", text);
   run("datablock StaticShapeData(LongData) { shapeFile = \"" + dir + "/long.tshape\"; };");
   ASSERT_NE(makeShape("Long", "LongData"), nullptr);
   // 2047 characters and the terminating zero make 2048.
   EXPECT_EQ(runText("echo(strlen(Long.getMeshList(1)));"), "2047");
}

// ---- skins ---------------------------------------------------------------------------------------------

TEST_F(ShapeGameTest, skinNameAndDefaultSkinArguments) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("Ship.setSkinName(\"blue\");");   // a tag alone does nothing
   EXPECT_TRUE(ship->skinNameHandle.isNull());
   EXPECT_TRUE(ship->skinHistoryNew.empty());

   // Every entry starts with a comma, so the text can follow the part name directly. Object,
   // method, part and twenty names add up to 23, the highest count the method takes.
   std::string twenty;
   for (int i = 1; i <= 20; ++i)
      twenty += ", \"n" + std::to_string(i) + "\"";
   run("Ship.setDefaultSkin(\"cape\"" + twenty + ");");
   // Fatal on a wrong size, because the next line reads element 19.
   ASSERT_EQ(ship->defaultSkinParts[8].size(), 20u);
   EXPECT_STREQ(ship->defaultSkinParts[8][19].getString(), "n20");
   {
      // A twenty-first name is past the method's argument count.
      LogCapture log;
      run("Ship.setDefaultSkin(\"waist\"" + twenty + ", \"n21\");");
      EXPECT_TRUE(log.contains("wrong number of arguments"));
      EXPECT_TRUE(ship->defaultSkinParts[5].empty());
   }
   run("Ship.setDefaultSkin(\"cape\", \"c1\");");   // a part's list is replaced
   EXPECT_EQ(ship->defaultSkinParts[8].size(), 1u);
   // Part names must match exactly, case included, unlike mesh names. An unknown or empty name is
   // ignored, and the body list stays empty.
   for (const char* part : {"Body", "BODY", "arm", ""}) {
      SCOPED_TRACE(part);
      run(std::string("Ship.setDefaultSkin(\"") + part + "\", \"x\");");
      EXPECT_TRUE(ship->defaultSkinParts[0].empty());
   }
   // The position of a name here is its index in defaultSkinParts, so the order is part of what is
   // tested.
   const char* parts[] = {"body", "shoulderL", "shoulderR", "sleeveL", "sleeveR", "waist", "legs", "shoes", "cape"};
   for (int p = 0; p < ShapeBase::NumSkinParts; ++p) {
      SCOPED_TRACE(parts[p]);
      run(std::string("Ship.setDefaultSkin(\"") + parts[p] + "\", \"p" + std::to_string(p) + "\");");
      ASSERT_EQ(ship->defaultSkinParts[p].size(), 1u);
      EXPECT_EQ(ship->defaultSkinParts[p][0].getString(), "p" + std::to_string(p));
   }
}

TEST_F(ShapeGameTest, pruningTestsThePartsInItsOrder) {
   // A pair whose old name is in two parts counts for each part in the pruning order (body,
   // shoulderR, shoulderL, ...); once removed as an older pair of one part it counts no further.
   // Pairs are made oldest first: (o, t), (n, s), (z, u).
   struct Case {
      const char* partOfT;   // holds s and t
      const char* partOfU;   // holds s and u
      std::vector<std::string> kept;
   };
   // For each part in turn, the newest pair whose old name belongs to it stays and the older ones
   // go. In the second case shoulderR holds s and u: (z, u) stays and (n, s) goes. shoulderL is
   // then left with (o, t) alone. Taken the other way round, shoulderL would drop (o, t) as older
   // than (n, s), and just z<u would remain.
   const Case cases[] = {
      // body before shoulderR: (n, s) is body's newest and shoulderR's second, so it goes, and
      // (o, t) is body's second.
      {"body", "shoulderR", {"z<u"}},
      // shoulderR before shoulderL: (n, s) goes as shoulderR's second before shoulderL counts it.
      {"shoulderL", "shoulderR", {"o<t", "z<u"}},
      // sleeveR before sleeveL, the same way.
      {"sleeveL", "sleeveR", {"o<t", "z<u"}},
      // legs before cape: (n, s) goes as legs' second; (o, t) is cape's newest.
      {"cape", "legs", {"o<t", "z<u"}},
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.partOfT) + "/" + c.partOfU);
      const std::string name = "S" + std::to_string(n++);
      SpyShape* ship = makeShape(name.c_str());
      ASSERT_NE(ship, nullptr);
      // setSkinName takes the new name first and the old one second. The three calls fix the age
      // of the pairs, so their order matters; the order of the two setDefaultSkin calls does not.
      run(name + ".setDefaultSkin(\"" + c.partOfT + "\", \"s\", \"t\");" + name + ".setDefaultSkin(\"" + c.partOfU +
          "\", \"s\", \"u\");" + name + ".setSkinName(\"o\", \"t\");" + name + ".setSkinName(\"n\", \"s\");" + name +
          ".setSkinName(\"z\", \"u\");");
      ship->pruneSkinHistory();
      std::vector<std::string> kept;
      // The history is two parallel lists, where entry i of one belongs to entry i of the other,
      // so pruning has to remove from both. The pairs read out here run from oldest to newest.
      for (size_t i = 0; i < ship->skinHistoryNew.size(); ++i)
         kept.push_back(std::string(ship->skinHistoryNew[i].getString()) + "<" + ship->skinHistoryOld[i].getString());
      EXPECT_EQ(kept, c.kept);
   }
}

// ---- dynamic skin layers -----------------------------------------------------------------------------

TEST_F(ShapeGameTest, dynamicSkinLayerMethodsAndTheirLimits) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   EXPECT_EQ(runText("echo(Ship.ResetDynamicSkin(\"base.hull\", \"a\", \"M\"));"), "1");
   // The tag is matched without regard to case, so this texture joins the layer made by the reset
   // above. The material name is taken over from the latest call, which ends up as M3.
   EXPECT_EQ(runText("echo(Ship.AddDynamicSkinLayerTexture(\"BASE.HULL\", \"b\", \"M2\"));"), "1");
   EXPECT_EQ(runText("echo(Ship.AddDynamicSkinLayerTexture(\"base.hull\", \"c\", \"M3\"));"), "1");
   ASSERT_EQ(ship->dynamicSkinLayers.size(), 1u);
   EXPECT_EQ(ship->dynamicSkinLayers[0].textures.size(), 3u);
   EXPECT_EQ(ship->dynamicSkinLayers[0].materialName, "M3");
   // Seven new tags and base.hull make the eight layers at which adding stops.
   for (int i = 1; i < 8; ++i)
      run("Ship.AddDynamicSkinLayerTexture(\"tag" + std::to_string(i) + "\", \"t\", \"m\");");
   EXPECT_EQ(ship->dynamicSkinLayers.size(), 8u);
   {
      EXPECT_EQ(runText("echo(Ship.AddDynamicSkinLayerTexture(\"tag9\", \"t\", \"m\"));"),
                "AddDynamicSkinLayerTexture(): Max number of textures reached! (8)\n0");
      // The limit counts layers, and it applies even when the tag already has one. base.hull holds
      // just three textures and is still refused once eight layers exist.
      EXPECT_EQ(runText("echo(Ship.AddDynamicSkinLayerTexture(\"base.hull\", \"t\", \"m\"));"),
                "AddDynamicSkinLayerTexture(): Max number of textures reached! (8)\n0");
   }
   EXPECT_EQ(ship->dynamicSkinLayers[0].textures.size(), 3u);
   EXPECT_EQ(runText("echo(Ship.ResetDynamicSkin(\"tag9\", \"t\", \"m\"));"), "1");   // reset has no such limit
   EXPECT_EQ(ship->dynamicSkinLayers.size(), 9u);

   // A name that would arrive cut is refused.
   const std::string longName(256, 'n');
   EXPECT_EQ(runText("echo(Ship.ResetDynamicSkin(\"tag10\", \"" + longName + "\", \"m\"));"),
             "ResetDynamicSkin(): the name \"" + longName.substr(0, 32) + "...\" is longer than 255 characters\n0");
   EXPECT_EQ(ship->dynamicSkinLayers.size(), 9u);
}

// ---- model dump ----------------------------------------------------------------------------------------

class ModelDumpTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      // ModelDump writes to a fixed file name in the current directory, so each test gets a
      // directory of its own and cannot pick up another's dump.
      work = makeTempDir();
      cwd = Platform::getCurrentDirectory();
      ASSERT_TRUE(Platform::setCurrentDirectory(work.c_str()));
   }
   // The working directory is shared by the whole process; tests that run later would start in
   // this test's directory if it were not put back.
   void TearDown() override {
      Platform::setCurrentDirectory(cwd.c_str());
      ShapeGameTest::TearDown();
   }
   std::string work, cwd;
};

TEST_F(ModelDumpTest, writesTheShapeDumpIntoModelDump) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   // MeshOff alone stays on the server. updateMeshes and the pump take the hidden Flag to the
   // ghost, whose dump is examined at the end.
   run("Ship.MeshOff(flag); Ship.updateMeshes();");
   pump();
   writeFile(work + "/Model.dump", "an older dump that is replaced\n");
   LogCapture log;
   run("Ship.ModelDump();");
   EXPECT_EQ(log.count(Con::Error), 0u) << log.text();
   const std::string d = readFile(work + "/Model.dump");
   // rfind with position 0 can match at the very start alone, so nothing may precede the heading,
   // not even a rest of the older dump.
   EXPECT_EQ(d.rfind("Shape Hierarchy:\r\n", 0), 0u) << d;
   for (const char* section : {"Details:\r\n", "Subtrees:\r\n", "Skins:\r\n", "Sequences:\r\n", "Material list:\r\n"})
      EXPECT_NE(d.find(section), std::string::npos) << section;
   EXPECT_NE(d.find("Object Flag with a mesh"), std::string::npos) << d;
   EXPECT_EQ(d.find("older"), std::string::npos);

   // The ghost dumps its own instance, hidden meshes included.
   SpyShape* ghost = ghostOf(ship);
   ASSERT_NE(ghost, nullptr);
   run(idOf(ghost) + ".ModelDump();");
   EXPECT_NE(readFile(work + "/Model.dump").find("Object Flag with a mesh, visibility 0, hidden\r\n"), std::string::npos);
}

TEST_F(ModelDumpTest, aShapeWithoutModelLeavesAnEmptyFile) {
   run("datablock StaticShapeData(NoModelData) {};");
   ASSERT_NE(makeShape("Empty", "NoModelData"), nullptr);
   writeFile(work + "/Model.dump", "old\n");
   LogCapture log;
   run("Empty.ModelDump();");
   // The text is compared as a whole, so this message must be the only output.
   EXPECT_EQ(log.text(), "No shapeinstance");
   EXPECT_EQ(log.count(Con::Error), 1u);
   struct stat st {};
   // The stat must succeed and show size 0: the file is opened and emptied even though there is no
   // shape instance to dump, and the old content does not survive.
   ASSERT_EQ(stat((work + "/Model.dump").c_str(), &st), 0);
   EXPECT_EQ(st.st_size, 0);
}

TEST_F(ModelDumpTest, aDumpFileThatCannotBeOpenedIsReported) {
   ASSERT_NE(makeShape("Ship"), nullptr);
   // A directory of that name makes opening for writing fail whatever rights the test runs with,
   // which removing write permission would not do for root.
   ASSERT_EQ(mkdir((work + "/Model.dump").c_str(), 0755), 0);
   LogCapture log;
   run("Ship.ModelDump();");
   EXPECT_EQ(log.text(), "Error opening dump file");
   EXPECT_EQ(log.count(Con::Error), 1u);
}

} // namespace

// ---- missing models ---------------------------------------------------------------------------------

TEST_F(ShapeGameTest, aMissingModelNamesTheScriptLineThatAskedForIt) {
   EXPECT_EQ(run("\ndatablock StaticShapeData(NoModel)\n{\n   shapeFile = \"no/such/model.tshape\";\n};"),
             (std::vector<std::string>{
                "test.cs (2): TSShape: cannot open \"no/such/model.tshape\"",
                "test.cs (2): Preload of datablock NoModel failed: ShapeBaseData: Couldn't load shape "
                "\"no/such/model.tshape\"",
             }));
}
