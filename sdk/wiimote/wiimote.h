// One Wii remote: connect to it, read its state, drive its LEDs, report type and MotionPlus.
// The remote is read on a thread of the library's own; refreshState() copies what that thread has
// gathered into the public state below and says what changed since the previous refresh. A
// callback set with setChangedCallback() hears about changes on the library's thread as they come.
//   wiimote remote;                                  // Bluetooth; or remote.useSimulation(rec)
//   if (remote.connect()) { remote.setLEDs(1); if (remote.refreshState() & WiimoteChange::ButtonsChanged) ... }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WiimoteRecording;
class WiimoteSimulation;
class WiimoteBackend;
struct WiimoteInput;

// Button bits as the remote reports them (first report byte in the low half, second in the high).
struct WiimoteButtons {
   enum Mask : uint16_t {
      Left = 0x0001,
      Right = 0x0002,
      Down = 0x0004,
      Up = 0x0008,
      Plus = 0x0010,
      Two = 0x0100,
      One = 0x0200,
      B = 0x0400,
      A = 0x0800,
      Minus = 0x1000,
      Home = 0x8000,
   };
   static constexpr uint16_t AllMask = Left | Right | Down | Up | Plus | Two | One | B | A | Minus | Home;
   uint16_t bits = 0;
};

// What refreshState() and the changed callback report. Bits 8, 10-13, 15-18, 20 and 27 belong
// to infrared, extension-controller and partial-insertion readings, which this library does not
// decode; they are kept free so the values of the others stay what callers compare against.
namespace WiimoteChange {
enum Flag : uint32_t {
   NoChange = 0,
   Connected = 1u << 0,
   ConnectionLost = 1u << 1,
   BatteryChanged = 1u << 2,
   LedsChanged = 1u << 4,
   ButtonsChanged = 1u << 5,
   AccelChanged = 1u << 6,
   OrientationChanged = 1u << 7,
   NunchukConnected = 1u << 9,
   ClassicConnected = 1u << 14,
   BalanceConnected = 1u << 19,
   MotionPlusDetected = 1u << 21,
   MotionPlusEnabled = 1u << 22,
   MotionPlusSpeedChanged = 1u << 23,
   MotionPlusExtensionConnected = 1u << 24,
   MotionPlusExtensionDisconnected = 1u << 25,
   ExtensionDisconnected = 1u << 26,
};
// Any extension (or an enabled MotionPlus) became the active one.
constexpr uint32_t ExtensionConnected = NunchukConnected | ClassicConnected | BalanceConnected | MotionPlusEnabled;
} // namespace WiimoteChange

// Input report layouts the remote can be asked for (the values are the remote's report ids).
enum class WiimoteReportType : uint8_t {
   Buttons = 0x30,
   ButtonsAccel = 0x31,
   ButtonsAccelIr = 0x33,
   ButtonsAccelIrExt = 0x37,
};

enum class WiimoteExtension : uint8_t { None, Nunchuk, Classic, MotionPlus };

// A snapshot of a remote. The queries read the snapshot they belong to.
struct WiimoteState {
   bool connected = false;
   bool balanceBoard = false;    // the device is a Balance Board, not a remote
   WiimoteButtons button;
   struct Acceleration {
      float x = 0, y = 0, z = 0;   // in g
      // Pitch and roll can only be measured while the remote is held still (it then feels 1 g
      // of gravity alone); updateAge counts the acceleration readings since the last such moment.
      struct Orientation {
         float x = 0, y = 0, z = 0;   // the direction of gravity, unit length
         uint32_t updateAge = 0;
         // Degrees: pitch = atan2(y, sqrt(x*x + z*z)), roll = atan2(x, z); 0 and 0 lying face up.
         float pitch = 0, roll = 0;
      } orientation;
   } acceleration;
   uint8_t batteryPercent = 0;
   uint8_t leds = 0;                // bit 0 = first LED
   uint8_t reportType = 0;          // a WiimoteReportType value, 0 before one was set
   WiimoteExtension extension = WiimoteExtension::None;   // the active extension
   struct MotionPlus {
      bool detected = false;        // present (enabled or not)
      bool enabled = false;         // active: its readings replace the extension's
      bool extensionAttached = false;   // an extension is plugged into its pass-through port
      float yawSpeed = 0, pitchSpeed = 0, rollSpeed = 0;   // degrees per second, after calibration
   } motionPlus;

   bool isBalanceBoard() const { return balanceBoard; }
   bool motionPlusConnected() const { return motionPlus.detected; }
   bool motionPlusEnabled() const { return motionPlus.enabled; }
   bool nunchukConnected() const { return extension == WiimoteExtension::Nunchuk; }
   bool classicConnected() const { return extension == WiimoteExtension::Classic; }
   // Some extension (an enabled MotionPlus too) is the active one.
   bool extensionConnected() const { return extension != WiimoteExtension::None; }
};

// The remote. The public state (the WiimoteState base) is written only by refreshState(): whoever
// refreshes owns it, and must serialise other readers with its refreshes. Every other call is safe
// from any thread, except disconnect() from inside the changed callback (it would wait for itself).
class wiimote : public WiimoteState {
public:
   // On the library's thread: the remote, the changes of this reading, and the state after it.
   // It may call the remote's commands (setReportType, enableMotionPlus, ...).
   using ChangedCallback = std::function<void(wiimote& remote, uint32_t changed, const WiimoteState& state)>;

   wiimote();
   ~wiimote();   // disconnects
   wiimote(const wiimote&) = delete;
   wiimote& operator=(const wiimote&) = delete;

   // ---- which remote: takes effect at the next connect ----
   // Real remotes over Bluetooth (the default).
   void useBluetooth();
   // A simulated remote that plays `recording`; the result controls and observes it.
   std::shared_ptr<WiimoteSimulation> useSimulation(const WiimoteRecording& recording);
   bool isSimulated() const;

   // ---- connection ----
   // Connects to the first available remote. False, with lastError() saying why, when none could
   // be reached. With no Bluetooth adapter it fails at once; with one it scans for a few seconds.
   bool connect();
   // Stops the library's thread and closes the connection; safe when not connected.
   void disconnect();
   bool isConnected() const;
   std::string lastError() const;

   // ---- reading ----
   // Copies the latest state into the public state; returns the WiimoteChange flags gathered
   // since the previous refresh (NoChange when nothing changed).
   uint32_t refreshState();
   // Waits up to `timeoutMs` for changes that refreshState() would report. True when there are
   // some; false on timeout or when interruptWait() was called (once per interruptWait).
   bool waitForStateChange(uint32_t timeoutMs);
   void interruptWait();

   // Called for every reading whose changes meet `triggerFlags`.
   void setChangedCallback(ChangedCallback callback, uint32_t triggerFlags);

   // ---- commands: false when not connected ----
   bool setLEDs(uint8_t mask);
   bool setReportType(WiimoteReportType type, bool continuous = false);
   // The remote answers with a reading that reports MotionPlusEnabled (or the extension that
   // takes its place after disabling); a remote without a MotionPlus ignores it.
   bool enableMotionPlus();
   bool disableMotionPlus();
   // Takes the MotionPlus's present readings as its rest position, so a remote lying still reads
   // 0 degrees per second. Acts only while connected with the MotionPlus enabled.
   bool calibrateAtRest();

private:
   struct Core;
   std::unique_ptr<Core> mCore;
};
