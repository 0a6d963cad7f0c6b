// QuatF: a rotation as a unit quaternion (x, y, z the vector part, w the scalar). It turns points
// the way the matrix it converts to does (column vectors), and a product composes like matrices:
// (a * b) turns by b first, then by a. Animation keys are kept and blended in this form.
//   QuatF q(Point3F(0, 0, 1), M_PI / 2);     // a quarter turn about z
//   MatrixF m = q.toMatrix();                 // the same turn as a matrix
//   QuatF half = QuatF::slerp(QuatF(), q, 0.5f);
#pragma once

#include "math/mMatrix.h"

struct QuatF {
   F32 x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

   constexpr QuatF() = default;
   constexpr QuatF(F32 x_, F32 y_, F32 z_, F32 w_) : x(x_), y(y_), z(z_), w(w_) {}
   // A turn of `angle` radians about `axis` (any length but zero; zero gives no turn).
   QuatF(const Point3F& axis, F32 angle);
   // The rotation of a matrix (its columns may carry a scale: it is taken out).
   explicit QuatF(const MatrixF& m);

   // The rotation as a matrix with no translation.
   MatrixF toMatrix() const;
   // Writes the rotation into `m`'s upper 3x3, keeping its translation.
   void setMatrix(MatrixF* m) const;

   QuatF operator*(const QuatF& b) const;
   constexpr F32 dot(const QuatF& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
   constexpr QuatF conjugate() const { return QuatF(-x, -y, -z, w); }
   F32 len() const;
   // Unit length; a zero quaternion becomes no turn.
   QuatF& normalize();
   Point3F mulP(const Point3F& p) const;
   bool isIdentity(F32 tolerance = 1e-6f) const;

   // The shortest-arc blend between two rotations, t in 0..1.
   static QuatF slerp(const QuatF& a, const QuatF& b, F32 t);
};
