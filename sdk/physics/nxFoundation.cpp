/*
 * Holds the longer arithmetic behind vectors, quaternions, matrices and poses, all of it free of
 * shared state. Rotations pass between the two forms through fromQuat and toQuat. Only toQuat
 * renormalizes its result; fromQuat and rot take the quaternion as given, so callers must keep it
 * unit length.
 */
#include "sdk/physics/nxFoundation.h"

NxReal NxVec3::normalize() {
   NxReal l = magnitude();
   // A NaN length fails this test too, so the vector stays as it was and NaN is returned.
   if (l > 0) {
      x /= l;
      y /= l;
      z /= l;
   }
   return l;
}

NxQuat NxQuat::fromAxisAngle(const NxVec3& axis, NxReal radians) {
   NxReal l = axis.magnitude();
   // Written negated so that a NaN length also yields the identity.
   if (!(l > 0))
      return NxQuat();
   // Dividing by l here normalizes the axis in the same step: axis (0, 0, 2) turned by pi gives s
   // = 0.5 and z = 1.
   NxReal s = std::sin(radians * 0.5f) / l;
   return NxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

void NxQuat::normalize() {
   NxReal l = std::sqrt(magnitudeSquared());
   // An overflowing or NaN length resets to the identity, where NxVec3::normalize would not.
   if (!(l > 0) || !std::isfinite(l)) {
      id();
      return;
   }
   x /= l;
   y /= l;
   z /= l;
   w /= l;
}

NxQuat NxQuat::operator*(const NxQuat& q) const {
   return NxQuat(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                 w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z);
}

NxVec3 NxQuat::rot(const NxVec3& v) const {
   // v + 2w (u x v) + 2 u x (u x v), u the vector part.
   NxVec3 u(x, y, z);
   // A quarter turn about z on (1, 0, 0) gives t = (0, 1.414, 0); t * w adds (0, 1, 0) and u x t
   // adds (-1, 0, 0), leaving (0, 1, 0).
   NxVec3 t = u.cross(v) * 2.0f;
   return v + t * w + u.cross(t);
}

void NxMat33::id() {
   for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
         m[r][c] = r == c ? 1.0f : 0.0f;
}

void NxMat33::zero() {
   for (auto& row : m)
      for (NxReal& v : row)
         v = 0;
}

void NxMat33::fromQuat(const NxQuat& q) {
   const NxReal xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
   const NxReal xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
   const NxReal wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
   m[0][0] = 1 - 2 * (yy + zz);
   m[0][1] = 2 * (xy - wz);
   m[0][2] = 2 * (xz + wy);
   m[1][0] = 2 * (xy + wz);
   m[1][1] = 1 - 2 * (xx + zz);
   m[1][2] = 2 * (yz - wx);
   m[2][0] = 2 * (xz - wy);
   m[2][1] = 2 * (yz + wx);
   m[2][2] = 1 - 2 * (xx + yy);
}

void NxMat33::toQuat(NxQuat& q) const {
   // The largest of the four terms first keeps the division well away from 0.
   const NxReal trace = m[0][0] + m[1][1] + m[2][2];
   // For a rotation the trace is 4w² - 1, so s is 4w and this branch means |w| > 0.5.
   if (trace > 0) {
      NxReal s = std::sqrt(trace + 1) * 2;
      q.w = 0.25f * s;
      q.x = (m[2][1] - m[1][2]) / s;
      q.y = (m[0][2] - m[2][0]) / s;
      q.z = (m[1][0] - m[0][1]) / s;
   } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
      // Here s is 4x. A half turn about x, diagonal (1, -1, -1), has trace -1 and s = 4, giving x
      // = 1 and w = 0.
      NxReal s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
      q.w = (m[2][1] - m[1][2]) / s;
      q.x = 0.25f * s;
      q.y = (m[0][1] + m[1][0]) / s;
      q.z = (m[0][2] + m[2][0]) / s;
   } else if (m[1][1] > m[2][2]) {
      NxReal s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
      q.w = (m[0][2] - m[2][0]) / s;
      q.x = (m[0][1] + m[1][0]) / s;
      q.y = 0.25f * s;
      q.z = (m[1][2] + m[2][1]) / s;
   } else {
      NxReal s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
      q.w = (m[1][0] - m[0][1]) / s;
      q.x = (m[0][2] + m[2][0]) / s;
      q.y = (m[1][2] + m[2][1]) / s;
      q.z = 0.25f * s;
   }
   // Takes out rounding drift; a NaN in the matrix ends as the identity.
   q.normalize();
}

NxVec3 NxMat33::operator*(const NxVec3& v) const {
   return NxVec3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                 m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

NxMat33 NxMat33::operator*(const NxMat33& b) const {
   NxMat33 r;
   for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
         r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
   return r;
}

NxMat33 NxMat33::getTransposed() const {
   NxMat33 r;
   for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
         r.m[i][j] = m[j][i];
   return r;
}

// Walks the columns of m, so no transposed copy is built.
NxVec3 NxMat33::multiplyByTranspose(const NxVec3& v) const {
   return NxVec3(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                 m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
}

bool NxMat33::isFinite() const {
   for (const auto& row : m)
      for (NxReal v : row)
         if (!std::isfinite(v))
            return false;
   return true;
}

NxMat34 NxMat34::getInverseRT() const {
   // Solving world = M * local + t for local gives Mᵀ * world - Mᵀ * t, which holds only while M
   // is a pure rotation.
   NxMat33 rt = M.getTransposed();
   return NxMat34(rt, -(rt * t));
}
