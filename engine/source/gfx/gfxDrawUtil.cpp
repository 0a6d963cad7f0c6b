#include "gfx/gfxDrawUtil.h"

#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxSampling.h"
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

} // namespace

// ---- rects --------------------------------------------------------------------------------------

namespace {

// Clips the half-open box to the clip rect and hands what is left to the device.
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
   device->fillBox(static_cast<S32>(x0), static_cast<S32>(y0), static_cast<S32>(x1), static_cast<S32>(y1), color);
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

   // The minor coordinate of each step is the exact line rounded half up; the pixels are the
   // same whichever end the line is drawn from, since it is always walked from the lower end of
   // its major axis. Only the stretch of the major axis inside the clip rect is walked, and each
   // run of pixels with one minor coordinate goes to the device as one box (each pixel once, so
   // a translucent line has no darker spots).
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
   const S64 minor0 = xMajor ? c.y0 : c.x0, minor1 = xMajor ? c.y1 : c.x1;
   const S64 from = std::max(ax, major0), to = std::min(bx, major1 - 1);
   if (from > to)
      return;
   auto run = [&](S64 m0, S64 m1, S64 minor) {   // major m0..m1 inclusive
      if (minor < minor0 || minor >= minor1)
         return;
      if (xMajor)
         mDevice->fillBox(static_cast<S32>(m0), static_cast<S32>(minor), static_cast<S32>(m1 + 1),
                          static_cast<S32>(minor + 1), color);
      else
         mDevice->fillBox(static_cast<S32>(minor), static_cast<S32>(m0), static_cast<S32>(minor + 1),
                          static_cast<S32>(m1 + 1), color);
   };
   const S64 dMajor = bx - ax, dMinor = by - ay;
   if (dMajor == 0) {
      run(ax, ax, ay);
      return;
   }
   // minor(m) = ay + floor(((m - ax) * 2 * dMinor + dMajor) / (2 * dMajor))
   const S64 den = 2 * dMajor;
   S64 q, r;
   GfxSampling::floorDivMod(static_cast<GfxSampling::S128>(from - ax) * 2 * dMinor + dMajor, den, q, r);
   S64 minor = ay + q;
   const S64 step = 2 * dMinor;   // |step| <= den, so one correction per step is enough
   S64 runStart = from;
   for (S64 m = from; m <= to; ++m) {
      const S64 here = minor;
      r += step;
      if (r >= den) {
         r -= den;
         ++minor;
      } else if (r < 0) {
         r += den;
         --minor;
      }
      if (minor != here || m == to) {
         run(runStart, m, here);
         runStart = m + 1;
      }
   }
}

// ---- bitmaps ------------------------------------------------------------------------------------

namespace {

void blit(GFXDevice* device, GFXTextureObject* tex, ColorI mod, S64 dx0, S64 dy0, S64 dw, S64 dh, S64 sx0, S64 sy0,
          S64 sw, S64 sh) {
   if (!device->isInFrame() || !tex || mod.alpha == 0 || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
      return;
   if (tex->getWidth() <= 0 || tex->getHeight() <= 0 || clipBounds(device).empty())
      return;
   device->drawTexels(tex, mod, dx0, dy0, dw, dh, sx0, sy0, sw, sh);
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
