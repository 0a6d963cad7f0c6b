/*
 * Builds WAV images byte by byte, has ffmpeg write real tone files, and starts and stops the
 * loopback sound system around each test.
 */
#include "sfxTestSupport.h"

#include "sfx/sfxSystem.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Low byte first, as WAV needs: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<U8>& b, U32 v) {
   for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<U8>(v >> (8 * i)));
}
void put16(std::vector<U8>& b, U16 v) {
   b.push_back(static_cast<U8>(v));
   b.push_back(static_cast<U8>(v >> 8));
}
void putId(std::vector<U8>& b, const char* id) {
   for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<U8>(id[i]));
}
} // namespace

std::vector<U8> makeWav(U16 format, U16 channels, U32 rate, U16 bits, U32 frames, const std::vector<U8>& chunksBefore) {
   std::vector<U8> b;
   putId(b, "RIFF");
   // A placeholder for the RIFF size, filled in at the end when the length of chunksBefore and the
   // samples is known.
   put32(b, 0);
   putId(b, "WAVE");
   for (U8 c : chunksBefore)
      b.push_back(c);
   putId(b, "fmt ");
   put32(b, 16);
   put16(b, format);
   put16(b, channels);
   put32(b, rate);
   put32(b, rate * channels * bits / 8);
   put16(b, static_cast<U16>(channels * bits / 8));
   put16(b, bits);
   putId(b, "data");
   U32 bytes = frames * channels * bits / 8;
   put32(b, bytes);
   // Silence is 128 in 8-bit WAV, whose samples are unsigned, and 0 in signed 16-bit.
   b.resize(b.size() + bytes, bits == 8 ? 128 : 0);
   // The size leaves out the first 8 bytes: 100 mono 16-bit frames make 244 bytes, so 236 is
   // written.
   U32 riff = static_cast<U32>(b.size() - 8);
   for (int i = 0; i < 4; ++i)
      b[4 + i] = static_cast<U8>(riff >> (8 * i));
   return b;
}

bool writeToneFile(const std::string& path, F32 seconds, U32 rate, U32 channels) {
   bool ogg = path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
   char cmd[1024];
   std::snprintf(cmd, sizeof(cmd),
                 "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=%u:duration=%g -ac %u %s '%s'", rate,
                 static_cast<double>(seconds), channels, ogg ? "-c:a libvorbis" : "-c:a pcm_s16le", path.c_str());
   return std::system(cmd) == 0;
}

void SoundTest::SetUp() {
   EngineTest::SetUp();
   dir = makeTempDir();
   ASSERT_TRUE(SFXSystem::init("loopback"));
   ASSERT_TRUE(SFXSystem::getSingleton()->isLoopback());
}

void SoundTest::TearDown() {
   // Runs while the sound system still exists; that is destroyed only afterwards.
   EngineTest::TearDown();
   SFXSystem::destroy();
}
