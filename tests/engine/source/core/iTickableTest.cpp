// ITickable: ticks counted from the time given, processing switched off and on, and objects that
// go while the ticks are being run.
#include "core/iTickable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class Counter : public ITickable {
public:
   void processTick() override {
      ++ticks;
      if (onTick)
         onTick();
   }
   void interpolateTick(F32 delta) override { lastDelta = delta; }
   void advanceTime(F32 dt) override { seconds += dt; }
   int ticks = 0;
   F32 lastDelta = -1;
   F32 seconds = 0;
   std::function<void()> onTick;
};

// Runs up to the next tick boundary so each test starts with no time left over.
void drain() {
   while (!ITickable::advanceTickables(1)) {
   }
}

TEST(ITickable, ticksOnceEvery32MsAndInterpolatesByTheTimeLeft) {
   drain();
   Counter c;
   EXPECT_FALSE(ITickable::advanceTickables(31));
   EXPECT_EQ(c.ticks, 0);
   EXPECT_TRUE(ITickable::advanceTickables(1 + 64));   // three ticks end in this span
   EXPECT_EQ(c.ticks, 3);
   EXPECT_FLOAT_EQ(c.lastDelta, 1.0f);
   ITickable::advanceTickables(8);
   EXPECT_FLOAT_EQ(c.lastDelta, 0.75f);
   EXPECT_NEAR(c.seconds, (31 + 65 + 8) / 1000.0f, 1e-6f);
}

TEST(ITickable, anObjectWithProcessingOffIsNotTickedButStillSeesTime) {
   drain();
   Counter c;
   c.setProcessTicks(false);
   ITickable::advanceTickables(64);
   EXPECT_EQ(c.ticks, 0);
   EXPECT_GT(c.seconds, 0.0f);
   c.setProcessTicks(true);
   ITickable::advanceTickables(32);
   EXPECT_EQ(c.ticks, 1);
}

TEST(ITickable, objectsThatGoOrComeDuringATickAreSafe) {
   drain();
   auto a = std::make_unique<Counter>();
   auto b = std::make_unique<Counter>();
   std::unique_ptr<Counter> late;
   Counter* bRaw = b.get();
   // a deletes b and makes a new one while the ticks run.
   a->onTick = [&] {
      b.reset();
      if (!late)
         late = std::make_unique<Counter>();
   };
   ITickable::advanceTickables(64);
   EXPECT_EQ(a->ticks, 2);
   EXPECT_EQ(b, nullptr);
   (void)bRaw;
   ASSERT_NE(late, nullptr);
   EXPECT_GE(late->ticks, 1);
}

} // namespace
