// 2D drawing into the device's back buffer: rects, lines, textures and text, every one clipped
// to the device's clip rect and alpha blended. Colours have straight alpha; textures are
// multiplied by the bitmap modulation (so an opacity is a modulation alpha).
//   GFXDrawUtil* d = GFX->getDrawUtil();
//   d->drawRectFill(RectI(10, 10, 100, 20), ColorI(255, 255, 255, 128));
//   d->setBitmapModulation(ColorI(255, 255, 255, 191));   // 75% opaque
//   d->drawBitmap(page, Point2I(0, 0));
//   d->clearBitmapModulation();
//   S32 w = d->drawText(font.get(), Point2I(12, 14), "Score: 3", ColorI(0, 0, 0));
// Rects are half-open: RectI(x, y, w, h) covers x..x+w-1 and y..y+h-1. Lines include both ends.
#pragma once

#include "core/color.h"
#include "math/mPoint.h"
#include "platform/types.h"

class GFXDevice;
class GFXTexHandle;
class GFont;

class GFXDrawUtil {
public:
   explicit GFXDrawUtil(GFXDevice* device) : mDevice(device) {}

   // A 1-pixel outline along the inside of the rect's edges.
   void drawRect(const RectI& rect, ColorI color);
   void drawRect(const Point2I& upperLeft, const Point2I& lowerRight, ColorI color);   // both corners inside
   void drawRectFill(const RectI& rect, ColorI color);
   void drawRectFill(const Point2I& upperLeft, const Point2I& lowerRight, ColorI color);

   void drawLine(S32 x1, S32 y1, S32 x2, S32 y2, ColorI color);
   void drawLine(const Point2I& start, const Point2I& end, ColorI color);

   // The whole texture with its top-left corner at `pos`.
   void drawBitmap(GFXTexHandle& tex, const Point2I& pos);
   // The whole texture scaled to fill `dst` (nearest texel).
   void drawBitmapStretch(GFXTexHandle& tex, const RectI& dst);
   // The part `src` of the texture (clipped to the texture) at `pos`, unscaled.
   void drawBitmapSR(GFXTexHandle& tex, const Point2I& pos, const RectI& src);
   // The part `src` of the texture scaled to fill `dst`.
   void drawBitmapStretchSR(GFXTexHandle& tex, const RectI& dst, const RectI& src);

   // Texture colours and alpha are multiplied by this (white, opaque = unchanged).
   void setBitmapModulation(ColorI color) { mBitmapModulation = color; }
   void clearBitmapModulation() { mBitmapModulation = ColorI(255, 255, 255, 255); }
   ColorI getBitmapModulation() const { return mBitmapModulation; }

   // Draws `text` with the top of its line at `pos` and returns the advance (the width of the
   // widest line). '\n' starts a new line under the first, '\t' advances to the next tab stop;
   // other bytes 0x01..0x0f are skipped. Returns 0 for no font or no text.
   S32 drawText(GFont* font, const Point2I& pos, const char* text, ColorI color);

private:
   GFXDevice* mDevice;                             // not owned: the device owns this
   ColorI mBitmapModulation = ColorI(255, 255, 255, 255);
};
