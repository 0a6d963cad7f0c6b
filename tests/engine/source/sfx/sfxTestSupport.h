// Sound fixtures: WAV bytes built in memory, real WAV and Ogg Vorbis files written by ffmpeg, and
// a fixture that brings up the sound system on OpenAL's loopback device for each test.
#pragma once

#include "support/engineTestSupport.h"

#include <string>
#include <vector>

// A WAV file's bytes: `chunksBefore` go between the header and "fmt ", `frames` frames of silence.
std::vector<U8> makeWav(U16 format, U16 channels, U32 rate, U16 bits, U32 frames,
                        const std::vector<U8>& chunksBefore = {});
// A tone written by ffmpeg into `path` (".wav" as 16-bit PCM, ".ogg" as Vorbis); false when
// ffmpeg fails.
bool writeToneFile(const std::string& path, F32 seconds, U32 rate, U32 channels);

class SoundTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;
   std::string dir;
};
