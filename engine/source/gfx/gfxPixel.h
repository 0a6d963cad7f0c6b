// Pixel arithmetic shared by the device's loops (internal to gfx). Pixels are 32-bit words,
// 0xAARRGGBB; two channels are worked on at once in the 0x00FF00FF lanes, which cannot carry
// into each other because 255 * 255 + 255 still fits in 16 bits.
#pragma once

#include "platform/types.h"

namespace GfxPixel {

constexpr U32 RBMask = 0x00FF00FFu;
constexpr U32 GMask = 0x0000FF00u;

// Each channel in the RB lanes times f / 255, rounded to nearest (exact for 0..255).
constexpr U32 mulRB(U32 v, U32 f) {
   U32 t = (v & RBMask) * f + 0x00800080u;
   return ((t + ((t >> 8) & RBMask)) >> 8) & RBMask;
}
// The green channel (bits 8..15) times f / 255.
constexpr U32 mulG(U32 v, U32 f) {
   U32 t = (v & GMask) * f + 0x00008000u;
   return ((t + ((t >> 8) & GMask)) >> 8) & GMask;
}
// All four channels times f / 255.
constexpr U32 mulARGB(U32 v, U32 f) {
   return mulRB(v, f) | (mulRB(v >> 8, f) << 8);
}
constexpr U32 mul255(U32 a, U32 b) {
   U32 t = a * b + 128;
   return (t + (t >> 8)) >> 8;
}

constexpr U32 premultiply(U32 argb) {
   const U32 a = argb >> 24;
   if (a == 255)
      return argb;
   if (a == 0)
      return 0;
   return (argb & 0xFF000000u) | mulRB(argb, a) | mulG(argb, a);
}

// Colour channels no larger than alpha (what a premultiplied pixel must be).
constexpr U32 clampPremultiplied(U32 argb) {
   const U32 a = argb >> 24;
   if (a == 255)
      return argb;
   U32 r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
   r = r > a ? a : r;
   g = g > a ? a : g;
   b = b > a ? a : b;
   return (a << 24) | (r << 16) | (g << 8) | b;
}

constexpr U32 unpremultiply(U32 argb) {
   const U32 a = argb >> 24;
   if (a == 255 || a == 0)
      return a == 0 ? 0 : argb;
   auto un = [a](U32 c) {
      U32 v = (c * 255 + a / 2) / a;
      return v > 255 ? 255u : v;
   };
   return (a << 24) | (un((argb >> 16) & 0xFF) << 16) | (un((argb >> 8) & 0xFF) << 8) | un(argb & 0xFF);
}

// A premultiplied source over an opaque 0x00RRGGBB destination; the result is 0x00RRGGBB.
constexpr U32 blendOver(U32 dst, U32 srcPremul) {
   const U32 inv = 255 - (srcPremul >> 24);
   return (srcPremul & 0x00FFFFFFu) + mulRB(dst, inv) + mulG(dst, inv);
}

} // namespace GfxPixel
