// The remote against the simulated one: connection failures, what each reading changes, the
// changed callback on the library's thread, the MotionPlus commands, waiting and disconnecting.
// Steps are timed by a clock of the test's, moved one step at a time, so nothing races.
#include "sdk/wiimote/wiimote.h"
#include "sdk/wiimote/wiimoteSimulation.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace WiimoteChange;

// A text that does not parse fails the test with the parser's own error, and the helper then
// returns an empty recording, so the caller carries on without reading an empty optional.
WiimoteRecording recordingOf(const std::string& text) {
   std::string error;
   std::optional<WiimoteRecording> rec = WiimoteRecording::parse(text, "test.rec", error);
   EXPECT_TRUE(rec.has_value()) << error;
   return rec ? *rec : WiimoteRecording{};
}

// A remote on a simulation whose steps move only when the test moves the clock.
class WiimoteThreaded : public ::testing::Test {
protected:
   // Must come before connect(), as the recording decides how connecting goes. The simulation is
   // kept in `sim`, through which a test moves time on and reads the calls that arrived.
   void play(const std::string& text) {
      sim = remote.useSimulation(recordingOf(text));
      // The test wakes the simulation itself, so it never needs to look at the clock on its own.
      sim->setClock([this] { return clock.load(); }, 60000);
   }
   // Moves the clock to `ms` and waits until the simulation has played `steps` steps.
   void playUntil(uint32_t ms, size_t steps) {
      // Store first, wake second: a simulation woken before the store could read the old time and
      // go back to waiting.
      clock.store(ms);
      sim->wake();
      // The count runs from the start of the connection, not from the last call, so callers pass a
      // running total. A failed ASSERT here leaves only this helper; the test itself goes on.
      ASSERT_TRUE(waitFor([&] { return sim->stepsPlayed() >= steps; })) << "played " << sim->stepsPlayed();
   }
   // Refreshes until `flags` were all reported; returns everything reported meanwhile.
   uint32_t refreshUntil(uint32_t flags) {
      // A refresh reports a change once, so bits that arrive in separate refreshes have to be
      // gathered here or they would be lost.
      uint32_t seen = 0;
      EXPECT_TRUE(waitFor([&] {
         seen |= remote.refreshState();
         return (seen & flags) == flags;
      })) << std::hex << "seen 0x" << seen;
      // Callers compare this with exactly the flags they asked for, which also proves that nothing
      // else was reported on the way.
      return seen;
   }
   bool callsContain(const std::string& call) const {
      for (const std::string& c : sim->calls())
         if (c == call)
            return true;
      return false;
   }

   // Atomic because the test stores it while the simulation may be reading it on another thread.
   // It is declared before `remote` and so destroyed after it: the clock function reads this
   // member through `this`.
   std::atomic<uint32_t> clock{0};
   wiimote remote;
   std::shared_ptr<WiimoteSimulation> sim;
};

} // namespace

TEST(Wiimote, UnconnectedRemoteRefusesCommandsAndKeepsItsInitialState) {
   // No simulation and no connect() here: each command has to return false by itself, and the
   // state has to hold its starting values.
   wiimote remote;
   EXPECT_FALSE(remote.isConnected());
   EXPECT_FALSE(remote.setLEDs(1));
   EXPECT_FALSE(remote.setReportType(WiimoteReportType::ButtonsAccelIr));
   EXPECT_FALSE(remote.enableMotionPlus());
   EXPECT_FALSE(remote.disableMotionPlus());
   EXPECT_FALSE(remote.calibrateAtRest());
   EXPECT_EQ(remote.refreshState(), NoChange);
   EXPECT_FALSE(remote.waitForStateChange(1));
   EXPECT_EQ(remote.button.bits, 0);
   EXPECT_EQ(remote.acceleration.orientation.roll, 0.0f);
   EXPECT_EQ(remote.acceleration.orientation.pitch, 0.0f);
   EXPECT_EQ(remote.reportType, 0);
   remote.disconnect();   // nothing to do, and no harm
}

TEST_F(WiimoteThreaded, ConnectFailuresFromTheRecordingAndFromACall) {
   // The recording makes the first two attempts fail and the third succeed. The attempt count
   // includes the failures, hence 3 below.
   play("connect-failures=2\n");
   EXPECT_FALSE(remote.connect());
   EXPECT_EQ(remote.lastError(), "simulated connection failure");
   EXPECT_FALSE(remote.connect());
   EXPECT_FALSE(remote.isConnected());
   EXPECT_TRUE(remote.connect());
   EXPECT_TRUE(remote.isConnected());
   // A successful connect clears the error left by the failed attempt before it.
   EXPECT_EQ(remote.lastError(), "");
   EXPECT_EQ(sim->connectAttempts(), 3);
   remote.disconnect();

   // -1 is no count that runs out: the attempts keep failing, three in a row here, until 0 lets
   // the next one through.
   sim->setConnectFailures(-1);
   for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(remote.connect());
   sim->setConnectFailures(0);
   EXPECT_TRUE(remote.connect());
   remote.disconnect();
   // The log keeps one entry for each attempt, failed or not, in order: two failures from the
   // recording, then three from the call.
   EXPECT_EQ(sim->calls(), (std::vector<std::string>{"connect failed", "connect failed", "connect", "disconnect",
                                                      "connect failed", "connect failed", "connect failed",
                                                      "connect", "disconnect"}));
}

TEST_F(WiimoteThreaded, EachReadingReportsWhatItChanged) {
   // Each line is one step, and its first number is the time in milliseconds at which it falls
   // due.
   play("10 buttons=A\n"
        "20 accel=0,0,1\n"
        "30 accel=0,0,2\n"
        "40 battery=50\n"
        "50 extension=nunchuk\n"
        "60 extension=classic\n"
        "70 extension=none\n"
        "80 pitch=10 roll=-20\n"
        "90 buttons=A battery=50\n"
        "100 buttons=A+B accel=0,0.5,0\n");
   ASSERT_TRUE(remote.connect());
   // Takes the Connected change out of the way, so that the first row below sees only what the
   // step at 10 ms changed.
   EXPECT_EQ(refreshUntil(Connected), uint32_t(Connected));
   EXPECT_TRUE(remote.connected);

   // `changed` is the whole mask the refresh must return, so an extra bit fails a row just as a
   // missing one does.
   struct Case {
      uint32_t timeMs;
      uint32_t changed;
   };
   // The rows follow the recording line by line. A reading of 1 g, as at 20, also measures the
   // orientation, while 2 g at 30 changes the acceleration alone. The step at 80 gives pitch and
   // roll directly, so only the orientation is reported.
   const Case cases[] = {
      {10, ButtonsChanged},
      {20, AccelChanged | OrientationChanged},
      {30, AccelChanged},   // moving: the orientation stays, one reading older
      {40, BatteryChanged},
      {50, NunchukConnected},
      {60, ClassicConnected},
      {70, ExtensionDisconnected},
      {80, OrientationChanged},
      {90, NoChange},   // the same buttons and battery again
      {100, ButtonsChanged | AccelChanged},
   };
   // Counts one step per row. A line added to the recording without a row of its own would put the
   // two out of step.
   size_t step = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.timeMs);
      playUntil(c.timeMs, ++step);
      // One refresh per step: a second would return NoChange, and a skipped one would add its bits
      // to the next row's.
      EXPECT_EQ(remote.refreshState(), c.changed);
      switch (c.timeMs) {
         case 10: EXPECT_EQ(remote.button.bits, WiimoteButtons::A); break;
         case 20:
            EXPECT_EQ(remote.acceleration.z, 1.0f);
            EXPECT_EQ(remote.acceleration.orientation.updateAge, 0u);
            EXPECT_EQ(remote.acceleration.orientation.z, 1.0f);
            break;
         case 30:
            EXPECT_EQ(remote.acceleration.z, 2.0f);
            EXPECT_EQ(remote.acceleration.orientation.updateAge, 1u);
            break;
         case 40: EXPECT_EQ(remote.batteryPercent, 50); break;
         case 50: EXPECT_TRUE(remote.nunchukConnected()); break;
         case 60: EXPECT_TRUE(remote.classicConnected()); break;
         case 70: EXPECT_FALSE(remote.extensionConnected()); break;
         // Setting the orientation directly counts as a fresh measure, so the age that had reached
         // 1 at 30 ms is back at 0.
         case 80:
            EXPECT_EQ(remote.acceleration.orientation.pitch, 10.0f);
            EXPECT_EQ(remote.acceleration.orientation.roll, -20.0f);
            EXPECT_EQ(remote.acceleration.orientation.updateAge, 0u);
            break;
         case 100:
            EXPECT_EQ(remote.button.bits, WiimoteButtons::A | WiimoteButtons::B);
            // 0.5 g is no rest: the orientation is older by one more reading.
            EXPECT_EQ(remote.acceleration.orientation.updateAge, 1u);
            // The pitch is still the 10 degrees from the step at 80 ms; neither the repeat at 90
            // nor the reading at 100 replaced it.
            EXPECT_EQ(remote.acceleration.orientation.pitch, 10.0f);
            break;
      }
   }
}

TEST_F(WiimoteThreaded, OrientationIsMeasuredOnlyAtRest) {
   // Tilted at rest, then shaken eleven times: the orientation keeps its last measure and ages.
   std::string text = "0 accel=0.5,0,0.8660254\n";
   // The readings run from 1.51 to 1.61 g, all well off 1 g and each different from the one
   // before. They share the time 1 ms, so a single move of the clock plays all eleven.
   for (int i = 1; i <= 11; ++i)
      text += "1 accel=" + std::to_string(1.5 + i * 0.01) + ",0,0\n";
   text += "2 accel=0,0.7071068,0.7071068\n";
   play(text);
   ASSERT_TRUE(remote.connect());
   // Twelve steps: the one at rest and the eleven shaken ones.
   playUntil(1, 12);
   // A single refresh covers all twelve steps, so an age of 11 shows that readings are counted as
   // they arrive and not as they are fetched.
   remote.refreshState();
   // A reference into the remote's state, not a copy: the checks after the second refresh see the
   // new values through it.
   const auto& o = remote.acceleration.orientation;
   EXPECT_EQ(o.updateAge, 11u);
   // The reading at rest has x = 0.5 and z = 0.866, a length of 1 g, and a tilt whose sine is 0.5
   // is 30 degrees.
   EXPECT_NEAR(o.roll, 30.0f, 0.01f);
   EXPECT_NEAR(o.pitch, 0.0f, 0.01f);
   EXPECT_NEAR(o.x, 0.5f, 0.0001f);

   playUntil(2, 13);
   // Masked, because this reading changes the acceleration as well and only the orientation bit
   // matters here.
   EXPECT_EQ(remote.refreshState() & OrientationChanged, uint32_t(OrientationChanged));
   EXPECT_EQ(o.updateAge, 0u);
   // y and z are equal at 0.7071, which is half way between the two axes: 45 degrees.
   EXPECT_NEAR(o.pitch, 45.0f, 0.01f);
   EXPECT_NEAR(o.roll, 0.0f, 0.01f);
}

TEST_F(WiimoteThreaded, ChangedCallbackRunsOnTheLibraryThreadForTriggeringChanges) {
   play("10 buttons=A\n20 extension=nunchuk\n30 buttons=none\n40 extension=none\n");
   struct Heard {
      std::thread::id thread;
      uint32_t changed;
      WiimoteExtension extension;
   };
   // Guards `heard`, which the callback fills on the library's thread and the test reads on its
   // own.
   std::mutex heardMutex;
   std::vector<Heard> heard;
   // Set before connecting, so that the Connected change is heard too. The last argument picks the
   // changes that trigger a call; the two button steps are not among them.
   remote.setChangedCallback(
      [&](wiimote& r, uint32_t changed, const WiimoteState& state) {
         EXPECT_EQ(&r, &remote);
         std::lock_guard<std::mutex> lock(heardMutex);
         heard.push_back({std::this_thread::get_id(), changed, state.extension});
      },
      Connected | ExtensionConnected | ExtensionDisconnected);
   ASSERT_TRUE(remote.connect());
   // Plays one step at a time: t = 10, 20, 30, 40 with n = 1, 2, 3, 4.
   for (uint32_t t = 10, n = 1; t <= 40; t += 10, ++n)
      playUntil(t, n);

   std::lock_guard<std::mutex> lock(heardMutex);
   // Four steps and a connect give three calls. Nothing waits for the last call here, so the check
   // relies on a step counting as played only once its callback has returned.
   ASSERT_EQ(heard.size(), 3u);
   EXPECT_EQ(heard[0].changed, uint32_t(Connected));
   EXPECT_EQ(heard[1].changed, uint32_t(NunchukConnected));
   // The test never refreshes, so the extension comes from the state handed to the callback, which
   // already holds the change it reports.
   EXPECT_EQ(heard[1].extension, WiimoteExtension::Nunchuk);
   EXPECT_EQ(heard[2].changed, uint32_t(ExtensionDisconnected));
   EXPECT_EQ(heard[2].extension, WiimoteExtension::None);
   for (const Heard& h : heard)
      EXPECT_NE(h.thread, std::this_thread::get_id());
}

TEST_F(WiimoteThreaded, CommandsReachTheRemoteAndShowInItsState) {
   // An empty recording connects and plays no steps, so what changes after Connected comes from
   // the commands alone.
   play("");
   ASSERT_TRUE(remote.connect());
   refreshUntil(Connected);
   EXPECT_TRUE(remote.setLEDs(5));
   EXPECT_EQ(remote.refreshState(), uint32_t(LedsChanged));
   EXPECT_EQ(remote.leds, 5);
   // The same value again is still sent, as the call log below shows with two entries, but it is
   // not reported as a change.
   EXPECT_TRUE(remote.setLEDs(5));
   EXPECT_EQ(remote.refreshState(), NoChange);
   EXPECT_TRUE(remote.setReportType(WiimoteReportType::ButtonsAccelIrExt));
   EXPECT_TRUE(remote.setReportType(WiimoteReportType::ButtonsAccel, true));
   // Both report types were set before this refresh, so the state shows the later one, 0x31, while
   // the log keeps both.
   remote.refreshState();
   EXPECT_EQ(remote.reportType, 0x31);
   EXPECT_EQ(sim->calls(), (std::vector<std::string>{"connect", "setLEDs 5", "setLEDs 5", "setReportType 0x37",
                                                      "setReportType 0x31 continuous"}));
}

TEST_F(WiimoteThreaded, MotionPlusIsEnabledCalibratedAndGivesWayToItsPortExtension) {
   play("10 motionplus=present\n"
        "20 gyro=5,-3,1\n"
        "30 gyro=6,-3,1\n"
        "40 motionplus-extension=nunchuk\n"
        "50 motionplus=absent\n");
   ASSERT_TRUE(remote.connect());
   refreshUntil(Connected);

   // Not enabled yet: nothing to calibrate.
   EXPECT_FALSE(remote.calibrateAtRest());
   playUntil(10, 1);
   // Detecting the MotionPlus does not enable it; the two are separate changes and separate
   // states.
   EXPECT_EQ(remote.refreshState(), uint32_t(MotionPlusDetected));
   EXPECT_TRUE(remote.motionPlusConnected());
   EXPECT_FALSE(remote.motionPlusEnabled());

   EXPECT_TRUE(remote.enableMotionPlus());
   EXPECT_EQ(refreshUntil(MotionPlusEnabled), uint32_t(MotionPlusEnabled));
   EXPECT_TRUE(remote.motionPlusEnabled());
   EXPECT_EQ(remote.extension, WiimoteExtension::MotionPlus);

   playUntil(20, 2);
   EXPECT_EQ(remote.refreshState(), uint32_t(MotionPlusSpeedChanged));
   EXPECT_EQ(remote.motionPlus.yawSpeed, 5.0f);
   EXPECT_EQ(remote.motionPlus.pitchSpeed, -3.0f);
   EXPECT_EQ(remote.motionPlus.rollSpeed, 1.0f);

   // Lying still now: the present rates become the rest position.
   EXPECT_TRUE(remote.calibrateAtRest());
   // Calibrating is itself a speed change: the rates 5, -3, 1 become the zero point, so the
   // present reading turns into 0, 0, 0 without a new step.
   EXPECT_EQ(remote.refreshState(), uint32_t(MotionPlusSpeedChanged));
   EXPECT_EQ(remote.motionPlus.yawSpeed, 0.0f);
   EXPECT_EQ(remote.motionPlus.pitchSpeed, 0.0f);
   playUntil(30, 3);
   remote.refreshState();
   // The raw yaw of 6 less the rest rate of 5 gives 1; the raw pitch of -3 less -3 stays at 0.
   EXPECT_EQ(remote.motionPlus.yawSpeed, 1.0f);
   EXPECT_EQ(remote.motionPlus.pitchSpeed, 0.0f);

   playUntil(40, 4);
   // A nunchuk in the MotionPlus's port is announced, but while the MotionPlus is enabled it stays
   // the current extension.
   EXPECT_EQ(remote.refreshState(), uint32_t(MotionPlusExtensionConnected));
   EXPECT_EQ(remote.extension, WiimoteExtension::MotionPlus);

   EXPECT_TRUE(remote.disableMotionPlus());
   // Disabling uncovers the nunchuk behind it, which is now reported as an ordinary connection.
   EXPECT_EQ(refreshUntil(NunchukConnected), uint32_t(NunchukConnected));
   EXPECT_FALSE(remote.motionPlusEnabled());
   EXPECT_TRUE(remote.motionPlusConnected());
   EXPECT_EQ(remote.extension, WiimoteExtension::Nunchuk);
   EXPECT_FALSE(remote.calibrateAtRest());

   playUntil(50, 5);
   // Taking the MotionPlus away takes the nunchuk in its port along, reported as one
   // disconnection.
   EXPECT_EQ(remote.refreshState(), uint32_t(ExtensionDisconnected));
   EXPECT_FALSE(remote.motionPlusConnected());
   EXPECT_EQ(remote.extension, WiimoteExtension::None);

   // Enabling a MotionPlus that is not there does nothing but pass the command on.
   EXPECT_TRUE(remote.enableMotionPlus());
   // calibrateAtRest appears once although it was called three times: the two refused calls never
   // reached the remote.
   EXPECT_EQ(sim->calls(), (std::vector<std::string>{"connect", "enableMotionPlus", "calibrateAtRest",
                                                      "disableMotionPlus", "enableMotionPlus"}));
}

TEST_F(WiimoteThreaded, WaitingEndsOnAReadingOrAnInterrupt) {
   play("10 buttons=A\n");
   ASSERT_TRUE(remote.connect());
   // A Connected change still pending would end the first wait with true.
   refreshUntil(Connected);
   EXPECT_FALSE(remote.waitForStateChange(0));

   // An interrupt made while nobody waits is kept for the next wait, which uses it up.
   remote.interruptWait();
   EXPECT_FALSE(remote.waitForStateChange(60000));   // returns at once: interrupted before it began

   // It makes no difference whether this thread runs before or during the wait, because an early
   // interrupt is remembered.
   std::thread waker([this] { remote.interruptWait(); });
   EXPECT_FALSE(remote.waitForStateChange(60000));
   waker.join();

   // playUntil is not used, as it would return only once the step had been played; here the
   // reading may also arrive while the wait is under way.
   clock.store(10);
   sim->wake();
   EXPECT_TRUE(remote.waitForStateChange(60000));
   EXPECT_EQ(remote.refreshState(), uint32_t(ButtonsChanged));
}

TEST_F(WiimoteThreaded, DisconnectEndsReadingsAndAReconnectPlaysFromTheStart) {
   // Raised on the library's thread and read on the test's.
   std::atomic<int> callbacks{0};
   std::string refusal;
   play("10 extension=nunchuk\n20 extension=none\n");
   remote.setChangedCallback(
      [&](wiimote& r, uint32_t changed, const WiimoteState&) {
         if (changed & NunchukConnected) {
            r.disconnect();   // refused: it would wait for this very thread
            refusal = r.lastError();
         }
         ++callbacks;
      },
      ExtensionConnected | ExtensionDisconnected);
   ASSERT_TRUE(remote.connect());
   playUntil(10, 1);
   EXPECT_EQ(refusal, "disconnect() cannot be called from the changed callback");
   // The refused call changed nothing: the connection is still up and the readings go on.
   EXPECT_TRUE(remote.isConnected());

   remote.disconnect();
   EXPECT_FALSE(remote.isConnected());
   EXPECT_FALSE(sim->isConnected());
   EXPECT_EQ(remote.refreshState(), NoChange);
   EXPECT_FALSE(remote.setLEDs(1));
   // Makes the step at 20 ms due. It would raise the count to 2 if the connection still played;
   // losing the nunchuk by disconnecting makes no call either.
   clock.store(20);
   sim->wake();
   EXPECT_EQ(callbacks.load(), 1);
   EXPECT_EQ(sim->calls().back(), "disconnect");

   // A new connection starts the recording over, timed from its own connect.
   ASSERT_TRUE(remote.connect());
   // The nunchuk of the old connection must not show in the new one before its step has been
   // played.
   EXPECT_EQ(refreshUntil(Connected) & NunchukConnected, 0u);
   // The clock stood at 20 when the remote connected, so the step at 10 falls due at 30 and the
   // one at 20 only at 40.
   playUntil(30, 1);
   EXPECT_EQ(remote.refreshState(), uint32_t(NunchukConnected));
   EXPECT_EQ(sim->stepsPlayed(), 1u);
}

TEST_F(WiimoteThreaded, DestroyingAConnectedRemoteStopsItsThread) {
   // A remote of its own, since the fixture's cannot be destroyed in the middle of a test.
   auto owned = std::make_unique<wiimote>();
   // The pointer keeps the simulation alive after the remote is gone, so it can still be asked
   // what happened. The only step lies five seconds ahead, so the remote is destroyed while still
   // waiting for it.
   std::shared_ptr<WiimoteSimulation> s = owned->useSimulation(recordingOf("5000 buttons=A\n"));
   ASSERT_TRUE(owned->connect());
   EXPECT_TRUE(s->isConnected());
   owned.reset();
   EXPECT_FALSE(s->isConnected());
   EXPECT_EQ(s->calls().back(), "disconnect");
}
