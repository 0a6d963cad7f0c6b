// The sound threads of a shape: the server says which profile each of the four threads plays;
// each client plays it from the shape's place through the sound system.
#include "T3D/shapeBase.h"

#include "console/console.h"
#include "sfx/sfxProfile.h"
#include "sfx/sfxSource.h"
#include "sfx/sfxSystem.h"
#include "sim/sim.h"

// Brings a thread's source in line with its play flag and profile id. The old source is dropped
// first, so a stopped thread falls silent and a playing one starts afresh; each early return after
// that leaves the thread without a source.
void ShapeBase::updateAudioState(U32 slot) {
   if (slot >= MaxSoundThreads || !isClientObject())
      return;
   Sound& st = mSoundThread[slot];
   st.source.reset();
   if (!st.play)
      return;
   SFXSystem* sys = SFXSystem::getSingleton();
   if (!sys)
      return;
   // The cast yields null both for an id that names nothing and for an object of another class.
   SFXProfile* profile = dynamic_cast<SFXProfile*>(Sim::findObject(st.profile));
   if (!profile) {
      Con::errorf("%s: sound thread %u names %u, which is no sound profile", getClassName(), slot, st.profile);
      return;
   }
   st.source = sys->createSource(profile);
   if (!st.source)
      return;
   // Placed before it plays, so the sound does not start from elsewhere.
   st.source->setTransform(getRenderTransform());
   st.source->play();
}

void ShapeBase::updateAudioPos() {
   if (isRemoved())
      return;
   for (Sound& st : mSoundThread)
      if (st.source)
         st.source->setTransform(getRenderTransform());
}

// Drops the sources but keeps each thread's play flag and profile, so updateAudioState can start
// them again.
void ShapeBase::stopAllAudio() {
   for (Sound& st : mSoundThread)
      st.source.reset();
}

ConsoleMethod(ShapeBase, playAudio, bool, 4, 4, "(int slot, SFXProfile profile)") {
   S32 slot = std::atoi(argv[2]);
   SFXProfile* profile = nullptr;
   // Checked while still signed: cast to U32 first, -1 would become 4294967295.
   if (slot < 0 || slot >= ShapeBase::MaxSoundThreads) {
      Con::errorf("playAudio: sound slot %s is out of range 0..%d", argv[2], ShapeBase::MaxSoundThreads - 1);
      return false;
   }
   if (!Sim::findObject(argv[3], profile)) {
      Con::errorf("playAudio: \"%s\" is no sound profile", argv[3]);
      return false;
   }
   return object->playAudio(static_cast<U32>(slot), profile->getId());
}

ConsoleMethod(ShapeBase, stopAudio, bool, 3, 3, "(int slot)") {
   S32 slot = std::atoi(argv[2]);
   if (slot < 0 || slot >= ShapeBase::MaxSoundThreads) {
      Con::errorf("stopAudio: sound slot %s is out of range 0..%d", argv[2], ShapeBase::MaxSoundThreads - 1);
      return false;
   }
   return object->stopAudio(static_cast<U32>(slot));
}
