#include "math/mathTypes.h"

#include "math/mPoint.h"

#include <cstdlib>
#include <string>

namespace {

// Reads up to `n` numbers; missing ones stay 0, so a short text never leaves garbage.
template <typename T> void readNumbers(const char* text, T* out, int n) {
   const char* p = text ? text : "";
   for (int i = 0; i < n; ++i) {
      out[i] = 0;
      char* end = nullptr;
      double v = std::strtod(p, &end);
      if (end == p)
         continue;
      out[i] = static_cast<T>(v);
      p = end;
   }
}

// "a b c" with the engine's number formatting, in a return buffer.
template <typename T> const char* writeNumbers(const T* values, int n) {
   std::string text, part;
   for (int i = 0; i < n; ++i) {
      ConsoleValue::formatNumber(static_cast<F64>(values[i]), part);
      if (i)
         text += ' ';
      text += part;
   }
   return Con::getReturnString(text);
}

} // namespace

ConsoleType(Point2I, TypePoint2I, sizeof(Point2I))
ConsoleGetType(TypePoint2I) {
   const Point2I* v = static_cast<const Point2I*>(dptr);
   const S32 n[] = {v->x, v->y};
   return writeNumbers(n, 2);
}
ConsoleSetType(TypePoint2I) {
   S32 n[2];
   readNumbers(value, n, 2);
   *static_cast<Point2I*>(dptr) = Point2I(n[0], n[1]);
}

ConsoleType(Point2F, TypePoint2F, sizeof(Point2F))
ConsoleGetType(TypePoint2F) {
   const Point2F* v = static_cast<const Point2F*>(dptr);
   const F32 n[] = {v->x, v->y};
   return writeNumbers(n, 2);
}
ConsoleSetType(TypePoint2F) {
   F32 n[2];
   readNumbers(value, n, 2);
   *static_cast<Point2F*>(dptr) = Point2F(n[0], n[1]);
}

ConsoleType(Point3F, TypePoint3F, sizeof(Point3F))
ConsoleGetType(TypePoint3F) {
   const Point3F* v = static_cast<const Point3F*>(dptr);
   const F32 n[] = {v->x, v->y, v->z};
   return writeNumbers(n, 3);
}
ConsoleSetType(TypePoint3F) {
   F32 n[3];
   readNumbers(value, n, 3);
   *static_cast<Point3F*>(dptr) = Point3F(n[0], n[1], n[2]);
}

ConsoleType(RectI, TypeRectI, sizeof(RectI))
ConsoleGetType(TypeRectI) {
   const RectI* v = static_cast<const RectI*>(dptr);
   const S32 n[] = {v->point.x, v->point.y, v->extent.x, v->extent.y};
   return writeNumbers(n, 4);
}
ConsoleSetType(TypeRectI) {
   S32 n[4];
   readNumbers(value, n, 4);
   *static_cast<RectI*>(dptr) = RectI(n[0], n[1], n[2], n[3]);
}
