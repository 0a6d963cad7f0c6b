// Real remotes over Bluetooth through libcwiid. libcwiid delivers its messages on a thread of its
// own; they are turned into readings there and queued, and a dispatch thread of ours hands them to
// the remote. So the remote's callback, which gives commands that talk to the device, never runs
// inside libcwiid's message thread.
#include "sdk/wiimote/wiimoteBackend.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef TAMBERLOCK_HAVE_CWIID

#include <cwiid.h>

#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>

#include <cstdarg>
#include <cstdio>

namespace {

// How long a connect scans for a remote in discoverable mode (1 and 2 pressed). Closing waits for
// a scan in progress, so it is short; the caller tries again.
constexpr int ScanSeconds = 2;

// libcwiid's MotionPlus rates: 8192 is at rest; counts per degree per second in its two ranges.
constexpr float GyroRestCount = 8192.0f;
constexpr float GyroSlowCountsPerDegree = 8192.0f / 595.0f;
constexpr float GyroFastCountsPerDegree = GyroSlowCountsPerDegree * 440.0f / 2000.0f;

// The remote's registers where an inactive MotionPlus answers with its id "00 00 A6 20 00 05".
constexpr uint32_t MotionPlusIdRegister = 0xA600FA;

// libcwiid's button bits to ours (its word has the remote's two report bytes the other way round).
struct ButtonMap {
   uint16_t cwiid;
   uint16_t ours;
};
constexpr ButtonMap ButtonMapTable[] = {
   {CWIID_BTN_LEFT, WiimoteButtons::Left},   {CWIID_BTN_RIGHT, WiimoteButtons::Right},
   {CWIID_BTN_DOWN, WiimoteButtons::Down},   {CWIID_BTN_UP, WiimoteButtons::Up},
   {CWIID_BTN_PLUS, WiimoteButtons::Plus},   {CWIID_BTN_2, WiimoteButtons::Two},
   {CWIID_BTN_1, WiimoteButtons::One},       {CWIID_BTN_B, WiimoteButtons::B},
   {CWIID_BTN_A, WiimoteButtons::A},         {CWIID_BTN_MINUS, WiimoteButtons::Minus},
   {CWIID_BTN_HOME, WiimoteButtons::Home},
};

// libcwiid reports its errors through one process-wide hook; during an open they explain the
// failure, so they are kept per thread for the caller instead of going to standard error.
thread_local std::string tCwiidError;

void onCwiidError(cwiid_wiimote_t*, const char* fmt, va_list ap) {
   char text[256];
   std::vsnprintf(text, sizeof(text), fmt, ap);
   tCwiidError = text;
}

uint8_t cwiidReportMode(WiimoteReportType type) {
   switch (type) {
      case WiimoteReportType::Buttons: return CWIID_RPT_STATUS | CWIID_RPT_BTN;
      case WiimoteReportType::ButtonsAccel: return CWIID_RPT_STATUS | CWIID_RPT_BTN | CWIID_RPT_ACC;
      case WiimoteReportType::ButtonsAccelIr:
         return CWIID_RPT_STATUS | CWIID_RPT_BTN | CWIID_RPT_ACC | CWIID_RPT_IR;
      case WiimoteReportType::ButtonsAccelIrExt:
         return CWIID_RPT_STATUS | CWIID_RPT_BTN | CWIID_RPT_ACC | CWIID_RPT_IR | CWIID_RPT_EXT;
   }
   return CWIID_RPT_STATUS | CWIID_RPT_BTN;
}

class BluetoothBackend : public WiimoteBackend {
public:
   ~BluetoothBackend() override { close(); }

   bool open(std::string& error) override {
      static std::once_flag errorHook;
      std::call_once(errorHook, [] { cwiid_set_err(&onCwiidError); });
      // Without an adapter there is nothing to scan with: say so at once.
      if (hci_get_route(nullptr) < 0) {
         error = "no Bluetooth adapter";
         return false;
      }
      tCwiidError.clear();
      bdaddr_t any{};   // any address: the first remote found
      cwiid_wiimote_t* w = cwiid_open_timeout(&any, CWIID_FLAG_MESG_IFC, ScanSeconds);
      if (!w) {
         error = "no remote found";
         if (!tCwiidError.empty())
            error += " (" + tCwiidError + ")";
         return false;
      }
      cwiid_set_data(w, this);
      acc_cal cal{};
      mHaveCalibration = cwiid_get_acc_cal(w, CWIID_EXT_NONE, &cal) == 0;
      mCalibration = cal;
      uint8_t id[6] = {};
      mMotionPlusPresent = cwiid_read(w, CWIID_RW_REG, MotionPlusIdRegister, sizeof(id), id) == 0 &&
                           id[2] == 0xA6 && id[3] == 0x20 && id[5] == 0x05;
      std::lock_guard<std::mutex> lock(mDeviceMutex);
      mDevice = w;
      return true;
   }

   void start(Sink sink) override {
      {
         std::lock_guard<std::mutex> lock(mQueueMutex);
         mSink = std::move(sink);
         mStop = false;
         WiimoteInput first;
         first.connect = true;
         first.motionPlusDetected = mMotionPlusPresent;
         mQueue.push_back(first);
         mThread = std::thread(&BluetoothBackend::dispatch, this);
         mThreadId = mThread.get_id();
      }
      std::lock_guard<std::mutex> lock(mDeviceMutex);
      if (mDevice) {
         cwiid_set_mesg_callback(mDevice, &BluetoothBackend::onMessages);
         cwiid_set_rpt_mode(mDevice, cwiidReportMode(WiimoteReportType::Buttons));
         cwiid_request_status(mDevice);
      }
   }

   void close() override {
      cwiid_wiimote_t* w = nullptr;
      {
         std::lock_guard<std::mutex> lock(mDeviceMutex);
         w = mDevice;
         mDevice = nullptr;
      }
      // Closing ends libcwiid's threads, so no message arrives once it returns.
      if (w)
         cwiid_close(w);
      {
         std::lock_guard<std::mutex> lock(mQueueMutex);
         mStop = true;
         mQueueCond.notify_all();
      }
      if (mThread.joinable())
         mThread.join();
      std::lock_guard<std::mutex> lock(mQueueMutex);
      mThreadId = std::thread::id();
      mQueue.clear();
   }

   bool isBackendThread() const override {
      std::lock_guard<std::mutex> lock(mQueueMutex);
      return mThreadId == std::this_thread::get_id();
   }

   void setLEDs(uint8_t mask) override {
      std::lock_guard<std::mutex> lock(mDeviceMutex);
      if (mDevice)
         cwiid_set_led(mDevice, mask & 0x0f);
   }

   void setReportType(WiimoteReportType type, bool) override {
      // libcwiid reports on every change; "continuous" has no meaning for it.
      std::lock_guard<std::mutex> lock(mDeviceMutex);
      if (mDevice)
         cwiid_set_rpt_mode(mDevice, cwiidReportMode(type));
   }

   void enableMotionPlus(bool enable) override {
      std::lock_guard<std::mutex> lock(mDeviceMutex);
      if (!mDevice)
         return;
      if (enable)
         cwiid_enable(mDevice, CWIID_FLAG_MOTIONPLUS);
      else
         cwiid_disable(mDevice, CWIID_FLAG_MOTIONPLUS);
      // The status answer names the extension that is active now.
      cwiid_request_status(mDevice);
   }

   void calibrateAtRest() override {}

private:
   static void onMessages(cwiid_wiimote_t* w, int count, union cwiid_mesg mesg[], struct timespec*) {
      auto* self = static_cast<BluetoothBackend*>(const_cast<void*>(cwiid_get_data(w)));
      if (!self)
         return;
      for (int i = 0; i < count; ++i)
         self->queue(self->translate(mesg[i]));
   }

   WiimoteInput translate(const cwiid_mesg& m) const {
      WiimoteInput in;
      switch (m.type) {
         case CWIID_MESG_BTN: {
            uint16_t bits = 0;
            for (const ButtonMap& b : ButtonMapTable)
               if (m.btn_mesg.buttons & b.cwiid)
                  bits |= b.ours;
            in.buttons = bits;
            break;
         }
         case CWIID_MESG_ACC: {
            std::array<float, 3> g{};
            for (int a = 0; a < 3; ++a) {
               int span = mHaveCalibration ? mCalibration.one[a] - mCalibration.zero[a] : 0;
               g[a] = span != 0 ? float(m.acc_mesg.acc[a] - mCalibration.zero[a]) / float(span) : 0.0f;
            }
            in.accel = g;
            break;
         }
         case CWIID_MESG_STATUS: {
            unsigned percent = unsigned(m.status_mesg.battery) * 100u / CWIID_BATTERY_MAX;
            in.batteryPercent = static_cast<uint8_t>(percent > 100 ? 100 : percent);
            switch (m.status_mesg.ext_type) {
               case CWIID_EXT_NUNCHUK: in.extension = WiimoteExtension::Nunchuk; break;
               case CWIID_EXT_CLASSIC: in.extension = WiimoteExtension::Classic; break;
               case CWIID_EXT_MOTIONPLUS:
                  in.extension = WiimoteExtension::MotionPlus;
                  in.motionPlusEnabled = true;
                  break;
               case CWIID_EXT_BALANCE:
                  in.balanceBoard = true;
                  in.extension = WiimoteExtension::None;
                  break;
               default:
                  in.extension = WiimoteExtension::None;
                  in.motionPlusEnabled = false;
                  break;
            }
            break;
         }
         case CWIID_MESG_MOTIONPLUS: {
            std::array<float, 3> rates{};
            // The device sends yaw, roll, pitch; ours is yaw, pitch, roll.
            const int order[3] = {0, 2, 1};
            for (int a = 0; a < 3; ++a) {
               int src = order[a];
               float perDegree = m.motionplus_mesg.low_speed[src] ? GyroSlowCountsPerDegree : GyroFastCountsPerDegree;
               rates[a] = (float(m.motionplus_mesg.angle_rate[src]) - GyroRestCount) / perDegree;
            }
            in.motionPlusRates = rates;
            break;
         }
         case CWIID_MESG_ERROR: in.lost = true; break;
         default: break;
      }
      return in;
   }

   void queue(WiimoteInput in) {
      std::lock_guard<std::mutex> lock(mQueueMutex);
      // A reader that stopped taking readings must not make the queue grow without end.
      constexpr size_t MaxQueued = 1000;
      if (mQueue.size() >= MaxQueued)
         mQueue.pop_front();
      mQueue.push_back(std::move(in));
      mQueueCond.notify_all();
   }

   void dispatch() {
      std::unique_lock<std::mutex> lock(mQueueMutex);
      while (true) {
         mQueueCond.wait(lock, [this] { return mStop || !mQueue.empty(); });
         if (mStop)
            return;
         WiimoteInput in = std::move(mQueue.front());
         mQueue.pop_front();
         lock.unlock();
         mSink(in);
         lock.lock();
      }
   }

   std::mutex mDeviceMutex;               // guards mDevice: commands against close
   cwiid_wiimote_t* mDevice = nullptr;
   bool mHaveCalibration = false;
   acc_cal mCalibration{};
   bool mMotionPlusPresent = false;

   mutable std::mutex mQueueMutex;        // guards the queue and the dispatch thread's state
   std::condition_variable mQueueCond;
   std::deque<WiimoteInput> mQueue;
   bool mStop = false;
   Sink mSink;
   std::thread::id mThreadId;
   std::thread mThread;
};

} // namespace

std::unique_ptr<WiimoteBackend> createBluetoothBackend() {
   return std::make_unique<BluetoothBackend>();
}

#else // no libcwiid: the real back end can only say so

namespace {

class BluetoothBackend : public WiimoteBackend {
public:
   bool open(std::string& error) override {
      error = "built without Bluetooth support (libcwiid)";
      return false;
   }
   void start(Sink) override {}
   void close() override {}
   bool isBackendThread() const override { return false; }
   void setLEDs(uint8_t) override {}
   void setReportType(WiimoteReportType, bool) override {}
   void enableMotionPlus(bool) override {}
   void calibrateAtRest() override {}
};

} // namespace

std::unique_ptr<WiimoteBackend> createBluetoothBackend() {
   return std::make_unique<BluetoothBackend>();
}

#endif
