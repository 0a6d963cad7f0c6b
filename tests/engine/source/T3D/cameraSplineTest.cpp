/*
 * Checks a camera path on which the parameter t counts knots: its whole part picks a segment and
 * its fraction a place within it. value() turns t into a position, rotation and speed, while
 * advanceDist() and advanceTime() turn a distance or milliseconds into a new t, which a caller
 * feeds back in on its next step. The helpers build paths from bare points and read positions
 * back, so most expected values can be worked out by hand.
 */
#include "T3D/cameraSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using Knot = CameraSpline::Knot;

// Every knot gets the same speed and no rotation. At the default speed of 1, seconds and distance
// are the same number.
CameraSpline line(std::initializer_list<Point3F> points, Knot::Path path = Knot::LINEAR, F32 speed = 1.0f) {
   CameraSpline s;
   for (const Point3F& p : points)
      s.push_back(Knot(p, QuatF(), speed, Knot::NORMAL, path));
   return s;
}

Point3F at(const CameraSpline& s, F32 t) {
   Knot k;
   s.value(t, &k);
   return k.mPosition;
}

void expectNear(const Point3F& a, const Point3F& b, F32 eps = 1e-4f) {
   EXPECT_NEAR(a.x, b.x, eps);
   EXPECT_NEAR(a.y, b.y, eps);
   EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

TEST(CameraSpline, valueAlongStraightAndCurvedSegments) {
   const CameraSpline lin = line({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
   // At t = 0.5 the four weights are -1, 9, 9 and -1 sixteenths, with the first knot counted
   // twice: x = (9 * 2 - 2) / 16 = 1 and y = -2 / 16 = -0.125. The curve swings out before it
   // turns.
   const CameraSpline curve = line({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, Knot::SPLINE);
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   // A t outside the path stops at the nearer end, and one that is not a number counts as 0.
   struct Case {
      const CameraSpline* s;
      F32 t;
      Point3F want;
   } cases[] = {
      {&lin, 0.0f, {0, 0, 0}},  {&lin, 0.25f, {0.5f, 0, 0}}, {&lin, 1.5f, {2, 1, 0}},
      {&lin, 2.0f, {2, 2, 0}},  {&lin, 7.0f, {2, 2, 0}},     {&lin, -3.0f, {0, 0, 0}},
      {&lin, nan, {0, 0, 0}},
      // A Catmull-Rom curve passes through its knots; its ends use the end knot twice.
      {&curve, 1.0f, {2, 0, 0}}, {&curve, 2.0f, {2, 2, 0}}, {&curve, 0.5f, {1.0f, -0.125f, 0}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.t);
      expectNear(at(*c.s, c.t), c.want);
   }
   Knot k;
   CameraSpline empty;
   empty.value(3.0f, &k);
   EXPECT_EQ(k.mPosition, Point3F(0, 0, 0));
}

TEST(CameraSpline, rotationsTurnBetweenKnotsAndPositionOnlyKnotsKeepTheLastOne) {
   CameraSpline s;
   s.push_back(Knot(Point3F(0, 0, 0), QuatF(), 1.0f));
   s.push_back(Knot(Point3F(1, 0, 0), QuatF(Point3F(0, 0, 1), static_cast<F32>(M_PI / 2)), 1.0f));
   // This knot's own turn about x must have no effect: at t = 2 the view still points to -x, as
   // the second knot left it.
   s.push_back(Knot(Point3F(2, 0, 0), QuatF(Point3F(1, 0, 0), 1.0f), 1.0f, Knot::POSITION_ONLY));
   Knot k;
   s.value(0.5f, &k);
   Point3F fwd = k.mRotation.mulP(Point3F(0, 1, 0));
   expectNear(fwd, Point3F(-std::sqrt(0.5f), std::sqrt(0.5f), 0));
   s.value(2.0f, &k);
   fwd = k.mRotation.mulP(Point3F(0, 1, 0));
   expectNear(fwd, Point3F(-1, 0, 0));
}

TEST(CameraSpline, speedIsInterpolatedAndTravelFollowsTheArcLength) {
   CameraSpline s;
   s.push_back(Knot(Point3F(0, 0, 0), QuatF(), 1.0f, Knot::NORMAL, Knot::LINEAR));
   s.push_back(Knot(Point3F(1, 0, 0), QuatF(), 3.0f, Knot::NORMAL, Knot::LINEAR));
   Knot k;
   s.value(0.5f, &k);
   EXPECT_FLOAT_EQ(k.mSpeed, 2.0f);
   // The speed at the start of the step holds for the whole step: 1 * 0.032 = 0.032 here, and 2 *
   // 0.1 = 0.2 from the middle below, although the speed rises along the way.
   EXPECT_NEAR(s.advanceTime(0.0f, 32), 0.032f, 1e-6f);
   EXPECT_NEAR(s.advanceTime(0.5f, 100), 0.7f, 1e-5f);

   // Segments of different lengths: the same time covers the same distance.
   const CameraSpline uneven = line({{0, 0, 0}, {4, 0, 0}, {5, 0, 0}});
   EXPECT_NEAR(uneven.advanceDist(0.0f, 2.0f), 0.5f, 1e-5f);
   // The first 4 units use up the long segment and the last 0.5 is half of the short one, giving t
   // = 1.5.
   EXPECT_NEAR(uneven.advanceDist(0.0f, 4.5f), 1.5f, 1e-5f);
   EXPECT_NEAR(uneven.advanceDist(1.5f, -4.5f), 0.0f, 1e-5f);
   EXPECT_NEAR(uneven.advanceDist(0.0f, 100.0f), 2.0f, 1e-6f);   // stops at the end
   // A knot pushed twice at the same place is passed over.
   const CameraSpline doubled = line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
   // Half a unit reaches the doubled knot at t = 1, the empty segment up to t = 2 costs nothing,
   // and the other half ends at 2.5.
   EXPECT_NEAR(doubled.advanceDist(0.5f, 1.0f), 3.5f - 1.0f, 1e-5f);
}

TEST(CameraSpline, curvedTravelCoversTheDistanceAskedInSmallSteps) {
   const CameraSpline s = line({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, Knot::SPLINE, 2.0f);
   F32 t = 0.0f;
   Point3F last = at(s, t);
   F32 walked = 0.0f;
   for (int tick = 0; tick < 50; ++tick) {
      F32 next = s.advanceTime(t, 32);
      // A step that returned the same t would leave the camera stuck for good.
      ASSERT_GT(next, t);
      Point3F p = at(s, next);
      // Each 32 ms at speed 2 covers 0.064 units of curve (the chord of so short a piece).
      EXPECT_NEAR((p - last).len(), 0.064f, 0.002f) << "tick " << tick;
      walked += (p - last).len();
      last = p;
      t = next;
   }
   // 50 steps of 0.064 make 3.2.
   EXPECT_NEAR(walked, 3.2f, 0.05f);
}

TEST(CameraSpline, degeneratePathsDoNotMove) {
   CameraSpline none;
   EXPECT_EQ(none.advanceTime(0.0f, 32), 0.0f);
   const CameraSpline one = line({{1, 2, 3}});
   EXPECT_EQ(one.advanceTime(0.0f, 1000), 0.0f);
   const CameraSpline still = line({{1, 2, 3}, {1, 2, 3}});
   EXPECT_EQ(still.advanceTime(0.0f, 1000), 1.0f);   // nothing to walk: it reaches the end
   const CameraSpline two = line({{0, 0, 0}, {1, 0, 0}});
   // An endless distance is ignored and t stays put, whereas a start that is not a number is taken
   // as 0 below.
   EXPECT_EQ(two.advanceDist(0.5f, std::numeric_limits<F32>::infinity()), 0.5f);
   EXPECT_EQ(two.advanceDist(std::numeric_limits<F32>::quiet_NaN(), 0.25f), 0.25f);
}

TEST(CameraSpline, knotsArePushedAndRemovedAtEitherEnd) {
   CameraSpline s = line({{1, 0, 0}, {2, 0, 0}});
   s.push_front(Knot(Point3F(0, 0, 0), QuatF(), 1.0f));
   s.push_back(Knot(Point3F(3, 0, 0), QuatF(), 1.0f));
   ASSERT_EQ(s.size(), 4);
   EXPECT_EQ(s.getKnot(0)->mPosition.x, 0.0f);
   EXPECT_EQ(s.getKnot(3)->mPosition.x, 3.0f);
   EXPECT_EQ(s.getKnot(4), nullptr);
   EXPECT_EQ(s.getKnot(-1), nullptr);
   // Later knots move down one index, so the knot at x = 2 is now number 1.
   s.remove(1);
   EXPECT_EQ(s.getKnot(1)->mPosition.x, 2.0f);
   s.pop_front();
   s.pop_back();
   ASSERT_EQ(s.size(), 1);
   EXPECT_EQ(s.getKnot(0)->mPosition.x, 2.0f);
   s.removeAll();
   EXPECT_TRUE(s.isEmpty());
   // Removing from an empty path must simply return; reaching the end of the test is the check.
   s.pop_front();
   s.remove(0);
}
