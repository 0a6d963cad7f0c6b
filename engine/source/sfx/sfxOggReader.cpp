// Ogg Vorbis through libvorbisfile, read from memory with our own callbacks (no FILE*, no seeking
// outside the bytes given).
#include "sfx/sfxSoundData.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace {
struct MemoryReader {
   const U8* bytes;
   size_t size;
   size_t pos = 0;
};

size_t memRead(void* dst, size_t size, size_t count, void* source) {
   auto* r = static_cast<MemoryReader*>(source);
   if (size == 0)
      return 0;
   // Like fread, this counts whole items: with 10 bytes left and items of 4, a request for 5
   // yields 2 items and moves pos by 8. At the end it yields 0.
   size_t want = std::min(count, (r->size - r->pos) / size);
   std::memcpy(dst, r->bytes + r->pos, want * size);
   r->pos += want * size;
   return want;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
   auto* r = static_cast<MemoryReader*>(source);
   ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->pos)
                                                                  : static_cast<ogg_int64_t>(r->size);
   ogg_int64_t to = base + offset;
   // A target outside the bytes is refused with pos unchanged. Landing exactly on size is allowed.
   // Keeping pos at or below size is what stops the subtraction in memRead from wrapping.
   if (to < 0 || to > static_cast<ogg_int64_t>(r->size))
      return -1;
   r->pos = static_cast<size_t>(to);
   return 0;
}

long memTell(void* source) {
   return static_cast<long>(static_cast<MemoryReader*>(source)->pos);
}

// A stream that only ever reports holes would keep us reading nothing for ever.
constexpr int kMaxHoles = 64;
} // namespace

bool sfxReadOgg(const U8* bytes, size_t size, SFXSoundData* out, std::string* error) {
   MemoryReader reader{bytes, size};
   // There is no close callback because the bytes belong to the caller.
   ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
   OggVorbis_File vf;
   if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) {
      *error = "Ogg: not an Ogg Vorbis stream";
      return false;
   }
   // Declared only after a successful open, so every later return, error or not, clears the
   // decoder state.
   struct Closer {
      OggVorbis_File* f;
      ~Closer() { ov_clear(f); }
   } closer{&vf};
   vorbis_info* info = ov_info(&vf, -1);
   if (!info || (info->channels != 1 && info->channels != 2)) {
      *error = "Ogg: only one or two channels are supported";
      return false;
   }
   if (info->rate <= 0 || info->rate > static_cast<long>(SFXMaxSampleRate)) {
      *error = "Ogg: the sample rate is out of range";
      return false;
   }
   const U32 channels = static_cast<U32>(info->channels);
   const U32 rate = static_cast<U32>(info->rate);
   std::vector<U8> samples;
   char chunk[16384];
   int section = 0;
   int holes = 0;
   for (;;) {
      // Asks for little-endian, 2-byte, signed samples, the layout reported in out below. The
      // result is a byte count, 0 at the end of the stream, or a negative code.
      long got = ov_read(&vf, chunk, sizeof(chunk), 0, 2, 1, &section);
      if (got == 0)
         break;
      if (got == OV_HOLE) {
         // The count covers the whole stream and is not reset by good data: 64 holes are skipped
         // and the 65th fails the read.
         if (++holes > kMaxHoles) {
            *error = "Ogg: the stream is damaged";
            return false;
         }
         continue;
      }
      if (got < 0) {
         *error = "Ogg: the stream is damaged";
         return false;
      }
      // Chained streams may change their layout; we keep one layout for the whole sound.
      vorbis_info* now = ov_info(&vf, section);
      if (!now || static_cast<U32>(now->channels) != channels || now->rate != info->rate) {
         *error = "Ogg: the stream changes its channels or rate";
         return false;
      }
      // Tested before the insert, so the buffer never grows past the limit.
      if (samples.size() + static_cast<size_t>(got) > SFXMaxSoundBytes) {
         *error = "Ogg: the sound is too large";
         return false;
      }
      samples.insert(samples.end(), chunk, chunk + got);
   }
   const size_t frameBytes = channels * 2;
   // Drops a trailing partial frame: in stereo a frame is 4 bytes, so 10 bytes would become 8.
   samples.resize(samples.size() - samples.size() % frameBytes);
   // The output is filled only here, so a failed read leaves the caller's data untouched.
   out->channels = channels;
   out->sampleRate = rate;
   out->bitsPerSample = 16;
   out->samples = std::move(samples);
   return true;
}
