// The simulated PowerUSB strips that PowerUSB_UseSimulation puts on the bus: each strip speaks the
// same HID reports as a real one, keeps its two outlets' states, and can be given a fault. Tests
// and the demo read and set the strips here, and read the calls made to the library in order.
//
//   PowerUSB_UseSimulation(2);
//   PowerUsbSimulation::setFault(1, PowerUsbSimulation::Fault::WriteFails);
//   ...InitPowerUSB, SetPortPowerUSB...
//   EXPECT_EQ(PowerUsbSimulation::outletState(0, 1), 1);
//
// Strips are numbered by their place on the bus (0 first), the order InitPowerUSB finds them in.
// Every call here is a no-op (or answers -1 / empty) while the real strips are in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PowerUsbSimulation {

enum class Fault {
   None,
   WriteFails,     // every report written to the strip fails (the USB transfer errors out)
   ReadFails,      // reading an answer fails
   NoAnswer,       // writes go through but the strip ignores the commands and never answers
   Unplugged,      // the strip has left the bus: it is not found, and an open handle fails
};

// False for a strip that does not exist.
bool setFault(int strip, Fault fault);
bool setOutletState(int strip, int outlet, bool on);   // outlet 1 or 2
// 1 on, 0 off, -1 for an unknown strip or outlet.
int outletState(int strip, int outlet);
// The number of strips on the simulated bus, -1 while the real strips are used.
int stripCount();

// The library calls made since the simulation started (or clearCalls), in order, e.g.
// "InitPowerUSB", "CheckStatusPowereUSB", "SetCurrentPowerUSB(1)", "SetPortPowerUSB(1,0)",
// "ReadPortState", "ClosePowerUSB".
std::vector<std::string> calls();
void clearCalls();

// The output reports written to one strip since the simulation started (or clearReports), in order.
std::vector<std::vector<std::uint8_t>> reports(int strip);
void clearReports();

} // namespace PowerUsbSimulation
