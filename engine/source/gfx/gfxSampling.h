// Integer sampling arithmetic shared by the draw utility and the devices (internal to gfx):
// coordinates from scripts may be anything an S32 holds, so products are worked out in 128 bits.
#pragma once

#include "platform/types.h"

namespace GfxSampling {

typedef __int128 S128;

// floor(n / d) for d > 0, with the remainder in 0..d-1.
inline void floorDivMod(S128 n, S128 d, S64& q, S64& r) {
   S128 qq = n / d;
   S128 rr = n % d;
   if (rr < 0) {
      qq -= 1;
      rr += d;
   }
   q = static_cast<S64>(qq);
   r = static_cast<S64>(rr);
}

// For the target positions start, start+1, ...: the texel under each pixel's centre when `dw`
// target pixels show `sw` texels starting at texel `s0` from target position `d0`. Monotonic.
struct SampleStepper {
   S64 q, r, stepQ, stepR, den;
   SampleStepper(S64 start, S64 d0, S64 dw, S64 s0, S64 sw) {
      // texel = s0 + floor(((start - d0) * 2 + 1) * sw / (2 * dw))
      den = 2 * dw;
      floorDivMod((static_cast<S128>(start - d0) * 2 + 1) * sw, den, q, r);
      q += s0;
      floorDivMod(static_cast<S128>(2) * sw, den, stepQ, stepR);
   }
   S64 value() const { return q; }
   void next() {
      q += stepQ;
      r += stepR;
      if (r >= den) {
         r -= den;
         ++q;
      }
   }
};


} // namespace GfxSampling
