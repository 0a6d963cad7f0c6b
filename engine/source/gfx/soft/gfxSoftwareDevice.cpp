/*
 * Draws boxes, texture rectangles and 3D passes into mBackBuffer as each call is made, so later
 * calls cover earlier ones and nothing waits for a flush. A texture rectangle is trimmed to the
 * clip, its pixels are mapped to texels, one modulation mode is chosen for the whole call, and the
 * rows are then blended one at a time. A 3D pass goes to the raster object, made on first need,
 * once draws with bad indices are taken out.
 */
#include "gfx/soft/gfxSoftwareDevice.h"

#include "console/console.h"
#include "gfx/gfx3D.h"
#include "gfx/gfxPixel.h"
#include "gfx/gfxSampling.h"
#include "gfx/gfxTextureHandle.h"
#include "gfx/soft/gfxSoftwareRaster.h"

#include <algorithm>
#include <vector>

using GfxSampling::SampleStepper;

GFXSoftwareDevice::GFXSoftwareDevice() = default;
GFXSoftwareDevice::~GFXSoftwareDevice() = default;

// Nothing to resize here: the raster is handed the buffer and its size on each render call.
void GFXSoftwareDevice::setTargetSize(S32 width, S32 height) {
   (void)width;
   (void)height;
}

void GFXSoftwareDevice::renderPass(const GFXRenderPass& pass) {
   if (!isInFrame())
      return;
   if (!mRaster)
      mRaster = std::make_unique<GFXSoftwareRaster>();
   // A draw with no mesh or fewer than three indices does not count as bad; the raster skips it
   // without a message.
   const auto bad = [](const GFXDrawMesh& d) { return d.mesh && d.count >= 3 && !gfxDrawIsWellFormed(d); };
   if (std::none_of(pass.draws.begin(), pass.draws.end(), bad)) {
      mRaster->render(pass, mBackBuffer.data(), mWidth, mHeight, getClipRect());
      return;
   }
   if (!mReportedBadIndices)
      Con::errorf("GFXSoftwareDevice: a mesh with indices past its vertices or its end is not drawn.");
   mReportedBadIndices = true;
   // The pass is const, so the bad draws are removed from a copy; remove_if keeps the others in
   // order, which decides ties in depth.
   GFXRenderPass good = pass;
   good.draws.erase(std::remove_if(good.draws.begin(), good.draws.end(), bad), good.draws.end());
   mRaster->render(good, mBackBuffer.data(), mWidth, mHeight, getClipRect());
}

// ---- rects --------------------------------------------------------------------------------------

void GFXSoftwareDevice::fillBox(S32 x0, S32 y0, S32 x1, S32 y1, ColorI color) {
   // The corners are not checked here: the box must already lie inside the target. x1 and y1 are
   // exclusive, so an empty box writes nothing.
   const S64 pitch = mWidth;
   U32* row = mBackBuffer.data() + static_cast<S64>(y0) * pitch + x0;
   const S64 count = x1 - x0;
   if (color.alpha == 255) {
      const U32 v = color.toFramebuffer();
      for (S32 y = y0; y < y1; ++y, row += pitch)
         std::fill(row, row + count, v);
      return;
   }
   const U32 src = GfxPixel::premultiply(color.toARGB());
   for (S32 y = y0; y < y1; ++y, row += pitch)
      for (S64 i = 0; i < count; ++i)
         row[i] = GfxPixel::blendOver(row[i], src);
}

// ---- textures -----------------------------------------------------------------------------------

namespace {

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
      // The texel is premultiplied, so its colour must be scaled by alpha as well: a red of 255 at
      // alpha 128 gives the factor 128, and a texel red of 200 becomes about 100.
      return (GfxPixel::mul255(p >> 24, m.alpha) << 24) | (GfxPixel::mul255((p >> 16) & 0xFF, m.red) << 16) |
             (GfxPixel::mul255((p >> 8) & 0xFF, m.green) << 8) | GfxPixel::mul255(p & 0xFF, m.blue);
   }
}

// Opaque texels replace the pixel with its top byte cleared, and texels of zero alpha leave it
// alone, so just the partly transparent ones pay for a blend.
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

} // namespace

void GFXSoftwareDevice::drawTexels(GFXTextureObject* tex, ColorI mod, S64 dx0, S64 dy0, S64 dw, S64 dh, S64 sx0,
                                   S64 sy0, S64 sw, S64 sh) {
   const S64 texW = tex->getWidth(), texH = tex->getHeight();
   const RectI& clip = getClipRect();
   S64 x0 = std::max<S64>(dx0, clip.point.x), y0 = std::max<S64>(dy0, clip.point.y);
   S64 x1 = std::min<S64>(dx0 + dw, static_cast<S64>(clip.point.x) + clip.extent.x);
   S64 y1 = std::min<S64>(dy0 + dh, static_cast<S64>(clip.point.y) + clip.extent.y);
   const bool unscaledX = dw == sw, unscaledY = dh == sh;
   // Unscaled, the pixels with a texel under them are easy to find; trim to them first.
   if (unscaledX) {
      // Pixel x shows texel x - dx0 + sx0, which must lie in 0..texW-1. With dx0 100, sx0 -4 and
      // texW 32, that leaves pixels 104 to 135.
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
      // cols starts at the first kept pixel, so x0 must move there too, or the columns would be
      // shifted against the target.
      x0 = keep0;
      x1 = keep1;
   }

   Modulation m{mod.alpha, GfxPixel::mul255(mod.red, mod.alpha), GfxPixel::mul255(mod.green, mod.alpha),
                GfxPixel::mul255(mod.blue, mod.alpha)};
   const ModMode mode = (mod.red == 255 && mod.green == 255 && mod.blue == 255)
                           ? (mod.alpha == 255 ? ModMode::None : ModMode::Alpha)
                           : ModMode::Full;

   const S64 pitch = mWidth;
   U32* dstRow = mBackBuffer.data() + y0 * pitch + x0;
   const U32* texels = static_cast<const GFXTextureObject*>(tex)->getPixels();
   const S32* colMap = cols.empty() ? nullptr : cols.data();
   SampleStepper rows(y0, dy0, dh, sy0, sh);
   for (S64 y = y0; y < y1; ++y, dstRow += pitch, rows.next()) {
      // Scaled rows are not trimmed beforehand, so one that falls outside the texture is skipped
      // here while the target row still advances.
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
