// The remote's shared part: the live state that the back end's readings update, the changes
// gathered for the next refresh, the changed callback, and the commands passed to the back end.
#include "sdk/wiimote/wiimote.h"

#include "sdk/wiimote/wiimoteBackend.h"
#include "sdk/wiimote/wiimoteSimulation.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// A remote held still feels gravity alone; this much more or less than 1 g means it is moving,
// and the direction of the reading is then no measure of its tilt.
constexpr float StillToleranceG = 0.1f;
constexpr float DegreesPerRadian = 57.29577951308232f;

bool sameVector(const std::array<float, 3>& a, float x, float y, float z) {
   return a[0] == x && a[1] == y && a[2] == z;
}

// Updates the acceleration and, when the remote is still, the orientation; returns the changes.
uint32_t applyAcceleration(WiimoteState::Acceleration& acc, const std::array<float, 3>& g) {
   uint32_t changed = 0;
   if (!sameVector(g, acc.x, acc.y, acc.z)) {
      acc.x = g[0];
      acc.y = g[1];
      acc.z = g[2];
      changed |= WiimoteChange::AccelChanged;
   }
   auto& o = acc.orientation;
   float length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
   if (length > 0 && std::fabs(length - 1.0f) <= StillToleranceG) {
      float x = g[0] / length, y = g[1] / length, z = g[2] / length;
      float pitch = std::atan2(y, std::sqrt(x * x + z * z)) * DegreesPerRadian;
      float roll = std::atan2(x, z) * DegreesPerRadian;
      if (x != o.x || y != o.y || z != o.z || pitch != o.pitch || roll != o.roll)
         changed |= WiimoteChange::OrientationChanged;
      o.x = x;
      o.y = y;
      o.z = z;
      o.pitch = pitch;
      o.roll = roll;
      o.updateAge = 0;
   } else if (o.updateAge < UINT32_MAX) {
      ++o.updateAge;
   }
   return changed;
}

} // namespace

struct wiimote::Core {
   explicit Core(wiimote& owner) : owner(owner) {}

   wiimote& owner;

   // Serialises connect and disconnect, which block outside `mutex`.
   std::mutex connectMutex;

   mutable std::mutex mutex;   // guards everything below
   std::condition_variable changedCond;
   std::shared_ptr<WiimoteBackend> backend;          // while connected
   uint32_t generation = 0;                          // readings of an older connection are dropped
   std::shared_ptr<WiimoteSimulation> simulation;    // the chosen back end; none: Bluetooth
   WiimoteState live;
   uint32_t pending = WiimoteChange::NoChange;       // changes since the last refresh
   bool interrupted = false;
   ChangedCallback callback;
   uint32_t triggerFlags = 0;
   std::string lastError;
   std::array<float, 3> rawRates{};                  // MotionPlus rates as read
   std::array<float, 3> rateZero{};                  // what reads as at rest

   void raise(uint32_t changed) {
      if (!changed)
         return;
      pending |= changed;
      changedCond.notify_all();
   }

   uint32_t publishRates() {
      WiimoteState::MotionPlus& mp = live.motionPlus;
      float yaw = rawRates[0] - rateZero[0], pitch = rawRates[1] - rateZero[1], roll = rawRates[2] - rateZero[2];
      if (yaw == mp.yawSpeed && pitch == mp.pitchSpeed && roll == mp.rollSpeed)
         return 0;
      mp.yawSpeed = yaw;
      mp.pitchSpeed = pitch;
      mp.rollSpeed = roll;
      return WiimoteChange::MotionPlusSpeedChanged;
   }

   // One reading of the connection `gen`, on the back end's thread.
   void apply(uint32_t gen, const WiimoteInput& in) {
      ChangedCallback cb;
      uint32_t changed = 0;
      WiimoteState snapshot;
      {
         std::lock_guard<std::mutex> lock(mutex);
         if (gen != generation || !backend)
            return;
         WiimoteState& s = live;
         if (in.connect) {
            s.connected = true;
            changed |= WiimoteChange::Connected;
         }
         if (in.lost && s.connected) {
            s.connected = false;
            changed |= WiimoteChange::ConnectionLost;
         }
         if (in.balanceBoard && *in.balanceBoard != s.balanceBoard) {
            s.balanceBoard = *in.balanceBoard;
            if (s.balanceBoard)
               changed |= WiimoteChange::BalanceConnected;
         }
         if (in.buttons && *in.buttons != s.button.bits) {
            s.button.bits = *in.buttons;
            changed |= WiimoteChange::ButtonsChanged;
         }
         if (in.accel)
            changed |= applyAcceleration(s.acceleration, *in.accel);
         auto& o = s.acceleration.orientation;
         if (in.pitch && *in.pitch != o.pitch) {
            o.pitch = *in.pitch;
            changed |= WiimoteChange::OrientationChanged;
         }
         if (in.roll && *in.roll != o.roll) {
            o.roll = *in.roll;
            changed |= WiimoteChange::OrientationChanged;
         }
         if (in.pitch || in.roll)
            o.updateAge = 0;
         if (in.updateAge)
            o.updateAge = *in.updateAge;
         if (in.batteryPercent && *in.batteryPercent != s.batteryPercent) {
            s.batteryPercent = *in.batteryPercent;
            changed |= WiimoteChange::BatteryChanged;
         }
         WiimoteState::MotionPlus& mp = s.motionPlus;
         if (in.motionPlusDetected) {
            if (*in.motionPlusDetected && !mp.detected) {
               mp.detected = true;
               changed |= WiimoteChange::MotionPlusDetected;
            } else if (!*in.motionPlusDetected) {
               mp.detected = mp.enabled = mp.extensionAttached = false;
            }
         }
         if (in.motionPlusEnabled) {
            if (*in.motionPlusEnabled && !mp.enabled) {
               mp.enabled = mp.detected = true;
               changed |= WiimoteChange::MotionPlusEnabled;
            } else if (!*in.motionPlusEnabled) {
               mp.enabled = false;
            }
         }
         if (in.motionPlusExtension && *in.motionPlusExtension != mp.extensionAttached) {
            mp.extensionAttached = *in.motionPlusExtension;
            changed |= mp.extensionAttached ? WiimoteChange::MotionPlusExtensionConnected
                                            : WiimoteChange::MotionPlusExtensionDisconnected;
         }
         if (in.extension && *in.extension != s.extension) {
            s.extension = *in.extension;
            switch (s.extension) {
               case WiimoteExtension::None: changed |= WiimoteChange::ExtensionDisconnected; break;
               case WiimoteExtension::Nunchuk: changed |= WiimoteChange::NunchukConnected; break;
               case WiimoteExtension::Classic: changed |= WiimoteChange::ClassicConnected; break;
               case WiimoteExtension::MotionPlus:
                  if (!mp.enabled) {
                     mp.enabled = mp.detected = true;
                     changed |= WiimoteChange::MotionPlusEnabled;
                  }
                  break;
            }
         }
         if (in.motionPlusRates) {
            rawRates = *in.motionPlusRates;
            changed |= publishRates();
         }
         if (!changed)
            return;
         raise(changed);
         if (!callback || !(changed & triggerFlags))
            return;
         cb = callback;
         snapshot = s;
      }
      cb(owner, changed, snapshot);
   }
};

wiimote::wiimote() : mCore(std::make_unique<Core>(*this)) {}

wiimote::~wiimote() {
   disconnect();
}

void wiimote::useBluetooth() {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   mCore->simulation.reset();
}

std::shared_ptr<WiimoteSimulation> wiimote::useSimulation(const WiimoteRecording& recording) {
   auto sim = std::make_shared<WiimoteSimulation>(recording);
   std::lock_guard<std::mutex> lock(mCore->mutex);
   mCore->simulation = sim;
   return sim;
}

bool wiimote::isSimulated() const {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   return mCore->simulation != nullptr;
}

bool wiimote::connect() {
   Core& c = *mCore;
   std::lock_guard<std::mutex> connectLock(c.connectMutex);
   std::shared_ptr<WiimoteSimulation> sim;
   {
      std::lock_guard<std::mutex> lock(c.mutex);
      if (c.backend)
         return true;
      sim = c.simulation;
   }
   std::shared_ptr<WiimoteBackend> backend = sim ? createSimulatedBackend(sim) : createBluetoothBackend();
   std::string error;
   // The open may scan for seconds: the state lock stays free meanwhile.
   if (!backend->open(error)) {
      std::lock_guard<std::mutex> lock(c.mutex);
      c.lastError = error.empty() ? "the remote could not be reached" : error;
      return false;
   }
   uint32_t gen;
   {
      std::lock_guard<std::mutex> lock(c.mutex);
      gen = ++c.generation;
      c.backend = backend;
      c.live = WiimoteState{};
      c.live.connected = true;
      c.pending = WiimoteChange::NoChange;
      c.rawRates = {};
      c.rateZero = {};
      c.lastError.clear();
   }
   backend->start([&c, gen](const WiimoteInput& in) { c.apply(gen, in); });
   return true;
}

void wiimote::disconnect() {
   Core& c = *mCore;
   std::shared_ptr<WiimoteBackend> backend;
   {
      std::lock_guard<std::mutex> lock(c.mutex);
      if (c.backend && c.backend->isBackendThread()) {
         // Closing waits for the back end's thread, which is this one.
         c.lastError = "disconnect() cannot be called from the changed callback";
         return;
      }
   }
   std::lock_guard<std::mutex> connectLock(c.connectMutex);
   {
      std::lock_guard<std::mutex> lock(c.mutex);
      backend = std::move(c.backend);
      ++c.generation;
      c.live = WiimoteState{};
      c.pending = WiimoteChange::NoChange;
   }
   if (backend)
      backend->close();
}

bool wiimote::isConnected() const {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   return mCore->backend && mCore->live.connected;
}

std::string wiimote::lastError() const {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   return mCore->lastError;
}

uint32_t wiimote::refreshState() {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   uint32_t changed = mCore->pending;
   mCore->pending = WiimoteChange::NoChange;
   static_cast<WiimoteState&>(*this) = mCore->live;
   return changed;
}

bool wiimote::waitForStateChange(uint32_t timeoutMs) {
   Core& c = *mCore;
   std::unique_lock<std::mutex> lock(c.mutex);
   c.changedCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&c] { return c.pending != WiimoteChange::NoChange || c.interrupted; });
   if (c.interrupted) {
      c.interrupted = false;
      return false;
   }
   return c.pending != WiimoteChange::NoChange;
}

void wiimote::interruptWait() {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   mCore->interrupted = true;
   mCore->changedCond.notify_all();
}

void wiimote::setChangedCallback(ChangedCallback callback, uint32_t triggerFlags) {
   std::lock_guard<std::mutex> lock(mCore->mutex);
   mCore->callback = std::move(callback);
   mCore->triggerFlags = triggerFlags;
}

bool wiimote::setLEDs(uint8_t mask) {
   std::shared_ptr<WiimoteBackend> backend;
   {
      std::lock_guard<std::mutex> lock(mCore->mutex);
      backend = mCore->backend;
      if (!backend)
         return false;
      if (mCore->live.leds != mask) {
         mCore->live.leds = mask;
         mCore->raise(WiimoteChange::LedsChanged);
      }
   }
   backend->setLEDs(mask);
   return true;
}

bool wiimote::setReportType(WiimoteReportType type, bool continuous) {
   std::shared_ptr<WiimoteBackend> backend;
   {
      std::lock_guard<std::mutex> lock(mCore->mutex);
      backend = mCore->backend;
      if (!backend)
         return false;
      mCore->live.reportType = static_cast<uint8_t>(type);
   }
   backend->setReportType(type, continuous);
   return true;
}

bool wiimote::enableMotionPlus() {
   std::shared_ptr<WiimoteBackend> backend;
   {
      std::lock_guard<std::mutex> lock(mCore->mutex);
      backend = mCore->backend;
   }
   if (!backend)
      return false;
   backend->enableMotionPlus(true);
   return true;
}

bool wiimote::disableMotionPlus() {
   std::shared_ptr<WiimoteBackend> backend;
   {
      std::lock_guard<std::mutex> lock(mCore->mutex);
      backend = mCore->backend;
   }
   if (!backend)
      return false;
   backend->enableMotionPlus(false);
   return true;
}

bool wiimote::calibrateAtRest() {
   std::shared_ptr<WiimoteBackend> backend;
   {
      std::lock_guard<std::mutex> lock(mCore->mutex);
      if (!mCore->backend || !mCore->live.motionPlus.enabled)
         return false;
      backend = mCore->backend;
      mCore->rateZero = mCore->rawRates;
      mCore->raise(mCore->publishRates());
   }
   backend->calibrateAtRest();
   return true;
}
