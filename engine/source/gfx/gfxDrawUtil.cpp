#include "gfx/gfxDrawUtil.h"

#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxPixel.h"
#include "gfx/gfxTextureHandle.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

// Coordinates arrive from scripts and may be anything an S32 holds, so edges are worked out in
// 64 bits (128 for the products of the line and stretch set-up) and clipped before any loop:
// no loop runs longer than the clip rect is wide or high.

namespace {

// The clip rect as half-open bounds.
struct Bounds {
   S64 x0, y0, x1, y1;
   bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Bounds clipBounds(const GFXDevice* device) {
   const RectI& c = device->getClipRect();
   return {c.point.x, c.point.y, static_cast<S64>(c.point.x) + c.extent.x, static_cast<S64>(c.point.y) + c.extent.y};
}

typedef __int128 S128;

// floor(n / d) for d > 0, with the remainder in 0..d-1.
void floorDivMod(S128 n, S128 d, S64& q, S64& r) {
   S128 qq = n / d;
   S128 rr = n % d;
   if (rr < 0) {
      qq -= 1;
      rr += d;
   }
   q = static_cast<S64>(qq);
   r = static_cast<S64>(rr);
}

// Modulation of a premultiplied texel: none, alpha only (an opacity), or colour and alpha.
enum class ModMode { None, Alpha, Full };

struct Modulation {
   U32 alpha, red, green, blue;   // colour factors already include alpha
};

template <ModMode Mode> inline U32 modulate(U32 p, const Modulation& m) {
   if constexpr (Mode == ModMode::None) {
      return p;
   } else if constexpr (Mode == ModMode::Alpha) {
      return GfxPixel::mulARGB(p, m.alpha);
   } else {
      return (GfxPixel::mul255(p >> 24, m.alpha) << 24) | (GfxPixel::mul255((p >> 16) & 0xFF, m.red) << 16) |
             (GfxPixel::mul255((p >> 8) & 0xFF, m.green) << 8) | GfxPixel::mul255(p & 0xFF, m.blue);
   }
}

inline void blendTexel(U32& dst, U32 p) {
   const U32 a = p >> 24;
   if (a == 255)
      dst = p & 0x00FFFFFFu;
   else if (a != 0)
      dst = GfxPixel::blendOver(dst, p);
}

// One row of texels onto one row of the target: `src` is indexed by `cols` (scaled) or read in
// order (cols nullptr).
template <ModMode Mode>
void blitRow(U32* dst, const U32* src, const S32* cols, S64 count, const Modulation& m) {
   if (cols) {
      for (S64 i = 0; i < count; ++i)
         blendTexel(dst[i], modulate<Mode>(src[cols[i]], m));
   } else {
      for (S64 i = 0; i < count; ++i)
         blendTexel(dst[i], modulate<Mode>(src[i], m));
   }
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

} // namespace

// ---- rects --------------------------------------------------------------------------------------

namespace {

// Fills the half-open box (clipped) with a straight-alpha colour.
void fillBox(GFXDevice* device, S64 x0, S64 y0, S64 x1, S64 y1, ColorI color) {
   if (!device->isInFrame() || color.alpha == 0)
      return;
   const Bounds c = clipBounds(device);
   x0 = std::max(x0, c.x0);
   y0 = std::max(y0, c.y0);
   x1 = std::min(x1, c.x1);
   y1 = std::min(y1, c.y1);
   if (x0 >= x1 || y0 >= y1)
      return;
   const S64 pitch = device->getTargetSize().x;
   U32* row = device->getBackBuffer() + y0 * pitch + x0;
   const S64 count = x1 - x0;
   if (color.alpha == 255) {
      const U32 v = color.toFramebuffer();
      for (S64 y = y0; y < y1; ++y, row += pitch)
         std::fill(row, row + count, v);
      return;
   }
   const U32 src = GfxPixel::premultiply(color.toARGB());
   for (S64 y = y0; y < y1; ++y, row += pitch)
      for (S64 i = 0; i < count; ++i)
         row[i] = GfxPixel::blendOver(row[i], src);
}

} // namespace

void GFXDrawUtil::drawRectFill(const RectI& rect, ColorI color) {
   if (rect.extent.x <= 0 || rect.extent.y <= 0)
      return;
   const S64 x = rect.point.x, y = rect.point.y;
   fillBox(mDevice, x, y, x + rect.extent.x, y + rect.extent.y, color);
}

void GFXDrawUtil::drawRectFill(const Point2I& upperLeft, const Point2I& lowerRight, ColorI color) {
   fillBox(mDevice, upperLeft.x, upperLeft.y, static_cast<S64>(lowerRight.x) + 1, static_cast<S64>(lowerRight.y) + 1,
           color);
}

namespace {

// The four edges of the box, each pixel once (so a translucent outline has no darker corners).
void outlineBox(GFXDevice* device, S64 x0, S64 y0, S64 x1, S64 y1, ColorI color) {
   if (x0 >= x1 || y0 >= y1)
      return;
   fillBox(device, x0, y0, x1, y0 + 1, color);
   if (y1 - y0 > 1)
      fillBox(device, x0, y1 - 1, x1, y1, color);
   if (y1 - y0 > 2) {
      fillBox(device, x0, y0 + 1, x0 + 1, y1 - 1, color);
      if (x1 - x0 > 1)
         fillBox(device, x1 - 1, y0 + 1, x1, y1 - 1, color);
   }
}

} // namespace

void GFXDrawUtil::drawRect(const RectI& rect, ColorI color) {
   const S64 x = rect.point.x, y = rect.point.y;
   outlineBox(mDevice, x, y, x + rect.extent.x, y + rect.extent.y, color);
}

void GFXDrawUtil::drawRect(const Point2I& upperLeft, const Point2I& lowerRight, ColorI color) {
   outlineBox(mDevice, upperLeft.x, upperLeft.y, static_cast<S64>(lowerRight.x) + 1,
              static_cast<S64>(lowerRight.y) + 1, color);
}

// ---- lines --------------------------------------------------------------------------------------

void GFXDrawUtil::drawLine(const Point2I& start, const Point2I& end, ColorI color) {
   drawLine(start.x, start.y, end.x, end.y, color);
}

void GFXDrawUtil::drawLine(S32 x1, S32 y1, S32 x2, S32 y2, ColorI color) {
   if (!mDevice->isInFrame() || color.alpha == 0)
      return;
   const Bounds c = clipBounds(mDevice);
   if (c.empty())
      return;
   const S64 pitch = mDevice->getTargetSize().x;
   U32* buf = mDevice->getBackBuffer();
   const bool opaque = color.alpha == 255;
   const U32 solid = color.toFramebuffer();
   const U32 src = GfxPixel::premultiply(color.toARGB());
   auto plot = [&](S64 x, S64 y) {
      if (x < c.x0 || x >= c.x1 || y < c.y0 || y >= c.y1)
         return;
      U32& p = buf[y * pitch + x];
      p = opaque ? solid : GfxPixel::blendOver(p, src);
   };

   // The minor coordinate of each step is the exact line rounded half up; the pixels are the
   // same whichever end the line is drawn from, since it is always walked from the lower end of
   // its major axis. Only the stretch of the major axis inside the clip rect is walked.
   S64 ax = x1, ay = y1, bx = x2, by = y2;
   const bool xMajor = (bx > ax ? bx - ax : ax - bx) >= (by > ay ? by - ay : ay - by);
   if (!xMajor) {
      std::swap(ax, ay);
      std::swap(bx, by);
   }
   if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
   }
   const S64 major0 = xMajor ? c.x0 : c.y0, major1 = xMajor ? c.x1 : c.y1;
   const S64 from = std::max(ax, major0), to = std::min(bx, major1 - 1);
   if (from > to)
      return;
   const S64 dMajor = bx - ax, dMinor = by - ay;
   if (dMajor == 0) {
      xMajor ? plot(ax, ay) : plot(ay, ax);
      return;
   }
   // minor(m) = ay + floor(((m - ax) * 2 * dMinor + dMajor) / (2 * dMajor))
   const S64 den = 2 * dMajor;
   S64 q, r;
   floorDivMod(static_cast<S128>(from - ax) * 2 * dMinor + dMajor, den, q, r);
   S64 minor = ay + q;
   const S64 step = 2 * dMinor;   // |step| <= den, so one correction per step is enough
   for (S64 m = from; m <= to; ++m) {
      xMajor ? plot(m, minor) : plot(minor, m);
      r += step;
      if (r >= den) {
         r -= den;
         ++minor;
      } else if (r < 0) {
         r += den;
         --minor;
      }
   }
}

// ---- bitmaps ------------------------------------------------------------------------------------

namespace {

void blit(GFXDevice* device, GFXTextureObject* tex, ColorI mod, S64 dx0, S64 dy0, S64 dw, S64 dh, S64 sx0, S64 sy0,
          S64 sw, S64 sh) {
   if (!device->isInFrame() || !tex || mod.alpha == 0 || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
      return;
   const S64 texW = tex->getWidth(), texH = tex->getHeight();
   if (texW <= 0 || texH <= 0)
      return;
   const Bounds c = clipBounds(device);
   S64 x0 = std::max(dx0, c.x0), y0 = std::max(dy0, c.y0);
   S64 x1 = std::min(dx0 + dw, c.x1), y1 = std::min(dy0 + dh, c.y1);
   const bool unscaledX = dw == sw, unscaledY = dh == sh;
   // Unscaled, the pixels with a texel under them are easy to find; trim to them first.
   if (unscaledX) {
      x0 = std::max(x0, dx0 - sx0);
      x1 = std::min(x1, dx0 - sx0 + texW);
   }
   if (unscaledY) {
      y0 = std::max(y0, dy0 - sy0);
      y1 = std::min(y1, dy0 - sy0 + texH);
   }
   if (x0 >= x1 || y0 >= y1)
      return;

   // Scaled columns: the texel of each pixel, trimmed to those inside the texture (the mapping
   // only grows, so they form one run).
   std::vector<S32> cols;
   S64 firstTexX = x0 - dx0 + sx0;
   if (!unscaledX) {
      cols.reserve(static_cast<size_t>(x1 - x0));
      SampleStepper s(x0, dx0, dw, sx0, sw);
      S64 keep0 = x1, keep1 = x0;
      for (S64 x = x0; x < x1; ++x, s.next()) {
         const S64 t = s.value();
         if (t >= 0 && t < texW) {
            if (keep0 == x1)
               keep0 = x;
            keep1 = x + 1;
            cols.push_back(static_cast<S32>(t));
         }
      }
      if (cols.empty())
         return;
      x0 = keep0;
      x1 = keep1;
   }

   Modulation m{mod.alpha, GfxPixel::mul255(mod.red, mod.alpha), GfxPixel::mul255(mod.green, mod.alpha),
                GfxPixel::mul255(mod.blue, mod.alpha)};
   const ModMode mode = (mod.red == 255 && mod.green == 255 && mod.blue == 255)
                           ? (mod.alpha == 255 ? ModMode::None : ModMode::Alpha)
                           : ModMode::Full;

   const S64 pitch = device->getTargetSize().x;
   U32* dstRow = device->getBackBuffer() + y0 * pitch + x0;
   const U32* texels = tex->getPixels();
   const S32* colMap = cols.empty() ? nullptr : cols.data();
   SampleStepper rows(y0, dy0, dh, sy0, sh);
   for (S64 y = y0; y < y1; ++y, dstRow += pitch, rows.next()) {
      const S64 ty = unscaledY ? y - dy0 + sy0 : rows.value();
      if (ty < 0 || ty >= texH)
         continue;
      const U32* srcRow = texels + ty * texW;
      if (!colMap)
         srcRow += firstTexX;
      switch (mode) {
      case ModMode::None: blitRow<ModMode::None>(dstRow, srcRow, colMap, x1 - x0, m); break;
      case ModMode::Alpha: blitRow<ModMode::Alpha>(dstRow, srcRow, colMap, x1 - x0, m); break;
      case ModMode::Full: blitRow<ModMode::Full>(dstRow, srcRow, colMap, x1 - x0, m); break;
      }
   }
}

} // namespace

void GFXDrawUtil::drawBitmap(GFXTexHandle& tex, const Point2I& pos) {
   const S64 w = tex.getWidth(), h = tex.getHeight();
   blit(mDevice, tex.getPointer(), mBitmapModulation, pos.x, pos.y, w, h, 0, 0, w, h);
}

void GFXDrawUtil::drawBitmapStretch(GFXTexHandle& tex, const RectI& dst) {
   blit(mDevice, tex.getPointer(), mBitmapModulation, dst.point.x, dst.point.y, dst.extent.x, dst.extent.y, 0, 0,
        tex.getWidth(), tex.getHeight());
}

void GFXDrawUtil::drawBitmapSR(GFXTexHandle& tex, const Point2I& pos, const RectI& src) {
   blit(mDevice, tex.getPointer(), mBitmapModulation, pos.x, pos.y, src.extent.x, src.extent.y, src.point.x,
        src.point.y, src.extent.x, src.extent.y);
}

void GFXDrawUtil::drawBitmapStretchSR(GFXTexHandle& tex, const RectI& dst, const RectI& src) {
   blit(mDevice, tex.getPointer(), mBitmapModulation, dst.point.x, dst.point.y, dst.extent.x, dst.extent.y,
        src.point.x, src.point.y, src.extent.x, src.extent.y);
}

// ---- text ---------------------------------------------------------------------------------------

S32 GFXDrawUtil::drawText(GFont* font, const Point2I& pos, const char* text, ColorI color) {
   if (!font || !text || !*text)
      return 0;
   const bool draw = mDevice->isInFrame() && color.alpha != 0;
   const Bounds c = clipBounds(mDevice);
   const S64 scale = font->getScale();
   const S64 cellW = static_cast<S64>(GFont::BaseCellWidth) * scale;
   const S64 lineH = font->getHeight();
   const S64 tabW = cellW * GFont::TabSpaces;
   const S64 lineStart = pos.x;
   S64 x = pos.x, y = pos.y, widest = 0;
   for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      const unsigned char ch = *p;
      if (ch == '\n') {
         widest = std::max(widest, x - lineStart);
         x = lineStart;
         y += lineH;
         continue;
      }
      if (ch == '\t') {
         x = lineStart + ((x - lineStart) / tabW + 1) * tabW;
         continue;
      }
      const S64 advance = font->getCharWidth(static_cast<char>(ch));
      if (advance == 0)
         continue;
      // Only glyphs whose cell touches the clip rect are drawn.
      if (draw && x < c.x1 && x + advance > c.x0 && y < c.y1 && y + lineH > c.y0) {
         if (const U8* glyph = GFont::getGlyph(ch)) {
            for (S32 row = 0; row < GFont::GlyphRows; ++row) {
               const U32 bits = glyph[row];
               if (!bits)
                  continue;
               const S64 top = y + (GFont::GlyphTopRow + row) * scale;
               // Each run of set columns is one box.
               for (S32 col = 0; col < GFont::BaseCellWidth;) {
                  if (!(bits & (1u << (GFont::BaseCellWidth - 1 - col)))) {
                     ++col;
                     continue;
                  }
                  S32 end = col;
                  while (end < GFont::BaseCellWidth && (bits & (1u << (GFont::BaseCellWidth - 1 - end))))
                     ++end;
                  fillBox(mDevice, x + col * scale, top, x + end * scale, top + scale, color);
                  col = end;
               }
            }
         }
      }
      x += advance;
   }
   widest = std::max(widest, x - lineStart);
   return static_cast<S32>(std::min<S64>(widest, std::numeric_limits<S32>::max()));
}
