#include "math/mQuat.h"

#include <cmath>

QuatF::QuatF(const Point3F& axis, F32 angle) {
   F32 l = axis.len();
   if (l < 1e-12f)
      return;
   F32 s = std::sin(angle * 0.5f) / l;
   x = axis.x * s;
   y = axis.y * s;
   z = axis.z * s;
   w = std::cos(angle * 0.5f);
}

QuatF::QuatF(const MatrixF& mat) {
   // Unscaled rotation columns first: a scaled node matrix still has a well-defined turn.
   Point3F c0 = mat.getColumn(0), c1 = mat.getColumn(1), c2 = mat.getColumn(2);
   F32 l0 = c0.len(), l1 = c1.len(), l2 = c2.len();
   if (l0 < 1e-12f || l1 < 1e-12f || l2 < 1e-12f)
      return;
   c0 = c0 * (1.0f / l0);
   c1 = c1 * (1.0f / l1);
   c2 = c2 * (1.0f / l2);
   // r[row][col]
   const F32 r00 = c0.x, r10 = c0.y, r20 = c0.z;
   const F32 r01 = c1.x, r11 = c1.y, r21 = c1.z;
   const F32 r02 = c2.x, r12 = c2.y, r22 = c2.z;
   const F32 trace = r00 + r11 + r22;
   // The largest of the four terms is taken first, which keeps the division well away from 0.
   if (trace > 0.0f) {
      F32 s = std::sqrt(trace + 1.0f) * 2.0f;
      w = 0.25f * s;
      x = (r21 - r12) / s;
      y = (r02 - r20) / s;
      z = (r10 - r01) / s;
   } else if (r00 > r11 && r00 > r22) {
      F32 s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
      w = (r21 - r12) / s;
      x = 0.25f * s;
      y = (r01 + r10) / s;
      z = (r02 + r20) / s;
   } else if (r11 > r22) {
      F32 s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
      w = (r02 - r20) / s;
      x = (r01 + r10) / s;
      y = 0.25f * s;
      z = (r12 + r21) / s;
   } else {
      F32 s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
      w = (r10 - r01) / s;
      x = (r02 + r20) / s;
      y = (r12 + r21) / s;
      z = 0.25f * s;
   }
   normalize();
}

MatrixF QuatF::toMatrix() const {
   MatrixF m;
   setMatrix(&m);
   return m;
}

void QuatF::setMatrix(MatrixF* out) const {
   const F32 xx = x * x, yy = y * y, zz = z * z;
   const F32 xy = x * y, xz = x * z, yz = y * z;
   const F32 wx = w * x, wy = w * y, wz = w * z;
   MatrixF& m = *out;
   m(0, 0) = 1.0f - 2.0f * (yy + zz);
   m(0, 1) = 2.0f * (xy - wz);
   m(0, 2) = 2.0f * (xz + wy);
   m(1, 0) = 2.0f * (xy + wz);
   m(1, 1) = 1.0f - 2.0f * (xx + zz);
   m(1, 2) = 2.0f * (yz - wx);
   m(2, 0) = 2.0f * (xz - wy);
   m(2, 1) = 2.0f * (yz + wx);
   m(2, 2) = 1.0f - 2.0f * (xx + yy);
   m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
   m(3, 3) = 1.0f;
}

QuatF QuatF::operator*(const QuatF& b) const {
   return QuatF(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
}

F32 QuatF::len() const {
   return std::sqrt(dot(*this));
}

QuatF& QuatF::normalize() {
   F32 l = len();
   if (!(l > 1e-12f) || !std::isfinite(l)) {
      *this = QuatF();
      return *this;
   }
   x /= l;
   y /= l;
   z /= l;
   w /= l;
   return *this;
}

Point3F QuatF::mulP(const Point3F& p) const {
   // p + 2w(v x p) + 2 v x (v x p)
   Point3F v(x, y, z);
   Point3F t = v.cross(p) * 2.0f;
   return p + t * w + v.cross(t);
}

bool QuatF::isIdentity(F32 tolerance) const {
   // q and -q are the same turn.
   return std::fabs(std::fabs(w) - 1.0f) <= tolerance && std::fabs(x) <= tolerance && std::fabs(y) <= tolerance &&
          std::fabs(z) <= tolerance;
}

QuatF QuatF::slerp(const QuatF& a, const QuatF& bIn, F32 t) {
   QuatF b = bIn;
   F32 c = a.dot(b);
   // The other hemisphere holds the same turn the short way round.
   if (c < 0.0f) {
      b = QuatF(-b.x, -b.y, -b.z, -b.w);
      c = -c;
   }
   F32 ka, kb;
   if (c > 0.9995f) {
      // Nearly the same: a straight blend, normalised, avoids dividing by a tiny sine.
      ka = 1.0f - t;
      kb = t;
   } else {
      F32 angle = std::acos(c);
      F32 s = std::sin(angle);
      ka = std::sin((1.0f - t) * angle) / s;
      kb = std::sin(t * angle) / s;
   }
   QuatF r(a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb);
   return r.normalize();
}
