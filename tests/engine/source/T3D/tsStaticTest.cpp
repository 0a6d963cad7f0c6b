#include "T3D/tsStatic.h"
#include "collision/concretePolyList.h"
#include "scene/sceneContainer.h"
#include "shapeTestSupport.h"
#include "sim/sim.h"

#include <cmath>

namespace {

// A pillar: a visible box and, at "Collision-1" and "Collision-2", two hull boxes; "LOS-1" is a
// thin slab the rays see.
const char* kPillar = R"(tshape 1
node root -1 0 0 0
object Pillar 0
object HullLow 0
object HullHigh 0
object Sight 0
detail high 64
detail Collision-2 -1
detail Collision-1 -1
detail LOS-1 -1
mesh Pillar -1  -1 -1 0  1 1 4
trimesh HullLow Collision-1 -1
v -1 -1 0
v 1 -1 0
v 1 -1 2
v -1 -1 2
t 0 1 2
t 0 2 3
trimesh HullHigh Collision-2 -1
v -1 -1 2
v 1 -1 2
v 1 -1 4
t 0 1 2
trimesh Sight LOS-1 -1
v -1 -0.5 0
v 1 -0.5 0
v 1 -0.5 4
v -1 -0.5 4
t 0 1 2
t 0 2 3
)";

class TSStaticTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      writeFile(dir + "/pillar.tshape", kPillar);
      writeFile(dir + "/plain.tshape", "tshape 1\nnode root -1 0 0 0\nobject Box 0\nmesh Box -1 0 0 0 1 1 1\n");
   }
   TSStatic* make(const std::string& name, const std::string& fields) {
      run("new TSStatic(" + name + ") { " + fields + " };");
      return dynamic_cast<TSStatic*>(Sim::findObject(name.c_str()));
   }
};

TEST_F(TSStaticTest, collisionDetailsAreListedByNumberUpToTheEndMarker) {
   TSStatic* s = make("Pillar1", "shapeName = \"" + dir + "/pillar.tshape\";");
   ASSERT_NE(s, nullptr);
   const TSShape* shape = s->getShapeInstance()->getShape();
   EXPECT_EQ(s->getCollisionDetails(),
             (std::vector<S32>{shape->findDetail("Collision-1"), shape->findDetail("Collision-2"), -1}));
   EXPECT_EQ(s->getLOSDetails(), (std::vector<S32>{shape->findDetail("LOS-1"), -1}));
   EXPECT_EQ(s->getTypeMask() & (StaticObjectType | StaticTSObjectType), StaticObjectType | StaticTSObjectType);
   EXPECT_EQ(s->getObjBox(), Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 4)));

   TSStatic* plain = make("Plain1", "shapeName = \"" + dir + "/plain.tshape\";");
   ASSERT_NE(plain, nullptr);
   EXPECT_EQ(plain->getCollisionDetails(), std::vector<S32>{-1});
   EXPECT_EQ(plain->getLOSDetails(), std::vector<S32>{-1});
}

TEST_F(TSStaticTest, aShapeThatCannotBeLoadedLeavesNoObject) {
   writeFile(dir + "/broken.tshape", "tshape 1\nnode root 5 0 0 0\n");
   struct Case {
      std::string fields;
      const char* message;
   };
   const Case cases[] = {
      {"shapeName = \"" + dir + "/missing.tshape\";", "TSStatic::onAdd: unable to load shape: "},
      {"shapeName = \"" + dir + "/broken.tshape\";", "TSStatic::onAdd: unable to load shape: "},
      {"", "TSStatic::onAdd: no shape name!"},
   };
   int signalled = 0;
   auto d = Delegate<void(TSStatic*)>::fromCallable(this, [&](TSStatic*) { ++signalled; });
   TSStatic::getAddedSignal().notify(d);
   const U32 before = gServerContainer.getObjectCount();
   for (const Case& c : cases) {
      SCOPED_TRACE(c.fields);
      LogCapture log;
      EXPECT_EQ(make("Bad", c.fields), nullptr);
      EXPECT_TRUE(log.contains(c.message)) << log.text();
      EXPECT_EQ(gServerContainer.getObjectCount(), before);
   }
   EXPECT_EQ(signalled, 0);
   ASSERT_NE(make("Good", "shapeName = \"" + dir + "/plain.tshape\";"), nullptr);
   EXPECT_EQ(signalled, 1);
   pump();
   EXPECT_EQ(signalled, 2);   // the ghost too
   TSStatic::getAddedSignal().remove(d);
}

TEST_F(TSStaticTest, raysHitItsLineOfSightMeshWhereverItIsPlaced) {
   // Turned a quarter about z and doubled: the sight slab (y -0.5 in shape space) is at x 1 in
   // world space, facing +x... and the object sits at (10, 0, 0).
   TSStatic* s = make("Pillar2", "shapeName = \"" + dir + "/pillar.tshape\"; position = \"10 0 0\"; "
                                 "rotation = \"0 0 1 90\"; scale = \"2 2 2\";");
   ASSERT_NE(s, nullptr);
   pump();
   auto* ghost = dynamic_cast<TSStatic*>(s->getClientObject(server));
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(std::string(ghost->getShapeName()), dir + "/pillar.tshape");
   EXPECT_EQ(ghost->getScale(), Point3F(2, 2, 2));
   ASSERT_NE(ghost->getShapeInstance(), nullptr);

   struct Side {
      const SceneContainer* container;
      const SceneObject* expected;
   };
   for (const Side& side : {Side{&gServerContainer, s}, Side{&gClientContainer, ghost}}) {
      RayInfo ri;
      // Shape y -0.5 turned by 90 degrees about z is world x +0.5, times 2: x 11.
      ASSERT_TRUE(side.container->castRay(Point3F(20, 0, 3), Point3F(0, 0, 3), StaticTSObjectType, &ri));
      EXPECT_EQ(ri.object, side.expected);
      EXPECT_NEAR(ri.point.x, 11.0f, 1e-4f);
      EXPECT_NEAR(ri.point.z, 3.0f, 1e-4f);
      EXPECT_NEAR(ri.normal.x, 1.0f, 1e-4f);
      // Above the slab (8 high after scaling) nothing.
      EXPECT_FALSE(side.container->castRay(Point3F(20, 0, 8.5f), Point3F(0, 0, 8.5f), StaticTSObjectType, &ri));
   }

   // Moving it on the server moves the ghost.
   s->setPosition(Point3F(-10, 0, 0));
   pump();
   RayInfo ri;
   ASSERT_TRUE(gClientContainer.castRay(Point3F(0, 0, 3), Point3F(-20, 0, 3), StaticTSObjectType, &ri));
   EXPECT_NEAR(ri.point.x, -9.0f, 1e-4f);
}

TEST_F(TSStaticTest, withoutSightDetailsRaysUseTheCollisionDetailsAndVisibleOnesNot) {
   // No LOS detail: the hulls at y -1 answer; a shape with neither answers no ray.
   std::string noSight = kPillar;
   noSight.resize(noSight.find("trimesh Sight"));
   noSight.replace(noSight.find("detail LOS-1 -1\n"), 16, "");
   writeFile(dir + "/nosight.tshape", noSight);
   TSStatic* s = make("Pillar3", "shapeName = \"" + dir + "/nosight.tshape\";");
   TSStatic* plain = make("Plain3", "shapeName = \"" + dir + "/plain.tshape\"; position = \"0 0 10\";");
   ASSERT_NE(s, nullptr);
   ASSERT_NE(plain, nullptr);
   RayInfo ri;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, -5, 3), Point3F(0, 5, 3), StaticTSObjectType, &ri));
   EXPECT_EQ(ri.object, s);
   EXPECT_NEAR(ri.point.y, -1.0f, 1e-4f);
   EXPECT_FALSE(gServerContainer.castRay(Point3F(0.5f, -5, 10.5f), Point3F(0.5f, 5, 10.5f), StaticTSObjectType, &ri));
}

TEST_F(TSStaticTest, polyListsHoldItsCollisionMeshesInWorldSpace) {
   // Doubled and turned a quarter about z at (10, 0, 0): the hulls (shape y -1, x -1..1) stand
   // at world x 12, y -2..2; the low one 0..4 high, the high one 4..8.
   TSStatic* s = make("Pillar4", "shapeName = \"" + dir + "/pillar.tshape\"; position = \"10 0 0\"; "
                                 "rotation = \"0 0 1 90\"; scale = \"2 2 2\";");
   TSStatic* plain = make("Plain4", "shapeName = \"" + dir + "/plain.tshape\"; position = \"10 0 0\";");
   ASSERT_NE(s, nullptr);
   ASSERT_NE(plain, nullptr);
   struct Case {
      Box3F box;
      size_t polys;
      F32 minZ, maxZ;
   };
   const Case cases[] = {
      {Box3F(Point3F(0, -10, -1), Point3F(20, 10, 20)), 3, 0.0f, 8.0f},   // everything: 2 + 1 triangles
      {Box3F(Point3F(11, -1, 5), Point3F(13, 1, 7)), 1, 4.0f, 8.0f},      // only the high hull
      {Box3F(Point3F(11, -1, 1), Point3F(13, 1, 2)), 2, 0.0f, 4.0f},      // only the low one
      {Box3F(Point3F(0, -10, 20), Point3F(20, 10, 30)), 0, 0.0f, 0.0f},   // above it all
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.box.minExtents.z << ".." << c.box.maxExtents.z);
      ConcretePolyList list;
      EXPECT_EQ(s->buildPolyList(&list, c.box), c.polys > 0);
      ASSERT_EQ(list.mPolyList.size(), c.polys);
      if (!c.polys)
         continue;
      Box3F b = list.getBox();
      EXPECT_NEAR(b.minExtents.x, 12.0f, 1e-4f);
      EXPECT_NEAR(b.maxExtents.x, 12.0f, 1e-4f);
      EXPECT_NEAR(b.minExtents.z, c.minZ, 1e-4f);
      EXPECT_NEAR(b.maxExtents.z, c.maxZ, 1e-4f);
      for (const ConcretePolyList::Poly& p : list.mPolyList) {
         EXPECT_EQ(p.object, s);
         EXPECT_NEAR(std::fabs(p.plane.normal.x), 1.0f, 1e-4f);
      }
   }
   // One object at a time, as a collider of one convex piece per object takes them.
   const TSShape* shape = s->getShapeInstance()->getShape();
   ConcretePolyList low;
   low.setTransform(&s->getTransform(), s->getScale());
   EXPECT_EQ(s->getShapeInstance()->buildPolyList(&low, shape->findDetail("Collision-1"), nullptr,
                                                  shape->findObject("HullLow")), 2u);
   EXPECT_EQ(s->getShapeInstance()->buildPolyList(&low, shape->findDetail("Collision-1"), nullptr,
                                                  shape->findObject("HullHigh")), 0u);
   EXPECT_NEAR(low.getBox().maxExtents.z, 4.0f, 1e-4f);
   // A shape without collision details adds nothing, and a container query finds the pillar only.
   ConcretePolyList none;
   EXPECT_FALSE(plain->buildPolyList(&none, Box3F(Point3F(0, -10, -1), Point3F(20, 10, 20))));
   EXPECT_TRUE(none.isEmpty());
   ConcretePolyList all;
   EXPECT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(0, -10, -1), Point3F(20, 10, 20)), StaticTSObjectType, &all));
   EXPECT_EQ(all.mPolyList.size(), 3u);
}

} // namespace
