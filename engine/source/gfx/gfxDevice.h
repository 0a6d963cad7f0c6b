// The drawing device: one interface, several devices. A frame is drawn into the device's back
// buffer and endFrame presents it in the window's framebuffer, so screen grabs, screenshots and
// video capture see the same pixels whichever device drew them. The software device rasterises
// on the CPU; the OpenGL device draws through EGL (headless on Mesa's llvmpipe, or a GPU) and
// reads its frame back. Main thread only.
//   if (GFX->beginFrame(window)) {               // back buffer = window client size
//      GFX->clear(ColorI(0, 0, 0));
//      GFX->setClipRect(ctrlRect);
//      GFX->getDrawUtil()->drawRectFill(ctrlRect, ColorI(40, 60, 90));
//      GFX->renderPass(pass);                     // a 3D view's meshes (gfx3D.h)
//      GFX->endFrame();                           // copied into the window's pixels
//   }
//   GFX->screenShot("shot.png");                 // the last frame presented
// Which device GFX is: the software one until GFXDevice::chooseDevice (the canvas, at start-up of
// the program, reading $pref::Video::gfxDevice) or setActiveDevice makes another current.
// Back buffer pixels are 0x00RRGGBB like the window's; drawing blends with straight-alpha colours.
#pragma once

#include "core/color.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class PlatformWindow;
class GFXDrawUtil;
class GFXTextureObject;
struct GFXRenderPass;

class GFXDevice {
public:
   enum class Kind { Software, OpenGL };

   // The current device (the software one when nothing else was chosen).
   static GFXDevice* get();
   // The device of that kind, made on first use and kept until the program exits; nullptr with
   // a console line when it cannot start (an OpenGL device without EGL or a context).
   static GFXDevice* getDevice(Kind kind);
   // Makes the device of that kind current; false (the current one stays) when it cannot start.
   static bool setActiveDevice(Kind kind);
   // Chooses the device from $pref::Video::gfxDevice: "software", "OpenGL", or "" (and anything
   // else, with a warning) for the best that starts: OpenGL, else software. Only when the program
   // allowed it (allowDeviceChoice, at start-up): in-process users keep the software device
   // unless they choose one themselves.
   static void chooseDevice();
   static void allowDeviceChoice(bool allow) { sChoiceAllowed = allow; }
   static const char* kindName(Kind kind) { return kind == Kind::OpenGL ? "OpenGL" : "software"; }

   virtual ~GFXDevice();
   virtual Kind getKind() const = 0;
   const char* getName() const { return kindName(getKind()); }
   // What draws: "software rasteriser", or the GL renderer's own name ("llvmpipe ...").
   virtual const char* getRendererName() const = 0;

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

   // The frame being drawn (or the last one, between frames): getTargetSize() words per row. On
   // a device that draws elsewhere this waits for what was drawn so far and reads it back.
   U32* getBackBuffer();
   // A back buffer pixel as an opaque colour (black outside).
   ColorI getPixel(S32 x, S32 y);

   // The last frame presented by endFrame, of whichever window (or off-screen frame) it was.
   bool hasPresentedFrame() const { return mPresentedWidth > 0 && mPresentedHeight > 0; }
   Point2I getPresentedSize() const { return Point2I(mPresentedWidth, mPresentedHeight); }
   const U32* getPresentedFrame() const { return mPresented.data(); }
   // Writes the last presented frame as a PNG. False with a console error when no frame has been
   // presented or the file cannot be written.
   bool screenShot(const char* path);
   // Drops the last presented frame, as if none had been drawn (a fresh start; tests).
   void forgetPresentedFrame();

   // ---- what the draw utility and the 3D views hand the device ----
   // Fills the half-open box, already inside the clip rect and non-empty, with a straight-alpha
   // colour (alpha above 0).
   virtual void fillBox(S32 x0, S32 y0, S32 x1, S32 y1, ColorI color) = 0;
   // Draws texels of `tex` (premultiplied) times `mod`: the target box (dx, dy, dw, dh) shows the
   // texel box (sx, sy, sw, sh), each pixel the texel under its centre, clipped to the clip rect;
   // pixels whose texel lies outside the texture are left alone. Sizes are positive.
   virtual void drawTexels(GFXTextureObject* tex, ColorI mod, S64 dx, S64 dy, S64 dw, S64 dh, S64 sx, S64 sy, S64 sw,
                           S64 sh) = 0;
   // Draws a 3D view's meshes into pass.viewport (clipped to the clip rect), depth-tested against
   // each other and nothing else, lit as the pass says (gfx3D.h).
   virtual void renderPass(const GFXRenderPass& pass) = 0;

protected:
   GFXDevice();
   // The back buffer is now w x h (the content is the device's to keep or clear).
   virtual void setTargetSize(S32 width, S32 height) = 0;
   // Brings the CPU copy of the back buffer up to date with what was drawn (nothing to do for
   // a device that draws into it directly).
   virtual void syncBackBuffer() {}
   // Called once each frame before drawing starts (freeing what other threads released, say).
   virtual void onBeginFrame() {}

   std::vector<U32> mBackBuffer;      // mWidth * mHeight, 0x00RRGGBB
   S32 mWidth = 0;
   S32 mHeight = 0;

private:
   GFXDevice(const GFXDevice&) = delete;
   GFXDevice& operator=(const GFXDevice&) = delete;
   bool startFrame(S32 width, S32 height);

   static bool sChoiceAllowed;

   std::unique_ptr<GFXDrawUtil> mDrawUtil;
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
