/*
 * Wraps OpenAL sources and buffers so that their names are freed exactly once, whichever goes
 * first, the object or the sound system. A name of 0 means there is nothing to control: the calls
 * then skip OpenAL, and the destructors leave the system's lists alone. SFXSystem creates the
 * sources and lists them; a source shares its buffer with the profile.
 */
#include "sfx/sfxSource.h"

#include "sfx/sfxProfile.h"
#include "sfx/sfxSystem.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

SFXSource::SFXSource(SFXProfile* profile, std::shared_ptr<SFXBuffer> buffer)
   : mProfile(profile), mBuffer(std::move(buffer)) {
   alGetError();
   ALuint name = 0;
   alGenSources(1, &name);
   // On failure mSource stays 0, which createSource checks before it lists the voice.
   if (alGetError() != AL_NO_ERROR)
      return;
   mSource = name;
   // Supplies the field defaults when the profile's description cannot be found.
   SFXDescription defaults;
   const SFXDescription* d = profile->getDescription();
   if (!d)
      d = &defaults;
   // A stereo sound is never placed by OpenAL; only mono sounds are heard from a point.
   mIs3D = d->is3D && mBuffer->getChannels() == 1;
   alSourcei(mSource, AL_BUFFER, static_cast<ALint>(mBuffer->getALBuffer()));
   alSourcef(mSource, AL_GAIN, d->volume);
   alSourcef(mSource, AL_PITCH, d->pitch);
   alSourcei(mSource, AL_LOOPING, d->isLooping ? AL_TRUE : AL_FALSE);
   alSourcef(mSource, AL_REFERENCE_DISTANCE, d->referenceDistance);
   alSourcef(mSource, AL_MAX_DISTANCE, d->maxDistance);
   if (mIs3D) {
      alSourcei(mSource, AL_SOURCE_RELATIVE, AL_FALSE);
   } else {
      // A position of zero relative to the listener keeps the sound at the listener wherever it
      // moves.
      alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
   }
}

SFXSource::~SFXSource() {
   if (!mSource)
      return;
   if (SFXSystem* sys = SFXSystem::getSingleton())
      std::erase(sys->mSources, this);
   release();
}

void SFXSource::release() {
   if (mSource) {
      ALuint name = mSource;
      alSourceStop(name);
      alDeleteSources(1, &name);
      mSource = 0;
   }
   // The buffer is let go only after the source is deleted, since OpenAL refuses to delete a
   // buffer still attached to a source.
   mBuffer.reset();
}

void SFXSource::play() {
   if (mSource)
      alSourcePlay(mSource);
}

void SFXSource::stop() {
   if (mSource)
      alSourceStop(mSource);
}

void SFXSource::pause() {
   if (mSource)
      alSourcePause(mSource);
}

SFXSource::Status SFXSource::getStatus() const {
   if (!mSource)
      return Stopped;
   ALint state = AL_STOPPED;
   alGetSourcei(mSource, AL_SOURCE_STATE, &state);
   // A voice that was never started also counts as Stopped, so playOnce must start it before the
   // system's update looks for finished voices.
   return state == AL_PLAYING ? Playing : state == AL_PAUSED ? Paused : Stopped;
}

void SFXSource::setTransform(const MatrixF& mat) {
   // Stored even for 2D or silent voices, so getTransform returns what was last set although
   // OpenAL is not told.
   mTransform = mat;
   if (!mSource || !mIs3D)
      return;
   Point3F p = mat.getPosition();
   if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return;
   Point3F f = mat.getForwardVector();
   alSource3f(mSource, AL_POSITION, p.x, p.y, p.z);
   alSource3f(mSource, AL_DIRECTION, f.x, f.y, f.z);
}

void SFXSource::setVelocity(const Point3F& vel) {
   if (mSource && mIs3D && std::isfinite(vel.x) && std::isfinite(vel.y) && std::isfinite(vel.z))
      alSource3f(mSource, AL_VELOCITY, vel.x, vel.y, vel.z);
}

void SFXSource::setVolume(F32 volume) {
   if (mSource && std::isfinite(volume))
      alSourcef(mSource, AL_GAIN, std::max(0.0f, volume));
}

SFXBuffer::~SFXBuffer() {
   if (!mBuffer)
      return;
   if (SFXSystem* sys = SFXSystem::getSingleton())
      std::erase(sys->mBuffers, this);
   release();
}

void SFXBuffer::release() {
   if (mBuffer) {
      ALuint name = mBuffer;
      alDeleteBuffers(1, &name);
      // The zero also tells SFXProfile::getBuffer that its cached buffer is empty and must be
      // loaded again.
      mBuffer = 0;
   }
}
