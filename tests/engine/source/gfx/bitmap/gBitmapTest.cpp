/*
 * Checks that GBitmap reads PNG, JPEG and GIF files into RGBA pixels, writes PNGs, and refuses
 * damaged or oversized input. The helpers at the top produce files, either complete ones through
 * the image libraries or hand-built and patched bytes, in a temporary folder that the fixture
 * makes for each test. A test then loads the file by path and compares size and pixels with the
 * values the fixture file was made from. Failure cases go through expectLoadFails, which ties each
 * refusal to a null result and exactly one logged error.
 */
#include "gfx/bitmap/gBitmap.h"

#include "platform/platform.h"
#include "support/engineTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// Fixtures are written at test time with the real image libraries (and our own PNG writer), then
// read back through GBitmap::load.

namespace {

// Binary mode matters because image data holds bytes that a text-mode stream may translate, such
// as the line endings in the PNG signature. A file that cannot be opened comes back as an empty
// string, so callers check the size or search for a marker before they patch anything.
std::string readBytes(const std::string& path) {
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The length comes from the string, so zero bytes inside the data
// are written like the others.
void writeBytes(const std::string& path, const std::string& bytes) {
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- fixture writers ----

// A PNG of any colour type through libpng directly (our writer only makes RGBA8). `rows` are the
// raw pixel bytes of each row as libpng expects them for the type and depth.
bool writeRawPng(const std::string& path, U32 w, U32 h, int colorType, int bitDepth, bool interlace,
                 const std::vector<std::string>& rows, const std::vector<png_color>& palette = {},
                 const std::vector<png_byte>& trns = {}) {
   FILE* f = std::fopen(path.c_str(), "wb");
   if (!f)
      return false;
   png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
   png_infop info = png_create_info_struct(png);
   // With no handlers given, libpng reports an error by jumping back to this point, which then
   // runs a second time with a nonzero result. The branch frees both structs and closes the file,
   // so a failure in the calls below turns into a plain false.
   if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(f);
      return false;
   }
   png_init_io(png, f);
   png_set_IHDR(png, info, w, h, bitDepth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
   // The palette and its transparency have to be set before png_write_info, which writes the
   // chunks that come ahead of the pixel data.
   if (!palette.empty())
      png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
   if (!trns.empty())
      png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
   png_write_info(png, info);
   std::vector<png_bytep> ptrs;
   // libpng wants an array of non-const row pointers. They point straight into `rows`, so those
   // strings must outlive the write.
   for (const std::string& r : rows)
      ptrs.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(r.data())));
   // Takes whole rows even for an interlaced file: png_write_image makes the Adam7 passes itself.
   png_write_image(png, ptrs.data());
   png_write_end(png, nullptr);
   png_destroy_write_struct(&png, &info);
   // Closing flushes the buffered bytes, so a write that fails this late still gives false.
   return std::fclose(f) == 0;
}

// Encodes the picture that `color` describes, asking it for each pixel from the top row down. A
// gray file stores only the red channel of that colour, so a test that wants a certain gray level
// has to put it in red.
bool writeJpeg(const std::string& path, S32 w, S32 h, bool gray, bool progressive,
               const std::function<ColorI(S32, S32)>& color) {
   FILE* f = std::fopen(path.c_str(), "wb");
   if (!f)
      return false;
   jpeg_compress_struct cinfo;
   jpeg_error_mgr jerr;
   // The error manager must be in place before jpeg_create_compress, since that call can already
   // report through it.
   cinfo.err = jpeg_std_error(&jerr);
   jpeg_create_compress(&cinfo);
   jpeg_stdio_dest(&cinfo, f);
   cinfo.image_width = static_cast<JDIMENSION>(w);
   cinfo.image_height = static_cast<JDIMENSION>(h);
   cinfo.input_components = gray ? 1 : 3;
   cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
   // The defaults depend on the input colour space, so that is set first. Quality and progression
   // come afterwards because this call would overwrite them.
   jpeg_set_defaults(&cinfo);
   // A high quality keeps the loss small enough for the tests' tolerance of 8 per channel. TRUE
   // holds the quantisation values to the baseline range, which lets a non-progressive file carry
   // the baseline frame marker that the huge-size test searches for.
   jpeg_set_quality(&cinfo, 98, TRUE);
   if (progressive)
      jpeg_simple_progression(&cinfo);
   jpeg_start_compress(&cinfo, TRUE);
   // Sized for three bytes a pixel in both modes; a gray row uses just the first `w` bytes.
   std::vector<U8> row(static_cast<size_t>(w) * 3);
   for (S32 y = 0; y < h; ++y) {
      for (S32 x = 0; x < w; ++x) {
         ColorI c = color(x, y);
         if (gray)
            row[static_cast<size_t>(x)] = c.red;
         else {
            row[static_cast<size_t>(x) * 3] = c.red;
            row[static_cast<size_t>(x) * 3 + 1] = c.green;
            row[static_cast<size_t>(x) * 3 + 2] = c.blue;
         }
      }
      JSAMPROW p = row.data();
      jpeg_write_scanlines(&cinfo, &p, 1);
   }
   jpeg_finish_compress(&cinfo);
   jpeg_destroy_compress(&cinfo);
   return std::fclose(f) == 0;
}

// A GIF of `screenW` x `screenH` with one image of indices at (left, top); `transparent` -1 for none.
bool writeGif(const std::string& path, S32 screenW, S32 screenH, S32 left, S32 top, S32 w, S32 h,
              const std::vector<GifColorType>& colors, const std::vector<U8>& indices, S32 transparent,
              bool interlace, bool secondFrame = false) {
   int err = 0;
   GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
   if (!gif)
      return false;
   // giflib makes a colour map only for a power-of-two number of colours, so callers pass 2, 4, 8
   // and so on.
   ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
   bool ok = EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map) == GIF_OK;
   // Writes one image block with its optional transparency. `ok` is tested before each write, so
   // after the first failure the remaining writes are skipped and the final result stays false.
   auto putImage = [&](const std::vector<U8>& idx) {
      if (transparent >= 0) {
         // A graphics control extension applies to the image that follows it, so it goes out
         // before the image descriptor and is repeated for each frame.
         GraphicsControlBlock gcb{};
         gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
         gcb.TransparentColor = transparent;
         GifByteType ext[4];
         EGifGCBToExtension(&gcb, ext);
         ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
      }
      // The null colour map means the image has no table of its own and uses the global one from
      // the screen descriptor.
      ok = ok && EGifPutImageDesc(gif, left, top, w, h, interlace, nullptr) == GIF_OK;
      // Interlaced images are written in pass order.
      std::vector<S32> order;
      if (interlace) {
         // For 9 rows the four passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7. An image
         // needs more than 8 rows for the first pass to hold two of them.
         const S32 start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
         for (S32 p = 0; p < 4; ++p)
            for (S32 y = start[p]; y < h; y += step[p])
               order.push_back(y);
      } else {
         for (S32 y = 0; y < h; ++y)
            order.push_back(y);
      }
      for (S32 y : order)
         ok = ok && EGifPutLine(gif, const_cast<GifPixelType*>(idx.data() + static_cast<size_t>(y) * w), w) == GIF_OK;
   };
   putImage(indices);
   // The second frame is filled with index 0, so a loader that kept drawing past the first frame
   // would show the wrong colours.
   if (secondFrame)
      putImage(std::vector<U8>(indices.size(), 0));
   GifFreeMapObject(map);
   // The close stands on the left of && so that it runs even when an earlier write has failed.
   ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
   return ok;
}

// A PNG of just its header chunk (claiming this size), an empty IDAT and the end, all with
// correct CRCs, so a reader sees the size before any pixel data.
std::string pngHeaderOnly(U32 w, U32 h) {
   // PNG stores its integers with the highest byte first, whatever the byte order of the machine.
   auto be32 = [](std::string& s, U32 v) {
      s += static_cast<char>(v >> 24);
      s += static_cast<char>(v >> 16);
      s += static_cast<char>(v >> 8);
      s += static_cast<char>(v);
   };
   // The length field counts the data alone, while the CRC covers type and data together. For IHDR
   // that is a length of 13 and a CRC over 17 bytes.
   auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
      be32(out, static_cast<U32>(data.size()));
      const std::string body = type + data;
      out += body;
      be32(out, static_cast<U32>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
   };
   std::string ihdr;
   be32(ihdr, w);
   be32(ihdr, h);
   // The explicit length is needed because the literal contains zero bytes, at which the string
   // would otherwise end.
   ihdr += std::string("\x08\x06\x00\x00\x00", 5);
   std::string out("\x89PNG\r\n\x1a\n", 8);
   chunk(out, "IHDR", ihdr);
   chunk(out, "IDAT", "");
   chunk(out, "IEND", "");
   return out;
}

// Gives each test its own folder, so fixture names can repeat between tests. The base SetUp runs
// first because the folder is made on top of what it prepares.
class GBitmapTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      dir = makeTempDir();
   }
   std::string path(const std::string& name) const { return dir + "/" + name; }
   // Loads and expects failure with one error naming the file.
   void expectLoadFails(const std::string& file, const std::string& why) {
      SCOPED_TRACE(file);
      // Capturing starts just before the load, so the count covers this one call. Two errors for
      // one bad file fail the check as surely as none.
      LogCapture log;
      EXPECT_EQ(GBitmap::load(file.c_str()), nullptr);
      EXPECT_EQ(log.count(Con::Error), 1u) << log.text();
      EXPECT_TRUE(log.contains(file)) << log.text();
      // An empty `why` leaves the wording open, for damage whose message depends on where the
      // decoder stops.
      if (!why.empty()) {
         EXPECT_TRUE(log.contains(why)) << log.text();
      }
   }
   std::string dir;
};

// Every channel varies and stays within a byte. Column 4 has alpha 0 but keeps its colour: pixel
// (4, 2) is 240, 200, 55, 0. A writer or reader that drops or premultiplies hidden colour
// therefore changes bytes.
GBitmap sampleBitmap() {
   GBitmap b(5, 3);
   for (S32 y = 0; y < 3; ++y)
      for (S32 x = 0; x < 5; ++x)
         b.setColor(x, y, ColorI(static_cast<U8>(x * 60), static_cast<U8>(y * 100), static_cast<U8>(255 - x * 50),
                                 static_cast<U8>(x == 4 ? 0 : 255 - y * 70)));
   return b;
}

TEST_F(GBitmapTest, pngRoundTripKeepsEveryByte) {
   GBitmap b = sampleBitmap();
   ASSERT_TRUE(b.writePNG(path("sample.png").c_str()));
   auto back = GBitmap::load(path("sample.png").c_str());
   ASSERT_NE(back, nullptr);
   ASSERT_EQ(back->getWidth(), 5);
   ASSERT_EQ(back->getHeight(), 3);
   // Compares all 60 bytes at once, 4 per pixel with no padding between rows, including the colour
   // under fully transparent pixels.
   EXPECT_EQ(std::memcmp(back->getBits(), b.getBits(), 5 * 3 * 4), 0);
   EXPECT_EQ(back->getColor(4, 2).alpha, 0);
   EXPECT_EQ(back->getColor(5, 0), ColorI(0, 0, 0, 0));   // outside
   EXPECT_EQ(back->getColor(-1, 0), ColorI(0, 0, 0, 0));
}

// The widths tell which file was picked: the PNG is 5 pixels wide and the JPEGs are 8.
TEST_F(GBitmapTest, pathsWithoutExtensionTryTheImageExtensionsInOrder) {
   GBitmap b = sampleBitmap();
   ASSERT_TRUE(b.writePNG(path("logo.png").c_str()));
   ASSERT_TRUE(writeJpeg(path("logo.jpg"), 8, 8, false, false, [](S32, S32) { return ColorI(0, 0, 255); }));
   ASSERT_TRUE(writeJpeg(path("photo.jpeg"), 8, 8, false, false, [](S32, S32) { return ColorI(0, 0, 255); }));
   auto logo = GBitmap::load(path("logo").c_str());   // .png wins over .jpg
   ASSERT_NE(logo, nullptr);
   EXPECT_EQ(logo->getWidth(), 5);
   auto photo = GBitmap::load(path("photo").c_str());
   ASSERT_NE(photo, nullptr);
   EXPECT_EQ(photo->getWidth(), 8);
   // Relative to the current folder.
   const std::string old = Platform::getCurrentDirectory();
   ASSERT_TRUE(Platform::setCurrentDirectory(dir.c_str()));
   auto rel = GBitmap::load("logo");
   // The current folder is shared by the whole process, so it is put back before the result is
   // checked.
   Platform::setCurrentDirectory(old.c_str());
   EXPECT_NE(rel, nullptr);
   // Format by signature, not by name: a PNG called .gif still loads.
   ASSERT_TRUE(b.writePNG(path("odd.gif").c_str()));
   EXPECT_NE(GBitmap::load(path("odd.gif").c_str()), nullptr);

   // A name without an extension reports the list it went through, while one that has an extension
   // is looked up as given and simply not found.
   expectLoadFails(path("nothing"), "tried .png, .jpg, .jpeg, .gif");
   expectLoadFails(path("nothing.png"), "cannot find");
   // Created after the helper calls above, so it counts only the two loads below: an empty and a
   // null name log one error each.
   LogCapture log;
   EXPECT_EQ(GBitmap::load(""), nullptr);
   EXPECT_EQ(GBitmap::load(nullptr), nullptr);
   EXPECT_EQ(log.count(Con::Error), 2u);
}

TEST_F(GBitmapTest, pngColourTypesAllBecomeRgba) {
   struct Case {
      const char* name;
      int type, depth;
      bool interlace;
      std::vector<std::string> rows;   // 2 x 2 pixels
      std::vector<png_color> palette;
      std::vector<png_byte> trns;
      // Listed row by row: (0, 0), (1, 0), (0, 1), (1, 1).
      ColorI expect[4];
   };
   // In gray1 the leftmost pixel is the highest bit, so 0x80 is white then black and 0x40 the
   // reverse. The palette case has two tRNS entries for three colours, and the third, blue, must
   // come out opaque. In rgb16 a sample of 0x1234 is expected as 0x12 and 0x8000 as 128. Row
   // strings carry explicit lengths because many contain zero bytes.
   const std::vector<Case> cases = {
      {"gray8", PNG_COLOR_TYPE_GRAY, 8, false, {std::string("\x00\x80", 2), std::string("\xff\x40", 2)}, {}, {},
       {ColorI(0, 0, 0), ColorI(128, 128, 128), ColorI(255, 255, 255), ColorI(64, 64, 64)}},
      {"gray1", PNG_COLOR_TYPE_GRAY, 1, false, {std::string("\x80", 1), std::string("\x40", 1)}, {}, {},
       {ColorI(255, 255, 255), ColorI(0, 0, 0), ColorI(0, 0, 0), ColorI(255, 255, 255)}},
      {"grayAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
       {std::string("\x10\xff\x20\x80", 4), std::string("\x30\x00\x40\x01", 4)}, {}, {},
       {ColorI(16, 16, 16, 255), ColorI(32, 32, 32, 128), ColorI(48, 48, 48, 0), ColorI(64, 64, 64, 1)}},
      {"palette+tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, {std::string("\x00\x01", 2), std::string("\x02\x00", 2)},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {255, 0},
       {ColorI(255, 0, 0), ColorI(0, 255, 0, 0), ColorI(0, 0, 255), ColorI(255, 0, 0)}},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false,
       {std::string("\xff\xff\x00\x00\x80\x00" "\x00\x00\xff\xff\x00\x00", 12),
        std::string("\x12\x34\x56\x78\x9a\xbc" "\x00\x00\x00\x00\x00\x00", 12)},
       {}, {}, {ColorI(255, 0, 128), ColorI(0, 255, 0), ColorI(0x12, 0x56, 0x9a), ColorI(0, 0, 0)}},
      {"rgbInterlaced", PNG_COLOR_TYPE_RGB, 8, true,
       {std::string("\x01\x02\x03\x04\x05\x06", 6), std::string("\x07\x08\x09\x0a\x0b\x0c", 6)}, {}, {},
       {ColorI(1, 2, 3), ColorI(4, 5, 6), ColorI(7, 8, 9), ColorI(10, 11, 12)}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string file = path(std::string(c.name) + ".png");
      ASSERT_TRUE(writeRawPng(file, 2, 2, c.type, c.depth, c.interlace, c.rows, c.palette, c.trns));
      auto b = GBitmap::load(file.c_str());
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->getWidth(), 2);
      ASSERT_EQ(b->getHeight(), 2);
      // Index 3, for example, is pixel (1, 1).
      for (S32 i = 0; i < 4; ++i)
         EXPECT_EQ(b->getColor(i % 2, i / 2), c.expect[i]) << "pixel " << i;
   }
}

TEST_F(GBitmapTest, jpegLoadsColourGrayAndProgressive) {
   // Left half red, right half blue; colours away from the edge come back within JPEG's error.
   auto halves = [](S32 x, S32) { return x < 8 ? ColorI(220, 30, 30) : ColorI(30, 30, 220); };
   struct Case {
      const char* name;
      bool gray, progressive;
   };
   for (const Case& c : {Case{"plain", false, false}, Case{"gray", true, false}, Case{"progressive", false, true}}) {
      SCOPED_TRACE(c.name);
      const std::string file = path(std::string(c.name) + ".jpg");
      ASSERT_TRUE(writeJpeg(file, 16, 16, c.gray, c.progressive, halves));
      auto b = GBitmap::load(file.c_str());
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->getWidth(), 16);
      ASSERT_EQ(b->getHeight(), 16);
      // Columns 2 and 13 lie well inside the two halves. For the left one red is 220, so anything
      // from 212 to 228 passes.
      for (auto [x, want] : {std::pair<S32, ColorI>{2, halves(2, 0)}, std::pair<S32, ColorI>{13, halves(13, 0)}}) {
         const ColorI got = b->getColor(x, 8);
         EXPECT_EQ(got.alpha, 255);
         EXPECT_NEAR(got.red, want.red, 8);
         // The gray file was made from the red channel, so red is still compared with the wanted
         // colour, and the other two channels must repeat it exactly.
         if (c.gray) {
            EXPECT_EQ(got.green, got.red);
            EXPECT_EQ(got.blue, got.red);
         } else {
            EXPECT_NEAR(got.green, want.green, 8);
            EXPECT_NEAR(got.blue, want.blue, 8);
         }
      }
   }
}

TEST_F(GBitmapTest, gifFirstFrameWithTransparencyOnItsScreen) {
   const std::vector<GifColorType> colors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
   // 3 x 9 image (tall enough for every interlace pass) at (1, 0) on a 5 x 10 screen; index 2 is
   // transparent.
   std::vector<U8> idx;
   // The indices run diagonally, so neighbouring rows differ and an interlaced image put together
   // in the wrong row order is noticed.
   for (S32 y = 0; y < 9; ++y)
      for (S32 x = 0; x < 3; ++x)
         idx.push_back(static_cast<U8>((x + y) % 4));
   for (bool interlace : {false, true}) {
      SCOPED_TRACE(interlace ? "interlaced" : "progressive");
      const std::string file = path(interlace ? "i.gif" : "p.gif");
      ASSERT_TRUE(writeGif(file, 5, 10, 1, 0, 3, 9, colors, idx, 2, interlace, true));
      auto b = GBitmap::load(file.c_str());
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->getWidth(), 5);
      ASSERT_EQ(b->getHeight(), 10);
      for (S32 y = 0; y < 10; ++y)
         for (S32 x = 0; x < 5; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // The image covers columns 1 to 3 and rows 0 to 8; the rest of the screen must be
            // transparent. Subtracting 1 undoes the left offset: screen pixel (2, 5) is idx[16],
            // which is (1 + 5) % 4 = 2, the transparent index.
            const bool inImage = x >= 1 && x < 4 && y < 9;
            const S32 i = inImage ? idx[static_cast<size_t>(y * 3 + x - 1)] : -1;
            if (i < 0 || i == 2) {
               EXPECT_EQ(b->getColor(x, y).alpha, 0);
            } else {
               EXPECT_EQ(b->getColor(x, y), ColorI(colors[i].Red, colors[i].Green, colors[i].Blue));
            }
         }
   }
   // Without a transparent colour, index 2 is plain green.
   ASSERT_TRUE(writeGif(path("opaque.gif"), 3, 9, 0, 0, 3, 9, colors, idx, -1, false));
   // Pixel (2, 0) has index (2 + 0) % 4 = 2, the same index that was transparent above.
   auto b = GBitmap::load(path("opaque.gif").c_str());
   ASSERT_NE(b, nullptr);
   EXPECT_EQ(b->getColor(2, 0), ColorI(0, 255, 0));
}

TEST_F(GBitmapTest, truncatedAndCorruptFilesFailWithAnError) {
   // A varied picture compresses poorly, so each file is long enough for the cuts below to fall
   // inside its pixel data.
   GBitmap big(64, 64);
   for (S32 y = 0; y < 64; ++y)
      for (S32 x = 0; x < 64; ++x)
         big.setColor(x, y, ColorI(static_cast<U8>(x * 37 + y), static_cast<U8>(y * 11), static_cast<U8>(x ^ y)));
   ASSERT_TRUE(big.writePNG(path("full.png").c_str()));
   ASSERT_TRUE(writeJpeg(path("full.jpg"), 64, 64, false, false,
                         [](S32 x, S32 y) { return ColorI(static_cast<U8>(x * 4), static_cast<U8>(y * 4), 90); }));
   ASSERT_TRUE(writeJpeg(path("fullp.jpg"), 64, 64, false, true,
                         [](S32 x, S32 y) { return ColorI(static_cast<U8>(x * 4), static_cast<U8>(y * 4), 90); }));
   std::vector<U8> idx(64 * 64);
   for (size_t i = 0; i < idx.size(); ++i)
      idx[i] = static_cast<U8>((i * 7) % 4);
   ASSERT_TRUE(writeGif(path("full.gif"), 64, 64, 0, 0, 64, 64, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                        idx, -1, false));

   for (const char* name : {"full.png", "full.jpg", "fullp.jpg", "full.gif"}) {
      const std::string bytes = readBytes(path(name));
      // Ensures that every cut really shortens the file, including the fixed ones at 20 and 7
      // bytes.
      ASSERT_GT(bytes.size(), 100u);
      // A 1000-byte file is cut to 500, 900, 20 and 7 bytes. The first two lose pixel data, 20
      // ends inside a PNG's header chunk, and 7 is shorter than the PNG signature.
      for (size_t keep : {bytes.size() / 2, bytes.size() * 9 / 10, size_t(20), size_t(7)}) {
         SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
         const std::string cut = path(std::string("cut_") + std::to_string(keep) + "_" + name);
         writeBytes(cut, bytes.substr(0, keep));
         expectLoadFails(cut, "");
      }
      // Garbage after the signature.
      std::string garbage = bytes.substr(0, 8);
      for (int i = 0; i < 400; ++i)
         garbage += static_cast<char>((i * 131 + 17) & 0xff);
      const std::string bad = path(std::string("garbage_") + name);
      writeBytes(bad, garbage);
      expectLoadFails(bad, "");
   }
   // A flipped byte inside the PNG's compressed data breaks its CRC.
   std::string png = readBytes(path("full.png"));
   // The middle of the file lies in the pixel data, which makes up nearly all of it. XOR with a
   // nonzero value always changes the byte.
   png[png.size() / 2] = static_cast<char>(png[png.size() / 2] ^ 0x55);
   writeBytes(path("crc.png"), png);
   expectLoadFails(path("crc.png"), "bad PNG image");

   writeBytes(path("empty.png"), "");
   expectLoadFails(path("empty.png"), "not a PNG, JPEG or GIF");
   writeBytes(path("text.png"), "hello, not an image");
   expectLoadFails(path("text.png"), "not a PNG, JPEG or GIF");
   expectLoadFails(dir, "");   // a folder
}

TEST_F(GBitmapTest, hugeDeclaredSizesAreRefusedBeforeAllocating) {
   // The two PNG cases end in different messages: a single side that is too long is reported as a
   // bad PNG, while 16000 x 16000, which is 256,000,000 pixels, is reported as over the limit.
   writeBytes(path("huge.png"), pngHeaderOnly(100000, 100000));
   expectLoadFails(path("huge.png"), "bad PNG image");
   writeBytes(path("wide.png"), pngHeaderOnly(16000, 16000));   // each side fits, the total does not
   expectLoadFails(path("wide.png"), "over the limit");

   // A real JPEG whose frame header is patched to 32767 x 32767.
   ASSERT_TRUE(writeJpeg(path("small.jpg"), 8, 8, false, false, [](S32, S32) { return ColorI(1, 2, 3); }));
   std::string jpg = readBytes(path("small.jpg"));
   // Finds the baseline frame header, which writeJpeg produces when progression is off.
   const size_t sof = jpg.find("\xff\xc0");
   ASSERT_NE(sof, std::string::npos);
   // After the two marker bytes come a two-byte length and one byte of precision, so height starts
   // at offset 5 and width at 7. Each turn of the loop patches one of them to 0x7fff.
   for (size_t i = sof + 5; i < sof + 9; i += 2) {
      jpg[i] = static_cast<char>(0x7f);
      jpg[i + 1] = static_cast<char>(0xff);
   }
   writeBytes(path("huge.jpg"), jpg);
   expectLoadFails(path("huge.jpg"), "over the limit");

   // A GIF whose screen and image claim 65535 x 65535 but hold no data.
   std::string gif = "GIF89a";
   // 65535 x 65535 is 4,294,836,225 pixels, more than an S32 can hold, so this also exercises the
   // width of the arithmetic behind the limit. The lengths are explicit because of the zero bytes.
   gif += std::string("\xff\xff\xff\xff\x80\x00\x00", 7);   // screen, global table of 2 colours
   gif += std::string("\x00\x00\x00\xff\xff\xff", 6);
   gif += std::string("\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00", 10);
   gif += std::string("\x02\x02\x4c\x01\x00\x3b", 6);
   writeBytes(path("huge.gif"), gif);
   expectLoadFails(path("huge.gif"), "over the limit");
}

// Covers a missing parent folder, a path that is a folder, an empty path and a bitmap without
// pixels. Each one returns false and logs one error, four in all.
TEST_F(GBitmapTest, writePngFailsCleanlyWhenTheFileCannotBeWritten) {
   GBitmap b = sampleBitmap();
   LogCapture log;
   EXPECT_FALSE(b.writePNG(path("no/such/folder/x.png").c_str()));
   EXPECT_FALSE(b.writePNG(dir.c_str()));
   EXPECT_FALSE(b.writePNG(""));
   EXPECT_FALSE(GBitmap(0, 0).writePNG(path("empty.png").c_str()));
   EXPECT_EQ(log.count(Con::Error), 4u) << log.text();
   EXPECT_TRUE(log.contains("no/such/folder/x.png"));
   // The refused write of the empty bitmap must not leave a file behind.
   EXPECT_FALSE(Platform::isFile(path("empty.png").c_str()));
}

TEST_F(GBitmapTest, sizesOutsideTheLimitsGiveAnEmptyBitmap) {
   // A negative side, a zero side, one side just past the maximum, and two sides whose product is
   // too large. None of them may leave a partly set size, hence the check for width 0.
   for (auto [w, h] : {std::pair<S32, S32>{-1, 4}, {4, 0}, {GBitmap::MaxDimension + 1, 1}, {16000, 16000}}) {
      GBitmap b(w, h);
      EXPECT_TRUE(b.isEmpty());
      EXPECT_EQ(b.getWidth(), 0);
   }
   // The maximum itself is allowed, as long as the total stays within the limit.
   GBitmap ok(GBitmap::MaxDimension, 1);
   EXPECT_EQ(ok.getWidth(), GBitmap::MaxDimension);
   ok.setColor(-1, 0, ColorI(1, 2, 3));   // ignored
   // This column is one past the last, the first x that must be rejected.
   ok.setColor(GBitmap::MaxDimension, 0, ColorI(1, 2, 3));
}

} // namespace
