// Console types of the colour classes, for persistent fields and bound variables:
// TypeColorI reads and writes "r g b a" as integers 0..255, TypeColorF as floats 0..1. Alpha may
// be left out when setting (opaque); values outside the range are clamped.
#pragma once

#include "console/consoleTypes.h"

DefineConsoleType(TypeColorI)
DefineConsoleType(TypeColorF)
