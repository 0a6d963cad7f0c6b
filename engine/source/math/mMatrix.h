// MatrixF: a 4x4 transform, rows in memory order. A point is transformed as a column vector:
// column 3 holds the position, columns 0, 1 and 2 the object's x (right), y (forward) and z (up)
// axes in world space. EulerF angles are radians about x (pitch), y (roll) and z (yaw); a
// rotation from them is yaw, then pitch, then roll: Rz * Rx * Ry.
//   MatrixF m(EulerF(0, 0, M_PI / 2)); m.setPosition(Point3F(1, 2, 3));
//   Point3F world = m.mulP(Point3F(1, 0, 0));   // (1, 3, 3)
#pragma once

#include "math/mPoint.h"

typedef Point3F EulerF;

class MatrixF {
public:
   F32 m[16];

   MatrixF() { identity(); }
   explicit MatrixF(const EulerF& e) { set(e); }
   MatrixF(const EulerF& e, const Point3F& pos) {
      set(e);
      setPosition(pos);
   }

   MatrixF& identity();
   bool isIdentity() const;
   // A rotation from angles (position cleared).
   MatrixF& set(const EulerF& e);
   // A rotation about a unit axis by `angle` radians (position cleared).
   MatrixF& setAxisAngle(const Point3F& axis, F32 angle);
   // The rotation as a unit axis and an angle in radians.
   void getAxisAngle(Point3F& axis, F32& angle) const;
   EulerF toEuler() const;

   F32& operator()(S32 row, S32 col) { return m[row * 4 + col]; }
   F32 operator()(S32 row, S32 col) const { return m[row * 4 + col]; }

   Point3F getColumn(S32 col) const { return Point3F(m[col], m[4 + col], m[8 + col]); }
   void setColumn(S32 col, const Point3F& v) {
      m[col] = v.x;
      m[4 + col] = v.y;
      m[8 + col] = v.z;
   }
   Point3F getPosition() const { return getColumn(3); }
   void setPosition(const Point3F& p) { setColumn(3, p); }
   Point3F getRightVector() const { return getColumn(0); }
   Point3F getForwardVector() const { return getColumn(1); }
   Point3F getUpVector() const { return getColumn(2); }

   // this = this * b.
   MatrixF& mul(const MatrixF& b);
   MatrixF operator*(const MatrixF& b) const {
      MatrixF r = *this;
      return r.mul(b);
   }
   Point3F mulP(const Point3F& p) const {
      return Point3F(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                     m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
   }
   // Directions: the rotation and scale only.
   Point3F mulV(const Point3F& v) const {
      return Point3F(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                     m[8] * v.x + m[9] * v.y + m[10] * v.z);
   }
   // Scales the axes (columns 0..2).
   MatrixF& scale(const Point3F& s);
   Point3F getScale() const;
   MatrixF& transpose();
   // General inverse; false (and unchanged) when singular.
   bool fullInverse();
   // Inverse of a rotation plus translation (no scale), cheap.
   MatrixF& affineInverse();

   bool operator==(const MatrixF& o) const;
   bool isAffine() const;
};
