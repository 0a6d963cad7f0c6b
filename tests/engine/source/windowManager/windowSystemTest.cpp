/*
 * Exercises a window system with Win32-style calls: look-up, stacking order and focus, sent and
 * posted messages, window data, framebuffers and display grabs. Windows belong to the thread that
 * creates them, and a message from another thread is handled when that owner pumps, so many tests
 * play the owner on the test thread while helper threads send. A recorder hung on a window's user
 * data logs each message with its thread and can supply the answer. The fixture destroys leftover
 * windows before its recorders go away, which keeps those pointers valid.
 */
#include "windowManager/windowSystem.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace WindowSystem;

namespace {

// What a window's procedure saw, and on which thread. The window's user data points at it.
struct Recorder {
   // The thread id is kept so a test can prove that a message sent from elsewhere ran on the
   // window's owner.
   struct Call {
      U32 msg;
      uintptr_t wParam;
      intptr_t lParam;
      std::thread::id thread;
   };
   // Guards the list of calls but not the reply, so set the reply before another thread can cause
   // a message to be handled.
   std::mutex mutex;
   std::vector<Call> calls;
   // Called for every message, outside the lock; its result is the procedure's.
   std::function<intptr_t(WindowHandle, U32, uintptr_t, intptr_t)> reply;

   // Returns a copy, so callers can walk it without the lock while further messages are being
   // logged.
   std::vector<Call> snapshot() {
      std::lock_guard<std::mutex> lock(mutex);
      return calls;
   }
   // Keeps the order of arrival, which the ordering tests rely on.
   std::vector<Call> callsOf(U32 msg) {
      std::vector<Call> out;
      for (const auto& c : snapshot())
         if (c.msg == msg)
            out.push_back(c);
      return out;
   }
   size_t count(U32 msg) { return callsOf(msg).size(); }
   // Typically called once a window is made, so that creation messages do not disturb later
   // counts.
   void clear() {
      std::lock_guard<std::mutex> lock(mutex);
      calls.clear();
   }
};

// Logs first and answers second. The lock is dropped before the reply runs because a reply may
// call back into the window system and so re-enter this procedure, and the mutex is not recursive.
// A reply replaces the default handling for every message, so a window with one no longer gets
// default effects such as being destroyed on WM_CLOSE.
intptr_t recordProc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   auto* r = static_cast<Recorder*>(getUserData(h));
   if (!r)
      return defWindowProc(h, msg, wParam, lParam);
   {
      std::lock_guard<std::mutex> lock(r->mutex);
      r->calls.push_back({msg, wParam, lParam, std::this_thread::get_id()});
   }
   if (r->reply)
      return r->reply(h, msg, wParam, lParam);
   return defWindowProc(h, msg, wParam, lParam);
}

// Numbers above WM_USER are free for private use, so these cannot be mistaken for the system
// messages that the recorders also log.
constexpr U32 MsgTest = WM_USER + 1;
constexpr U32 MsgPosted = WM_USER + 2;
constexpr U32 MsgRepost = WM_USER + 3;

// Pumps the calling thread until `done` holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
   auto deadline = std::chrono::steady_clock::now() + limit;
   while (!done()) {
      // The condition is asked once more at the deadline, so something that came true during the
      // last wait still counts as success.
      if (std::chrono::steady_clock::now() >= deadline)
         return done();
      pumpMessages();
      // A short wait keeps the loop from spinning, yet returns often enough to notice a condition
      // that changes without any message arriving.
      waitForMessages(5);
   }
   return true;
}

class WindowSystemTest : public ::testing::Test {
protected:
   void SetUp() override { Con::setStdoutEnabled(false); }
   // Runs before the fixture's members are destroyed, so procedures called here still find their
   // recorders. The pump afterwards takes out what is still queued for this thread, so that it
   // does not leak into the next test.
   void TearDown() override {
      destroyThreadWindows();
      pumpMessages();
   }

   // Recorders live as long as the fixture, so windows left for TearDown still find theirs.
   Recorder& recorder() { return mRecorders.emplace_back(); }

   // By default makes a hidden top-level window with no recorder. The calling thread becomes the
   // owner, which is why some tests call this from inside a helper thread.
   WindowHandle make(const char* title, Recorder* rec = nullptr, U32 style = WS_OVERLAPPEDWINDOW, S32 x = 0, S32 y = 0,
                     S32 w = 64, S32 h = 48, WindowHandle parent = 0, const char* cls = "TestWindow") {
      return createWindow(cls, title, style, x, y, w, h, parent, &recordProc, rec);
   }

private:
   // A deque keeps references to existing elements valid when it grows, and windows hold raw
   // pointers to these. It also never has to move a Recorder, which its mutex forbids.
   std::deque<Recorder> mRecorders;
};

// A thread that owns one window and pumps its messages until stopped.
class WindowThread {
public:
   // The window is created inside the thread because ownership follows the creating thread. The
   // constructor waits for the handle to appear, so callers can use it right away.
   explicit WindowThread(Recorder* rec, const char* title = "worker") {
      mThread = std::thread([this, rec, title] {
         mHandle.store(createWindow("TestWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, 0, &recordProc, rec));
         while (!mStop.load()) {
            pumpMessages();
            waitForMessages(5);
         }
         // Done here and not in the destructor, since a live thread's window can be destroyed by
         // its owner alone.
         destroyWindow(mHandle.load());
      });
      waitFor([this] { return mHandle.load() != 0; });
   }
   // The loop sees the flag after its current short wait, then destroys the window and ends. The
   // recorder passed in must outlive this object, as messages may reach it until the join returns.
   ~WindowThread() {
      mStop.store(true);
      mThread.join();
   }
   WindowHandle handle() const { return mHandle.load(); }

private:
   std::atomic<WindowHandle> mHandle{0};
   std::atomic<bool> mStop{false};
   std::thread mThread;
};

} // namespace

// ---- look-up ----------------------------------------------------------------------------------

TEST_F(WindowSystemTest, FindWindowMatchesTheExactTitleOnly) {
   WindowHandle w = make("Quillmark", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, 0, "TamberlockWindow");
   ASSERT_NE(w, 0u);

   struct Case {
      const char* title;
      const char* cls;
      bool found;
   };
   // A null class means any class. A case that should not match expects handle 0.
   auto check = [](const std::vector<Case>& cases, WindowHandle expect) {
      for (const auto& c : cases) {
         SCOPED_TRACE(std::string("title \"") + c.title + "\" class " + (c.cls ? c.cls : "(any)"));
         EXPECT_EQ(findWindow(c.cls, c.title), c.found ? expect : 0u);
      }
   };
   // Each refused title is off by one thing: wrong class, longer text, letter case, a trailing
   // space, a mere prefix, or nothing at all.
   check({{"Quillmark", nullptr, true},
          {"Quillmark", "TamberlockWindow", true},
          {"Quillmark", "OtherWindow", false},
          {"Quillmark - Velmora", nullptr, false},
          {"quillmark", nullptr, false},
          {"Quillmark ", nullptr, false},
          {"Quill", nullptr, false},
          {"", nullptr, false}},
         w);

   // Retitling changes what the look-up sees, at once.
   ASSERT_TRUE(setWindowText(w, "Quillmark - Velmora"));
   EXPECT_EQ(getWindowText(w), "Quillmark - Velmora");
   check({{"Quillmark - Velmora", nullptr, true},
          {"Quillmark", nullptr, false},
          {"Quillmark - velmora", nullptr, false},
          {"Quillmark - Velmora\n", nullptr, false}},
         w);

   // Ten bytes hold nine characters and the terminator, so "Quillmark - Velmora" is cut to
   // "Quillmark". The returned length leaves the terminator out, as with the class name, where 16
   // characters are reported.
   char small[10];
   EXPECT_EQ(getWindowText(w, small, sizeof(small)), 9);
   EXPECT_STREQ(small, "Quillmark");
   char cls[95];
   EXPECT_EQ(getClassName(w, cls, sizeof(cls)), 16);
   EXPECT_STREQ(cls, "TamberlockWindow");
}

TEST_F(WindowSystemTest, FindWindowSeesHiddenTopLevelWindowsButNotChildren) {
   WindowHandle parent = make("Parent");
   // The two windows are opposites: the parent is hidden but top-level, the child has the visible
   // style but sits below another window. Being found depends on level, not on visibility.
   WindowHandle child = make("Child", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 8, 8, parent);
   ASSERT_NE(child, 0u);
   EXPECT_FALSE(isWindowVisible(parent));
   EXPECT_EQ(findWindow(nullptr, "Parent"), parent);
   EXPECT_EQ(findWindow(nullptr, "Child"), 0u);
   EXPECT_EQ(getParent(child), parent);
}

TEST_F(WindowSystemTest, FindWindowPrefersTheTopmostOfEqualTitles) {
   WindowHandle first = make("Same");
   WindowHandle second = make("Same");
   EXPECT_EQ(findWindow(nullptr, "Same"), second);   // newer windows start on top
   // Moving to the foreground changes the stacking order even for a hidden window, and look-up
   // follows that order.
   setForegroundWindow(first);
   EXPECT_EQ(findWindow(nullptr, "Same"), first);
   // With neither class nor title given, any window matches, so the topmost one is returned.
   EXPECT_EQ(findWindow(nullptr, nullptr), first);
}

TEST_F(WindowSystemTest, EnumWindowsGoesTopmostFirstAndStopsWhenAsked) {
   WindowHandle a = make("A");
   WindowHandle b = make("B");
   WindowHandle c = make("C");
   make("child of B", nullptr, WS_CHILD, 0, 0, 4, 4, b);

   std::vector<WindowHandle> seen;
   // Handles other than these three are left out of the list, so the comparison is about their
   // relative order.
   enumWindows([&](WindowHandle h) {
      if (h == a || h == b || h == c)
         seen.push_back(h);
      return true;
   });
   EXPECT_EQ(seen, (std::vector<WindowHandle>{c, b, a}));

   seen.clear();
   // Returning false ends the walk after the first window, which is C as the newest.
   enumWindows([&](WindowHandle h) {
      seen.push_back(h);
      return false;
   });
   EXPECT_EQ(seen, std::vector<WindowHandle>{c});

   // The callback may destroy windows that are still to come.
   seen.clear();
   // B is destroyed while C is being visited. The walk must then skip B and still reach A, so it
   // may not hand out handles that have died since it began.
   enumWindows([&](WindowHandle h) {
      if (h == c)
         destroyWindow(b);
      if (h == a || h == b || h == c)
         seen.push_back(h);
      return true;
   });
   EXPECT_EQ(seen, (std::vector<WindowHandle>{c, a}));
}

// ---- visibility and foreground ------------------------------------------------------------------

TEST_F(WindowSystemTest, ShowHideAndForeground) {
   Recorder& ra = recorder();
   Recorder& rb = recorder();
   WindowHandle a = make("A", &ra);
   WindowHandle b = make("B", &rb);
   EXPECT_FALSE(isWindowVisible(a));
   EXPECT_EQ(getForegroundWindow(), 0u);

   // The result is the earlier visibility, not success. Showing the window also makes it the
   // foreground one, so it receives focus.
   EXPECT_FALSE(showWindow(a, SW_SHOWDEFAULT));   // was hidden
   EXPECT_TRUE(isWindowVisible(a));
   EXPECT_EQ(getForegroundWindow(), a);
   EXPECT_EQ(ra.count(WM_SETFOCUS), 1u);
   EXPECT_TRUE(getWindowLong(a, GWL_STYLE) & WS_VISIBLE);

   // Focus moves as a pair: the old foreground window is told it lost it and the new one that it
   // gained it.
   showWindow(b, SW_SHOW);
   EXPECT_EQ(getForegroundWindow(), b);
   EXPECT_EQ(ra.count(WM_KILLFOCUS), 1u);
   EXPECT_EQ(rb.count(WM_SETFOCUS), 1u);

   // Raising an already foreground window sends nothing new.
   EXPECT_TRUE(setForegroundWindow(b));
   EXPECT_EQ(rb.count(WM_SETFOCUS), 1u);

   // Returns true because B was visible. Hiding the foreground window leaves none in the
   // foreground; A is still visible but is not promoted.
   EXPECT_TRUE(showWindow(b, SW_HIDE));
   EXPECT_FALSE(isWindowVisible(b));
   EXPECT_EQ(getForegroundWindow(), 0u);

   // A child is visible only while its parent is.
   WindowHandle child = make("child", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 4, 4, b);
   EXPECT_FALSE(isWindowVisible(child));
   showWindow(b, SW_SHOWNA);
   EXPECT_TRUE(isWindowVisible(child));
   EXPECT_EQ(getForegroundWindow(), 0u);   // SW_SHOWNA does not activate
   // Raising a child raises its top-level window.
   setForegroundWindow(child);
   EXPECT_EQ(getForegroundWindow(), b);

   // A handle that names no window is refused.
   EXPECT_FALSE(setForegroundWindow(999999));
}

TEST_F(WindowSystemTest, ForegroundFromAnotherThreadReachesTheOwnerAsPostedFocus) {
   Recorder& rec = recorder();
   WindowHandle w = make("Game", &rec);
   // Both calls would bring the window forward, but the second finds it there already, so just one
   // focus message is expected below.
   std::thread other([w] {
      showWindow(w, SW_SHOWDEFAULT);
      setForegroundWindow(w);
   });
   other.join();
   EXPECT_EQ(getForegroundWindow(), w);
   EXPECT_TRUE(isWindowVisible(w));
   // The device thread did not wait for us: the focus message waits in our queue.
   EXPECT_EQ(rec.count(WM_SETFOCUS), 0u);
   pumpMessages();
   ASSERT_EQ(rec.count(WM_SETFOCUS), 1u);
   EXPECT_EQ(rec.callsOf(WM_SETFOCUS)[0].thread, std::this_thread::get_id());
}

// ---- messages -------------------------------------------------------------------------------------

TEST_F(WindowSystemTest, SendsFromOtherThreadsRunOnTheOwnerInOrderWithTheirResults) {
   Recorder& rec = recorder();
   // The answer encodes both parameters, so a sender can tell its own result from another's: i = 7
   // from the second sender gives 7 * 10 + 2 = 72.
   rec.reply = [](WindowHandle, U32 msg, uintptr_t w, intptr_t l) -> intptr_t {
      return msg == MsgTest ? static_cast<intptr_t>(w) * 10 + l : 0;
   };
   WindowHandle w = make("Target", &rec);
   rec.clear();

   constexpr int Senders = 2;
   constexpr int PerSender = 300;
   std::atomic<int> finished{0};
   std::atomic<int> wrongResults{0};
   std::vector<std::thread> senders;
   for (int t = 0; t < Senders; ++t) {
      senders.emplace_back([&, t] {
         for (int i = 0; i < PerSender; ++i) {
            intptr_t r = sendMessage(w, MsgTest, static_cast<uintptr_t>(i), t + 1);
            if (r != static_cast<intptr_t>(i) * 10 + t + 1)
               ++wrongResults;
         }
         ++finished;
      });
   }
   // Each sender blocks until its message is answered, so this thread has to keep pumping; a plain
   // join here would wait forever.
   bool done = pumpUntil([&] { return finished.load() == Senders; });
   for (auto& s : senders) {
      if (!done)
         closeThreadQueue();   // let blocked senders go so the test can end
      s.join();
   }
   ASSERT_TRUE(done);
   EXPECT_EQ(wrongResults.load(), 0);

   auto calls = rec.callsOf(MsgTest);
   ASSERT_EQ(calls.size(), static_cast<size_t>(Senders * PerSender));
   // Holds the next number expected from each sender, indexed by lParam. Those start at 1, so slot
   // 0 stays unused. Messages of different senders may interleave freely; order is checked per
   // sender.
   std::vector<int> next(Senders + 1, 0);
   for (const auto& c : calls) {
      EXPECT_EQ(c.thread, std::this_thread::get_id());
      // These bounds must hold before lParam is used as an index below.
      ASSERT_GE(c.lParam, 1);
      ASSERT_LE(c.lParam, Senders);
      EXPECT_EQ(static_cast<int>(c.wParam), next[c.lParam]) << "sender " << c.lParam;
      next[c.lParam] = static_cast<int>(c.wParam) + 1;
   }
}

TEST_F(WindowSystemTest, SentMessagesAreHandledBeforePostedOnes) {
   Recorder& rec = recorder();
   WindowHandle w = make("Target", &rec);
   rec.clear();

   std::atomic<intptr_t> sendResult{-1};
   rec.reply = [](WindowHandle, U32 msg, uintptr_t, intptr_t) -> intptr_t { return msg == MsgTest ? 42 : 0; };
   std::thread other([&] {
      EXPECT_TRUE(postMessage(w, MsgPosted, 1, 0));
      EXPECT_TRUE(postMessage(w, MsgPosted, 2, 0));
      sendResult.store(sendMessage(w, MsgTest, 3, 0));
   });
   // The helper posts twice and then blocks in its send, so one pending send means that both posts
   // are already queued.
   ASSERT_TRUE(waitFor([&] { return getPendingSendCount(w) == 1; }));
   // Our own post comes after theirs; our own send does not queue at all.
   EXPECT_TRUE(postMessage(w, MsgPosted, 4, 0));
   EXPECT_EQ(sendMessage(w, MsgTest, 5, 0), 42);

   // Counts one sent and three posted messages. The direct send, number 5, has already run, so the
   // full order is 5, then the waiting send 3, then the posts 1, 2 and 4 as they were queued.
   // Pumping also frees the helper, which is why the join comes after it.
   EXPECT_EQ(pumpMessages(), 4u);
   other.join();
   EXPECT_EQ(sendResult.load(), 42);

   std::vector<uintptr_t> order;
   for (const auto& c : rec.snapshot())
      order.push_back(c.wParam);
   EXPECT_EQ(order, (std::vector<uintptr_t>{5, 3, 1, 2, 4}));
}

TEST_F(WindowSystemTest, PeekMessageTakesPostedMessagesOneAtATime) {
   Recorder& ra = recorder();
   Recorder& rb = recorder();
   WindowHandle a = make("A", &ra);
   WindowHandle b = make("B", &rb);
   WindowHandle child = make("child", nullptr, WS_CHILD, 0, 0, 4, 4, a);
   postMessage(b, MsgPosted, 1, 0);
   postMessage(child, MsgPosted, 2, 0);
   postMessage(a, MsgPosted, 3, 0);

   WindowMessage m;
   // Passing false looks without taking, so the next call returns the same message. The filter
   // skips message 1, which is older but belongs to B.
   ASSERT_TRUE(peekMessage(m, a, false));   // a's own and its child's messages
   EXPECT_EQ(m.window, child);
   ASSERT_TRUE(peekMessage(m, a));
   EXPECT_EQ(m.wParam, 2u);
   ASSERT_TRUE(peekMessage(m, a));
   EXPECT_EQ(m.wParam, 3u);
   // B's message is still queued, but the filter hides it.
   EXPECT_FALSE(peekMessage(m, a));
   ASSERT_TRUE(peekMessage(m));
   EXPECT_EQ(m.window, b);
   // Taking a message does not run the window's procedure; dispatching it does.
   dispatchMessage(m);
   EXPECT_EQ(rb.count(MsgPosted), 1u);
   EXPECT_FALSE(peekMessage(m));
   // With a wait of zero and an empty queue this answers at once.
   EXPECT_FALSE(waitForMessages(0));
}

TEST_F(WindowSystemTest, PumpLeavesMessagesPostedDuringItForTheNextCall) {
   Recorder& rec = recorder();
   WindowHandle w = make("Target", &rec);
   rec.reply = [](WindowHandle h, U32 msg, uintptr_t wp, intptr_t) -> intptr_t {
      if (msg == MsgRepost)
         postMessage(h, MsgRepost, wp + 1, 0);   // would never end if handled at once
      return 0;
   };
   rec.clear();
   postMessage(w, MsgRepost, 0, 0);
   postMessage(w, MsgPosted, 0, 0);
   // The first pump handles repost 0 and the posted message, while repost 1 waits. The second
   // handles repost 1 and leaves repost 2 behind, so two reposts have been seen by then.
   EXPECT_EQ(pumpMessages(), 2u);
   EXPECT_EQ(pumpMessages(), 1u);
   auto reposts = rec.callsOf(MsgRepost);
   ASSERT_EQ(reposts.size(), 2u);
   EXPECT_EQ(reposts[1].wParam, 1u);

   // A quit message is a thread message: it reports its code and reaches no window.
   postQuitMessage(7);
   // Starts at a value other than the posted code, so a pump that reports nothing would be
   // noticed. This pump also handles repost 2, and the one that follows from it is left for
   // TearDown.
   S32 code = -1;
   pumpMessages(&code);
   EXPECT_EQ(code, 7);
}

TEST_F(WindowSystemTest, StaleHandlesGiveNothingAndAreNeverReused) {
   Recorder& rec = recorder();
   // A non-zero answer while the window lives makes the 0 given for a dead handle recognisable.
   rec.reply = [](WindowHandle, U32, uintptr_t, intptr_t) -> intptr_t { return 5; };
   WindowHandle w = make("Gone", &rec);
   EXPECT_EQ(sendMessage(w, MsgTest, 0, 0), 5);
   ASSERT_TRUE(destroyWindow(w));
   EXPECT_EQ(rec.count(WM_DESTROY), 1u);

   EXPECT_FALSE(isWindow(w));
   EXPECT_FALSE(destroyWindow(w));
   EXPECT_EQ(sendMessage(w, MsgTest, 0, 0), 0);
   EXPECT_FALSE(postMessage(w, MsgTest, 0, 0));
   EXPECT_EQ(findWindow(nullptr, "Gone"), 0u);
   std::atomic<intptr_t> fromThread{-1};
   // The join returning shows that a send to a dead handle does not block its thread either.
   std::thread([&] { fromThread.store(sendMessage(w, MsgTest, 0, 0)); }).join();
   EXPECT_EQ(fromThread.load(), 0);
   WindowRect r;
   EXPECT_FALSE(getWindowRect(w, r));
   EXPECT_FALSE(lockFramebuffer(w).isValid());
   EXPECT_EQ(getWindowText(w), "");

   // Each window is destroyed before the next is made, which would tempt a simple slot scheme to
   // hand out the same handle again.
   std::vector<WindowHandle> made;
   for (int i = 0; i < 5; ++i) {
      WindowHandle h = make("again");
      EXPECT_NE(h, w);
      for (WindowHandle old : made)
         EXPECT_NE(h, old);
      made.push_back(h);
      destroyWindow(h);
   }
}

// A receive thread blocked in a send to a main-thread window that is no longer pumped must be let
// go by the shutdown step, and can then be joined.
class SenderReleaseTest : public WindowSystemTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SenderReleaseTest, BlockedSenderIsReleasedWithZero) {
   // As a std::string, the parameter is compared by its text below and not by pointer.
   const std::string how = GetParam();
   Recorder& rec = recorder();
   rec.reply = [](WindowHandle, U32, uintptr_t, intptr_t) -> intptr_t { return 9; };
   WindowHandle w = make("Quillmark - Velmora", &rec);
   rec.clear();

   // Three outcomes stay distinct: -1 is not returned yet, 9 would be the procedure's own answer,
   // and 0 means released unhandled.
   std::atomic<intptr_t> result{-1};
   std::atomic<bool> returned{false};
   std::thread receiver([&] {
      result.store(sendMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(512, 384)));
      returned.store(true);
   });
   // Waits until the send is really queued; otherwise the step below might run first and the test
   // would cover a send to an already closed target.
   ASSERT_TRUE(waitFor([&] { return getPendingSendCount(w) == 1; }));
   EXPECT_FALSE(returned.load());

   if (how == "destroyWindow")
      destroyWindow(w);
   else
      closeThreadQueue();

   EXPECT_TRUE(waitFor([&] { return returned.load(); }));
   receiver.join();
   EXPECT_EQ(result.load(), 0);
   // Being released must not count as being handled: the procedure has not seen the message.
   EXPECT_EQ(rec.count(WM_MOUSEMOVE), 0u);

   // Later sends return at once too.
   std::thread late([&] { result.store(sendMessage(w, WM_MOUSEMOVE, 0, 0)); });
   late.join();
   EXPECT_EQ(result.load(), 0);

   // Closing is not final for the thread. A window made later can again receive sends, and 3 is
   // the real answer of its procedure.
   if (how == "closeThreadQueue") {
      // Windows made after the close have a working queue again.
      Recorder& fresh = recorder();
      fresh.reply = [](WindowHandle, U32, uintptr_t, intptr_t) -> intptr_t { return 3; };
      WindowHandle again = make("again", &fresh);
      std::atomic<bool> done{false};
      std::thread s([&] {
         result.store(sendMessage(again, MsgTest, 0, 0));
         done.store(true);
      });
      EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
      s.join();
      EXPECT_EQ(result.load(), 3);
   }
}

INSTANTIATE_TEST_SUITE_P(ShutdownStep, SenderReleaseTest, ::testing::Values("destroyWindow", "closeThreadQueue"));

TEST_F(WindowSystemTest, WindowsOfAFinishedThreadDoNotBlockSenders) {
   Recorder& rec = recorder();
   std::atomic<WindowHandle> w{0};
   // The thread ends right after creating the window and leaves it without a pumping owner. Sends
   // then give 0 at once and posts are refused.
   std::thread([&] { w.store(make("orphan", &rec)); }).join();
   ASSERT_TRUE(isWindow(w.load()));
   EXPECT_EQ(sendMessage(w.load(), MsgTest, 0, 0), 0);
   EXPECT_FALSE(postMessage(w.load(), MsgTest, 0, 0));
   // Its thread pumps no more, so anyone may clean it up.
   EXPECT_TRUE(destroyWindow(w.load()));
}

TEST_F(WindowSystemTest, OnlyTheOwnerDestroysALiveThreadsWindow) {
   Recorder& rec = recorder();
   WindowThread owner(&rec);
   LogCapture cap;
   // The refusal is logged and leaves the window alone. The helper's destructor then has it
   // destroyed on its own thread.
   EXPECT_FALSE(destroyWindow(owner.handle()));
   EXPECT_TRUE(cap.contains("belongs to another thread"));
   EXPECT_TRUE(isWindow(owner.handle()));
}

TEST_F(WindowSystemTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
   Recorder& ra = recorder();
   Recorder& rb = recorder();
   ra.reply = rb.reply = [](WindowHandle, U32 msg, uintptr_t w, intptr_t) -> intptr_t {
      return msg == MsgTest ? static_cast<intptr_t>(w) + 1 : 0;
   };
   constexpr int Count = 300;
   std::atomic<WindowHandle> wa{0}, wb{0};
   std::atomic<int> doneCount{0};
   std::atomic<int> bad{0};
   std::atomic<bool> giveUp{false};

   // Publishes its own window first and pumps until the peer's exists. After that each side sends
   // while the other does the same, which can only finish if a thread blocked in a send still
   // handles the sends coming in to it.
   auto body = [&](std::atomic<WindowHandle>& mine, std::atomic<WindowHandle>& theirs, Recorder* rec) {
      mine.store(make("peer", rec));
      while (!theirs.load() && !giveUp.load())
         pumpMessages();
      for (int i = 0; i < Count && !giveUp.load(); ++i)
         if (sendMessage(theirs.load(), MsgTest, static_cast<uintptr_t>(i), 0) != i + 1)
            ++bad;
      // Counted before the serving loop, since each side stays in that loop until both have
      // finished sending.
      ++doneCount;
      // Keep serving the peer until it is done too.
      while (doneCount.load() < 2 && !giveUp.load()) {
         pumpMessages();
         waitForMessages(5);
      }
      destroyWindow(mine.load());
   };
   std::thread a(body, std::ref(wa), std::ref(wb), &ra);
   std::thread b(body, std::ref(wb), std::ref(wa), &rb);
   bool finished = waitFor([&] { return doneCount.load() == 2; }, std::chrono::seconds(30));
   if (!finished) {
      // A deadlock: neither thread can be joined. Fail loudly instead of hanging the run.
      ADD_FAILURE() << "the two senders deadlocked";
      giveUp.store(true);
      a.detach();
      b.detach();
      return;
   }
   a.join();
   b.join();
   EXPECT_EQ(bad.load(), 0);
   // Each recorder logs what the peer sent, so both must hold the full 300.
   EXPECT_EQ(ra.count(MsgTest), static_cast<size_t>(Count));
   EXPECT_EQ(rb.count(MsgTest), static_cast<size_t>(Count));
}

TEST_F(WindowSystemTest, SendMessageTimeoutGivesUpWhenTheOwnerDoesNotPump) {
   Recorder& rec = recorder();
   rec.reply = [](WindowHandle, U32, uintptr_t, intptr_t) -> intptr_t { return 11; };
   WindowHandle w = make("slow", &rec);
   rec.clear();

   std::atomic<bool> ok{true};
   // This thread sits in the join and does not pump, so the send has to run out of time. The flag
   // starts as true so that false must come from the call.
   std::thread([&] {
      intptr_t r = -1;
      ok.store(sendMessageTimeout(w, MsgTest, 0, 0, 20, &r));
   }).join();
   EXPECT_FALSE(ok.load());
   EXPECT_EQ(getPendingSendCount(w), 0u);   // taken back, so it is never handled late
   pumpMessages();
   EXPECT_EQ(rec.count(MsgTest), 0u);

   intptr_t r = 0;
   // A limit of 0 still succeeds here because the owner's own send calls the procedure directly
   // and has nothing to wait for.
   EXPECT_TRUE(sendMessageTimeout(w, MsgTest, 0, 0, 0, &r));   // on the owner: direct
   EXPECT_EQ(r, 11);

   Recorder& remote = recorder();
   remote.reply = [](WindowHandle, U32, uintptr_t, intptr_t) -> intptr_t { return 12; };
   // Here the owner pumps on its own thread, so the answer arrives well within the limit.
   WindowThread owner(&remote);
   r = 0;
   EXPECT_TRUE(sendMessageTimeout(owner.handle(), MsgTest, 0, 0, 10000, &r));
   EXPECT_EQ(r, 12);
}

// ---- creation, parents, data --------------------------------------------------------------------

TEST_F(WindowSystemTest, CreationFailuresAreReported) {
   Recorder& refuse = recorder();
   // Answering -1 to WM_CREATE vetoes the window.
   refuse.reply = [](WindowHandle, U32 msg, uintptr_t, intptr_t) -> intptr_t { return msg == WM_CREATE ? -1 : 0; };
   struct Case {
      const char* name;
      std::function<WindowHandle()> create;
      const char* error;
   };
   // The creations are wrapped in functions so that each one runs inside its own log capture and
   // its errors can be counted separately.
   std::vector<Case> cases = {
      {"bad parent", [&] { return make("x", nullptr, WS_CHILD, 0, 0, 4, 4, 123456789); }, "is not a window"},
      {"child without parent", [&] { return make("x", nullptr, WS_CHILD); }, "needs a parent"},
      {"negative size", [&] { return make("x", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, -1, 4); }, "bad size"},
      {"WM_CREATE refused", [&] { return make("refused", &refuse); }, "refused to be created"},
   };
   for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      LogCapture cap;
      EXPECT_EQ(c.create(), 0u);
      EXPECT_TRUE(cap.contains(c.error)) << cap.text();
      EXPECT_EQ(cap.count(Con::Error), 1u);
   }
   // A refused window cannot be found afterwards, yet its procedure does get WM_DESTROY, so it can
   // undo what it set up during WM_CREATE.
   EXPECT_EQ(findWindow(nullptr, "refused"), 0u);
   EXPECT_EQ(refuse.count(WM_DESTROY), 1u);
}

TEST_F(WindowSystemTest, DestroyTakesChildrenAndCloseDestroys) {
   Recorder& rp = recorder();
   Recorder& rc = recorder();
   // Created visible, so it takes the foreground without a showWindow call.
   WindowHandle parent = make("parent", &rp, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
   WindowHandle child = make("child", &rc, WS_CHILD | WS_VISIBLE, 0, 0, 4, 4, parent);
   EXPECT_EQ(rp.count(WM_CREATE), 1u);
   EXPECT_EQ(getForegroundWindow(), parent);

   // The recorder has no reply set, so the message falls through to the default procedure. The
   // child goes with its parent, and each gets its own WM_DESTROY.
   sendMessage(parent, WM_CLOSE, 0, 0);   // defWindowProc destroys
   EXPECT_FALSE(isWindow(parent));
   EXPECT_FALSE(isWindow(child));
   EXPECT_EQ(rp.count(WM_DESTROY), 1u);
   EXPECT_EQ(rc.count(WM_DESTROY), 1u);
   EXPECT_EQ(getForegroundWindow(), 0u);
}

TEST_F(WindowSystemTest, SetParentRefusesLoopsAndMovesBetweenLevels) {
   WindowHandle a = make("a");
   WindowHandle b = make("b", nullptr, WS_OVERLAPPEDWINDOW, 5, 6, 10, 10);
   WindowHandle c = make("c", nullptr, WS_CHILD, 1, 2, 3, 3, b);
   LogCapture cap;
   // C already lies below B, so this would close a loop. Each of the three refusals logs one error
   // and returns 0.
   EXPECT_EQ(setParent(b, c), 0u);   // its own child
   EXPECT_EQ(setParent(b, b), 0u);
   EXPECT_EQ(setParent(b, 777777), 0u);
   EXPECT_EQ(cap.count(Con::Error), 3u);

   // The result is the former parent, and 0 is correct for a top-level window. As a refusal gives
   // 0 too, getParent has to confirm the move.
   EXPECT_EQ(setParent(b, a), 0u);   // was top-level
   EXPECT_EQ(getParent(b), a);
   EXPECT_EQ(findWindow(nullptr, "b"), 0u);
   WindowRect r;
   ASSERT_TRUE(getWindowRect(c, r));
   EXPECT_EQ(r, (WindowRect{6, 8, 9, 11}));   // 0 + 5 + 1, 0 + 6 + 2
   // Returns A as the former parent. With parent 0 the window is top-level again, so look-up finds
   // it once more.
   EXPECT_EQ(setParent(b, 0), a);
   EXPECT_EQ(findWindow(nullptr, "b"), b);
}

TEST_F(WindowSystemTest, WindowLongsReadAndReplace) {
   int data = 0;
   // Made without a procedure, so the default one handles its messages and the procedure slot
   // reads as 0.
   WindowHandle w = createWindowEx(WS_EX_APPWINDOW, "TestWindow", "w", WS_POPUP, 0, 0, 4, 4, 0, nullptr, &data);
   EXPECT_EQ(getWindowLong(w, GWL_STYLE), static_cast<intptr_t>(WS_POPUP));
   EXPECT_EQ(getWindowLong(w, GWL_EXSTYLE), static_cast<intptr_t>(WS_EX_APPWINDOW));
   EXPECT_EQ(getUserData(w), &data);
   EXPECT_EQ(getWindowLong(w, GWLP_WNDPROC), 0);

   Recorder& rec = recorder();
   // Replacing a value returns the old one. The user data has to point at the recorder before
   // recordProc is installed, because that procedure casts whatever it finds there to a Recorder.
   EXPECT_EQ(setWindowLong(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(&rec)), reinterpret_cast<intptr_t>(&data));
   setWindowLong(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&recordProc));
   sendMessage(w, MsgTest, 1, 2);
   EXPECT_EQ(rec.count(MsgTest), 1u);
   // Writing the visible bit into the style shows the window, so style and visibility are one
   // state.
   setWindowLong(w, GWL_STYLE, WS_POPUP | WS_VISIBLE);
   EXPECT_TRUE(isWindowVisible(w));
   // An unknown index reads as 0.
   EXPECT_EQ(getWindowLong(w, 12345), 0);

   // WM_SETTEXT through the default procedure sets the title.
   setWindowLong(w, GWLP_WNDPROC, 0);
   EXPECT_EQ(sendMessage(w, WM_SETTEXT, 0, reinterpret_cast<intptr_t>("retitled")), 1);
   EXPECT_EQ(findWindow(nullptr, "retitled"), w);
}

// ---- framebuffer and display --------------------------------------------------------------------

TEST_F(WindowSystemTest, FramebufferFollowsMoveWindow) {
   Recorder& rec = recorder();
   WindowHandle w = make("fb", &rec, WS_OVERLAPPEDWINDOW, 0, 0, 4, 3);
   {
      FramebufferLock fb(w);
      ASSERT_TRUE(fb.isValid());
      EXPECT_EQ(fb.getWidth(), 4);
      EXPECT_EQ(fb.getHeight(), 3);
      // The pitch is in bytes: 4 pixels of 4 bytes each.
      EXPECT_EQ(fb.getPitch(), 16);
      // Gives each pixel its own value from row and column: row 1, column 3 becomes 0x00010000 + 3
      // + 1 = 0x00010004. The extra 1 keeps the first pixel from being 0, which stands for black.
      for (S32 y = 0; y < 3; ++y)
         for (S32 x = 0; x < 4; ++x)
            fb.getRow(y)[x] = 0x00010000u * static_cast<U32>(y) + static_cast<U32>(x) + 1;
   }
   rec.clear();
   // Two columns are gained and one row is lost, so both growing and cropping are covered in one
   // step. Position and size are reported separately, with x or width in the low half of lParam
   // and y or height in the high half.
   ASSERT_TRUE(moveWindow(w, 7, 9, 6, 2));
   ASSERT_EQ(rec.count(WM_MOVE), 1u);
   EXPECT_EQ(GET_X_LPARAM(rec.callsOf(WM_MOVE)[0].lParam), 7);
   ASSERT_EQ(rec.count(WM_SIZE), 1u);
   EXPECT_EQ(GET_X_LPARAM(rec.callsOf(WM_SIZE)[0].lParam), 6);
   EXPECT_EQ(GET_Y_LPARAM(rec.callsOf(WM_SIZE)[0].lParam), 2);

   WindowRect client, rect;
   ASSERT_TRUE(getClientRect(w, client));
   EXPECT_EQ(client, (WindowRect{0, 0, 6, 2}));
   ASSERT_TRUE(getWindowRect(w, rect));
   // The right and bottom edges are exclusive: 7 + 6 = 13 and 9 + 2 = 11.
   EXPECT_EQ(rect, (WindowRect{7, 9, 13, 11}));

   FramebufferLock fb = lockFramebuffer(w);
   ASSERT_EQ(fb.getWidth(), 6);
   ASSERT_EQ(fb.getHeight(), 2);
   EXPECT_EQ(fb.getRow(0)[0], 1u);
   EXPECT_EQ(fb.getRow(1)[3], 0x00010004u);   // overlapping pixels kept
   EXPECT_EQ(fb.getRow(1)[4], 0u);            // new ones black
   EXPECT_EQ(fb.getRow(0)[5], 0u);
   fb.release();
   EXPECT_FALSE(fb.isValid());

   // A move to the same place and size says nothing.
   rec.clear();
   moveWindow(w, 7, 9, 6, 2);
   EXPECT_EQ(rec.snapshot().size(), 0u);
}

// A window may be zero pixels wide or high (a size of 0 is allowed); its framebuffer is then
// empty, and resizing to or from it copies no rows.
TEST_F(WindowSystemTest, FramebufferOfAnEmptyWindowResizes) {
   WindowHandle w = make("empty", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 3);
   ASSERT_NE(w, 0u);
   EXPECT_EQ(lockFramebuffer(w).getPixels(), nullptr);
   ASSERT_TRUE(moveWindow(w, 0, 0, 4, 3));
   {
      FramebufferLock fb(w);
      ASSERT_EQ(fb.getWidth(), 4);
      EXPECT_EQ(fb.getRow(2)[3], 0u);
      // Filled with a colour other than black, so any pixel that outlived the empty size would be
      // seen at the end.
      fb.fill(0x00123456);
   }
   ASSERT_TRUE(moveWindow(w, 0, 0, 0, 3));
   EXPECT_EQ(lockFramebuffer(w).getWidth(), 0);
   ASSERT_TRUE(moveWindow(w, 0, 0, 2, 2));
   FramebufferLock fb(w);
   ASSERT_EQ(fb.getHeight(), 2);
   EXPECT_EQ(fb.getRow(1)[1], 0u);   // nothing survives an empty size
}

TEST_F(WindowSystemTest, GrabDisplaySeesVisibleWindowsBackToFront) {
   constexpr U32 Red = 0x00FF0000, Green = 0x0000FF00, Blue = 0x000000FF;
   // A covers 10 to 30 in both directions and B covers 15 to 35. The child starts at 10 + 15 = 25
   // and would reach 35, but is cut off at A's edge, 30.
   WindowHandle a = make("A", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 20, 20);
   WindowHandle b = make("B", nullptr, WS_OVERLAPPEDWINDOW, 15, 15, 20, 20);   // hidden, on top
   WindowHandle child = make("A child", nullptr, WS_CHILD | WS_VISIBLE, 15, 15, 10, 10, a);
   // Each lock is a temporary that ends with its statement, so none is still held when the display
   // is grabbed.
   lockFramebuffer(a).fill(Red);
   lockFramebuffer(b).fill(Green);
   lockFramebuffer(child).fill(Blue);

   S32 dw, dh;
   getDisplaySize(dw, dh);
   // Prefilled with a value that is neither black nor a colour used here, so a pixel the grab
   // failed to write would stand out.
   std::vector<U32> screen(static_cast<size_t>(dw) * dh, 0xDEADBEEF);
   auto at = [&](S32 x, S32 y) { return screen[static_cast<size_t>(y) * dw + x]; };

   ASSERT_TRUE(grabDisplay(screen.data(), dw * 4, 0, 0, dw, dh));
   EXPECT_EQ(at(5, 5), 0u);         // background
   EXPECT_EQ(at(12, 12), Red);
   EXPECT_EQ(at(20, 20), Red);      // B is hidden
   EXPECT_EQ(at(26, 26), Blue);     // the child, at 10+15
   EXPECT_EQ(at(31, 31), 0u);       // the child is clipped to A (10..30)
   EXPECT_EQ(at(40, 40), 0u);

   showWindow(b, SW_SHOW);
   ASSERT_TRUE(grabDisplay(screen.data(), dw * 4, 0, 0, dw, dh));
   EXPECT_EQ(at(12, 12), Red);
   EXPECT_EQ(at(20, 20), Green);    // B on top now
   EXPECT_EQ(at(26, 26), Green);    // covers A's child too
   EXPECT_EQ(at(34, 34), Green);

   // Raising A brings it and its child over B.
   setForegroundWindow(a);
   ASSERT_TRUE(grabDisplay(screen.data(), dw * 4, 0, 0, dw, dh));
   EXPECT_EQ(at(20, 20), Red);
   EXPECT_EQ(at(26, 26), Blue);
   // This point lies outside A but inside B, so B still shows there.
   EXPECT_EQ(at(32, 32), Green);

   // A grab reaching off the display is black there, and shifted by its origin.
   constexpr U32 Yellow = 0x00FFFF00;
   WindowHandle corner = make("corner", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 10, 4, 4);
   lockFramebuffer(corner).fill(Yellow);
   std::vector<U32> part(8 * 4, 0xDEADBEEF);
   // The grab starts at x = -4, so columns 0 to 3 lie off the display and columns 4 to 7 show
   // display x 0 to 3. The last pixel checked is therefore display (3, 13), the far corner of the
   // yellow window.
   ASSERT_TRUE(grabDisplay(part.data(), 8 * 4, -4, 10, 8, 4));
   EXPECT_EQ(part[0], 0u);        // left of the display
   EXPECT_EQ(part[3], 0u);
   EXPECT_EQ(part[4], Yellow);    // display (0, 10)
   EXPECT_EQ(part[3 * 8 + 7], Yellow);

   // A window's own picture ignores what covers it; beyond its size it is black.
   std::vector<U32> own(32 * 32, 0xDEADBEEF);
   // Puts B over A on the display, so the picture of A alone has something to ignore. Coordinates
   // in it are relative to A, which places the child at 15 and not at 25.
   setForegroundWindow(b);
   ASSERT_TRUE(grabWindow(a, own.data(), 32 * 4, 32, 32));
   EXPECT_EQ(own[0], Red);
   EXPECT_EQ(own[16 * 32 + 16], Blue);
   EXPECT_EQ(own[5 * 32 + 19], Red);
   EXPECT_EQ(own[5 * 32 + 25], 0u);
   EXPECT_EQ(own[25 * 32 + 25], 0u);   // outside A (20 x 20), and outside the child's clip

   LogCapture cap;
   EXPECT_FALSE(grabDisplay(nullptr, 4, 0, 0, 1, 1));
   // A row of one pixel needs 4 bytes, so a pitch of 2 is refused.
   EXPECT_FALSE(grabDisplay(screen.data(), 2, 0, 0, 1, 1));
   EXPECT_FALSE(grabWindow(999999, own.data(), 32 * 4, 32, 32));
   // Three calls are refused, but just two errors are logged.
   EXPECT_EQ(cap.count(Con::Error), 2u);
}

TEST_F(WindowSystemTest, GrabWhileAnotherThreadDraws) {
   WindowHandle w = make("busy", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 32, 32);
   std::atomic<bool> stop{false};
   std::thread painter([&] {
      U32 c = 0;
      while (!stop.load()) {
         FramebufferLock fb(w);
         // Each pass paints the whole window in a new colour under one lock, so a grab that mixed
         // two passes would show two colours.
         fb.fill(++c & 0x00FFFFFF);
      }
   });
   std::vector<U32> screen(32 * 32);
   for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(grabDisplay(screen.data(), 32 * 4, 0, 0, 32, 32));
      // A frame is taken whole: every pixel of one grab has the same colour.
      for (U32 p : screen)
         ASSERT_EQ(p, screen[0]);
      // Changes the height between 32 and 33 while the painter runs: i = 50 gives 33, i = 100
      // gives 32 again. The grab covers 32 rows, so the new row, black until painted, stays out of
      // the comparison.
      if (i % 50 == 0)
         moveWindow(w, 0, 0, 32, 32 + (i / 50) % 2);
   }
   stop.store(true);
   painter.join();
}
