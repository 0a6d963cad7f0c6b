/*
 * Converts between 16-bit grayscale PNG data and the sample grid through libpng. Reading loads the
 * whole file, then decodes from memory; writing encodes straight to an open file. In both
 * directions a state object in the calling method owns the libpng structures and buffers, while a
 * helper holds the setjmp and makes the libpng calls that can jump. Failure text collects in the
 * state's fixed buffer and is copied to the caller's string, which must not be null. A read that
 * returns false leaves the grid as it was.
 */
#include "terrain/heightMap.h"

#include "scene/resourceCache.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Source {
   const U8* data = nullptr;
   size_t size = 0;
   size_t pos = 0;
   char error[256] = "";
};

extern "C" void heightMapRead(png_structp png, png_bytep out, size_t len) {
   Source* src = static_cast<Source*>(png_get_io_ptr(png));
   // pos never passes size, so the subtraction cannot wrap, whereas pos + len could for a huge
   // len.
   if (len > src->size - src->pos)
      png_error(png, "the file ends early");
   std::memcpy(out, src->data + src->pos, len);
   src->pos += len;
}

// Serves both reading and writing, so the two error buffers must keep the same size. libpng
// requires that an error handler never return, hence the jump back to the setjmp in decode or
// encode.
extern "C" void heightMapError(png_structp png, png_const_charp msg) {
   char* error = static_cast<char*>(png_get_error_ptr(png));
   std::snprintf(error, sizeof(Source::error), "%s", msg ? msg : "damaged PNG data");
   png_longjmp(png, 1);
}

// Passing a null handler instead would make libpng print warnings to stderr.
extern "C" void heightMapWarning(png_structp, png_const_charp) {}

// Lives in the caller's frame, outside decode, so a jump skips none of its destructors, and each
// return path frees the libpng structures.
struct ReadState {
   png_structp png = nullptr;
   png_infop info = nullptr;
   Source src;
   std::vector<U8> pixels;
   std::vector<png_bytep> rows;
   png_uint_32 width = 0, height = 0;
   U32 maxDimension = HeightMap::MaxDimension;
   ~ReadState() {
      if (png)
         png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
   }
};

// Only plain data lives between setjmp and the calls that may jump back to it.
bool decode(ReadState& s) {
   if (setjmp(png_jmpbuf(s.png)))
      return false;
   png_set_read_fn(s.png, &s.src, heightMapRead);
   png_read_info(s.png, s.info);
   int bitDepth = 0, colorType = 0;
   png_get_IHDR(s.png, s.info, &s.width, &s.height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
   if (colorType != PNG_COLOR_TYPE_GRAY || bitDepth != 16) {
      std::snprintf(s.src.error, sizeof(s.src.error),
                    "not a 16-bit grayscale PNG (bit depth %d, colour type %d)", bitDepth, colorType);
      return false;
   }
   if (s.width == 0 || s.height == 0 || s.width > s.maxDimension || s.height > s.maxDimension) {
      std::snprintf(s.src.error, sizeof(s.src.error), "size %ux%u is outside 1..%u", s.width, s.height,
                    s.maxDimension);
      return false;
   }
   // Must precede png_read_update_info; it lets png_read_image run all the passes of an interlaced
   // file.
   png_set_interlace_handling(s.png);
   png_read_update_info(s.png, s.info);
   size_t rowBytes = png_get_rowbytes(s.png, s.info);
   // The conversion to samples assumes two bytes each and no padding: a width of 513 must give
   // 1026.
   if (rowBytes != size_t(s.width) * 2) {
      std::snprintf(s.src.error, sizeof(s.src.error), "unexpected row layout");
      return false;
   }
   s.pixels.resize(rowBytes * s.height);
   s.rows.resize(s.height);
   // The rows point into pixels, so pixels must not be resized from here on.
   for (png_uint_32 y = 0; y < s.height; ++y)
      s.rows[y] = s.pixels.data() + rowBytes * y;
   png_read_image(s.png, s.rows.data());
   // Reads on to the end chunk, so a file cut off after its pixel data fails too.
   png_read_end(s.png, nullptr);
   return true;
}

struct WriteState {
   png_structp png = nullptr;
   png_infop info = nullptr;
   FILE* file = nullptr;
   char error[256] = "";
   std::vector<U8> pixels;
   std::vector<png_bytep> rows;
   ~WriteState() {
      if (png)
         png_destroy_write_struct(&png, info ? &info : nullptr);
      if (file)
         std::fclose(file);
   }
};

bool encode(WriteState& s, U32 width, U32 height) {
   if (setjmp(png_jmpbuf(s.png)))
      return false;
   png_init_io(s.png, s.file);
   png_set_IHDR(s.png, s.info, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
   png_write_info(s.png, s.info);
   png_write_image(s.png, s.rows.data());
   png_write_end(s.png, nullptr);
   return true;
}

} // namespace

bool HeightMap::readPng(const std::string& path, std::string* error, U32 maxDimension) {
   // Only what fits a PNG of the largest allowed size is read (a little over 2 bytes a sample).
   maxDimension = std::min(maxDimension, MaxDimension);
   // At 8193 this gives 67,125,249 * 3 + 65,536 = 201,441,283 bytes.
   const U64 limit = U64(maxDimension) * maxDimension * 3 + 65536;
   std::string data;
   if (!readResourceFile(path.c_str(), limit, &data, error) ||
       !readPngMemory(reinterpret_cast<const U8*>(data.data()), data.size(), error, maxDimension)) {
      *error = path + ": " + *error;
      return false;
   }
   return true;
}

bool HeightMap::readPngMemory(const U8* data, size_t size, std::string* error, U32 maxDimension) {
   // The length test comes first because png_sig_cmp reads eight bytes.
   if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
      *error = "not a PNG file";
      return false;
   }
   ReadState s;
   s.src.data = data;
   s.src.size = size;
   s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.src.error, heightMapError, heightMapWarning);
   if (s.png)
      s.info = png_create_info_struct(s.png);
   if (!s.png || !s.info) {
      *error = "out of memory";
      return false;
   }
   // libpng's own limit keeps it from even trying worse; ours, checked after the header, names
   // the size.
   s.maxDimension = std::min(maxDimension, MaxDimension);
   png_set_user_limits(s.png, MaxDimension, MaxDimension);
   if (!decode(s)) {
      *error = s.src.error[0] ? s.src.error : "damaged PNG data";
      return false;
   }
   mWidth = s.width;
   mHeight = s.height;
   mSamples.assign(size_t(mWidth) * mHeight, 0);
   // PNG samples are big-endian.
   for (size_t i = 0; i < mSamples.size(); ++i)
      mSamples[i] = static_cast<U16>((s.pixels[i * 2] << 8) | s.pixels[i * 2 + 1]);
   return true;
}

bool HeightMap::writePng(const std::string& path, std::string* error) const {
   // Tested before fopen, which would truncate an existing file.
   if (mWidth == 0 || mHeight == 0) {
      *error = "an empty height map";
      return false;
   }
   WriteState s;
   s.file = std::fopen(path.c_str(), "wb");
   if (!s.file) {
      *error = "cannot write " + path;
      return false;
   }
   s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.error, heightMapError, heightMapWarning);
   if (s.png)
      s.info = png_create_info_struct(s.png);
   if (!s.png || !s.info) {
      *error = "out of memory";
      return false;
   }
   s.pixels.resize(mSamples.size() * 2);
   for (size_t i = 0; i < mSamples.size(); ++i) {
      // High byte first, as PNG requires: 4660 (0x1234) is stored as 0x12, 0x34.
      s.pixels[i * 2] = static_cast<U8>(mSamples[i] >> 8);
      s.pixels[i * 2 + 1] = static_cast<U8>(mSamples[i] & 0xff);
   }
   s.rows.resize(mHeight);
   for (U32 y = 0; y < mHeight; ++y)
      s.rows[y] = s.pixels.data() + size_t(y) * mWidth * 2;
   bool ok = encode(s, mWidth, mHeight);
   // Output is buffered, so a full disk may show up only at this flush.
   if (ok && std::fflush(s.file) != 0)
      ok = false;
   if (!ok) {
      *error = path + ": " + (s.error[0] ? s.error : "write failed");
      // Closed before the remove, since Windows does not delete a file that is open this way.
      std::fclose(s.file);
      // Keeps the WriteState destructor from closing the file a second time.
      s.file = nullptr;
      std::remove(path.c_str());
      return false;
   }
   return true;
}
