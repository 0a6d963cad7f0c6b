#include "app/powerUsbSwitch.h"

#include "console/console.h"
#include "sdk/powerusb/powerUsb.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

// The library opens at most this many strips; a strip number above it can never exist.
constexpr S32 MaxStrips = 4;
constexpr S32 MaxSimulatedStrips = 8;
constexpr S32 HighestPort = 2;   // 0 both outlets, 1 and 2 one each

bool gPowerUsbReady = false;
S32 gPowerUsbCount = 0;


// Selects the strip (only needed when there are several: with one it is always current). The
// library moves an index beyond its strips to the last one; that would switch a strip nobody
// asked for, so any other index than the one asked for is a failure.
bool selectStrip(S32 index) {
   if (gPowerUsbCount <= 1)
      return true;
   S32 used = SetCurrentPowerUSB(index);
   if (used < 0 || used != index) {
      Con::warnf("Power USB Error: Current USB is disconnected or not working.");
      return false;
   }
   return true;
}

// The simulated strips asked for by the setting; false (with a warning) for a setting that is
// neither empty nor a strip count, so a typo never reaches real outlets.
bool applySimulationSetting() {
   const char* setting = Con::getVariable("$pref::PowerUSB::SimulatedStrips");
   if (!setting || !*setting)
      return true;
   S32 count = 0;
   if (!ConsoleValue::parseWholeNumber(setting, count) || count < 0 || count > MaxSimulatedStrips) {
      Con::warnf("Power USB Error: $pref::PowerUSB::SimulatedStrips must be empty or a strip count from 0 to %d.",
                 MaxSimulatedStrips);
      return false;
   }
   // The same simulated strips stay (with their outlets and faults) when the count is unchanged.
   if (PowerUSB_SimulatedCount() != count)
      PowerUSB_UseSimulation(count);
   return true;
}

// Brings the library up and switches the first strip's outlets off, so a run starts from a
// known state. False when the library could not be initialised.
bool initPowerUsb() {
   if (!applySimulationSetting())
      return false;
   int model = 0;
   int found = InitPowerUSB(&model);
   if (found < 0) {
      Con::warnf("Power USB Error: API not initialized.");
      return false;
   }
   gPowerUsbReady = true;
   // The status call only says whether any strip is there; the number of strips is what the
   // initialisation found (with only the status, every strip but the last would be unreachable).
   gPowerUsbCount = CheckStatusPowereUSB() >= 1 ? std::min<S32>(found, MaxStrips) : 0;
   if (selectStrip(0) && SetPortPowerUSB(0, 0) < 0)
      Con::warnf("Power USB Error: Can't set new state.");
   return true;
}

} // namespace

bool PowerUsbSwitch::isReady() { return gPowerUsbReady; }
S32 PowerUsbSwitch::getCount() { return gPowerUsbCount; }

bool setPowerUsbPort(bool on, S32 port, S32 stripIndex, bool readFirst) {
   if (stripIndex < 0 || stripIndex >= MaxStrips || stripIndex >= gPowerUsbCount) {
      Con::warnf("Power USB Error: Power USB connection out of range.");
      return false;
   }
   // Checked before anything is sent: an unknown port switches nothing.
   if (port < 0 || port > HighestPort) {
      Con::warnf("Power USB Error: Port number out of range.");
      return false;
   }
   if (!selectStrip(stripIndex))
      return false;

   int s1 = 0, s2 = 0;
   if (readFirst && port > 0 && ReadPortState(&s1, &s2) < 0) {
      Con::warnf("Power USB Error: Can't read port states.");
      return false;
   }
   int o1 = on, o2 = on;
   if (port == 1)
      o2 = s2;
   else if (port == 2)
      o1 = s1;
   if (SetPortPowerUSB(o1, o2) < 0) {
      Con::warnf("Power USB Error: Can't set new state.");
      return false;
   }
   return true;
}

ConsoleFunction(switchPowerUsb, void, 2, 4, "args: on/off[true,false], portnum[0,1,2], powerusbnum[0,1-4]") {
   // Both numbers are needed: guessing "both outlets of every strip" could switch mains power
   // nobody asked for.
   if (argc < 4) {
      Con::warnf("Power USB Error: Port and Power USB numbers are needed. Usage: switchPowerUsb(on/off[true,false], "
                 "portnum[0,1,2], powerusbnum[0,1-4])");
      return;
   }
   bool on = dAtob(argv[1]);
   S32 port = 0, device = 0;
   if (!ConsoleValue::parseWholeNumber(argv[2], port)) {
      Con::warnf("Power USB Error: \"%s\" is not a port number.", argv[2]);
      return;
   }
   if (!ConsoleValue::parseWholeNumber(argv[3], device)) {
      Con::warnf("Power USB Error: \"%s\" is not a Power USB number.", argv[3]);
      return;
   }
   if (port < 0 || port > HighestPort) {
      Con::warnf("Power USB Error: Port number out of range.");
      return;
   }
   if (device < 0 || device > MaxStrips) {
      Con::warnf("Power USB Error: Power USB connection out of range.");
      return;
   }

   if (!gPowerUsbReady && !initPowerUsb())
      return;   // the next call tries again
   if (gPowerUsbCount < 1) {
      Con::warnf("Power USB Error: No Power USB connected.");
      return;
   }
   // Strips are numbered from 1 for scripts; 0 means every strip.
   if (device > gPowerUsbCount) {
      Con::warnf("Power USB Error: Power USB connection out of range.");
      return;
   }
   if (device != 0) {
      setPowerUsbPort(on, port, device - 1, true);
      return;
   }
   for (S32 i = 0; i < gPowerUsbCount; ++i)
      setPowerUsbPort(on, port, i, true);
}

ConsoleFunction(releasePowerUsb, void, 1, 1, "should be called upon mission end or app exit.") {
   if (!gPowerUsbReady) {
      Con::warnf("Power USB Error: Releasing without initializing.");
      return;
   }
   if (selectStrip(0) && SetPortPowerUSB(0, 0) < 0)
      Con::warnf("Power USB Error: Can't set new state.");
   ClosePowerUSB();
   gPowerUsbReady = false;
   gPowerUsbCount = 0;
}
