/*
 * Loads PNG, JPEG and GIF files into RGBA8 images and writes such images back as PNG. load settles
 * which file is meant, decode reads it whole into memory and picks a reader by its first bytes,
 * and the reader decodes from that buffer, which therefore has to outlive the library's handle. A
 * reader that fails leaves its reason in `err` and returns nullptr, and decode turns that into a
 * console message. The C callbacks reach the reader's state through pointers set up before
 * decoding starts. Sizes pass sizeAllowed before pixel memory is taken.
 */
#include "gfx/bitmap/gBitmap.h"

#include "console/console.h"
#include "platform/platform.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// The three decoders report errors by longjmp (libpng, libjpeg) or by status (giflib). Each
// decode runs in a function whose own locals are all trivial; everything that needs freeing
// lives in a state object of the caller, so a jump out of the library never skips a destructor
// and the caller's cleanup always runs.

namespace {

// Bigger files are not images anyone means to show; reading one whole would only cost memory.
constexpr long MaxFileBytes = 256L * 1024 * 1024;

// The 64-bit parameters take a header's unsigned 32-bit sizes unchanged, and the product is formed
// only once both sides are known to be at most 16384, so it cannot overflow. Both limits count:
// 16384 x 2048 is exactly MaxPixels and passes, 16384 x 2049 does not. Zero is refused as well.
bool sizeAllowed(S64 width, S64 height) {
   return width > 0 && height > 0 && width <= GBitmap::MaxDimension && height <= GBitmap::MaxDimension &&
          width * height <= GBitmap::MaxPixels;
}

// The whole file in memory; false with `err` set when it cannot be read.
bool readWholeFile(const char* path, std::vector<U8>& out, std::string& err) {
   FILE* f = std::fopen(path, "rb");
   if (!f) {
      err = std::strerror(errno);
      return false;
   }
   bool ok = std::fseek(f, 0, SEEK_END) == 0;
   // A failed seek is folded into size -1, so the test below handles it together with a failed
   // ftell.
   long size = ok ? std::ftell(f) : -1;
   if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      err = "cannot read the file";
      std::fclose(f);
      return false;
   }
   if (size > MaxFileBytes) {
      err = "file too large (" + std::to_string(size) + " bytes)";
      std::fclose(f);
      return false;
   }
   // An empty file succeeds with an empty vector; decode then rejects it because no signature
   // fits.
   out.resize(static_cast<size_t>(size));
   size_t got = size ? std::fread(out.data(), 1, out.size(), f) : 0;
   std::fclose(f);
   // After a short read the tail of the buffer would still be zeros, which must not reach a
   // decoder as if it were file data.
   if (got != out.size()) {
      err = "cannot read the file";
      return false;
   }
   return true;
}

// ---- PNG ------------------------------------------------------------------------------------

const U8 PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

// Read cursor over bytes owned by the caller, plus the buffer pngError writes to. pos never passes
// size, which keeps the subtraction in pngRead from wrapping around.
struct PngSource {
   const U8* data = nullptr;
   size_t size = 0;
   size_t pos = 0;
   char error[256] = "";
};

// libpng expects exactly `len` bytes or no return at all. png_error jumps away, so the copy runs
// only when enough bytes are left.
extern "C" void pngRead(png_structp png, png_bytep out, size_t len) {
   PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
   if (len > src->size - src->pos)
      png_error(png, "unexpected end of file");
   std::memcpy(out, src->data + src->pos, len);
   src->pos += len;
}

// Serves reading and writing alike. The error pointer is the one given when the png struct was
// created, and the length used is that of PngSource::error, so the array in PngWriteState must not
// be smaller. libpng requires this handler not to return; the jump lands at the setjmp in
// decodePng or encodePng.
extern "C" void pngError(png_structp png, png_const_charp msg) {
   char* error = static_cast<char*>(png_get_error_ptr(png));
   std::snprintf(error, sizeof(PngSource::error), "%s", msg ? msg : "PNG error");
   png_longjmp(png, 1);
}

// Warnings (odd colour profiles and the like) do not stop an image from showing.
extern "C" void pngWarning(png_structp, png_const_charp) {}

// The destructor body runs before the members are destroyed, so `src`, which libpng points into,
// still exists while the read struct is torn down. After a failed decode the partly filled bitmap
// is freed along with the rest.
struct PngReadState {
   png_structp png = nullptr;
   png_infop info = nullptr;
   PngSource src;
   std::unique_ptr<GBitmap> bitmap;
   std::vector<png_bytep> rows;
   ~PngReadState() {
      if (png)
         png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
   }
};

// Needs s.png and s.info to exist. The header is read and its size checked before any pixel memory
// is taken, then the conversions are requested, and last the pixels are decoded straight into the
// bitmap's rows.
bool decodePng(PngReadState& s) {
   // Has to come before the libpng calls that can fail, since pngError jumps back here. The jump
   // target is valid only while this function is running.
   if (setjmp(png_jmpbuf(s.png)))
      return false;
   png_set_read_fn(s.png, &s.src, pngRead);
   png_read_info(s.png, s.info);
   png_uint_32 width = 0, height = 0;
   int bitDepth = 0, colorType = 0, interlace = 0;
   png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
   if (!sizeAllowed(width, height)) {
      std::snprintf(s.src.error, sizeof(s.src.error), "image size %ux%u is over the limit", width, height);
      return false;
   }
   // Everything becomes 8-bit RGBA.
   if (colorType == PNG_COLOR_TYPE_PALETTE)
      png_set_palette_to_rgb(s.png);
   if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
      png_set_expand_gray_1_2_4_to_8(s.png);
   // A tRNS chunk carries transparency for images without an alpha channel. Made into alpha here,
   // it is kept, and the filler below leaves those pixels alone.
   if (png_get_valid(s.png, s.info, PNG_INFO_tRNS))
      png_set_tRNS_to_alpha(s.png);
   if (bitDepth == 16)
      png_set_strip_16(s.png);
   if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(s.png);
   // Adds an opaque fourth byte to pixels that still have no alpha; images that have alpha by now
   // keep their own.
   png_set_filler(s.png, 0xff, PNG_FILLER_AFTER);
   // Must be requested before png_read_update_info. png_read_image then runs all the passes of an
   // interlaced image over the same row pointers.
   png_set_interlace_handling(s.png);
   // Applies the requested conversions to `info`, so that the row size asked for next is that of
   // the output and not of the file.
   png_read_update_info(s.png, s.info);
   // Guards the row pointers: libpng writes this many bytes through each of them, so the length
   // must match a bitmap row. A width of 100 has to give 400.
   if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * GBitmap::BytesPerPixel) {
      std::snprintf(s.src.error, sizeof(s.src.error), "unsupported pixel layout");
      return false;
   }
   // The size has passed sizeAllowed, so the constructor cannot fall back to an empty bitmap here.
   s.bitmap = std::make_unique<GBitmap>(static_cast<S32>(width), static_cast<S32>(height));
   s.rows.resize(height);
   for (png_uint_32 y = 0; y < height; ++y)
      s.rows[y] = s.bitmap->getRow(static_cast<S32>(y));
   png_read_image(s.png, s.rows.data());
   return true;
}

std::unique_ptr<GBitmap> readPng(const std::vector<U8>& data, std::string& err) {
   PngReadState s;
   s.src.data = data.data();
   s.src.size = data.size();
   // The error buffer is registered at creation, so pngError has somewhere to write from the
   // start.
   s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.src.error, pngError, pngWarning);
   if (s.png)
      s.info = png_create_info_struct(s.png);
   if (!s.png || !s.info) {
      err = "out of memory";
      return nullptr;
   }
   // Our own limits are checked after the header; libpng's keep it from even trying worse.
   png_set_user_limits(s.png, GBitmap::MaxDimension, GBitmap::MaxDimension);
   if (!decodePng(s)) {
      err = s.src.error[0] ? s.src.error : "corrupt PNG data";
      return nullptr;
   }
   // A member of a local object is not moved by a plain return, and a unique_ptr cannot be copied,
   // hence the explicit move.
   return std::move(s.bitmap);
}

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegError {
   // Must stay the first member: the callbacks cast the jpeg_error_mgr pointer in cinfo->err back
   // to a JpegError pointer.
   jpeg_error_mgr mgr;
   jmp_buf jump;
   char message[JMSG_LENGTH_MAX];
   bool truncated;
};

extern "C" void jpegErrorExit(j_common_ptr cinfo) {
   JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
   (*cinfo->err->format_message)(cinfo, e->message);
   // error_exit must not return to libjpeg; this lands at the setjmp in decodeJpeg.
   std::longjmp(e->jump, 1);
}

// Most warnings are harmless, but running out of data means the picture is cut off: that file
// is refused instead of shown half grey.
extern "C" void jpegEmitMessage(j_common_ptr cinfo, int level) {
   JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
   // Negative levels are warnings, the others trace output. Only the first sign of truncation is
   // formatted, so later warnings do not replace its text.
   if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER) &&
       !e->truncated) {
      e->truncated = true;
      (*cinfo->err->format_message)(cinfo, e->message);
   }
}

struct JpegReadState {
   jpeg_decompress_struct cinfo;
   JpegError err;
   // Set only once jpeg_create_decompress has returned, so a jump out of that call does not lead
   // the destructor to destroy a half-made object.
   bool created = false;
   std::unique_ptr<GBitmap> bitmap;
   std::vector<U8> row;
   ~JpegReadState() {
      if (created)
         jpeg_destroy_decompress(&cinfo);
   }
};

bool decodeJpeg(JpegReadState& s, const std::vector<U8>& data) {
   // Comes before jpeg_create_decompress because creation can already report an error through
   // error_exit.
   if (setjmp(s.err.jump))
      return false;
   jpeg_create_decompress(&s.cinfo);
   s.created = true;
   // libjpeg reads from `data` in place, so the vector must stay unchanged until decoding ends.
   jpeg_mem_src(&s.cinfo, data.data(), static_cast<unsigned long>(data.size()));
   jpeg_read_header(&s.cinfo, TRUE);
   if (!sizeAllowed(s.cinfo.image_width, s.cinfo.image_height)) {
      std::snprintf(s.err.message, sizeof(s.err.message), "image size %ux%u is over the limit",
                    s.cinfo.image_width, s.cinfo.image_height);
      return false;
   }
   // libjpeg converts YCCK to CMYK but neither of them to RGB, so both are taken as CMYK and
   // converted by hand below. Grey and YCbCr images come out of the library as RGB.
   const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
   s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
   jpeg_start_decompress(&s.cinfo);
   const S32 width = static_cast<S32>(s.cinfo.output_width);
   const S32 height = static_cast<S32>(s.cinfo.output_height);
   const S32 comps = s.cinfo.output_components;
   // The loop below steps through the row by 3 or 4 bytes per pixel, so the component count must
   // be exactly what was asked for.
   if (!sizeAllowed(width, height) || comps != (cmyk ? 4 : 3)) {
      std::snprintf(s.err.message, sizeof(s.err.message), "unsupported JPEG layout");
      return false;
   }
   s.bitmap = std::make_unique<GBitmap>(width, height);
   s.row.resize(static_cast<size_t>(width) * static_cast<size_t>(comps));
   // Adobe writes CMYK inverted; that is the only CMYK JPEG found in practice.
   const bool inverted = s.cinfo.saw_Adobe_marker;
   while (s.cinfo.output_scanline < s.cinfo.output_height) {
      // Reading a row advances output_scanline, so the row number is taken first.
      const S32 y = static_cast<S32>(s.cinfo.output_scanline);
      JSAMPROW rowPtr = s.row.data();
      if (jpeg_read_scanlines(&s.cinfo, &rowPtr, 1) != 1)
         break;
      // libjpeg makes up pixels for missing data and carries on, so the flag is tested after each
      // row to stop at once.
      if (s.err.truncated)
         return false;
      U8* out = s.bitmap->getRow(y);
      const U8* in = s.row.data();
      for (S32 x = 0; x < width; ++x, out += 4) {
         if (cmyk) {
            U32 c = in[0], m = in[1], yy = in[2], k = in[3];
            // From here on all four values measure light and not ink: 255 means no ink.
            if (!inverted) {
               c = 255 - c;
               m = 255 - m;
               yy = 255 - yy;
               k = 255 - k;
            }
            // Adding 127 rounds to the nearest value: c = 200 and k = 128 give (25600 + 127) / 255
            // = 100, and 255 with 255 stays 255.
            out[0] = static_cast<U8>((c * k + 127) / 255);
            out[1] = static_cast<U8>((m * k + 127) / 255);
            out[2] = static_cast<U8>((yy * k + 127) / 255);
            in += 4;
         } else {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            in += 3;
         }
         out[3] = 255;
      }
   }
   // Also catches the loop's early break, which leaves rows unread.
   if (s.err.truncated || s.cinfo.output_scanline < s.cinfo.output_height)
      return false;
   // Finishing reads on to the end marker and can run out of data itself, so the flag is looked at
   // once more afterwards.
   jpeg_finish_decompress(&s.cinfo);
   return !s.err.truncated;
}

std::unique_ptr<GBitmap> readJpeg(const std::vector<U8>& data, std::string& err) {
   JpegReadState s;
   std::memset(&s.cinfo, 0, sizeof(s.cinfo));
   s.cinfo.err = jpeg_std_error(&s.err.mgr);
   // jpeg_std_error fills in every handler, so the two replacements have to be set after it.
   s.err.mgr.error_exit = jpegErrorExit;
   s.err.mgr.emit_message = jpegEmitMessage;
   s.err.message[0] = 0;
   s.err.truncated = false;
   if (!decodeJpeg(s, data)) {
      err = s.err.message[0] ? s.err.message : "corrupt JPEG data";
      return nullptr;
   }
   return std::move(s.bitmap);
}

// ---- GIF ------------------------------------------------------------------------------------

struct GifSource {
   const U8* data = nullptr;
   size_t size = 0;
   size_t pos = 0;
};

// Near the end of the data this hands back fewer bytes than asked for, down to 0; giflib takes the
// short count as a read failure.
extern "C" int gifRead(GifFileType* gif, GifByteType* out, int len) {
   GifSource* src = static_cast<GifSource*>(gif->UserData);
   if (len <= 0)
      return 0;
   size_t n = static_cast<size_t>(len);
   if (n > src->size - src->pos)
      n = src->size - src->pos;
   std::memcpy(out, src->data + src->pos, n);
   src->pos += n;
   return static_cast<int>(n);
}

// Closes the handle on each of readGif's many ways out. The close status is ignored, as the result
// is settled by then.
struct GifReadState {
   GifFileType* gif = nullptr;
   ~GifReadState() {
      if (gif) {
         int e = 0;
         DGifCloseFile(gif, &e);
      }
   }
};

std::string gifError(GifFileType* gif) {
   const char* msg = GifErrorString(gif->Error);
   return msg ? msg : "corrupt GIF data";
}

// The first image of the file on its logical screen (transparent where the image does not
// cover it or where its transparent colour is).
std::unique_ptr<GBitmap> readGif(const std::vector<U8>& data, std::string& err) {
   // Declared before `s` and so destroyed after it: the giflib handle keeps a pointer to this
   // cursor as its UserData.
   GifSource src{data.data(), data.size(), 0};
   GifReadState s;
   int openError = 0;
   s.gif = DGifOpen(&src, gifRead, &openError);
   if (!s.gif) {
      const char* msg = GifErrorString(openError);
      err = msg ? msg : "corrupt GIF data";
      return nullptr;
   }
   GifFileType* gif = s.gif;
   // -1 equals no palette index, so nothing is transparent until a graphic control block says so.
   S32 transparent = -1;
   GifRecordType type = UNDEFINED_RECORD_TYPE;
   do {
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
         err = gifError(gif);
         return nullptr;
      }
      if (type == EXTENSION_RECORD_TYPE) {
         int code = 0;
         GifByteType* ext = nullptr;
         // ext[0] is the block's length and its data starts at ext[1]. Bytes 4, 1, 10, 0, 5 make
         // index 5 transparent; a later control block with the flag clear sets it back to -1.
         if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
            err = gifError(gif);
            return nullptr;
         }
         // Graphic control: flags, delay (2 bytes), transparent index.
         if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
            transparent = (ext[1] & 0x01) ? ext[4] : -1;
         // The remaining sub-blocks must be read until giflib gives a null pointer, or the next
         // record would be looked for in the middle of this one.
         while (ext) {
            if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
               err = gifError(gif);
               return nullptr;
            }
         }
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
         if (DGifGetImageDesc(gif) == GIF_ERROR) {
            err = gifError(gif);
            return nullptr;
         }
         const GifImageDesc& desc = gif->Image;
         const S64 left = desc.Left, top = desc.Top, w = desc.Width, h = desc.Height;
         S64 screenW = gif->SWidth, screenH = gif->SHeight;
         // Without a usable screen size the screen is made just large enough for the image: left
         // 10 and width 50 give 60.
         if (screenW <= 0 || screenH <= 0) {
            screenW = left + w;
            screenH = top + h;
         }
         if (!sizeAllowed(screenW, screenH) || !sizeAllowed(w, h)) {
            err = "image size " + std::to_string(screenW) + "x" + std::to_string(screenH) + " is over the limit";
            return nullptr;
         }
         // An image's own colour table takes precedence over the one shared by the file.
         const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
         if (!map || !map->Colors) {
            err = "no colour table";
            return nullptr;
         }
         auto bmp = std::make_unique<GBitmap>(static_cast<S32>(screenW), static_cast<S32>(screenH));
         std::vector<GifPixelType> line(static_cast<size_t>(w));
         // Interlaced images arrive as four passes over every 8th, 8th, 4th and 2nd row.
         static const S32 passStart[4] = {0, 4, 2, 1};
         static const S32 passStep[4] = {8, 8, 4, 2};
         const S32 passes = desc.Interlace ? 4 : 1;
         // For a height of 10 the passes deliver rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9:
         // each row once.
         for (S32 pass = 0; pass < passes; ++pass) {
            const S32 start = desc.Interlace ? passStart[pass] : 0;
            const S32 step = desc.Interlace ? passStep[pass] : 1;
            for (S64 row = start; row < h; row += step) {
               if (DGifGetLine(gif, line.data(), static_cast<int>(w)) == GIF_ERROR) {
                  err = gifError(gif);
                  return nullptr;
               }
               const S64 y = top + row;
               // The compressed lines can only be read in order, so a line below the screen is
               // still read above and dropped only here.
               if (y >= screenH)
                  continue;
               U8* out = bmp->getRow(static_cast<S32>(y));
               for (S64 col = 0; col < w; ++col) {
                  const S64 x = left + col;
                  // A pixel right of the screen, transparent or without a colour in the table is
                  // skipped and keeps the bitmap's initial transparent black.
                  const S32 index = line[static_cast<size_t>(col)];
                  if (x >= screenW || index == transparent || index >= map->ColorCount)
                     continue;
                  const GifColorType& c = map->Colors[index];
                  U8* p = out + x * 4;
                  p[0] = c.Red;
                  p[1] = c.Green;
                  p[2] = c.Blue;
                  p[3] = 255;
               }
            }
         }
         // Returning here ends the walk at the first image; later frames are not read.
         return bmp;
      }
   } while (type != TERMINATE_RECORD_TYPE);
   err = "no image in the file";
   return nullptr;
}

// ---- PNG writing ----------------------------------------------------------------------------

struct PngWriteState {
   png_structp png = nullptr;
   png_infop info = nullptr;
   FILE* file = nullptr;
   char error[256] = "";
   std::vector<png_bytep> rows;
   ~PngWriteState() {
      if (png)
         png_destroy_write_struct(&png, info ? &info : nullptr);
      if (file)
         std::fclose(file);
   }
};

// Needs an open file and both png structs. A false return means pngError has jumped back, with its
// text in s.error.
bool encodePng(PngWriteState& s, const GBitmap& bmp) {
   if (setjmp(png_jmpbuf(s.png)))
      return false;
   png_init_io(s.png, s.file);
   png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(bmp.getWidth()), static_cast<png_uint_32>(bmp.getHeight()), 8,
                PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
   // Screenshots are written while the game runs: a quick setting keeps the hitch small.
   png_set_compression_level(s.png, 3);
   png_write_info(s.png, s.info);
   s.rows.resize(static_cast<size_t>(bmp.getHeight()));
   for (S32 y = 0; y < bmp.getHeight(); ++y)
      s.rows[static_cast<size_t>(y)] = const_cast<png_bytep>(bmp.getRow(y));
   png_write_image(s.png, s.rows.data());
   png_write_end(s.png, nullptr);
   return true;
}

// The readers only fill `err`; the console message is made here, where the path is known. The
// length tests come before the byte comparisons, so short or empty files are not read past their
// end.
std::unique_ptr<GBitmap> decode(const char* path) {
   std::vector<U8> data;
   std::string err;
   if (!readWholeFile(path, data, err)) {
      Con::scriptErrorf("GBitmap::load - cannot read \"%s\": %s.", path, err.c_str());
      return nullptr;
   }
   std::unique_ptr<GBitmap> bmp;
   const char* kind = nullptr;
   if (data.size() >= 8 && std::memcmp(data.data(), PngSignature, 8) == 0) {
      kind = "PNG";
      bmp = readPng(data, err);
   } else if (data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
      kind = "JPEG";
      bmp = readJpeg(data, err);
   } else if (data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0)) {
      kind = "GIF";
      bmp = readGif(data, err);
   } else {
      Con::scriptErrorf("GBitmap::load - \"%s\" is not a PNG, JPEG or GIF image.", path);
      return nullptr;
   }
   if (!bmp)
      Con::scriptErrorf("GBitmap::load - bad %s image \"%s\": %s.", kind, path, err.c_str());
   return bmp;
}

} // namespace

// A refused size returns before anything is set, leaving the 0 x 0 defaults and no pixel memory.
GBitmap::GBitmap(S32 width, S32 height) {
   if (!sizeAllowed(width, height))
      return;
   mWidth = width;
   mHeight = height;
   mBits.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel, 0);
}

// The first existing candidate is final: if logo.png is corrupt, logo.jpg is not tried. A name
// with an extension is taken exactly as given.
std::unique_ptr<GBitmap> GBitmap::load(const char* path) {
   if (!path || !*path) {
      Con::scriptErrorf("GBitmap::load - no file name given.");
      return nullptr;
   }
   const std::string name = path;
   const size_t slash = name.find_last_of('/');
   const size_t dot = name.find_last_of('.');
   // The dot must lie in the last part of the path and not be its first character after a slash.
   // "art/logo.png" has an extension (8 > 4); "art.v2/logo" (3 > 7) and "art/.logo" (4 > 4) do
   // not.
   const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
   if (hasExtension) {
      if (!Platform::isFile(path)) {
         Con::scriptErrorf("GBitmap::load - cannot find image file \"%s\".", path);
         return nullptr;
      }
      return decode(path);
   }
   static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".gif"};
   for (const char* ext : extensions) {
      const std::string candidate = name + ext;
      if (Platform::isFile(candidate.c_str()))
         return decode(candidate.c_str());
   }
   if (Platform::isFile(path))
      return decode(path);
   Con::scriptErrorf("GBitmap::load - cannot find image file \"%s\" (tried .png, .jpg, .jpeg, .gif).", path);
   return nullptr;
}

bool GBitmap::writePNG(const char* path) const {
   if (!path || !*path) {
      Con::scriptErrorf("GBitmap::writePNG - no file name given.");
      return false;
   }
   if (isEmpty()) {
      Con::scriptErrorf("GBitmap::writePNG - \"%s\": the image is empty.", path);
      return false;
   }
   bool ok = false;
   std::string error;
   {
      // Lives in its own block so that its destructor has closed the file before std::remove runs
      // below; some platforms refuse to delete an open file.
      PngWriteState s;
      s.file = std::fopen(path, "wb");
      if (!s.file) {
         Con::scriptErrorf("GBitmap::writePNG - cannot open \"%s\" for writing: %s.", path, std::strerror(errno));
         return false;
      }
      s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.error, pngError, pngWarning);
      if (s.png)
         s.info = png_create_info_struct(s.png);
      ok = s.png && s.info && encodePng(s, *this);
      if (ok) {
         // Buffered data (a full disk) fails here, not in libpng.
         FILE* f = s.file;
         // Takes the file away from the state object, whose destructor would otherwise close it a
         // second time.
         s.file = nullptr;
         ok = std::fflush(f) == 0 && !std::ferror(f);
         // fclose stands on the left so that it runs even when the flush has failed.
         ok = std::fclose(f) == 0 && ok;
         if (!ok)
            error = std::strerror(errno);
      } else {
         // The buffer is still empty when creating the png structs failed without a message.
         error = s.error[0] ? s.error : "out of memory";
      }
   }
   if (!ok) {
      Con::scriptErrorf("GBitmap::writePNG - cannot write \"%s\": %s.", path, error.c_str());
      std::remove(path);
   }
   return ok;
}

ColorI GBitmap::getColor(S32 x, S32 y) const {
   if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
      return ColorI(0, 0, 0, 0);
   const U8* p = getRow(y) + static_cast<size_t>(x) * BytesPerPixel;
   return ColorI(p[0], p[1], p[2], p[3]);
}

void GBitmap::setColor(S32 x, S32 y, const ColorI& c) {
   if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
      return;
   U8* p = getRow(y) + static_cast<size_t>(x) * BytesPerPixel;
   p[0] = c.red;
   p[1] = c.green;
   p[2] = c.blue;
   p[3] = c.alpha;
}
