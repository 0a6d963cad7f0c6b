// Console types of the math value types: "x y" / "x y z" / "x y w h" as space-separated numbers.
#pragma once

#include "console/consoleTypes.h"

DefineConsoleType(TypePoint2I)
DefineConsoleType(TypePoint2F)
DefineConsoleType(TypePoint3F)
DefineConsoleType(TypeRectI)
// A transform's position ("x y z") and rotation ("x y z angle": a unit axis and degrees), each
// reading and writing its part of a MatrixF.
DefineConsoleType(TypeMatrixPosition)
DefineConsoleType(TypeMatrixRotation)
// "minX minY minZ maxX maxY maxZ".
DefineConsoleType(TypeBox3F)
