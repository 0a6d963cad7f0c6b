// The capture state is one set for the process, under one lock: the console methods (main
// thread) hold it for a whole start or release, the capture threads for each grab, so a grab
// never meets a stream, DC or buffer that a release freed. Threads wait on the lock's condition
// until the next frame is due or the state changes; a frame is due when the real clock reaches
// its stream position, so the file keeps real time.
#include "source/video/videoCapture.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "sdk/avi/aviFile.h"
#include "windowManager/windowCapture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

IMPLEMENT_CONOBJECT(VideoCapture);

namespace {

typedef std::chrono::steady_clock Clock;

// How often a recording on the test clock looks at it.
constexpr std::chrono::milliseconds TestClockPoll(1);

// Buffer sizes of the window look-up (with the terminator).
constexpr S32 ClassNameBufferSize = 95;
constexpr S32 TitleBufferSize = 110;

struct CaptureState {
   std::mutex lock;
   std::condition_variable wake;   // a frame fell due, a recording started or ended, a thread must stop

   bool recording = false;
   bool grabbing = false;

   WindowHandle window = 0;
   GdiHandle windowDC = 0;
   GdiHandle memoryDC = 0;
   GdiHandle bitmap = 0;
   S32 width = 320;
   S32 height = 200;
   BITMAPINFOHEADER frameHeader;
   std::vector<U8> format;          // header and colour table, as given to the stream
   std::vector<U8> frameBuffer;

   PAVIFILE file = nullptr;
   PAVISTREAM rawStream = nullptr;
   PAVISTREAM compressedStream = nullptr;
   AVISTREAMINFOW streamInfo;
   AVICOMPRESSOPTIONS options;
   bool aviInitialised = false;     // an AVIFileInit waits for its AVIFileExit

   // Frame positions count from the start of the recording on the real clock, or on the
   // platform's test clock when one was installed then (tests move it and check positions).
   Clock::time_point startTime;
   bool onTestClock = false;
   U32 startTestMs = 0;
   U32 frameRate = VideoCapture::FrameRate;
   U32 nextPosition = 0;            // the first stream position not written yet
   U32 framesWritten = 0;
   U32 missedPositions = 0;         // positions a late grab stepped over
   // Calls from the main thread waiting for the lock. A capture thread that is behind would
   // otherwise take the lock again at once, frame after frame, and keep them out.
   std::atomic<U32> controlWaiting{0};

   U32 liveObjects = 0;
};

// Never destroyed: capture threads use it up to their very end.
CaptureState& state() {
   static CaptureState* s = new CaptureState;
   return *s;
}

// The position that falls due now.
U64 currentPosition(const CaptureState& s) {
   if (s.onTestClock) {
      const U64 ms = static_cast<U32>(Platform::getRealMilliseconds() - s.startTestMs);
      return ms * s.frameRate / 1000ull;
   }
   auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s.startTime).count();
   if (ns < 0)
      return 0;
   return static_cast<U64>(ns) * s.frameRate / 1000000000ull;
}

Clock::time_point dueTime(const CaptureState& s, U64 position) {
   U64 ns = (position * 1000000000ull + s.frameRate - 1) / s.frameRate;
   return s.startTime + std::chrono::nanoseconds(ns);
}

void aviMessage(const char* message) {
   Con::errorf("%s", message);
}

// The capture lock for a call from the main thread: a capture thread gives way to it.
class ControlLock {
public:
   explicit ControlLock(CaptureState& s) : mState(s) {
      ++mState.controlWaiting;
      mLock = std::unique_lock<std::mutex>(mState.lock);
      --mState.controlWaiting;
   }
   ~ControlLock() {
      mLock.unlock();
      mState.wake.notify_all();
   }

private:
   CaptureState& mState;
   std::unique_lock<std::mutex> mLock;
};

} // namespace

VideoCapture::VideoCapture() {
   AVISetMessageHandler(&aviMessage);
   {
      std::lock_guard<std::mutex> lock(state().lock);
      ++state().liveObjects;
   }
   mThread = std::make_unique<Thread>(&VideoCapture::threadProc, this);
}

VideoCapture::~VideoCapture() {
   CaptureState& s = state();
   {
      ControlLock lock(s);
      mStop = true;
      if (--s.liveObjects == 0 && s.recording)
         release();
   }
   mThread->join();
}

bool VideoCapture::isRecording() {
   std::lock_guard<std::mutex> lock(state().lock);
   return state().recording;
}

U32 VideoCapture::getFramesWritten() {
   std::lock_guard<std::mutex> lock(state().lock);
   return state().framesWritten;
}

// ---- window look-up -------------------------------------------------------------------------------

bool VideoCapture::enumWindowsProc(WindowHandle window, intptr_t param) {
   (void)param;
   if (!WindowSystem::isWindowVisible(window))
      return true;
   char className[ClassNameBufferSize];
   char title[TitleBufferSize];
   WindowSystem::getClassName(window, className, ClassNameBufferSize);
   WindowSystem::getWindowText(window, title, TitleBufferSize);
   if (title[0])
      Con::printf("%s", title);
   else if (className[0])
      Con::printf("%s", className);
   if (std::strcmp(title, WindowTitle) == 0) {
      Con::printf("%s", title);
      state().window = window;
   }
   // On to the end: the last matching window wins.
   return true;
}

void VideoCapture::findGameWindow() {
   CaptureState& s = state();
   s.window = 0;
   WindowSystem::enumWindows([](WindowHandle w) { return enumWindowsProc(w, 0); });
   s.windowDC = WindowCapture::getDCEx(s.window, 0, 0);
   // The size of the display, not of the window.
   s.width = WindowCapture::getDeviceCaps(s.windowDC, HORZRES);
   s.height = WindowCapture::getDeviceCaps(s.windowDC, VERTRES);
   s.memoryDC = WindowCapture::createCompatibleDC(s.windowDC);
   s.bitmap = WindowCapture::createCompatibleBitmap(s.windowDC, s.width, s.height);
   if (s.bitmap && WindowCapture::selectObject(s.memoryDC, s.bitmap))
      WindowCapture::bitBlt(s.memoryDC, 0, 0, s.width, s.height, s.windowDC, 0, 0, SRCCOPY);
}

// ---- bitmap information -----------------------------------------------------------------------------

std::vector<U8> VideoCapture::makeBitmapInfo(const BITMAP& bm) {
   if (bm.bmWidth <= 0 || bm.bmHeight <= 0)
      return {};
   U16 bits = static_cast<U16>(bm.bmPlanes * bm.bmBitsPixel);
   if (bits == 1)
      bits = 1;
   else if (bits <= 4)
      bits = 4;
   else if (bits <= 8)
      bits = 8;
   else if (bits <= 16)
      bits = 16;
   else if (bits <= 24)
      bits = 24;
   else
      bits = 32;
   U32 colours = bits < 24 ? (1u << bits) : 0;
   std::vector<U8> block(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD), 0);
   BITMAPINFOHEADER h;
   h.biSize = sizeof(BITMAPINFOHEADER);
   h.biWidth = bm.bmWidth;
   h.biHeight = bm.bmHeight;
   h.biPlanes = bm.bmPlanes;
   h.biBitCount = bm.bmBitsPixel;
   h.biCompression = BI_RGB;
   // Rows padded to whole 32-bit words.
   h.biSizeImage = static_cast<U32>(((static_cast<U64>(bm.bmWidth) * bits + 31) & ~31ull) / 8 *
                                    static_cast<U64>(bm.bmHeight));
   h.biClrUsed = colours;
   h.biClrImportant = 0;
   std::memcpy(block.data(), &h, sizeof h);
   return block;
}

std::vector<U8> VideoCapture::makeBitmapInfo() {
   BITMAP bm;
   if (!WindowCapture::getObject(state().bitmap, sizeof bm, &bm))
      return {};
   return makeBitmapInfo(bm);
}

// ---- recording ---------------------------------------------------------------------------------------

void VideoCapture::startCapture() {
   CaptureState& s = state();
   ControlLock lock(s);
   if (s.recording) {
      release();
      return;
   }
   findGameWindow();
   AVIFileInit();
   s.aviInitialised = true;

   std::vector<U8> info = makeBitmapInfo();
   if (info.empty()) {
      Con::errorf("VideoCapture: no capture bitmap of %d x %d could be made; recording not started.", s.width,
                  s.height);
      release();
      return;
   }
   std::memcpy(&s.frameHeader, info.data(), sizeof s.frameHeader);
   s.format = info;

   if (AVIFileOpenA(&s.file, FileName, OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
      Con::errorf("VideoCapture: \"%s\" cannot be opened for writing; recording not started.", FileName);
      release();
      return;
   }
   s.streamInfo = AVISTREAMINFOW();
   s.streamInfo.fccType = streamtypeVIDEO;
   s.streamInfo.fccHandler = 0;
   s.streamInfo.dwScale = 1;
   s.streamInfo.dwRate = s.frameRate;
   s.streamInfo.dwSuggestedBufferSize = s.frameHeader.biSizeImage;
   s.streamInfo.rcFrame = {0, 0, s.frameHeader.biWidth, s.frameHeader.biHeight};
   AVIFileCreateStreamW(s.file, &s.rawStream, &s.streamInfo);

   s.frameBuffer.assign(s.frameHeader.biSizeImage, 0);

   s.options = AVICOMPRESSOPTIONS();
   s.options.fccType = streamtypeVIDEO;
   if (AVIMakeCompressedStream(&s.compressedStream, s.rawStream, &s.options, nullptr) != AVIERR_OK) {
      Con::errorf("VideoCapture: no video stream could be made in \"%s\"; recording not started.", FileName);
      release();
      return;
   }
   // The header with its colour table, as one block.
   if (AVIStreamSetFormat(s.compressedStream, 0, s.format.data(),
                          static_cast<S32>(sizeof(BITMAPINFOHEADER) + 4 * s.frameHeader.biClrUsed)) !=
       AVIERR_OK) {
      Con::errorf("VideoCapture: the frame format was refused; recording not started.");
      release();
      return;
   }
   s.startTime = Clock::now();
   s.onTestClock = Platform::hasTestClock();
   s.startTestMs = Platform::getRealMilliseconds();
   s.nextPosition = 0;
   s.framesWritten = 0;
   s.missedPositions = 0;
   s.recording = true;
   s.grabbing = true;
}

void VideoCapture::stopCapture() {
   CaptureState& s = state();
   ControlLock lock(s);
   // On a busy machine the capture thread may not have had a turn yet: the file still shows the
   // window as it was when the recording stopped, rather than no picture at all.
   if (s.recording && s.framesWritten == 0)
      grabFrame(0);
   release();
}

void VideoCapture::grabFrame(U32 position) {
   CaptureState& s = state();
   WindowCapture::selectObject(s.memoryDC, s.bitmap);
   // CAPTUREBLT: windows layered over the game window are taken too.
   if (!WindowCapture::bitBlt(s.memoryDC, 0, 0, s.width, s.height, s.windowDC, 0, 0, SRCCOPY | CAPTUREBLT)) {
      // Only a window DC fails so: the game window closed (at shutdown, for one). The file is
      // finished with what it saw.
      Con::printf("VideoCapture: the captured window closed; recording stopped.");
      release();
      return;
   }

   std::vector<U8> info = makeBitmapInfo();
   if (info.size() < sizeof(BITMAPINFOHEADER) + 4 * s.frameHeader.biClrUsed) {
      Con::errorf("VideoCapture: the capture bitmap is gone; recording stopped.");
      release();
      return;
   }
   std::memcpy(&s.frameHeader, info.data(), sizeof s.frameHeader);
   WindowCapture::getDIBits(s.memoryDC, s.bitmap, 0, static_cast<U32>(s.frameHeader.biHeight), s.frameBuffer.data(),
                            reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);

   if (position > s.nextPosition)
      s.missedPositions += position - s.nextPosition;
   if (AVIStreamWrite(s.compressedStream, static_cast<S32>(position), 1, s.frameBuffer.data(),
                      static_cast<S32>(s.frameHeader.biSizeImage), AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK) {
      // The file keeps what was written before; going on would only lose more frames silently.
      Con::errorf("VideoCapture: frame %u could not be written to \"%s\"; recording stopped.", position, FileName);
      release();
      return;
   }
   s.nextPosition = position + 1;
   ++s.framesWritten;
}

void VideoCapture::release() {
   CaptureState& s = state();
   bool wasRecording = s.recording;
   s.recording = false;
   s.grabbing = false;
   if (s.rawStream) {
      AVIStreamRelease(s.rawStream);
      s.rawStream = nullptr;
   }
   if (s.compressedStream) {
      AVIStreamRelease(s.compressedStream);
      s.compressedStream = nullptr;
   }
   if (s.file) {
      AVIFileRelease(s.file);
      s.file = nullptr;
   }
   if (s.memoryDC) {
      WindowCapture::deleteDC(s.memoryDC);
      s.memoryDC = 0;
   }
   if (s.windowDC) {
      WindowCapture::releaseDC(s.window, s.windowDC);
      s.windowDC = 0;
   }
   if (s.bitmap) {
      WindowCapture::deleteObject(s.bitmap);
      s.bitmap = 0;
   }
   s.frameBuffer.clear();
   s.frameBuffer.shrink_to_fit();
   s.format.clear();
   if (s.aviInitialised) {
      AVIFileExit();
      s.aviInitialised = false;
   }
   if (wasRecording && s.missedPositions)
      Con::warnf("VideoCapture: %u frame position(s) of \"%s\" were passed over by late grabs; they show the "
                 "frame before.",
                 s.missedPositions, FileName);
   s.missedPositions = 0;
}

// ---- capture thread ------------------------------------------------------------------------------------

void VideoCapture::threadProc(void* arg) {
   VideoCapture* self = static_cast<VideoCapture*>(arg);
   CaptureState& s = state();
   std::unique_lock<std::mutex> lock(s.lock);
   while (!self->mStop) {
      if (!s.grabbing) {
         s.wake.wait(lock);
         continue;
      }
      U64 position = currentPosition(s);
      if (position >= s.nextPosition) {
         // Stream positions are signed 32-bit: more than two years at 30 frames a second.
         if (position > 0x7FFFFFFFull) {
            Con::errorf("VideoCapture: \"%s\" has reached its longest length; recording stopped.", FileName);
            release();
            continue;
         }
         grabFrame(static_cast<U32>(position));
         s.wake.wait(lock, [&] { return s.controlWaiting.load() == 0 || self->mStop; });
         continue;
      }
      if (s.onTestClock)
         s.wake.wait_for(lock, TestClockPoll);   // the test clock wakes nobody when it moves
      else
         s.wake.wait_until(lock, dueTime(s, s.nextPosition));
   }
}

// ---- console ---------------------------------------------------------------------------------------------

ConsoleMethod(VideoCapture, startCapture, void, 2, 2, "start capture video") {
   object->startCapture();
}

ConsoleMethod(VideoCapture, stopCapture, void, 2, 2, "start capture video") {
   object->stopCapture();
}
