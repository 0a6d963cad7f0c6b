// What a TuioClient tells its listeners, on the client's receive thread, one call at a time and
// in packet order. The records passed in belong to the client and are valid during the call
// only. A frame's removals come first, then its additions and updates, then refresh.
#pragma once

#include "sdk/tuio/TuioTime.h"

class TuioCursor;
class TuioObject;

// ORDER: callers rely on the slot order of these virtuals.
class TuioListener {
public:
   virtual ~TuioListener() = default;

   virtual void addTuioObject(TuioObject* tobj) = 0;
   virtual void updateTuioObject(TuioObject* tobj) = 0;
   virtual void removeTuioObject(TuioObject* tobj) = 0;

   virtual void addTuioCursor(TuioCursor* tcur) = 0;
   virtual void updateTuioCursor(TuioCursor* tcur) = 0;
   virtual void removeTuioCursor(TuioCursor* tcur) = 0;

   // Once per frame that was applied, with the frame's session time.
   virtual void refresh(TuioTime frameTime) = 0;
};
