// The listener's polling thread, its hand-over of script calls to the main thread, the remote's
// changed callback, and the console functions.
#include "source/wiimote/wiimoteListener.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "sdk/wiimote/wiimoteSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The remote's change and report values that the callback tests and the trigger mask is made of.
static_assert(WiimoteChange::Connected == 0x1 && WiimoteChange::MotionPlusDetected == 0x200000 &&
              WiimoteChange::MotionPlusExtensionConnected == 0x1000000 &&
              WiimoteChange::MotionPlusExtensionDisconnected == 0x2000000 &&
              WiimoteChange::ExtensionConnected == 0x484200 && WiimoteChange::ExtensionDisconnected == 0x4000000);
static_assert(static_cast<U8>(WiimoteReportType::ButtonsAccelIr) == 0x33 &&
              static_cast<U8>(WiimoteReportType::ButtonsAccelIrExt) == 0x37);

namespace {

// The buttons in the order they are reported within one refresh, with the names scripts get.
struct ButtonName {
   U32 mask;
   const char* name;
};
constexpr ButtonName ButtonTable[] = {
   {WiimoteButtons::Up, "UP"},     {WiimoteButtons::Down, "DOWN"},   {WiimoteButtons::Left, "LEFT"},
   {WiimoteButtons::Right, "RIGHT"}, {WiimoteButtons::A, "A"},       {WiimoteButtons::B, "B"},
   {WiimoteButtons::One, "ONE"},   {WiimoteButtons::Two, "TWO"},     {WiimoteButtons::Plus, "PLUS"},
   {WiimoteButtons::Minus, "MINUS"}, {WiimoteButtons::Home, "HOME"},
};

// How long the polling thread waits for a reading before it looks at its stop flag again.
constexpr U32 IdleWaitMs = 100;
// A test clock cannot wake the simulated remote, so it looks at the clock this often.
constexpr U32 SimulationClockPollMs = 5;
// Below this the difference of two acceleration readings is noise, and reads as no shake.
constexpr F32 AccNoiseG = 0.1f;

// Degrees to the whole degrees scripts get: truncated toward zero.
S32 wholeDegrees(F32 degrees) {
   if (!std::isfinite(degrees))
      return 0;
   return static_cast<S32>(degrees);
}

// One script call of a refresh; only its numbers cross threads, the text is made on the main thread.
struct ScriptCall {
   enum Kind { Key, Rotation, Acceleration } kind;
   bool pressed = false;
   const char* button = nullptr;   // a name from ButtonTable
   S32 pitch = 0, roll = 0;
   F32 x = 0, y = 0, z = 0;
};

std::string formatG(F32 v) {
   char text[32];
   std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
   return text;
}

// On the main thread: each function is called only when a script defines it.
void runScriptCalls(const std::vector<ScriptCall>& calls) {
   if (!Con::isActive())
      return;
   for (const ScriptCall& c : calls) {
      switch (c.kind) {
         case ScriptCall::Key:
            if (Con::isFunction("WiimoteKey"))
               Con::executef("WiimoteKey", c.pressed ? "1" : "0", c.button);
            break;
         case ScriptCall::Rotation:
            if (Con::isFunction("WiimoteRotation"))
               Con::executef("WiimoteRotation", std::to_string(c.pitch), std::to_string(c.roll));
            break;
         case ScriptCall::Acceleration:
            if (Con::isFunction("WiimoteAcceleration"))
               Con::executef("WiimoteAcceleration", formatG(c.x), formatG(c.y), formatG(c.z));
            break;
      }
   }
}

std::mutex gInstanceMutex;
WiimoteListener* gInstance = nullptr;
bool gExitHookInstalled = false;

void destroyAtExit() {
   WiimoteListener::destroy();
}

} // namespace

WiimoteListener::WiimoteListener() = default;

WiimoteListener::~WiimoteListener() {
   stopThread();
}

WiimoteListener* WiimoteListener::get() {
   std::lock_guard<std::mutex> lock(gInstanceMutex);
   if (!gInstance) {
      gInstance = new WiimoteListener;
      // The listener lives as long as the process; at its exit the thread is stopped and joined,
      // so it never runs on while the statics it uses are torn down.
      if (!gExitHookInstalled && std::atexit(&destroyAtExit) == 0)
         gExitHookInstalled = true;
   }
   return gInstance;
}

void WiimoteListener::destroy() {
   WiimoteListener* listener;
   {
      std::lock_guard<std::mutex> lock(gInstanceMutex);
      listener = gInstance;
      gInstance = nullptr;
   }
   delete listener;
}

std::shared_ptr<WiimoteSimulation> WiimoteListener::useSimulation(const WiimoteRecording& recording) {
   std::shared_ptr<WiimoteSimulation> sim = remote.useSimulation(recording);
   sim->setClock(&Platform::getRealMilliseconds, SimulationClockPollMs);
   return sim;
}

void WiimoteListener::startThread() {
   if (mThread) {
      Con::warnf("Wii remote listener: the thread is running already.");
      return;
   }
   std::string source = "Bluetooth";
   const char* simFile = Con::getVariable("$pref::Wiimote::Simulation");
   if (simFile && *simFile) {
      std::string error;
      std::optional<WiimoteRecording> recording = WiimoteRecording::load(simFile, error);
      if (!recording) {
         Con::errorf("Wii remote listener: %s; the listener is not started.", error.c_str());
         return;
      }
      useSimulation(*recording);
      source = std::string("simulated remote \"") + simFile + "\"";
   } else if (remote.isSimulated()) {
      source = "simulated remote";
   }
   remote.setChangedCallback(
      [this](wiimote& r, uint32_t changed, const WiimoteState& state) { onStateChange(r, changed, state); },
      CallbackTriggerFlags);
   {
      std::lock_guard<std::mutex> lock(mStopMutex);
      stopRequested.store(false, std::memory_order_release);
   }
   Con::printf("Wii remote listener: started (%s).", source.c_str());
   mThread = std::make_unique<Thread>(&WiimoteListener::pollThread, this);
}

void WiimoteListener::stopThread() {
   {
      std::lock_guard<std::mutex> lock(mStopMutex);
      stopRequested.store(true, std::memory_order_release);
      mStopCond.notify_all();
   }
   remote.interruptWait();
   if (mThread) {
      mThread->join();
      mThread.reset();
      Con::printf("Wii remote listener: stopped.");
   }
   // Only now: the polling thread owned the remote until it ended.
   remote.disconnect();
}

bool WiimoteListener::waitForStop(U32 ms) {
   std::unique_lock<std::mutex> lock(mStopMutex);
   return mStopCond.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return stopRequested.load(std::memory_order_acquire); });
}

void WiimoteListener::pollThread(void* arg) {
   static_cast<WiimoteListener*>(arg)->poll();
}

void WiimoteListener::poll() {
   bool reported = false;
   while (!stopRequested.load(std::memory_order_acquire)) {
      if (remote.connect())
         break;
      if (!reported) {
         Con::warnf("Wii remote listener: no remote connected (%s); trying again every %u ms.",
                    remote.lastError().c_str(), ConnectRetryMs);
         reported = true;
      }
      waitForStop(ConnectRetryMs);
   }
   if (stopRequested.load(std::memory_order_acquire))
      return;
   Con::printf("Wii remote listener: remote connected.");
   remote.setLEDs(1);

   while (!stopRequested.load(std::memory_order_acquire)) {
      U32 changed;
      {
         MutexHandle lock(mLock);
         changed = remote.refreshState();
         if (changed) {
            const F32 now[3] = {remote.acceleration.x, remote.acceleration.y, remote.acceleration.z};
            for (int axis = 0; axis < 3; ++axis) {
               accPairs[axis * 2] = accPairs[axis * 2 + 1];
               accPairs[axis * 2 + 1] = now[axis];
            }
         }
      }
      if (!changed) {
         // Woken by the next reading, or after a while to look at the stop flag.
         remote.waitForStateChange(IdleWaitMs);
         continue;
      }

      // Only this thread writes the remote's state, so reading it here needs no lock.
      std::vector<ScriptCall> calls;
      const U32 buttons = remote.button.bits;
      U32 reported = previousButtons.load(std::memory_order_relaxed);
      for (const ButtonName& b : ButtonTable) {
         bool now = buttons & b.mask;
         bool before = reported & b.mask;
         if (now == before)
            continue;
         ScriptCall call{ScriptCall::Key};
         call.pressed = now;
         call.button = b.name;
         calls.push_back(call);
         reported ^= b.mask;
      }
      const auto& orientation = remote.acceleration.orientation;
      if (orientation.updateAge <= MaxRotationAge) {
         ScriptCall call{ScriptCall::Rotation};
         call.pitch = wholeDegrees(orientation.pitch);
         call.roll = wholeDegrees(orientation.roll);
         calls.push_back(call);
      }
      ScriptCall accel{ScriptCall::Acceleration};
      accel.x = remote.acceleration.x;
      accel.y = remote.acceleration.y;
      accel.z = remote.acceleration.z;
      calls.push_back(accel);

      // Orientation and acceleration alone are the remote's latest state: while the main thread
      // has not run the last such post, this one takes its place. Key changes are never replaced.
      const bool keys = std::any_of(calls.begin(), calls.end(), [](const ScriptCall& c) { return c.kind == ScriptCall::Key; });
      Platform::postToMainThread([calls = std::move(calls)] { runScriptCalls(calls); }, keys ? nullptr : this);
      previousButtons.store(reported, std::memory_order_release);
      mPosted.fetch_add(1, std::memory_order_acq_rel);
   }
}

void WiimoteListener::onStateChange(wiimote& changedRemote, U32 changed, const WiimoteState& state) {
   using namespace WiimoteChange;
   if ((changed & Connected) && !state.isBalanceBoard())
      changedRemote.setReportType(state.extensionConnected() ? WiimoteReportType::ButtonsAccelIrExt
                                                             : WiimoteReportType::ButtonsAccelIr);
   // One of these, the first whose change is present.
   if (changed & MotionPlusDetected) {
      bool otherExtension = state.extensionConnected() && state.extension != WiimoteExtension::MotionPlus;
      if (!otherExtension)
         changedRemote.enableMotionPlus();
   } else if (changed & MotionPlusExtensionConnected) {
      if (state.motionPlusEnabled())
         changedRemote.disableMotionPlus();
   } else if (changed & MotionPlusExtensionDisconnected) {
      if (state.motionPlusConnected())
         changedRemote.enableMotionPlus();
   } else if (changed & ExtensionConnected) {
      if (!state.isBalanceBoard())
         changedRemote.setReportType(WiimoteReportType::ButtonsAccelIrExt);
   } else if (changed & ExtensionDisconnected) {
      changedRemote.setReportType(WiimoteReportType::ButtonsAccelIr);
   }
}

S32 WiimoteListener::getRollValue() {
   MutexHandle lock(mLock);
   return wholeDegrees(remote.acceleration.orientation.roll);
}

S32 WiimoteListener::getPitchValue() {
   MutexHandle lock(mLock);
   return wholeDegrees(remote.acceleration.orientation.pitch);
}

F32 WiimoteListener::accDifference(int axis) {
   MutexHandle lock(mLock);
   F32 d = std::fabs(accPairs[axis * 2] - accPairs[axis * 2 + 1]);
   return d > AccNoiseG ? d : 0.0f;
}

F32 WiimoteListener::getAccXValue() { return accDifference(0); }
F32 WiimoteListener::getAccYValue() { return accDifference(1); }
F32 WiimoteListener::getAccZValue() { return accDifference(2); }

void WiimoteListener::reCalibrate() {
   MutexHandle lock(mLock);
   remote.calibrateAtRest();
}

ConsoleFunction(getRollValue, S32, 1, 1, "getRollValue()") {
   return WiimoteListener::get()->getRollValue();
}

ConsoleFunction(getPitchValue, S32, 1, 1, "getPitchValue()") {
   return WiimoteListener::get()->getPitchValue();
}

ConsoleFunction(getAccXValue, F32, 1, 1, "getAccXValue()") {
   return WiimoteListener::get()->getAccXValue();
}

ConsoleFunction(getAccYValue, F32, 1, 1, "getAccYValue()") {
   return WiimoteListener::get()->getAccYValue();
}

ConsoleFunction(getAccZValue, F32, 1, 1, "getAccZValue()") {
   return WiimoteListener::get()->getAccZValue();
}

ConsoleFunction(reCalibrate, void, 1, 1, "reCalibrate()") {
   WiimoteListener::get()->reCalibrate();
}
