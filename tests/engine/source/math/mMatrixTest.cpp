/*
 * Checks MatrixF, Box3F and their console types against values worked out by hand. Angles are in
 * radians in the C++ calls but in degrees in the console's rotation text. Most comparisons go
 * through expectNear, as sines, cosines and inverses leave small rounding errors.
 */
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mathTypes.h"
#include "support/engineTestSupport.h"

#include <cmath>

namespace {

// Compares each component within `eps`. The unnamed namespace keeps this helper local, so another
// test source can define one with the same name.
void expectNear(const Point3F& a, const Point3F& b, F32 eps = 1e-4f) {
   EXPECT_NEAR(a.x, b.x, eps);
   EXPECT_NEAR(a.y, b.y, eps);
   EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MatrixF, columnsAreTheAxesAndPositionIsColumnThree) {
   MatrixF m(EulerF(0, 0, static_cast<F32>(M_PI / 2)), Point3F(1, 2, 3));
   expectNear(m.getRightVector(), Point3F(0, 1, 0));      // x turned toward y
   expectNear(m.getForwardVector(), Point3F(-1, 0, 0));
   expectNear(m.getUpVector(), Point3F(0, 0, 1));
   // mulP turns the point to (0, 1, 0) and then adds the position (1, 2, 3); mulV below only
   // turns, as a direction has no position.
   expectNear(m.mulP(Point3F(1, 0, 0)), Point3F(1, 3, 3));
   expectNear(m.mulV(Point3F(1, 0, 0)), Point3F(0, 1, 0));
}

TEST(MatrixF, eulerAnglesRoundTrip) {
   // Different Euler triples can describe the same turn, so comparing the angles themselves works
   // only for triples that toEuler would choose. Keep new cases in that range.
   const EulerF angles[] = {{0, 0, 0}, {0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, 2.5f}, {0.2f, -0.7f, 1.1f}};
   for (const EulerF& e : angles) {
      MatrixF m(e);
      expectNear(m.toEuler(), e);
   }
}

TEST(MatrixF, inversesUndoTheTransform) {
   MatrixF m(EulerF(0.2f, -0.7f, 1.1f), Point3F(4, -5, 6));
   MatrixF inv = m;
   inv.affineInverse();
   expectNear(inv.mulP(m.mulP(Point3F(1, 2, 3))), Point3F(1, 2, 3));
   // affineInverse was used on a matrix without scale; the scaled one goes through fullInverse,
   // which reports whether an inverse exists. A scale of 0 along x makes the determinant 0, so the
   // last call must return false.
   MatrixF scaled = m;
   scaled.scale(Point3F(2, 3, 4));
   MatrixF full = scaled;
   ASSERT_TRUE(full.fullInverse());
   expectNear(full.mulP(scaled.mulP(Point3F(1, 2, 3))), Point3F(1, 2, 3));
   expectNear(scaled.getScale(), Point3F(2, 3, 4));
   MatrixF singular;
   singular.scale(Point3F(0, 1, 1));
   EXPECT_FALSE(singular.fullInverse());
}

TEST(MatrixF, axisAngleRoundTripsIncludingHalfTurns) {
   struct Case {
      Point3F axis;
      F32 angle;
   };
   const Case cases[] = {{{0, 0, 1}, 0.5f}, {{1, 0, 0}, 2.0f}, {{0, 1, 0}, static_cast<F32>(M_PI)}, {{0.6f, 0.8f, 0}, 1.0f}};
   for (const Case& c : cases) {
      MatrixF m;
      m.setAxisAngle(c.axis, c.angle);
      Point3F axis;
      F32 angle;
      m.getAxisAngle(axis, angle);
      EXPECT_NEAR(angle, c.angle, 1e-4f);
      // At a half turn, an axis and its opposite give the same rotation, so the sign is ignored.
      // The dot product reaches 1 only if both axes have unit length, as (0.6, 0.8, 0) does.
      EXPECT_NEAR(std::fabs(axis.dot(c.axis)), 1.0f, 1e-4f);
   }
}

TEST(Box3F, segmentsEnterAtTheNearFace) {
   Box3F b(Point3F(-1, -1, -1), Point3F(1, 1, 1));
   F32 t;
   Point3F n;
   ASSERT_TRUE(b.collideLine(Point3F(-3, 0, 0), Point3F(3, 0, 0), &t, &n));
   // `t` is a fraction of the segment: the near face is 2 away on a segment 6 long.
   EXPECT_NEAR(t, 1.0f / 3.0f, 1e-5f);
   expectNear(n, Point3F(-1, 0, 0));
   ASSERT_TRUE(b.collideLine(Point3F(0, 0, 5), Point3F(0, 0, -5), &t, &n));
   expectNear(n, Point3F(0, 0, 1));
   EXPECT_FALSE(b.collideLine(Point3F(-3, 2, 0), Point3F(3, 2, 0), &t, &n));
   EXPECT_FALSE(b.collideLine(Point3F(-3, 0, 0), Point3F(-2, 0, 0), &t, &n));   // stops short

   Box3F turned = b.transformed(MatrixF(EulerF(0, 0, static_cast<F32>(M_PI / 4)), Point3F(10, 0, 0)));
   // The result stays axis-aligned, so a cube of side 2 turned by 45 degrees needs its diagonal as
   // width, 2 * sqrt(2).
   EXPECT_NEAR(turned.len_x(), 2.0f * std::sqrt(2.0f), 1e-4f);
   expectNear(turned.getCenter(), Point3F(10, 0, 0));
}

class MathTypesMatrix : public EngineTest {};

TEST_F(MathTypesMatrix, positionAndRotationFieldsReadAndWriteTheirPart) {
   MatrixF m;
   auto set = [](S32 type, void* p, const char* v) { ConsoleBaseType::getType(type)->setData(p, v, nullptr); };
   auto get = [](S32 type, const void* p) { return ConsoleBaseType::getType(type)->getData(p, nullptr); };
   set(TypeMatrixRotation, &m, "0 0 1 90");
   set(TypeMatrixPosition, &m, "1 2 3");
   // Both fields were written into one matrix, rotation first, so this also shows that writing the
   // position leaves the rotation alone.
   EXPECT_STREQ(get(TypeMatrixPosition, &m), "1 2 3");
   EXPECT_STREQ(get(TypeMatrixRotation, &m), "0 0 1 90");
   expectNear(m.getRightVector(), Point3F(0, 1, 0));
   Box3F b;
   set(TypeBox3F, &b, "-1 -2 -3 4 5 6");
   EXPECT_EQ(b, Box3F(Point3F(-1, -2, -3), Point3F(4, 5, 6)));
}

} // namespace
