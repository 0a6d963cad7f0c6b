// Image files through the bitmap loader, as textures and screenshots are read: the bytes are
// written to a file and loaded, whatever their format (the loader goes by the signature). Any
// file gives an image within the size limits or nothing and one console error.
#include "gfx/bitmap/gBitmap.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string gPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   const char* dir = std::getenv("TMPDIR");
   gPath = std::string(dir && *dir ? dir : "/tmp") + "/bitmapFileFuzz." + std::to_string(::getpid()) + ".img";
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   FILE* f = std::fopen(gPath.c_str(), "wb");
   if (!f)
      return 0;
   const bool written = std::fwrite(data, 1, size, f) == size;
   std::fclose(f);
   if (!written)
      return 0;
   std::unique_ptr<GBitmap> b = GBitmap::load(gPath.c_str());
   std::remove(gPath.c_str());
   if (!b)
      return 0;
   fuzz::check(b->getWidth() >= 0 && b->getWidth() <= GBitmap::MaxDimension && b->getHeight() >= 0 &&
                  b->getHeight() <= GBitmap::MaxDimension &&
                  S64(b->getWidth()) * b->getHeight() <= GBitmap::MaxPixels,
               "bitmapFile", "an image past the size limits");
   // Every row is there to be read, to its last byte (the address sanitizer watches).
   volatile U8 sink = 0;
   if (b->getWidth() > 0)
      for (S32 y = 0; y < b->getHeight(); ++y)
         sink = sink + b->getRow(y)[0] + b->getRow(y)[size_t(b->getWidth()) * GBitmap::BytesPerPixel - 1];
   return 0;
}
