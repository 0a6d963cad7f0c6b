// Mission files: a script that builds MissionGroup with the world's objects nested in groups.
// Loading one on the server ghosts its objects to every client, whenever the client joins.
#include "T3D/tsStatic.h"
#include "shapeTestSupport.h"
#include "sim/sim.h"
#include "sim/simSet.h"

namespace {

class MissionFileTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      writeFile(dir + "/rock.tshape", "tshape 1\nnode root -1 0 0 0\nobject Rock 0\nmesh Rock -1 -1 -1 0 1 1 1\n");
      writeFile(dir + "/mission.mis", "new SimGroup(MissionGroup) {\n"
                                      "   new SimGroup(Props) {\n"
                                      "      new TSStatic(Rock1) { shapeName = \"" + dir + "/rock.tshape\"; position = \"1 0 0\"; };\n"
                                      "      new SimGroup(Far) {\n"
                                      "         new TSStatic(Rock2) { shapeName = \"" + dir + "/rock.tshape\"; position = \"0 50 0\"; scale = \"3 3 3\"; };\n"
                                      "      };\n"
                                      "   };\n"
                                      "   new StaticShape(Ship1) { dataBlock = ShipData; position = \"5 5 0\"; };\n"
                                      "   new TSStatic(Lost) { shapeName = \"" + dir + "/nothere.tshape\"; };\n"
                                      "};\n");
   }
   SceneObject* ghostOn(GameConnection* conn, const char* name) {
      auto* obj = dynamic_cast<NetObject*>(Sim::findObject(name));
      return obj ? dynamic_cast<SceneObject*>(obj->getClientObject(conn)) : nullptr;
   }
};

TEST_F(MissionFileTest, itsNestedObjectsReachEveryClientWhenTheyJoin) {
   LogCapture log;
   run("exec(\"" + dir + "/mission.mis\");");
   // The object whose shape is missing is reported and left out; the rest stands.
   EXPECT_TRUE(log.contains("TSStatic::onAdd: unable to load shape: " + dir + "/nothere.tshape")) << log.text();
   EXPECT_EQ(Sim::findObject("Lost"), nullptr);
   auto* mission = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
   ASSERT_NE(mission, nullptr);
   EXPECT_EQ(mission->size(), 2u);   // Props and Ship1
   EXPECT_EQ(Sim::findObject("Rock2")->getGroup(), Sim::findObject("Far"));

   GameConnection* late = connectAnotherClient();   // joins after the mission was loaded
   ASSERT_NE(late, nullptr);
   GameConnection* lateServer = nullptr;
   for (NetConnection* c : NetConnection::getConnections())
      if (c->getRemoteConnection() == late)
         lateServer = dynamic_cast<GameConnection*>(c);
   ASSERT_NE(lateServer, nullptr);
   pump();
   pump();
   for (GameConnection* conn : {server, lateServer}) {
      for (const char* name : {"Rock1", "Rock2", "Ship1"}) {
         SCOPED_TRACE(name);
         SceneObject* ghost = ghostOn(conn, name);
         ASSERT_NE(ghost, nullptr);
         auto* obj = dynamic_cast<SceneObject*>(Sim::findObject(name));
         EXPECT_EQ(ghost->getPosition(), obj->getPosition());
         EXPECT_EQ(ghost->getScale(), obj->getScale());
         EXPECT_EQ(ghost->getWorldBox(), obj->getWorldBox());
      }
   }
   // A later change of the mission reaches both.
   run("Rock2.setTransform(\"0 60 0 0 0 1 0\");");
   pump();
   EXPECT_EQ(ghostOn(server, "Rock2")->getPosition(), Point3F(0, 60, 0));
   EXPECT_EQ(ghostOn(lateServer, "Rock2")->getPosition(), Point3F(0, 60, 0));

   // Deleting the mission takes the ghosts with it.
   run("MissionGroup.delete();");
   pump();
   std::vector<SceneObject*> left;
   gClientContainer.findObjects(StaticTSObjectType | StaticShapeObjectType, left);
   EXPECT_TRUE(left.empty());
}

} // namespace
