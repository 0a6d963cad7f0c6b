/*
 * Checks that TuioTime keeps microseconds within 0..999999 through construction and arithmetic,
 * and that session time starts at zero or later and does not run backwards.
 */
#include "sdk/tuio/TuioTime.h"

#include <gtest/gtest.h>

TEST(TuioTime, CarriesMicrosecondsIntoSeconds) {
   struct Case {
      long seconds, micros;
      long wantSeconds, wantMicros;
      int64_t wantMs;
   };
   // In the last row, -1 s plus 999999 us is -1 us in total, which truncates to 0 ms; adding -1000
   // and 999 field by field would give -1.
   const Case cases[] = {
      {1, 500000, 1, 500000, 1500},
      {0, 2500000, 2, 500000, 2500},
      {2, -250000, 1, 750000, 1750},
      {0, -1, -1, 999999, 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.seconds) + "s " + std::to_string(c.micros) + "us");
      TuioTime t(c.seconds, c.micros);
      EXPECT_EQ(t.getSeconds(), c.wantSeconds);
      EXPECT_EQ(t.getMicroseconds(), c.wantMicros);
      EXPECT_EQ(t.getTotalMilliseconds(), c.wantMs);
   }
}

TEST(TuioTime, ArithmeticAndOrder) {
   TuioTime a(1, 900000), b(0, 200000);
   EXPECT_EQ(a + b, TuioTime(2, 100000));
   EXPECT_EQ(a - b, TuioTime(1, 700000));
   EXPECT_LT(b, a);
   a += b;
   EXPECT_EQ(a.getTotalMicroseconds(), 2100000);
   EXPECT_EQ(TuioTime::fromMilliseconds(1234), TuioTime(1, 234000));
}

TEST(TuioTime, SessionTimeCountsFromTheSessionStart) {
   TuioTime::initSession();
   TuioTime first = TuioTime::getSessionTime();
   TuioTime second = TuioTime::getSessionTime();
   EXPECT_GE(first.getTotalMicroseconds(), 0);
   // Equality is allowed because two quick readings can fall in the same microsecond.
   EXPECT_LE(first, second);
   EXPECT_LE(TuioTime::getStartTime(), TuioTime::getSystemTime());
}
