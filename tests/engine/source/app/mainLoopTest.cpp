#include "app/mainLoop.h"

#include "console/console.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<int> gEventsRun{0};

class CountEvent : public SimEvent {
public:
   void process(SimObject*) override { ++gEventsRun; }
};

// The main loop brings the whole engine up and down itself, so these tests do not use EngineTest.
class MainLoopTest : public ::testing::Test {
protected:
   void SetUp() override {
      Con::setStdoutEnabled(false);
      Platform::installTestClock(1000);
      StandardMainLoop::init();
   }
   void TearDown() override {
      StandardMainLoop::shutdown();
      Platform::removeTestClock();
   }
};

} // namespace

TEST_F(MainLoopTest, FrameRunsQueuedCallsInOrderAndDueEvents) {
   std::vector<int> order;
   std::thread poster([&] {
      for (int i = 0; i < 5; ++i)
         Platform::postToMainThread([&order, i] { order.push_back(i); });
   });
   poster.join();

   gEventsRun = 0;
   Sim::postEvent(nullptr, new CountEvent, Sim::getCurrentTime() + 100);
   ASSERT_TRUE(StandardMainLoop::doMainLoop());
   EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
   EXPECT_EQ(gEventsRun, 0);

   // Simulation time follows the clock from frame to frame.
   Platform::advanceTestClock(100);
   ASSERT_TRUE(StandardMainLoop::doMainLoop());
   EXPECT_EQ(gEventsRun, 1);
}

TEST_F(MainLoopTest, QuitEndsTheLoopAfterTheCurrentFrame) {
   EXPECT_TRUE(StandardMainLoop::doMainLoop());
   bool ran = false;
   Platform::postToMainThread([] { StandardMainLoop::requestQuit(); });
   Platform::postToMainThread([&] { ran = true; });
   EXPECT_FALSE(StandardMainLoop::doMainLoop());
   EXPECT_TRUE(ran);
   EXPECT_FALSE(StandardMainLoop::requiresRestart());
}

TEST_F(MainLoopTest, RestartIsRequestedThroughTheConsole) {
   const char* argv[] = {"restartInstance"};
   Con::execute(1, argv);
   EXPECT_TRUE(StandardMainLoop::requiresRestart());
   EXPECT_FALSE(StandardMainLoop::doMainLoop());
}
