// A tracked TUIO record with a session: its position plus the velocity and acceleration the
// tracker reports. Cursors (fingers) and objects (tagged tokens) derive from it.
#pragma once

#include "sdk/tuio/TuioPoint.h"

#include <cstdint>

class TuioContainer : public TuioPoint {
public:
   TuioContainer(TuioTime time, int32_t sessionId, float x, float y, float xSpeed, float ySpeed, float motionAccel)
      : TuioPoint(time, x, y), mSessionId(sessionId) {
      setMotion(xSpeed, ySpeed, motionAccel);
   }

   // The tracker's id for this touch or object, unique while it is on the table.
   int32_t getSessionID() const { return mSessionId; }
   // Velocity in normalised units per second.
   float getXSpeed() const { return mXSpeed; }
   float getYSpeed() const { return mYSpeed; }
   float getMotionSpeed() const { return mMotionSpeed; }
   float getMotionAccel() const { return mMotionAccel; }

   void update(TuioTime time, float x, float y, float xSpeed, float ySpeed, float motionAccel) {
      updatePoint(time, x, y);
      setMotion(xSpeed, ySpeed, motionAccel);
   }

protected:
   void setMotion(float xSpeed, float ySpeed, float motionAccel) {
      mXSpeed = xSpeed;
      mYSpeed = ySpeed;
      mMotionSpeed = std::hypot(xSpeed, ySpeed);
      mMotionAccel = motionAccel;
   }

   int32_t mSessionId;
   float mXSpeed = 0;
   float mYSpeed = 0;
   float mMotionSpeed = 0;
   float mMotionAccel = 0;
};
