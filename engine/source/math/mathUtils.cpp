#include "math/mathUtils.h"

#include <cmath>

namespace {
constexpr F32 kMinLength = 1e-6f;

bool isFinite(const Point3F& v) {
   return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

namespace MathUtils {

Point3F normalizeSafe(const Point3F& v) {
   const F32 len = v.len();
   if (!(len > kMinLength) || !std::isfinite(len))
      return v;
   return v * (1.0f / len);
}

void getAnglesFromVector(const Point3F& vec, F32& yawAng, F32& pitchAng) {
   yawAng = 0.0f;
   pitchAng = 0.0f;
   if (!isFinite(vec))
      return;
   const F32 flat = std::sqrt(vec.x * vec.x + vec.y * vec.y);
   if (flat > kMinLength)
      yawAng = std::atan2(-vec.x, vec.y);
   if (flat > kMinLength || std::fabs(vec.z) > kMinLength)
      pitchAng = std::atan2(-vec.z, flat);
}

MatrixF createOrientFromDir(const Point3F& direction) {
   MatrixF m;
   if (!isFinite(direction) || direction.len() <= kMinLength)
      return m;
   const Point3F fwd = direction * (1.0f / direction.len());
   Point3F right = fwd.cross(Point3F(0.0f, 0.0f, 1.0f));
   if (right.len() <= kMinLength)
      right = Point3F(1.0f, 0.0f, 0.0f);
   right = right * (1.0f / right.len());
   const Point3F up = right.cross(fwd);
   m.setColumn(0, right);
   m.setColumn(1, fwd);
   m.setColumn(2, up);
   return m;
}

} // namespace MathUtils
