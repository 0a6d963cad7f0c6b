// Triggers: enter, tick and leave in order as the server's objects move through the volume;
// following a target at the sync period; the target's own rules; the datablock's stream bits.
#include "playerTestSupport.h"
#include "shapeTestSupport.h"

#include "T3D/trigger.h"
#include "sim/sim.h"

namespace {

class TriggerTest : public PlayerWorldTest {
protected:
   void SetUp() override {
      PlayerWorldTest::SetUp();
      addFlatGround(0.0f);
      run("datablock TriggerData(Gate) { tickPeriodMS = 100; };"
          "function Gate::onEnterTrigger(%this, %trigger, %obj) { $log = $log @ \"enter \" @ %obj.getName() @ \";\"; }"
          "function Gate::onTickTrigger(%this, %trigger) { $log = $log @ \"tick;\"; $ticks = $ticks + 1; }"
          "function Gate::onLeaveTrigger(%this, %trigger, %obj) { $log = $log @ \"leave \" @ %obj.getName() @ \";\"; }");
   }
   Trigger* makeTrigger(const char* name, const char* fields) {
      run(std::string("new Trigger(") + name + ") { dataBlock = Gate; " + fields + " };");
      return dynamic_cast<Trigger*>(Sim::findObject(name));
   }
   // One server tick of the given objects and the trigger, in that order.
   void tick(Trigger* t, const std::vector<std::pair<Player*, Move>>& movers, S32 n = 1) {
      for (S32 i = 0; i < n; ++i) {
         for (auto& [p, m] : movers)
            p->processTick(&m);
         t->processTick(nullptr);
      }
   }
   std::string log() { return runText("echo($log);"); }
};

TEST_F(TriggerTest, anObjectWalkingThroughGivesEnterThenTicksThenLeave) {
   // A 4 x 4 x 3 box from y = 10 to 14.
   Trigger* t = makeTrigger("Door", "position = \"0 10 0\"; polyhedron = \"-2 4 0 4 0 0 0 -4 0 0 0 3\";");
   ASSERT_NE(t, nullptr);
   Player* p = makePlayer("Walker1", Point3F(0, 0, 0.1f));
   ASSERT_NE(p, nullptr);
   // 4 m/s: through the 4 m box plus its own 1 m in about 40 ticks.
   run("Walker1.setSpeed(0, 4);");
   for (S32 i = 0; i < 150 && log().find("leave") == std::string::npos; ++i)
      tick(t, {{p, walkMove(0, 1)}});
   const std::string l = log();
   ASSERT_EQ(l.rfind("enter Walker1;", 0), 0u) << l;
   EXPECT_NE(l.find("tick;"), std::string::npos);
   EXPECT_EQ(l.substr(l.size() - std::string("leave Walker1;").size()), "leave Walker1;");
   // A periodic test (ticks, leaving) once the clock is past 100 ms: every fifth 32 ms tick, some
   // 39 ticks from entering to leaving.
   const S32 ticks = std::atoi(runText("echo($ticks);").c_str());
   EXPECT_GE(ticks, 6);
   EXPECT_LE(ticks, 8);
   EXPECT_EQ(t->getNumObjects(), 0u);
   // Inside no more: nothing further.
   run("$log = \"\";");
   tick(t, {{p, walkMove(0, 1)}}, 20);
   EXPECT_EQ(log(), "");
}

TEST_F(TriggerTest, aDeletedObjectLeavesAndAFollowedTargetNeverDoes) {
   Trigger* t = makeTrigger("Zone", "position = \"0 0 0\"; polyhedron = \"-3 3 0 6 0 0 0 -6 0 0 0 3\";");
   Player* a = makePlayer("Stayer", Point3F(0, 0, 0.1f));
   Player* b = makePlayer("Goner", Point3F(1.5f, 1.5f, 0.1f));
   ASSERT_TRUE(t && a && b);
   tick(t, {}, 1);
   EXPECT_EQ(t->getNumObjects(), 2u);
   run("$log = \"\"; Goner.delete();");
   EXPECT_EQ(log(), "leave Goner;");
   EXPECT_EQ(t->getNumObjects(), 1u);

   // A target that strays out between syncs stays in (it is followed, never left).
   run("Zone.setTarget(Stayer, false); $log = \"\";");
   a->setPosition(Point3F(50, 0, 0.1f), Point3F(0, 0, 0));
   tick(t, {}, 20);
   EXPECT_EQ(log(), "");
   EXPECT_EQ(t->getNumObjects(), 1u);
   EXPECT_EQ(t->getObject(0), a);
}

TEST_F(TriggerTest, aTriggerFollowsItsTargetAtTheSyncPeriod) {
   run("datablock TriggerData(Follow : Gate) { syncPeriodMS = 300; };");
   Trigger* t = makeTrigger("Halo", "polyhedron = \"-1 1 0 2 0 0 0 -2 0 0 0 2\";");
   ASSERT_NE(t, nullptr);
   t->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("Follow")));
   Player* p = makePlayer("Leader", Point3F(5, 5, 0.1f));
   LogCapture console;
   run("Halo.setTarget(Leader, true);");
   EXPECT_TRUE(console.contains("Setting object to follow: " + std::to_string(p->getId())));
   // At once onto the target.
   EXPECT_EQ(t->getPosition(), p->getPosition());
   EXPECT_EQ(runText("echo(Halo.hasTarget() SPC (Halo.getTarget() == Leader.getId()));"), "1 1");

   // Then onto it on the first tick whose clock is past 300 ms: every 11 ticks (0, 32, ... 320).
   std::vector<S32> syncs;
   for (S32 i = 1; i <= 40; ++i) {
      p->setPosition(Point3F(5, 5 + 0.1f * i, 0.1f), Point3F(0, 0, 0));
      const Point3F before = t->getPosition();
      t->processTick(nullptr);
      if (t->getPosition() != before) {
         syncs.push_back(i);
         EXPECT_EQ(t->getPosition(), p->getPosition());
      }
   }
   EXPECT_EQ(syncs, (std::vector<S32>{11, 22, 33}));

   // Without syncTransform it goes to the target only when setTarget is called.
   run("Halo.setTarget(Leader, 0);");
   const Point3F at = t->getPosition();
   p->setPosition(Point3F(20, 20, 0.1f), Point3F(0, 0, 0));
   for (S32 i = 0; i < 40; ++i)
      t->processTick(nullptr);
   EXPECT_EQ(t->getPosition(), at);
   run("Halo.setTarget(Leader, \"true\");");
   EXPECT_EQ(t->getPosition(), p->getPosition());
   EXPECT_TRUE(t->getSyncTransform());

   // The target deleted: no target, and the trigger stays where it was.
   const Point3F last = t->getPosition();
   run("Leader.delete();");
   for (S32 i = 0; i < 30; ++i)
      t->processTick(nullptr);
   EXPECT_EQ(runText("echo(Halo.hasTarget() SPC Halo.getTarget());"), "0 0");
   EXPECT_EQ(t->getPosition(), last);
}

TEST_F(TriggerTest, aTriggerHoldingOnlyItsTargetGivesNoTicksAndOthersStillEnterAndLeave) {
   Trigger* t = makeTrigger("Aura", "polyhedron = \"-2 2 0 4 0 0 0 -4 0 0 0 3\"; syncTransform = true;");
   Player* owner = makePlayer("Owner", Point3F(0, 0, 0.1f));
   // Beside the owner's way, within the trigger's reach.
   Player* visitor = makePlayer("Visitor", Point3F(1.8f, 20, 0.1f));
   ASSERT_TRUE(t && owner && visitor);
   run("Aura.setTarget(Owner, 1);");
   tick(t, {}, 60);
   EXPECT_EQ(log(), "enter Owner;");
   EXPECT_EQ(runText("echo($ticks);"), "");
   // The owner walks up to the visitor, the trigger in tow: the visitor enters, ticks, and
   // leaves once the owner has walked on past it.
   run("$log = \"\";");
   for (S32 i = 0; i < 200; ++i)
      tick(t, {{owner, walkMove(0, 1)}, {visitor, NullMove}});
   EXPECT_EQ(log().rfind("enter Visitor;tick;", 0), 0u) << log();
   EXPECT_NE(log().find("leave Visitor;"), std::string::npos) << log();
   EXPECT_EQ(log().find("Owner"), std::string::npos) << log();
}

TEST_F(TriggerTest, setTargetWithoutASceneObjectWarnsAndChangesNothing) {
   Trigger* t = makeTrigger("Lost", "");
   ASSERT_NE(t, nullptr);
   for (const char* target : {"NoSuchObject", "Gate", "0"}) {
      LogCapture log;
      run(std::string("Lost.setTarget(") + target + ", true);");
      EXPECT_TRUE(log.contains("Cannot find object to follow!")) << target;
      EXPECT_EQ(log.count(Con::Warning), 1u);
      EXPECT_EQ(runText("echo(Lost.hasTarget() SPC Lost.getTarget());"), "0 0");
      EXPECT_FALSE(t->getSyncTransform());
   }
   struct Method {
      const char* name;
      int minArgs, maxArgs;
      const char* usage;
   } methods[] = {{"setTarget", 4, 4, "(SceneObject* sceneObject, int syncTransform)"}, {"hasTarget", 2, 2, ""},
                  {"getTarget", 2, 2, ""}};
   for (const Method& m : methods) {
      for (int argc : {m.maxArgs + 1, m.minArgs - 1}) {
         if (argc < 2)
            continue;
         std::string args;
         for (int i = 2; i < argc; ++i)
            args += std::string(i > 2 ? ", " : "") + "1";
         LogCapture log;
         run(std::string("Lost.") + m.name + "(" + args + ");");
         EXPECT_TRUE(log.contains(std::string("Trigger::") + m.name + ": wrong number of arguments. Usage: " + m.usage))
            << log.text();
      }
   }
   // A volume that encloses nothing is refused and the old one stays.
   LogCapture log;
   run("Lost.polyhedron = \"0 0 0 1 0 0 2 0 0 0 0 1\";");
   EXPECT_TRUE(log.contains("is no volume"));
   EXPECT_EQ(runText("echo(Lost.polyhedron);"), "0 0 0 1 0 0 0 -1 0 0 0 1");
}

TEST_F(TriggerTest, theDatablockSendsTickThenSyncPeriodAs32BitsEachAfterItsParent) {
   run("datablock TriggerData(Timed) { tickPeriodMS = 250; syncPeriodMS = -5; category = \"Zones\"; };"
       "datablock GameBaseData(Plain) { category = \"Zones\"; };");
   auto* timed = dynamic_cast<TriggerData*>(Sim::findObject("Timed"));
   auto* plain = dynamic_cast<GameBaseData*>(Sim::findObject("Plain"));
   ASSERT_TRUE(timed && plain);
   BitStream a, b;
   timed->packData(&a);
   plain->packData(&b);
   EXPECT_TRUE(bitsMatch(streamBits(b) + bitsOf(250, 32) + bitsOf(0xFFFFFFFBu, 32), streamBits(a)));
   // Read back in that order.
   TriggerData copy;
   BitStream in(a.getBuffer(), a.getBitPosition());
   copy.unpackData(&in);
   EXPECT_TRUE(in.isValid());
   EXPECT_EQ(copy.tickPeriodMS, 250);
   EXPECT_EQ(copy.syncPeriodMS, -5);
   // Defaults, and the fields' order.
   TriggerData fresh;
   EXPECT_EQ(fresh.tickPeriodMS, 100);
   EXPECT_EQ(fresh.syncPeriodMS, 300);
}

TEST_F(TriggerTest, clientsGetTheVolumeAndFollowItsMoves) {
   Trigger* t = makeTrigger("Seen", "position = \"1 2 0\"; polyhedron = \"-1 1 0 2 0 0 0 -2 0 0 0 2\";");
   ASSERT_NE(t, nullptr);
   frame();
   auto* g = dynamic_cast<Trigger*>(t->getClientObject(server));
   ASSERT_NE(g, nullptr);
   EXPECT_EQ(g->getPosition(), t->getPosition());
   EXPECT_EQ(g->getWorldBox(), t->getWorldBox());
   Player* p = makePlayer("Moving", Point3F(10, 10, 0.1f));
   run("Seen.setTarget(Moving, false);");
   EXPECT_EQ(t->getPosition(), p->getPosition());
   frame();
   EXPECT_EQ(g->getPosition(), t->getPosition());
   // The ghost keeps no objects and calls nothing.
   EXPECT_EQ(g->getNumObjects(), 0u);
}

} // namespace
