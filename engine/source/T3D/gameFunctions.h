// The client's per-frame step after its objects advanced: the sound listener is placed where the
// control object's camera is (at the camera's ear when it has one), then the sound system runs
// its frame.
//   clientProcess(elapsedMs);   // once a frame, after the client's process list advanced
#pragma once

#include "platform/types.h"

void clientProcess(U32 elapsedMs);
