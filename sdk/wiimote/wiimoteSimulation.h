// A simulated Wii remote: a recorded sequence of states, played at its times after each connect on
// a thread of its own, with connection failures on demand and a log of the commands it was given.
// Choose it with wiimote::useSimulation(recording); the result is the handle below.
//
// A recording is a text file, one entry a line; '#' starts a comment, blank lines are skipped.
// Settings come before the first step:
//   connect-failures=3       the first 3 connects fail (-1: every connect fails)
//   balance-board=yes        the device is a Balance Board (yes/no)
// A step is the time in milliseconds after the connect (never less than the step before), then
// what changes at that time; what a step leaves out stays as it was:
//   0    buttons=none accel=0,0,1
//   250  buttons=A+B
//   500  buttons=none battery=80
// Step keys:
//   buttons=A+B | none | 0x0808    the buttons held: names (UP DOWN LEFT RIGHT A B ONE TWO PLUS
//                                  MINUS HOME, any case) joined by '+', or the bit mask
//   accel=x,y,z                    acceleration in g, each within -8..8
//   pitch=deg  roll=deg            orientation as recorded, -180..180 (read as fresh: age 0)
//   age=n                          acceleration readings since the orientation was measured
//   battery=percent                0..100
//   extension=none|nunchuk|classic the active extension
//   motionplus=present|absent      a MotionPlus (not yet enabled) is plugged in or pulled out
//   motionplus-extension=nunchuk|classic|none   what is plugged into the MotionPlus's port
//   gyro=yaw,pitch,roll            MotionPlus rates in degrees per second, each within -3000..3000
// Enabling a present MotionPlus makes it the active extension; disabling it gives the place back
// to the extension in its port (or none).
#pragma once

#include "sdk/wiimote/wiimoteBackend.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class WiimoteRecording {
public:
   struct Step {
      uint32_t timeMs = 0;   // after the connect
      WiimoteInput input;
      // What the step says about the MotionPlus's port (kept by the simulated device).
      std::optional<WiimoteExtension> motionPlusPort;
   };

   // Reads a recording; on a bad line, nullopt with `error` as "name:line: what is wrong".
   static std::optional<WiimoteRecording> parse(std::string_view text, const std::string& name, std::string& error);
   static std::optional<WiimoteRecording> load(const std::string& path, std::string& error);

   int connectFailures = 0;   // -1: every connect fails
   bool balanceBoard = false;
   std::vector<Step> steps;
};

class WiimoteSimulation {
public:
   explicit WiimoteSimulation(WiimoteRecording recording);
   ~WiimoteSimulation();
   WiimoteSimulation(const WiimoteSimulation&) = delete;
   WiimoteSimulation& operator=(const WiimoteSimulation&) = delete;

   // The next `count` connects fail (-1: all of them; 0: none).
   void setConnectFailures(int count);
   int connectAttempts() const;

   // The clock that times the steps, in milliseconds. A clock the simulation cannot hear move (a
   // test clock) is looked at every `pollMs`; the default steady clock is waited on exactly.
   // Takes effect at the next connect.
   void setClock(std::function<uint32_t()> clock, uint32_t pollMs);
   // Looks at the clock now.
   void wake();

   // Steps played since the current (or last) connect, of stepCount(). A step is counted once
   // the remote has taken it (its changed callback included).
   size_t stepsPlayed() const;
   size_t stepCount() const { return mRecording.steps.size(); }
   bool isConnected() const;

   // The remote's calls in the order they came: "connect", "connect failed", "setLEDs 1",
   // "setReportType 0x33" (" continuous" added when asked), "enableMotionPlus",
   // "disableMotionPlus", "calibrateAtRest", "disconnect".
   std::vector<std::string> calls() const;
   void clearCalls();

private:
   friend class SimulatedBackend;

   struct Command {
      bool enableMotionPlus;
   };

   bool open(std::string& error);
   void start(WiimoteBackend::Sink sink);
   void close();
   bool isPlaybackThread() const;
   void logCall(std::string call);
   void command(bool enableMotionPlus);
   void play();

   const WiimoteRecording mRecording;

   mutable std::mutex mMutex;        // guards everything below
   std::condition_variable mWake;
   int mFailuresLeft;
   int mAttempts = 0;
   std::function<uint32_t()> mClock;
   uint32_t mPollMs = 0;             // 0: wait for the next step exactly
   uint32_t mStartTime = 0;          // the clock at the connect
   bool mConnected = false;
   bool mStop = false;
   size_t mPlayed = 0;
   std::vector<Command> mCommands;
   std::vector<std::string> mCalls;
   // The simulated device's MotionPlus, as the played steps and the commands left it.
   bool mMotionPlusPresent = false;
   bool mMotionPlusEnabled = false;
   WiimoteExtension mMotionPlusPort = WiimoteExtension::None;
   WiimoteBackend::Sink mSink;
   std::thread::id mThreadId;
   std::thread mThread;              // last: joined before the rest goes
};
