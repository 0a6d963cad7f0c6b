// Shapes that animate: script threads played on the server and on the client's ghost, the rays
// that meet the shape where its animation has it, and its mount points.
#include "T3D/gameProcess.h"
#include "collision/concretePolyList.h"
#include "scene/sceneContainer.h"
#include "shapeTestSupport.h"
#include "sim/sim.h"

#include <cmath>

namespace {

// A crane: an arm on a pivot at (0, 0, 2) reaching 2 along +x, the hook's "mount0" at its tip.
// "swing" turns the pivot a quarter about z in one second and stops there; "bob" wraps.
const char* kCrane = R"(tshape 1
node base -1 0 0 0
node pivot 0 0 0 2
node mount0 1 2 0 0
object Tower 0
object Arm 1
detail high 64
mesh Tower -1  -0.2 -0.2 0  0.2 0.2 2
mesh Arm -1  0 -0.1 -0.1  2 0.1 0.1
sequence swing 1 once
key swing pivot 0  0 0 2
key swing pivot 1  0 0 2  0 0 1 90
sequence bob 0.5 cyclic
key bob pivot 0  0 0 2
key bob pivot 0.25  0 0 2.5
key bob pivot 0.5  0 0 2
)";

class ShapeBaseAnimationTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      writeFile(dir + "/crane.tshape", kCrane);
      run("datablock StaticShapeData(CraneData) { shapeFile = \"" + dir + "/crane.tshape\"; };"
          "function CraneData::onEndSequence(%this, %obj, %slot) { echo(\"end \" @ %obj.getName() @ \" \" @ %slot); }");
      crane = makeShape("Crane", "CraneData");
      ASSERT_NE(crane, nullptr);
      crane->setTransform(MatrixF());
      pump();
      ghost = ghostOf(crane);
      ASSERT_NE(ghost, nullptr);
   }
   // Ticks both sides for `ms` of game time and sends what changed.
   void play(U32 ms) {
      for (U32 t = 0; t < ms; t += ProcessList::TickMs) {
         Sim::advanceTime(ProcessList::TickMs);
         ProcessList::getServer()->advanceTime(ProcessList::TickMs);
         ProcessList::getClient()->advanceTime(ProcessList::TickMs);
         pump();
      }
   }
   Point3F armTip(ShapeBase* s) {
      TSShapeInstance* inst = s->getShapeInstance();
      return inst->getNodeTransform(inst->getShape()->findNode("mount0")).getPosition();
   }
   SpyShape* crane = nullptr;
   SpyShape* ghost = nullptr;
};

TEST_F(ShapeBaseAnimationTest, aThreadPlaysOnTheServerAndItsGhostAndEndsOnce) {
   LogCapture log;
   EXPECT_EQ(runText("echo(Crane.playThread(0, \"swing\"));"), "1");
   play(512);   // 16 ticks: about half way
   for (ShapeBase* s : {static_cast<ShapeBase*>(crane), static_cast<ShapeBase*>(ghost)}) {
      Point3F tip = armTip(s);
      EXPECT_NEAR(std::atan2(tip.y, tip.x), 0.512f * M_PI / 2, 0.06f);
      EXPECT_NEAR(tip.z, 2.0f, 1e-4f);
   }
   play(1024);
   EXPECT_EQ(runText("echo(Crane.getName());"), "Crane");
   std::vector<std::string> ends;
   for (const std::string& l : log.lines())
      if (l.rfind("end ", 0) == 0)
         ends.push_back(l);
   EXPECT_EQ(ends, std::vector<std::string>{"end Crane 0"});
   // Both hold the last pose: the arm along +y.
   for (ShapeBase* s : {static_cast<ShapeBase*>(crane), static_cast<ShapeBase*>(ghost)}) {
      EXPECT_TRUE(s->getThread(0).atEnd);
      Point3F tip = armTip(s);
      EXPECT_NEAR(tip.x, 0.0f, 1e-4f);
      EXPECT_NEAR(tip.y, 2.0f, 1e-4f);
   }
   // Played backwards from the end, it returns.
   EXPECT_EQ(runText("echo(Crane.setThreadDir(0, false));"), "1");
   play(1100);
   EXPECT_NEAR(armTip(crane).x, 2.0f, 1e-4f);
   EXPECT_NEAR(armTip(ghost).x, 2.0f, 1e-4f);
}

TEST_F(ShapeBaseAnimationTest, pauseHoldsAndStopResetsAndBadRequestsChangeNothing) {
   run("Crane.playThread(1, \"bob\");");
   play(256);   // a quarter of a second: the top of the bob
   EXPECT_NEAR(armTip(crane).z, 2.5f, 0.02f);
   run("Crane.pauseThread(1);");
   play(256);
   EXPECT_NEAR(armTip(crane).z, 2.5f, 0.02f);
   EXPECT_NEAR(armTip(ghost).z, armTip(crane).z, 0.02f);
   run("Crane.stopThread(1);");
   play(64);
   EXPECT_NEAR(armTip(crane).z, 2.0f, 1e-4f);
   EXPECT_NEAR(armTip(ghost).z, 2.0f, 1e-4f);
   run("Crane.playThread(1);");   // from where it stands: the start
   play(256);
   EXPECT_NEAR(armTip(crane).z, 2.5f, 0.02f);

   LogCapture log;
   EXPECT_EQ(run("echo(Crane.playThread(0, \"dance\"));").back(), "0");
   EXPECT_TRUE(log.contains("playThread: no sequence \"dance\"")) << log.text();
   for (const char* call : {"Crane.playThread(4, \"bob\")", "Crane.playThread(-1, \"bob\")", "Crane.stopThread(2)",
                            "Crane.pauseThread(x)"}) {
      SCOPED_TRACE(call);
      EXPECT_EQ(runText(std::string("echo(") + call + ");"), "0");
   }
   // A ghost's own request does nothing: the server decides.
   EXPECT_FALSE(ghost->isServerObject());
   EXPECT_EQ(runText("echo(" + std::to_string(ghost->getId()) + ".playThread(0, \"swing\"));"), "0");
}

TEST_F(ShapeBaseAnimationTest, raysMeetTheMeshesWhereTheAnimationHasThem) {
   crane->setTransform(MatrixF(EulerF(0, 0, 0), Point3F(10, 0, 0)));
   pump();
   struct Ray {
      Point3F from, to;
      bool hit;
      Point3F point, normal;
   };
   // The arm along +x at height 2 (world x 10..12); then, swung, along +y.
   const Ray before[] = {
      {{11, -5, 2}, {11, 5, 2}, true, {11, -0.1f, 2}, {0, -1, 0}},
      {{10, 1, 5}, {10, 1, -5}, false, {}, {}},
      {{10.5f, 0, 5}, {10.5f, 0, -5}, true, {10.5f, 0, 2.1f}, {0, 0, 1}},   // the top of the arm
   };
   for (SceneContainer* c : {&gServerContainer, &gClientContainer})
      for (const Ray& r : before) {
         SCOPED_TRACE(testing::Message() << (c == &gServerContainer ? "server " : "client ") << r.from.x << " " << r.from.y);
         RayInfo ri;
         ASSERT_EQ(c->castRay(r.from, r.to, ShapeBaseObjectType, &ri), r.hit);
         if (!r.hit)
            continue;
         EXPECT_EQ(ri.object, c == &gServerContainer ? static_cast<SceneObject*>(crane) : ghost);
         EXPECT_NEAR((ri.point - r.point).len(), 0.0f, 1e-4f);
         EXPECT_NEAR((ri.normal - r.normal).len(), 0.0f, 1e-4f);
      }
   run("Crane.playThread(0, \"swing\");");
   play(1100);
   RayInfo ri;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(11, -5, 2), Point3F(11, 5, 2), ShapeBaseObjectType, &ri));
   ASSERT_TRUE(gServerContainer.castRay(Point3F(5, 1, 2), Point3F(15, 1, 2), ShapeBaseObjectType, &ri));
   EXPECT_NEAR(ri.point.x, 9.9f, 1e-4f);
   EXPECT_NEAR(ri.normal.x, -1.0f, 1e-4f);
}

TEST_F(ShapeBaseAnimationTest, polyListsHoldTheMeshesWhereTheAnimationHasThem) {
   // No collision details: the drawn meshes collide. A box round the arm's far end gets the arm's
   // triangles that reach into it (all but the two of its near end), not the tower.
   crane->setTransform(MatrixF(EulerF(0, 0, 0), Point3F(10, 0, 0)));
   ConcretePolyList list;
   EXPECT_TRUE(crane->buildPolyList(&list, Box3F(Point3F(11.5f, -0.5f, 1.5f), Point3F(12.5f, 0.5f, 2.5f))));
   EXPECT_EQ(list.mPolyList.size(), 10u);
   EXPECT_NEAR(list.getBox().maxExtents.x, 12.0f, 1e-4f);
   run("Crane.playThread(0, \"swing\");");
   play(1100);
   // Swung: nothing there any more; the arm is along +y.
   ConcretePolyList after;
   EXPECT_FALSE(crane->buildPolyList(&after, Box3F(Point3F(11.5f, -0.5f, 1.5f), Point3F(12.5f, 0.5f, 2.5f))));
   EXPECT_TRUE(crane->buildPolyList(&after, Box3F(Point3F(9.5f, 1.5f, 1.5f), Point3F(10.5f, 2.5f, 2.5f))));
   EXPECT_NEAR(after.getBox().maxExtents.y, 2.0f, 1e-4f);
}

TEST_F(ShapeBaseAnimationTest, mountPointsFollowTheirNodes) {
   crane->setTransform(MatrixF(EulerF(0, 0, static_cast<F32>(M_PI)), Point3F(0, 5, 0)));
   ShapeBaseData* data = crane->getShapeData();
   EXPECT_EQ(data->mountPointNode[0], crane->getShapeInstance()->getShape()->findNode("mount0"));
   EXPECT_EQ(data->mountPointNode[1], -1);
   MatrixF m;
   crane->getMountTransform(0, &m);
   // Turned half round: the tip at (-2, 5, 2).
   EXPECT_NEAR((m.getPosition() - Point3F(-2, 5, 2)).len(), 0.0f, 1e-4f);
   crane->getMountTransform(1, &m);   // no such node: the shape's own place
   EXPECT_NEAR((m.getPosition() - Point3F(0, 5, 0)).len(), 0.0f, 1e-4f);
   crane->getMountTransform(99, &m);
   EXPECT_NEAR((m.getPosition() - Point3F(0, 5, 0)).len(), 0.0f, 1e-4f);
   run("Crane.playThread(0, \"swing\");");
   play(1100);
   crane->getMountTransform(0, &m);
   EXPECT_NEAR((m.getPosition() - Point3F(0, 3, 2)).len(), 0.0f, 1e-4f);
}

} // namespace
