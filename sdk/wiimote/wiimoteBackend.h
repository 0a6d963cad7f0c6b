// What a source of remote readings gives the remote (wiimote.h): a blocking open, then readings
// handed over on a thread of the back end's own, and the commands the remote passes on. Two back
// ends exist: Bluetooth (libcwiid) and the simulation (wiimoteSimulation.h).
#pragma once

#include "sdk/wiimote/wiimote.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One reading: only the parts that are set are news.
struct WiimoteInput {
   bool connect = false;        // the connection is made (the first reading of a connection)
   bool lost = false;           // the connection broke
   std::optional<bool> balanceBoard;
   std::optional<uint16_t> buttons;
   std::optional<std::array<float, 3>> accel;   // g
   // Orientation as recorded: overrides what the acceleration gives.
   std::optional<float> pitch, roll;
   std::optional<uint32_t> updateAge;
   std::optional<uint8_t> batteryPercent;
   std::optional<WiimoteExtension> extension;
   std::optional<bool> motionPlusDetected;
   std::optional<bool> motionPlusEnabled;
   std::optional<bool> motionPlusExtension;            // pass-through extension plugged in or out
   std::optional<std::array<float, 3>> motionPlusRates;   // yaw, pitch, roll in degrees per second
};

class WiimoteBackend {
public:
   using Sink = std::function<void(const WiimoteInput&)>;

   virtual ~WiimoteBackend() = default;
   // Blocking connect; false with `error` set when no remote could be reached.
   virtual bool open(std::string& error) = 0;
   // Starts the back end's thread, which hands every reading to `sink`, the first one with
   // `connect` set. Called once after a successful open.
   virtual void start(Sink sink) = 0;
   // Stops the thread (no sink call runs once it returns) and closes the connection.
   virtual void close() = 0;
   // True on the back end's own thread.
   virtual bool isBackendThread() const = 0;

   // Commands; each is safe from any thread and never calls the sink itself.
   virtual void setLEDs(uint8_t mask) = 0;
   virtual void setReportType(WiimoteReportType type, bool continuous) = 0;
   virtual void enableMotionPlus(bool enable) = 0;
   virtual void calibrateAtRest() = 0;
};

std::unique_ptr<WiimoteBackend> createBluetoothBackend();
std::unique_ptr<WiimoteBackend> createSimulatedBackend(std::shared_ptr<WiimoteSimulation> simulation);
