// The engine for fuzz targets that run engine code: brought up once per fuzz process.
#pragma once

#include "console/console.h"
#include "sim/sim.h"

namespace fuzz {

// Once, from LLVMFuzzerInitialize: the console without standard output (libFuzzer's own lines
// stay readable; the console keeps only a bounded history) and the simulation.
inline void initEngine() {
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
}

} // namespace fuzz
