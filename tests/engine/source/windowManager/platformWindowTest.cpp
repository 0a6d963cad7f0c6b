/*
 * Checks the window object itself: its title, size, pixels and lifetime, the messages that reach
 * its handler, and the signals and dispatch hook those messages trigger. Messages sent from the
 * test's own thread are handled before sendMessage returns, so most tests send and then compare at
 * once. The threaded tests send from a second thread, and there the creating thread must keep
 * pumping until the sender is done, or the sender stays blocked. A recording subclass notes what
 * arrives and passes it on, so the normal behaviour stays in place.
 */
#include "windowManager/platformWindow.h"

#include "platform/event.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records what reaches the protected hook, as the input code will.
class RecordingWindow : public PlatformWindow {
public:
   struct Seen {
      U32 msg;
      S32 x, y;
      // True when the message was handled on the thread that constructed the window object.
      bool onCreatorThread;
   };
   std::vector<Seen> seen;   // touched only on the window's thread
   // Filled in while create() is still running, so it shows whether getHandle() already works that
   // early; it stays 0 if no WM_CREATE arrives.
   WindowHandle handleAtCreate = 0;
   std::thread::id creator = std::this_thread::get_id();

protected:
   // Records first and then forwards. Move and button messages are kept, anything else passes
   // unrecorded, so tests can count entries exactly.
   intptr_t handleMessage(U32 msg, uintptr_t wParam, intptr_t lParam) override {
      if (msg == WM_CREATE)
         handleAtCreate = getHandle();
      if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)
         seen.push_back({msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), std::this_thread::get_id() == creator});
      // The base class must still see the message: closing the window, for one, is done there, and
      // the close tests rely on it.
      return PlatformWindow::handleMessage(msg, wParam, lParam);
   }
};

class PlatformWindowTest : public ::testing::Test {
protected:
   void SetUp() override { Con::setStdoutEnabled(false); }
   // The test's windows are locals and already gone here; pumping clears what they left in this
   // thread's queue before the next test starts.
   void TearDown() override { WindowSystem::pumpMessages(); }
};

} // namespace

TEST_F(PlatformWindowTest, TitleSizeVisibilityAndPixels) {
   RecordingWindow w;
   VideoMode mode;
   mode.width = 320;
   mode.height = 200;
   mode.x = 4;
   ASSERT_TRUE(w.create("TestWindow", "Quillmark", 0, WS_OVERLAPPEDWINDOW, mode, 0));
   EXPECT_EQ(w.handleAtCreate, w.getHandle());   // known already in WM_CREATE
   EXPECT_EQ(PlatformWindow::fromHandle(w.getHandle()), &w);
   EXPECT_EQ(w.getTitle(), "Quillmark");

   w.setTitle("Quillmark - Velmora");
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark - Velmora"), w.getHandle());
   // A rename replaces the title, so the old one finds nothing. The touch test further down
   // depends on this.
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), 0u);

   EXPECT_FALSE(w.isVisible());
   w.setVisible(true);
   EXPECT_TRUE(w.isVisible());
   // Showing the window also brought it to the front, without a separate call.
   EXPECT_TRUE(w.isForeground());

   w.setSize(64, 32);
   EXPECT_EQ(w.getWidth(), 64);
   EXPECT_EQ(w.getHeight(), 32);
   // Resizing must leave the position alone; x is still the 4 given at creation.
   EXPECT_EQ(w.getVideoMode().x, 4);
   {
      // The inner scope ends the framebuffer lock before the display is read below.
      auto fb = w.lockFramebuffer();
      ASSERT_TRUE(fb.isValid());
      EXPECT_EQ(fb.getWidth(), 64);
      EXPECT_EQ(fb.getHeight(), 32);
      fb.fill(0x00123456);
   }
   std::vector<U32> screen(64 * 32);
   // A row is 64 pixels of 4 bytes, so the pitch is 256. The grab starts at x = 4, y = 0, where
   // the window sits, so the first pixel is the window's top-left one.
   ASSERT_TRUE(WindowSystem::grabDisplay(screen.data(), 64 * 4, 4, 0, 64, 32));
   EXPECT_EQ(screen[0], 0x00123456u);

   // A move made by the window system reaches the object's mode.
   WindowSystem::moveWindow(w.getHandle(), 9, 8, 50, 40);
   EXPECT_EQ(w.getVideoMode().width, 50);
   EXPECT_EQ(w.getVideoMode().y, 8);

   WindowHandle h = w.getHandle();
   w.destroy();
   EXPECT_FALSE(w.isOpen());
   EXPECT_FALSE(WindowSystem::isWindow(h));
   // A destroyed window answers with an empty title instead of its last one.
   EXPECT_EQ(w.getTitle(), "");
}

TEST_F(PlatformWindowTest, ClosingTheWindowLeavesTheObjectWithoutOne) {
   RecordingWindow w;
   ASSERT_TRUE(w.create("TestWindow", "closing", 0, WS_OVERLAPPEDWINDOW, VideoMode(), 0));
   WindowHandle h = w.getHandle();
   // With no closeEvent listener, the window destroys itself on WM_CLOSE; the next test shows the
   // other case.
   WindowSystem::sendMessage(h, WM_CLOSE, 0, 0);
   EXPECT_FALSE(w.isOpen());
   EXPECT_FALSE(WindowSystem::isWindow(h));
   // The same object can be given a new window after its old one was closed. WS_VISIBLE in the
   // style shows it without a setVisible call.
   EXPECT_TRUE(w.create("TestWindow", "again", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, VideoMode(), 0));
   EXPECT_TRUE(w.isVisible());
}

TEST_F(PlatformWindowTest, ACloseRequestWithAListenerLeavesTheWindowToIt) {
   RecordingWindow w;
   ASSERT_TRUE(w.create("TestWindow", "asked", 0, WS_OVERLAPPEDWINDOW, VideoMode(), 0));
   struct Listener {
      std::vector<WindowId> asked;
      void onClose(WindowId id) { asked.push_back(id); }
   } listener;
   // Having a listener changes what WM_CLOSE does: the window reports its id and stays open.
   w.closeEvent.notify(&listener, &Listener::onClose);
   WindowSystem::sendMessage(w.getHandle(), WM_CLOSE, 0, 0);
   ASSERT_EQ(listener.asked.size(), 1u);
   EXPECT_EQ(listener.asked[0], w.getWindowId());
   EXPECT_TRUE(w.isOpen()) << "the listener decides whether the window goes";
   EXPECT_TRUE(WindowSystem::isWindow(w.getHandle()));
}

TEST_F(PlatformWindowTest, DeletingTheObjectDestroysItsWindow) {
   WindowHandle h;
   {
      PlatformWindow w;
      ASSERT_TRUE(w.create("TestWindow", "scoped", 0, WS_OVERLAPPEDWINDOW, VideoMode(), 0));
      h = w.getHandle();
   }
   EXPECT_FALSE(WindowSystem::isWindow(h));
   // A handle kept past the window's life must map to null and not to the dead object.
   EXPECT_EQ(PlatformWindow::fromHandle(h), nullptr);
}

// The way touch input reaches the game: a device thread finds the window by title, raises it and
// sends it mouse messages one at a time; the window's own thread handles them in order.
TEST_F(PlatformWindowTest, ThreadedTouchPathReachesTheHookInOrder) {
   RecordingWindow w;
   ASSERT_TRUE(w.create("TamberlockWindow", "Quillmark", 0, WS_OVERLAPPEDWINDOW, VideoMode(), 0));

   std::atomic<int> sent{0};
   std::atomic<bool> finished{false};
   // One touch is a move carrying the position, then a button message whose lParam is 0. The
   // handle is looked up afresh for each touch, so until the title matches it is 0 and the
   // messages reach nobody.
   auto touch = [&](S32 x, S32 y, U32 button) {
      WindowHandle g = WindowSystem::findWindow(nullptr, "Quillmark - Velmora");
      WindowSystem::showWindow(g, SW_SHOWDEFAULT);
      WindowSystem::setForegroundWindow(g);
      WindowSystem::sendMessage(g, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
      WindowSystem::sendMessage(g, button, 0, 0);
      ++sent;
   };
   std::thread device([&] {
      touch(10, 10, WM_LBUTTONDOWN);   // not retitled yet: lost
      auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // Waits for the new title, with a limit, so the thread still ends if the rename never shows
      // up.
      while (WindowSystem::findWindow(nullptr, "Quillmark - Velmora") == 0 && std::chrono::steady_clock::now() < limit)
         std::this_thread::yield();
      touch(512, 384, WM_LBUTTONDOWN);
      touch(256, 576, WM_LBUTTONUP);
      finished.store(true);
   });
   // The first touch has to be over before the rename below, or it could find the window and no
   // longer be lost. No pumping is needed yet, as a touch without a target does not wait for this
   // thread.
   ASSERT_TRUE(waitFor([&] { return sent.load() == 1; }));
   EXPECT_FALSE(w.isVisible());   // the lost touch did not raise it
   w.setTitle("Quillmark - Velmora");
   auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
   // The device thread blocks in each send until this loop handles the message. The deadline keeps
   // a broken hand-over from hanging the test.
   while (!finished.load() && std::chrono::steady_clock::now() < deadline) {
      WindowSystem::pumpMessages();
      WindowSystem::waitForMessages(5);
   }
   // Reached just when time ran out: closing the queue releases a sender still waiting, so join()
   // can return.
   if (!finished.load())
      WindowSystem::closeThreadQueue();
   device.join();
   ASSERT_TRUE(finished.load());

   // Three touches were made but the first was lost, which leaves two pairs of move and button.
   // The button entries are not checked for a position because they were sent with 0.
   ASSERT_EQ(w.seen.size(), 4u);
   EXPECT_EQ(w.seen[0].msg, WM_MOUSEMOVE);
   EXPECT_EQ(w.seen[0].x, 512);
   EXPECT_EQ(w.seen[0].y, 384);
   EXPECT_EQ(w.seen[1].msg, WM_LBUTTONDOWN);
   EXPECT_EQ(w.seen[2].msg, WM_MOUSEMOVE);
   EXPECT_EQ(w.seen[2].x, 256);
   EXPECT_EQ(w.seen[2].y, 576);
   EXPECT_EQ(w.seen[3].msg, WM_LBUTTONUP);
   for (const auto& s : w.seen)
      EXPECT_TRUE(s.onCreatorThread);
   EXPECT_TRUE(w.isVisible());
   EXPECT_TRUE(w.isForeground());
}

// ---- input signals ----------------------------------------------------------------------------------

namespace {

// Atomic because the threaded test's hook calls and the reads of the count should not depend on
// which thread does either.
std::atomic<int> gHookCalls{0};
void countingHook() { ++gHookCalls; }

} // namespace

TEST_F(PlatformWindowTest, InputMessagesRaiseTheWindowSignals) {
   PlatformWindow w;
   ASSERT_TRUE(w.create("TestWindow", "signals", 0, WS_OVERLAPPEDWINDOW, VideoMode(), 0));
   const WindowHandle h = w.getHandle();
   EXPECT_EQ(w.getWindowId(), h);
   std::vector<std::string> seen;
   // The same key goes to all seven handlers below; they write into one list, so the final
   // comparison also proves the order across different signals.
   auto key = &seen;
   w.mouseEvent.notify(Delegate<void(WindowId, S32, S32, bool)>::fromCallable(key, [&](WindowId id, S32 x, S32 y, bool rel) {
      seen.push_back("move " + std::to_string(id == h) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                     std::to_string(rel));
   }));
   w.buttonEvent.notify(Delegate<void(WindowId, U32, U32, U16)>::fromCallable(key, [&](WindowId, U32 m, U32 a, U16 b) {
      seen.push_back("button " + std::to_string(m) + " " + std::to_string(a) + " " + std::to_string(b));
   }));
   w.keyEvent.notify(Delegate<void(WindowId, U32, U32, U16)>::fromCallable(key, [&](WindowId, U32 m, U32 a, U16 k) {
      seen.push_back("key " + std::to_string(m) + " " + std::to_string(a) + " " + std::to_string(k));
   }));
   w.charEvent.notify(Delegate<void(WindowId, U32, U16)>::fromCallable(key, [&](WindowId, U32 m, U16 c) {
      seen.push_back("char " + std::to_string(m) + " " + std::to_string(c));
   }));
   w.wheelEvent.notify(Delegate<void(WindowId, U32, S32, S32)>::fromCallable(key, [&](WindowId, U32 m, S32 dx, S32 dy) {
      seen.push_back("wheel " + std::to_string(m) + " " + std::to_string(dx) + " " + std::to_string(dy));
   }));
   w.focusEvent.notify(Delegate<void(WindowId, bool)>::fromCallable(key, [&](WindowId, bool gained) {
      seen.push_back("focus " + std::to_string(gained));
   }));
   w.resizeEvent.notify(Delegate<void(WindowId, S32, S32)>::fromCallable(key, [&](WindowId, S32 width, S32 height) {
      seen.push_back("resize " + std::to_string(width) + " " + std::to_string(height));
   }));

   // The x of -3 travels as the low 16 bits and must come back signed, not as 65533.
   WindowSystem::sendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(-3, 700));
   WindowSystem::sendMessage(h, WM_KEYDOWN, VK_LSHIFT, 0);
   WindowSystem::sendMessage(h, WM_KEYDOWN, VK_RCONTROL, 0);
   WindowSystem::sendMessage(h, WM_RBUTTONDOWN, 0, 0);
   WindowSystem::sendMessage(h, WM_CHAR, 0x263A, 0);
   // The wheel distance sits in the high word, so -120 must be read as a signed value and lands in
   // the vertical part.
   WindowSystem::sendMessage(h, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
   WindowSystem::sendMessage(h, WM_KEYUP, VK_LSHIFT, 0);
   WindowSystem::sendMessage(h, WM_MBUTTONUP, 0, 0);
   w.setVisible(true);   // shown: foreground, so it gets the focus
   w.setSize(300, 200);
   PlatformWindow other;
   // Created visible, the second window takes the foreground, which produces the closing "focus
   // 0". Right control was still held at that moment.
   ASSERT_TRUE(other.create("TestWindow", "other", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, VideoMode(), 0));
   EXPECT_EQ(w.getModifierKeys(), 0u);   // losing the focus lets go of the modifiers

   // Modifiers are reported as they stand after the key has been applied: pressing left shift
   // already carries shift, and releasing it leaves right control alone.
   const std::string shift = std::to_string(SI_LSHIFT), both = std::to_string(SI_LSHIFT | SI_RCTRL),
                     ctrl = std::to_string(SI_RCTRL);
   std::vector<std::string> expected = {
      "move 1 -3 700 0",
      "key " + shift + " " + std::to_string(SI_MAKE) + " " + std::to_string(KEY_LSHIFT),
      "key " + both + " " + std::to_string(SI_MAKE) + " " + std::to_string(KEY_RCONTROL),
      "button " + both + " " + std::to_string(SI_MAKE) + " 1",
      "char " + both + " " + std::to_string(0x263A),
      "wheel " + both + " 0 -120",
      "key " + ctrl + " " + std::to_string(SI_BREAK) + " " + std::to_string(KEY_LSHIFT),
      "button " + ctrl + " " + std::to_string(SI_BREAK) + " 2",
      "focus 1",
      "resize 300 200",
      "focus 0",
   };
   EXPECT_EQ(seen, expected);
   w.mouseEvent.removeAll();
}

TEST_F(PlatformWindowTest, ThreadedDispatchHookRunsForEveryHandledMessage) {
   gHookCalls = 0;
   // Set on another thread that ends before the window exists, so the test fails if the hook
   // belonged to the thread that set it.
   std::thread setter([] { PlatformWindow::setDispatchHook(&countingHook); });
   setter.join();
   PlatformWindow w;
   ASSERT_TRUE(w.create("TestWindow", "hooked", 0, WS_OVERLAPPEDWINDOW, VideoMode(), 0));
   EXPECT_GE(gHookCalls.load(), 1);   // WM_CREATE already
   // The count at this point depends on how many messages creation sends, so later checks are
   // relative to it.
   const int before = gHookCalls.load();
   // A message number the window has no special handling for counts as well.
   WindowSystem::sendMessage(w.getHandle(), WM_USER + 7, 0, 0);
   WindowSystem::sendMessage(w.getHandle(), WM_MOUSEMOVE, 0, 0);
   EXPECT_EQ(gHookCalls.load(), before + 2);

   // Sent from a device thread, the hook runs on the window's thread as it handles each one.
   std::atomic<bool> done{false};
   std::thread device([&] {
      for (int i = 0; i < 5; ++i)
         WindowSystem::sendMessage(w.getHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(i, i));
      done.store(true);
   });
   const bool finished = waitFor([&] {
      WindowSystem::pumpMessages();
      WindowSystem::waitForMessages(5);
      return done.load();
   });
   if (!finished)
      WindowSystem::closeThreadQueue();
   device.join();
   ASSERT_TRUE(finished);
   // Two direct sends plus five from the device thread make before + 7.
   EXPECT_EQ(gHookCalls.load(), before + 7);

   // The hook is shared by all windows, so it is cleared here; the unchanged count below shows
   // that null stops the calls.
   PlatformWindow::setDispatchHook(nullptr);
   WindowSystem::sendMessage(w.getHandle(), WM_MOUSEMOVE, 0, 0);
   EXPECT_EQ(gHookCalls.load(), before + 7);
}
