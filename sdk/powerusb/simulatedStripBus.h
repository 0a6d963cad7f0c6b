// A bus of simulated PowerUSB strips. Each strip answers the strip's HID reports as a real one
// does (powerUsb.h), keeps its outlets' states, and can be given a fault. Not locked: the library
// calls it under its own lock.
#pragma once

#include "sdk/powerusb/hidBus.h"
#include "sdk/powerusb/powerUsbSimulation.h"

#include <deque>

class SimulatedStripBus final : public HidBus {
public:
   explicit SimulatedStripBus(int count);

   std::vector<std::string> enumerate(std::uint16_t vendor, std::uint16_t product) override;
   int open(const std::string& path) override;
   void close(int handle) override;
   bool isAttached(int handle) override;
   int write(int handle, const std::uint8_t* data, std::size_t size) override;
   int read(int handle, std::uint8_t* data, std::size_t size, int timeoutMs) override;
   void pause(int) override {}
   SimulatedStripBus* simulation() override { return this; }

   int getCount() const { return static_cast<int>(mStrips.size()); }
   bool setFault(int strip, PowerUsbSimulation::Fault fault);
   bool setOutletState(int strip, int outlet, bool on);
   int getOutletState(int strip, int outlet) const;

   void recordCall(std::string call) { mCalls.push_back(std::move(call)); }
   const std::vector<std::string>& getCalls() const { return mCalls; }
   void clearCalls() { mCalls.clear(); }
   std::vector<std::vector<std::uint8_t>> getReports(int strip) const;
   void clearReports();

private:
   struct Strip {
      bool outlet[2] = {false, false};
      PowerUsbSimulation::Fault fault = PowerUsbSimulation::Fault::None;
      bool open = false;
      std::deque<std::uint8_t> answers;                // one state byte per queued answer
      std::vector<std::vector<std::uint8_t>> reports;  // every output report written
   };
   Strip* stripOf(int handle);
   static std::string pathOf(int strip);

   std::vector<Strip> mStrips;
   std::vector<std::string> mCalls;
};
