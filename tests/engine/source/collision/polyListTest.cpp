#include "collision/clippedPolyList.h"
#include "collision/concretePolyList.h"
#include "support/engineTestSupport.h"

#include <cmath>

namespace {

void expectNear(const Point3F& a, const Point3F& b, F32 eps = 1e-4f) {
   EXPECT_NEAR(a.x, b.x, eps);
   EXPECT_NEAR(a.y, b.y, eps);
   EXPECT_NEAR(a.z, b.z, eps);
}

// Every vertex of every polygon lies on the polygon's plane.
void expectPointsOnPlanes(const ConcretePolyList& list) {
   for (const auto& p : list.mPolyList)
      for (U32 i = 0; i < p.vertexCount; ++i)
         EXPECT_NEAR(p.plane.distToPlane(list.polyPoint(p, i)), 0.0f, 1e-3f);
}

TEST(ConcretePolyList, boxFacesFaceOutAfterTransformAndScale) {
   ConcretePolyList list;
   MatrixF m(EulerF(0, 0, static_cast<F32>(M_PI / 2)), Point3F(10, 0, 0));
   ASSERT_TRUE(list.setTransform(&m, Point3F(2, 1, 3)));
   list.addBox(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
   ASSERT_EQ(list.mPolyList.size(), 6u);
   ASSERT_EQ(list.mVertexList.size(), 8u);
   // Scaled 2 x 1 x 3 then turned a quarter about z: 2 wide in x, 4 in y, 6 high, at x = 10.
   Box3F b = list.getBox();
   expectNear(b.minExtents, Point3F(9, -2, -3));
   expectNear(b.maxExtents, Point3F(11, 2, 3));
   expectPointsOnPlanes(list);
   Point3F center(10, 0, 0);
   for (const auto& p : list.mPolyList) {
      EXPECT_LT(p.plane.distToPlane(center), 0.0f);   // the inside is behind every face
      EXPECT_NEAR(p.plane.normal.len(), 1.0f, 1e-5f);
      // The vertex order turns counter-clockwise seen from the front.
      PlaneF fromPoints;
      ASSERT_TRUE(fromPoints.set(list.polyPoint(p, 0), list.polyPoint(p, 1), list.polyPoint(p, 2)));
      EXPECT_GT(fromPoints.normal.dot(p.plane.normal), 0.999f);
   }
}

TEST(ConcretePolyList, planesOfSlopesStayTrueUnderUnevenScale) {
   // A 45 degree slope scaled 4 in x only becomes a shallow one: its plane must follow the
   // points, not just the rotated normal.
   ConcretePolyList list;
   MatrixF id;
   ASSERT_TRUE(list.setTransform(&id, Point3F(4, 1, 1)));
   U32 a = list.addPoint(Point3F(0, 0, 0));
   list.addPoint(Point3F(1, 0, 1));
   list.addPoint(Point3F(1, 1, 1));
   list.begin(0, 0);
   list.vertex(a);
   list.vertex(a + 1);
   list.vertex(a + 2);
   list.plane(PlaneF(Point3F(0, 0, 0), Point3F(-1, 0, 1)));
   list.end();
   ASSERT_EQ(list.mPolyList.size(), 1u);
   expectPointsOnPlanes(list);
   expectNear(list.mPolyList[0].plane.normal, mNormalized(Point3F(-1, 0, 4)));
}

TEST(ConcretePolyList, refusesScalesWithoutASpace) {
   ConcretePolyList list;
   MatrixF id;
   for (Point3F s : {Point3F(0, 1, 1), Point3F(1, -1, 1), Point3F(1, 1, NAN), Point3F(1, INFINITY, 1)}) {
      SCOPED_TRACE(testing::Message() << s.x << " " << s.y << " " << s.z);
      EXPECT_FALSE(list.setTransform(&id, s));
   }
   // The transform before stays.
   MatrixF m;
   m.setPosition(Point3F(1, 2, 3));
   ASSERT_TRUE(list.setTransform(&m, Point3F(1, 1, 1)));
   EXPECT_FALSE(list.setTransform(&id, Point3F(0, 0, 0)));
   MatrixF got;
   Point3F scale;
   list.getTransform(&got, &scale);
   expectNear(got.getPosition(), Point3F(1, 2, 3));
   EXPECT_EQ(list.addPoint(Point3F(0, 0, 0)), 0u);
   expectNear(list.mVertexList[0], Point3F(1, 2, 3));
}

TEST(ConcretePolyList, interestNormalDropsFacesTurnedAway) {
   ConcretePolyList list;
   list.setInterestNormal(Point3F(0, 0, 1));
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   list.addBox(Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1)));
   // The top and the four sides (perpendicular) stay; the bottom goes.
   EXPECT_EQ(list.mPolyList.size(), 5u);
   for (const auto& p : list.mPolyList)
      EXPECT_GE(p.plane.normal.z, 0.0f);
   // Indices of a dropped polygon do not linger.
   U32 used = 0;
   for (const auto& p : list.mPolyList)
      used += p.vertexCount;
   EXPECT_EQ(list.mIndexList.size(), used);
}

TEST(ConcretePolyList, addTrianglesCullsAndSkipsBadIndices) {
   const Point3F pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 10, 0}, {11, 10, 0}, {10, 11, 0}, {5, 5, 5}};
   const U32 idx[] = {0, 1, 2,      // near the origin
                      3, 4, 5,      // far away
                      0, 1, 99,     // an index outside the points
                      0, 1, 1,      // degenerate
                      2, 1, 6};     // the same points again, shared
   ConcretePolyList list;
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   Box3F cull(Point3F(-1, -1, -1), Point3F(6, 6, 6));
   EXPECT_EQ(list.addTriangles(pts, 7, idx, 15, 3, &cull), 2u);
   ASSERT_EQ(list.mPolyList.size(), 2u);
   EXPECT_EQ(list.mVertexList.size(), 4u);   // 0, 1, 2 and 6, each once
   EXPECT_EQ(list.mPolyList[0].material, 3u);
   EXPECT_EQ(list.mPolyList[1].surfaceKey, 4u);   // the fifth triangle
   expectPointsOnPlanes(list);
   EXPECT_EQ(list.addTriangles(pts, 7, idx, 15, 0, nullptr), 3u);
}

TEST(ClippedPolyList, cutsPolygonsToItsBoxAndDropsWhatLiesOutside) {
   ClippedPolyList list(Box3F(Point3F(0, 0, -1), Point3F(1, 1, 1)));
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   // A large floor quad through the box: cut to the unit square.
   U32 a = list.addPoint(Point3F(-5, -5, 0));
   list.addPoint(Point3F(5, -5, 0));
   list.addPoint(Point3F(5, 5, 0));
   list.addPoint(Point3F(-5, 5, 0));
   list.begin(0, 7);
   for (U32 i = 0; i < 4; ++i)
      list.vertex(a + i);
   list.plane(a, a + 1, a + 2);
   list.end();
   // A quad above the box: dropped.
   U32 b = list.addPoint(Point3F(0, 0, 3));
   list.addPoint(Point3F(1, 0, 3));
   list.addPoint(Point3F(1, 1, 3));
   list.begin(0, 8);
   list.vertex(b);
   list.vertex(b + 1);
   list.vertex(b + 2);
   list.plane(b, b + 1, b + 2);
   list.end();
   ASSERT_EQ(list.mPolyList.size(), 1u);
   const auto& p = list.mPolyList[0];
   EXPECT_EQ(p.surfaceKey, 7u);
   ASSERT_EQ(p.vertexCount, 4u);
   Box3F got(list.polyPoint(p, 0), list.polyPoint(p, 0));
   for (U32 i = 1; i < p.vertexCount; ++i)
      got.extend(list.polyPoint(p, i));
   expectNear(got.minExtents, Point3F(0, 0, 0));
   expectNear(got.maxExtents, Point3F(1, 1, 0));
   expectNear(p.plane.normal, Point3F(0, 0, 1));
   expectPointsOnPlanes(list);
}

} // namespace
