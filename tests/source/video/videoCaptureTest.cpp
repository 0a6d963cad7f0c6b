#include "source/video/videoCapture.h"

#include "sdk/avi/aviTestSupport.h"
#include "sim/sim.h"
#include "platform/platform.h"
#include "support/engineTestSupport.h"
#include "windowManager/windowCapture.h"
#include "windowManager/windowSystem.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

using namespace aviTest;

namespace {

constexpr S32 DisplayW = 96;
constexpr S32 DisplayH = 64;
constexpr S32 WindowW = 80;   // smaller than the display: frames keep the display's size
constexpr S32 WindowH = 48;

// A small display with the game window on it, the working folder a fresh one (where "a.avi"
// goes), and the registered "VideoCapture" object as the program makes it.
class VideoCaptureThreaded : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      mOldDir = Platform::getCurrentDirectory();
      mDir = makeTempDir();
      ASSERT_TRUE(Platform::setCurrentDirectory(mDir.c_str()));
      WindowSystem::getDisplaySize(mOldW, mOldH);
      WindowSystem::setDisplaySize(DisplayW, DisplayH);
      mCapture = new VideoCapture();
      ASSERT_TRUE(mCapture->registerObject("VideoCapture"));
   }
   void TearDown() override {
      // The registry deletes the object, which finishes any recording and joins its thread.
      EngineTest::TearDown();
      WindowSystem::destroyThreadWindows();
      WindowSystem::setDisplaySize(mOldW, mOldH);
      Platform::setCurrentDirectory(mOldDir.c_str());
   }

   WindowHandle makeWindow(const char* title, S32 x, S32 y, S32 w, S32 h, int pattern, bool visible = true) {
      WindowHandle win =
         WindowSystem::createWindow("TamberlockWindow", title, visible ? WS_VISIBLE : 0, x, y, w, h, 0, nullptr, nullptr);
      paint(win, pattern);
      return win;
   }
   void paint(WindowHandle win, int pattern) {
      auto fb = WindowSystem::lockFramebuffer(win);
      for (S32 y = 0; y < fb.getHeight(); ++y)
         for (S32 x = 0; x < fb.getWidth(); ++x)
            fb.getRow(y)[x] = patternPixel(pattern, x, y);
   }
   WindowHandle makeGameWindow(int pattern) {
      return makeWindow(VideoCapture::WindowTitle, 0, 0, WindowW, WindowH, pattern);
   }

   // What a frame of the display holds: the pattern inside the window at (wx, wy), black around.
   std::vector<uint8_t> expectedFrame(int pattern, S32 wx, S32 wy, S32 ww, S32 wh) {
      std::vector<uint8_t> rgb(size_t(DisplayW) * DisplayH * 3, 0);
      for (S32 y = 0; y < wh; ++y)
         for (S32 x = 0; x < ww; ++x) {
            if (wx + x >= DisplayW || wy + y >= DisplayH)
               continue;
            uint32_t p = patternPixel(pattern, x, y);
            uint8_t* o = &rgb[(size_t(wy + y) * DisplayW + (wx + x)) * 3];
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p);
         }
      return rgb;
   }

   void call(const char* method) { Con::evaluate((std::string("VideoCapture.") + method + "();").c_str()); }
   bool waitForFrames(U32 n) {
      return waitFor([n] { return VideoCapture::getFramesWritten() >= n; });
   }
   std::string file() const { return mDir + "/" + VideoCapture::FileName; }
   bool fileExists() const {
      struct stat st;
      return ::lstat(file().c_str(), &st) == 0;
   }

   std::string mDir, mOldDir;
   S32 mOldW = 0, mOldH = 0;
   VideoCapture* mCapture = nullptr;
};

} // namespace

TEST_F(VideoCaptureThreaded, RecordsTheGameWindowAt30FramesASecondOnThePlatformClock) {
   makeGameWindow(1);
   LogCapture log;
   // The test clock makes time: each frame position falls due at its time and none other.
   Platform::installTestClock(5000);
   call("startCapture");
   ASSERT_TRUE(VideoCapture::isRecording());
   for (U32 ms = 0; ms <= 300; ms += 10) {
      SCOPED_TRACE(ms);
      Platform::setTestClock(5000 + ms);
      const U32 due = ms * VideoCapture::FrameRate / 1000 + 1;   // positions 0 .. ms * 30 / 1000
      ASSERT_TRUE(waitForFrames(due));
      EXPECT_EQ(VideoCapture::getFramesWritten(), due);
   }
   call("stopCapture");
   Platform::removeTestClock();
   EXPECT_FALSE(VideoCapture::isRecording());
   EXPECT_EQ(log.count(Con::Error) + log.count(Con::Warning), 0u) << log.text();

   Probe p = probe(file());
   ASSERT_TRUE(p.ok);
   EXPECT_EQ(p.get("codec_name"), "rawvideo");
   EXPECT_EQ(p.get("width"), std::to_string(DisplayW)) << "the display's size, not the window's";
   EXPECT_EQ(p.get("height"), std::to_string(DisplayH));
   EXPECT_EQ(p.get("r_frame_rate"), "30/1");
   EXPECT_EQ(p.readFrames(), 10);
   EXPECT_EQ(framePositions(file()), (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
   EXPECT_NEAR(p.duration(), 10.0 / 30, 1e-3);
   std::vector<uint8_t> first = decodeFrame(file(), 0);
   ASSERT_EQ(first.size(), size_t(DisplayW) * DisplayH * 3);
   EXPECT_TRUE(first == expectedFrame(1, 0, 0, WindowW, WindowH)) << "the first frame is upright and is the window";
}

TEST_F(VideoCaptureThreaded, AGrabThatComesLateStepsOverThePositionsItMissed) {
   makeGameWindow(1);
   LogCapture log;
   Platform::installTestClock(0);
   call("startCapture");
   ASSERT_TRUE(waitForFrames(1));
   // A stall of 200 ms: the next grab is position 6, and 1 to 5 show the frame before.
   Platform::setTestClock(200);
   ASSERT_TRUE(waitForFrames(2));
   Platform::setTestClock(240);
   ASSERT_TRUE(waitForFrames(3));
   call("stopCapture");
   Platform::removeTestClock();
   EXPECT_EQ(framePositions(file()), (std::vector<long>{0, 6, 7}));
   EXPECT_TRUE(log.contains("5 frame position(s) of \"a.avi\" were passed over by late grabs")) << log.text();
}

TEST_F(VideoCaptureThreaded, StartingAgainStopsAndTheFileHoldsTheFirstRecording) {
   WindowHandle game = makeGameWindow(1);
   call("startCapture");
   ASSERT_TRUE(waitForFrames(3));
   call("startCapture");
   EXPECT_FALSE(VideoCapture::isRecording());
   U32 frames = VideoCapture::getFramesWritten();
   paint(game, 2);

   Probe p = probe(file());
   EXPECT_EQ(p.readFrames(), long(frames));
   EXPECT_EQ(VideoCapture::getFramesWritten(), frames) << "nothing is grabbed once stopped";
   EXPECT_TRUE(decodeFrame(file(), 0) == expectedFrame(1, 0, 0, WindowW, WindowH));
}

TEST_F(VideoCaptureThreaded, ASecondRecordingReplacesTheFile) {
   WindowHandle game = makeGameWindow(1);
   call("startCapture");
   ASSERT_TRUE(waitForFrames(8));
   call("stopCapture");
   U32 firstFrames = VideoCapture::getFramesWritten();

   paint(game, 2);
   call("startCapture");
   ASSERT_TRUE(waitForFrames(2));
   call("stopCapture");
   U32 secondFrames = VideoCapture::getFramesWritten();
   ASSERT_LT(secondFrames, firstFrames) << "the two recordings must differ in length to tell them apart";

   Probe p = probe(file());
   EXPECT_EQ(p.readFrames(), long(secondFrames));
   EXPECT_TRUE(decodeFrame(file(), 0) == expectedFrame(2, 0, 0, WindowW, WindowH));
}

TEST_F(VideoCaptureThreaded, StoppingWhileIdleDoesNothing) {
   makeGameWindow(1);
   LogCapture log;
   call("stopCapture");
   call("stopCapture");
   EXPECT_FALSE(VideoCapture::isRecording());
   EXPECT_EQ(log.count(Con::Error), 0u);
   EXPECT_EQ(log.count(Con::Warning), 0u);
   EXPECT_FALSE(fileExists());
   // And a recording still starts afterwards.
   call("startCapture");
   EXPECT_TRUE(VideoCapture::isRecording());
   call("stopCapture");
   EXPECT_TRUE(probe(file()).ok);
}

TEST_F(VideoCaptureThreaded, AFileThatCannotBeOpenedIsReportedAndNothingStarts) {
   makeGameWindow(1);
   // A folder in the file's place; and, for a user that permissions apply to, a read-only folder.
   ASSERT_EQ(::mkdir(file().c_str(), 0755), 0);
   {
      LogCapture log;
      call("startCapture");
      EXPECT_FALSE(VideoCapture::isRecording());
      EXPECT_TRUE(log.contains("cannot create")) << log.text();
      EXPECT_TRUE(log.contains("\"a.avi\" cannot be opened for writing; recording not started.")) << log.text();
   }
   ASSERT_EQ(::rmdir(file().c_str()), 0);
   if (::geteuid() != 0) {
      ASSERT_EQ(::chmod(mDir.c_str(), 0555), 0);
      LogCapture log;
      call("startCapture");
      EXPECT_FALSE(VideoCapture::isRecording());
      EXPECT_TRUE(log.contains("recording not started")) << log.text();
      ::chmod(mDir.c_str(), 0755);
   }
   // Everything of the failed start was given back: the next one works.
   call("startCapture");
   EXPECT_TRUE(VideoCapture::isRecording());
   ASSERT_TRUE(waitForFrames(1));
   call("stopCapture");
   EXPECT_EQ(probe(file()).readFrames(), long(VideoCapture::getFramesWritten()));
}

TEST_F(VideoCaptureThreaded, AWriteFailureIsReportedAndEndsTheRecording) {
   makeGameWindow(1);
   ASSERT_EQ(::symlink("/dev/full", file().c_str()), 0);
   LogCapture log;
   call("startCapture");
   ASSERT_TRUE(waitFor([] { return !VideoCapture::isRecording(); }));
   EXPECT_TRUE(log.contains("No space left on device")) << log.text();
   EXPECT_TRUE(log.contains("frame 0 could not be written to \"a.avi\"; recording stopped.")) << log.text();
   EXPECT_EQ(VideoCapture::getFramesWritten(), 0u);
   call("stopCapture");   // nothing left to release
}

TEST_F(VideoCaptureThreaded, TheGameWindowClosingEndsTheRecordingIntoAPlayableFile) {
   WindowHandle game = makeGameWindow(1);
   LogCapture log;
   call("startCapture");
   ASSERT_TRUE(waitForFrames(3));
   WindowSystem::destroyWindow(game);
   ASSERT_TRUE(waitFor([] { return !VideoCapture::isRecording(); }));
   EXPECT_TRUE(log.contains("VideoCapture: the captured window closed; recording stopped.")) << log.text();
   EXPECT_EQ(log.count(Con::Error), 0u) << log.text();
   EXPECT_EQ(probe(file()).readFrames(), long(VideoCapture::getFramesWritten()));
   EXPECT_TRUE(decodeFrame(file(), 0) == expectedFrame(1, 0, 0, WindowW, WindowH));
}

TEST_F(VideoCaptureThreaded, WithoutTheGameWindowTheWholeDisplayIsRecorded) {
   makeWindow("Quillmark", 16, 8, 40, 30, 3);   // the title before the scripts retitle it
   call("startCapture");
   ASSERT_TRUE(waitForFrames(1));
   call("stopCapture");
   EXPECT_TRUE(decodeFrame(file(), 0) == expectedFrame(3, 16, 8, 40, 30));
}

TEST_F(VideoCaptureThreaded, TheLookUpListsEveryVisibleWindowAndNamesTheMatchTwice) {
   makeWindow("", 40, 40, 8, 8, 0);                              // no title: its class is printed
   makeWindow("Hidden", 0, 0, 8, 8, 0, false);                  // not listed
   makeWindow(VideoCapture::WindowTitle, 50, 10, 20, 20, 4);    // under the next one
   makeWindow("Quillmark - velmora", 0, 0, 10, 10, 5);          // the case differs: no match
   LogCapture log;
   call("startCapture");
   ASSERT_TRUE(waitForFrames(1));
   call("stopCapture");
   std::vector<std::string> lines;
   for (const Con::LogEntry& e : log.entries())
      if (e.level == Con::Normal)
         lines.push_back(e.text);
   EXPECT_EQ(lines, (std::vector<std::string>{"Quillmark - velmora", "Quillmark - Velmora", "Quillmark - Velmora",
                                              "TamberlockWindow"}));
   // The frame is the matching window's own picture, from its corner.
   EXPECT_TRUE(decodeFrame(file(), 0) == expectedFrame(4, 0, 0, 20, 20));
}

TEST_F(VideoCaptureThreaded, TheMethodsTakeNoArguments) {
   makeGameWindow(1);
   LogCapture log;
   Con::evaluate("VideoCapture.startCapture(1);");
   EXPECT_FALSE(VideoCapture::isRecording());
   EXPECT_TRUE(log.contains("start capture video")) << log.text();
   Con::evaluate("VideoCapture.stopCapture(\"now\");");
   EXPECT_FALSE(fileExists());
}

TEST_F(VideoCaptureThreaded, MoreObjectsShareTheRecordingAndTheLastToGoFinishesIt) {
   makeGameWindow(1);
   // A second object brings a second thread; the frames are still written once each.
   VideoCapture* second = new VideoCapture();
   ASSERT_TRUE(second->registerObject());
   LogCapture log;
   call("startCapture");
   ASSERT_TRUE(waitForFrames(4));
   second->deleteObject();
   EXPECT_TRUE(VideoCapture::isRecording()) << "another object is still there";
   ASSERT_TRUE(waitForFrames(6));
   // The last object going (as at shutdown) finishes the file and joins its thread.
   mCapture->deleteObject();
   mCapture = nullptr;
   EXPECT_FALSE(VideoCapture::isRecording());
   U32 frames = VideoCapture::getFramesWritten();
   EXPECT_EQ(log.count(Con::Error), 0u) << log.text();
   std::vector<long> positions = framePositions(file());
   ASSERT_EQ(positions.size(), frames);
   for (size_t i = 1; i < positions.size(); ++i)
      EXPECT_LT(positions[i - 1], positions[i]);
   EXPECT_TRUE(decodeFrame(file(), 0) == expectedFrame(1, 0, 0, WindowW, WindowH));
}

TEST(VideoCapture, BitmapInformationFollowsTheColourDepth) {
   struct Case {
      U16 planes, bits;
      U32 colourBits;   // after raising to a DIB depth
   };
   const Case cases[] = {{1, 1, 1}, {1, 2, 4}, {1, 4, 4}, {1, 7, 8}, {1, 8, 8}, {1, 15, 16},
                         {1, 16, 16}, {1, 24, 24}, {1, 32, 32}, {4, 8, 32}};
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.planes) + " plane(s) of " + std::to_string(c.bits) + " bits");
      BITMAP bm;
      bm.bmWidth = 13;
      bm.bmHeight = 5;
      bm.bmPlanes = c.planes;
      bm.bmBitsPixel = c.bits;
      std::vector<U8> info = VideoCapture::makeBitmapInfo(bm);
      U32 colours = c.colourBits < 24 ? (1u << c.colourBits) : 0;
      ASSERT_EQ(info.size(), 40 + 4 * colours);
      BITMAPINFOHEADER h;
      std::memcpy(&h, info.data(), sizeof h);
      EXPECT_EQ(h.biSize, 40u);
      EXPECT_EQ(h.biWidth, 13);
      EXPECT_EQ(h.biHeight, 5);
      EXPECT_EQ(h.biPlanes, c.planes);
      EXPECT_EQ(h.biBitCount, c.bits) << "the bitmap's own depth";
      EXPECT_EQ(h.biCompression, BI_RGB);
      EXPECT_EQ(h.biSizeImage, ((13 * c.colourBits + 31) / 32) * 4 * 5) << "rows padded to 32 bits";
      EXPECT_EQ(h.biClrUsed, colours);
   }
   BITMAP none;
   EXPECT_TRUE(VideoCapture::makeBitmapInfo(none).empty());
}
