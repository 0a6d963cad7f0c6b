/*
 * Runs a frame from begin to end around a back buffer in ordinary memory, and keeps a copy of the
 * last finished frame for screenshots. Both beginFrame forms go through startFrame, which sizes
 * the buffer and opens the frame; endFrame syncs the buffer, copies it to the window if there is
 * one, and stores it in mPresented. Drawing and clipping work on the back buffer, while screenShot
 * reads only the stored copy, so it can be called between frames or during one.
 */
#include "gfx/gfxDevice.h"

#include "console/console.h"
#include "gfx/bitmap/gBitmap.h"
#include "gfx/gfxDrawUtil.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowSystem.h"

#include <algorithm>
#include <cstring>

namespace {

bool sizeAllowed(S32 w, S32 h) {
   return w > 0 && h > 0 && w <= GBitmap::MaxDimension && h <= GBitmap::MaxDimension &&
          static_cast<S64>(w) * h <= GBitmap::MaxPixels;
}

} // namespace

GFXDevice::GFXDevice() : mDrawUtil(std::make_unique<GFXDrawUtil>(this)) {}
GFXDevice::~GFXDevice() = default;

// Reports a nested frame itself but refuses a bad size silently, leaving that message to the
// callers, who know where the size came from.
bool GFXDevice::startFrame(S32 width, S32 height) {
   if (mInFrame) {
      Con::errorf("GFXDevice::beginFrame - a frame is already being drawn.");
      return false;
   }
   if (!sizeAllowed(width, height))
      return false;
   // The buffer keeps what the last frame left (as a real back buffer would) unless its size changed.
   const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
   if (width != mWidth || height != mHeight || mBackBuffer.size() != count) {
      mBackBuffer.assign(count, 0);
      mWidth = width;
      mHeight = height;
      setTargetSize(width, height);
   }
   // Has to follow setTargetSize, so that each frame starts with a clip covering the whole current
   // target.
   mClipRect = getTargetRect();
   mInFrame = true;
   onBeginFrame();
   return true;
}

bool GFXDevice::beginFrame(PlatformWindow* window) {
   if (!window || !window->isOpen()) {
      // A missing window is reported once, and not again until a window frame has started
      // successfully.
      if (!mReportedNoWindow)
         Con::errorf("GFXDevice::beginFrame - no open window to draw into.");
      mReportedNoWindow = true;
      return false;
   }
   const S32 w = window->getWidth(), h = window->getHeight();
   // A window of no size (minimised, or not laid out yet) simply has nothing to show.
   if (w <= 0 || h <= 0)
      return false;
   if (!startFrame(w, h)) {
      // If a frame is open, startFrame has already reported that, and the size is not to blame.
      if (!mInFrame)
         Con::errorf("GFXDevice::beginFrame - window size %dx%d is beyond the device's limit.", w, h);
      return false;
   }
   mReportedNoWindow = false;
   // The handle is kept and not the pointer, so the window may be closed before endFrame.
   mWindow = window->getHandle();
   return true;
}

bool GFXDevice::beginFrame(S32 width, S32 height) {
   // While a frame is open the size test is skipped, so that startFrame reports the nested call
   // instead.
   if (!mInFrame && !sizeAllowed(width, height)) {
      Con::errorf("GFXDevice::beginFrame - bad frame size %dx%d.", width, height);
      return false;
   }
   if (!startFrame(width, height))
      return false;
   // 0 marks a frame without a window: endFrame then only stores it.
   mWindow = 0;
   return true;
}

void GFXDevice::endFrame() {
   if (!mInFrame)
      return;
   // Done while mInFrame is still set, and before the buffer is read below.
   syncBackBuffer();
   mInFrame = false;
   if (mWindow) {
      // A window closed meanwhile gives an invalid lock: the frame is then only kept.
      WindowSystem::FramebufferLock fb = WindowSystem::lockFramebuffer(mWindow);
      if (fb.isValid()) {
         // A window resized during the frame is cropped, not scaled: an 800 x 600 frame in a
         // window now 640 x 480 shows its top left part. Copying by row lets the two widths
         // differ.
         const S32 w = std::min(fb.getWidth(), mWidth);
         const S32 h = std::min(fb.getHeight(), mHeight);
         for (S32 y = 0; y < h; ++y)
            std::memcpy(fb.getRow(y), mBackBuffer.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth),
                        static_cast<size_t>(w) * sizeof(U32));
      }
   }
   mPresented.assign(mBackBuffer.begin(), mBackBuffer.end());
   mPresentedWidth = mWidth;
   mPresentedHeight = mHeight;
   mWindow = 0;
}

void GFXDevice::clear(ColorI color) {
   if (mInFrame)
      mDrawUtil->drawRectFill(mClipRect, color);
}

// The result lies inside the target. With a width of 640, x = 600 and extent 100 are cut to extent
// 40; a rect wholly outside becomes an empty one at the nearest edge.
void GFXDevice::setClipRect(const RectI& rect) {
   RectI r = rect;
   r.extent.x = std::max(r.extent.x, 0);
   r.extent.y = std::max(r.extent.y, 0);
   // An overflowing far edge would wrap around; such a rect reaches past the buffer anyway.
   if (static_cast<S64>(r.point.x) + r.extent.x > mWidth)
      r.extent.x = static_cast<S32>(std::max<S64>(0, static_cast<S64>(mWidth) - r.point.x));
   if (static_cast<S64>(r.point.y) + r.extent.y > mHeight)
      r.extent.y = static_cast<S32>(std::max<S64>(0, static_cast<S64>(mHeight) - r.point.y));
   if (!r.intersect(getTargetRect()))
      r = RectI(std::clamp(r.point.x, 0, mWidth), std::clamp(r.point.y, 0, mHeight), 0, 0);
   mClipRect = r;
}

void GFXDevice::forgetPresentedFrame() {
   mPresented.clear();
   mPresented.shrink_to_fit();
   mPresentedWidth = mPresentedHeight = 0;
}

// During a frame the buffer is synced first, so the caller sees what has been drawn so far.
U32* GFXDevice::getBackBuffer() {
   if (mInFrame)
      syncBackBuffer();
   return mBackBuffer.data();
}

ColorI GFXDevice::getPixel(S32 x, S32 y) {
   if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
      return ColorI(0, 0, 0);
   // Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 reads as 255,
   // 128, 0.
   const U32 p = getBackBuffer()[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
   return ColorI(static_cast<U8>(p >> 16), static_cast<U8>(p >> 8), static_cast<U8>(p));
}

bool GFXDevice::screenShot(const char* path) {
   if (!path || !*path) {
      Con::errorf("screenShot: no file name given.");
      return false;
   }
   if (!hasPresentedFrame()) {
      Con::errorf("screenShot: no frame has been drawn yet, nothing to save to \"%s\".", path);
      return false;
   }
   // startFrame applied the same limits as GBitmap, so this size gives a bitmap with pixels. The
   // stored rows have no padding, which lets `in` run on from one row to the next.
   GBitmap bmp(mPresentedWidth, mPresentedHeight);
   const U32* in = mPresented.data();
   for (S32 y = 0; y < mPresentedHeight; ++y) {
      U8* out = bmp.getRow(y);
      for (S32 x = 0; x < mPresentedWidth; ++x, ++in, out += 4) {
         out[0] = static_cast<U8>(*in >> 16);
         out[1] = static_cast<U8>(*in >> 8);
         out[2] = static_cast<U8>(*in);
         out[3] = 255;
      }
   }
   if (!bmp.writePNG(path))
      return false;
   Con::printf("screenShot: saved %dx%d frame to \"%s\".", mPresentedWidth, mPresentedHeight, path);
   return true;
}

ConsoleFunction(screenShot, bool, 2, 2, "screenShot(file) - saves the last frame drawn as a PNG image.") {
   return GFX->screenShot(argv[1]);
}
