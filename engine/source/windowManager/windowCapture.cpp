// Device contexts and bitmaps live in one handle table under one mutex; each bitmap's pixels
// have a mutex of their own, taken without the table's (pixels are copied under it, and the
// window system's own locks are taken inside it, never the other way round).
#include "windowManager/windowCapture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace WindowCapture {

namespace {

constexpr S32 MaxBitmapSide = 16384;
constexpr S64 MaxBitmapPixels = S64(1) << 26;   // 256 MB of pixels
constexpr U32 PixelMask = 0x00FFFFFFu;           // the top byte of a window pixel means nothing

struct Bitmap {
   std::mutex mutex;
   S32 width = 0;
   S32 height = 0;
   std::vector<U32> pixels;
   GdiHandle selectedInto = 0;   // guarded by the table mutex
   bool stock = false;
};
typedef std::shared_ptr<Bitmap> BitmapPtr;

enum class DcKind { Screen, Window, Memory };

struct DeviceContext {
   DcKind kind = DcKind::Memory;
   WindowHandle window = 0;   // Window kind
   GdiHandle bitmap = 0;      // Memory kind: the selected bitmap
};

struct Object {
   std::shared_ptr<DeviceContext> dc;
   BitmapPtr bitmap;
};

struct Table {
   std::mutex mutex;
   std::unordered_map<GdiHandle, Object> objects;
   GdiHandle next = 1;
   GdiHandle stockBitmap = 0;
};

// Never destroyed: a capture thread may still release its handles while the process exits.
Table& table() {
   static Table* t = new Table;
   return *t;
}

GdiHandle addLocked(Object obj) {
   Table& t = table();
   GdiHandle h = t.next++;
   t.objects.emplace(h, std::move(obj));
   return h;
}

DeviceContext* findDcLocked(GdiHandle h) {
   Table& t = table();
   auto it = t.objects.find(h);
   return it == t.objects.end() || !it->second.dc ? nullptr : it->second.dc.get();
}

BitmapPtr findBitmapLocked(GdiHandle h) {
   Table& t = table();
   auto it = t.objects.find(h);
   return it == t.objects.end() ? nullptr : it->second.bitmap;
}

GdiHandle stockBitmapLocked() {
   Table& t = table();
   if (!t.stockBitmap) {
      auto b = std::make_shared<Bitmap>();
      b->width = 1;
      b->height = 1;
      b->pixels.assign(1, 0);
      b->stock = true;
      t.stockBitmap = addLocked({nullptr, b});
   }
   return t.stockBitmap;
}

// The rectangle (x, y, w, h) of a source whose pixels exist only inside (0, 0, sw, sh): copies
// rows with `copyRow(dstRow, srcX, srcY, count)` for the inside parts and clears the rest.
template <typename CopyRow>
void copyClipped(U32* dst, S32 dstPitchPixels, S32 x, S32 y, S32 w, S32 h, S32 sw, S32 sh, CopyRow copyRow) {
   for (S32 row = 0; row < h; ++row) {
      U32* out = dst + static_cast<size_t>(row) * dstPitchPixels;
      S32 sy = y + row;
      if (sy < 0 || sy >= sh) {
         std::memset(out, 0, static_cast<size_t>(w) * 4);
         continue;
      }
      S32 from = std::max(x, 0), to = std::min(x + w, sw);
      if (to <= from) {
         std::memset(out, 0, static_cast<size_t>(w) * 4);
         continue;
      }
      if (from > x)
         std::memset(out, 0, static_cast<size_t>(from - x) * 4);
      copyRow(out + (from - x), from, sy, to - from);
      if (to < x + w)
         std::memset(out + (to - x), 0, static_cast<size_t>(x + w - to) * 4);
   }
}

// What a window DC shows at (sx, sy, w, h), into dst (pitch in pixels).
bool grabFromWindow(WindowHandle window, bool includeTop, U32* dst, S32 pitch, S32 sx, S32 sy, S32 w, S32 h) {
   WindowRect client;
   if (!WindowSystem::getClientRect(window, client))
      return false;
   S32 ww = client.width(), wh = client.height();
   if (includeTop) {
      WindowRect r;
      if (!WindowSystem::getWindowRect(window, r))
         return false;
      if (!WindowSystem::grabDisplay(dst, pitch * 4, r.left + sx, r.top + sy, w, h))
         return false;
      // The display around the window is not the window's; clear it.
      copyClipped(dst, pitch, sx, sy, w, h, ww, wh, [](U32*, S32, S32, S32) {});
      return true;
   }
   if (sx == 0 && sy == 0)
      return WindowSystem::grabWindow(window, dst, pitch * 4, w, h);
   // grabWindow starts at the window's corner: take enough of it, then cut the rectangle out.
   S32 gw = std::clamp(sx + w, 1, std::max(ww, 1));
   S32 gh = std::clamp(sy + h, 1, std::max(wh, 1));
   std::vector<U32> tmp(static_cast<size_t>(gw) * gh);
   if (!WindowSystem::grabWindow(window, tmp.data(), gw * 4, gw, gh))
      return false;
   copyClipped(dst, pitch, sx, sy, w, h, std::min(ww, gw), std::min(wh, gh),
               [&](U32* out, S32 fx, S32 fy, S32 n) {
                  std::memcpy(out, &tmp[static_cast<size_t>(fy) * gw + fx], static_cast<size_t>(n) * 4);
               });
   return true;
}

} // namespace

// ---- device contexts ----------------------------------------------------------------------------

GdiHandle getDCEx(WindowHandle window, GdiHandle clipRegion, U32 flags) {
   (void)flags;
   if (clipRegion != 0)
      return 0;
   if (window && !WindowSystem::isWindow(window))
      return 0;
   auto dc = std::make_shared<DeviceContext>();
   dc->kind = window ? DcKind::Window : DcKind::Screen;
   dc->window = window;
   std::lock_guard<std::mutex> lock(table().mutex);
   return addLocked({dc, nullptr});
}

GdiHandle getDC(WindowHandle window) { return getDCEx(window, 0, 0); }

bool releaseDC(WindowHandle window, GdiHandle dc) {
   Table& t = table();
   std::lock_guard<std::mutex> lock(t.mutex);
   DeviceContext* d = findDcLocked(dc);
   if (!d || d->kind == DcKind::Memory || d->window != window)
      return false;
   t.objects.erase(dc);
   return true;
}

GdiHandle createCompatibleDC(GdiHandle dc) {
   Table& t = table();
   std::lock_guard<std::mutex> lock(t.mutex);
   if (dc && !findDcLocked(dc))
      return 0;
   auto mem = std::make_shared<DeviceContext>();
   mem->kind = DcKind::Memory;
   mem->bitmap = stockBitmapLocked();
   return addLocked({mem, nullptr});
}

bool deleteDC(GdiHandle dc) {
   Table& t = table();
   std::lock_guard<std::mutex> lock(t.mutex);
   DeviceContext* d = findDcLocked(dc);
   if (!d || d->kind != DcKind::Memory)
      return false;
   if (BitmapPtr b = findBitmapLocked(d->bitmap); b && !b->stock)
      b->selectedInto = 0;
   t.objects.erase(dc);
   return true;
}

S32 getDeviceCaps(GdiHandle dc, S32 index) {
   {
      std::lock_guard<std::mutex> lock(table().mutex);
      if (!findDcLocked(dc))
         return 0;
   }
   S32 w = 0, h = 0;
   WindowSystem::getDisplaySize(w, h);
   switch (index) {
   case HORZRES: return w;
   case VERTRES: return h;
   case BITSPIXEL: return 32;
   case PLANES: return 1;
   default: return 0;
   }
}

// ---- bitmaps ------------------------------------------------------------------------------------

GdiHandle createCompatibleBitmap(GdiHandle dc, S32 width, S32 height) {
   if (width < 1 || height < 1 || width > MaxBitmapSide || height > MaxBitmapSide ||
       S64(width) * height > MaxBitmapPixels)
      return 0;
   {
      std::lock_guard<std::mutex> lock(table().mutex);
      if (!findDcLocked(dc))
         return 0;
   }
   auto b = std::make_shared<Bitmap>();
   b->width = width;
   b->height = height;
   try {
      b->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
   } catch (const std::bad_alloc&) {
      return 0;
   }
   std::lock_guard<std::mutex> lock(table().mutex);
   return addLocked({nullptr, b});
}

bool deleteObject(GdiHandle object) {
   Table& t = table();
   std::lock_guard<std::mutex> lock(t.mutex);
   BitmapPtr b = findBitmapLocked(object);
   if (!b)
      return false;
   if (b->stock)
      return true;   // the placeholder stays for every memory DC
   if (b->selectedInto)
      return false;
   t.objects.erase(object);
   return true;
}

GdiHandle selectObject(GdiHandle dc, GdiHandle object) {
   Table& t = table();
   std::lock_guard<std::mutex> lock(t.mutex);
   DeviceContext* d = findDcLocked(dc);
   BitmapPtr b = findBitmapLocked(object);
   if (!d || d->kind != DcKind::Memory || !b)
      return 0;
   if (!b->stock && b->selectedInto && b->selectedInto != dc)
      return 0;
   GdiHandle previous = d->bitmap;
   if (previous == object)
      return previous;
   if (BitmapPtr old = findBitmapLocked(previous); old && !old->stock)
      old->selectedInto = 0;
   if (!b->stock)
      b->selectedInto = dc;
   d->bitmap = object;
   return previous;
}

S32 getObject(GdiHandle object, S32 size, void* out) {
   BitmapPtr b;
   {
      std::lock_guard<std::mutex> lock(table().mutex);
      b = findBitmapLocked(object);
   }
   if (!b)
      return 0;
   if (!out)
      return static_cast<S32>(sizeof(BITMAP));
   if (size < static_cast<S32>(sizeof(BITMAP)))
      return 0;
   BITMAP bm;
   bm.bmType = 0;
   bm.bmWidth = b->width;
   bm.bmHeight = b->height;
   bm.bmWidthBytes = b->width * 4;
   bm.bmPlanes = 1;
   bm.bmBitsPixel = 32;
   bm.bmBits = nullptr;
   std::memcpy(out, &bm, sizeof bm);
   return static_cast<S32>(sizeof bm);
}

// ---- copying ------------------------------------------------------------------------------------

bool bitBlt(GdiHandle dst, S32 x, S32 y, S32 w, S32 h, GdiHandle src, S32 srcX, S32 srcY, U32 rop) {
   if ((rop & ~CAPTUREBLT) != SRCCOPY || w < 0 || h < 0)
      return false;
   BitmapPtr target, source;
   DeviceContext from;
   {
      std::lock_guard<std::mutex> lock(table().mutex);
      DeviceContext* d = findDcLocked(dst);
      DeviceContext* s = findDcLocked(src);
      if (!d || !s || d->kind != DcKind::Memory)
         return false;
      target = findBitmapLocked(d->bitmap);
      from = *s;
      if (from.kind == DcKind::Memory)
         source = findBitmapLocked(from.bitmap);
   }
   if (!target || (from.kind == DcKind::Memory && !source))
      return false;

   // Clip to the destination bitmap, moving the source corner along.
   S32 left = std::max(x, 0), top = std::max(y, 0);
   S32 right = std::min(x + w, target->width), bottom = std::min(y + h, target->height);
   if (right <= left || bottom <= top)
      return true;
   srcX += left - x;
   srcY += top - y;
   S32 cw = right - left, ch = bottom - top;

   if (from.kind == DcKind::Memory) {
      // Through a copy, so a bitmap may be copied onto itself.
      std::vector<U32> tmp(static_cast<size_t>(cw) * ch);
      {
         std::lock_guard<std::mutex> lock(source->mutex);
         copyClipped(tmp.data(), cw, srcX, srcY, cw, ch, source->width, source->height,
                     [&](U32* out, S32 fx, S32 fy, S32 n) {
                        std::memcpy(out, &source->pixels[static_cast<size_t>(fy) * source->width + fx],
                                    static_cast<size_t>(n) * 4);
                     });
      }
      std::lock_guard<std::mutex> lock(target->mutex);
      for (S32 row = 0; row < ch; ++row)
         std::memcpy(&target->pixels[static_cast<size_t>(top + row) * target->width + left],
                     &tmp[static_cast<size_t>(row) * cw], static_cast<size_t>(cw) * 4);
      return true;
   }

   std::lock_guard<std::mutex> lock(target->mutex);
   U32* out = &target->pixels[static_cast<size_t>(top) * target->width + left];
   if (from.kind == DcKind::Screen)
      return WindowSystem::grabDisplay(out, target->width * 4, srcX, srcY, cw, ch);
   return grabFromWindow(from.window, (rop & CAPTUREBLT) != 0, out, target->width, srcX, srcY, cw, ch);
}

S32 getDIBits(GdiHandle dc, GdiHandle bitmap, U32 start, U32 lines, void* bits, BITMAPINFO* info, U32 usage) {
   if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS)
      return 0;
   BitmapPtr b;
   {
      std::lock_guard<std::mutex> lock(table().mutex);
      if (!findDcLocked(dc))
         return 0;
      b = findBitmapLocked(bitmap);
   }
   if (!b)
      return 0;
   BITMAPINFOHEADER& hdr = info->bmiHeader;
   if (!bits) {
      hdr.biWidth = b->width;
      hdr.biHeight = b->height;
      hdr.biPlanes = 1;
      if (hdr.biBitCount == 0)
         hdr.biBitCount = 32;
      hdr.biCompression = BI_RGB;
      U32 stride = ((static_cast<U32>(b->width) * hdr.biBitCount + 31) / 32) * 4;
      hdr.biSizeImage = stride * static_cast<U32>(b->height);
      return b->height;
   }
   S32 height = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
   if (hdr.biCompression != BI_RGB || (hdr.biBitCount != 32 && hdr.biBitCount != 24) || hdr.biWidth != b->width ||
       height != b->height || start >= static_cast<U32>(height))
      return 0;
   U32 count = std::min<U32>(lines, static_cast<U32>(height) - start);
   size_t stride = ((static_cast<size_t>(b->width) * hdr.biBitCount + 31) / 32) * 4;
   bool bottomUp = hdr.biHeight > 0;
   U8* outBase = static_cast<U8*>(bits);
   std::lock_guard<std::mutex> lock(b->mutex);
   for (U32 i = 0; i < count; ++i) {
      U32 scan = start + i;   // DIB scan line: counted from the bottom when bottom-up
      S32 row = bottomUp ? height - 1 - static_cast<S32>(scan) : static_cast<S32>(scan);
      const U32* in = &b->pixels[static_cast<size_t>(row) * b->width];
      U8* out = outBase + i * stride;
      if (hdr.biBitCount == 32) {
         // The caller's buffer need not be aligned for 32-bit stores.
         for (S32 px = 0; px < b->width; ++px) {
            U32 v = in[px] & PixelMask;
            std::memcpy(out + static_cast<size_t>(px) * 4, &v, 4);
         }
      } else {
         for (S32 px = 0; px < b->width; ++px) {
            out[px * 3 + 0] = static_cast<U8>(in[px]);
            out[px * 3 + 1] = static_cast<U8>(in[px] >> 8);
            out[px * 3 + 2] = static_cast<U8>(in[px] >> 16);
         }
         std::memset(out + static_cast<size_t>(b->width) * 3, 0, stride - static_cast<size_t>(b->width) * 3);
      }
   }
   return static_cast<S32>(count);
}

} // namespace WindowCapture
