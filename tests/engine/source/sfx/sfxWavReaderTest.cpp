/*
 * Feeds the sound readers intact, altered and shortened files and checks either the decoded format
 * and length or the reason given for refusing. WAV cases start from bytes built in memory by
 * makeWav, so single header fields can be changed by offset. The Ogg cases need ffmpeg to write a
 * file first.
 */
#include "sfxTestSupport.h"

#include "sfx/sfxSoundData.h"

namespace {
// The number fields count only when ok is true, and error, a part of the expected message, only
// when it is false.
struct WavCase {
   const char* what;
   std::vector<U8> bytes;
   bool ok;
   U32 channels, rate, bits, frames;
   const char* error;
};

// Takes the bytes by value, so the image shared by the table's rows stays unchanged. The offset
// must lie inside it.
std::vector<U8> withByte(std::vector<U8> b, size_t at, U8 v) {
   b[at] = v;
   return b;
}
// drop must not exceed the size, or the unsigned subtraction would wrap to a huge length.
std::vector<U8> cut(std::vector<U8> b, size_t drop) {
   b.resize(b.size() - drop);
   return b;
}
// An odd-sized chunk before "fmt " (padded with one byte) that the reader must step over.
const std::vector<U8> kOddChunk = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
} // namespace

TEST(SFXWavReader, readsWhatIsThereAndRefusesTheRest) {
   // Offsets in a plain file: format 20, channels 22, rate 24, bits 34, data size 40.
   const std::vector<U8> mono16 = makeWav(1, 1, 22050, 16, 100);
   // The plain file is 44 header bytes plus 200 of samples. Cutting 3 leaves 197, or 98 whole
   // frames and a spare byte; cutting 208 leaves 36, the end of the format chunk; keeping 12
   // leaves only the RIFF header. Byte 43 is the top byte of the data size, so 0x7f there claims
   // about 2 GB and the reader must settle for the 100 frames present.
   const std::vector<WavCase> cases = {
      {"mono 16-bit", mono16, true, 1, 22050, 16, 100, ""},
      {"stereo 8-bit", makeWav(1, 2, 8000, 8, 50), true, 2, 8000, 8, 50, ""},
      {"a padded chunk first", makeWav(1, 1, 11025, 16, 10, kOddChunk), true, 1, 11025, 16, 10, ""},
      {"cut mid-frame keeps whole frames", cut(mono16, 3), true, 1, 22050, 16, 98, ""},
      {"a data size past the end", withByte(mono16, 43, 0x7f), true, 1, 22050, 16, 100, ""},
      {"not RIFF", withByte(mono16, 0, 'X'), false, 0, 0, 0, 0, "not a RIFF WAVE file"},
      {"float samples", withByte(mono16, 20, 3), false, 0, 0, 0, 0, "only PCM"},
      {"three channels", withByte(mono16, 22, 3), false, 0, 0, 0, 0, "one or two channels"},
      {"24 bits", withByte(mono16, 34, 24), false, 0, 0, 0, 0, "8 or 16 bits"},
      {"rate 0", withByte(withByte(withByte(mono16, 24, 0), 25, 0), 26, 0), false, 0, 0, 0, 0, "sample rate"},
      {"no data chunk", cut(mono16, 208), false, 0, 0, 0, 0, "no data chunk"},
      {"header only", cut(mono16, mono16.size() - 12), false, 0, 0, 0, 0, "no format chunk"},
      {"empty", {}, false, 0, 0, 0, 0, "not a RIFF WAVE file"},
   };
   for (const WavCase& c : cases) {
      SCOPED_TRACE(c.what);
      SFXSoundData data;
      std::string error;
      // For the empty row data() may be null, so the size has to be checked before any byte is
      // read.
      bool ok = sfxReadWav(c.bytes.data(), c.bytes.size(), &data, &error);
      ASSERT_EQ(ok, c.ok) << error;
      if (ok) {
         EXPECT_EQ(data.channels, c.channels);
         EXPECT_EQ(data.sampleRate, c.rate);
         EXPECT_EQ(data.bitsPerSample, c.bits);
         EXPECT_EQ(data.getFrameCount(), c.frames);
      } else {
         EXPECT_NE(error.find(c.error), std::string::npos) << error;
      }
   }
}

TEST(SFXWavReader, dataBeforeFormatIsRefused) {
   // A data chunk of 2 bytes straight after the header, with no format chunk to say how to read
   // it.
   std::vector<U8> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 2, 0, 0, 0, 0, 0};
   SFXSoundData data;
   std::string error;
   EXPECT_FALSE(sfxReadWav(b.data(), b.size(), &data, &error));
   EXPECT_NE(error.find("before the format"), std::string::npos) << error;
}

TEST(SFXSoundFiles, readsWhatFfmpegWrites) {
   std::string dir = makeTempDir();
   struct FileCase {
      const char* name;
      U32 rate, channels;
   };
   for (const FileCase& c : {FileCase{"tone.wav", 22050, 1}, FileCase{"tone.ogg", 44100, 2}, FileCase{"mono.ogg", 22050, 1}}) {
      SCOPED_TRACE(c.name);
      std::string path = dir + "/" + c.name;
      ASSERT_TRUE(writeToneFile(path, 0.5f, c.rate, c.channels));
      std::string text = readFile(path);
      SFXSoundData data;
      std::string error;
      ASSERT_TRUE(sfxReadSound(reinterpret_cast<const U8*>(text.data()), text.size(), &data, &error)) << error;
      EXPECT_EQ(data.channels, c.channels);
      EXPECT_EQ(data.sampleRate, c.rate);
      // Vorbis has no sample width of its own; the reader delivers it as 16-bit, like the WAV
      // file.
      EXPECT_EQ(data.bitsPerSample, 16u);
      EXPECT_NEAR(data.getDuration(), 0.5f, 0.02f);
   }
}

TEST(SFXSoundFiles, damagedOggIsRefused) {
   std::string dir = makeTempDir();
   ASSERT_TRUE(writeToneFile(dir + "/tone.ogg", 0.5f, 22050, 1));
   std::string text = readFile(dir + "/tone.ogg");
   // Four bytes hold no more than the Ogg page mark, 60 end within the Vorbis headers, and half
   // the file ends among the sound data.
   for (size_t keep : {size_t(4), size_t(60), text.size() / 2}) {
      SCOPED_TRACE(keep);
      SFXSoundData data;
      std::string error;
      // A stream cut short either fails or yields less than the whole sound: never more.
      if (sfxReadSound(reinterpret_cast<const U8*>(text.data()), keep, &data, &error))
         EXPECT_LT(data.getDuration(), 0.5f);
      else
         EXPECT_NE(error.find("Ogg"), std::string::npos);
   }
   SFXSoundData data;
   std::string error;
   // Eight bytes that begin with neither known signature, so the message names both formats
   // instead of coming from one reader.
   EXPECT_FALSE(sfxReadSound(reinterpret_cast<const U8*>("MThd...."), 8, &data, &error));
   EXPECT_EQ(error, "not a WAV or Ogg Vorbis file");
}
