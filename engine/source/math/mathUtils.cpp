/*
 * Turns directions into angles or matrices and back, and maps points between world space and
 * pixels. The matrices act on column vectors, with y forward in camera space. A projection from
 * makeFrustum() or makeOrtho() goes with a world-to-camera matrix into the two mapping functions,
 * which combine them as projection * worldToCamera and run the viewport and depth steps in
 * opposite directions.
 */
#include "math/mathUtils.h"

#include <cmath>

namespace {
constexpr F32 kMinLength = 1e-6f;

bool isFinite(const Point3F& v) {
   return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

namespace MathUtils {

Point3F normalizeSafe(const Point3F& v) {
   const F32 len = v.len();
   if (!(len > kMinLength) || !std::isfinite(len))
      return v;
   return v * (1.0f / len);
}

void getAnglesFromVector(const Point3F& vec, F32& yawAng, F32& pitchAng) {
   yawAng = 0.0f;
   pitchAng = 0.0f;
   if (!isFinite(vec))
      return;
   // flat is the horizontal length. For (0, 0, -5) it is 0, so yaw stays 0 and pitch becomes 90
   // degrees.
   const F32 flat = std::sqrt(vec.x * vec.x + vec.y * vec.y);
   if (flat > kMinLength)
      yawAng = std::atan2(-vec.x, vec.y);
   if (flat > kMinLength || std::fabs(vec.z) > kMinLength)
      pitchAng = std::atan2(-vec.z, flat);
}

MatrixF createOrientFromDir(const Point3F& direction) {
   MatrixF m;
   if (!isFinite(direction) || direction.len() <= kMinLength)
      return m;
   const Point3F fwd = direction * (1.0f / direction.len());
   Point3F right = fwd.cross(Point3F(0.0f, 0.0f, 1.0f));
   // A vertical fwd is parallel to z, so the cross product has no direction to scale.
   if (right.len() <= kMinLength)
      right = Point3F(1.0f, 0.0f, 0.0f);
   right = right * (1.0f / right.len());
   const Point3F up = right.cross(fwd);
   m.setColumn(0, right);
   m.setColumn(1, fwd);
   m.setColumn(2, up);
   return m;
}


MatrixF makeFrustum(F32 l, F32 r, F32 b, F32 t, F32 n, F32 f) {
   // GL's frustum with its eye space (x right, y up, -z forward) taken from ours (x, z, y).
   MatrixF p;
   // The constructor left an identity, whose 1s at m[10] and m[15] would otherwise add to depth
   // and w.
   for (F32& v : p.m)
      v = 0.0f;
   p.m[0] = 2.0f * n / (r - l);
   p.m[1] = -(r + l) / (r - l);
   p.m[5] = -(t + b) / (t - b);
   p.m[6] = 2.0f * n / (t - b);
   // With n = 1 and f = 3, depth after the divide is (2 * y - 3) / y: -1 at y = 1 and 1 at y = 3.
   p.m[9] = (f + n) / (f - n);
   p.m[11] = -2.0f * f * n / (f - n);
   p.m[13] = 1.0f;
   return p;
}

MatrixF makeOrtho(F32 l, F32 r, F32 b, F32 t, F32 n, F32 f) {
   MatrixF p;
   for (F32& v : p.m)
      v = 0.0f;
   p.m[0] = 2.0f / (r - l);
   p.m[3] = -(r + l) / (r - l);
   p.m[6] = 2.0f / (t - b);
   p.m[7] = -(t + b) / (t - b);
   p.m[9] = 2.0f / (f - n);
   p.m[11] = -(f + n) / (f - n);
   p.m[15] = 1.0f;
   return p;
}

bool mProjectWorldToScreen(const Point3F& in, Point3F* out, const RectI& viewport, const MatrixF& worldToCamera,
                           const MatrixF& projection) {
   const MatrixF m = projection * worldToCamera;
   F32 c[4];
   for (int r = 0; r < 4; ++r)
      c[r] = m.m[r * 4] * in.x + m.m[r * 4 + 1] * in.y + m.m[r * 4 + 2] * in.z + m.m[r * 4 + 3];
   // With a frustum c[3] is the distance in front of the camera, and dividing by a negative one
   // would mirror a point from behind onto the screen. Points outside the viewport still succeed.
   if (!(c[3] > 0.0f))
      return false;
   const F32 nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
   out->x = static_cast<F32>(viewport.point.x) + (nx + 1.0f) * 0.5f * static_cast<F32>(viewport.extent.x);
   out->y = static_cast<F32>(viewport.point.y) + (1.0f - ny) * 0.5f * static_cast<F32>(viewport.extent.y);
   out->z = nz * 0.5f + 0.5f;
   return std::isfinite(out->x) && std::isfinite(out->y);
}

bool mProjectScreenToWorld(const Point3F& in, Point3F* out, const RectI& viewport, const MatrixF& worldToCamera,
                           const MatrixF& projection, F32 farPlane, F32 nearPlane) {
   (void)farPlane;
   (void)nearPlane;
   if (viewport.extent.x <= 0 || viewport.extent.y <= 0)
      return false;
   MatrixF inv = projection * worldToCamera;
   // A perspective bottom row is not 0 0 0 1, so affineInverse() would not do here.
   if (!inv.fullInverse())
      return false;
   const F32 nx = (in.x - static_cast<F32>(viewport.point.x)) / static_cast<F32>(viewport.extent.x) * 2.0f - 1.0f;
   const F32 ny = 1.0f - (in.y - static_cast<F32>(viewport.point.y)) / static_cast<F32>(viewport.extent.y) * 2.0f;
   const F32 nz = in.z * 2.0f - 1.0f;
   F32 w[4];
   for (int r = 0; r < 4; ++r)
      w[r] = inv.m[r * 4] * nx + inv.m[r * 4 + 1] * ny + inv.m[r * 4 + 2] * nz + inv.m[r * 4 + 3];
   if (w[3] == 0.0f || !std::isfinite(w[3]))
      return false;
   *out = Point3F(w[0] / w[3], w[1] / w[3], w[2] / w[3]);
   return true;
}

// Undoes getAnglesFromVector() for a unit vector. Pitch is negated because a positive x angle in
// set() raises the forward axis, while positive pitch here points down: yaw 0 and pitch 30 degrees
// give about (0, 0.866, -0.5).
Point3F getVectorFromAngles(F32 yaw, F32 pitch) {
   MatrixF rx(EulerF(-pitch, 0.0f, 0.0f));
   MatrixF rz(EulerF(0.0f, 0.0f, yaw));
   return rz.mulV(rx.mulV(Point3F(0.0f, 1.0f, 0.0f)));
}

} // namespace MathUtils
