// The software device: draws every frame on the CPU into the back buffer. 2D drawing blends
// premultiplied texels and straight-alpha colours in 8-bit integer arithmetic; a 3D pass is
// rasterised by a pool of worker threads, each owning a band of rows of the target (so no two
// threads touch one pixel), with a depth buffer and perspective-correct interpolation.
#pragma once

#include "gfx/gfxDevice.h"

#include <memory>

class GFXSoftwareRaster;

class GFXSoftwareDevice : public GFXDevice {
public:
   GFXSoftwareDevice();
   ~GFXSoftwareDevice() override;

   Kind getKind() const override { return Kind::Software; }
   const char* getRendererName() const override { return "software rasteriser"; }

   void fillBox(S32 x0, S32 y0, S32 x1, S32 y1, ColorI color) override;
   void drawTexels(GFXTextureObject* tex, ColorI mod, S64 dx, S64 dy, S64 dw, S64 dh, S64 sx, S64 sy, S64 sw,
                   S64 sh) override;
   void renderPass(const GFXRenderPass& pass) override;

protected:
   void setTargetSize(S32 width, S32 height) override;

private:
   std::unique_ptr<GFXSoftwareRaster> mRaster;   // made on the first 3D pass
   bool mReportedBadIndices = false;             // once a run, not once a frame
};
