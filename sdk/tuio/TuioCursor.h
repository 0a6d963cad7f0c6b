// One finger on the table ("/tuio/2Dcur"). Its cursor id is the lowest id no other finger on
// the table holds, so ids are small and reused as fingers lift.
#pragma once

#include "sdk/tuio/TuioContainer.h"

class TuioCursor : public TuioContainer {
public:
   TuioCursor(TuioTime time, int32_t sessionId, int32_t cursorId, float x, float y, float xSpeed = 0,
              float ySpeed = 0, float motionAccel = 0)
      : TuioContainer(time, sessionId, x, y, xSpeed, ySpeed, motionAccel), mCursorId(cursorId) {}

   int32_t getCursorID() const { return mCursorId; }

private:
   int32_t mCursorId;
};
