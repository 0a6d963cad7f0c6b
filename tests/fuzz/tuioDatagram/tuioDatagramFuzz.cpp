// TUIO datagrams through the client as its receive loop hands them over. One input is a run of
// datagrams, each a 2-byte big-endian length and its bytes, so frames can span datagrams as they
// do from a tracker. The listener checks what the client promises whatever arrives: a lift only
// for a finger that is down, distinct cursor ids, finite positions, and never more sessions on
// the table than a frame may name.
#include "sdk/tuio/TuioClient.h"
#include "sdk/tuio/TuioCursor.h"
#include "sdk/tuio/TuioListener.h"
#include "sdk/tuio/TuioObject.h"

#include "fuzz/fuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <set>

namespace {

// The client's bound on the sessions of one frame.
constexpr size_t MaxSessions = 256;

void check(bool ok, const char* what) { fuzz::check(ok, "tuioDatagram", what); }

class CheckingListener : public TuioListener {
public:
   void addTuioObject(TuioObject* o) override {
      check(objects.insert(o->getSessionID()).second, "an object added twice");
      check(objects.size() <= MaxSessions, "more objects than a frame may name");
      checkPoint(o->getX(), o->getY());
   }
   void updateTuioObject(TuioObject* o) override {
      check(objects.count(o->getSessionID()) == 1, "an update for an object not on the table");
      checkPoint(o->getX(), o->getY());
   }
   void removeTuioObject(TuioObject* o) override {
      check(objects.erase(o->getSessionID()) == 1, "a removal of an object not on the table");
   }
   void addTuioCursor(TuioCursor* c) override {
      check(cursors.insert(c->getSessionID()).second, "a finger added twice");
      check(cursorIds.insert(c->getCursorID()).second, "a cursor id given twice");
      check(cursors.size() <= MaxSessions, "more fingers than a frame may name");
      checkPoint(c->getX(), c->getY());
   }
   void updateTuioCursor(TuioCursor* c) override {
      check(cursors.count(c->getSessionID()) == 1, "an update for a finger not down");
      checkPoint(c->getX(), c->getY());
   }
   void removeTuioCursor(TuioCursor* c) override {
      check(cursors.erase(c->getSessionID()) == 1, "a lift of a finger not down");
      check(cursorIds.erase(c->getCursorID()) == 1, "a lift with an unknown cursor id");
   }
   void refresh(TuioTime) override {}

private:
   static void checkPoint(float x, float y) { check(std::isfinite(x) && std::isfinite(y), "a position not finite"); }

   std::set<int32_t> cursors, cursorIds, objects;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   // The client's "listening on port" line for every input would bury libFuzzer's own output.
   if (!std::freopen("/dev/null", "w", stdout))
      return 0;
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   CheckingListener listener;
   TuioClient client(0);
   client.addTuioListener(&listener);
   fuzz::forEachPiece(data, size, [&](const uint8_t* d, size_t n) { client.processDatagram(d, n); });
   return 0;
}
