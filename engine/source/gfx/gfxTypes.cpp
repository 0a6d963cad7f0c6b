/*
 * Converts colours between console text and the two colour classes. For each type one function
 * judges a text by its word count, one parses it over a set of defaults and clamps the result, and
 * one joins the four channels with spaces.
 */
#include "gfx/gfxTypes.h"

#include "core/color.h"

#include <cstdlib>
#include <string>

namespace {

// Reads up to `n` numbers into `out`; returns how many were present. Later ones keep their value.
int readNumbers(const char* text, F64* out, int n) {
   const char* p = text ? text : "";
   int count = 0;
   for (; count < n; ++count) {
      char* end = nullptr;
      double v = std::strtod(p, &end);
      // strtod leaves `end` at `p` when no number follows, so "10 20 x 40" returns 2 and out[2]
      // and out[3] keep their defaults.
      if (end == p)
         break;
      out[count] = v;
      p = end;
   }
   return count;
}

U8 clampByte(F64 v) {
   // Written as !(v > 0) so that NaN becomes 0 too. In range, adding 0.5 before the cut rounds to
   // nearest: 127.5 gives 128.
   if (!(v > 0))
      return 0;
   if (v >= 255)
      return 255;
   return static_cast<U8>(v + 0.5);
}

F32 clampUnit(F64 v) {
   if (!(v > 0))
      return 0.0f;
   if (v >= 1)
      return 1.0f;
   return static_cast<F32>(v);
}

} // namespace

ConsoleType(ColorI, TypeColorI, sizeof(ColorI))
ConsoleReadType(TypeColorI) {
   S32 n = countNumberWords(value);
   return n == 0 || n == 3 || n == 4 ? nullptr : "3 or 4 numbers (red green blue [alpha], 0 to 255)";
}
ConsoleGetType(TypeColorI) {
   const ColorI* c = static_cast<const ColorI*>(dptr);
   std::string text = std::to_string(c->red) + ' ' + std::to_string(c->green) + ' ' + std::to_string(c->blue) + ' ' +
                      std::to_string(c->alpha);
   return Con::getReturnString(text);
}
ConsoleSetType(TypeColorI) {
   // An empty text passes the word check above and leaves these defaults, opaque black; "255 0 0"
   // replaces three of them and stays opaque.
   F64 n[4] = {0, 0, 0, 255};
   readNumbers(value, n, 4);
   *static_cast<ColorI*>(dptr) = ColorI(clampByte(n[0]), clampByte(n[1]), clampByte(n[2]), clampByte(n[3]));
}

ConsoleType(ColorF, TypeColorF, sizeof(ColorF))
ConsoleReadType(TypeColorF) {
   S32 n = countNumberWords(value);
   return n == 0 || n == 3 || n == 4 ? nullptr : "3 or 4 numbers (red green blue [alpha], 0 to 1)";
}
ConsoleGetType(TypeColorF) {
   const ColorF* c = static_cast<const ColorF*>(dptr);
   const F32 v[] = {c->red, c->green, c->blue, c->alpha};
   std::string text, part;
   for (int i = 0; i < 4; ++i) {
      ConsoleValue::formatNumber(static_cast<F64>(v[i]), part);
      if (i)
         text += ' ';
      text += part;
   }
   return Con::getReturnString(text);
}
ConsoleSetType(TypeColorF) {
   F64 n[4] = {0, 0, 0, 1};
   readNumbers(value, n, 4);
   *static_cast<ColorF*>(dptr) = ColorF(clampUnit(n[0]), clampUnit(n[1]), clampUnit(n[2]), clampUnit(n[3]));
}
