// Textures of the software device. A GFXTextureObject holds pixels as 32-bit 0xAARRGGBB words
// with PREMULTIPLIED alpha (each colour channel already multiplied by alpha), which is what the
// blending loops want: out = src + dst * (255 - srcAlpha) / 255.
// GFXTexHandle shares one texture object among its copies; textures loaded from a file are cached
// by their path (case does not count), so every control showing "art/logo" shares one object.
//   GFXTexHandle logo("art/logo");                 // loads through GBitmap, or !isValid()
//   GFXTexHandle page = GFXTexHandle::create(800, 600);
//   page.setPixels(image.bits(), 800, 600, image.bytesPerLine());   // 0xAARRGGBB, straight alpha
#pragma once

#include "core/color.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <memory>
#include <string>
#include <vector>

class GBitmap;
class GFXDeviceResource;

class GFXTextureObject {
public:
   GFXTextureObject(S32 width, S32 height);   // transparent black; sizes are clamped to 0..
   ~GFXTextureObject();

   S32 getWidth() const { return mWidth; }
   S32 getHeight() const { return mHeight; }
   // Premultiplied 0xAARRGGBB, rows top to bottom, getWidth() words per row.
   U32* getPixels() { return mPixels.data(); }
   const U32* getPixels() const { return mPixels.data(); }
   const U32* getRow(S32 y) const { return mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth); }
   // Changes the size; the content is then transparent black.
   void resize(S32 width, S32 height);
   // The straight-alpha colour of a pixel (transparent black outside).
   ColorI getColor(S32 x, S32 y) const;
   // The file the texture was loaded from ("" for a made one).
   const std::string& getPath() const { return mPath; }

   // Copies a bitmap in (converting to premultiplied alpha), resizing to it.
   void copyFrom(const GBitmap& bmp);

   // Hands out a region of the pixels for writing by someone else (another thread, say) until
   // unlock(): the first texel of `region` (nullptr: the whole texture), clipped to the texture,
   // and in `pitchBytes` the distance between rows. nullptr when the region lies outside the
   // texture or a lock is held already. Lock and unlock happen on the same thread; whoever
   // writes through the pointer must be done before unlock (the caller hands over the pixels).
   U32* lock(const RectI* region, S32& pitchBytes);
   void unlock();
   bool isLocked() const { return mLocked; }
   // The region given out by the lock held now (empty when none).
   const RectI& getLockedRect() const { return mLockedRect; }

   // The pixels changed (a device that keeps its own copy takes them again before the next
   // draw). Everything here that writes pixels says so; whoever writes through getPixels() or
   // lockPixels() says so by unlock() or unlockPixels().
   void markChanged() { ++mGeneration; }
   U32 getGeneration() const { return mGeneration; }
   // A device's copy of the texture (a GL texture); freed with the texture.
   std::unique_ptr<GFXDeviceResource>& deviceResource() { return mDeviceResource; }

private:
   friend class GFXTexHandle;
   U32 mGeneration = 1;
   std::unique_ptr<GFXDeviceResource> mDeviceResource;
   S32 mWidth = 0;
   S32 mHeight = 0;
   std::vector<U32> mPixels;
   std::string mPath;
   bool mLocked = false;
   RectI mLockedRect;
};

class GFXTexHandle {
public:
   GFXTexHandle() = default;
   // Loads `path` (see GBitmap::load for the extension search) or takes it from the cache. An
   // unreadable file gives an invalid handle and the bitmap's console error.
   explicit GFXTexHandle(const char* path);
   explicit GFXTexHandle(std::shared_ptr<GFXTextureObject> obj) : mObject(std::move(obj)) {}

   // A new texture of the given size (transparent black), not cached. Invalid for a size of 0 or
   // beyond GBitmap::MaxDimension.
   static GFXTexHandle create(S32 width, S32 height);
   // A new texture from a bitmap, not cached.
   static GFXTexHandle fromBitmap(const GBitmap& bmp);

   bool isValid() const { return mObject != nullptr && mObject->getWidth() > 0 && mObject->getHeight() > 0; }
   explicit operator bool() const { return isValid(); }
   S32 getWidth() const { return mObject ? mObject->getWidth() : 0; }
   S32 getHeight() const { return mObject ? mObject->getHeight() : 0; }
   GFXTextureObject* getPointer() const { return mObject.get(); }
   void free() { mObject.reset(); }
   bool operator==(const GFXTexHandle& o) const { return mObject == o.mObject; }

   // Copies a w x h image of 0xAARRGGBB words in; `pitchBytes` is the distance between rows
   // (negative for bottom-up images). With `premultiplied` false the alpha is straight and is
   // applied here; an RGB image given as 0xFFRRGGBB is the same either way. The texture takes the
   // new size when it differs; an invalid handle gets a new texture. False (nothing changed) for
   // a null buffer, a bad size, or a pitch shorter than a row.
   bool setPixels(const U32* argb32, S32 w, S32 h, S32 pitchBytes, bool premultiplied = false);

   // Direct access for writing premultiplied pixels (nullptr for an invalid handle); rows are
   // getWidth() words apart.
   U32* lockPixels() { return mObject ? mObject->getPixels() : nullptr; }
   void unlockPixels() {
      if (mObject)
         mObject->markChanged();
   }

   // Drops the cache's knowledge of textures nobody holds any more (they are freed with their
   // last handle anyway); returns how many file textures are still cached.
   static U32 purgeCache();

private:
   std::shared_ptr<GFXTextureObject> mObject;
};
