// A time of the TUIO client: microseconds, either since the session began (the frame times a
// listener is given) or on the steady system clock. The session starts with the first client.
//   TuioTime t = TuioTime::getSessionTime();
//   long ms = t.getTotalMilliseconds();
#pragma once

#include <compare>
#include <cstdint>

class TuioTime {
public:
   TuioTime() = default;
   // Any microsecond count is carried into the seconds (negative times are allowed).
   TuioTime(long seconds, long microseconds);
   static TuioTime fromMicroseconds(int64_t microseconds);
   static TuioTime fromMilliseconds(int64_t milliseconds);

   long getSeconds() const;
   long getMicroseconds() const;   // 0..999999 for times at or after zero
   int64_t getTotalMicroseconds() const { return mMicros; }
   int64_t getTotalMilliseconds() const { return mMicros / 1000; }

   TuioTime operator+(const TuioTime& other) const { return fromMicroseconds(mMicros + other.mMicros); }
   TuioTime operator-(const TuioTime& other) const { return fromMicroseconds(mMicros - other.mMicros); }
   TuioTime& operator+=(const TuioTime& other) {
      mMicros += other.mMicros;
      return *this;
   }
   auto operator<=>(const TuioTime&) const = default;

   // The steady clock now.
   static TuioTime getSystemTime();
   // Starts the session clock again from now.
   static void initSession();
   // When the session began, on the steady clock.
   static TuioTime getStartTime();
   // Time since the session began.
   static TuioTime getSessionTime();

private:
   int64_t mMicros = 0;
};
