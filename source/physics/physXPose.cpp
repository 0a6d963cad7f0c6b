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
