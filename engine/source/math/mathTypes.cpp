/*
 * Converts the math value types to and from space-separated console text. For each type
 * checkNumbers() judges how many numbers a text holds, readNumbers() fills a local array from
 * which the setter builds the value, and writeNumbers() formats the members in the same order.
 * Position and rotation are two views of one MatrixF, and writing either keeps the other.
 */
#include "math/mathTypes.h"

#include "math/mBox.h"
#include "math/mPoint.h"

#include <cmath>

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
      // p stays put when no number starts here, so the later entries fail on the same word: "5 abc
      // 7" gives 5, 0, 0.
      if (end == p)
         continue;
      // For the S32 types this drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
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
   // text is destroyed on return, so its own c_str() could not be handed out.
   return Con::getReturnString(text);
}

// A read check: `n` numbers, or none at all (an empty text reads as zeros).
const char* checkNumbers(const char* value, S32 n, const char* expected) {
   // A null result means accepted. "1 2" is refused for a Point3F, though the setter, which does
   // not count, would read it as 1 2 0.
   S32 count = countNumberWords(value);
   return count == n || count == 0 ? nullptr : expected;
}

} // namespace

ConsoleType(Point2I, TypePoint2I, sizeof(Point2I))
ConsoleReadType(TypePoint2I) { return checkNumbers(value, 2, "2 numbers (x y)"); }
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
ConsoleReadType(TypePoint2F) { return checkNumbers(value, 2, "2 numbers (x y)"); }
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
ConsoleReadType(TypePoint3F) { return checkNumbers(value, 3, "3 numbers (x y z)"); }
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
ConsoleReadType(TypeRectI) { return checkNumbers(value, 4, "4 numbers (x y width height)"); }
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

// dptr points to the whole MatrixF, so the size is the matrix's, not that of three floats.
ConsoleType(MatrixPosition, TypeMatrixPosition, sizeof(MatrixF))
ConsoleReadType(TypeMatrixPosition) { return checkNumbers(value, 3, "3 numbers (x y z)"); }
ConsoleGetType(TypeMatrixPosition) {
   Point3F p = static_cast<const MatrixF*>(dptr)->getPosition();
   const F32 n[] = {p.x, p.y, p.z};
   return writeNumbers(n, 3);
}
ConsoleSetType(TypeMatrixPosition) {
   F32 n[3];
   readNumbers(value, n, 3);
   static_cast<MatrixF*>(dptr)->setPosition(Point3F(n[0], n[1], n[2]));
}

ConsoleType(MatrixRotation, TypeMatrixRotation, sizeof(MatrixF))
ConsoleReadType(TypeMatrixRotation) { return checkNumbers(value, 4, "4 numbers (axis x y z, angle in degrees)"); }
ConsoleGetType(TypeMatrixRotation) {
   Point3F axis;
   F32 angle;
   static_cast<const MatrixF*>(dptr)->getAxisAngle(axis, angle);
   // acos() yields 0..180 degrees, so a rotation set as "0 0 1 270" reads back as about "0 0 -1
   // 90".
   const F32 n[] = {axis.x, axis.y, axis.z, angle * 180.0f / static_cast<F32>(M_PI)};
   return writeNumbers(n, 4);
}
ConsoleSetType(TypeMatrixRotation) {
   F32 n[4];
   readNumbers(value, n, 4);
   MatrixF* m = static_cast<MatrixF*>(dptr);
   // setAxisAngle() clears the position, so it is saved here and put back after. A scale held in
   // the matrix is not kept.
   Point3F pos = m->getPosition();
   Point3F axis(n[0], n[1], n[2]);
   // For a zero axis setAxisAngle() would ignore the angle; with this, "0 0 0 90" is a quarter
   // turn about z.
   if (axis.len() < 1e-6f)
      axis = Point3F(0, 0, 1);
   m->setAxisAngle(axis, n[3] * static_cast<F32>(M_PI) / 180.0f);
   m->setPosition(pos);
}

ConsoleType(Box3F, TypeBox3F, sizeof(Box3F))
ConsoleReadType(TypeBox3F) { return checkNumbers(value, 6, "6 numbers (min x y z, max x y z)"); }
ConsoleGetType(TypeBox3F) {
   const Box3F* b = static_cast<const Box3F*>(dptr);
   const F32 n[] = {b->minExtents.x, b->minExtents.y, b->minExtents.z, b->maxExtents.x, b->maxExtents.y, b->maxExtents.z};
   return writeNumbers(n, 6);
}
ConsoleSetType(TypeBox3F) {
   // The corners are stored as given, unsorted; isValidBox() tells whether they are in order.
   F32 n[6];
   readNumbers(value, n, 6);
   *static_cast<Box3F*>(dptr) = Box3F(Point3F(n[0], n[1], n[2]), Point3F(n[3], n[4], n[5]));
}
