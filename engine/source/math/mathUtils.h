// Turning directions into angles and orientations, as cameras aim at what they follow.
// Angles follow MatrixF(EulerF(pitch, 0, yaw)): yaw turns about z (x toward y), and the forward
// axis is the matrix's y column.
//   F32 yaw, pitch;
//   MathUtils::getAnglesFromVector(dir, yaw, pitch);   // pitch > 0: dir points below the horizon
//   MatrixF m = MathUtils::createOrientFromDir(dir);   // y column = dir, z column as near up as it goes
//
// And the projections of a 3D view (camera space has x to the
// right, y forward and z up; clip space is GL's, depth -1 at the near plane and 1 at the far),
// and the mapping of world points to a view's pixels and back (viewport in pixels, y down).
//   MatrixF proj = MathUtils::makeFrustum(l, r, b, t, nearPlane, farPlane);
//   Point3F screen;
//   if (MathUtils::mProjectWorldToScreen(world, &screen, viewport, worldToCamera, proj)) ...
#pragma once

#include "math/mMatrix.h"
#include "math/mPoint.h"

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


// A perspective projection: the window (left..right, bottom..top) lies on the near plane.
MatrixF makeFrustum(F32 left, F32 right, F32 bottom, F32 top, F32 nearPlane, F32 farPlane);
// A parallel projection of the box (left..right, bottom..top, nearPlane..farPlane).
MatrixF makeOrtho(F32 left, F32 right, F32 bottom, F32 top, F32 nearPlane, F32 farPlane);

// The pixel of `world` (x, y in pixels of the target, z its depth 0..1); false when the point
// lies behind the camera or on its plane.
bool mProjectWorldToScreen(const Point3F& world, Point3F* screen, const RectI& viewport, const MatrixF& worldToCamera,
                           const MatrixF& projection);
// The world point at pixel (screen.x, screen.y) and depth screen.z (0 on the near plane, 1 on
// the far); false when the matrices cannot be inverted. `farPlane` and `nearPlane` are the
// projection's.
bool mProjectScreenToWorld(const Point3F& screen, Point3F* world, const RectI& viewport, const MatrixF& worldToCamera,
                           const MatrixF& projection, F32 farPlane, F32 nearPlane);

// The unit vector (0, 1, 0) turned by the Euler angles (-pitch, 0, 0) and then (0, 0, yaw).
Point3F getVectorFromAngles(F32 yaw, F32 pitch);

} // namespace MathUtils
