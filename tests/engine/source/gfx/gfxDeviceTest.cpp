/*
 * Runs the drawing device through whole frames, once on the software device and once on OpenGL.
 * Each frame goes from beginFrame through drawing into a back buffer to endFrame, which presents
 * the result to a window, or only to the device's own copy when the frame is off-screen. Tests
 * draw one known picture and look for it in the window's framebuffer, in a grab of the window, in
 * the presented frame and in saved screenshots. They also cover resizing, losing the window
 * mid-frame and refused frames.
 */
#include "gfx/gfxDevice.h"

#include "gfx/bitmap/gBitmap.h"
#include "gfx/gfxDrawUtil.h"
#include "platform/platform.h"
#include "engine/source/gfx/gfxDeviceKinds.h"
#include "support/engineTestSupport.h"
#include "windowManager/platformWindow.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The current device is global, so whatever a test changes on it has to be undone by TearDown
// before the next test starts.
class GFXDeviceTest : public EngineTest, public ::testing::WithParamInterface<GFXDevice::Kind> {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      ASSERT_TRUE(GFXDevice::setActiveDevice(GetParam())) << "the device cannot start";
      // A device can still hold a frame presented by an earlier test, and several tests depend on
      // starting with none.
      GFX->forgetPresentedFrame();
   }
   void TearDown() override {
      // A failed ASSERT leaves a test in the middle of a frame. The frame is ended first, while
      // its device is still the current one, and only then are the windows destroyed and the
      // software device restored.
      if (GFX->isInFrame())
         GFX->endFrame();
      PlatformWindowManager::get()->destroyAllWindows();
      GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
      EngineTest::TearDown();
   }
   std::unique_ptr<PlatformWindow> openWindow(S32 w, S32 h) {
      VideoMode mode;
      mode.width = w;
      mode.height = h;
      // The caller owns the window through the unique_ptr, which lets a test destroy it at a
      // chosen moment.
      return std::unique_ptr<PlatformWindow>(PlatformWindowManager::get()->createWindow(nullptr, mode));
   }
   // A frame with a known picture: dark blue, a red box at (2, 3, 4, 2), a white pixel in the corner.
   static void drawPicture() {
      GFX->clear(ColorI(0, 0, 64));
      GFX->getDrawUtil()->drawRectFill(RectI(2, 3, 4, 2), ColorI(255, 0, 0));
      GFX->getDrawUtil()->drawRectFill(RectI(GFX->getTargetSize().x - 1, 0, 1, 1), ColorI(255, 255, 255));
   }
   // Mirrors drawPicture pixel by pixel for a target `w` wide, in the framebuffer's format with
   // the top byte 0. The box at (2, 3, 4, 2) covers x 2 to 5 and y 3 to 4. For w = 40 the white
   // pixel is (39, 0).
   static U32 expectedAt(S32 x, S32 y, S32 w) {
      if (x == w - 1 && y == 0)
         return 0x00FFFFFF;
      if (x >= 2 && x < 6 && y >= 3 && y < 5)
         return 0x00FF0000;
      return 0x00000040;
   }
};

TEST_P(GFXDeviceTest, endFrameLandsInTheWindowsFramebuffer) {
   auto window = openWindow(40, 30);
   ASSERT_NE(window, nullptr);
   { window->lockFramebuffer().fill(0x00123456); }
   ASSERT_TRUE(GFX->beginFrame(window.get()));
   EXPECT_TRUE(GFX->isInFrame());
   EXPECT_EQ(GFX->getTargetSize(), Point2I(40, 30));
   EXPECT_EQ(GFX->getClipRect(), RectI(0, 0, 40, 30));
   drawPicture();
   // Nothing shows before the frame is presented.
   EXPECT_EQ(window->lockFramebuffer().getRow(0)[0], 0x00123456u);
   GFX->endFrame();
   EXPECT_FALSE(GFX->isInFrame());
   {
      // The lock lives only in this block, so it is released before the window is grabbed.
      auto fb = window->lockFramebuffer();
      ASSERT_TRUE(fb.isValid());
      for (S32 y = 0; y < 30; ++y)
         for (S32 x = 0; x < 40; ++x)
            ASSERT_EQ(fb.getRow(y)[x], expectedAt(x, y, 40)) << x << "," << y;
   }
   // What a screen grab of the window sees is the same picture.
   std::vector<U32> grab(40 * 30);
   // The third argument is the row pitch in bytes, 160 for 40 pixels.
   ASSERT_TRUE(WindowSystem::grabWindow(window->getHandle(), grab.data(), 40 * 4, 40, 30));
   // Row 3, column 2: the top left pixel of the red box.
   EXPECT_EQ(grab[3 * 40 + 2], 0x00FF0000u);
   EXPECT_TRUE(GFX->hasPresentedFrame());
   EXPECT_EQ(GFX->getPresentedSize(), Point2I(40, 30));

   // The next frame follows a resize of the window.
   window->setSize(20, 10);
   ASSERT_TRUE(GFX->beginFrame(window.get()));
   EXPECT_EQ(GFX->getTargetSize(), Point2I(20, 10));
   drawPicture();
   GFX->endFrame();
   EXPECT_EQ(window->lockFramebuffer().getRow(0)[19], 0x00FFFFFFu);
}

TEST_P(GFXDeviceTest, framesWithoutAUsableWindowFailCleanly) {
   LogCapture log;
   EXPECT_FALSE(GFX->beginFrame(nullptr));
   EXPECT_FALSE(GFX->beginFrame(nullptr));   // reported once, not every frame
   EXPECT_FALSE(GFX->isInFrame());
   EXPECT_EQ(log.count(Con::Error), 1u) << log.text();
   PlatformWindow closed;                    // never created
   EXPECT_FALSE(GFX->beginFrame(&closed));
   GFX->endFrame();                          // outside a frame: nothing
   EXPECT_FALSE(GFX->hasPresentedFrame());

   auto window = openWindow(8, 8);
   ASSERT_TRUE(GFX->beginFrame(window.get()));
   EXPECT_FALSE(GFX->beginFrame(window.get()));   // already in a frame
   EXPECT_FALSE(GFX->beginFrame(8, 8));
   GFX->endFrame();
   // The count rises from 1 to 3 although three calls with a window or a size have been refused
   // since, so one of those refusals is silent.
   EXPECT_EQ(log.count(Con::Error), 3u) << log.text();
   // Off-screen sizes have the same upper bound as a bitmap side.
   EXPECT_FALSE(GFX->beginFrame(0, 5));
   EXPECT_FALSE(GFX->beginFrame(5, GBitmap::MaxDimension + 1));
   EXPECT_FALSE(GFX->isInFrame());
}

TEST_P(GFXDeviceTest, aWindowThatChangesOrDiesDuringTheFrameIsNotOverrun) {
   auto window = openWindow(32, 32);
   ASSERT_TRUE(GFX->beginFrame(window.get()));
   drawPicture();
   window->setSize(16, 8);   // smaller while drawing: only the overlap is copied
   GFX->endFrame();
   {
      auto fb = window->lockFramebuffer();
      ASSERT_EQ(fb.getWidth(), 16);
      // Both pixels lie inside the 16 x 8 overlap. The white corner was drawn at x = 31 and is cut
      // off.
      EXPECT_EQ(fb.getRow(3)[2], 0x00FF0000u);
      EXPECT_EQ(fb.getRow(7)[15], 0x00000040u);
   }
   ASSERT_TRUE(GFX->beginFrame(window.get()));
   drawPicture();
   window.reset();           // gone before the frame is presented
   GFX->endFrame();
   // Presenting still updates the device's own copy when there is no window left to receive it.
   EXPECT_TRUE(GFX->hasPresentedFrame());
   EXPECT_EQ(GFX->getPresentedSize(), Point2I(16, 8));
}

TEST_P(GFXDeviceTest, screenShotWritesTheLastPresentedFrame) {
   const std::string dir = makeTempDir();
   LogCapture log;
   EXPECT_FALSE(GFX->screenShot((dir + "/none.png").c_str()));
   EXPECT_TRUE(log.contains("no frame has been drawn"));
   EXPECT_FALSE(Platform::isFile((dir + "/none.png").c_str()));

   auto window = openWindow(24, 16);
   ASSERT_TRUE(GFX->beginFrame(window.get()));
   drawPicture();
   GFX->endFrame();
   // A frame being drawn is not what a screenshot shows.
   ASSERT_TRUE(GFX->beginFrame(8, 8));
   GFX->clear(ColorI(0, 255, 0));
   // Taken in the middle of a green 8 x 8 frame, yet the file must hold the 24 x 16 picture
   // presented before it.
   ASSERT_TRUE(GFX->screenShot((dir + "/shot.png").c_str()));
   GFX->endFrame();

   auto shot = GBitmap::load((dir + "/shot.png").c_str());
   ASSERT_NE(shot, nullptr);
   ASSERT_EQ(shot->getWidth(), 24);
   ASSERT_EQ(shot->getHeight(), 16);
   for (S32 y = 0; y < 16; ++y)
      for (S32 x = 0; x < 24; ++x)
         ASSERT_EQ(shot->getColor(x, y), ColorI::fromARGB(0xFF000000u | expectedAt(x, y, 24))) << x << "," << y;

   // The console function: the off-screen frame is the last one presented now.
   auto lines = run("echo(screenShot(\"" + dir + "/console.png\"));");
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ(lines.back(), "1");
   auto second = GBitmap::load((dir + "/console.png").c_str());
   ASSERT_NE(second, nullptr);
   // The 8 x 8 green frame has been presented by now, so its width and colour show which frame was
   // saved.
   EXPECT_EQ(second->getWidth(), 8);
   EXPECT_EQ(second->getColor(4, 4), ColorI(0, 255, 0));

   // A fresh capture, so the count of 1 below covers only the failed console call.
   LogCapture errors;
   lines = run("echo(screenShot(\"" + dir + "/missing/folder.png\"));");
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ(lines.back(), "0");
   EXPECT_TRUE(errors.contains("missing/folder.png")) << errors.text();
   EXPECT_EQ(errors.count(Con::Error), 1u) << errors.text();
   runText("screenShot();");
   EXPECT_TRUE(errors.contains("wrong number of arguments")) << errors.text();
}

TEST_P(GFXDeviceTest, backBufferKeepsItsContentBetweenFramesOfTheSameSize) {
   ASSERT_TRUE(GFX->beginFrame(6, 4));
   GFX->clear(ColorI(9, 9, 9));
   // The red clear is confined to x and y from 1 to 2, which leaves (3, 3) in the first colour.
   GFX->setClipRect(RectI(1, 1, 2, 2));
   GFX->clear(ColorI(255, 0, 0));   // clear fills only the clip rect
   GFX->endFrame();
   ASSERT_TRUE(GFX->beginFrame(6, 4));
   EXPECT_EQ(GFX->getClipRect(), RectI(0, 0, 6, 4));   // reset by each frame
   EXPECT_EQ(GFX->getPixel(0, 0), ColorI(9, 9, 9));
   EXPECT_EQ(GFX->getPixel(1, 1), ColorI(255, 0, 0));
   EXPECT_EQ(GFX->getPixel(3, 3), ColorI(9, 9, 9));
   // Reading outside the target gives black and not the clear colour.
   EXPECT_EQ(GFX->getPixel(-1, 0), ColorI(0, 0, 0));
   GFX->endFrame();
   // Index 8 is row 1, column 2, a red pixel stored with its top byte 0.
   EXPECT_EQ(GFX->getPresentedFrame()[1 * 6 + 2], 0x00FF0000u);
}

// The TEST_P bodies above run only through this instantiation, once for each device kind.
GFX_INSTANTIATE_FOR_EVERY_DEVICE(GFXDeviceTest);

} // namespace
