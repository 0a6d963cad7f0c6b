// Turning directions into angles and orientations, as cameras aim at what they follow.
// Angles follow MatrixF(EulerF(pitch, 0, yaw)): yaw turns about z (x toward y), and the forward
// axis is the matrix's y column.
//   F32 yaw, pitch;
//   MathUtils::getAnglesFromVector(dir, yaw, pitch);   // pitch > 0: dir points below the horizon
//   MatrixF m = MathUtils::createOrientFromDir(dir);   // y column = dir, z column as near up as it goes
#pragma once

#include "math/mMatrix.h"

namespace MathUtils {
// The yaw of `vec` about z and its pitch below the horizontal plane (radians). A zero vector gives
// zero angles; straight up or down keeps yaw 0.
void getAnglesFromVector(const Point3F& vec, F32& yawAng, F32& pitchAng);
// A rotation whose forward (y) axis is `direction` (normalised here), with no roll: its right
// axis lies in the horizontal plane. A vertical direction takes world x as its right axis; a zero
// or non-finite one gives no rotation. Never a NaN.
MatrixF createOrientFromDir(const Point3F& direction);
// `v` scaled to unit length; a vector too short to have a direction is returned unchanged.
Point3F normalizeSafe(const Point3F& v);
} // namespace MathUtils
