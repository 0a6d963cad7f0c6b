// The OpenGL device: draws each frame with OpenGL 3.3 core into an offscreen framebuffer of its
// EGL context (gfxGLContext.h) and reads the finished frame back into the back buffer, so the
// window, screenshots, video capture and screen grabs see it. Rows are drawn top row first (the
// picture is flipped in the projection), so the read-back is a straight copy. 2D drawing is
// batched: quads gather until the texture changes, a 3D pass begins or the frame is read.
// Textures and meshes are copied to the GL on first use and again when their data changed;
// their GL objects are freed with them (from any thread: the names wait for the next frame).
#pragma once

#include "gfx/gfxDevice.h"

#include <memory>
#include <string>

class GFXGLContext;

class GFXGLDevice : public GFXDevice {
public:
   // A device with its own context, or nullptr with a console error saying why ("GFXGLDevice:
   // ..."). `eglLibrary` names the EGL library to load (the system's by default).
   static std::unique_ptr<GFXGLDevice> create(const char* eglLibrary = nullptr);
   ~GFXGLDevice() override;

   Kind getKind() const override { return Kind::OpenGL; }
   const char* getRendererName() const override;

   void fillBox(S32 x0, S32 y0, S32 x1, S32 y1, ColorI color) override;
   void drawTexels(GFXTextureObject* tex, ColorI mod, S64 dx, S64 dy, S64 dw, S64 dh, S64 sx, S64 sy, S64 sw,
                   S64 sh) override;
   void renderPass(const GFXRenderPass& pass) override;

   // Draw calls sent to the GL since the device was made (2D batches and meshes).
   U64 getDrawCallCount() const;

protected:
   void setTargetSize(S32 width, S32 height) override;
   void syncBackBuffer() override;
   void onBeginFrame() override;

private:
   GFXGLDevice();
   void warmUp();
   // Draws a pass whose area (viewport, clip and target together) is known not to be empty.
   void renderPassUnchecked(const GFXRenderPass& pass, const RectI& area);
   struct Impl;
   std::unique_ptr<Impl> mImpl;
};
