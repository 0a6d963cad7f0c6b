// Sound files through the readers the sound system loads them with (WAV and Ogg Vorbis, chosen
// by signature). Any bytes give whole frames of one or two channels at a sane rate within the
// size limit, or a refusal with a reason.
#include "sfx/sfxSoundData.h"

#include "fuzz/fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   SFXSoundData sound;
   std::string error;
   if (!sfxReadSound(data, size, &sound, &error)) {
      fuzz::check(!error.empty(), "soundFile", "a refusal without a reason");
      return 0;
   }
   fuzz::check(sound.channels == 1 || sound.channels == 2, "soundFile", "channel count");
   fuzz::check(sound.bitsPerSample == 8 || sound.bitsPerSample == 16, "soundFile", "sample size");
   fuzz::check(sound.sampleRate > 0 && sound.sampleRate <= SFXMaxSampleRate, "soundFile", "sample rate");
   fuzz::check(sound.samples.size() % sound.getFrameBytes() == 0, "soundFile", "a partial frame");
   fuzz::check(sound.samples.size() <= SFXMaxSoundBytes, "soundFile", "size limit");
   return 0;
}
