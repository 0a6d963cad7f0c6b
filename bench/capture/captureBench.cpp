// captureBench: how the recording keeps up. For a set time (10 s) it runs capture passes as the
// capture thread does, on a 1024 x 768 window of 32-bit pixels: grab the window (bitBlt), turn
// it into bottom-up rows (getDIBits) and write the frame to an AVI file, as fast as it can. It
// prints the frames written per second against the 30 a second a recording needs, and the AVI
// writer's bandwidth against a plain sequential write of the same bytes in the same run (each
// timed up to the data being on disk).
//
//   captureBench [--seconds N] [--dir folder]
#include "sdk/avi/aviFile.h"
#include "windowManager/windowCapture.h"
#include "windowManager/windowSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr S32 Width = 1024;
constexpr S32 Height = 768;
constexpr double RecordingRate = 30.0;   // frames a second a recording writes

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool syncFile(const std::string& path) {
   int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return false;
   bool ok = ::fsync(fd) == 0;
   ::close(fd);
   return ok;
}

// MB/s of writing `bytes` plainly, a chunk header and a frame a write, up to the disk; 0 on failure.
double plainWrite(const std::string& path, uint64_t bytes, size_t frameBytes) {
   int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
   if (fd < 0)
      return 0;
   std::vector<U8> block(frameBytes + 8, 0x5A);
   Clock::time_point t = Clock::now();
   uint64_t written = 0;
   while (written < bytes) {
      size_t n = size_t(std::min<uint64_t>(block.size(), bytes - written));
      ssize_t w = ::write(fd, block.data(), n);
      if (w <= 0)
         break;
      written += uint64_t(w);
   }
   bool ok = written == bytes && ::fsync(fd) == 0;
   double s = seconds(Clock::now() - t);
   ::close(fd);
   ::unlink(path.c_str());
   return ok ? bytes / s / 1e6 : 0;
}

// MB/s of the AVI calls writing `frames` copies of `frame`, finished and on disk; 0 on failure.
double aviWrite(const std::string& path, uint64_t frames, const std::vector<U8>& frame, const BITMAPINFOHEADER& format) {
   AVIFileInit();
   PAVIFILE file = nullptr;
   PAVISTREAM raw = nullptr, video = nullptr;
   AVISTREAMINFOW si;
   si.fccType = streamtypeVIDEO;
   si.dwScale = 1;
   si.dwRate = U32(RecordingRate);
   si.rcFrame = {0, 0, format.biWidth, format.biHeight};
   AVICOMPRESSOPTIONS options;
   options.fccType = streamtypeVIDEO;
   bool ok = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) == AVIERR_OK &&
             AVIFileCreateStreamW(file, &raw, &si) == AVIERR_OK &&
             AVIMakeCompressedStream(&video, raw, &options, nullptr) == AVIERR_OK &&
             AVIStreamSetFormat(video, 0, &format, sizeof format) == AVIERR_OK;
   Clock::time_point t = Clock::now();
   for (uint64_t i = 0; ok && i < frames; ++i)
      ok = AVIStreamWrite(video, S32(i), 1, frame.data(), S32(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr) ==
           AVIERR_OK;
   AVIStreamRelease(raw);
   AVIStreamRelease(video);
   AVIFileRelease(file);
   AVIFileExit();
   ok = ok && syncFile(path);
   double s = seconds(Clock::now() - t);
   ::unlink(path.c_str());
   return ok ? frames * (frame.size() + 8) / s / 1e6 : 0;
}

} // namespace

int main(int argc, char** argv) {
   double runSeconds = 10;
   std::string dir = "/tmp";
   for (int i = 1; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
         runSeconds = std::atof(argv[++i]);
      else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
         dir = argv[++i];
      else {
         std::fprintf(stderr, "usage: captureBench [--seconds N] [--dir folder]\n");
         return 2;
      }
   }
   const size_t frameBytes = size_t(Width) * Height * 4;
   // Never fill the disk: a quarter of what is free at most.
   struct statvfs fs;
   uint64_t byteCap = uint64_t(16) << 30;
   if (::statvfs(dir.c_str(), &fs) == 0)
      byteCap = std::min<uint64_t>(byteCap, uint64_t(fs.f_bavail) * fs.f_frsize / 4);
   const uint64_t frameCap = std::max<uint64_t>(1, byteCap / (frameBytes + 8));

   // The game window with a picture in it.
   WindowSystem::setDisplaySize(Width, Height);
   WindowHandle window = WindowSystem::createWindow("TamberlockWindow", "Quillmark - Velmora", WS_VISIBLE, 0, 0, Width,
                                                    Height, 0, nullptr, nullptr);
   {
      auto fb = WindowSystem::lockFramebuffer(window);
      for (S32 y = 0; y < Height; ++y)
         for (S32 x = 0; x < Width; ++x)
            fb.getRow(y)[x] = U32(x * 3) << 16 | U32(y) << 8 | U32(x ^ y);
   }
   GdiHandle windowDC = WindowCapture::getDCEx(window, 0, 0);
   GdiHandle memoryDC = WindowCapture::createCompatibleDC(windowDC);
   GdiHandle bitmap = WindowCapture::createCompatibleBitmap(windowDC, Width, Height);
   WindowCapture::selectObject(memoryDC, bitmap);
   BITMAPINFO info{};
   info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width, Height, 1, 32, BI_RGB, U32(frameBytes), 0, 0, 0, 0};
   std::vector<U8> frame(frameBytes);

   // The AVI file, as a recording opens it.
   const std::string aviPath = dir + "/captureBench.avi";
   const std::string plainPath = dir + "/captureBench.raw";
   AVIFileInit();
   PAVIFILE file = nullptr;
   PAVISTREAM raw = nullptr, video = nullptr;
   if (AVIFileOpenA(&file, aviPath.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
      std::fprintf(stderr, "captureBench: cannot create %s\n", aviPath.c_str());
      return 1;
   }
   AVISTREAMINFOW si;
   si.fccType = streamtypeVIDEO;
   si.dwScale = 1;
   si.dwRate = U32(RecordingRate);
   si.dwSuggestedBufferSize = U32(frameBytes);
   si.rcFrame = {0, 0, Width, Height};
   AVIFileCreateStreamW(file, &raw, &si);
   AVICOMPRESSOPTIONS options;
   options.fccType = streamtypeVIDEO;
   if (AVIMakeCompressedStream(&video, raw, &options, nullptr) != AVIERR_OK ||
       AVIStreamSetFormat(video, 0, &info.bmiHeader, sizeof info.bmiHeader) != AVIERR_OK) {
      std::fprintf(stderr, "captureBench: cannot make the video stream\n");
      return 1;
   }

   std::printf("captureBench: %d x %d x 32 frames (%.2f MB each) for %.0f s into %s\n", Width, Height,
               frameBytes / 1e6, runSeconds, aviPath.c_str());
   Clock::duration grabTime{}, writeTime{};
   uint64_t frames = 0;
   bool failed = false;
   const Clock::time_point start = Clock::now();
   const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runSeconds));
   while (Clock::now() < end && frames < frameCap) {
      Clock::time_point t0 = Clock::now();
      WindowCapture::bitBlt(memoryDC, 0, 0, Width, Height, windowDC, 0, 0, SRCCOPY | CAPTUREBLT);
      WindowCapture::getDIBits(memoryDC, bitmap, 0, Height, frame.data(), &info, DIB_RGB_COLORS);
      Clock::time_point t1 = Clock::now();
      if (AVIStreamWrite(video, S32(frames), 1, frame.data(), S32(frameBytes), AVIIF_KEYFRAME, nullptr, nullptr) !=
          AVIERR_OK) {
         failed = true;
         break;
      }
      grabTime += t1 - t0;
      writeTime += Clock::now() - t1;
      ++frames;
   }
   const double passSeconds = seconds(Clock::now() - start);
   // Finishing (index, headers) and the data reaching the disk count as writing.
   Clock::time_point t = Clock::now();
   AVIStreamRelease(raw);
   AVIStreamRelease(video);
   AVIFileRelease(file);
   AVIFileExit();
   syncFile(aviPath);
   writeTime += Clock::now() - t;
   WindowCapture::deleteDC(memoryDC);
   WindowCapture::releaseDC(window, windowDC);
   WindowCapture::deleteObject(bitmap);
   WindowSystem::destroyWindow(window);
   ::unlink(aviPath.c_str());
   if (failed) {
      std::fprintf(stderr, "captureBench: a frame write failed after %llu frames\n", (unsigned long long)frames);
      return 1;
   }

   uint64_t bytes = frames * (frameBytes + 8);
   // Disk speed drifts within a run, so the plain write is taken before and after a second AVI
   // write of the same frames without the grabs, and the baseline is their mean.
   double plainA = plainWrite(plainPath, bytes, frameBytes);
   double writerOnly = aviWrite(aviPath, frames, frame, info.bmiHeader);
   double plainB = plainWrite(plainPath, bytes, frameBytes);
   if (plainA <= 0 || plainB <= 0 || writerOnly <= 0) {
      std::fprintf(stderr, "captureBench: a comparison write failed\n");
      return 1;
   }
   double plainBandwidth = (plainA + plainB) / 2;

   double fps = frames / passSeconds;
   double aviBandwidth = bytes / seconds(writeTime) / 1e6;
   std::printf("  frames written:    %llu in %.2f s%s\n", (unsigned long long)frames, passSeconds,
               frames >= frameCap ? " (stopped at the disk-space cap)" : "");
   std::printf("  capture passes:    %8.1f frames/s   needed %.0f frames/s   (%.1fx)\n", fps, RecordingRate,
               fps / RecordingRate);
   std::printf("  grab alone:        %8.1f frames/s   (%.2f ms a frame)\n", frames / seconds(grabTime),
               seconds(grabTime) * 1e3 / frames);
   std::printf("  plain write:       %8.1f MB/s       (%.1f before, %.1f after)\n", plainBandwidth, plainA, plainB);
   std::printf("  AVI write:         %8.1f MB/s       %.0f%% of plain (during the capture passes)\n", aviBandwidth,
               100.0 * aviBandwidth / plainBandwidth);
   std::printf("  AVI write alone:   %8.1f MB/s       %.0f%% of plain (the same frames, no grabs)\n", writerOnly,
               100.0 * writerOnly / plainBandwidth);
   return 0;
}
