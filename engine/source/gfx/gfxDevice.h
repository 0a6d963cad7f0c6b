// The software drawing device: one back buffer that a frame is drawn into and that endFrame
// presents in the window's framebuffer. Main thread only.
//   if (GFX->beginFrame(window)) {               // back buffer = window client size
//      GFX->clear(ColorI(0, 0, 0));
//      GFX->setClipRect(ctrlRect);
//      GFX->getDrawUtil()->drawRectFill(ctrlRect, ColorI(40, 60, 90));
//      GFX->endFrame();                           // copied into the window's pixels
//   }
//   GFX->screenShot("shot.png");                 // the last frame presented
// Back buffer pixels are 0x00RRGGBB like the window's; drawing blends with straight-alpha colours.
#pragma once

#include "core/color.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class PlatformWindow;
class GFXDrawUtil;

class GFXDevice {
public:
   // The device, made on first use; it lives until the program exits.
   static GFXDevice* get();

   // Starts a frame for `window`: the back buffer takes the window's client size and the clip
   // rect becomes the whole buffer. False (no frame started) for no window or a closed one (a
   // console error, once until a frame succeeds again), an empty size, or while a frame is
   // already being drawn.
   bool beginFrame(PlatformWindow* window);
   // Starts a frame with no window (tests, off-screen pictures): endFrame then only records it as
   // the last presented frame. False for a size outside 1..GBitmap::MaxDimension.
   bool beginFrame(S32 width, S32 height);
   // Presents the frame: copies the back buffer into the window's framebuffer under its lock (the
   // overlap, should the window have changed size meanwhile) and keeps it as the last presented
   // frame. Does nothing outside a frame.
   void endFrame();
   bool isInFrame() const { return mInFrame; }

   // Fills the clip rect with `color` (blended when not opaque). Outside a frame: nothing.
   void clear(ColorI color);

   // Drawing is clipped to this rect, intersected with the back buffer (so it may become empty).
   void setClipRect(const RectI& rect);
   const RectI& getClipRect() const { return mClipRect; }
   // (0, 0, width, height) of the back buffer.
   RectI getTargetRect() const { return RectI(0, 0, mWidth, mHeight); }
   Point2I getTargetSize() const { return Point2I(mWidth, mHeight); }

   GFXDrawUtil* getDrawUtil() { return mDrawUtil.get(); }

   // The frame being drawn (or the last one, between frames): getTargetSize() words per row.
   U32* getBackBuffer() { return mBackBuffer.data(); }
   const U32* getBackBuffer() const { return mBackBuffer.data(); }
   // A back buffer pixel as an opaque colour (black outside).
   ColorI getPixel(S32 x, S32 y) const;

   // The last frame presented by endFrame, of whichever window (or off-screen frame) it was.
   bool hasPresentedFrame() const { return mPresentedWidth > 0 && mPresentedHeight > 0; }
   Point2I getPresentedSize() const { return Point2I(mPresentedWidth, mPresentedHeight); }
   const U32* getPresentedFrame() const { return mPresented.data(); }
   // Writes the last presented frame as a PNG. False with a console error when no frame has been
   // presented or the file cannot be written.
   bool screenShot(const char* path);
   // Drops the last presented frame, as if none had been drawn (a fresh start; tests).
   void forgetPresentedFrame();

   ~GFXDevice();

private:
   GFXDevice();
   GFXDevice(const GFXDevice&) = delete;
   GFXDevice& operator=(const GFXDevice&) = delete;
   bool startFrame(S32 width, S32 height);

   std::unique_ptr<GFXDrawUtil> mDrawUtil;
   std::vector<U32> mBackBuffer;      // mWidth * mHeight, 0x00RRGGBB
   S32 mWidth = 0;
   S32 mHeight = 0;
   RectI mClipRect;
   bool mInFrame = false;
   // The frame's window by handle, so a window deleted during the frame is simply not reached
   // (0 off-screen).
   U32 mWindow = 0;
   bool mReportedNoWindow = false;    // one error per run of failed frames, not one per frame

   std::vector<U32> mPresented;       // copy of the last presented frame
   S32 mPresentedWidth = 0;
   S32 mPresentedHeight = 0;
};

#define GFX GFXDevice::get()
