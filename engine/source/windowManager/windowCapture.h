// Screen capture in the GDI manner: device contexts for a window, for the whole display and in
// memory, bitmaps selected into memory contexts, bit-block copies from what a window or the
// display shows, and the conversion of a bitmap to device-independent rows.
//
//   GdiHandle screen = WindowCapture::getDCEx(window, 0, 0);        // window 0: the display
//   GdiHandle mem = WindowCapture::createCompatibleDC(screen);
//   GdiHandle bmp = WindowCapture::createCompatibleBitmap(screen, w, h);
//   WindowCapture::selectObject(mem, bmp);
//   WindowCapture::bitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
//   WindowCapture::getDIBits(mem, bmp, 0, h, rows, &info, DIB_RGB_COLORS);   // bottom-up rows
//   WindowCapture::deleteDC(mem); WindowCapture::releaseDC(window, screen); WindowCapture::deleteObject(bmp);
//
// Rules:
// - Handles are never reused; 0 is none. Every call accepts a stale handle and fails for it.
// - The display is 32 bits a pixel, and so is every bitmap.
// - A window DC's origin is the window's top-left corner. Copying from it takes the window's
//   own picture (what covers it is not seen); with CAPTUREBLT it takes what the display shows
//   over the window instead, windows on top included. Either way the parts of the source
//   rectangle outside the window come out black, and a DC whose window is gone copies nothing.
// - Only memory DCs hold bitmaps and take bitBlt destinations. A bitmap is selected into one DC
//   at a time and cannot be deleted while it is.
// - Every call may come from any thread.
#pragma once

#include "platform/types.h"
#include "windowManager/windowSystem.h"

typedef U32 GdiHandle;

// ---- getDeviceCaps indices ----
constexpr S32 HORZRES = 8;     // display width in pixels
constexpr S32 VERTRES = 10;    // display height in pixels
constexpr S32 BITSPIXEL = 12;
constexpr S32 PLANES = 14;

// ---- raster operations ----
constexpr U32 SRCCOPY = 0x00CC0020;
constexpr U32 CAPTUREBLT = 0x40000000;   // with SRCCOPY: include the windows on top

// ---- DIB conversion ----
constexpr U32 DIB_RGB_COLORS = 0;
constexpr U32 DIB_PAL_COLORS = 1;
constexpr U32 BI_RGB = 0;

struct BITMAP {
   S32 bmType = 0;
   S32 bmWidth = 0;
   S32 bmHeight = 0;
   S32 bmWidthBytes = 0;
   U16 bmPlanes = 0;
   U16 bmBitsPixel = 0;
   void* bmBits = nullptr;
};

// The 40-byte header of a device-independent bitmap, laid out as stored in files.
struct BITMAPINFOHEADER {
   U32 biSize = 0;
   S32 biWidth = 0;
   S32 biHeight = 0;          // > 0: rows bottom-up; < 0: top-down
   U16 biPlanes = 0;
   U16 biBitCount = 0;
   U32 biCompression = 0;
   U32 biSizeImage = 0;
   S32 biXPelsPerMeter = 0;
   S32 biYPelsPerMeter = 0;
   U32 biClrUsed = 0;
   U32 biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "stored as 40 bytes");

struct RGBQUAD {
   U8 rgbBlue = 0;
   U8 rgbGreen = 0;
   U8 rgbRed = 0;
   U8 rgbReserved = 0;
};

struct BITMAPINFO {
   BITMAPINFOHEADER bmiHeader;
   RGBQUAD bmiColors[1];
};

namespace WindowCapture {

// ---- device contexts ----
// The DC of `window` (0: the whole display). The clip region must be 0 and the flags are
// ignored. 0 for a stale window.
GdiHandle getDCEx(WindowHandle window, GdiHandle clipRegion, U32 flags);
GdiHandle getDC(WindowHandle window);
// Gives back a DC from getDC/getDCEx; `window` must be the one it was got for.
bool releaseDC(WindowHandle window, GdiHandle dc);
// A memory DC (any DC or 0 to compare with); it starts with a 1 x 1 placeholder bitmap.
GdiHandle createCompatibleDC(GdiHandle dc);
// Deletes a memory DC; its bitmap is deselected, not deleted.
bool deleteDC(GdiHandle dc);
// HORZRES, VERTRES (the display's size, whatever the DC), BITSPIXEL, PLANES; 0 otherwise.
S32 getDeviceCaps(GdiHandle dc, S32 index);

// ---- bitmaps ----
// A black bitmap of width x height (each 1 to 16384, at most 2^26 pixels); 0 otherwise.
GdiHandle createCompatibleBitmap(GdiHandle dc, S32 width, S32 height);
// Deletes a bitmap that is not selected into a DC.
bool deleteObject(GdiHandle object);
// Selects a bitmap into a memory DC and returns the one it replaces (0 on failure).
GdiHandle selectObject(GdiHandle dc, GdiHandle object);
// Copies the bitmap's BITMAP into `out` (at least sizeof(BITMAP) bytes) and returns the bytes
// written; with `out` nullptr returns the size needed; 0 on failure.
S32 getObject(GdiHandle object, S32 size, void* out);

// ---- copying ----
// Copies the w x h rectangle at (srcX, srcY) of `src` to (x, y) of the bitmap in the memory DC
// `dst`, clipped to that bitmap. `rop` is SRCCOPY, optionally with CAPTUREBLT.
bool bitBlt(GdiHandle dst, S32 x, S32 y, S32 w, S32 h, GdiHandle src, S32 srcX, S32 srcY, U32 rop);
// Rows `start` to start+lines-1 of `bitmap` as a device-independent bitmap described by
// info->bmiHeader: uncompressed, 24 or 32 bits, the bitmap's width and height (the sign of
// biHeight picks bottom-up or top-down). Returns the rows copied, 0 on failure. With `bits`
// nullptr only fills in the header (size, depth 32 when biBitCount is 0, image size).
S32 getDIBits(GdiHandle dc, GdiHandle bitmap, U32 start, U32 lines, void* bits, BITMAPINFO* info, U32 usage);

} // namespace WindowCapture
