// SFXSource: one playing voice of the sound system: a profile's sound with the description's
// volume, pitch, looping and distances, placed in the world when the description is 3D (2D sounds
// play at the listener). Owned by whoever made it; after the sound system is gone it is silent
// and every call does nothing.
#pragma once

#include "math/mMatrix.h"

#include <memory>

class SFXBuffer;
class SFXProfile;

class SFXSource {
public:
   enum Status { Stopped, Playing, Paused };

   ~SFXSource();
   SFXSource(const SFXSource&) = delete;
   SFXSource& operator=(const SFXSource&) = delete;

   void play();
   void stop();
   void pause();
   // What OpenAL says the voice is doing now.
   Status getStatus() const;
   bool isPlaying() const { return getStatus() == Playing; }

   void setTransform(const MatrixF& mat);
   const MatrixF& getTransform() const { return mTransform; }
   void setVelocity(const Point3F& vel);
   void setVolume(F32 volume);

   bool is3D() const { return mIs3D; }
   SFXProfile* getProfile() const { return mProfile; }
   // The OpenAL source name (0 once the system is gone); tests ask OpenAL about it.
   U32 getALSource() const { return mSource; }

private:
   friend class SFXSystem;
   SFXSource(SFXProfile* profile, std::shared_ptr<SFXBuffer> buffer);
   void release();

   SFXProfile* mProfile;
   std::shared_ptr<SFXBuffer> mBuffer;
   U32 mSource = 0;
   bool mIs3D = false;
   MatrixF mTransform;
};

// One loaded sound in OpenAL, shared by the sources that play it.
class SFXBuffer {
public:
   ~SFXBuffer();
   SFXBuffer(const SFXBuffer&) = delete;
   SFXBuffer& operator=(const SFXBuffer&) = delete;
   U32 getALBuffer() const { return mBuffer; }
   F32 getDuration() const { return mDuration; }
   U32 getChannels() const { return mChannels; }

private:
   friend class SFXSystem;
   friend class SFXProfile;
   SFXBuffer() = default;
   void release();
   U32 mBuffer = 0;
   F32 mDuration = 0.0f;
   U32 mChannels = 0;
};
