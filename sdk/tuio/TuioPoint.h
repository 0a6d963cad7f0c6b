// A position on the table, normalised to 0..1 with the origin at the top left, and the times it
// was first and last seen. The base of every tracked TUIO record.
#pragma once

#include "sdk/tuio/TuioTime.h"

#include <cmath>

class TuioPoint {
public:
   TuioPoint(TuioTime time, float x, float y) : mX(x), mY(y), mCurrentTime(time), mStartTime(time) {}
   virtual ~TuioPoint() = default;

   float getX() const { return mX; }
   float getY() const { return mY; }
   // Distance to another point in normalised units.
   float getDistance(const TuioPoint& other) const { return std::hypot(other.mX - mX, other.mY - mY); }

   TuioTime getTuioTime() const { return mCurrentTime; }   // last update
   TuioTime getStartTime() const { return mStartTime; }    // first seen

protected:
   void updatePoint(TuioTime time, float x, float y) {
      mCurrentTime = time;
      mX = x;
      mY = y;
   }

   float mX;
   float mY;
   TuioTime mCurrentTime;
   TuioTime mStartTime;
};
