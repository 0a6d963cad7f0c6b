// ShapeBase's motion as scripts see it: the velocity of moving shapes.
#include "T3D/shapeBase.h"

#include "console/console.h"

#include <cstdio>

ConsoleMethod(ShapeBase, getVelocity, const char*, 2, 2, "() The velocity the shape moves at.") {
   const Point3F v = object->getVelocity();
   char buf[128];
   // %g keeps six significant digits: 1234.567 reads as 1234.57, so setting a velocity just read
   // can change it slightly.
   std::snprintf(buf, sizeof(buf), "%g %g %g", v.x, v.y, v.z);
   return Con::getReturnString(buf);
}

ConsoleMethod(ShapeBase, setVelocity, bool, 3, 3, "(\"x y z\") Sets the velocity of a moving shape.") {
   Point3F v;
   // Fewer than three numbers, as in "1 2", are refused before the shape's velocity is touched;
   // text after the third is ignored.
   if (std::sscanf(argv[2], "%f %f %f", &v.x, &v.y, &v.z) != 3) {
      Con::errorf("%s::setVelocity - \"%s\" is no velocity (x y z)", object->getClassName(), argv[2]);
      return false;
   }
   object->setVelocity(v);
   return true;
}
