/*
 * Drives the AVI writer through its C interface and judges the files it leaves with ffprobe,
 * ffmpeg and a walk over their chunks. The fixture pairs initialisation with exit around each test
 * and gathers the library's messages in a global list. Its helpers open a file, create a raw
 * stream, wrap it and set the format, in that order, before frames are written. The tests then
 * cover reference counts and release order, refused calls, failing opens and writes, and the
 * nesting of initialisation.
 */
#include "sdk/avi/aviFile.h"

#include "sdk/avi/aviTestSupport.h"
#include "support/engineTestSupport.h"

#include <mutex>
#include <sys/stat.h>

using namespace aviTest;

namespace {

// At 32 bits a row is 128 bytes and needs no padding, so a whole frame is 128 * 24 = 3072 bytes.
constexpr int W = 32;
constexpr int H = 24;

// The message handler is a plain function with no context argument, so what it collects has to be
// global. Every access to the list takes this mutex.
std::mutex gMessagesMutex;
std::vector<std::string> gMessages;

void collect(const char* message) {
   std::lock_guard<std::mutex> lock(gMessagesMutex);
   gMessages.push_back(message);
}

// The library initialised, and its messages collected instead of printed.
class AviFileTest : public ::testing::Test {
protected:
   // The list outlives each test, so it is emptied here; otherwise one test would see the messages
   // of the test before.
   void SetUp() override {
      AVIFileInit();
      AVISetMessageHandler(&collect);
      std::lock_guard<std::mutex> lock(gMessagesMutex);
      gMessages.clear();
   }
   // This exit balances the one in SetUp, so a test that calls AVIFileExit on its own must leave
   // the count where it found it.
   void TearDown() override {
      AVISetMessageHandler(nullptr);
      AVIFileExit();
   }
   // An empty result means that nothing was reported since SetUp.
   std::string messages() {
      std::lock_guard<std::mutex> lock(gMessagesMutex);
      std::string all;
      for (const std::string& m : gMessages)
         all += m + "\n";
      return all;
   }

   // Rate over scale is 30 / 1, so one stream position lasts a thirtieth of a second.
   AVISTREAMINFOW videoInfo() {
      AVISTREAMINFOW info;
      info.fccType = streamtypeVIDEO;
      info.dwScale = 1;
      info.dwRate = 30;
      info.dwSuggestedBufferSize = W * H * 4;
      info.rcFrame = {0, 0, W, H};
      return info;
   }
   // The handler code keeps its default, which AVIMakeCompressedStream accepts as uncompressed.
   AVICOMPRESSOPTIONS noCompressor() {
      AVICOMPRESSOPTIONS o;
      o.fccType = streamtypeVIDEO;
      return o;
   }

   // Open, stream, wrapper and format, as a recording starts.
   void startRecording(const std::string& path, PAVIFILE& file, PAVISTREAM& raw, PAVISTREAM& video) {
      // A failing ASSERT returns from this helper only; the calling test carries on with whatever
      // handles were set by then.
      ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
      AVISTREAMINFOW info = videoInfo();
      ASSERT_EQ(AVIFileCreateStreamW(file, &raw, &info), AVIERR_OK);
      AVICOMPRESSOPTIONS o = noCompressor();
      ASSERT_EQ(AVIMakeCompressedStream(&video, raw, &o, nullptr), AVIERR_OK);
      // A positive height means bottom-up rows, which is also how patternFrame lays them out by
      // default.
      BitmapHeader h = header(W, H, 32);
      ASSERT_EQ(AVIStreamSetFormat(video, 0, &h, sizeof h), AVIERR_OK);
   }

   int32_t writeFrame(PAVISTREAM s, int frame, int32_t position) {
      std::vector<uint8_t> rows = patternFrame(frame, W, H, 32);
      // Starting at -1 shows that the call really fills in both counts, with zeros when it refuses
      // the write.
      int32_t samples = -1, bytes = -1;
      int32_t r = AVIStreamWrite(s, position, 1, rows.data(), int32_t(rows.size()), AVIIF_KEYFRAME, &samples, &bytes);
      if (r == AVIERR_OK) {
         EXPECT_EQ(samples, 1);
         EXPECT_EQ(bytes, int32_t(rows.size()));
      } else {
         EXPECT_EQ(samples, 0);
         EXPECT_EQ(bytes, 0);
      }
      return r;
   }
};

} // namespace

TEST_F(AviFileTest, TheFileIsFinishedWhenItsLastReferenceGoes) {
   // Whatever the order of the releases, the file is complete only after the last one.
   struct Case {
      const char* name;
      int order[3];   // 0 raw stream, 1 wrapper, 2 file
   };
   // Each kind of handle goes last in one case: the file, then the wrapper, then the raw stream.
   const Case cases[] = {{"raw, wrapper, file", {0, 1, 2}},
                         {"file first", {2, 0, 1}},
                         {"wrapper first", {1, 2, 0}}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string path = makeTempDir() + "/a.avi";
      PAVIFILE file = nullptr;
      PAVISTREAM raw = nullptr, video = nullptr;
      startRecording(path, file, raw, video);
      ASSERT_EQ(writeFrame(video, 0, 0), AVIERR_OK);
      ASSERT_EQ(writeFrame(video, 1, 2), AVIERR_OK) << "frames go at their positions";
      ASSERT_EQ(writeFrame(raw, 2, 3), AVIERR_OK) << "the raw stream writes to the same file";

      for (int i = 0; i < 3; ++i) {
         uint32_t left = c.order[i] == 0 ? AVIStreamRelease(raw) : c.order[i] == 1 ? AVIStreamRelease(video)
                                                                                  : AVIFileRelease(file);
         if (i < 2) {
            // Not finished yet: no index at the end of the file.
            std::vector<uint8_t> b = readBytes(path);
            // The walk's error is left unchecked, since only the absence of the index matters
            // while the file is unfinished.
            std::string error;
            EXPECT_EQ(chunksNamed(walk(b, error), "idx1").size(), 0u) << "after release " << i;
         } else {
            EXPECT_EQ(left, 0u);
         }
      }
      Probe p = probe(path);
      EXPECT_EQ(p.get("codec_name"), "rawvideo");
      EXPECT_EQ(p.get("width"), std::to_string(W));
      EXPECT_EQ(p.get("r_frame_rate"), "30/1");
      EXPECT_EQ(p.readFrames(), 3);
      // Position 1 was skipped and the last frame sits at position 3, so the video ends at 4 / 30
      // s although it holds three frames.
      EXPECT_NEAR(p.duration(), 4 / 30.0, 1e-3);
      EXPECT_EQ(framePositions(path), (std::vector<long>{0, 2, 3}));
      // Index 2 counts frames as read, so it is the one written through the raw stream at position
      // 3. Uncompressed video must match to the byte.
      EXPECT_TRUE(decodeFrame(path, 2) == patternRgb(2, W, H));
      EXPECT_EQ(messages(), "");
   }
}

TEST_F(AviFileTest, ReferenceCountsAreThoseOfTheInterface) {
   std::string path = makeTempDir() + "/a.avi";
   PAVIFILE file = nullptr;
   PAVISTREAM raw = nullptr, video = nullptr;
   startRecording(path, file, raw, video);
   EXPECT_EQ(AVIStreamRelease(raw), 1u) << "the wrapper holds the raw stream";
   EXPECT_EQ(AVIFileRelease(file), 1u) << "the stream holds the file";
   // The wrapper held the last reference to the raw stream, and that stream the last one to the
   // file, so this release ends all three.
   EXPECT_EQ(AVIStreamRelease(video), 0u);
   // Every handle is gone now.
   EXPECT_EQ(AVIStreamRelease(video), 0u);
   EXPECT_EQ(AVIFileRelease(file), 0u);
   // The variable still holds its old value; the library has to recognise that the handle is gone.
   EXPECT_EQ(writeFrame(video, 0, 0), AVIERR_BADHANDLE);
   EXPECT_EQ(probe(path).readFrames(), 0);
}

TEST_F(AviFileTest, RefusesWhatItDoesNotDo) {
   std::string dir = makeTempDir();
   PAVIFILE file = nullptr;
   PAVISTREAM stream = nullptr;
   EXPECT_EQ(AVIFileOpenA(&file, (dir + "/r.avi").c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED);
   EXPECT_EQ(file, nullptr);
   // Writing without OF_CREATE is refused as well: a file can only be made anew, not opened to be
   // changed.
   EXPECT_EQ(AVIFileOpenA(&file, (dir + "/w.avi").c_str(), OF_WRITE, nullptr), AVIERR_UNSUPPORTED);
   EXPECT_EQ(AVIFileOpenA(&file, "", OF_WRITE | OF_CREATE, nullptr), AVIERR_BADPARAM);
   EXPECT_EQ(AVIFileOpenA(nullptr, (dir + "/n.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_BADPARAM);

   ASSERT_EQ(AVIFileOpenA(&file, (dir + "/a.avi").c_str(), OF_READWRITE | OF_CREATE, nullptr), AVIERR_OK);
   AVISTREAMINFOW audio = videoInfo();
   audio.fccType = mmioFOURCC('a', 'u', 'd', 's');
   EXPECT_EQ(AVIFileCreateStreamW(file, &stream, &audio), AVIERR_UNSUPPORTED);
   EXPECT_EQ(stream, nullptr);
   AVISTREAMINFOW noRate = videoInfo();
   noRate.dwRate = 0;
   EXPECT_EQ(AVIFileCreateStreamW(file, &stream, &noRate), AVIERR_BADPARAM);
   EXPECT_EQ(AVIFileCreateStreamW(file, &stream, nullptr), AVIERR_BADPARAM);
   // The refused attempts above must not have used up the file's single stream, or this one would
   // fail.
   AVISTREAMINFOW info = videoInfo();
   ASSERT_EQ(AVIFileCreateStreamW(file, &stream, &info), AVIERR_OK);
   PAVISTREAM second = nullptr;
   EXPECT_EQ(AVIFileCreateStreamW(file, &second, &info), AVIERR_UNSUPPORTED) << "one stream a file";

   PAVISTREAM wrapped = nullptr;
   AVICOMPRESSOPTIONS mjpeg = noCompressor();
   mjpeg.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
   EXPECT_EQ(AVIMakeCompressedStream(&wrapped, stream, &mjpeg, nullptr), AVIERR_NOCOMPRESSOR);
   EXPECT_EQ(wrapped, nullptr);
   EXPECT_EQ(AVIMakeCompressedStream(&wrapped, nullptr, &mjpeg, nullptr), AVIERR_BADHANDLE)
      << "as when the file did not open";
   AVICOMPRESSOPTIONS dib = noCompressor();
   // This code names uncompressed bitmaps, so unlike the one above it needs no compressor.
   dib.fccHandler = mmioFOURCC('d', 'i', 'b', ' ');
   ASSERT_EQ(AVIMakeCompressedStream(&wrapped, stream, &dib, nullptr), AVIERR_OK);

   BitmapHeader h = header(W, H, 32);
   EXPECT_EQ(AVIStreamSetFormat(wrapped, 1, &h, sizeof h), AVIERR_UNSUPPORTED);
   // 20 bytes is less than the 40-byte bitmap header.
   EXPECT_EQ(AVIStreamSetFormat(wrapped, 0, &h, 20), AVIERR_BADFORMAT);
   EXPECT_EQ(writeFrame(wrapped, 0, 0), AVIERR_BADPARAM) << "no format yet";
   ASSERT_EQ(AVIStreamSetFormat(wrapped, 0, &h, sizeof h), AVIERR_OK);
   std::vector<uint8_t> rows = patternFrame(0, W, H, 32);
   EXPECT_EQ(AVIStreamWrite(wrapped, 0, 2, rows.data(), int32_t(rows.size()), 0, nullptr, nullptr), AVIERR_BADPARAM);
   // The format set above calls for 3072 bytes a frame, so 7 cannot be one.
   EXPECT_EQ(AVIStreamWrite(wrapped, 0, 1, rows.data(), 7, 0, nullptr, nullptr), AVIERR_BADSIZE);
   // The first frame need not be at position 0. After this one, 5 is the lowest position accepted.
   EXPECT_EQ(writeFrame(wrapped, 0, 4), AVIERR_OK);
   EXPECT_EQ(writeFrame(wrapped, 1, 4), AVIERR_BADPARAM) << "positions only go forward";

   std::string m = messages();
   EXPECT_NE(m.find("only video streams"), std::string::npos) << m;
   EXPECT_NE(m.find("no compressor"), std::string::npos) << m;
   EXPECT_NE(m.find("before the end of the stream"), std::string::npos) << m;

   AVIStreamRelease(stream);
   AVIStreamRelease(wrapped);
   AVIFileRelease(file);
   // Only the single accepted write counts; the refused ones left no frame behind.
   EXPECT_EQ(probe(dir + "/a.avi").readFrames(), 1);
   EXPECT_STREQ(AVIErrorText(AVIERR_FILEWRITE), "file write error");
}

TEST_F(AviFileTest, OpenAndWriteFailuresAreReported) {
   std::string dir = makeTempDir();
   // A directory already holding the name makes creating the file fail, whatever rights the test
   // runs with.
   ASSERT_EQ(::mkdir((dir + "/a.avi").c_str(), 0755), 0);
   // The pointer starts out non-null to show that a failed open clears it.
   PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
   EXPECT_EQ(AVIFileOpenA(&file, (dir + "/a.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
   EXPECT_EQ(file, nullptr);
   EXPECT_NE(messages().find("cannot create"), std::string::npos) << messages();

   PAVISTREAM raw = nullptr, video = nullptr;
   // On Linux this device opens normally and fails writes with "no space left", so the set-up
   // succeeds and the error appears at the first frame.
   startRecording("/dev/full", file, raw, video);
   EXPECT_EQ(writeFrame(video, 0, 0), AVIERR_FILEWRITE);
   EXPECT_NE(messages().find("No space left on device"), std::string::npos) << messages();
   AVIStreamRelease(raw);
   AVIStreamRelease(video);
   EXPECT_EQ(AVIFileRelease(file), 0u);
}

TEST_F(AviFileTest, OpeningNeedsTheLibraryInitialised) {
   std::string path = makeTempDir() + "/a.avi";
   AVIFileInit();   // nested: two now
   // One of the two initialisations remains, so the open below still works.
   AVIFileExit();
   PAVIFILE file = nullptr;
   ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
   AVIFileRelease(file);
   // This drops the count to zero, and the next open is refused. The message handler is still
   // installed, so the reason can be read.
   AVIFileExit();
   EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_ERROR);
   EXPECT_NE(messages().find("AVIFileInit"), std::string::npos);
   AVIFileInit();   // for TearDown's exit
}
