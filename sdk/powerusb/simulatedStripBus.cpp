#include "sdk/powerusb/simulatedStripBus.h"

#include <algorithm>

using PowerUsbSimulation::Fault;

namespace {
// The ids a real strip reports; a search for anything else finds no simulated strip.
constexpr std::uint16_t StripVendor = 0x04D8;
constexpr std::uint16_t StripProduct = 0x003F;
const std::string PathPrefix = "sim:powerusb:";
// A strip's answer report: its payload (after the report id the reader strips) is this long.
constexpr std::size_t AnswerSize = 64;
// A stuck reader would otherwise grow a strip's answer queue without bound.
constexpr std::size_t MaxQueuedAnswers = 64;
} // namespace

SimulatedStripBus::SimulatedStripBus(int count) : mStrips(static_cast<std::size_t>(std::max(count, 0))) {}

std::string SimulatedStripBus::pathOf(int strip) { return PathPrefix + std::to_string(strip); }

std::vector<std::string> SimulatedStripBus::enumerate(std::uint16_t vendor, std::uint16_t product) {
   std::vector<std::string> paths;
   if (vendor != StripVendor || product != StripProduct)
      return paths;
   for (int i = 0; i < getCount(); ++i)
      if (mStrips[i].fault != Fault::Unplugged)
         paths.push_back(pathOf(i));
   return paths;
}

int SimulatedStripBus::open(const std::string& path) {
   for (int i = 0; i < getCount(); ++i) {
      if (path != pathOf(i))
         continue;
      if (mStrips[i].fault == Fault::Unplugged)
         return -1;
      mStrips[i].open = true;
      mStrips[i].answers.clear();
      return i;   // one handle per strip is all the library uses
   }
   return -1;
}

SimulatedStripBus::Strip* SimulatedStripBus::stripOf(int handle) {
   if (handle < 0 || handle >= getCount() || !mStrips[handle].open)
      return nullptr;
   return &mStrips[handle];
}

void SimulatedStripBus::close(int handle) {
   if (Strip* s = stripOf(handle)) {
      s->open = false;
      s->answers.clear();
   }
}

bool SimulatedStripBus::isAttached(int handle) {
   Strip* s = stripOf(handle);
   return s && s->fault != Fault::Unplugged;
}

int SimulatedStripBus::write(int handle, const std::uint8_t* data, std::size_t size) {
   Strip* s = stripOf(handle);
   if (!s || !data || size < 2)
      return -1;
   if (s->fault == Fault::WriteFails || s->fault == Fault::Unplugged)
      return -1;
   s->reports.emplace_back(data, data + size);
   if (s->fault == Fault::NoAnswer)
      return static_cast<int>(size);

   // data[0] is the report id; the command follows.
   int outlet = -1;
   switch (data[1]) {
   case 'A': s->outlet[0] = true; outlet = 0; break;
   case 'B': s->outlet[0] = false; outlet = 0; break;
   case 'C': s->outlet[1] = true; outlet = 1; break;
   case 'D': s->outlet[1] = false; outlet = 1; break;
   case 0xA1: outlet = 0; break;
   case 0xA2: outlet = 1; break;
   default: break;   // unknown commands are ignored, as a strip's firmware does
   }
   if (outlet >= 0 && s->answers.size() < MaxQueuedAnswers)
      s->answers.push_back(s->outlet[outlet] ? 1 : 0);
   return static_cast<int>(size);
}

int SimulatedStripBus::read(int handle, std::uint8_t* data, std::size_t size, int) {
   Strip* s = stripOf(handle);
   if (!s || !data || size == 0)
      return -1;
   if (s->fault == Fault::ReadFails || s->fault == Fault::Unplugged)
      return -1;
   if (s->answers.empty())
      return 0;   // simulated time: the time-out passes at once
   std::size_t n = std::min(size, AnswerSize);
   std::fill(data, data + n, 0);
   data[0] = s->answers.front();
   s->answers.pop_front();
   return static_cast<int>(n);
}

bool SimulatedStripBus::setFault(int strip, Fault fault) {
   if (strip < 0 || strip >= getCount())
      return false;
   mStrips[strip].fault = fault;
   return true;
}

bool SimulatedStripBus::setOutletState(int strip, int outlet, bool on) {
   if (strip < 0 || strip >= getCount() || outlet < 1 || outlet > 2)
      return false;
   mStrips[strip].outlet[outlet - 1] = on;
   return true;
}

int SimulatedStripBus::getOutletState(int strip, int outlet) const {
   if (strip < 0 || strip >= getCount() || outlet < 1 || outlet > 2)
      return -1;
   return mStrips[strip].outlet[outlet - 1] ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> SimulatedStripBus::getReports(int strip) const {
   if (strip < 0 || strip >= getCount())
      return {};
   return mStrips[strip].reports;
}

void SimulatedStripBus::clearReports() {
   for (Strip& s : mStrips)
      s.reports.clear();
}
