// Decoded sound: interleaved signed 16-bit or unsigned 8-bit PCM with its channel count and rate,
// as OpenAL takes it. The readers (WAV, Ogg Vorbis) fill one from the bytes of a file and refuse
// what they cannot read with a reason, never a partial buffer that looks whole.
//   SFXSoundData data;
//   std::string error;
//   if (!sfxReadWav(bytes.data(), bytes.size(), &data, &error)) Con::errorf("%s", error.c_str());
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

struct SFXSoundData {
   U32 channels = 0;        // 1 or 2
   U32 sampleRate = 0;      // frames per second
   U32 bitsPerSample = 0;   // 8 (unsigned) or 16 (signed, little endian)
   std::vector<U8> samples;

   U32 getFrameBytes() const { return channels * bitsPerSample / 8; }
   U32 getFrameCount() const { return getFrameBytes() ? static_cast<U32>(samples.size() / getFrameBytes()) : 0; }
   F32 getDuration() const { return sampleRate ? static_cast<F32>(getFrameCount()) / static_cast<F32>(sampleRate) : 0.0f; }
};

// Sounds larger than this are refused: a file's header must not make us allocate without bound.
constexpr size_t SFXMaxSoundBytes = 64u << 20;
constexpr U32 SFXMaxSampleRate = 384000;

// A RIFF WAVE file of PCM samples (8 or 16 bits, one or two channels).
bool sfxReadWav(const U8* bytes, size_t size, SFXSoundData* out, std::string* error);
// An Ogg Vorbis stream (one or two channels), decoded whole to 16-bit samples.
bool sfxReadOgg(const U8* bytes, size_t size, SFXSoundData* out, std::string* error);
// Picks the reader by the bytes' signature ("RIFF" or "OggS").
bool sfxReadSound(const U8* bytes, size_t size, SFXSoundData* out, std::string* error);
