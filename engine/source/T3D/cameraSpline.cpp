#include "T3D/cameraSpline.h"

#include <algorithm>
#include <cmath>

namespace {
// Arc-length stepping: the chord of a step stands for its arc, so a curved segment is walked in
// steps of at most this much of a segment; a zero-length segment is passed over at once.
constexpr F32 kMaxCurveStep = 0.125f;
constexpr F32 kMinSegmentLength = 1e-6f;
constexpr S32 kMaxSteps = 4096;

Point3F lerp(const Point3F& a, const Point3F& b, F32 f) {
   return a + (b - a) * f;
}

// A uniform Catmull-Rom segment from p1 to p2.
Point3F catmullRom(const Point3F& p0, const Point3F& p1, const Point3F& p2, const Point3F& p3, F32 f) {
   const F32 f2 = f * f, f3 = f2 * f;
   return (p1 * 2.0f + (p2 - p0) * f + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * f2 +
           (p1 * 3.0f - p0 - p2 * 3.0f + p3) * f3) *
          0.5f;
}

F32 finiteOr(F32 v, F32 def) {
   return std::isfinite(v) ? v : def;
}
} // namespace

bool CameraSpline::Knot::operator==(const Knot& o) const {
   return mPosition == o.mPosition && mRotation.x == o.mRotation.x && mRotation.y == o.mRotation.y &&
          mRotation.z == o.mRotation.z && mRotation.w == o.mRotation.w && mSpeed == o.mSpeed && mType == o.mType &&
          mPath == o.mPath;
}

const CameraSpline::Knot* CameraSpline::getKnot(S32 i) const {
   return i >= 0 && i < size() ? &mKnots[static_cast<size_t>(i)] : nullptr;
}

void CameraSpline::remove(S32 i) {
   if (i >= 0 && i < size())
      mKnots.erase(mKnots.begin() + i);
}

Point3F CameraSpline::positionAt(S32 i, F32 f) const {
   const S32 n = size();
   const Knot& a = mKnots[static_cast<size_t>(i)];
   if (i + 1 >= n)
      return a.mPosition;
   const Knot& b = mKnots[static_cast<size_t>(i + 1)];
   if (a.mPath == Knot::LINEAR)
      return lerp(a.mPosition, b.mPosition, f);
   // A kink does not carry the curve's direction through itself: the curve meets it as an end.
   const Point3F& p0 = (i > 0 && a.mType != Knot::KINK) ? mKnots[static_cast<size_t>(i - 1)].mPosition : a.mPosition;
   const Point3F& p3 = (i + 2 < n && b.mType != Knot::KINK) ? mKnots[static_cast<size_t>(i + 2)].mPosition : b.mPosition;
   return catmullRom(p0, a.mPosition, b.mPosition, p3, f);
}

QuatF CameraSpline::rotationOf(S32 i) const {
   // A position-only knot takes the rotation of the nearest knot before it that has one.
   for (S32 j = i; j >= 0; --j)
      if (mKnots[static_cast<size_t>(j)].mType != Knot::POSITION_ONLY)
         return mKnots[static_cast<size_t>(j)].mRotation;
   return mKnots[static_cast<size_t>(i)].mRotation;
}

void CameraSpline::value(F32 t, Knot* result, bool skipRotation) const {
   const S32 n = size();
   if (n == 0) {
      *result = Knot();
      return;
   }
   t = std::clamp(finiteOr(t, 0.0f), 0.0f, static_cast<F32>(n - 1));
   S32 i = static_cast<S32>(t);
   if (i >= n - 1)
      i = n - 1;
   const F32 f = i >= n - 1 ? 0.0f : t - static_cast<F32>(i);
   const Knot& a = mKnots[static_cast<size_t>(i)];
   result->mType = a.mType;
   result->mPath = a.mPath;
   result->mPosition = positionAt(i, f);
   if (i + 1 >= n || f == 0.0f) {
      result->mSpeed = a.mSpeed;
      if (!skipRotation)
         result->mRotation = rotationOf(i);
      return;
   }
   const Knot& b = mKnots[static_cast<size_t>(i + 1)];
   result->mSpeed = a.mSpeed + (b.mSpeed - a.mSpeed) * f;
   if (!skipRotation)
      result->mRotation = QuatF::slerp(rotationOf(i), rotationOf(i + 1), f);
}

F32 CameraSpline::advanceTime(F32 t, S32 ms) const {
   Knot k;
   value(t, &k, true);
   const F32 speed = finiteOr(k.mSpeed, 0.0f);
   return advanceDist(t, static_cast<F32>(ms) / 1000.0f * speed);
}

F32 CameraSpline::advanceDist(F32 t, F32 distance) const {
   const S32 n = size();
   if (n < 2 || !std::isfinite(distance))
      return n ? std::clamp(finiteOr(t, 0.0f), 0.0f, static_cast<F32>(n - 1)) : 0.0f;
   const F32 end = static_cast<F32>(n - 1);
   t = std::clamp(finiteOr(t, 0.0f), 0.0f, end);
   const F32 dir = distance < 0.0f ? -1.0f : 1.0f;
   F32 left = std::fabs(distance);
   for (S32 steps = 0; left > 0.0f && steps < kMaxSteps; ++steps) {
      if ((dir > 0.0f && t >= end) || (dir < 0.0f && t <= 0.0f))
         break;
      // The segment we are in, and its boundary in the direction of travel.
      S32 i = static_cast<S32>(std::floor(t));
      if (dir < 0.0f && static_cast<F32>(i) == t)
         --i;
      i = std::clamp(i, 0, n - 2);
      const F32 bound = dir > 0.0f ? static_cast<F32>(i + 1) : static_cast<F32>(i);
      const Knot& a = mKnots[static_cast<size_t>(i)];
      F32 to = bound;
      if (a.mPath != Knot::LINEAR && std::fabs(bound - t) > kMaxCurveStep)
         to = t + dir * kMaxCurveStep;
      const Point3F from = positionAt(i, t - static_cast<F32>(i));
      const F32 chord = (positionAt(i, to - static_cast<F32>(i)) - from).len();
      if (chord < kMinSegmentLength) {
         t = to;
         continue;
      }
      if (chord <= left) {
         left -= chord;
         t = to;
         continue;
      }
      // The end is inside this step: a straight piece is exact; on a curve the chord's share is
      // corrected once by the distance it actually covers (steps are short against the curve).
      F32 est = t + (to - t) * (left / chord);
      if (a.mPath != Knot::LINEAR) {
         const F32 d = (positionAt(i, est - static_cast<F32>(i)) - from).len();
         if (d > kMinSegmentLength)
            est = t + (est - t) * (left / d);
         est = dir > 0.0f ? std::min(est, to) : std::max(est, to);
      }
      t = est;
      left = 0.0f;
   }
   return std::clamp(t, 0.0f, end);
}
