/*
 * Keeps textures as premultiplied 0xAARRGGBB words and hands out shared handles to them. Pictures
 * come from a file, a bitmap or a caller's pixel array; they are converted row by row, and the
 * object is then marked changed. File textures also pass through a process-wide cache whose mutex
 * is held for look-ups and insertions. Code that writes pixels directly calls lock, writes, then
 * calls unlock, which does the marking.
 */
#include "gfx/gfxTextureHandle.h"

#include "console/console.h"
#include "gfx/bitmap/gBitmap.h"
#include "gfx/gfx3D.h"
#include "gfx/gfxPixel.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// File textures by their lower-case path (made absolute, so a change of the current folder does
// not make two files share an entry). Weak: a texture lives as long as someone holds it.
struct TextureCache {
   std::mutex mutex;
   std::unordered_map<std::string, std::weak_ptr<GFXTextureObject>> textures;
};

TextureCache& cache() {
   static TextureCache c;
   return c;
}

// Used for the look-up alone; the file is loaded by the path as given. "/Art/Page.PNG" becomes
// "/art/page.png", while parts such as "../" are not resolved, so two spellings of one file can
// hold two entries.
std::string cacheKey(const char* path) {
   std::string key = path;
   if (key.empty() || key[0] != '/')
      key = Platform::getCurrentDirectory() + "/" + key;
   std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
   return key;
}

bool sizeAllowed(S32 w, S32 h) {
   // Each side is bounded before the area is worked out in 64 bits, so the product cannot
   // overflow.
   return w > 0 && h > 0 && w <= GBitmap::MaxDimension && h <= GBitmap::MaxDimension &&
          static_cast<S64>(w) * h <= GBitmap::MaxPixels;
}

} // namespace

// ---- GFXTextureObject -------------------------------------------------------------------------

GFXTextureObject::GFXTextureObject(S32 width, S32 height) {
   resize(width, height);
}

GFXTextureObject::~GFXTextureObject() = default;

// A refused size leaves an empty 0x0 texture, not the old picture. Accepted sizes start as
// transparent black, and pointers obtained earlier from lock or getPixels must not be used
// afterwards.
void GFXTextureObject::resize(S32 width, S32 height) {
   if (!sizeAllowed(width, height))
      width = height = 0;
   mWidth = width;
   mHeight = height;
   mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
   markChanged();
}

ColorI GFXTextureObject::getColor(S32 x, S32 y) const {
   if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
      return ColorI(0, 0, 0, 0);
   // Undoes the premultiplication: a stored channel of 64 under alpha 128 gives (64 * 255 + 64) /
   // 128 = 128.
   return ColorI::fromARGB(GfxPixel::unpremultiply(getRow(y)[x]));
}

void GFXTextureObject::copyFrom(const GBitmap& bmp) {
   resize(bmp.getWidth(), bmp.getHeight());
   // The loops use the size resize accepted, so a bitmap over the limits copies nothing. Input
   // bytes run R, G, B, A.
   for (S32 y = 0; y < mHeight; ++y) {
      const U8* in = bmp.getRow(y);
      U32* out = mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth);
      for (S32 x = 0; x < mWidth; ++x, in += 4) {
         const U32 argb = (static_cast<U32>(in[3]) << 24) | (static_cast<U32>(in[0]) << 16) |
                          (static_cast<U32>(in[1]) << 8) | in[2];
         out[x] = GfxPixel::premultiply(argb);
      }
   }
   markChanged();
}

U32* GFXTextureObject::lock(const RectI* region, S32& pitchBytes) {
   pitchBytes = 0;
   if (mLocked) {
      Con::errorf("GFXTextureObject::lock - the texture is locked already.");
      return nullptr;
   }
   RectI r(0, 0, mWidth, mHeight);
   // A region wholly outside the texture returns before mLocked is set, so no unlock is owed and
   // the pitch stays 0.
   if (region && !r.intersect(*region))
      return nullptr;
   if (!r.isValidRect())
      return nullptr;
   mLocked = true;
   mLockedRect = r;
   pitchBytes = mWidth * static_cast<S32>(sizeof(U32));
   // The pitch spans the whole texture row, not the region: at width 100, region corner (10, 2)
   // starts at word 210 with a pitch of 400 bytes.
   return mPixels.data() + static_cast<size_t>(r.point.y) * static_cast<size_t>(mWidth) + static_cast<size_t>(r.point.x);
}

void GFXTextureObject::unlock() {
   if (mLocked)
      markChanged();
   mLocked = false;
   mLockedRect = RectI();
}

// ---- GFXTexHandle -----------------------------------------------------------------------------

GFXTexHandle::GFXTexHandle(const char* path) {
   if (!path || !*path) {
      Con::scriptErrorf("GFXTexHandle - no texture file name given.");
      return;
   }
   const std::string key = cacheKey(path);
   TextureCache& c = cache();
   {
      std::lock_guard<std::mutex> lock(c.mutex);
      auto it = c.textures.find(key);
      if (it != c.textures.end()) {
         // An expired entry yields null here and falls through to a fresh load.
         mObject = it->second.lock();
         if (mObject)
            return;
      }
   }
   // Decoding happens outside the lock; two threads loading the same file both decode, and the
   // first to finish is the one kept.
   std::unique_ptr<GBitmap> bmp = GBitmap::load(path);
   if (!bmp)
      return;
   auto obj = std::make_shared<GFXTextureObject>(0, 0);
   obj->copyFrom(*bmp);
   obj->mPath = path;
   std::lock_guard<std::mutex> lock(c.mutex);
   // A new slot and an expired one both lock to null, so either takes this object; a live one wins
   // and the copy just decoded is dropped.
   std::weak_ptr<GFXTextureObject>& slot = c.textures[key];
   mObject = slot.lock();
   if (!mObject) {
      slot = obj;
      mObject = std::move(obj);
   }
}

GFXTexHandle GFXTexHandle::create(S32 width, S32 height) {
   if (!sizeAllowed(width, height)) {
      Con::errorf("GFXTexHandle::create - bad texture size %dx%d.", width, height);
      return GFXTexHandle();
   }
   return GFXTexHandle(std::make_shared<GFXTextureObject>(width, height));
}

GFXTexHandle GFXTexHandle::fromBitmap(const GBitmap& bmp) {
   if (bmp.isEmpty())
      return GFXTexHandle();
   auto obj = std::make_shared<GFXTextureObject>(0, 0);
   obj->copyFrom(bmp);
   return GFXTexHandle(std::move(obj));
}

bool GFXTexHandle::setPixels(const U32* argb32, S32 w, S32 h, S32 pitchBytes, bool premultiplied) {
   if (!argb32 || !sizeAllowed(w, h)) {
      Con::errorf("GFXTexHandle::setPixels - bad image (%dx%d%s).", w, h, argb32 ? "" : ", no pixels");
      return false;
   }
   const S64 rowBytes = static_cast<S64>(w) * 4;
   const S64 pitch = pitchBytes;
   // The pitch may be negative for rows stored bottom-up, so its size is what must cover a row.
   // Width 3 needs 12 bytes: 16 and -16 pass, 8 does not.
   if ((pitch >= 0 ? pitch : -pitch) < rowBytes || pitch % 4 != 0) {
      Con::errorf("GFXTexHandle::setPixels - row pitch %d does not fit a %d-pixel row.", pitchBytes, w);
      return false;
   }
   if (!mObject)
      mObject = std::make_shared<GFXTextureObject>(w, h);
   else if (mObject->getWidth() != w || mObject->getHeight() != h)
      mObject->resize(w, h);

   const S64 pitchWords = pitch / 4;
   U32* out = mObject->getPixels();
   for (S32 y = 0; y < h; ++y, out += w) {
      // With a pitch of -16, row 2 starts 8 words before argb32, which therefore points at the top
      // row.
      const U32* in = argb32 + static_cast<S64>(y) * pitchWords;
      if (premultiplied) {
         // A colour channel above alpha would spill into its neighbour when blended.
         for (S32 x = 0; x < w; ++x)
            out[x] = GfxPixel::clampPremultiplied(in[x]);
      } else {
         for (S32 x = 0; x < w; ++x)
            out[x] = GfxPixel::premultiply(in[x]);
      }
   }
   mObject->markChanged();
   return true;
}

// Drops expired entries and returns how many remain; textures still held are untouched.
U32 GFXTexHandle::purgeCache() {
   TextureCache& c = cache();
   std::lock_guard<std::mutex> lock(c.mutex);
   for (auto it = c.textures.begin(); it != c.textures.end();) {
      if (it->second.expired())
         it = c.textures.erase(it);
      else
         ++it;
   }
   return static_cast<U32>(c.textures.size());
}
