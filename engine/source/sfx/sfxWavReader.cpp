// RIFF WAVE: "RIFF" size "WAVE", then chunks of a four-byte id, a 32-bit little-endian size and
// the data, padded to an even length. We read "fmt " (PCM only) and the first "data" after it and
// skip every other chunk. Sizes come from the file, so each is checked against what is left.
#include "sfx/sfxSoundData.h"

#include <cstring>

namespace {
U32 readU32(const U8* p) {
   return static_cast<U32>(p[0]) | (static_cast<U32>(p[1]) << 8) | (static_cast<U32>(p[2]) << 16) |
          (static_cast<U32>(p[3]) << 24);
}
U16 readU16(const U8* p) {
   return static_cast<U16>(p[0] | (p[1] << 8));
}
constexpr U16 kFormatPcm = 1;
constexpr U16 kFormatExtensible = 0xFFFE;
constexpr size_t kChunkHeader = 8;
constexpr size_t kMinFmtSize = 16;
} // namespace

bool sfxReadWav(const U8* bytes, size_t size, SFXSoundData* out, std::string* error) {
   auto fail = [&](const char* why) {
      *error = std::string("WAV: ") + why;
      return false;
   };
   if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
      return fail("not a RIFF WAVE file");
   // The RIFF size may be wrong in files cut short or written by careless tools; the chunks say
   // what is there, within the bytes we have.
   size_t pos = 12;
   bool haveFormat = false;
   U16 channels = 0, bits = 0;
   U32 rate = 0;
   while (size - pos >= kChunkHeader) {
      const U8* id = bytes + pos;
      size_t chunkSize = readU32(bytes + pos + 4);
      pos += kChunkHeader;
      size_t left = size - pos;
      if (std::memcmp(id, "fmt ", 4) == 0) {
         if (chunkSize < kMinFmtSize || chunkSize > left)
            return fail("the format chunk is cut short");
         const U8* f = bytes + pos;
         U16 format = readU16(f);
         channels = readU16(f + 2);
         rate = readU32(f + 4);
         bits = readU16(f + 14);
         if (format == kFormatExtensible && chunkSize >= 40)
            format = readU16(f + 24);   // the sub-format GUID begins with the format code
         if (format != kFormatPcm)
            return fail("only PCM samples are supported");
         if (channels != 1 && channels != 2)
            return fail("only one or two channels are supported");
         if (bits != 8 && bits != 16)
            return fail("only 8 or 16 bits per sample are supported");
         if (rate == 0 || rate > SFXMaxSampleRate)
            return fail("the sample rate is out of range");
         haveFormat = true;
      } else if (std::memcmp(id, "data", 4) == 0) {
         if (!haveFormat)
            return fail("the data chunk comes before the format chunk");
         const size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
         size_t take = chunkSize <= left ? chunkSize : left;   // a cut file keeps what it has
         take -= take % frameBytes;
         if (take > SFXMaxSoundBytes)
            return fail("the sound is too large");
         out->channels = channels;
         out->sampleRate = rate;
         out->bitsPerSample = bits;
         out->samples.assign(bytes + pos, bytes + pos + take);
         return true;
      }
      if (chunkSize > left)
         break;
      pos += chunkSize + (chunkSize & 1);
      if (pos > size)
         break;
   }
   return fail(haveFormat ? "no data chunk" : "no format chunk");
}

bool sfxReadSound(const U8* bytes, size_t size, SFXSoundData* out, std::string* error) {
   if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
      return sfxReadOgg(bytes, size, out, error);
   if (size >= 4 && std::memcmp(bytes, "RIFF", 4) == 0)
      return sfxReadWav(bytes, size, out, error);
   *error = "not a WAV or Ogg Vorbis file";
   return false;
}
