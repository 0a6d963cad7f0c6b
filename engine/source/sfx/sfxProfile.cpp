/*
 * Implements the two sound datablocks: their script fields, their network form and the loading of
 * a sound file into OpenAL. A profile refers to its description by name or id and looks it up on
 * each request, so the two may arrive in any order. getBuffer is the one way to the loaded sound:
 * it caches the result, remembers a failure for the current filename, and registers each new
 * buffer with the sound system, which empties it on shutdown.
 */
#include "sfx/sfxProfile.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "sfx/sfxSoundData.h"
#include "sfx/sfxSource.h"
#include "sfx/sfxSystem.h"
#include "sim/sim.h"

#include <AL/al.h>

#include <cmath>
#include <fstream>

IMPLEMENT_CONOBJECT(SFXDescription);
IMPLEMENT_CONOBJECT(SFXProfile);

// ---- SFXDescription -----------------------------------------------------------------------------

bool SFXDescription::onAdd() {
   if (!Parent::onAdd())
      return false;
   validate();
   return true;
}

void SFXDescription::validate() {
   auto fix = [this](F32& v, F32 lo, F32 def, const char* field) {
      // The finite test is needed because NaN compares false with everything. A finite value that
      // is too low becomes the limit, a non-finite one the default: pitch 0 turns into 0.01, pitch
      // NaN into 1. There is no upper limit.
      if (!std::isfinite(v) || v < lo) {
         Con::errorf("SFXDescription %s: %s %g is out of range; using %g", getName() ? getName() : "", field, v,
                     std::isfinite(v) ? lo : def);
         v = std::isfinite(v) ? lo : def;
      }
   };
   fix(volume, 0.0f, 1.0f, "volume");
   fix(pitch, 0.01f, 1.0f, "pitch");
   fix(referenceDistance, 0.0f, 1.0f, "referenceDistance");
   fix(maxDistance, 0.0f, 100.0f, "maxDistance");
}

void SFXDescription::packData(BitStream* s) {
   Parent::packData(s);
   s->writeF32(volume);
   s->writeF32(pitch);
   s->writeFlag(isLooping);
   s->writeFlag(is3D);
   s->writeF32(referenceDistance);
   s->writeF32(maxDistance);
}

// Reads in the exact order packData writes. The values are checked again here because they come
// from the stream and not from script fields.
void SFXDescription::unpackData(BitStream* s) {
   Parent::unpackData(s);
   volume = s->readF32();
   pitch = s->readF32();
   isLooping = s->readFlag();
   is3D = s->readFlag();
   referenceDistance = s->readF32();
   maxDistance = s->readF32();
   validate();
}

void SFXDescription::initPersistFields() {
   Parent::initPersistFields();
   addField("volume", TypeF32, Offset(volume, SFXDescription));
   addField("pitch", TypeF32, Offset(pitch, SFXDescription));
   addField("isLooping", TypeBool, Offset(isLooping, SFXDescription));
   addField("is3D", TypeBool, Offset(is3D, SFXDescription));
   addField("referenceDistance", TypeF32, Offset(referenceDistance, SFXDescription));
   addField("maxDistance", TypeF32, Offset(maxDistance, SFXDescription));
}

// ---- SFXProfile ---------------------------------------------------------------------------------

bool SFXProfile::preload(bool server, std::string& errorStr) {
   if (!Parent::preload(server, errorStr))
      return false;
   // A missing file does not refuse the datablock (a client would drop its connection for a
   // sound); it is reported when loaded.
   if (preloadSound && !server)
      getBuffer();
   return true;
}

SFXDescription* SFXProfile::getDescription() const {
   if (!descriptionName || !*descriptionName)
      return nullptr;
   SFXDescription* d = nullptr;
   Sim::findObject(descriptionName, d);
   return d;
}

void SFXProfile::packData(BitStream* s) {
   Parent::packData(s);
   s->writeString(filename ? filename : "");
   // By id: a client's copies of datablocks have ids but no names.
   SFXDescription* d = getDescription();
   // A description whose id lies outside the datablock range is sent as absent, and the receiving
   // side then plays the sound with default settings.
   if (s->writeFlag(d && d->getId() >= DataBlockObjectIdFirst && d->getId() <= DataBlockObjectIdLast))
      s->writeRangedU32(d->getId(), DataBlockObjectIdFirst, DataBlockObjectIdLast);
   s->writeFlag(preloadSound);
}

void SFXProfile::unpackData(BitStream* s) {
   Parent::unpackData(s);
   filename = StringTable->insert(s->readString(), true);
   // The name is cleared first, so an update without a description also removes an earlier one. A
   // received id is stored as decimal text, which getDescription looks up just like a name.
   descriptionName = nullptr;
   if (s->readFlag())
      descriptionName = StringTable->insert(std::to_string(s->readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast)), false);
   preloadSound = s->readFlag();
}

std::shared_ptr<SFXBuffer> SFXProfile::getBuffer() {
   // Having no sound system is not recorded as a failure, so a later call can still load the file.
   SFXSystem* sys = SFXSystem::getSingleton();
   if (!sys)
      return nullptr;
   // A buffer from a sound system that has since gone is empty: load again.
   if (mBuffer && mBuffer->getALBuffer() && mLoadedName == filename)
      return mBuffer;
   // A file that failed under this name is not tried again, which keeps a repeatedly played sound
   // from reading the disk and logging an error each time.
   if (mLoadFailed && mLoadedName == filename)
      return nullptr;
   mBuffer.reset();
   mLoadedName = filename;
   // Failure is assumed up front so that every early return below leaves it recorded; only the
   // full success at the end clears it. Sources still playing the previous buffer keep it alive
   // through their own shared pointers.
   mLoadFailed = true;
   const char* name = getName() ? getName() : "";
   if (!filename || !*filename) {
      Con::errorf("SFXProfile %s: no sound file given", name);
      return nullptr;
   }
   std::ifstream in(filename, std::ios::binary);
   if (!in) {
      Con::errorf("SFXProfile %s: cannot open sound file \"%s\"", name, filename);
      return nullptr;
   }
   in.seekg(0, std::ios::end);
   std::streamoff size = in.tellg();
   in.seekg(0, std::ios::beg);
   // tellg gives -1 when the size cannot be found, so that case is refused here as well, before
   // any memory is reserved.
   if (size < 0 || static_cast<U64>(size) > SFXMaxSoundBytes) {
      Con::errorf("SFXProfile %s: sound file \"%s\" is too large", name, filename);
      return nullptr;
   }
   std::vector<U8> bytes(static_cast<size_t>(size));
   // An empty file skips the read and is left for sfxReadSound to judge.
   if (size && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
      Con::errorf("SFXProfile %s: cannot read sound file \"%s\"", name, filename);
      return nullptr;
   }
   SFXSoundData data;
   std::string error;
   if (!sfxReadSound(bytes.data(), bytes.size(), &data, &error)) {
      Con::errorf("SFXProfile %s: \"%s\": %s", name, filename, error.c_str());
      return nullptr;
   }
   ALenum format = data.channels == 1 ? (data.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                      : (data.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
   // Clears any error left by earlier calls, which would otherwise be taken for a failure of
   // alGenBuffers.
   alGetError();
   ALuint albuf = 0;
   alGenBuffers(1, &albuf);
   if (alGetError() != AL_NO_ERROR) {
      Con::errorf("SFXProfile %s: OpenAL has no room for \"%s\"", name, filename);
      return nullptr;
   }
   // OpenAL copies the samples, so the decoded data can go when this function returns.
   alBufferData(albuf, format, data.samples.data(), static_cast<ALsizei>(data.samples.size()),
                static_cast<ALsizei>(data.sampleRate));
   if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &albuf);
      Con::errorf("SFXProfile %s: OpenAL refused the samples of \"%s\"", name, filename);
      return nullptr;
   }
   std::shared_ptr<SFXBuffer> buf(new SFXBuffer());
   buf->mBuffer = albuf;
   buf->mDuration = data.getDuration();
   buf->mChannels = data.channels;
   // The system keeps a plain pointer, not a share: the buffer's destructor takes it off the list,
   // and the system's own destructor empties the buffers still listed.
   sys->mBuffers.push_back(buf.get());
   mBuffer = buf;
   mLoadFailed = false;
   return mBuffer;
}

void SFXProfile::initPersistFields() {
   Parent::initPersistFields();
   addField("filename", TypeFilename, Offset(filename, SFXProfile));
   addField("description", TypeString, Offset(descriptionName, SFXProfile));
   addField("preload", TypeBool, Offset(preloadSound, SFXProfile));
}
