#include "sdk/powerusb/powerUsb.h"

#include "sdk/powerusb/hidBus.h"
#include "sdk/powerusb/powerUsbSimulation.h"
#include "sdk/powerusb/simulatedStripBus.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

constexpr std::uint16_t StripVendor = 0x04D8;
constexpr std::uint16_t StripProduct = 0x003F;
constexpr int MaxStrips = 4;          // the library's handle table, as the strip's maker sized it
constexpr int ModelCode = 3;          // the two-outlet model
constexpr int MaxSimulatedStrips = 8;
constexpr std::size_t ReportSize = 65;       // report id + 64 bytes
constexpr std::uint8_t ReportPadding = 0xFF;
// Strip timing: the strip's microcontroller needs these gaps between commands.
constexpr int GapBetweenSetsMs = 20;
constexpr int WaitBeforeAnswerMs = 50;
constexpr int AnswerTimeoutMs = 500;
constexpr int GapAfterAnswerMs = 100;
// Answers left over from earlier commands; a strip never queues more than a few.
constexpr int MaxStaleAnswers = 16;

enum Command : std::uint8_t {
   Outlet1On = 'A',
   Outlet1Off = 'B',
   Outlet2On = 'C',
   Outlet2Off = 'D',
   ReadOutlet1 = 0xA1,
   ReadOutlet2 = 0xA2,
};

struct Library {
   std::mutex lock;
   std::unique_ptr<HidBus> bus;     // nullptr until first needed: then the real bus
   std::vector<int> handles;        // open strips, in the order found
   int current = -1;                // index into handles
   bool ready = false;
};

Library& lib() {
   static Library l;
   return l;
}

void record(Library& l, std::string call) {
   if (l.bus)
      if (SimulatedStripBus* sim = l.bus->simulation())
         sim->recordCall(std::move(call));
}

void closeAll(Library& l) {
   if (l.bus)
      for (int h : l.handles)
         l.bus->close(h);
   l.handles.clear();
   l.current = -1;
   l.ready = false;
}

bool sendCommand(Library& l, int handle, std::uint8_t command) {
   std::array<std::uint8_t, ReportSize> report;
   report.fill(ReportPadding);
   report[0] = 0;
   report[1] = command;
   return l.bus->write(handle, report.data(), report.size()) == static_cast<int>(report.size());
}

// The state byte of the strip's next answer: 1 on, 0 off, -1 when none came or the read failed.
int readAnswer(Library& l, int handle) {
   // Read in the 65-byte layout of the strip's reports: byte 0 is the (absent) report id.
   std::array<std::uint8_t, ReportSize> answer{};
   int n = l.bus->read(handle, answer.data() + 1, answer.size() - 1, AnswerTimeoutMs);
   if (n <= 0)
      return -1;
   return answer[1] ? 1 : 0;
}

void drainAnswers(Library& l, int handle) {
   std::array<std::uint8_t, ReportSize> scratch{};
   for (int i = 0; i < MaxStaleAnswers; ++i)
      if (l.bus->read(handle, scratch.data(), scratch.size(), 0) <= 0)
         return;
}

int currentHandle(Library& l) {
   if (!l.ready || l.current < 0 || l.current >= static_cast<int>(l.handles.size()))
      return -1;
   return l.handles[l.current];
}

} // namespace

extern "C" {

int InitPowerUSB(int* model) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   record(l, "InitPowerUSB");
   closeAll(l);
   // A fresh real bus each time, so a failed start of the HID layer is tried again.
   if (!l.bus || !l.bus->simulation())
      l.bus = makeHidapiBus();
   for (const std::string& path : l.bus->enumerate(StripVendor, StripProduct)) {
      if (static_cast<int>(l.handles.size()) >= MaxStrips)
         break;
      int h = l.bus->open(path);
      if (h >= 0)
         l.handles.push_back(h);
   }
   if (model)
      *model = ModelCode;
   if (l.handles.empty())
      return -1;
   l.ready = true;
   l.current = static_cast<int>(l.handles.size()) - 1;
   return static_cast<int>(l.handles.size());
}

int CheckStatusPowereUSB(void) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   record(l, "CheckStatusPowereUSB");
   if (!l.ready)
      return -1;
   for (int h : l.handles)
      if (l.bus->isAttached(h))
         return 1;
   return 0;
}

int SetCurrentPowerUSB(int index) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   record(l, "SetCurrentPowerUSB(" + std::to_string(index) + ")");
   if (!l.ready || index < 0)
      return -1;
   int chosen = std::min(index, static_cast<int>(l.handles.size()) - 1);
   // A strip that has left the bus cannot become current; the one before stays.
   if (!l.bus->isAttached(l.handles[chosen]))
      return -1;
   l.current = chosen;
   return l.current;
}

int SetPortPowerUSB(int outlet1, int outlet2) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   record(l, "SetPortPowerUSB(" + std::to_string(outlet1 ? 1 : 0) + "," + std::to_string(outlet2 ? 1 : 0) + ")");
   int h = currentHandle(l);
   if (h < 0)
      return -1;
   drainAnswers(l, h);
   if (!sendCommand(l, h, outlet1 ? Outlet1On : Outlet1Off))
      return -1;
   l.bus->pause(GapBetweenSetsMs);
   if (!sendCommand(l, h, outlet2 ? Outlet2On : Outlet2Off))
      return -1;
   // A strip that took the reports but does not answer has not switched: that is a failure too.
   if (readAnswer(l, h) < 0)
      return -1;
   return 1;
}

int ReadPortState(int* outlet1, int* outlet2) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   record(l, "ReadPortState");
   int h = currentHandle(l);
   if (h < 0)
      return -1;
   drainAnswers(l, h);
   int states[2] = {0, 0};
   const std::uint8_t commands[2] = {ReadOutlet1, ReadOutlet2};
   for (int i = 0; i < 2; ++i) {
      if (!sendCommand(l, h, commands[i]))
         return -1;
      l.bus->pause(WaitBeforeAnswerMs);
      states[i] = readAnswer(l, h);
      if (states[i] < 0)
         return -1;
      l.bus->pause(GapAfterAnswerMs);
   }
   if (outlet1)
      *outlet1 = states[0];
   if (outlet2)
      *outlet2 = states[1];
   return 1;
}

int ClosePowerUSB(void) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   record(l, "ClosePowerUSB");
   if (!l.ready)
      return -1;
   closeAll(l);
   return 0;
}

int PowerUSB_UseSimulation(int count) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   closeAll(l);
   count = std::clamp(count, 0, MaxSimulatedStrips);
   l.bus = std::make_unique<SimulatedStripBus>(count);
   return count;
}

void PowerUSB_UseHardware(void) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   closeAll(l);
   l.bus.reset();   // the real bus is made at the next InitPowerUSB
}

int PowerUSB_SimulatedCount(void) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   SimulatedStripBus* sim = l.bus ? l.bus->simulation() : nullptr;
   return sim ? sim->getCount() : -1;
}

} // extern "C"

namespace PowerUsbSimulation {

namespace {
template <typename F, typename R> R withSimulation(F&& f, R fallback) {
   Library& l = lib();
   std::lock_guard<std::mutex> guard(l.lock);
   SimulatedStripBus* sim = l.bus ? l.bus->simulation() : nullptr;
   return sim ? f(*sim) : fallback;
}
} // namespace

bool setFault(int strip, Fault fault) {
   return withSimulation([&](SimulatedStripBus& s) { return s.setFault(strip, fault); }, false);
}

bool setOutletState(int strip, int outlet, bool on) {
   return withSimulation([&](SimulatedStripBus& s) { return s.setOutletState(strip, outlet, on); }, false);
}

int outletState(int strip, int outlet) {
   return withSimulation([&](SimulatedStripBus& s) { return s.getOutletState(strip, outlet); }, -1);
}

int stripCount() {
   return withSimulation([](SimulatedStripBus& s) { return s.getCount(); }, -1);
}

std::vector<std::string> calls() {
   return withSimulation([](SimulatedStripBus& s) { return s.getCalls(); }, std::vector<std::string>{});
}

void clearCalls() {
   withSimulation([](SimulatedStripBus& s) { s.clearCalls(); return 0; }, 0);
}

std::vector<std::vector<std::uint8_t>> reports(int strip) {
   return withSimulation([&](SimulatedStripBus& s) { return s.getReports(strip); },
                         std::vector<std::vector<std::uint8_t>>{});
}

void clearReports() {
   withSimulation([](SimulatedStripBus& s) { s.clearReports(); return 0; }, 0);
}

} // namespace PowerUsbSimulation
