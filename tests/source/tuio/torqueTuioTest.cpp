// TorqueTuio between a real TuioClient (touches over UDP) and a real window of the window system
// made and pumped by the test thread, as the game's main thread would.
#include "source/tuio/torqueTuio.h"

#include "app/mainLoop.h"
#include "console/console.h"
#include "platform/platform.h"
#include "sdk/tuio/TuioClient.h"
#include "sdk/tuio/TuioCursor.h"
#include "sdk/tuio/TuioObject.h"
#include "support/engineTestSupport.h"
#include "tuioTestSupport.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr const char* GameTitle = "Quillmark - Velmora";

struct MouseMessage {
   U32 msg;
   uintptr_t wParam;
   intptr_t lParam;
   F32 storedX = 0, storedY = 0;   // the watched listener's position while the message was handled
};

// A top-level window that records the mouse messages it handles. It belongs to the test thread,
// so its messages are handled only while the test pumps.
class RecordingWindow {
public:
   explicit RecordingWindow(const char* title) {
      handle = WindowSystem::createWindow("TuioTestWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 1024, 768, 0,
                                          &RecordingWindow::proc, this);
   }
   ~RecordingWindow() { WindowSystem::destroyWindow(handle); }

   // Pumps the test thread's messages until `n` mouse messages have arrived (bounded).
   bool pumpUntil(size_t n) {
      return pumpUntil([&] { return messages.size() >= n; });
   }
   bool pumpUntil(const std::function<bool()>& done) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done()) {
         if (std::chrono::steady_clock::now() > deadline)
            return false;
         WindowSystem::waitForMessages(20);
         WindowSystem::pumpMessages();
      }
      return true;
   }

   WindowHandle handle = 0;
   std::vector<MouseMessage> messages;   // the test thread only
   // A listener whose stored position is read while it waits in its send: the only moment
   // another thread may look at it.
   const TorqueTuio* watch = nullptr;

private:
   static intptr_t proc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
      auto* self = static_cast<RecordingWindow*>(WindowSystem::getUserData(h));
      if (self && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP))
         self->messages.push_back({msg, wParam, lParam, self->watch ? self->watch->x : 0.0f,
                                   self->watch ? self->watch->y : 0.0f});
      return WindowSystem::defWindowProc(h, msg, wParam, lParam);
   }
};

// A tracker's view of the fingers on the table: every change is sent as a full frame.
class FakeTable {
public:
   explicit FakeTable(int port) : mSender(port) {}
   void down(int32_t session, float x, float y) { put({session, x, y}); }
   void move(int32_t session, float x, float y, float xSpeed = 0, float ySpeed = 0, float accel = 0) {
      put({session, x, y, xSpeed, ySpeed, accel});
   }
   void up(int32_t session) {
      mFingers.erase(session);
      send();
   }
   void placeObject(const ObjectRow& o) {
      mObjects[o.session] = o;
      sendObjects();
   }
   void removeObject(int32_t session) {
      mObjects.erase(session);
      sendObjects();
   }

private:
   void put(const CursorRow& r) {
      mFingers[r.session] = r;
      send();
   }
   void send() {
      std::vector<int32_t> alive;
      std::vector<CursorRow> sets;
      for (const auto& [s, r] : mFingers) {
         alive.push_back(s);
         sets.push_back(r);
      }
      ASSERT_TRUE(mSender.send(cursorBundle(alive, sets, mFseq++)));
   }
   void sendObjects() {
      std::vector<int32_t> alive;
      std::vector<ObjectRow> sets;
      for (const auto& [s, r] : mObjects) {
         alive.push_back(s);
         sets.push_back(r);
      }
      ASSERT_TRUE(mSender.send(objectBundle(alive, sets, mObjectFseq++)));
   }
   UdpSender mSender;
   std::map<int32_t, CursorRow> mFingers;
   std::map<int32_t, ObjectRow> mObjects;
   int32_t mFseq = 1;
   int32_t mObjectFseq = 1;
};

// What the window should see: a move to (x, y), or a button message.
struct Expect {
   U32 msg;
   S32 x = 0, y = 0;
};
Expect moveTo(S32 x, S32 y) { return {WM_MOUSEMOVE, x, y}; }
const Expect Press{WM_LBUTTONDOWN};
const Expect Release{WM_LBUTTONUP};

const char* messageName(U32 msg) {
   switch (msg) {
   case WM_MOUSEMOVE: return "move";
   case WM_LBUTTONDOWN: return "press";
   case WM_LBUTTONUP: return "release";
   default: return "?";
   }
}

std::string describe(const std::vector<MouseMessage>& got) {
   std::string s;
   for (const MouseMessage& m : got) {
      s += messageName(m.msg);
      if (m.msg == WM_MOUSEMOVE)
         s += " (" + std::to_string(GET_X_LPARAM(m.lParam)) + "," + std::to_string(GET_Y_LPARAM(m.lParam)) + ")";
      s += "\n";
   }
   return s;
}

void expectMessages(const std::vector<MouseMessage>& got, const std::vector<Expect>& want) {
   ASSERT_EQ(got.size(), want.size()) << describe(got);
   for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].msg, want[i].msg) << describe(got);
      EXPECT_EQ(got[i].wParam, 0u);
      if (want[i].msg == WM_MOUSEMOVE)
         EXPECT_EQ(got[i].lParam, MAKELPARAM(want[i].x, want[i].y))
            << "(" << GET_X_LPARAM(got[i].lParam) << "," << GET_Y_LPARAM(got[i].lParam) << ") instead of ("
            << want[i].x << "," << want[i].y << ")";
      else
         EXPECT_EQ(got[i].lParam, 0) << "a button takes its position from the move before it";
   }
}

class TorqueTuioThreaded : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      client = std::make_unique<TuioClient>(0);
      ASSERT_NE(client->getPort(), 0);
      client->addTuioListener(&touch);
      client->connect(false);
      table = std::make_unique<FakeTable>(client->getPort());
   }
   void TearDown() override {
      // The window goes first: a send still waiting on it is released, so the receive thread
      // is free to stop (the order gameMain keeps too).
      window.reset();
      client->disconnect();
      EngineTest::TearDown();
   }

   TorqueTuio touch;   // an instance of its own, not the process-wide one
   std::unique_ptr<TuioClient> client;
   std::unique_ptr<FakeTable> table;
   std::unique_ptr<RecordingWindow> window;
};

} // namespace

TEST(TorqueTuio, PositionParamTruncatesAndKeepsTheLow16Bits) {
   struct Case {
      F32 x, y;
      U32 low, high;
   };
   const Case cases[] = {
      {512.0f, 384.0f, 512, 384},
      {921.6f, 691.2f, 921, 691},
      {0.99f, 767.999f, 0, 767},
      {-0.5f, -1.5f, 0, 0xFFFF},        // toward zero: -0.5 -> 0, -1.5 -> -1
      {-256.0f, -192.0f, 0xFF00, 0xFF40},
      {71680.0f, 65536.0f, 6144, 0},    // 70 and 85.3 table widths away: wrapped
      {1e10f, -1e10f, static_cast<U32>(10000000000LL & 0xFFFF), static_cast<U32>(-10000000000LL & 0xFFFF)},
      {std::nanf(""), INFINITY, 0, 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
      intptr_t p = TorqueTuio::makePositionParam(c.x, c.y);
      EXPECT_EQ(LOWORD(static_cast<uintptr_t>(p)), c.low);
      EXPECT_EQ(HIWORD(static_cast<uintptr_t>(p)), c.high);
      EXPECT_EQ(static_cast<uintptr_t>(p) >> 32, 0u);
   }
}

TEST_F(TorqueTuioThreaded, TouchesBecomeMouseMessagesOfTheGameWindow) {
   struct Case {
      const char* name;
      std::function<void(FakeTable&)> touches;
      std::vector<Expect> expected;
   };
   const Case cases[] = {
      {"a touch at (0.5, 0.5) presses at (512, 384)", [](FakeTable& t) { t.down(1, 0.5f, 0.5f); },
       {moveTo(512, 384), Press}},
      {"lifted at (0.25, 0.75) it releases at (256, 576)",
       [](FakeTable& t) {
          t.move(1, 0.25f, 0.75f);
          t.up(1);
       },
       {moveTo(256, 576), moveTo(256, 576), Release}},
      {"a drag from (0.1, 0.1) to (0.9, 0.9) follows the finger in pixels",
       [](FakeTable& t) {
          t.down(2, 0.1f, 0.1f);
          for (float v : {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f})
             t.move(2, v, v);
          t.up(2);
       },
       {moveTo(102, 76), Press, moveTo(204, 153), moveTo(307, 230), moveTo(409, 307), moveTo(512, 384),
        moveTo(614, 460), moveTo(716, 537), moveTo(819, 614), moveTo(921, 691), moveTo(921, 691), Release}},
      {"two fingers: one pointer, the second press follows the first without a release",
       [](FakeTable& t) {
          t.down(3, 0.2f, 0.2f);
          t.down(4, 0.8f, 0.8f);
          t.up(3);
          t.up(4);
       },
       {moveTo(204, 153), Press, moveTo(819, 614), Press, moveTo(204, 153), Release, moveTo(819, 614), Release}},
      {"positions off the table are scaled as they come",
       [](FakeTable& t) {
          t.down(5, 1.5f, -0.25f);
          t.move(5, 70.0f, 0.5f);
          t.up(5);
       },
       {moveTo(1536, -192), Press, moveTo(71680, 384), moveTo(71680, 384), Release}},
   };
   window = std::make_unique<RecordingWindow>(GameTitle);
   ASSERT_FALSE(WindowSystem::isWindowVisible(window->handle));
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      window->messages.clear();
      c.touches(*table);
      ASSERT_TRUE(window->pumpUntil(c.expected.size())) << describe(window->messages);
      expectMessages(window->messages, c.expected);
   }
   // Each touch raised the window first.
   EXPECT_TRUE(WindowSystem::isWindowVisible(window->handle));
   EXPECT_EQ(WindowSystem::getForegroundWindow(), window->handle);
}

TEST_F(TorqueTuioThreaded, ConsoleLinesAndTheStoredPosition) {
   window = std::make_unique<RecordingWindow>(GameTitle);
   window->watch = &touch;
   LogCapture log;
   table->down(9, 0.5f, 0.5f);
   table->move(9, 0.25f, 0.75f, 0.3f, 0.4f, 2.0f);
   table->up(9);
   ASSERT_TRUE(window->pumpUntil(5));
   const std::vector<MouseMessage>& m = window->messages;
   EXPECT_FLOAT_EQ(m[0].storedX, 512.0f);
   EXPECT_FLOAT_EQ(m[0].storedY, 384.0f);
   EXPECT_FLOAT_EQ(m[2].storedX, 256.0f);
   EXPECT_FLOAT_EQ(m[2].storedY, 576.0f);
   EXPECT_FLOAT_EQ(m[4].storedX, 256.0f);
   EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Touch down event: Cursor: 0, Session: 9, X: 512.000000, Y: 384.000000",
                             "Cursor: 0, Session: 9, Move to new X: 0.250000, Y: 0.750000 with Speed: 0.500000 and "
                             "Acceleration: 2.000000",
                             "Touch up event: Cursor: 0, Session: 9",
                          }));
   EXPECT_EQ(log.count(Con::Normal), 3u);
}

TEST_F(TorqueTuioThreaded, WindowNotYetRetitledGetsNoInput) {
   window = std::make_unique<RecordingWindow>("Quillmark");
   LogCapture log;
   table->down(1, 0.5f, 0.5f);
   table->move(1, 0.6f, 0.6f);
   table->up(1);
   ASSERT_TRUE(waitFor([&] { return log.contains("Touch up event: Cursor: 0, Session: 1"); }));
   // The scripts retitle the window; a later touch reaches it, and only that one.
   WindowSystem::setWindowText(window->handle, GameTitle);
   table->down(2, 0.25f, 0.25f);
   ASSERT_TRUE(window->pumpUntil(2));
   expectMessages(window->messages, {moveTo(256, 192), Press});
   EXPECT_TRUE(log.contains("Touch down event: Cursor: 0, Session: 1, X: 512.000000, Y: 384.000000"));
   EXPECT_TRUE(log.contains("Cursor: 0, Session: 1, Move to new X: 0.600000, Y: 0.600000"));
   // The three touches that found no window said why, once.
   size_t warnings = 0;
   for (const Con::LogEntry& e : log.entries())
      if (e.level == Con::Warning)
         warnings += e.text == "Touch: no window titled \"Quillmark - Velmora\"; touches reach the game once its "
                               "window has that title (Canvas.setWindowTitle).";
   EXPECT_EQ(warnings, 1u) << log.text();
}

TEST_F(TorqueTuioThreaded, ObjectsAreLoggedAndGiveNoMouseInput) {
   window = std::make_unique<RecordingWindow>(GameTitle);
   LogCapture log;
   table->placeObject({40, 7, 0.2f, 0.3f, 1.25f});
   table->placeObject({40, 7, 0.3f, 0.35f, 1.5f, 0.6f, 0.8f, 0.25f, 0.5f, -0.75f});
   table->placeObject({40, 7, 0.4f, 0.35f, 1.5f, 0.6f, 0.8f, 0.25f, 0.5f, -0.75f});
   table->removeObject(40);
   ASSERT_TRUE(waitFor([&] { return log.contains("del obj"); }));
   // A touch after them: when it arrives, everything before it has been handled.
   table->down(1, 0.5f, 0.5f);
   ASSERT_TRUE(window->pumpUntil(2));
   expectMessages(window->messages, {moveTo(512, 384), Press});
   std::vector<std::string> lines = log.lines();
   lines.pop_back();   // the touch
   EXPECT_EQ(lines, (std::vector<std::string>{
                       "add obj 7 (40) 0.200000 0.300000 1.250000",
                       "set obj 7 (40) 0.300000 0.350000 1.500000 1.000000 0.250000 0.500000 -0.750000",
                       "set obj 7 (40) 0.400000 0.350000 1.500000 1.000000 0.250000 0.500000 -0.750000",
                       "del obj 7 (40)",
                    }));
}

TEST_F(TorqueTuioThreaded, NullRecordsAreIgnored) {
   LogCapture log;
   touch.addTuioCursor(nullptr);
   touch.updateTuioCursor(nullptr);
   touch.removeTuioCursor(nullptr);
   touch.addTuioObject(nullptr);
   touch.updateTuioObject(nullptr);
   touch.removeTuioObject(nullptr);
   touch.refresh(TuioTime());
   EXPECT_TRUE(log.lines().empty());
}

// ---- the process-wide instance ------------------------------------------------------------------

namespace {

struct Counted : TuioSingleton<Counted> {
   Counted() { ++made; }
   static inline std::atomic<int> made{0};
};

} // namespace

TEST(TuioSingletonThreaded, ConcurrentFirstCallsMakeOneInstance) {
   for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      delete (Counted::hasInstance() ? Counted::getInstance() : nullptr);
      ASSERT_FALSE(Counted::hasInstance());
      Counted::made = 0;
      std::atomic<bool> go{false};
      std::vector<Counted*> seen(16, nullptr);
      std::vector<std::thread> threads;
      for (size_t i = 0; i < seen.size(); ++i)
         threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            seen[i] = Counted::getInstance();
         });
      go = true;
      for (std::thread& t : threads)
         t.join();
      EXPECT_EQ(Counted::made.load(), 1);
      for (Counted* p : seen)
         EXPECT_EQ(p, seen[0]);
   }
}

TEST(TuioSingleton, DestroyingTheInstanceClearsItAndOthersLeaveIt) {
   Counted* first = Counted::getInstance();
   ASSERT_TRUE(Counted::hasInstance());
   {
      Counted other;   // not the instance: going leaves it in place
   }
   EXPECT_EQ(Counted::getInstance(), first);
   delete first;
   EXPECT_FALSE(Counted::hasInstance());
   Counted* second = Counted::getInstance();
   EXPECT_NE(second, nullptr);
   EXPECT_TRUE(Counted::hasInstance());
}

namespace {
class TorqueTuioHook : public EngineTest {};
} // namespace

TEST_F(TorqueTuioHook, TheEngineWindowProcedureCreatesTheListener) {
   // Start from no instance (another test may have made one).
   if (TorqueTuio::hasInstance())
      delete TorqueTuio::getInstance();
   ASSERT_FALSE(TorqueTuio::hasInstance());
   // A plain window of the window system has no such hook.
   {
      RecordingWindow plain("Quillmark");
      EXPECT_FALSE(TorqueTuio::hasInstance());
   }
   // An engine window's first message (WM_CREATE) goes through the engine's procedure.
   PlatformWindow w;
   ASSERT_TRUE(w.create("TamberlockWindow", "Quillmark", 0, WS_OVERLAPPEDWINDOW, VideoMode{}, 0));
   EXPECT_TRUE(TorqueTuio::hasInstance());
   TorqueTuio* made = TorqueTuio::getInstance();
   w.setTitle("Quillmark - Velmora");
   EXPECT_EQ(TorqueTuio::getInstance(), made) << "later messages keep the same instance";
   w.destroy();
}

// ---- shutdown while a touch waits on the game window --------------------------------------------

namespace {

// Passes calls on to TorqueTuio and counts the ones that have returned.
class CountingListener : public TuioListener {
public:
   explicit CountingListener(TorqueTuio& t) : mInner(t) {}
   void addTuioObject(TuioObject* o) override { wrap([&] { mInner.addTuioObject(o); }); }
   void updateTuioObject(TuioObject* o) override { wrap([&] { mInner.updateTuioObject(o); }); }
   void removeTuioObject(TuioObject* o) override { wrap([&] { mInner.removeTuioObject(o); }); }
   void addTuioCursor(TuioCursor* c) override { wrap([&] { mInner.addTuioCursor(c); }); }
   void updateTuioCursor(TuioCursor* c) override { wrap([&] { mInner.updateTuioCursor(c); }); }
   void removeTuioCursor(TuioCursor* c) override { wrap([&] { mInner.removeTuioCursor(c); }); }
   void refresh(TuioTime t) override { wrap([&] { mInner.refresh(t); }); }

   std::atomic<int> entered{0};
   std::atomic<int> returned{0};

private:
   template <typename F> void wrap(F f) {
      ++entered;
      f();
      ++returned;
   }
   TorqueTuio& mInner;
};

} // namespace

TEST(TorqueTuioShutdownThreaded, AWaitingTouchIsReleasedSoTheClientCanStop) {
   enum class Release { MainLoopShutdown, WindowDestroyed };
   for (Release how : {Release::MainLoopShutdown, Release::WindowDestroyed}) {
      SCOPED_TRACE(how == Release::MainLoopShutdown ? "the main loop shuts down" : "the game window is destroyed");
      // The test thread plays the main thread: it runs the engine and stops pumping, as gameMain
      // does once its loop has ended.
      std::string dir = makeTempDir();
      std::string previous = Platform::getCurrentDirectory();
      ASSERT_TRUE(Platform::setCurrentDirectory(dir.c_str()));
      StandardMainLoop::init();
      Con::setStdoutEnabled(false);
      Con::evaluate("new GuiCanvas(Canvas); Canvas.setWindowTitle(\"Quillmark - Velmora\");", false, "test.cs");
      WindowHandle game = WindowSystem::findWindow(nullptr, GameTitle);
      ASSERT_NE(game, 0u);

      TorqueTuio touch;
      CountingListener counting(touch);
      auto client = std::make_unique<TuioClient>(0);
      client->addTuioListener(&counting);
      client->connect(false);
      FakeTable table(client->getPort());
      table.down(1, 0.5f, 0.5f);
      // The receive thread is now blocked in a send to the window nobody pumps.
      ASSERT_TRUE(waitFor([&] { return WindowSystem::getPendingSendCount(game) > 0; }));
      EXPECT_EQ(counting.returned.load(), 0);

      if (how == Release::MainLoopShutdown) {
         StandardMainLoop::shutdown();   // closes the main thread's queue before anything else
      } else {
         WindowSystem::destroyWindow(game);
      }
      ASSERT_TRUE(waitFor([&] { return counting.returned.load() == counting.entered.load(); }))
         << "the touch waiting on the window was not released";
      // More touches now find the window gone or its thread deaf, and return at once.
      table.move(1, 0.6f, 0.6f);
      table.up(1);
      ASSERT_TRUE(waitFor([&] { return counting.entered.load() >= 5 && counting.returned == counting.entered; }));
      client->disconnect();
      EXPECT_FALSE(client->isConnected());
      client.reset();

      if (how == Release::WindowDestroyed)
         StandardMainLoop::shutdown();
      Con::setStdoutEnabled(true);
      Platform::setCurrentDirectory(previous.c_str());
   }
}
