#include "sdk/tuio/TuioTime.h"

#include <atomic>
#include <chrono>

namespace {

int64_t steadyMicros() {
   return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Set on first use, so a session time never comes out before the session began.
std::atomic<int64_t>& sessionStart() {
   static std::atomic<int64_t> start{steadyMicros()};
   return start;
}

} // namespace

TuioTime::TuioTime(long seconds, long microseconds)
   : mMicros(static_cast<int64_t>(seconds) * 1000000 + static_cast<int64_t>(microseconds)) {}

TuioTime TuioTime::fromMicroseconds(int64_t microseconds) {
   TuioTime t;
   t.mMicros = microseconds;
   return t;
}

TuioTime TuioTime::fromMilliseconds(int64_t milliseconds) {
   return fromMicroseconds(milliseconds * 1000);
}

long TuioTime::getSeconds() const {
   int64_t s = mMicros / 1000000;
   if (mMicros % 1000000 < 0)
      --s;   // floor, so the microseconds part is never negative
   return static_cast<long>(s);
}

long TuioTime::getMicroseconds() const {
   int64_t us = mMicros % 1000000;
   if (us < 0)
      us += 1000000;
   return static_cast<long>(us);
}

TuioTime TuioTime::getSystemTime() { return fromMicroseconds(steadyMicros()); }

void TuioTime::initSession() { sessionStart().store(steadyMicros()); }

TuioTime TuioTime::getStartTime() { return fromMicroseconds(sessionStart().load()); }

TuioTime TuioTime::getSessionTime() { return fromMicroseconds(steadyMicros() - sessionStart().load()); }
