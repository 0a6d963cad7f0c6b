// The program's main function: brings the engine and the device links up in a fixed order, runs
// the main loop, and takes everything down again. Returns the process exit code.
#pragma once

#include "platform/types.h"

S32 gameMain(S32 argc, const char** argv);
