// PhysXInterior and PhysXTSStatic: one actor per hull at the instance's pose with its scale in the
// points, the inflated second try, the interior material, a sphere rolling off a sloped hull; a
// static shape's collision details in one actor; and both released with the world.
#include "physicsGameTestSupport.h"

#include "T3D/tsStatic.h"
#include "engine/source/worldTestSupport.h"
#include "interior/interiorInstance.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXStaticColliders.h"

#include <cmath>
#include <vector>

namespace {

// Creates interiors from generated brush files and static shapes from small shape files, then
// looks at the actors that appear in the scene. Collision is built while an object is being added,
// so the order matters: interior material, world, then object. Tests take the scene's actor count
// beforehand and judge by the difference, and they read the new actors' shapes, points and poses
// from the SDK. Dropped boxes and a sphere check that the hulls also work in simulation, and
// captured log lines check what was reported.
constexpr const char* kInteriorMaterial =
   "datablock PhysXMaterialData(pxInteriorMaterial) { pxRestitution = 0; pxStaticFriction = 0.6; pxDynamicFriction = 0.5; };";

// Six planes bound the box: those facing down an axis pass through a, those facing up an axis
// through b. So a must be the lower corner and b the upper one.
std::string boxBrush(const Point3F& a, const Point3F& b) {
   return "{\n" + brushFace(Point3F(-1, 0, 0), a) + brushFace(Point3F(1, 0, 0), b) + brushFace(Point3F(0, -1, 0), a) +
          brushFace(Point3F(0, 1, 0), b) + brushFace(Point3F(0, 0, -1), a) + brushFace(Point3F(0, 0, 1), b) + "}\n";
}

// A wedge over x 0..8, y 0..4: 4 m high at x = 0, down to 0 at x = 8 (the slope faces +x).
std::string wedgeBrush() {
   // The last face slopes along (1, 0, 2) through (8, 0, 0), the plane x + 2z = 8, which gives z =
   // 4 at x = 0 and z = 0 at x = 8. It closes the top as well, so five faces are enough.
   return "{\n" + brushFace(Point3F(-1, 0, 0), Point3F(0, 0, 0)) + brushFace(Point3F(0, -1, 0), Point3F(0, 0, 0)) +
          brushFace(Point3F(0, 1, 0), Point3F(0, 4, 0)) + brushFace(Point3F(0, 0, -1), Point3F(0, 0, 0)) +
          brushFace(Point3F(1, 0, 2), Point3F(8, 0, 0)) + "}\n";
}

// Keeps the lines that begin with the physics prefix, in order, so a test can compare the full
// list without other log output getting in. rfind with position 0 matches at the start of the line
// alone.
std::vector<std::string> physxLines(const LogCapture& cap) {
   std::vector<std::string> out;
   for (const std::string& l : cap.lines())
      if (l.rfind("***PHYSX", 0) == 0)
         out.push_back(l);
   return out;
}

class PhysXStaticCollidersTest : public PhysicsGameTest {
protected:
   // Wraps the brushes in a worldspawn entity, writes them to a fresh file and adds the instance
   // through script. The counter numbers both file and object (Hut1, Hut2), so several interiors
   // can live in one test. Returns null if the object was not added.
   InteriorInstance* makeInterior(const std::string& brushes, const char* pos, const char* scale = "1 1 1") {
      const std::string file = dir + "/i" + std::to_string(++mFiles) + ".brushes";
      writeFile(file, "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n");
      run("new InteriorInstance(Hut" + std::to_string(mFiles) + ") { interiorFile = \"" + file + "\"; position = \"" +
          pos + "\"; scale = \"" + scale + "\"; };");
      return dynamic_cast<InteriorInstance*>(Sim::findObject(("Hut" + std::to_string(mFiles)).c_str()));
   }
   // Counts whatever is in the scene, including actors that come with the world, which is why
   // callers compare with an earlier count.
   U32 actors(PhysXWorld* world) const { return world->getScene()->getNbActors(); }
   U32 mFiles = 0;
};

TEST_F(PhysXStaticCollidersTest, anInteriorWithoutItsMaterialGetsNoCollision) {
   PhysXWorld* world = makeWorld();
   const U32 before = actors(world);
   LogCapture cap;
   ASSERT_NE(makeInterior(boxBrush(Point3F(0, 0, 0), Point3F(4, 4, 4)), "0 0 0"), nullptr);
   // The full list is compared, so one message and no hull report is expected. The interior object
   // itself is still added.
   EXPECT_EQ(physxLines(cap),
             std::vector<std::string>{"***PHYSX*** - No Interior Material Datablock! (pxInteriorMaterial) *************"});
   EXPECT_EQ(actors(world), before);
}

TEST_F(PhysXStaticCollidersTest, aScaledInteriorHasOneActorPerHullAtItsPoseWithScaledPointsAndBoxesRestOnIt) {
   run(kInteriorMaterial);
   PhysXWorld* world = makeWorld();
   const U32 before = actors(world);
   LogCapture cap;
   InteriorInstance* hut = makeInterior(boxBrush(Point3F(0, 0, 0), Point3F(4, 4, 1)) +
                                           boxBrush(Point3F(0, 0, 1), Point3F(1, 1, 3)),
                                        "10 20 0", "2 2 2");
   ASSERT_NE(hut, nullptr);
   // Two boxes of six faces give 12 surfaces, and four corners per face give 48 vertices, so
   // corners shared between faces are counted again for each face.
   EXPECT_EQ(physxLines(cap), (std::vector<std::string>{"***PHYSX*** - for this object.....",
                                                        "***PHYSX*** - Added 2 Hulls out of 2 Total",
                                                        "***PHYSX*** - with 12 surfaces and 48 vertices",
                                                        "***PHYSX*** - **Done with interior**"}));
   ASSERT_EQ(actors(world), before + 2);
   // The interior registers as one collider although it owns two actors.
   ASSERT_EQ(world->getColliderCount(), 1u);
   const auto* material = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxInteriorMaterial"));
   NxActor* const* all = world->getScene()->getActors();
   NxReal top = -1;
   // Relies on the scene listing new actors after the existing ones, so the two hulls sit at
   // before and before + 1.
   for (U32 i = before; i < before + 2; ++i) {
      NxActor* a = all[i];
      EXPECT_FALSE(a->isDynamic());
      // The pose holds the position without the scale; the scale shows up in the mesh points
      // checked below.
      EXPECT_EQ(a->getGlobalPosition(), NxVec3(10, 20, 0));
      NxShape* shape = a->getShapes()[0];
      EXPECT_EQ(shape->getMaterial(), material->getMaterialIndex(true));
      ASSERT_NE(shape->isConvexMesh(), nullptr);
      const NxConvexMesh& mesh = shape->isConvexMesh()->getConvexMesh();
      for (U32 v = 0; v < mesh.getNbVertices(); ++v)
         top = std::max(top, mesh.getVertex(v).z);
   }
   EXPECT_FLOAT_EQ(top, 6.0f);   // the tower's top, 3 m scaled by 2
   // On the slab (2 m high scaled) away from the tower, and on the tower.
   NxActor* onSlab = dropBox(world, Point3F(16, 26, 4), Point3F(0.5f, 0.5f, 0.5f));
   // Scaled and moved, the tower covers x 10 to 12 and y 20 to 22 with its top at 6, so this box
   // comes down on its middle.
   NxActor* onTower = dropBox(world, Point3F(11, 21, 8), Point3F(0.25f, 0.25f, 0.25f));
   stepWorld(world, 3.0f);
   // Resting height is the surface plus the half extent: 2 + 0.5 on the slab and 6 + 0.25 on the
   // tower.
   EXPECT_NEAR(onSlab->getGlobalPosition().z, 2.5f, 0.02f);
   EXPECT_NEAR(onTower->getGlobalPosition().z, 6.25f, 0.02f);
}

TEST_F(PhysXStaticCollidersTest, aSphereRollsDownAnInteriorsSlopedHull) {
   run(kInteriorMaterial);
   PhysXWorld* world = makeWorld();
   ASSERT_NE(makeInterior(wedgeBrush(), "0 0 0"), nullptr);
   // At x = 2 the slope is (8 - 2) / 2 = 3 high, so the ball starts clear of it and drops on
   // first. y = 2 is the middle of the wedge, away from both sides.
   NxActor* ball = dropSphere(world, Point3F(2, 2, 4.5f), 0.5f);
   stepWorld(world, 1.0f);
   const NxVec3 p = ball->getGlobalPosition();
   EXPECT_GT(p.x, 2.5f);             // downhill is +x
   EXPECT_NEAR(p.y, 2.0f, 0.05f);    // not sideways
   EXPECT_GT(ball->getLinearVelocity().x, 0.5f);
}

TEST_F(PhysXStaticCollidersTest, aHullTooFlatForAPlainHullIsAddedInflated) {
   run(kInteriorMaterial);
   PhysXWorld* world = makeWorld();
   const U32 before = actors(world);
   LogCapture cap;
   // Squashed flat by its scale: the hull's points lie in one plane.
   ASSERT_NE(makeInterior(boxBrush(Point3F(0, 0, 0), Point3F(4, 4, 4)), "0 0 0", "1 1 0.000001"), nullptr);
   // The 24 vertices are six faces with four corners each. This message proves the plain attempt
   // failed, so the actor counted below comes from the second try.
   EXPECT_TRUE(cap.contains("***PHYSX*** - NOTE - Failed to add Hull 0! with 24 verts.  Trying extruded...")) << cap.text();
   EXPECT_FALSE(cap.contains("Failed on second try"));
   // A hull added on the second try counts as added in the summary.
   EXPECT_TRUE(cap.contains("***PHYSX*** - Added 1 Hulls out of 1 Total"));
   EXPECT_EQ(actors(world), before + 1);
}

// ColC is an empty mesh: it gives no hull, and the others still do.
TEST_F(PhysXStaticCollidersTest, aStaticShapeWithTwoCollisionDetailsGetsOneActorWithBoth) {
   // ColA and ColB are tetrahedra on separate collision details. Body is a box on the visible
   // detail and must not become a hull, so two shapes are expected.
   writeFile(dir + "/two.tshape", "tshape 1\nnode root -1 0 0 0\nmaterial base\nobject Body 0\nobject ColA 0\nobject ColB 0\nobject ColC 0\n"
                                  "detail detail64 64\ndetail Collision-1 -1\ndetail Collision-2 -1\n"
                                  "mesh 0 0 -1 -1 0 1 1 2\n"
                                  "trimesh ColA 1 -1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nt 0 2 1\nt 0 1 3\nt 0 3 2\nt 1 2 3\n"
                                  "trimesh ColB 2 -1\nv 2 0 0\nv 3 0 0\nv 2 1 0\nv 2 0 1\nt 0 2 1\nt 0 1 3\nt 0 3 2\nt 1 2 3\n"
                                  "trimesh ColC 1 -1\n");
   PhysXWorld* world = makeWorld();
   const U32 before = actors(world);
   run("new TSStatic(Prop) { shapeName = \"" + dir + "/two.tshape\"; position = \"5 0 1\"; scale = \"2 2 2\"; };");
   ASSERT_NE(Sim::findObject("Prop"), nullptr);
   ASSERT_EQ(actors(world), before + 1);
   NxActor* prop = world->getScene()->getActors()[before];
   EXPECT_FALSE(prop->isDynamic());
   // Unlike an interior's actors, this one stays at the origin, with position and scale both
   // worked into its points.
   EXPECT_EQ(prop->getGlobalPosition(), NxVec3(0, 0, 0));
   ASSERT_EQ(prop->getNbShapes(), 2u);
   // World space: ColB's far corner (3, 0, 0) scaled by 2 and moved to (5, 0, 1).
   NxReal maxX = -1;
   for (U32 s = 0; s < 2; ++s) {
      const NxConvexMesh& m = prop->getShapes()[s]->isConvexMesh()->getConvexMesh();
      for (U32 v = 0; v < m.getNbVertices(); ++v)
         maxX = std::max(maxX, m.getVertex(v).x);
   }
   // 3 * 2 + 5 = 11, so the scale is applied before the move.
   EXPECT_FLOAT_EQ(maxX, 11.0f);
}

TEST_F(PhysXStaticCollidersTest, aStaticShapeThatFailsToLoadOrHasNoCollisionGetsNoActor) {
   writeFile(dir + "/plain.tshape", boxShape(0, 0, 0, 1, 1, 1));
   PhysXWorld* world = makeWorld();
   const U32 before = actors(world);
   LogCapture cap;
   run("new TSStatic(Missing) { shapeName = \"" + dir + "/none.tshape\"; };"
       "new TSStatic(Plain) { shapeName = \"" + dir + "/plain.tshape\"; };");
   EXPECT_TRUE(cap.contains("TSStatic::onAdd: unable to load shape: "));
   // A shape that cannot be loaded keeps its object from being added, while Plain is added and
   // simply has no collision. The unchanged count covers both.
   EXPECT_EQ(Sim::findObject("Missing"), nullptr);
   ASSERT_NE(Sim::findObject("Plain"), nullptr);
   EXPECT_EQ(actors(world), before);
}

TEST_F(PhysXStaticCollidersTest, objectsBeforeTheWorldGetNothingAndRemovingTheWorldReleasesEveryCollider) {
   run(kInteriorMaterial);
   ASSERT_NE(makeInterior(boxBrush(Point3F(0, 0, 0), Point3F(4, 4, 1)), "0 0 0"), nullptr);
   PhysXWorld* world = makeWorld();
   const U32 before = actors(world);
   // The first interior was added before there was a world and is not picked up afterwards.
   EXPECT_EQ(world->getColliderCount(), 0u);
   ASSERT_NE(makeInterior(boxBrush(Point3F(0, 0, 0), Point3F(4, 4, 1)) + boxBrush(Point3F(0, 0, 2), Point3F(1, 1, 3)),
                          "0 0 0"),
             nullptr);
   run("new TSStatic(Prop) { shapeName = \"" + dir + "/hulls.tshape\"; };");
   // Two hulls from the interior and one actor for the static shape make three actors, but just
   // two colliders.
   EXPECT_EQ(actors(world), before + 3);
   EXPECT_EQ(world->getColliderCount(), 2u);
   world->deleteObject();
   // The objects stay; a new world does not scan them.
   PhysXWorld* next = makeWorld();
   EXPECT_EQ(next->getColliderCount(), 0u);
   // The new scene starts with the same count as the first one did, though both interiors and Prop
   // still exist.
   EXPECT_EQ(actors(next), before);
}

} // namespace
