#include "app/mainLoop.h"

#include "console/console.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"
#include "windowManager/windowSystem.h"

#include <atomic>
#include <thread>

// A registered object that owns a device thread, as the device links do: the thread sends to the
// game window, and the object's destructor (at the latest, Sim::shutdown) stops and joins it.
class AppTestSendingDevice : public SimObject {
   typedef SimObject Parent;

public:
   ~AppTestSendingDevice() override {
      mStop.store(true);
      if (!mThread.joinable())
         return;
      // Joining a thread that can never return would hang shutdown; give up after a while and
      // let the sender go so the test ends either way.
      sReturnedBeforeJoin = waitFor([this] { return mSendReturned.load(); }, std::chrono::seconds(5));
      if (!sReturnedBeforeJoin)
         WindowSystem::closeThreadQueue();
      mThread.join();
   }
   void startSending(WindowHandle window) {
      mThread = std::thread([this, window] {
         while (!mStop.load())
            WindowSystem::sendMessage(window, WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));
         mSendReturned.store(true);
      });
   }
   static inline bool sReturnedBeforeJoin = false;
   DECLARE_CONOBJECT(AppTestSendingDevice);

private:
   std::atomic<bool> mStop{false};
   std::atomic<bool> mSendReturned{false};
   std::thread mThread;
};
IMPLEMENT_CONOBJECT(AppTestSendingDevice);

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

TEST_F(MainLoopTest, ThreadedShutdownReleasesSendersBeforeObjectsJoinTheirThreads) {
   // A main-thread window that outlives the objects (the canvas may go after them), and a device
   // thread blocked sending to it while nothing pumps any more.
   WindowHandle w = WindowSystem::createWindow("TestWindow", "Quillmark - Velmora", WS_OVERLAPPEDWINDOW, 0, 0, 8, 8, 0,
                                               nullptr, nullptr);
   ASSERT_NE(w, 0u);
   auto* device = new AppTestSendingDevice;
   ASSERT_TRUE(device->registerObject("Device"));
   device->startSending(w);
   ASSERT_TRUE(waitFor([&] { return WindowSystem::getPendingSendCount(w) == 1; }));

   AppTestSendingDevice::sReturnedBeforeJoin = false;
   StandardMainLoop::shutdown();
   EXPECT_TRUE(AppTestSendingDevice::sReturnedBeforeJoin);
   EXPECT_TRUE(WindowSystem::destroyWindow(w));
}
