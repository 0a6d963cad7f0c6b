// Recorded Wii remote files through the recording reader: any text gives steps in time order
// with values inside the documented ranges, or nothing and an error naming the line.
#include "sdk/wiimote/wiimoteSimulation.h"

#include "fuzz/fuzzSupport.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "wiiRecording", what); }

// Both ends count as inside: with a limit of 8, -8 and 8 pass, while NaN and the infinities fail.
bool within(float v, float limit) { return std::isfinite(v) && v >= -limit && v <= limit; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   std::string error;
   const std::optional<WiimoteRecording> r =
      WiimoteRecording::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt", error);
   if (!r) {
      // Searching backwards from position 0 can only match at the very start, so the message has
      // to begin with the name given to parse.
      check(error.rfind("fuzz.txt:", 0) == 0, "an error that does not name the file and line");
      return 0;
   }
   check(r->connectFailures >= -1, "a connect failure count below -1");
   uint32_t last = 0;
   for (const WiimoteRecording::Step& s : r->steps) {
      // Equal times are allowed: 100, 100, 250 passes, but 250 followed by 100 fails. The first
      // step is compared with 0, which no unsigned time is below.
      check(s.timeMs >= last, "steps out of time order");
      last = s.timeMs;
      // Each reading is tested for presence before it is dereferenced, so a step may leave out
      // some or all of them.
      if (s.input.accel)
         for (float a : *s.input.accel)
            check(within(a, 8), "an acceleration outside -8..8 g");
      if (s.input.motionPlusRates)
         for (float g : *s.input.motionPlusRates)
            check(within(g, 3000), "a MotionPlus rate outside -3000..3000");
      if (s.input.pitch)
         check(within(*s.input.pitch, 180), "a pitch outside -180..180");
      if (s.input.roll)
         check(within(*s.input.roll, 180), "a roll outside -180..180");
      if (s.input.batteryPercent)
         check(*s.input.batteryPercent <= 100, "a battery level over 100");
   }
   return 0;
}
