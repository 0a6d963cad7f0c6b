// The PowerUSB outlets as scripts switch them: the console functions switchPowerUsb and
// releasePowerUsb, and the operation under them that switches one port of one strip. The library
// is initialised by the first switchPowerUsb and stays so until releasePowerUsb. Main thread only.
//
// $pref::PowerUSB::SimulatedStrips, when it holds a number (0..8), makes the next initialisation
// use that many simulated strips instead of the real ones (the demo and tests use it).
#pragma once

#include "platform/types.h"

// Switches `port` (0 both outlets, 1 or 2 one of them, the other kept as read when `readFirst`) of
// the strip at `stripIndex` (0-based, below the number of strips found) on or off. False, after a
// "Power USB Error: " warning, when nothing or not all could be switched.
bool setPowerUsbPort(bool on, S32 port, S32 stripIndex, bool readFirst);

namespace PowerUsbSwitch {
// True between a successful initialisation and releasePowerUsb.
bool isReady();
// The number of strips found at initialisation (0 when none answered).
S32 getCount();
} // namespace PowerUsbSwitch
