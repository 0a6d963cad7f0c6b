// Console types of the math value types: "x y" / "x y z" / "x y w h" as space-separated numbers.
#pragma once

#include "console/consoleTypes.h"

DefineConsoleType(TypePoint2I)
DefineConsoleType(TypePoint2F)
DefineConsoleType(TypePoint3F)
DefineConsoleType(TypeRectI)
