/*
 * Converts rotations and whole poses between the engine's matrices and the SDK's types, using the
 * header's element-wise conversions.
 */
#include "source/physics/physXPose.h"

NxQuat toSdkQuat(const MatrixF& mat) {
   return toSdkQuat(QuatF(mat));
}

MatrixF fromSdkPose(const NxVec3& position, const NxQuat& orientation) {
   MatrixF m;
   QuatF q = fromSdkQuat(orientation);
   q.normalize();
   q.setMatrix(&m);
   m.setPosition(fromSdkVec(position));
   return m;
}

MatrixF fromSdkPose(const NxMat34& pose) {
   MatrixF m;
   // Same row, same column: nothing is transposed.
   for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
         m(r, c) = pose.M.m[r][c];
   m.setPosition(fromSdkVec(pose.t));
   return m;
}
