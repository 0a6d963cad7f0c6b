// A tagged token on the table ("/tuio/2Dobj"): its symbol (the tag's id), position and
// rotation. Angles are in radians, rotation speeds in turns per second as the tracker sends them.
#pragma once

#include "sdk/tuio/TuioContainer.h"

class TuioObject : public TuioContainer {
public:
   TuioObject(TuioTime time, int32_t sessionId, int32_t symbolId, float x, float y, float angle,
              float xSpeed = 0, float ySpeed = 0, float rotationSpeed = 0, float motionAccel = 0,
              float rotationAccel = 0)
      : TuioContainer(time, sessionId, x, y, xSpeed, ySpeed, motionAccel), mSymbolId(symbolId), mAngle(angle),
        mRotationSpeed(rotationSpeed), mRotationAccel(rotationAccel) {}

   int32_t getSymbolID() const { return mSymbolId; }
   float getAngle() const { return mAngle; }
   float getRotationSpeed() const { return mRotationSpeed; }
   float getRotationAccel() const { return mRotationAccel; }

   void update(TuioTime time, int32_t symbolId, float x, float y, float angle, float xSpeed, float ySpeed,
               float rotationSpeed, float motionAccel, float rotationAccel) {
      TuioContainer::update(time, x, y, xSpeed, ySpeed, motionAccel);
      mSymbolId = symbolId;
      mAngle = angle;
      mRotationSpeed = rotationSpeed;
      mRotationAccel = rotationAccel;
   }

private:
   int32_t mSymbolId;
   float mAngle;
   float mRotationSpeed;
   float mRotationAccel;
};
