/*
 * Checks QuatF against MatrixF, which serves as the reference for turns, products and conversion
 * both ways. Results are compared by turning a point and not by their four components, because q
 * and -q are the same turn.
 */
#include "math/mQuat.h"
#include "support/engineTestSupport.h"

#include <cmath>

namespace {

void expectNear(const Point3F& a, const Point3F& b, F32 eps = 1e-4f) {
   EXPECT_NEAR(a.x, b.x, eps);
   EXPECT_NEAR(a.y, b.y, eps);
   EXPECT_NEAR(a.z, b.z, eps);
}

TEST(QuatF, turnsPointsAsItsMatrixDoesAndRoundTripsThroughIt) {
   // A turn by 3.1 about one axis has the trace 1 + 2 cos(3.1), about -0.998.
   const MatrixF mats[] = {MatrixF(EulerF(0, 0, 0)), MatrixF(EulerF(0.3f, 0, 0)), MatrixF(EulerF(0, 0, 3.1f)),
                           MatrixF(EulerF(0.2f, -0.7f, 1.1f)), MatrixF(EulerF(-1.5f, 2.9f, -3.0f)),
                           // the four branches of the conversion: traces near -1 on each axis
                           MatrixF().setAxisAngle(Point3F(1, 0, 0), 3.1f), MatrixF().setAxisAngle(Point3F(0, 1, 0), 3.1f),
                           MatrixF().setAxisAngle(Point3F(0, 0, 1), 3.1f)};
   const Point3F p(1, -2, 3);
   for (const MatrixF& m : mats) {
      QuatF q(m);
      EXPECT_NEAR(q.len(), 1.0f, 1e-5f);
      expectNear(q.mulP(p), m.mulP(p));
      expectNear(q.toMatrix().mulP(p), m.mulP(p));
   }
   // A scaled matrix still gives its turn.
   MatrixF scaled(EulerF(0.2f, -0.7f, 1.1f));
   // Copied before the scale is applied, so it holds the pure turn that the conversion must
   // recover.
   MatrixF turn = scaled;
   scaled.scale(Point3F(2, 3, 4));
   expectNear(QuatF(scaled).mulP(p), turn.mulP(p));
}

TEST(QuatF, productsComposeLikeMatricesAndSlerpTakesTheShortArc) {
   // Turns about different axes don't commute, so a product in the wrong order would fail here.
   QuatF a(Point3F(0, 0, 1), 0.7f), b(Point3F(1, 0, 0), -1.2f);
   MatrixF ab = a.toMatrix() * b.toMatrix();
   expectNear((a * b).mulP(Point3F(1, 2, 3)), ab.mulP(Point3F(1, 2, 3)));

   QuatF from(Point3F(0, 0, 1), 0.0f), to(Point3F(0, 0, 1), static_cast<F32>(M_PI / 2));
   expectNear(QuatF::slerp(from, to, 0.5f).mulP(Point3F(1, 0, 0)),
              Point3F(std::cos(M_PI / 4), std::sin(M_PI / 4), 0));
   // -q is the same turn; the blend still goes the short way.
   QuatF negTo(-to.x, -to.y, -to.z, -to.w);
   // Without the short way, the blend would run 270 degrees backwards and its middle would take x
   // to about (-0.71, -0.71, 0).
   expectNear(QuatF::slerp(from, negTo, 0.5f).mulP(Point3F(1, 0, 0)),
              Point3F(std::cos(M_PI / 4), std::sin(M_PI / 4), 0));
   // Degenerate input: equal ends have no angle between them, and a zero quaternion or zero axis
   // has no direction. Each must give the identity.
   EXPECT_TRUE(QuatF::slerp(from, from, 0.3f).isIdentity());
   EXPECT_TRUE(QuatF(0, 0, 0, 0).normalize().isIdentity());
   EXPECT_TRUE(QuatF(Point3F(0, 0, 0), 1.0f).isIdentity());
}

} // namespace
