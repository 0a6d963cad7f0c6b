// The listener against the simulated remote: the script callbacks in order and only at a frame,
// rotation held back while the orientation is stale, the remote's state changes turned into its
// commands, the console functions, and stopping while no remote is found. The steps of a
// recording are timed by the platform's test clock and released one at a time.
#include "source/wiimote/wiimoteListener.h"

#include "sdk/wiimote/wiimoteSimulation.h"

#include "platform/platform.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace WiimoteChange;

// A text that does not parse fails the test through EXPECT, but an empty recording is still
// returned, so the caller goes on without touching an empty optional.
WiimoteRecording recordingOf(const std::string& text) {
   std::string error;
   std::optional<WiimoteRecording> rec = WiimoteRecording::parse(text, "test.rec", error);
   EXPECT_TRUE(rec.has_value()) << error;
   return rec ? *rec : WiimoteRecording{};
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
   return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Two threads take part in these tests: the listener's own thread polls the simulated remote and
// queues the script callbacks, and the test's thread runs them when it processes the main thread
// queue. The usual order is start(), then advanceTo() to release one step, then pumpUntil() to see
// what the scripts got from it.
class WiimoteListenerThreaded : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      // The clock stands at 0 before a listener is started, so a step marked 100 waits until the
      // test sets the clock to 100, while a step marked 0 is due at once.
      Platform::installTestClock(0);
      // Calls an earlier test left in the queue belong to it, not to this one.
      Platform::processMainThreadQueue();
      // The process-wide listener: the one the console functions read.
      listener = WiimoteListener::get();
   }
   // The listener goes first, so that its thread cannot queue another call after the queue has
   // been emptied. The test clock is removed only when no listener is left that plays a recording
   // by it.
   void TearDown() override {
      WiimoteListener::destroy();
      Platform::processMainThreadQueue();
      Platform::removeTestClock();
      EngineTest::TearDown();
   }

   // Starts the listener on `recording` and waits until the remote is connected and settled: its
   // first reading taken (the callback chose the report type) and its LEDs set.
   void start(const std::string& recording) {
      // The simulation has to be in place before the thread starts, because the thread connects to
      // whatever remote the listener has by then. A failed ASSERT in this helper leaves only the
      // helper; the test's body still goes on.
      sim = listener->useSimulation(recordingOf(recording));
      listener->startThread();
      ASSERT_TRUE(listener->isThreadRunning());
      ASSERT_TRUE(waitFor([&] {
         std::vector<std::string> calls = sim->calls();
         return contains(calls, "setReportType 0x33") && contains(calls, "setLEDs 1");
      }));
   }
   // Moves the test clock to `ms` and waits until `steps` steps were played.
   void advanceTo(U32 ms, size_t steps) {
      // The time is set before the wake, so that a woken player finds the new time and not the old
      // one. A played step has only left the simulation; the listener may not have handled it yet,
      // which is why the tests wait again for its effect.
      Platform::setTestClock(ms);
      sim->wake();
      ASSERT_TRUE(waitFor([&] { return sim->stepsPlayed() >= steps; })) << "played " << sim->stepsPlayed();
   }
   // Runs the main thread's queued calls, as frames do, until `cond` holds.
   bool pumpUntil(const std::function<bool()>& cond) {
      // The queue is run before each look at `cond`, so callbacks queued by then already count in
      // the same round.
      return waitFor([&] {
         Platform::processMainThreadQueue();
         return cond();
      });
   }
   static std::string var(const char* name) { return Con::getVariable(name); }
   static std::string eval(const char* code) { return Con::evaluate(code, false, "test.cs"); }

   // Not owned by the fixture: the process-wide listener is deleted through
   // WiimoteListener::destroy().
   WiimoteListener* listener = nullptr;
   // Null until a test calls useSimulation(). Shared ownership keeps the recorded calls readable
   // after the listener has stopped.
   std::shared_ptr<WiimoteSimulation> sim;
};

// Appends one word per callback: A pressed and then released gives "1A 0A ". Running the script
// again empties the log.
const char* KeyLogScript = "$keys = \"\";\n"
                           "function WiimoteKey(%down, %name) { $keys = $keys @ %down @ %name @ \" \"; }\n";

} // namespace

// The step at 600 names the buttons in the reverse of the expected order, so the callbacks can
// only match if they follow the listener's table and not the recording's text.
TEST_F(WiimoteListenerThreaded, KeysArriveInTableOrderOnePressOrReleaseEach) {
   run(KeyLogScript);
   start("100 buttons=A\n"
         "200 buttons=A+B\n"
         "300 buttons=none\n"
         "400 buttons=UP+HOME\n"
         "500 buttons=none\n"
         "600 buttons=HOME+MINUS+PLUS+TWO+ONE+B+A+RIGHT+LEFT+DOWN+UP\n"
         "700 buttons=none\n");
   struct Step {
      U32 timeMs;
      const char* keys;   // what this step adds
   };
   const Step steps[] = {
      {100, "1A "},
      {200, "1B "},
      {300, "0A 0B "},   // both released in one refresh: table order
      {400, "1UP 1HOME "},
      {500, "0UP 0HOME "},
      {600, "1UP 1DOWN 1LEFT 1RIGHT 1A 1B 1ONE 1TWO 1PLUS 1MINUS 1HOME "},
      {700, "0UP 0DOWN 0LEFT 0RIGHT 0A 0B 0ONE 0TWO 0PLUS 0MINUS 0HOME "},
   };
   // $keys is not cleared between steps, so each comparison covers the whole history: after 300 it
   // is "1A 1B 0A 0B ". A callback that came twice or too late would spoil the next comparison
   // too.
   std::string expected;
   size_t n = 0;
   for (const Step& s : steps) {
      SCOPED_TRACE(s.timeMs);
      // The second argument is the count of steps played so far, not a time. The next step is
      // released only after this one's keys were looked for, which keeps the changes of two steps
      // out of one refresh.
      advanceTo(s.timeMs, ++n);
      expected += s.keys;
      EXPECT_TRUE(pumpUntil([&] { return var("$keys") == expected; })) << var("$keys");
   }
}

TEST_F(WiimoteListenerThreaded, CallbacksRunOnlyWhenTheMainThreadRunsAFrame) {
   run(KeyLogScript);
   start("100 buttons=A\n200 buttons=none\n");
   advanceTo(100, 1);
   // The press is handed over, but nothing ran it yet.
   ASSERT_TRUE(waitFor([&] { return listener->getReportedButtons() == WiimoteButtons::A; }));
   // The wait above uses waitFor() and not pumpUntil() on purpose: pumping would run the callback
   // and hide that the listener's thread itself leaves the script variable alone.
   EXPECT_EQ(var("$keys"), "");
   EXPECT_GE(Platform::processMainThreadQueue(), 1u);
   EXPECT_EQ(var("$keys"), "1A ");

   advanceTo(200, 2);
   ASSERT_TRUE(waitFor([&] { return listener->getReportedButtons() == 0; }));
   EXPECT_EQ(var("$keys"), "1A ");
   Platform::processMainThreadQueue();
   EXPECT_EQ(var("$keys"), "1A 0A ");
}

TEST_F(WiimoteListenerThreaded, RotationIsHeldBackWhileTheOrientationIsTooOld) {
   run("$log = \"\";\n"
       "function WiimoteRotation(%p, %r) { $log = $log @ \"R\" @ %p @ \",\" @ %r @ \" \"; }\n"
       "function WiimoteAcceleration(%x, %y, %z) {\n"
       "   $lastAcc = %x @ \",\" @ %y @ \",\" @ %z;\n"
       "   $log = $log @ \"A\" @ $lastAcc @ \" \";\n"
       "}\n");
   start("100 accel=0,0,2 pitch=-12.5 roll=37.9\n"
         "200 accel=0,0,2.1 age=10\n"
         "300 accel=0,0,2.2 age=11\n"
         "400 accel=0,0,2.3\n"
         "500 accel=0,0,2.4 roll=-37.9\n"
         "600 accel=0,0,1\n");
   // The reading at rest must be in the log before the first step is released, because the check
   // at the end expects the log to begin with it.
   ASSERT_TRUE(pumpUntil([&] { return var("$lastAcc") == "0,0,0"; }));
   struct Step {
      U32 timeMs;
      const char* accel;
      const char* log;   // what the step's refresh adds
      S32 roll, pitch;   // getRollValue(), getPitchValue() afterwards
   };
   const Step steps[] = {
      {100, "0,0,2", "R-12,37 A0,0,2 ", 37, -12},
      {200, "0,0,2.1", "R-12,37 A0,0,2.1 ", 37, -12},   // 10 readings old: still reported
      {300, "0,0,2.2", "A0,0,2.2 ", 37, -12},           // 11: too old
      {400, "0,0,2.3", "A0,0,2.3 ", 37, -12},           // moving on: older still
      {500, "0,0,2.4", "R-12,-37 A0,0,2.4 ", -37, -12},  // recorded afresh; -37.9 truncates to -37
      {600, "0,0,1", "R0,0 A0,0,1 ", 0, 0},             // at rest, face up
   };
   std::string expected;
   size_t n = 0;
   for (const Step& s : steps) {
      SCOPED_TRACE(s.timeMs);
      advanceTo(s.timeMs, ++n);
      // Each step has an acceleration of its own, so $lastAcc tells which step has arrived.
      // Rotation is called before acceleration within a refresh, so by then the step's rotation,
      // if there is one, is in the log as well.
      ASSERT_TRUE(pumpUntil([&] { return var("$lastAcc") == s.accel; })) << var("$lastAcc");
      expected += s.log;
      // The getters keep the last reported angles while rotation is held back: at 300 they still
      // give 37 and -12.
      EXPECT_EQ(eval("return getRollValue();"), std::to_string(s.roll));
      EXPECT_EQ(eval("return getPitchValue();"), std::to_string(s.pitch));
   }
   // The connection's own first refresh(es) come before the steps: the remote at rest, untilted.
   std::string log = var("$log");
   const std::string connectEntry = "R0,0 A0,0,0 ";
   size_t skip = 0;
   // The number of refreshes at connection is not fixed, so whole entries are skipped from the
   // front: one entry is 12 characters, two make `skip` 24. The loop stops at "R-12,37", and the
   // "R0,0" of the last step is not reached.
   while (log.compare(skip, connectEntry.size(), connectEntry) == 0)
      skip += connectEntry.size();
   EXPECT_GE(skip, connectEntry.size());
   // The complete log is compared, so a rotation reported during the stale steps would show even
   // though the getters' values would look the same.
   EXPECT_EQ(log.substr(skip), expected);
}

// A button's state is followed without a WiimoteKey function to tell. The function is defined
// between press and release, so the script hears only the release.
TEST_F(WiimoteListenerThreaded, ButtonsAreTrackedWhetherOrNotScriptsListen) {
   start("100 buttons=A\n200 buttons=none\n");
   LogCapture cap;
   advanceTo(100, 1);
   ASSERT_TRUE(waitFor([&] { return listener->getReportedButtons() == WiimoteButtons::A; }));
   Platform::processMainThreadQueue();   // no WiimoteKey, no WiimoteAcceleration: nothing runs
   EXPECT_EQ(cap.count(Con::Error), 0u) << cap.text();

   // "0A " alone shows two things: the earlier press is not delivered late, and the release is
   // still recognised as a change from the tracked state.
   run(KeyLogScript);
   advanceTo(200, 2);
   EXPECT_TRUE(pumpUntil([&] { return var("$keys") == "0A "; })) << var("$keys");
   EXPECT_EQ(cap.count(Con::Error), 0u) << cap.text();
}

// Each row hands onStateChange() a set of change flags and a state, and expects the exact commands
// sent to the remote, in order.
TEST_F(WiimoteListenerThreaded, StateChangesBecomeTheRemoteCommands) {
   // The remote is connected without the polling thread, and the callback is called directly.
   sim = listener->useSimulation(WiimoteRecording{});
   // A reference to the listener's own remote, so the commands sent through it are recorded by
   // `sim`.
   wiimote& remote = listener->getRemote();
   ASSERT_TRUE(remote.connect());

   WiimoteState plain;
   WiimoteState nunchuk;
   nunchuk.extension = WiimoteExtension::Nunchuk;
   WiimoteState board;
   board.balanceBoard = true;
   WiimoteState mpPresent;
   mpPresent.motionPlus.detected = true;
   // Copied from mpPresent, so `detected` stays true: the MotionPlus is there, but a nunchuk
   // occupies the extension.
   WiimoteState mpBehindNunchuk = mpPresent;
   mpBehindNunchuk.extension = WiimoteExtension::Nunchuk;
   WiimoteState mpEnabled = mpPresent;
   mpEnabled.motionPlus.enabled = true;
   // An enabled MotionPlus is itself the remote's extension in these states.
   mpEnabled.extension = WiimoteExtension::MotionPlus;

   // `changed` is a mask of WiimoteChange flags and may hold several at once; `calls` is empty
   // where the listener must send nothing.
   struct Case {
      const char* name;
      U32 changed;
      WiimoteState state;
      std::vector<std::string> calls;
   };
   // The cases expect 0x33 when no extension is to be read and 0x37 when one is.
   const std::string ir = "setReportType 0x33", irExt = "setReportType 0x37";
   // Connected is handled apart from the extension flags, so Connected with NunchukConnected sets
   // the report type twice. Among the extension flags only one is acted on: MotionPlusDetected
   // wins over NunchukConnected and ExtensionDisconnected. For these the flag decides the report
   // type, not the state: ClassicConnected gives 0x37 even with the plain state.
   const Case cases[] = {
      {"connected, nothing plugged in", Connected, plain, {ir}},
      {"connected with a nunchuk", Connected, nunchuk, {irExt}},
      {"connected with an enabled MotionPlus", Connected, mpEnabled, {irExt}},
      {"a Balance Board connected", Connected | BalanceConnected, board, {}},
      {"MotionPlus found, nothing else plugged in", MotionPlusDetected, mpPresent, {"enableMotionPlus"}},
      {"MotionPlus found behind a nunchuk", MotionPlusDetected, mpBehindNunchuk, {}},
      {"extension into an enabled MotionPlus", MotionPlusExtensionConnected, mpEnabled, {"disableMotionPlus"}},
      {"extension into a MotionPlus not enabled", MotionPlusExtensionConnected, mpBehindNunchuk, {}},
      {"extension out of a present MotionPlus", MotionPlusExtensionDisconnected, mpPresent, {"enableMotionPlus"}},
      {"extension out, no MotionPlus left", MotionPlusExtensionDisconnected, plain, {}},
      {"nunchuk connected", NunchukConnected, nunchuk, {irExt}},
      {"classic controller connected", ClassicConnected, plain, {irExt}},
      {"MotionPlus enabled", MotionPlusEnabled, mpEnabled, {irExt}},
      {"Balance Board data", BalanceConnected, board, {}},
      {"extension disconnected", ExtensionDisconnected, plain, {ir}},
      {"Balance Board's extension disconnected", ExtensionDisconnected, board, {ir}},
      {"connected and a nunchuk at once", Connected | NunchukConnected, nunchuk, {irExt, irExt}},
      {"only the first extension change counts", MotionPlusDetected | NunchukConnected | ExtensionDisconnected,
       mpPresent, {"enableMotionPlus"}},
      {"into the MotionPlus, and something out", MotionPlusExtensionConnected | ExtensionDisconnected, mpEnabled,
       {"disableMotionPlus"}},
      {"readings only", ButtonsChanged | AccelChanged | OrientationChanged | BatteryChanged | LedsChanged, plain, {}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Clearing first drops the commands of the row before, and in the first round those of the
      // connect.
      sim->clearCalls();
      listener->onStateChange(remote, c.changed, c.state);
      // No waiting is needed, since the callback ran on this thread and has returned.
      EXPECT_EQ(sim->calls(), c.calls);
   }
   // There is no polling thread here to end the connection, so the test does it.
   remote.disconnect();
}

TEST_F(WiimoteListenerThreaded, ExtensionEventsOfARunningRemoteKeepItsReportTypeRight) {
   start("100 extension=nunchuk\n"
         "200 extension=none\n"
         "300 motionplus=present\n"
         "400 motionplus-extension=nunchuk\n");
   // start() has already waited for the connect's report type and LEDs, so from here on the list
   // holds only what the steps cause.
   sim->clearCalls();
   struct Step {
      U32 timeMs;
      std::vector<std::string> calls;   // the calls so far
   };
   const Step steps[] = {
      {100, {"setReportType 0x37"}},
      {200, {"setReportType 0x37", "setReportType 0x33"}},
      // Found, enabled by the listener, and then the remote reports it enabled.
      {300, {"setReportType 0x37", "setReportType 0x33", "enableMotionPlus", "setReportType 0x37"}},
      // A nunchuk into its port: disabled, so the nunchuk's own readings come through.
      {400,
       {"setReportType 0x37", "setReportType 0x33", "enableMotionPlus", "setReportType 0x37", "disableMotionPlus",
        "setReportType 0x37"}},
   };
   size_t n = 0;
   for (const Step& s : steps) {
      SCOPED_TRACE(s.timeMs);
      advanceTo(s.timeMs, ++n);
      // Commands are sent from the listener's thread, so waiting is enough and the main thread's
      // queue need not run. The list grows over the steps, which also checks that nothing extra
      // was sent in between.
      EXPECT_TRUE(waitFor([&] { return sim->calls() == s.calls; }));
   }
   EXPECT_EQ(sim->calls(), steps[3].calls);
}

// Each axis gives the newest reading minus the one before, with small differences reported as 0.
// At 300, x moves by 0.05 and y by -0.05, which both count as 0, while z moves by 0.25 and is
// kept.
TEST_F(WiimoteListenerThreaded, ShakeIsTheChangeBetweenTheLastTwoReadings) {
   run("function WiimoteAcceleration(%x, %y, %z) { $lastAcc = %x @ \",\" @ %y @ \",\" @ %z; }\n");
   start("100 accel=0,0,1\n200 accel=0.5,0,1\n300 accel=0.55,-0.05,1.25\n");
   struct Step {
      U32 timeMs;
      const char* accel;
      F32 x, y, z;
   };
   const Step steps[] = {
      {100, "0,0,1", 0, 0, 1},   // from the connect's 0,0,0
      {200, "0.5,0,1", 0.5f, 0, 0},
      {300, "0.55,-0.05,1.25", 0, 0, 0.25f},   // 0.05 is below the noise
   };
   size_t n = 0;
   for (const Step& s : steps) {
      SCOPED_TRACE(s.timeMs);
      advanceTo(s.timeMs, ++n);
      // The callback shows that this step's reading was taken. The next step is released only
      // after the three values are read, so they still belong to this pair of readings.
      ASSERT_TRUE(pumpUntil([&] { return var("$lastAcc") == s.accel; })) << var("$lastAcc");
      EXPECT_NEAR(dAtof(eval("return getAccXValue();").c_str()), s.x, 1e-5);
      EXPECT_NEAR(dAtof(eval("return getAccYValue();").c_str()), s.y, 1e-5);
      EXPECT_NEAR(dAtof(eval("return getAccZValue();").c_str()), s.z, 1e-5);
   }
}

TEST_F(WiimoteListenerThreaded, ReCalibrateActsOnlyWithAnEnabledMotionPlus) {
   start("100 motionplus=present\n");
   // No step has been played, so no MotionPlus is known and the call must send nothing.
   eval("reCalibrate();");
   EXPECT_FALSE(contains(sim->calls(), "calibrateAtRest"));
   advanceTo(100, 1);
   // The listener enables what it found; the remote then says so.
   ASSERT_TRUE(waitFor([&] { return contains(sim->calls(), "setReportType 0x37"); }));
   // The function is called anew in each round, because the report type command can be visible
   // before reCalibrate() finds the MotionPlus enabled.
   ASSERT_TRUE(waitFor([&] {
      eval("reCalibrate();");
      return contains(sim->calls(), "calibrateAtRest");
   }));
}

TEST_F(WiimoteListenerThreaded, StoppingWhileNoRemoteIsFoundReturnsPromptly) {
   for (bool bluetooth : {false, true}) {
      SCOPED_TRACE(bluetooth ? "Bluetooth" : "simulated remote that never answers");
      // A listener of the test's own and not the process-wide one, so that it can be deleted on
      // another thread below.
      auto l = std::make_unique<WiimoteListener>();
      std::shared_ptr<WiimoteSimulation> s;
      if (!bluetooth)
         s = l->useSimulation(recordingOf("connect-failures=-1\n"));
      LogCapture cap;
      l->startThread();
      ASSERT_TRUE(waitFor([&] { return cap.contains("Wii remote listener: no remote connected ("); }));
      if (s) {
         // Two attempts, a pause between them, and the failure said once.
         ASSERT_TRUE(waitFor([&] { return s->connectAttempts() >= 2; }));
         // The attempts go on, but the message must not be repeated with each of them: after at
         // least two attempts one line is expected.
         size_t said = 0;
         for (const std::string& line : cap.lines())
            said += line.find("no remote connected") != std::string::npos;
         EXPECT_EQ(said, 1u);
      }
      // Deleting the listener also stops its thread. It happens on another thread so that the wait
      // can be limited: taking longer than ten seconds fails the assertion. The future is declared
      // after `l` and so destroyed before it, and its destructor waits for the task that uses `l`.
      auto stopped = std::async(std::launch::async, [&l] { l.reset(); });
      ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_TRUE(cap.contains("Wii remote listener: stopped."));
   }
}

// stopThread() returns only after the thread has ended and the remote is disconnected, so the
// results are read without waiting. The step at 100 is never played, as the clock stays at 0.
TEST_F(WiimoteListenerThreaded, StoppingAConnectedListenerDisconnectsTheRemote) {
   start("100 buttons=A\n");
   listener->stopThread();
   EXPECT_FALSE(listener->isThreadRunning());
   EXPECT_FALSE(sim->isConnected());
   EXPECT_EQ(sim->calls().back(), "disconnect");
   listener->stopThread();   // again: nothing left to do
}

// Here the listener loads the recording itself from the preference, so the fixture's `sim` stays
// null. A file it cannot use leaves the thread unstarted with one error line.
TEST_F(WiimoteListenerThreaded, SimulationPreferenceNamesTheRecording) {
   std::string dir = makeTempDir();
   writeFile(dir + "/bad.txt", "100 buttons=Q\n");
   // The step is marked 0 and the clock stands at 0, so the press comes without advanceTo().
   writeFile(dir + "/good.txt", "# press A\n0 buttons=A\n");
   run(KeyLogScript);

   struct Case {
      std::string file;
      std::string message;
   };
   const Case refused[] = {
      {dir + "/bad.txt", "Wii remote listener: " + dir + "/bad.txt:1: unknown button \"Q\"; the listener is not started."},
      {dir + "/none.txt", "Wii remote listener: " + dir + "/none.txt: cannot be read; the listener is not started."},
   };
   for (const Case& c : refused) {
      SCOPED_TRACE(c.file);
      Con::setVariable("$pref::Wiimote::Simulation", c.file.c_str());
      // A capture for each case, so that the count of one entry covers this attempt alone.
      LogCapture cap;
      listener->startThread();
      EXPECT_FALSE(listener->isThreadRunning());
      ASSERT_EQ(cap.entries().size(), 1u) << cap.text();
      EXPECT_EQ(cap.entries()[0].level, Con::Error);
      EXPECT_EQ(cap.entries()[0].text, c.message);
   }

   // The same listener is used again: a refused start must not keep a later one from working.
   Con::setVariable("$pref::Wiimote::Simulation", (dir + "/good.txt").c_str());
   LogCapture cap;
   listener->startThread();
   EXPECT_TRUE(listener->isThreadRunning());
   EXPECT_TRUE(cap.contains("Wii remote listener: started (simulated remote \"" + dir + "/good.txt\")."));
   EXPECT_TRUE(pumpUntil([&] { return var("$keys") == "1A "; })) << var("$keys");

   // A second start leaves the running thread as it is and only logs a line.
   listener->startThread();
   EXPECT_TRUE(cap.contains("Wii remote listener: the thread is running already."));
   Con::setVariable("$pref::Wiimote::Simulation", "");
}

// These tests start no thread and need no test clock. The console functions use the process-wide
// listener, so it is destroyed after each test and the next one begins with the initial state.
class WiimoteListenerConsole : public EngineTest {
protected:
   void TearDown() override {
      WiimoteListener::destroy();
      EngineTest::TearDown();
   }
};

TEST_F(WiimoteListenerConsole, FunctionsReadTheInitialStateWithoutStartingTheThread) {
   struct Case {
      const char* call;
      const char* result;
   };
   const Case cases[] = {
      {"getRollValue()", "0"},  {"getPitchValue()", "0"}, {"getAccXValue()", "0"},
      {"getAccYValue()", "0"},  {"getAccZValue()", "0"},  {"reCalibrate()", ""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      LogCapture cap;
      EXPECT_EQ(std::string(Con::evaluate((std::string("return ") + c.call + ";").c_str(), false, "test.cs")),
                c.result);
      EXPECT_EQ(cap.count(Con::Warning) + cap.count(Con::Error), 0u) << cap.text();
   }
   // get() would make a listener if none existed; either way, reading the values must have neither
   // started a thread nor connected a remote.
   EXPECT_FALSE(WiimoteListener::get()->isThreadRunning());
   EXPECT_FALSE(WiimoteListener::get()->getRemote().isConnected());
}

// A call with an argument is refused: the result is empty, where a proper getRollValue() gives
// "0", and the warning names the function with its empty parentheses.
TEST_F(WiimoteListenerConsole, FunctionsTakeNoArguments) {
   for (const char* name : {"getRollValue", "getPitchValue", "getAccXValue", "getAccYValue", "getAccZValue",
                            "reCalibrate"}) {
      SCOPED_TRACE(name);
      LogCapture cap;
      std::string code = std::string("return ") + name + "(1);";
      EXPECT_EQ(std::string(Con::evaluate(code.c_str(), false, "test.cs")), "");
      EXPECT_TRUE(cap.contains(std::string(name) + "()")) << cap.text();
      EXPECT_GE(cap.count(Con::Warning), 1u);
   }
}

TEST_F(WiimoteListenerConsole, GetMakesOneListenerUntilDestroyed) {
   WiimoteListener* first = WiimoteListener::get();
   EXPECT_EQ(WiimoteListener::get(), first);
   WiimoteListener::destroy();
   WiimoteListener::destroy();   // twice is harmless
   // Not compared with `first`, because a new object may be placed at the address of the deleted
   // one.
   WiimoteListener* second = WiimoteListener::get();
   EXPECT_NE(second, nullptr);
   EXPECT_FALSE(second->isThreadRunning());
}
