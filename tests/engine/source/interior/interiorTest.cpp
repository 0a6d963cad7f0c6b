/*
 * Checks brush interiors from their text form up to collision in the world. The helpers build
 * brush text, which goes either straight into InteriorResource::parse or into a file that an
 * InteriorInstance loads through script. The parsed hulls, surfaces and detail levels are compared
 * with corners worked out by hand; the instances are then tested with rays, box queries and a
 * sweep under position, scale and rotation, and once through the client ghost. The last test feeds
 * in malformed text and expects a logged reason and no new object in the server container.
 */
#include "collision/boxSweep.h"
#include "collision/concretePolyList.h"
#include "collision/frameAllocator.h"
#include "interior/interiorInstance.h"
#include "sim/sim.h"
#include "engine/source/worldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {


// Builds an axis-aligned box from its lowest corner `a` and highest corner `b`. The three faces
// that look down an axis pass through `a` and the three that look up pass through `b`, so one
// point for each face is enough. Only the +z face takes `topMaterial`, which lets a test make a
// box with a single NULL face.
std::string boxBrush(const Point3F& a, const Point3F& b, const char* topMaterial = "stone") {
   return "{\n" + brushFace(Point3F(-1, 0, 0), a) + brushFace(Point3F(1, 0, 0), b) + brushFace(Point3F(0, -1, 0), a) +
          brushFace(Point3F(0, 1, 0), b) + brushFace(Point3F(0, 0, -1), a) + brushFace(Point3F(0, 0, 1), b, topMaterial) + "}\n";
}

// A wedge: 4 long in x, 2 deep in y, rising from z = 0 at y = 2 to z = 2 at y = 0.
std::string wedgeBrush() {
   // The last face is the slope: normal (0, 1, 1) through (0, 2, 0) is the plane y + z = 2. With
   // the bottom and the y = 0 side it closes the wedge, so five faces suffice and no top is
   // needed.
   return "{\n" + brushFace(Point3F(-1, 0, 0), Point3F(0, 0, 0)) + brushFace(Point3F(1, 0, 0), Point3F(4, 0, 0)) +
          brushFace(Point3F(0, -1, 0), Point3F(0, 0, 0)) + brushFace(Point3F(0, 0, -1), Point3F(0, 0, 0)) +
          brushFace(Point3F(0, 1, 1), Point3F(0, 2, 0)) + "}\n";
}

std::string world(const std::string& brushes) {
   return "// a test interior\n{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

// Returns the corners sorted by x, then y, then z, so a test doesn't depend on the order in which
// the parser finds them. Expected lists must be written in the same order.
std::vector<Point3F> hullPoints(const Interior& in, U32 hull) {
   std::vector<Point3F> pts;
   const Interior::ConvexHull& h = in.getHull(hull);
   for (U32 i = 0; i < h.pointCount; ++i)
      pts.push_back(in.getHullPoint(h, i));
   std::sort(pts.begin(), pts.end(), [](const Point3F& a, const Point3F& b) {
      return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
   });
   return pts;
}

// A failure here is recorded with the parser's message but doesn't stop the test, so callers must
// still assert that the result is not null before they use it.
std::shared_ptr<InteriorResource> parse(const std::string& text) {
   std::string error;
   auto r = InteriorResource::parse(text, "test.brushes", &error);
   EXPECT_NE(r, nullptr) << error;
   return r;
}

TEST(InteriorResource, hullsFromPlanesHaveTheHandComputedCorners) {
   auto r = parse(world(boxBrush(Point3F(0, 0, 0), Point3F(4, 2, 1)) + wedgeBrush()));
   ASSERT_NE(r, nullptr);
   const Interior& in = *r->getDetailLevel(0);
   ASSERT_EQ(in.getHullCount(), 2u);
   const std::vector<Point3F> box = {{0, 0, 0}, {0, 0, 1}, {0, 2, 0}, {0, 2, 1}, {4, 0, 0}, {4, 0, 1}, {4, 2, 0}, {4, 2, 1}};
   EXPECT_EQ(hullPoints(in, 0), box);
   // Four of these six corners, those at z = 0, are corners of the box as well. That is why 8 + 6
   // corners make only 10 stored points.
   const std::vector<Point3F> wedge = {{0, 0, 0}, {0, 0, 2}, {0, 2, 0}, {4, 0, 0}, {4, 0, 2}, {4, 2, 0}};
   EXPECT_EQ(hullPoints(in, 1), wedge);
   EXPECT_EQ(in.getHull(1).bounds, Box3F(Point3F(0, 0, 0), Point3F(4, 2, 2)));
   EXPECT_EQ(in.getBoundingBox(), Box3F(Point3F(0, 0, 0), Point3F(4, 2, 2)));
   // Shared corners are one point.
   EXPECT_EQ(in.getPointCount(), 10u);
   // Each surface: its winding on its plane, counter-clockwise seen from the front, facing out.
   for (U32 hi = 0; hi < 2; ++hi) {
      const Interior::ConvexHull& h = in.getHull(hi);
      EXPECT_EQ(h.surfaceCount, hi ? 5u : 6u);
      // The mean of the corners lies strictly inside a convex solid, so a negative distance to it
      // from a face's plane proves that the face looks outward.
      Point3F centre;
      for (const Point3F& p : hullPoints(in, hi))
         centre = centre + p * (1.0f / h.pointCount);
      for (U32 s = 0; s < h.surfaceCount; ++s) {
         const Interior::Surface& surf = in.getSurface(h.surfaceStart + s);
         const PlaneF& pl = in.getPlane(surf.planeIndex);
         EXPECT_LT(pl.distToPlane(centre), 0.0f);
         for (U32 k = 0; k < surf.windingCount; ++k)
            EXPECT_NEAR(pl.distToPlane(in.getPoint(in.getWindingIndex(surf.windingStart + k))), 0.0f, 1e-5f);
         // Rebuilds a plane from the first three winding points. Its normal follows from their
         // order, so a clockwise winding would give a dot product near -1 instead of 1.
         PlaneF turn;
         ASSERT_TRUE(turn.set(in.getPoint(in.getWindingIndex(surf.windingStart)),
                              in.getPoint(in.getWindingIndex(surf.windingStart + 1)),
                              in.getPoint(in.getWindingIndex(surf.windingStart + 2))));
         EXPECT_GT(turn.normal.dot(pl.normal), 0.999f);
      }
   }
   // The box: 6 quads; the wedge: 3 quads and 2 triangles.
   EXPECT_EQ(in.getTriangleCount(), 6u * 2 + 3 * 2 + 2);
}

TEST(InteriorResource, nullFacesDetailLevelsAndRedundantPlanes) {
   // The top face is NULL here. The insertion below goes in at size - 2, just before the closing
   // "}\n", so the extra plane still belongs to this brush.
   std::string brush = boxBrush(Point3F(0, 0, 0), Point3F(2, 2, 2), "NULL");
   // The same plane given twice cuts nothing more.
   brush.insert(brush.size() - 2, brushFace(Point3F(0, 0, 1), Point3F(0, 0, 2)));
   std::string text = world(brush) + "{\n\"classname\" \"light\"\n\"color\" \"1 1 1\"\n}\n" +
                      "{\n\"classname\" \"detail\"\n\"level\" \"1\"\n\"minPixels\" \"32\"\n" +
                      boxBrush(Point3F(0, 0, 0), Point3F(2, 2, 1)) + "}\n";
   auto r = parse(text);
   ASSERT_NE(r, nullptr);
   // The worldspawn entity is level 0 and the detail entity level 1; the light adds no level.
   ASSERT_EQ(r->getNumDetailLevels(), 2u);
   const Interior& l0 = *r->getDetailLevel(0);
   // The NULL face is counted apart from the 5 ordinary surfaces but still bounds the hull, so the
   // hull keeps 6 planes. The repeated plane z = 2 adds neither a plane nor a surface.
   EXPECT_EQ(l0.getSurfaceCount(), 5u);
   EXPECT_EQ(l0.getNullSurfaceCount(), 1u);
   EXPECT_EQ(l0.getHull(0).planeCount, 6u);
   EXPECT_EQ(r->getMaterials(), (std::vector<std::string>{"stone", "NULL"}));
   EXPECT_EQ(r->getDetailLevel(1)->getMinPixels(), 32.0f);
   EXPECT_EQ(r->getDetailLevel(1)->getBoundingBox().maxExtents.z, 1.0f);
}

TEST(Interior, theHullQueryReturnsExactlyTheHullsABoxTouches) {
   // Box hulls in a row, and the wedge at x 20.
   std::string brushes;
   // Box i covers x from 3i to 3i + 2, which leaves gaps 1 wide. Hull numbers follow the order of
   // the brushes: 0 to 11 are the boxes and 12 is the wedge.
   for (S32 i = 0; i < 12; ++i)
      brushes += boxBrush(Point3F(i * 3.0f, 10, 0), Point3F(i * 3.0f + 2, 12, 2));
   auto r = parse(world(brushes + wedgeBrush()));
   ASSERT_NE(r, nullptr);
   const Interior& in = *r->getDetailLevel(0);
   // Contact counts as touching: the box that starts at x = 5 meets hull 1, which ends there. The
   // two slope cases both lie within the wedge's bounds, so bounds alone can't tell them apart.
   // The lowest y + z is 3.2 for the first, beyond the plane y + z = 2, and 1.8 for the second,
   // which reaches into the solid.
   struct Case {
      const char* what;
      Box3F box;
      std::vector<U16> hulls;
   } cases[] = {
      {"inside one", Box3F(Point3F(3.5f, 10.5f, 0.5f), Point3F(4, 11, 1)), {1}},
      {"across a gap", Box3F(Point3F(1.5f, 10.5f, 0.5f), Point3F(3.5f, 11, 1)), {0, 1}},
      {"in the gap only", Box3F(Point3F(2.1f, 10.5f, 0.5f), Point3F(2.9f, 11, 1)), {}},
      {"touching a face", Box3F(Point3F(5, 10.5f, 0.5f), Point3F(5.5f, 11, 1)), {1}},
      {"around all", Box3F(Point3F(-1, -1, -1), Point3F(40, 13, 3)), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      // Inside the wedge's bounds, above its slope.
      {"over the slope", Box3F(Point3F(1, 1.6f, 1.6f), Point3F(2, 1.9f, 1.9f)), {}},
      {"on the slope", Box3F(Point3F(1, 0.9f, 0.9f), Point3F(2, 1.2f, 1.2f)), {12}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      FrameAllocatorMarker mark;
      U16* hulls = nullptr;
      U32 count = 0;
      in.getIntersectingHulls(c.box, &hulls, &count);
      // Compares the order as well as the content, so the query must give ascending hull numbers
      // without duplicates. The copy into a vector is made while the marker is still in scope.
      EXPECT_EQ(std::vector<U16>(hulls, hulls + count), c.hulls);
   }
}

class InteriorInstanceTest : public WorldTest {
protected:
   // Creates the instance in script, as a mission would, and looks it up by name. When loading
   // fails there is nothing under that name and the result is null, which the test of malformed
   // files expects.
   InteriorInstance* make(const std::string& file, const char* name, const char* fields) {
      run("new InteriorInstance(" + std::string(name) + ") { interiorFile = \"" + file + "\"; " + fields + " };");
      return dynamic_cast<InteriorInstance*>(Sim::findObject(name));
   }
};

TEST_F(InteriorInstanceTest, raysMeetTheHullsFromOutsideInEveryPlacement) {
   writeFile(mDir + "/hut.brushes", world(boxBrush(Point3F(0, 0, 0), Point3F(4, 2, 1)) + wedgeBrush() +
                                          boxBrush(Point3F(10, 0, 0), Point3F(12, 2, 2))));
   InteriorInstance* plain = make(mDir + "/hut.brushes", "Plain", "position = \"0 0 0\";");
   InteriorInstance* big = make(mDir + "/hut.brushes", "Big", "position = \"0 100 0\"; scale = \"2 2 2\";");
   InteriorInstance* turned = make(mDir + "/hut.brushes", "Turned", "position = \"0 -100 0\"; rotation = \"0 0 1 90\";");
   ASSERT_TRUE(plain && big && turned);
   // Each component of the slope's unit normal: (0, 1, 1) has length sqrt(2).
   const F32 r = std::sqrt(0.5f);
   // Expected points follow from the placement. Scaled: x 21, y 102 is (10.5, 1) in the interior,
   // over the far box whose top at 2 becomes 4. Turned: a quarter turn takes (x, y) to (-y, x), so
   // the far box's end at x = 12 lies at world y = -100 + 12 = -88 and faces +y. The ray that
   // starts inside the wedge, and inside the first box too, must pass out of both without a hit.
   struct Case {
      const char* what;
      Point3F a, b;
      InteriorInstance* object;
      Point3F point, normal;
   } cases[] = {
      // The wedge's slope (y + z = 2) rises over the box's top (z = 1) where y < 1.
      {"down onto the box", {1, 1.8f, 10}, {1, 1.8f, -10}, plain, {1, 1.8f, 1}, {0, 0, 1}},
      {"down onto the slope", {1, 0.5f, 10}, {1, 0.5f, -10}, plain, {1, 0.5f, 1.5f}, {0, r, r}},
      {"along x into the far box", {8, 1, 1.5f}, {20, 1, 1.5f}, plain, {10, 1, 1.5f}, {-1, 0, 0}},
      {"from inside the wedge out and on", {2, 0.2f, 0.2f}, {20, 0.2f, 0.2f}, plain, {10, 0.2f, 0.2f}, {-1, 0, 0}},
      {"scaled twice", {21, 102, 10}, {21, 102, -10}, big, {21, 102, 4}, {0, 0, 1}},
      {"turned a quarter", {-1, -89, 10}, {-1, -89, -10}, turned, {-1, -89, 2}, {0, 0, 1}},
      {"turned, from the side", {-1, -80, 1}, {-1, -95, 1}, turned, {-1, -88, 1}, {0, 1, 0}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RayInfo ri;
      ASSERT_TRUE(gServerContainer.castRay(c.a, c.b, InteriorObjectType, &ri));
      EXPECT_EQ(ri.object, c.object);
      EXPECT_NEAR(ri.point.x, c.point.x, 1e-4f);
      EXPECT_NEAR(ri.point.y, c.point.y, 1e-4f);
      EXPECT_NEAR(ri.point.z, c.point.z, 1e-4f);
      EXPECT_NEAR(ri.normal.x, c.normal.x, 1e-4f);
      EXPECT_NEAR(ri.normal.y, c.normal.y, 1e-4f);
      EXPECT_NEAR(ri.normal.z, c.normal.z, 1e-4f);
   }
   RayInfo ri;
   // x = 6 falls in the gap between the first box, which ends at 4, and the far one, which starts
   // at 10.
   EXPECT_FALSE(gServerContainer.castRay(Point3F(6, 1, 10), Point3F(6, 1, -10), InteriorObjectType, &ri));
}

TEST_F(InteriorInstanceTest, boxQueriesGiveEverySurfaceOfTheHullsThereScaled) {
   writeFile(mDir + "/hut.brushes",
             world(boxBrush(Point3F(0, 0, 0), Point3F(4, 2, 1), "NULL") + boxBrush(Point3F(10, 0, 0), Point3F(12, 2, 2))));
   InteriorInstance* big = make(mDir + "/hut.brushes", "Big", "position = \"0 100 0\"; scale = \"2 2 2\";");
   ASSERT_NE(big, nullptr);
   ConcretePolyList list;
   // Scaled by 2, the first box covers x 0 to 8 and the second x 20 to 24, so the query at x 1 to
   // 3 reaches only the first.
   ASSERT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(1, 101, -1), Point3F(3, 102, 5)), InteriorObjectType, &list));
   ASSERT_EQ(list.mPolyList.size(), 6u);   // the first hull only, its null top included
   // The polygons are whole and not clipped to the query: the list spans the entire scaled hull,
   // although the query covers only a small part of it.
   EXPECT_EQ(list.getBox(), Box3F(Point3F(0, 100, 0), Point3F(8, 104, 2)));
   U32 nulls = 0;
   for (const auto& p : list.mPolyList) {
      EXPECT_EQ(p.object, big);
      nulls += big->getResource()->getMaterials()[p.material] == "NULL";
      for (U32 i = 0; i < p.vertexCount; ++i)
         EXPECT_NEAR(p.plane.distToPlane(list.polyPoint(p, i)), 0.0f, 1e-4f);
   }
   EXPECT_EQ(nulls, 1u);
}

TEST_F(InteriorInstanceTest, aBoxMovingOverTheFloorStopsAtTheWall) {
   // A floor 1 thick and a wall standing on it at x 3..3.5; the instance turned a quarter, so the
   // wall stands at world y 3..3.5 and the move runs along +y.
   writeFile(mDir + "/room.brushes",
             world(boxBrush(Point3F(0, 0, 0), Point3F(4, 2, 1)) + boxBrush(Point3F(3, 0, 1), Point3F(3.5f, 2, 3))));
   InteriorInstance* room = make(mDir + "/room.brushes", "Room", "rotation = \"0 0 1 90\";");
   ASSERT_NE(room, nullptr);
   // A quarter turn takes (x, y) to (-y, x), so the floor covers world x -2 to 0 and y 0 to 4. The
   // box's underside at z = 1 lies exactly on the floor's top, and this contact must not count as
   // a hit while the box slides along.
   const Box3F box(Point3F(-1, 1, 1), Point3F(-0.5f, 1.5f, 2));   // resting on the floor
   SweepHit hit;
   ASSERT_TRUE(sweepThroughWorld(box, Point3F(0, 3, 0), InteriorObjectType, &hit));
   EXPECT_EQ(hit.object, room);
   // The front of the box goes from y = 1.5 to the wall at y = 3, which is 1.5 of a move of 3.
   EXPECT_NEAR(hit.t, 0.5f, 1e-4f);
   EXPECT_NEAR(hit.normal.y, -1.0f, 1e-4f);
}

TEST_F(InteriorInstanceTest, theGhostLoadsTheInteriorWithItsPlacement) {
   writeFile(mDir + "/hut.brushes", world(boxBrush(Point3F(0, 0, 0), Point3F(4, 2, 1))));
   InteriorInstance* big = make(mDir + "/hut.brushes", "Big", "position = \"0 100 0\"; scale = \"2 2 2\";");
   ASSERT_NE(big, nullptr);
   pump();
   InteriorInstance* ghost = ghostOf(big);
   ASSERT_NE(ghost, nullptr);
   // Server object and ghost must share one loaded resource instead of each holding its own.
   EXPECT_EQ(ghost->getResource(), big->getResource());
   EXPECT_EQ(runText("echo(Big.getHullCount() SPC Big.getTriangleCount() SPC Big.getNumDetailLevels());"), "1 12 1");
   EXPECT_EQ(ghost->getScale(), Point3F(2, 2, 2));
   RayInfo ri;
   // The point (7, 103) lies over the box only with the scale applied: unscaled, it would end at x
   // = 4 and y = 102. The hit at z = 2 is the top at 1, doubled.
   ASSERT_TRUE(gClientContainer.castRay(Point3F(7, 103, 10), Point3F(7, 103, -10), InteriorObjectType, &ri));
   EXPECT_EQ(ri.object, ghost);
   EXPECT_NEAR(ri.point.z, 2.0f, 1e-4f);
}

TEST_F(InteriorInstanceTest, badBrushFilesAreRefusedWithTheirLineAndAddNothing) {
   const std::string cube = boxBrush(Point3F(0, 0, 0), Point3F(1, 1, 1));
   std::string inward = cube;
   {
      // Every face turned inward: the faces bound nothing.
      std::string out;
      for (const Point3F& n : {Point3F(-1, 0, 0), Point3F(1, 0, 0), Point3F(0, -1, 0), Point3F(0, 1, 0),
                               Point3F(0, 0, -1), Point3F(0, 0, 1)})
         out += brushFace(n * -1.0f, n.x + n.y + n.z > 0 ? Point3F(1, 1, 1) : Point3F(0, 0, 0));
      inward = "{\n" + out + "}\n";
   }
   // Top and bottom both lie in z = 0, so the six faces leave a solid without thickness.
   std::string flat = "{\n" + brushFace(Point3F(-1, 0, 0), Point3F(0, 0, 0)) + brushFace(Point3F(1, 0, 0), Point3F(1, 0, 0)) +
                      brushFace(Point3F(0, -1, 0), Point3F(0, 0, 0)) + brushFace(Point3F(0, 1, 0), Point3F(1, 1, 0)) +
                      brushFace(Point3F(0, 0, -1), Point3F(0, 0, 0)) + brushFace(Point3F(0, 0, 1), Point3F(0, 0, 0)) + "}\n";
   // Four side faces without top or bottom. This meets the minimum of 4 faces, so the refusal has
   // to come from the volume check and not from the count.
   std::string open = "{\n" + brushFace(Point3F(-1, 0, 0), Point3F(0, 0, 0)) + brushFace(Point3F(1, 0, 0), Point3F(1, 0, 0)) +
                      brushFace(Point3F(0, -1, 0), Point3F(0, 0, 0)) + brushFace(Point3F(0, 1, 0), Point3F(1, 1, 0)) + "}\n";
   // `reason` is a part of the expected message, with the line number where that is checked too.
   // In "no thickness" the valid cube comes first, so the flat brush is number 1. A second
   // worldspawn is a second level 0, and a lone level 2 leaves level 1 missing.
   struct Case {
      const char* what;
      std::string text;
      const char* reason;
   } cases[] = {
      {"nothing", "", "(1): no \"worldspawn\" entity"},
      {"no worldspawn", "{\n\"classname\" \"light\"\n}\n", "no \"worldspawn\" entity"},
      {"an unclosed entity", "{\n\"classname\" \"worldspawn\"\n" + cube, "an entity is not closed"},
      {"an unclosed brush", "{\n\"classname\" \"worldspawn\"\n{\n" + brushFace(Point3F(1, 0, 0), Point3F(0, 0, 0)),
       "a brush is not closed"},
      {"an unclosed text", "{\n\"classname\" \"worldspawn\n}\n", "a text in quotes is not closed"},
      {"a point on a line", world("{\n( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) stone\n}\n"), "(5): the three points of a face lie on one line"},
      {"not a number", world("{\n( 0 0 zero ) ( 1 0 0 ) ( 0 1 0 ) stone\n}\n"), "\"zero\" is not a finite number"},
      {"infinite", world("{\n( 0 0 1e999 ) ( 1 0 0 ) ( 0 1 0 ) stone\n}\n"), "is not a finite number"},
      {"too far", world("{\n( 0 0 2000000 ) ( 1 0 0 ) ( 0 1 0 ) stone\n}\n"), "a coordinate lies beyond 1000000"},
      {"no material", world("{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )\n}\n"), "a face needs a material name"},
      {"three faces", world("{\n" + brushFace(Point3F(1, 0, 0), Point3F(0, 0, 0)) + brushFace(Point3F(0, 1, 0), Point3F(0, 0, 0)) +
                            brushFace(Point3F(0, 0, 1), Point3F(0, 0, 0)) + "}\n"), "has 3 faces: a solid needs at least 4"},
      {"faces turned inward", world(inward), "brush 0 encloses no volume"},
      {"no thickness", world(cube + flat), "brush 1 encloses no volume"},
      {"open on two sides", world(open), "encloses no volume"},
      {"a detail level without its number", world(cube) + "{\n\"classname\" \"detail\"\n" + cube + "}\n",
       "a detail entity needs a \"level\""},
      {"a detail level skipped", world(cube) + "{\n\"classname\" \"detail\"\n\"level\" \"2\"\n" + cube + "}\n",
       "detail level 1 is missing"},
      {"a level given twice", world(cube) + world(cube), "detail level 0 is given twice"},
      {"a key without a value", "{\n\"classname\"\n}\n", "the key \"classname\" has no value"},
      {"too many faces", world("{\n" + [] {
          std::string f;
          // 65 faces, one more than the limit.
          for (S32 i = 0; i < 65; ++i)
             f += brushFace(Point3F(std::cos(i * 0.1f), std::sin(i * 0.1f), 0.3f), Point3F(0, 0, 0));
          return f;
       }() + "}\n"),
       "a brush has more than 64 faces"},
   };
   // Taken once before the loop: after every case the count must be back at this value, so a
   // refused instance leaves nothing behind in the container.
   U32 before = gServerContainer.getObjectCount();
   S32 n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string path = mDir + "/bad" + std::to_string(n++) + ".brushes";
      writeFile(path, c.text);
      LogCapture log;
      EXPECT_EQ(make(path, "Bad", ""), nullptr);
      EXPECT_TRUE(log.contains(c.reason)) << log.text();
      EXPECT_TRUE(log.contains("InteriorInstance::onAdd - unable to load interior")) << log.text();
      EXPECT_EQ(gServerContainer.getObjectCount(), before);
   }
}

} // namespace
