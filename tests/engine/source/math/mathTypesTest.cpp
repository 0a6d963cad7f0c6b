/*
 * Checks that the math console types convert text to values and back, and that RectI handles
 * containment and intersection, edges included.
 */
#include "math/mPoint.h"
#include "math/mathTypes.h"

#include <gtest/gtest.h>

TEST(MathTypes, TextRoundTripsAndShortTextFillsZeros) {
   struct Case {
      S32 type;
      const char* in;
      const char* out;
   };
   const Case cases[] = {
      {TypePoint2I, "3 -4", "3 -4"},
      {TypePoint2I, "7", "7 0"},
      {TypePoint2I, "", "0 0"},
      {TypePoint2F, "0.5 2", "0.5 2"},
      {TypePoint3F, "1 2.25 -3", "1 2.25 -3"},
      {TypePoint3F, "abc", "0 0 0"},
      {TypeRectI, "10 20 300 400", "10 20 300 400"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.in);
      ConsoleBaseType* t = ConsoleBaseType::getType(c.type);
      ASSERT_NE(t, nullptr);
      // Zeroed, aligned raw memory that serves each type in the table.
      alignas(16) unsigned char storage[64] = {};
      t->setData(storage, c.in, nullptr);
      EXPECT_STREQ(t->getData(storage, nullptr), c.out);
   }
}

TEST(RectI, IntersectAndContainment) {
   RectI r(0, 0, 100, 50);
   EXPECT_TRUE(r.pointInRect({0, 0}));
   // The right and bottom edges are outside: with a width of 100, x = 99 is the last column.
   EXPECT_TRUE(r.pointInRect({99, 49}));
   EXPECT_FALSE(r.pointInRect({100, 49}));
   RectI a = r;
   EXPECT_TRUE(a.intersect(RectI(50, 25, 100, 100)));
   EXPECT_EQ(a, RectI(50, 25, 50, 25));
   // Intersect changes its own object, hence the copies. Without overlap it returns false and
   // leaves an invalid rectangle.
   RectI b = r;
   EXPECT_FALSE(b.intersect(RectI(200, 0, 10, 10)));
   EXPECT_FALSE(b.isValidRect());
}
