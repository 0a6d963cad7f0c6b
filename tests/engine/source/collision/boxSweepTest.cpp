/*
 * Checks moving and resting boxes against small polygon lists whose answers can be worked out by
 * hand. makeList turns corner points into a ConcretePolyList, sweepBox moves a box along a delta
 * and reports the first polygon it runs into, and boxTouchesPolys tests a box that stands still.
 * Contact counts differently in the two: a box resting on a floor touches it, yet may slide along
 * it or rise without a hit.
 */
#include "collision/boxSweep.h"
#include "support/engineTestSupport.h"

#include <cmath>

namespace {

// A list holding the given polygons (world space, counter-clockwise from the front).
ConcretePolyList makeList(const std::vector<std::vector<Point3F>>& polys) {
   ConcretePolyList list;
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   U32 key = 0;
   for (const auto& poly : polys) {
      // Index of this polygon's first vertex. It counts on addPoint() appending one vertex per
      // call, so that base + i is corner i.
      U32 base = static_cast<U32>(list.mVertexList.size());
      for (const Point3F& p : poly)
         list.addPoint(p);
      list.begin(0, key++);
      for (U32 i = 0; i < poly.size(); ++i)
         list.vertex(base + i);
      // The first three corners set the plane and, by their order, the side it faces, so they must
      // not lie on one line.
      list.plane(base, base + 1, base + 2);
      list.end();
   }
   return list;
}

const std::vector<Point3F> Floor = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
// Facing -x, at x = 5.
std::vector<Point3F> wallAt(F32 x) { return {{x, -10, -10}, {x, -10, 10}, {x, 10, 10}, {x, 10, -10}}; }
// Facing up; its long side runs along x + y = 4.
const std::vector<Point3F> Corner = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

// t is the fraction of delta travelled at contact, and poly is the position in polys. With hits
// false, the last three fields are not looked at.
struct SweepCase {
   const char* what;
   std::vector<std::vector<Point3F>> polys;
   Box3F box;
   Point3F delta;
   bool hits;
   F32 t;
   Point3F normal;
   U32 poly;
};

// Times are gap over travel: a box 1 above the floor moving 4 down meets it at 0.25, and one
// reaching x = 1 meets the wall at 5 after 4 of 10, or 0.4. For the edge case x + y at the box's
// near corner falls from 6 by 4 per full move and reaches 4 at 0.5.
TEST(BoxSweep, meetsPolygonsWhereTheyAre) {
   // Each part of the unit normal to the line x + y = 4.
   const F32 r = std::sqrt(0.5f);
   const SweepCase cases[] = {
      {"falls onto a floor", {Floor}, Box3F(Point3F(0, 0, 1), Point3F(1, 1, 2)), Point3F(0, 0, -4), true, 0.25f,
       Point3F(0, 0, 1), 0},
      {"rests on a floor and slides along it", {Floor}, Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)),
       Point3F(3, 0, 0), false, 0, {}, 0},
      {"rises off a floor", {Floor}, Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)), Point3F(0, 0, 3), false, 0, {}, 0},
      {"runs into a wall", {wallAt(5)}, Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)), Point3F(10, 0, 0), true, 0.4f,
       Point3F(-1, 0, 0), 0},
      {"the nearer of two walls", {wallAt(5), wallAt(3)}, Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)),
       Point3F(10, 0, 0), true, 0.2f, Point3F(-1, 0, 0), 1},
      {"stops short of a wall", {wallAt(5)}, Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)), Point3F(3, 0, 0), false, 0,
       {}, 0},
      // The triangle's bounds lie under the box, the triangle does not.
      {"falls past a triangle's long side", {Corner}, Box3F(Point3F(2.6f, 2.6f, 1), Point3F(3.4f, 3.4f, 2)),
       Point3F(0, 0, -4), false, 0, {}, 0},
      {"falls onto a triangle", {Corner}, Box3F(Point3F(0.5f, 0.5f, 1), Point3F(1.5f, 1.5f, 2)), Point3F(0, 0, -2),
       true, 0.5f, Point3F(0, 0, 1), 0},
      // Straddling the triangle's plane, moving almost level: it meets the long side edge-on.
      {"meets a triangle's edge", {Corner}, Box3F(Point3F(3, 3, -0.5f), Point3F(4, 4, 0.5f)),
       Point3F(-2, -2, -0.01f), true, 0.5f, Point3F(r, r, 0), 0},
      {"starts inside and pushes in", {Floor}, Box3F(Point3F(0, 0, -0.1f), Point3F(1, 1, 0.9f)), Point3F(0, 0, -1),
       true, 0.0f, Point3F(0, 0, 1), 0},
   };
   for (const SweepCase& c : cases) {
      SCOPED_TRACE(c.what);
      ConcretePolyList list = makeList(c.polys);
      SweepHit hit;
      ASSERT_EQ(sweepBox(c.box, c.delta, list, &hit), c.hits);
      if (!c.hits)
         continue;
      EXPECT_NEAR(hit.t, c.t, 1e-4f);
      EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3f);
      EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-3f);
      EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-3f);
      EXPECT_EQ(hit.poly, c.poly);
   }
}

TEST(BoxSweep, touchingIsOverlappingAndAGapIsNot) {
   ConcretePolyList list = makeList({Corner});
   // The long side is x + y = 4, so the box's lowest corner decides: 1.5 + 1.5 = 3 is over the
   // triangle, 2.1 + 2.1 = 4.2 is past it.
   EXPECT_TRUE(boxTouchesPolys(Box3F(Point3F(1, 1, 0), Point3F(2, 2, 1)), list));   // resting on it
   EXPECT_TRUE(boxTouchesPolys(Box3F(Point3F(1.5f, 1.5f, -1), Point3F(2.5f, 2.5f, 1)), list));   // the corner over the long side
   EXPECT_FALSE(boxTouchesPolys(Box3F(Point3F(2.1f, 2.1f, -1), Point3F(3, 3, 1)), list));   // past the long side
   EXPECT_FALSE(boxTouchesPolys(Box3F(Point3F(1, 1, 0.01f), Point3F(2, 2, 1)), list));      // just above
}

} // namespace
