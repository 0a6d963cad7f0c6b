// SFXSystem: the game's sound on OpenAL Soft. One instance at most, made at start-up and gone at
// shutdown. It opens the named output device (the system's default when the name is empty) and,
// when none opens or the name is "loopback", OpenAL Soft's loopback device, which mixes into
// memory that we render and drop each frame: sound then runs on time with no sound card.
// The listener (where the game is heard from) is set by the client each frame from the control
// camera; a camera with an ear offset puts an ear position beside it.
//   SFXSystem::init("");
//   std::unique_ptr<SFXSource> s = SFXSystem::getSingleton()->createSource(profile);
//   s->setTransform(shape->getRenderTransform());
//   s->play();
//   SFXSystem::getSingleton()->update(elapsedMs);   // once a frame
#pragma once

#include "math/mMatrix.h"

#include <memory>
#include <string>
#include <vector>

class SFXBuffer;
class SFXProfile;
class SFXSource;

class SFXSystem {
public:
   static constexpr U32 LoopbackRate = 44100;

   // Makes the instance (a second call keeps the first); false when not even the loopback
   // device opens, which leaves the game silent but running.
   static bool init(const char* deviceName);
   static void destroy();
   static SFXSystem* getSingleton() { return smSingleton; }

   ~SFXSystem();
   SFXSystem(const SFXSystem&) = delete;
   SFXSystem& operator=(const SFXSystem&) = delete;

   bool isLoopback() const { return mLoopback; }
   const std::string& getDeviceName() const { return mDeviceName; }

   // ---- listener ----
   void setListenerTransform(const MatrixF& mat);
   const MatrixF& getListenerTransform() const { return mListenerTransform; }
   void setListenerVelocity(const Point3F& vel);
   const Point3F& getListenerVelocity() const { return mListenerVelocity; }
   // Written by the camera ear only; (0, 0, 0) means "no ear: hear from the camera".
   void setEarPosition(const Point3F& pos) { mEarPosition = pos; }
   const Point3F& getEarPosition() const { return mEarPosition; }

   // ---- sources ----
   // A source for the profile's sound, stopped; nullptr (with a console error) when the profile's
   // file cannot be loaded. The caller owns it; it falls silent if the system goes first.
   std::unique_ptr<SFXSource> createSource(SFXProfile* profile);
   // Plays a sound once at `transform` (2D sounds ignore it); the system keeps it until it ends.
   bool playOnce(SFXProfile* profile, const MatrixF* transform);
   U32 getPlayOnceCount() const { return static_cast<U32>(mPlayOnce.size()); }
   U32 getSourceCount() const { return static_cast<U32>(mSources.size()); }

   // Once a frame: the loopback device mixes the time that passed; finished play-once sources go.
   void update(U32 elapsedMs);

private:
   friend class SFXSource;
   friend class SFXBuffer;
   friend class SFXProfile;
   SFXSystem() = default;
   bool open(const char* deviceName);
   void applyListener();

   static SFXSystem* smSingleton;
   struct Device;
   std::unique_ptr<Device> mDevice;
   bool mLoopback = false;
   std::string mDeviceName;
   MatrixF mListenerTransform;
   Point3F mListenerVelocity;
   Point3F mEarPosition;
   std::vector<SFXSource*> mSources;   // every live source (they unlink themselves)
   std::vector<SFXBuffer*> mBuffers;   // every live buffer
   std::vector<std::unique_ptr<SFXSource>> mPlayOnce;
   std::vector<S16> mMixScratch;
};
