// CameraSpline: a path through knots (position, rotation, speed), evaluated at a parameter t whose
// integer part is the knot index and whose fraction is the way to the next knot. A segment is a
// straight line or a Catmull-Rom curve, as its first knot says; rotations turn smoothly between
// knots. advanceTime moves t along the arc length at the path's speed, so a shape travels
// `speed` world units a second whatever the knots' spacing.
//   CameraSpline spline;
//   spline.push_back(CameraSpline::Knot(Point3F(0, 0, 0), QuatF(), 1.0f));
//   spline.push_back(CameraSpline::Knot(Point3F(1, 0, 0), QuatF(), 1.0f));
//   F32 t = spline.advanceTime(0.0f, 32);        // 0.032 units on
//   CameraSpline::Knot k;
//   spline.value(t, &k);                          // where that is
#pragma once

#include "math/mQuat.h"

#include <vector>

class CameraSpline {
public:
   struct Knot {
      enum Type { NORMAL = 0, POSITION_ONLY = 1, KINK = 2 };
      enum Path { LINEAR = 0, SPLINE = 1 };
      Point3F mPosition;
      QuatF mRotation;
      F32 mSpeed = 1.0f;   // path length per second
      Type mType = NORMAL;
      Path mPath = SPLINE;

      Knot() = default;
      Knot(const Point3F& pos, const QuatF& rot, F32 speed, Type type = NORMAL, Path path = SPLINE)
         : mPosition(pos), mRotation(rot), mSpeed(speed), mType(type), mPath(path) {}
      bool operator==(const Knot& o) const;
   };

   void push_back(const Knot& k) { mKnots.push_back(k); }
   // At most a path's window of knots (tens): a vector's shift at the front costs less than what
   // a deque's indexing costs every evaluation.
   void push_front(const Knot& k) { mKnots.insert(mKnots.begin(), k); }
   // nullptr past the ends.
   const Knot* getKnot(S32 i) const;
   void remove(S32 i);
   void pop_front() { if (!mKnots.empty()) mKnots.erase(mKnots.begin()); }
   void pop_back() { if (!mKnots.empty()) mKnots.pop_back(); }
   void removeAll() { mKnots.clear(); }
   S32 size() const { return static_cast<S32>(mKnots.size()); }
   bool isEmpty() const { return mKnots.empty(); }

   // The knot at `t` (clamped to the path): position, rotation and speed between the two knots
   // around it. With no knots, a default knot at the origin.
   void value(F32 t, Knot* result, bool skipRotation = false) const;
   // The parameter `ms` milliseconds of travel from `t` (backwards when negative), at the speed
   // the path has where it goes; it stops at the ends.
   F32 advanceTime(F32 t, S32 ms) const;
   // The parameter `distance` world units along the path from `t` (backwards when negative).
   F32 advanceDist(F32 t, F32 distance) const;

private:
   Point3F positionAt(S32 i, F32 f) const;
   QuatF rotationOf(S32 i) const;
   std::vector<Knot> mKnots;
};
