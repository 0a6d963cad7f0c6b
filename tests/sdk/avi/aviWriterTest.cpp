#include "sdk/avi/aviWriter.h"

#include "sdk/avi/aviTestSupport.h"
#include "support/engineTestSupport.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace aviTest;

namespace {

constexpr int W = 64;
constexpr int H = 48;
constexpr size_t Frame32 = size_t(W) * H * 4;

// A writer on a fresh file with a 32-bit W x H stream at 30 frames a second.
struct Recording {
   std::string path;
   AviWriter writer;
   explicit Recording(const AviWriterLimits& limits = AviWriterLimits(), int bits = 32)
      : path(makeTempDir() + "/test.avi"), writer(limits) {
      BitmapHeader h = header(W, H, uint16_t(bits));
      EXPECT_EQ(writer.open(path.c_str()), AviWriter::Ok) << writer.lastError();
      EXPECT_EQ(writer.setStream(1, 30, W, H), AviWriter::Ok);
      EXPECT_EQ(writer.setFormat(&h, sizeof h), AviWriter::Ok) << writer.lastError();
   }
   AviWriter::Status write(int frame, int64_t position) {
      std::vector<uint8_t> rows = patternFrame(frame, W, H, 32);
      return writer.writeFrame(position, rows.data(), rows.size());
   }
};

void expectFrame(const std::string& path, int readIndex, int pattern) {
   std::vector<uint8_t> rgb = decodeFrame(path, readIndex);
   ASSERT_EQ(rgb.size(), size_t(W) * H * 3) << "frame " << readIndex;
   EXPECT_TRUE(rgb == patternRgb(pattern, W, H)) << "frame " << readIndex << " is not pattern " << pattern;
}

} // namespace

TEST(AviWriter, WritesRawVideoThatFfmpegPlaysUpright) {
   struct Case {
      const char* name;
      int width;
      int bits;
      const char* pixFmt;
   };
   // An odd width in 24 bits pads every row to whole 32-bit words.
   const Case cases[] = {{"32 bits", 64, 32, "bgra"}, {"24 bits, padded rows", 61, 24, "bgr24"}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string path = makeTempDir() + "/v.avi";
      AviWriter w;
      BitmapHeader h = header(c.width, H, uint16_t(c.bits));
      ASSERT_EQ(w.open(path.c_str()), AviWriter::Ok);
      ASSERT_EQ(w.setStream(1, 30, c.width, H), AviWriter::Ok);
      ASSERT_EQ(w.setFormat(&h, sizeof h), AviWriter::Ok) << w.lastError();
      for (int f = 0; f < 12; ++f) {
         std::vector<uint8_t> rows = patternFrame(f, c.width, H, c.bits);
         ASSERT_EQ(rows.size(), h.biSizeImage);
         ASSERT_EQ(w.writeFrame(f, rows.data(), rows.size()), AviWriter::Ok) << w.lastError();
      }
      ASSERT_EQ(w.finish(), AviWriter::Ok) << w.lastError();

      Probe p = probe(path);
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.get("codec_name"), "rawvideo");
      EXPECT_EQ(p.get("width"), std::to_string(c.width));
      EXPECT_EQ(p.get("height"), std::to_string(H));
      EXPECT_EQ(p.get("pix_fmt"), c.pixFmt);
      EXPECT_EQ(p.get("r_frame_rate"), "30/1");
      EXPECT_EQ(p.readFrames(), 12);
      EXPECT_NEAR(p.duration(), 12.0 / 30, 1e-3);
      for (int f : {0, 11}) {
         std::vector<uint8_t> rgb = decodeFrame(path, f);
         EXPECT_TRUE(rgb == patternRgb(f, c.width, H)) << "frame " << f;
      }
   }
}

TEST(AviWriter, HeadersAndIndexDescribeTheFile) {
   Recording r;
   for (int f = 0; f < 5; ++f)
      ASSERT_EQ(r.write(f, f), AviWriter::Ok);
   ASSERT_EQ(r.writer.finish(), AviWriter::Ok);
   EXPECT_EQ(r.writer.finish(), AviWriter::Ok) << "a second finish changes nothing";

   std::vector<uint8_t> b = readBytes(r.path);
   std::string error;
   std::vector<Chunk> chunks = walk(b, error);
   ASSERT_EQ(error, "");
   ASSERT_FALSE(chunks.empty());
   EXPECT_EQ(chunks[0].id, "RIFF:AVI ");
   EXPECT_EQ(chunks[0].size + 8, b.size()) << "the RIFF covers the whole file";
   EXPECT_EQ(chunksNamed(chunks, "RIFF:AVIX").size(), 0u);
   EXPECT_EQ(chunksNamed(chunks, "indx").size(), 0u) << "a file that fits one RIFF is plain AVI 1.0";

   auto avih = chunksNamed(chunks, "avih");
   ASSERT_EQ(avih.size(), 1u);
   size_t a = avih[0].data();
   EXPECT_EQ(u32(b, a), 33333u) << "microseconds per frame";
   EXPECT_EQ(u32(b, a + 12) & 0x10, 0x10u) << "has an index";
   EXPECT_EQ(u32(b, a + 16), 5u) << "total frames";
   EXPECT_EQ(u32(b, a + 24), 1u) << "streams";
   EXPECT_EQ(u32(b, a + 28), Frame32) << "suggested buffer";
   EXPECT_EQ(u32(b, a + 32), uint32_t(W));
   EXPECT_EQ(u32(b, a + 36), uint32_t(H));

   auto strh = chunksNamed(chunks, "strh");
   ASSERT_EQ(strh.size(), 1u);
   size_t s = strh[0].data();
   EXPECT_EQ(fcc(b, s), "vids");
   EXPECT_EQ(u32(b, s + 20), 1u) << "scale";
   EXPECT_EQ(u32(b, s + 24), 30u) << "rate";
   EXPECT_EQ(u32(b, s + 32), 5u) << "length";
   auto strf = chunksNamed(chunks, "strf");
   ASSERT_EQ(strf.size(), 1u);
   EXPECT_EQ(strf[0].size, 40u);
   EXPECT_EQ(strh[0].path, "RIFF:AVI /LIST:hdrl/LIST:strl/strh");
   EXPECT_EQ(strf[0].path, "RIFF:AVI /LIST:hdrl/LIST:strl/strf");

   // Every index entry points at its frame chunk, relative to the 'movi' fourcc.
   auto movi = chunksNamed(chunks, "LIST:movi");
   ASSERT_EQ(movi.size(), 1u);
   auto frames = chunksNamed(chunks, "00db");
   ASSERT_EQ(frames.size(), 5u);
   for (const Chunk& f : frames)
      EXPECT_EQ(f.path, "RIFF:AVI /LIST:movi/00db");
   auto idx1 = chunksNamed(chunks, "idx1");
   ASSERT_EQ(idx1.size(), 1u);
   ASSERT_EQ(idx1[0].size, 5u * 16);
   for (size_t i = 0; i < 5; ++i) {
      size_t e = idx1[0].data() + i * 16;
      EXPECT_EQ(fcc(b, e), "00db");
      EXPECT_EQ(u32(b, e + 4), 0x10u) << "key frame";
      EXPECT_EQ(movi[0].offset + 8 + u32(b, e + 8), frames[i].offset);
      EXPECT_EQ(u32(b, e + 12), Frame32);
   }
}

TEST(AviWriter, SkippedPositionsAreEmptyAndKeepTheTiming) {
   Recording r;
   ASSERT_EQ(r.write(0, 0), AviWriter::Ok);
   ASSERT_EQ(r.write(1, 3), AviWriter::Ok);
   ASSERT_EQ(r.write(2, -1), AviWriter::Ok) << "-1 is right after the last";
   ASSERT_EQ(r.write(3, 7), AviWriter::Ok);
   EXPECT_EQ(r.writer.getLength(), 8u);
   EXPECT_EQ(r.writer.getFramesWritten(), 4u);
   ASSERT_EQ(r.writer.finish(), AviWriter::Ok);

   Probe p = probe(r.path);
   EXPECT_EQ(p.readFrames(), 4);
   EXPECT_NEAR(p.duration(), 8.0 / 30, 1e-3);
   EXPECT_EQ(framePositions(r.path), (std::vector<long>{0, 3, 4, 7}));
   expectFrame(r.path, 3, 3);
}

TEST(AviWriter, RefusesWhatItCannotStore) {
   // Formats.
   struct FormatCase {
      const char* name;
      BitmapHeader h;
      size_t size;
   };
   BitmapHeader good = header(W, H, 32);
   BitmapHeader compressed = good, odd = good, noWidth = good, badImage = good, planes = good, bigTable = good;
   compressed.biCompression = 0x47504A4D;
   odd.biBitCount = 12;
   noWidth.biWidth = 0;
   badImage.biSizeImage = 5;
   planes.biPlanes = 2;
   bigTable.biBitCount = 8;
   bigTable.biClrUsed = 256;
   bigTable.biSizeImage = 0;
   const FormatCase formats[] = {
      {"short", good, 39},           {"compressed", compressed, 40}, {"12 bits", odd, 40},
      {"no width", noWidth, 40},     {"wrong image size", badImage, 40}, {"two planes", planes, 40},
      {"colour table missing", bigTable, 40},
   };
   for (const FormatCase& c : formats) {
      SCOPED_TRACE(c.name);
      AviWriter w;
      ASSERT_EQ(w.open((makeTempDir() + "/f.avi").c_str()), AviWriter::Ok);
      EXPECT_EQ(w.setFormat(&c.h, c.size), AviWriter::BadFormat);
      EXPECT_NE(w.lastError(), "");
   }

   // Calls out of order or out of range.
   Recording r;
   std::vector<uint8_t> rows = patternFrame(0, W, H, 32);
   EXPECT_EQ(r.writer.writeFrame(0, rows.data(), rows.size() - 4), AviWriter::BadSize);
   EXPECT_EQ(r.writer.writeFrame(0, nullptr, rows.size()), AviWriter::BadParam);
   EXPECT_EQ(r.writer.writeFrame(-2, rows.data(), rows.size()), AviWriter::BadParam);
   ASSERT_EQ(r.writer.writeFrame(5, rows.data(), rows.size()), AviWriter::Ok);
   EXPECT_EQ(r.writer.writeFrame(5, rows.data(), rows.size()), AviWriter::BadParam) << "positions go forward";
   EXPECT_EQ(r.writer.writeFrame(2, rows.data(), rows.size()), AviWriter::BadParam);
   EXPECT_EQ(r.writer.writeFrame(6 + AviWriter::MaxGap + 1, rows.data(), rows.size()), AviWriter::BadParam);
   EXPECT_EQ(r.writer.setStream(1, 25, W, H), AviWriter::BadParam) << "fixed once frames are written";
   BitmapHeader other = header(W, H, 24);
   EXPECT_EQ(r.writer.setFormat(&other, sizeof other), AviWriter::BadParam);
   EXPECT_EQ(r.writer.setFormat(&good, sizeof good), AviWriter::Ok) << "the same format again is fine";
   ASSERT_EQ(r.writer.finish(), AviWriter::Ok);
   EXPECT_EQ(r.writer.writeFrame(6, rows.data(), rows.size()), AviWriter::BadParam) << "finished";
   EXPECT_EQ(probe(r.path).readFrames(), 1);

   AviWriter noFormat;
   ASSERT_EQ(noFormat.open((makeTempDir() + "/n.avi").c_str()), AviWriter::Ok);
   EXPECT_EQ(noFormat.writeFrame(0, rows.data(), rows.size()), AviWriter::BadParam);
   EXPECT_EQ(noFormat.setStream(0, 30, W, H), AviWriter::BadParam);
}

TEST(AviWriter, ARecordingWithoutFramesIsStillAValidFileAndOneWithoutFormatIsRemoved) {
   Recording empty;
   ASSERT_EQ(empty.writer.finish(), AviWriter::Ok);
   Probe p = probe(empty.path);
   EXPECT_TRUE(p.ok);
   EXPECT_EQ(p.get("codec_name"), "rawvideo");
   EXPECT_EQ(p.readFrames(), 0);

   std::string path = makeTempDir() + "/none.avi";
   {
      AviWriter w;
      ASSERT_EQ(w.open(path.c_str()), AviWriter::Ok);
      EXPECT_EQ(w.finish(), AviWriter::BadFormat);
      EXPECT_NE(w.lastError().find("no video format"), std::string::npos) << w.lastError();
   }
   struct stat st;
   EXPECT_NE(::stat(path.c_str(), &st), 0) << "no empty file is left behind";
}

TEST(AviWriter, GoesOpenDmlPastTheRiffLimit) {
   AviWriterLimits limits;
   limits.riffLimit = 200 * 1024;   // about 16 frames a RIFF
   Recording r(limits);
   const int frames = 70;
   for (int f = 0; f < frames; ++f)
      ASSERT_EQ(r.write(f, f == 40 ? 41 : f > 40 ? f + 1 : f), AviWriter::Ok) << r.writer.lastError();
   ASSERT_EQ(r.writer.finish(), AviWriter::Ok) << r.writer.lastError();
   EXPECT_GE(r.writer.getRiffCount(), 4u);

   std::vector<uint8_t> b = readBytes(r.path);
   std::string error;
   std::vector<Chunk> chunks = walk(b, error);
   ASSERT_EQ(error, "");
   std::vector<Chunk> riffs;
   for (const Chunk& c : chunks)
      if (c.id.rfind("RIFF:", 0) == 0)
         riffs.push_back(c);
   ASSERT_EQ(riffs.size(), r.writer.getRiffCount());
   EXPECT_EQ(riffs[0].id, "RIFF:AVI ");
   size_t end = 0;
   for (size_t i = 0; i < riffs.size(); ++i) {
      EXPECT_EQ(riffs[i].offset, end) << "RIFFs follow each other";
      EXPECT_LE(riffs[i].size + 8, limits.riffLimit) << "RIFF " << i;
      if (i > 0) {
         EXPECT_EQ(riffs[i].id, "RIFF:AVIX");
      }
      end = riffs[i].offset + 8 + riffs[i].size;
   }
   EXPECT_EQ(end, b.size());

   // The super index lists one standard index per RIFF; together they cover every position.
   auto indx = chunksNamed(chunks, "indx");
   ASSERT_EQ(indx.size(), 1u);
   size_t x = indx[0].data();
   uint32_t inUse = u32(b, x + 4);
   ASSERT_EQ(inUse, riffs.size());
   auto ix00 = chunksNamed(chunks, "ix00");
   ASSERT_EQ(ix00.size(), riffs.size());
   uint32_t covered = 0;
   for (uint32_t i = 0; i < inUse; ++i) {
      size_t e = x + 24 + i * 16;
      EXPECT_EQ(u64(b, e), ix00[i].offset);
      EXPECT_EQ(u32(b, e + 8), ix00[i].size + 8);
      covered += u32(b, e + 12);
      // Each standard entry points at the data of a frame chunk of that size.
      size_t s = ix00[i].data();
      uint64_t base = u64(b, s + 12);
      uint32_t n = u32(b, s + 4);
      for (uint32_t k = 0; k < n; ++k) {
         uint64_t at = base + u32(b, s + 24 + k * 8);
         EXPECT_EQ(fcc(b, size_t(at - 8)), "00db");
         EXPECT_EQ(u32(b, size_t(at - 4)), u32(b, s + 24 + k * 8 + 4) & 0x7FFFFFFF);
      }
   }
   EXPECT_EQ(covered, uint32_t(frames + 1));
   auto dmlh = chunksNamed(chunks, "dmlh");
   ASSERT_EQ(dmlh.size(), 1u);
   EXPECT_EQ(u32(b, dmlh[0].data()), uint32_t(frames + 1)) << "dmlh holds the whole length";
   auto avih = chunksNamed(chunks, "avih");
   uint32_t firstRiffFrames = u32(b, ix00[0].data() + 4);
   EXPECT_EQ(u32(b, avih[0].data() + 16), firstRiffFrames) << "avih counts the first RIFF only";
   EXPECT_EQ(chunksNamed(chunks, "idx1").size(), 1u);
   EXPECT_EQ(chunksNamed(chunks, "idx1")[0].size, firstRiffFrames * 16);

   // And a reader plays all of it.
   Probe p = probe(r.path);
   EXPECT_EQ(p.readFrames(), frames);
   EXPECT_NEAR(p.duration(), (frames + 1) / 30.0, 1e-3);
   expectFrame(r.path, 20, 20);
   expectFrame(r.path, frames - 1, frames - 1);
}

TEST(AviWriter, StopsCleanlyAtTheLimitWhenItCannotGrow) {
   struct Case {
      const char* name;
      bool openDml;
      uint32_t maxRiffs;
   };
   const Case cases[] = {{"AVI 1.0 only", false, 1}, {"super index full", true, 2}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      AviWriterLimits limits;
      limits.riffLimit = 150 * 1024;
      limits.openDml = c.openDml;
      limits.maxRiffs = c.maxRiffs;
      Recording r(limits);
      int written = 0;
      AviWriter::Status s = AviWriter::Ok;
      for (int f = 0; f < 100 && s == AviWriter::Ok; ++f) {
         s = r.write(f, f);
         if (s == AviWriter::Ok)
            ++written;
      }
      EXPECT_EQ(s, AviWriter::Full);
      EXPECT_NE(r.writer.lastError().find("limit"), std::string::npos) << r.writer.lastError();
      EXPECT_EQ(r.write(written, written), AviWriter::Full) << "and stays refused";
      EXPECT_GT(written, 5);
      ASSERT_EQ(r.writer.finish(), AviWriter::Ok) << r.writer.lastError();
      EXPECT_EQ(r.writer.getRiffCount(), c.maxRiffs);

      std::vector<uint8_t> b = readBytes(r.path);
      EXPECT_LE(b.size(), limits.riffLimit * c.maxRiffs);
      std::string error;
      walk(b, error);
      EXPECT_EQ(error, "");
      Probe p = probe(r.path);
      EXPECT_EQ(p.readFrames(), written);
      expectFrame(r.path, written - 1, written - 1);
   }
}

TEST(AviWriter, AFullDiskIsAnErrorNeverSuccess) {
   AviWriter w;
   ASSERT_EQ(w.open("/dev/full"), AviWriter::Ok);
   BitmapHeader h = header(W, H, 32);
   ASSERT_EQ(w.setFormat(&h, sizeof h), AviWriter::Ok);
   std::vector<uint8_t> rows = patternFrame(0, W, H, 32);
   EXPECT_EQ(w.writeFrame(0, rows.data(), rows.size()), AviWriter::FileWrite);
   EXPECT_NE(w.lastError().find("No space left"), std::string::npos) << w.lastError();
   EXPECT_EQ(w.writeFrame(1, rows.data(), rows.size()), AviWriter::FileWrite);
   EXPECT_EQ(w.getFramesWritten(), 0u);
   EXPECT_EQ(w.finish(), AviWriter::FileWrite);
   EXPECT_NE(w.lastError(), "");
}

TEST(AviWriter, AFileThatCannotGrowKeepsEveryFrameWrittenPlayable) {
   // The process's file size limit stands in for a disk that fills up mid-recording: after
   // seven frames there is room left for the index, or not even for that.
   uint64_t oneFrameFile = 0, chunk = 8 + Frame32;
   {
      Recording probeSize;
      ASSERT_EQ(probeSize.write(0, 0), AviWriter::Ok);
      oneFrameFile = probeSize.writer.getFileSize();
   }
   struct Case {
      const char* name;
      uint64_t spare;
      bool indexFits;
   };
   const Case cases[] = {{"room for the index", 2000, true}, {"no room for the index", 60, false}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string path = makeTempDir() + "/full.avi";
      const rlim_t limit = rlim_t(oneFrameFile + 6 * chunk + c.spare);
      struct sigaction ignore {}, old {};
      ignore.sa_handler = SIG_IGN;
      ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
      rlimit saved{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
      rlimit small = saved;
      small.rlim_cur = limit;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

      int written = 0;
      AviWriter::Status failed = AviWriter::Ok, finished = AviWriter::Ok;
      std::string error;
      {
         AviWriter w;
         BitmapHeader h = header(W, H, 32);
         if (w.open(path.c_str()) == AviWriter::Ok && w.setFormat(&h, sizeof h) == AviWriter::Ok) {
            for (int f = 0; f < 20; ++f) {
               std::vector<uint8_t> rows = patternFrame(f, W, H, 32);
               failed = w.writeFrame(f, rows.data(), rows.size());
               if (failed != AviWriter::Ok)
                  break;
               ++written;
            }
            finished = w.finish();
            error = w.lastError();
         }
      }
      ::setrlimit(RLIMIT_FSIZE, &saved);
      ::sigaction(SIGXFSZ, &old, nullptr);

      EXPECT_EQ(failed, AviWriter::FileWrite);
      ASSERT_EQ(written, 7);
      if (c.indexFits) {
         EXPECT_EQ(finished, AviWriter::Ok) << error;
      } else {
         EXPECT_EQ(finished, AviWriter::FileWrite);
         EXPECT_NE(error.find("no index"), std::string::npos) << error;
      }
      std::vector<uint8_t> b = readBytes(path);
      EXPECT_LE(b.size(), limit);
      std::string walkError;
      std::vector<Chunk> chunks = walk(b, walkError);
      EXPECT_EQ(walkError, "");
      ASSERT_FALSE(chunks.empty());
      EXPECT_EQ(chunks[0].size + 8, b.size()) << "the RIFF ends where the file does";
      EXPECT_EQ(chunksNamed(chunks, "00db").size(), size_t(written));
      EXPECT_EQ(chunksNamed(chunks, "idx1").size(), c.indexFits ? 1u : 0u);
      Probe p = probe(path);
      EXPECT_EQ(p.readFrames(), written);
      expectFrame(path, written - 1, written - 1);
   }
}

TEST(AviWriter, FilesThatCannotBeMadeAreReported) {
   std::string dir = makeTempDir();
   ASSERT_EQ(::mkdir((dir + "/folder.avi").c_str(), 0755), 0);
   ASSERT_EQ(::mkfifo((dir + "/fifo.avi").c_str(), 0644), 0);
   const char* names[] = {"/folder.avi", "/missing/x.avi", "/fifo.avi"};
   for (const char* n : names) {
      SCOPED_TRACE(n);
      AviWriter w;
      // A FIFO without a reader must fail at once, not wait for one.
      EXPECT_EQ(w.open((dir + n).c_str()), AviWriter::FileOpen);
      EXPECT_NE(w.lastError().find("cannot create"), std::string::npos) << w.lastError();
      EXPECT_FALSE(w.isOpen());
   }
   AviWriter none;
   EXPECT_EQ(none.open(""), AviWriter::FileOpen);
}
