// The USB HID bus under the PowerUSB library: real devices through hidapi, or simulated strips
// (simulatedStripBus.h). Devices are reached by handle; reports are raw bytes. Not locked: the
// library calls it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimulatedStripBus;

class HidBus {
public:
   virtual ~HidBus() = default;

   // The paths of the attached devices with these ids, in bus order.
   virtual std::vector<std::string> enumerate(std::uint16_t vendor, std::uint16_t product) = 0;
   // A handle (>= 0) for the device at `path`, or -1.
   virtual int open(const std::string& path) = 0;
   virtual void close(int handle) = 0;
   // Whether the device behind an open handle is still on the bus.
   virtual bool isAttached(int handle) = 0;
   // Writes one output report (report id first); the bytes written, or -1.
   virtual int write(int handle, const std::uint8_t* data, std::size_t size) = 0;
   // Reads one input report (without a report id: the strip numbers none) into `data`; the bytes
   // read, 0 when nothing came within `timeoutMs` (0: do not wait), -1 on failure.
   virtual int read(int handle, std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
   // Real strips need time between commands; simulated ones do not wait.
   virtual void pause(int ms) = 0;

   // The simulated bus behind this one, or nullptr for real devices.
   virtual SimulatedStripBus* simulation() { return nullptr; }
};

// The real bus: hidapi over the kernel's hidraw devices. Any number may be open at once; the
// library is initialised while at least one is.
std::unique_ptr<HidBus> makeHidapiBus();
// Real buses open now (hidapi stays initialised while this is above 0).
int hidapiUsers();
