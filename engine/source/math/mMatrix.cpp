/*
 * Builds rotations in the upper 3x3 of m, reads them back, and multiplies and inverts whole
 * matrices. set() and setAxisAngle() start from identity(), so they discard position and scale,
 * and a position has to be set afterwards. toEuler() and getAxisAngle() go the other way and rely
 * on columns of unit length.
 */
#include "math/mMatrix.h"

#include <cmath>
#include <cstring>
#include <utility>

MatrixF& MatrixF::identity() {
   std::memset(m, 0, sizeof(m));
   m[0] = m[5] = m[10] = m[15] = 1.0f;
   return *this;
}

bool MatrixF::isIdentity() const {
   MatrixF i;
   return *this == i;
}

MatrixF& MatrixF::set(const EulerF& e) {
   const F32 cx = std::cos(e.x), sx = std::sin(e.x);
   const F32 cy = std::cos(e.y), sy = std::sin(e.y);
   const F32 cz = std::cos(e.z), sz = std::sin(e.z);
   // Rz * Rx * Ry, with Rz(a) turning x toward y.
   identity();
   m[0] = cz * cy - sz * sx * sy;
   m[1] = -sz * cx;
   m[2] = cz * sy + sz * sx * cy;
   m[4] = sz * cy + cz * sx * sy;
   m[5] = cz * cx;
   m[6] = sz * sy - cz * sx * cy;
   m[8] = -cx * sy;
   m[9] = sx;
   m[10] = cx * cy;
   return *this;
}

// At pitch +90 degrees the returned yaw is yaw + roll, at -90 it is yaw - roll. The angles can
// thus differ from those given to set() while the rotation is the same.
EulerF MatrixF::toEuler() const {
   // Inverse of set(): m[9] = sin(pitch).
   F32 sx = m[9] < -1.0f ? -1.0f : (m[9] > 1.0f ? 1.0f : m[9]);
   F32 x = std::asin(sx);
   F32 cx = std::cos(x);
   if (std::fabs(cx) > 1e-6f) {
      // Both arguments carry the factor cx, which is positive for a pitch from asin(), so it
      // cancels without changing the quadrant.
      F32 y = std::atan2(-m[8], m[10]);
      F32 z = std::atan2(-m[1], m[5]);
      return EulerF(x, y, z);
   }
   // Looking straight up or down: roll and yaw are one; put it all in yaw.
   return EulerF(x, 0.0f, std::atan2(m[4], m[0]));
}

MatrixF& MatrixF::setAxisAngle(const Point3F& axisIn, F32 angle) {
   identity();
   F32 len = axisIn.len();
   if (len < 1e-12f)
      return *this;
   Point3F a = axisIn * (1.0f / len);
   const F32 c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
   m[0] = t * a.x * a.x + c;
   m[1] = t * a.x * a.y - s * a.z;
   m[2] = t * a.x * a.z + s * a.y;
   m[4] = t * a.x * a.y + s * a.z;
   m[5] = t * a.y * a.y + c;
   m[6] = t * a.y * a.z - s * a.x;
   m[8] = t * a.x * a.z - s * a.y;
   m[9] = t * a.y * a.z + s * a.x;
   m[10] = t * a.z * a.z + c;
   return *this;
}

void MatrixF::getAxisAngle(Point3F& axis, F32& angle) const {
   F32 trace = m[0] + m[5] + m[10];
   F32 c = (trace - 1.0f) * 0.5f;
   c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
   angle = std::acos(c);
   // For a rotation these differences are 2 * sin(angle) * axis, so v gives the axis until the
   // sine nears 0, at no turn or a half turn.
   Point3F v(m[9] - m[6], m[2] - m[8], m[4] - m[1]);
   F32 len = v.len();
   if (len > 1e-6f) {
      axis = v * (1.0f / len);
      return;
   }
   if (angle < 1e-3f) {
      axis = Point3F(0, 0, 1);
      angle = 0.0f;
      return;
   }
   // A half turn: the axis from the diagonal.
   F32 xx = (m[0] + 1.0f) * 0.5f, yy = (m[5] + 1.0f) * 0.5f, zz = (m[10] + 1.0f) * 0.5f;
   // In a half turn m[0] is 2 * x * x - 1 and m[1] is 2 * x * y, so xx is x squared. The largest
   // of the three is about 1/3 or more, which keeps the divisor away from 0.
   if (xx >= yy && xx >= zz) {
      F32 x = std::sqrt(xx);
      axis = Point3F(x, m[1] / (2.0f * x), m[2] / (2.0f * x));
   } else if (yy >= zz) {
      F32 y = std::sqrt(yy);
      axis = Point3F(m[1] / (2.0f * y), y, m[6] / (2.0f * y));
   } else {
      F32 z = std::sqrt(zz);
      axis = Point3F(m[2] / (2.0f * z), m[6] / (2.0f * z), z);
   }
   axis = axis * (1.0f / axis.len());
}

MatrixF& MatrixF::mul(const MatrixF& b) {
   // The product is collected in r because each row of m is read again for its later columns, and
   // b may be this same matrix.
   F32 r[16];
   for (S32 i = 0; i < 4; ++i)
      for (S32 j = 0; j < 4; ++j)
         r[i * 4 + j] = m[i * 4] * b.m[j] + m[i * 4 + 1] * b.m[4 + j] + m[i * 4 + 2] * b.m[8 + j] +
                        m[i * 4 + 3] * b.m[12 + j];
   std::memcpy(m, r, sizeof(m));
   return *this;
}

MatrixF& MatrixF::scale(const Point3F& s) {
   for (S32 row = 0; row < 3; ++row) {
      m[row * 4 + 0] *= s.x;
      m[row * 4 + 1] *= s.y;
      m[row * 4 + 2] *= s.z;
   }
   return *this;
}

// Lengths carry no sign: a rotation scaled by (-2, 1, 1) gives (2, 1, 1) here.
Point3F MatrixF::getScale() const {
   return Point3F(getColumn(0).len(), getColumn(1).len(), getColumn(2).len());
}

MatrixF& MatrixF::transpose() {
   for (S32 i = 0; i < 4; ++i)
      for (S32 j = i + 1; j < 4; ++j)
         std::swap(m[i * 4 + j], m[j * 4 + i]);
   return *this;
}

bool MatrixF::fullInverse() {
   // Gauss-Jordan with partial pivoting.
   F64 a[4][8];
   for (S32 i = 0; i < 4; ++i)
      for (S32 j = 0; j < 4; ++j) {
         a[i][j] = m[i * 4 + j];
         a[i][j + 4] = i == j ? 1.0 : 0.0;
      }
   for (S32 col = 0; col < 4; ++col) {
      S32 pivot = col;
      for (S32 r = col + 1; r < 4; ++r)
         if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
            pivot = r;
      if (std::fabs(a[pivot][col]) < 1e-12)
         return false;
      if (pivot != col)
         for (S32 k = 0; k < 8; ++k)
            std::swap(a[pivot][k], a[col][k]);
      F64 inv = 1.0 / a[col][col];
      for (S32 k = 0; k < 8; ++k)
         a[col][k] *= inv;
      for (S32 r = 0; r < 4; ++r) {
         if (r == col)
            continue;
         F64 f = a[r][col];
         for (S32 k = 0; k < 8; ++k)
            a[r][k] -= f * a[col][k];
      }
   }
   for (S32 i = 0; i < 4; ++i)
      for (S32 j = 0; j < 4; ++j)
         m[i * 4 + j] = static_cast<F32>(a[i][j + 4]);
   return true;
}

MatrixF& MatrixF::affineInverse() {
   Point3F p = getPosition();
   setPosition(Point3F(0, 0, 0));
   transpose();
   m[12] = m[13] = m[14] = 0.0f;
   m[15] = 1.0f;
   // mulV() now applies the transposed rotation, so this is the old position turned back and
   // negated. A quarter turn about z at (1, 2, 3) ends with the position (-2, 1, -3).
   setPosition(mulV(p) * -1.0f);
   return *this;
}

bool MatrixF::operator==(const MatrixF& o) const {
   return std::memcmp(m, o.m, sizeof(m)) == 0;
}

// Looks at the bottom row alone. A scaled matrix passes too, so true is not enough to call
// affineInverse().
bool MatrixF::isAffine() const {
   return m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f;
}
