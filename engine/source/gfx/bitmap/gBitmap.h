// GBitmap: an image in memory as RGBA8 rows (straight alpha, top row first), read from PNG, JPEG
// or GIF files and written as PNG. Textures are made from these.
//   std::unique_ptr<GBitmap> b = GBitmap::load("art/logo");   // tries .png, .jpg, .jpeg, .gif
//   if (b) ColorI c = b->getColor(0, 0);
// The file's format is found by its signature, not its extension. A missing, truncated, corrupt
// or oversized file gives nullptr and a console error naming the file.
#pragma once

#include "core/color.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class GBitmap {
public:
   // Larger images are refused: they cannot be meant for this screen, and a bad header must not
   // make us allocate gigabytes.
   static constexpr S32 MaxDimension = 16384;
   static constexpr S64 MaxPixels = 32 * 1024 * 1024;
   static constexpr U32 BytesPerPixel = 4;

   // A width x height image of transparent black. Sizes outside 0..MaxDimension (or over
   // MaxPixels) give an empty 0 x 0 bitmap.
   GBitmap(S32 width, S32 height);

   // Reads an image file; relative paths are taken from the current folder. A path whose last
   // part has no extension tries ".png", ".jpg", ".jpeg" and ".gif" in turn, then the bare name.
   static std::unique_ptr<GBitmap> load(const char* path);

   // Writes the image as an 8-bit RGBA PNG. False (with a console error) when the file cannot be
   // written; a half-written file is removed.
   bool writePNG(const char* path) const;

   S32 getWidth() const { return mWidth; }
   S32 getHeight() const { return mHeight; }
   bool isEmpty() const { return mWidth == 0 || mHeight == 0; }

   // Transparent black outside the image.
   ColorI getColor(S32 x, S32 y) const;
   // Ignored outside the image.
   void setColor(S32 x, S32 y, const ColorI& c);

   // width * height * 4 bytes: R, G, B, A per pixel, rows top to bottom without padding.
   U8* getBits() { return mBits.data(); }
   const U8* getBits() const { return mBits.data(); }
   U8* getRow(S32 y) { return mBits.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth) * BytesPerPixel; }
   const U8* getRow(S32 y) const {
      return mBits.data() + static_cast<size_t>(y) * static_cast<size_t>(mWidth) * BytesPerPixel;
   }

private:
   S32 mWidth = 0;
   S32 mHeight = 0;
   std::vector<U8> mBits;
};
