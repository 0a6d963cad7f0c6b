// BitStream's transforms: 193 bits, the layout a peer reads, round trips of any rotation, and
// transforms from a peer that hold no rotation refused.
#include "core/bitStream.h"
#include "math/mMatrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

void expectNear(const MatrixF& a, const MatrixF& b, F32 tol) {
   for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

TEST(BitStreamTransform, roundTripsAnyRotationAndPositionIn193Bits) {
   const EulerF rotations[] = {{0, 0, 0},     {0, 0, 3.1f},   {3.14159f, 0, 0}, {0, 3.14159f, 0},
                               {1, -2, 0.5f}, {-0.3f, 2.9f, -3.0f}, {0, 0, -3.14159f}};
   for (const EulerF& e : rotations) {
      SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
      MatrixF m(e, Point3F(1.5f, -200.25f, 7));
      BitStream out;
      out.writeAffineTransform(m);
      EXPECT_EQ(out.getBitPosition(), 193u);
      BitStream in(out.getBuffer(), out.getBitPosition());
      MatrixF back;
      in.readAffineTransform(&back);
      ASSERT_TRUE(in.isValid());
      expectNear(back, m, 1e-5f);
   }
}

TEST(BitStreamTransform, theLayoutIsPositionThenQuaternionXyzThenTheSignOfW) {
   // Half a turn and a bit about z: w = cos(0.55 pi) < 0 for the quaternion written as is.
   MatrixF m;
   m.setAxisAngle(Point3F(0, 0, 1), 3.0f);
   m.setPosition(Point3F(1, 2, 3));
   BitStream out;
   out.writeAffineTransform(m);
   BitStream in(out.getBuffer(), out.getBitPosition());
   EXPECT_EQ(in.readF32(), 1.0f);
   EXPECT_EQ(in.readF32(), 2.0f);
   EXPECT_EQ(in.readF32(), 3.0f);
   const F32 x = in.readF32(), y = in.readF32(), z = in.readF32();
   const bool negW = in.readFlag();
   const F32 w = (negW ? -1 : 1) * std::sqrt(1 - x * x - y * y - z * z);
   // The quaternion turns as the matrix does.
   EXPECT_NEAR(x, 0, 1e-6f);
   EXPECT_NEAR(y, 0, 1e-6f);
   EXPECT_NEAR(std::fabs(z), std::sin(1.5f), 1e-5f);
   EXPECT_NEAR(2 * std::atan2(z, w), 3.0f, 1e-4f);
}

TEST(BitStreamTransform, aPeersTransformWithoutARotationIsRefused) {
   struct Case {
      const char* what;
      F32 values[6];
   } cases[] = {
      {"a quaternion longer than one", {0, 0, 0, 0.9f, 0.9f, 0}},
      {"a NaN position", {NAN, 0, 0, 0, 0, 0}},
      {"an infinite quaternion", {0, 0, 0, INFINITY, 0, 0}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      BitStream out;
      for (F32 v : c.values)
         out.writeF32(v);
      out.writeFlag(false);
      BitStream in(out.getBuffer(), out.getBitPosition());
      MatrixF m(EulerF(1, 2, 3), Point3F(4, 5, 6));
      in.readAffineTransform(&m);
      EXPECT_FALSE(in.isValid());
      EXPECT_TRUE(m.isIdentity());
   }
   // Cut short: bad, and nothing of it used.
   BitStream out;
   out.writeF32(1);
   BitStream in(out.getBuffer(), out.getBitPosition());
   MatrixF m;
   in.readAffineTransform(&m);
   EXPECT_FALSE(in.isValid());
   EXPECT_TRUE(m.isIdentity());
}

} // namespace
