/*
 * Checks the GDI-style capture calls: a device context of the screen or a window is copied into a
 * bitmap held by a memory context, and the pixels are read back as a DIB. The steps have a fixed
 * order: get the source context, make a compatible context and bitmap, select the bitmap, copy,
 * read, then delete the memory context before the bitmap. The fixture shrinks the display and
 * places windows of known colours, so expected pixels can be worked out by hand. The last test
 * copies on one thread while another draws.
 */
#include "windowManager/windowCapture.h"

#include "support/engineTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace WindowCapture;

namespace {

constexpr S32 DisplayW = 64;
constexpr S32 DisplayH = 48;

// A small display with windows of known colours; everything made is taken down again.
class WindowCaptureTest : public EngineTest {
protected:
   // The old display size is read before it is changed, because the setting is shared and TearDown
   // has to put it back.
   void SetUp() override {
      EngineTest::SetUp();
      WindowSystem::getDisplaySize(mOldW, mOldH);
      WindowSystem::setDisplaySize(DisplayW, DisplayH);
   }
   void TearDown() override {
      // Windows go first, while the small display they were laid out for is still in force.
      WindowSystem::destroyThreadWindows();
      WindowSystem::setDisplaySize(mOldW, mOldH);
      EngineTest::TearDown();
   }

   WindowHandle makeWindow(const char* title, S32 x, S32 y, S32 w, S32 h, U32 colour) {
      WindowHandle win = WindowSystem::createWindow("Test", title, WS_VISIBLE, x, y, w, h, 0, nullptr, nullptr);
      // The framebuffer lock is a temporary and ends with this statement, so a caller gets a
      // window that is filled and unlocked.
      WindowSystem::lockFramebuffer(win).fill(colour);
      return win;
   }

   // The bitmap's pixels, top row first, through a top-down 32-bit DIB.
   std::vector<U32> pixelsOf(GdiHandle dc, GdiHandle bmp, S32 w, S32 h) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      // A negative height asks for top-down rows, so pixel (x, y) is at index y * w + x in the
      // result.
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      // Prefilled with a value no test draws, so pixels that getDIBits leaves unwritten show up in
      // a comparison.
      std::vector<U32> out(static_cast<size_t>(w) * h, 0xDEADBEEF);
      EXPECT_EQ(getDIBits(dc, bmp, 0, h, out.data(), &info, DIB_RGB_COLORS), h);
      return out;
   }

   S32 mOldW = 0, mOldH = 0;
};

} // namespace

TEST_F(WindowCaptureTest, ScreenDcSeesTheComposedDisplay) {
   makeWindow("Back", 0, 0, 40, 30, 0x00112233);
   // Covers x 30 to 49 and y 20 to 39, so it overlaps the back window's lower right corner. Made
   // later, it lies on top.
   makeWindow("Front", 30, 20, 20, 20, 0xFF445566);   // the top byte means nothing
   GdiHandle screen = getDCEx(0, 0, 0);
   ASSERT_NE(screen, 0u);
   EXPECT_EQ(getDeviceCaps(screen, HORZRES), DisplayW);
   EXPECT_EQ(getDeviceCaps(screen, VERTRES), DisplayH);
   EXPECT_EQ(getDeviceCaps(screen, BITSPIXEL), 32);
   GdiHandle mem = createCompatibleDC(screen);
   GdiHandle bmp = createCompatibleBitmap(screen, DisplayW, DisplayH);
   // The copy goes into the bitmap selected here, so this has to come before bitBlt.
   ASSERT_NE(selectObject(mem, bmp), 0u);
   ASSERT_TRUE(bitBlt(mem, 0, 0, DisplayW, DisplayH, screen, 0, 0, SRCCOPY));

   std::vector<U32> px = pixelsOf(mem, bmp, DisplayW, DisplayH);
   EXPECT_EQ(px[0], 0x00112233u);
   // Index 25 * 64 + 35 is the point (35, 25), which lies inside both windows.
   EXPECT_EQ(px[25 * DisplayW + 35], 0x00445566u);   // the front window, top byte cleared
   // The point (45, 10) is right of the back window and above the front one; (5, 40) on the next
   // line is below the back window.
   EXPECT_EQ(px[10 * DisplayW + 45], 0u);            // background
   EXPECT_EQ(px[40 * DisplayW + 5], 0u);

   EXPECT_TRUE(deleteDC(mem));
   EXPECT_TRUE(releaseDC(0, screen));
   EXPECT_TRUE(deleteObject(bmp));
}

TEST_F(WindowCaptureTest, WindowDcTakesTheWindowsOwnPictureOrWithCaptureBltWhatCoversIt) {
   WindowHandle game = makeWindow("Game", 10, 10, 20, 10, 0x000000FF);
   // In the game window's own coordinates the cover takes x 5 to 9 and y 0 to 4, so the point (6,
   // 0) tested below is covered.
   makeWindow("Cover", 15, 10, 5, 5, 0x0000FF00);
   GdiHandle dc = getDCEx(game, 0, 0);
   GdiHandle mem = createCompatibleDC(dc);
   GdiHandle bmp = createCompatibleBitmap(dc, 32, 16);   // larger than the window
   selectObject(mem, bmp);

   ASSERT_TRUE(bitBlt(mem, 0, 0, 32, 16, dc, 0, 0, SRCCOPY));
   std::vector<U32> own = pixelsOf(mem, bmp, 32, 16);
   EXPECT_EQ(own[0 * 32 + 6], 0x000000FFu) << "the cover is not part of the window's own picture";
   // The point (19, 9) is the window's last pixel, as it is 20 by 10; the next two checks look
   // just past its right and bottom sides.
   EXPECT_EQ(own[9 * 32 + 19], 0x000000FFu);
   EXPECT_EQ(own[0 * 32 + 25], 0u) << "outside the window is black";
   EXPECT_EQ(own[12 * 32 + 5], 0u);

   // The same copy with CAPTUREBLT reads the composed display, yet still stops at the window's
   // edges.
   ASSERT_TRUE(bitBlt(mem, 0, 0, 32, 16, dc, 0, 0, SRCCOPY | CAPTUREBLT));
   std::vector<U32> shown = pixelsOf(mem, bmp, 32, 16);
   EXPECT_EQ(shown[0 * 32 + 6], 0x0000FF00u) << "the covering window is taken";
   EXPECT_EQ(shown[9 * 32 + 19], 0x000000FFu);
   EXPECT_EQ(shown[0 * 32 + 25], 0u) << "the display beside the window is not the window's";
   EXPECT_EQ(shown[12 * 32 + 5], 0u);

   // A source corner inside the window, and a destination corner that clips.
   ASSERT_TRUE(bitBlt(mem, 0, 0, 32, 16, dc, 18, 0, SRCCOPY));
   std::vector<U32> shifted = pixelsOf(mem, bmp, 32, 16);
   // Starting at source column 18 of a 20 pixel wide window leaves columns 18 and 19, which land
   // at 0 and 1; column 2 is already outside.
   EXPECT_EQ(shifted[0 * 32 + 1], 0x000000FFu);
   EXPECT_EQ(shifted[0 * 32 + 2], 0u);
   // With the corner at -4 and a size of 8, just a 4 by 4 part falls on the bitmap. Clipping is
   // not a failure, so the call must still succeed.
   ASSERT_TRUE(bitBlt(mem, -4, -4, 8, 8, dc, 0, 0, SRCCOPY));

   deleteDC(mem);
   releaseDC(game, dc);
   deleteObject(bmp);
}

TEST_F(WindowCaptureTest, DibRowsAreBottomUpForPositiveHeightAnd24BitRowsArePadded) {
   WindowHandle w = makeWindow("Rows", 0, 0, 3, 2, 0);
   {
      auto fb = WindowSystem::lockFramebuffer(w);
      fb.getRow(0)[0] = 0x00AABBCC;   // top-left
      fb.getRow(1)[2] = 0x00010203;   // bottom-right
   }
   GdiHandle dc = getDC(w);
   GdiHandle mem = createCompatibleDC(dc);
   GdiHandle bmp = createCompatibleBitmap(dc, 3, 2);
   selectObject(mem, bmp);
   ASSERT_TRUE(bitBlt(mem, 0, 0, 3, 2, dc, 0, 0, SRCCOPY));

   BITMAPINFO info{};
   info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
   // With no buffer the call copies nothing and fills in the header. The header is then reused,
   // and its positive height makes the reads below bottom-up.
   ASSERT_EQ(getDIBits(mem, bmp, 0, 2, nullptr, &info, DIB_RGB_COLORS), 2);
   EXPECT_EQ(info.bmiHeader.biWidth, 3);
   EXPECT_EQ(info.bmiHeader.biHeight, 2);
   EXPECT_EQ(info.bmiHeader.biBitCount, 32);
   // 3 pixels of 4 bytes on 2 rows make 24.
   EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);

   // 32 bits, bottom-up: the first row in memory is the bottom one; bytes are B, G, R, 0.
   U8 rows32[24];
   ASSERT_EQ(getDIBits(mem, bmp, 0, 2, rows32, &info, DIB_RGB_COLORS), 2);
   const U8 bottomRight[4] = {0x03, 0x02, 0x01, 0x00};
   // The bottom row comes first, and its third pixel starts at 2 * 4 = 8.
   EXPECT_EQ(std::memcmp(rows32 + 8, bottomRight, 4), 0);
   const U8 topLeft[4] = {0xCC, 0xBB, 0xAA, 0x00};
   // The top row follows after 3 * 4 = 12 bytes.
   EXPECT_EQ(std::memcmp(rows32 + 12, topLeft, 4), 0);

   // 24 bits: 9 bytes of pixels padded to 12 a row.
   info.bmiHeader.biBitCount = 24;
   U8 rows24[24];
   // The filler makes the padding checks meaningful: bytes 9 and 11 can be 0 just because
   // getDIBits wrote them.
   std::memset(rows24, 0x77, sizeof rows24);
   ASSERT_EQ(getDIBits(mem, bmp, 0, 2, rows24, &info, DIB_RGB_COLORS), 2);
   // The third pixel of a 24-bit row starts at 2 * 3 = 6, and three bytes are compared because
   // there is no fourth.
   EXPECT_EQ(std::memcmp(rows24 + 6, bottomRight, 3), 0);
   EXPECT_EQ(rows24[9], 0);
   EXPECT_EQ(rows24[11], 0);
   EXPECT_EQ(std::memcmp(rows24 + 12, topLeft, 3), 0);

   // Formats it cannot give.
   info.bmiHeader.biBitCount = 8;
   EXPECT_EQ(getDIBits(mem, bmp, 0, 2, rows24, &info, DIB_RGB_COLORS), 0);
   info.bmiHeader.biBitCount = 32;
   info.bmiHeader.biWidth = 4;
   // A width other than the bitmap's own is refused, not cropped or padded.
   EXPECT_EQ(getDIBits(mem, bmp, 0, 2, rows32, &info, DIB_RGB_COLORS), 0);
   info.bmiHeader.biWidth = 3;
   EXPECT_EQ(getDIBits(mem, bmp, 0, 2, rows32, &info, DIB_PAL_COLORS), 0);
   // The bitmap has rows 0 and 1, so starting at row 2 leaves nothing to copy and gives 0.
   EXPECT_EQ(getDIBits(mem, bmp, 2, 1, rows32, &info, DIB_RGB_COLORS), 0);
   // Starting at row 1 leaves one row of the five asked for, and the return value is the number
   // really copied.
   EXPECT_EQ(getDIBits(mem, bmp, 1, 5, rows32, &info, DIB_RGB_COLORS), 1) << "rows past the end are cut";

   deleteDC(mem);
   releaseDC(w, dc);
   deleteObject(bmp);
}

TEST_F(WindowCaptureTest, HandlesFollowTheirRules) {
   WindowHandle w = makeWindow("Handles", 0, 0, 8, 8, 0x00FFFFFF);
   GdiHandle dc = getDC(w);
   GdiHandle memA = createCompatibleDC(dc);
   GdiHandle memB = createCompatibleDC(0);
   ASSERT_NE(memA, 0u);
   ASSERT_NE(memB, 0u);

   // Sizes a bitmap cannot have.
   for (auto [bw, bh] : std::initializer_list<std::pair<S32, S32>>{{0, 8}, {8, -1}, {16385, 1}, {16384, 16384}})
      EXPECT_EQ(createCompatibleBitmap(dc, bw, bh), 0u) << bw << " x " << bh;

   GdiHandle bmp = createCompatibleBitmap(dc, 8, 8);
   BITMAP bm;
   // A null buffer asks how large the structure is; a buffer one byte too small, as on the next
   // line, gets nothing.
   EXPECT_EQ(getObject(bmp, sizeof bm, nullptr), static_cast<S32>(sizeof bm));
   EXPECT_EQ(getObject(bmp, sizeof bm - 1, &bm), 0);
   ASSERT_EQ(getObject(bmp, sizeof bm, &bm), static_cast<S32>(sizeof bm));
   EXPECT_EQ(bm.bmWidth, 8);
   EXPECT_EQ(bm.bmHeight, 8);
   // 8 pixels of 4 bytes make 32 bytes a row.
   EXPECT_EQ(bm.bmWidthBytes, 32);
   EXPECT_EQ(bm.bmPlanes, 1);
   EXPECT_EQ(bm.bmBitsPixel, 32);

   GdiHandle placeholder = selectObject(memA, bmp);
   EXPECT_NE(placeholder, 0u) << "a new memory DC holds a placeholder bitmap";
   EXPECT_EQ(selectObject(memB, bmp), 0u) << "one DC at a time";
   EXPECT_FALSE(deleteObject(bmp)) << "not while selected";
   EXPECT_EQ(selectObject(dc, bmp), 0u) << "window DCs hold no bitmaps";
   EXPECT_FALSE(bitBlt(dc, 0, 0, 8, 8, memA, 0, 0, SRCCOPY)) << "nor take copies";
   EXPECT_FALSE(bitBlt(memA, 0, 0, 8, 8, dc, 0, 0, 0x00EE0086)) << "only plain copies";
   EXPECT_FALSE(releaseDC(0, dc)) << "released for the window it was got for";
   EXPECT_FALSE(deleteDC(dc)) << "a window DC is released, not deleted";

   // Memory to memory, and onto itself.
   GdiHandle other = createCompatibleBitmap(dc, 4, 4);
   selectObject(memB, other);
   ASSERT_TRUE(bitBlt(memA, 0, 0, 8, 8, dc, 0, 0, SRCCOPY));
   // From (6, 6) an 8 by 8 source has 2 by 2 pixels left, so columns 0 and 1 are white and column
   // 2 is black.
   ASSERT_TRUE(bitBlt(memB, 0, 0, 4, 4, memA, 6, 6, SRCCOPY));
   std::vector<U32> px = pixelsOf(memB, other, 4, 4);
   EXPECT_EQ(px[0], 0x00FFFFFFu);
   EXPECT_EQ(px[2], 0u) << "past the source bitmap is black";
   // Source and destination overlap in the same bitmap here; the test asks that such a copy is
   // accepted.
   ASSERT_TRUE(bitBlt(memA, 1, 1, 7, 7, memA, 0, 0, SRCCOPY));

   // memA still holds bmp, which deleteObject refused above for that reason. Deleting the context
   // first is what lets the bitmap go.
   EXPECT_TRUE(deleteDC(memA));
   EXPECT_TRUE(deleteObject(bmp)) << "deleting the DC deselected it";
   EXPECT_EQ(getObject(bmp, sizeof bm, &bm), 0) << "stale";
   EXPECT_FALSE(deleteDC(memA)) << "stale";
   EXPECT_EQ(selectObject(memA, other), 0u);
   EXPECT_EQ(getDeviceCaps(memA, HORZRES), 0);

   // A DC whose window is gone copies nothing; a stale window gives no DC.
   WindowSystem::destroyWindow(w);
   EXPECT_FALSE(bitBlt(memB, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
   EXPECT_EQ(getDC(w), 0u);
   // The context outlives its window and still has to be released, using the old window handle.
   EXPECT_TRUE(releaseDC(w, dc));
   deleteDC(memB);
   deleteObject(other);
}

TEST_F(WindowCaptureTest, ThreadedGrabsWhileTheOwnerDraws) {
   WindowHandle w = makeWindow("Drawn", 0, 0, DisplayW, DisplayH, 0);
   std::atomic<bool> done{false};
   std::atomic<int> torn{0};
   std::thread grabber([&] {
      GdiHandle dc = getDC(w);
      GdiHandle mem = createCompatibleDC(dc);
      GdiHandle bmp = createCompatibleBitmap(dc, DisplayW, DisplayH);
      selectObject(mem, bmp);
      std::vector<U32> px(static_cast<size_t>(DisplayW) * DisplayH);
      BITMAPINFO info{};
      // Positional: size, width, height, planes, bits and compression, then fields left at 0. The
      // negative height gives top-down rows.
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), DisplayW, -DisplayH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      // Runs until the owner has finished drawing, so the number of grabs varies from run to run;
      // the test counts mixed pictures, not grabs.
      while (!done.load()) {
         bitBlt(mem, 0, 0, DisplayW, DisplayH, dc, 0, 0, SRCCOPY | CAPTUREBLT);
         getDIBits(mem, bmp, 0, DisplayH, px.data(), &info, DIB_RGB_COLORS);
         // Each fill is whole under the framebuffer lock, so a grab sees one colour.
         for (U32 p : px)
            if (p != px[0])
               ++torn;
      }
      deleteDC(mem);
      releaseDC(w, dc);
      deleteObject(bmp);
   });
   // i stays below 200, so multiplying by 0x010101 repeats one byte in the three colour channels
   // without a carry and leaves the top byte 0. Successive fills always differ, which makes a
   // mixed picture visible.
   for (U32 i = 0; i < 200; ++i)
      WindowSystem::lockFramebuffer(w).fill(i * 0x010101u);
   done.store(true);
   grabber.join();
   EXPECT_EQ(torn.load(), 0);
}
