// Colours: ColorI holds 8-bit red, green, blue and alpha (what profiles, fields and the drawing
// device use); ColorF holds the same as floats in 0..1. Alpha 255 (1.0) is opaque.
//   ColorI c(255, 128, 0);              // opaque orange
//   U32 px = c.toFramebuffer();         // 0x00FF8000, a window pixel
//   ColorF f(c);  ColorI back(f);       // round trip keeps every byte
#pragma once

#include "platform/types.h"

class ColorF;

class ColorI {
public:
   U8 red = 0, green = 0, blue = 0, alpha = 255;

   constexpr ColorI() = default;
   constexpr ColorI(U8 r, U8 g, U8 b, U8 a = 255) : red(r), green(g), blue(b), alpha(a) {}
   // Each channel scaled by 255, rounded and clamped to 0..255.
   explicit ColorI(const ColorF& c);

   constexpr bool operator==(const ColorI&) const = default;

   void set(U8 r, U8 g, U8 b, U8 a = 255) {
      red = r;
      green = g;
      blue = b;
      alpha = a;
   }
   // A window pixel: 0x00RRGGBB (windows are opaque, so alpha is dropped).
   constexpr U32 toFramebuffer() const {
      return (static_cast<U32>(red) << 16) | (static_cast<U32>(green) << 8) | static_cast<U32>(blue);
   }
   // 0xAARRGGBB with straight (not premultiplied) channels.
   constexpr U32 toARGB() const { return (static_cast<U32>(alpha) << 24) | toFramebuffer(); }
   static constexpr ColorI fromARGB(U32 argb) {
      return ColorI(static_cast<U8>(argb >> 16), static_cast<U8>(argb >> 8), static_cast<U8>(argb),
                    static_cast<U8>(argb >> 24));
   }
};

class ColorF {
public:
   F32 red = 0, green = 0, blue = 0, alpha = 1;

   constexpr ColorF() = default;
   constexpr ColorF(F32 r, F32 g, F32 b, F32 a = 1.0f) : red(r), green(g), blue(b), alpha(a) {}
   constexpr explicit ColorF(const ColorI& c)
      : red(c.red / 255.0f), green(c.green / 255.0f), blue(c.blue / 255.0f), alpha(c.alpha / 255.0f) {}

   constexpr bool operator==(const ColorF&) const = default;

   void set(F32 r, F32 g, F32 b, F32 a = 1.0f) {
      red = r;
      green = g;
      blue = b;
      alpha = a;
   }
};

namespace ColorDetail {
constexpr U8 toByte(F32 v) {
   // NaN fails both comparisons and ends up 0.
   if (!(v > 0.0f))
      return 0;
   if (v >= 1.0f)
      return 255;
   return static_cast<U8>(v * 255.0f + 0.5f);
}
} // namespace ColorDetail

inline ColorI::ColorI(const ColorF& c)
   : red(ColorDetail::toByte(c.red)), green(ColorDetail::toByte(c.green)), blue(ColorDetail::toByte(c.blue)),
     alpha(ColorDetail::toByte(c.alpha)) {}
