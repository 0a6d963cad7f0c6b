// Where a transform crosses between the engine and the physics SDK. Both keep a rotation's
// columns as the turned axes and turn column vectors, so the rotation carries over as it is; the
// SDK takes it as a unit quaternion (x, y, z, w), as the engine's QuatF holds it.
//   actor->setGlobalOrientationQuat(toSdkQuat(obj->getTransform()));
//   actor->setGlobalPosition(toSdkVec(obj->getTransform().getPosition()));
//   obj->setTransform(fromSdkPose(actor->getGlobalPosition(), actor->getGlobalOrientationQuat()));
#pragma once

#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "sdk/physics/nxFoundation.h"

inline NxVec3 toSdkVec(const Point3F& p) { return NxVec3(p.x, p.y, p.z); }
inline Point3F fromSdkVec(const NxVec3& v) { return Point3F(v.x, v.y, v.z); }
inline NxQuat toSdkQuat(const QuatF& q) { return NxQuat(q.x, q.y, q.z, q.w); }
inline QuatF fromSdkQuat(const NxQuat& q) { return QuatF(q.x, q.y, q.z, q.w); }

// The transform's rotation (scale taken out) as the SDK's orientation.
NxQuat toSdkQuat(const MatrixF& mat);
// A pose of the SDK as an engine transform.
MatrixF fromSdkPose(const NxVec3& position, const NxQuat& orientation);
// The same from the SDK's matrix form (no quaternion on the way: what a tick reads of every body).
MatrixF fromSdkPose(const NxMat34& pose);
