// The Wii remote listener: connects one remote on a thread of its own and reports its buttons,
// tilt and acceleration to the script functions WiimoteKey, WiimoteRotation and
// WiimoteAcceleration, which run on the main thread at its next frame. Scripts also read tilt and
// shake with getRollValue(), getPitchValue(), getAccXValue() ... and recalibrate with reCalibrate().
//   if (Con::getBoolVariable("$pref::AutoExecute::EnableWiimote", false)) WiimoteListener::get()->startThread();
// $pref::Wiimote::Simulation, read when the thread starts, names a recorded remote to play instead
// of a real one over Bluetooth (the file format is in sdk/wiimote/wiimoteSimulation.h); empty or
// unset means Bluetooth.
#pragma once

#include "platform/platformMutex.h"
#include "sdk/wiimote/wiimote.h"
#include "sim/simObject.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class Thread;
class WiimoteRecording;
class WiimoteSimulation;

class WiimoteListener : public SimObject {
   typedef SimObject Parent;

public:
   // The changes the remote's callback hears about: the connection and every extension event.
   static constexpr U32 CallbackTriggerFlags = 0x7fffe01;
   // An orientation measured more readings ago than this is too old to report as rotation.
   static constexpr U32 MaxRotationAge = 10;
   // Between two attempts to find a remote (a failed Bluetooth scan takes seconds of its own).
   static constexpr U32 ConnectRetryMs = 1000;

   WiimoteListener();
   // Stops the thread (promptly, also while no remote is found) and disconnects the remote.
   ~WiimoteListener() override;

   // The process-wide listener, made on first use. After destroy() the next get() makes a new one.
   static WiimoteListener* get();
   // Ends the process-wide listener; also run when the process exits, so its thread is joined.
   static void destroy();

   // Installs the remote's callback and starts the polling thread (once; a second call warns).
   void startThread();
   // Asks the thread to stop, waits for it and disconnects the remote; safe when not started.
   void stopThread();
   bool isThreadRunning() const { return mThread != nullptr; }

   // Plays `recording` instead of a real remote from the next connect; steps are timed by the
   // platform clock, so a test clock moves them.
   std::shared_ptr<WiimoteSimulation> useSimulation(const WiimoteRecording& recording);
   wiimote& getRemote() { return remote; }

   // What the console functions return (main thread).
   S32 getRollValue();
   S32 getPitchValue();
   F32 getAccXValue();
   F32 getAccYValue();
   F32 getAccZValue();
   void reCalibrate();

   // The remote's changed callback (on the library's thread): report type and MotionPlus upkeep.
   void onStateChange(wiimote& changedRemote, U32 changed, const WiimoteState& state);

   // Refreshes whose script calls were handed to the main thread so far.
   U32 getPostedCount() const { return mPosted.load(std::memory_order_acquire); }
   // The buttons whose presses (and releases) have been handed to the main thread.
   U32 getReportedButtons() const { return previousButtons.load(std::memory_order_acquire); }

private:
   static void pollThread(void* arg);
   void poll();
   // Waits up to `ms` or until a stop is requested; true when it was.
   bool waitForStop(U32 ms);
   F32 accDifference(int axis);

   // Serialises the polling thread's refresh with the console functions' reads and reCalibrate.
   Mutex mLock;
   // Per axis (x, y, z) the acceleration of the refresh before the last one, then of the last one.
   F32 accPairs[6] = {};
   std::atomic<bool> stopRequested{false};
   wiimote remote;
   // The button bits last reported to scripts: written by the polling thread once the refresh's
   // calls are handed over, so a reader knows those calls are queued.
   std::atomic<U32> previousButtons{0};

   std::mutex mStopMutex;      // with mStopCond: wakes the wait between connect attempts
   std::condition_variable mStopCond;
   std::atomic<U32> mPosted{0};
   std::unique_ptr<Thread> mThread;   // last: stopped before the members it uses
};
