// SFXDescription and SFXProfile: the datablocks that say how a sound plays (volume, pitch,
// looping, 2D or 3D, distances) and which file it plays. Both travel to clients; a client loads
// the file when the sound first plays there. A file that is missing or cannot be read is a
// console error at that moment and the sound stays silent.
//   datablock SFXDescription(AudioClose3d) { volume = 1; is3D = true; referenceDistance = 2; maxDistance = 40; };
//   datablock SFXProfile(HumSound) { filename = "demo/sounds/hum.wav"; description = AudioClose3d; };
#pragma once

#include "sim/simDataBlock.h"

#include <memory>

class SFXBuffer;

class SFXDescription : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   F32 volume = 1.0f;
   F32 pitch = 1.0f;
   bool isLooping = false;
   bool is3D = false;
   F32 referenceDistance = 1.0f;
   F32 maxDistance = 100.0f;

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   static void initPersistFields();
   DECLARE_CONOBJECT(SFXDescription);

private:
   // Values OpenAL would refuse become the nearest it takes, with a console error.
   void validate();
};

class SFXProfile : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   StringTableEntry filename = nullptr;
   StringTableEntry descriptionName = nullptr;   // the "description" field: a name or an id
   bool preloadSound = false;                     // the "preload" field: load at preload time

   bool preload(bool server, std::string& errorStr) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // The description this profile names (nullptr when none is found: defaults are used).
   SFXDescription* getDescription() const;
   // The loaded sound; loads it on first use (nullptr after a console error).
   std::shared_ptr<SFXBuffer> getBuffer();

   static void initPersistFields();
   DECLARE_CONOBJECT(SFXProfile);

private:
   std::shared_ptr<SFXBuffer> mBuffer;
   bool mLoadFailed = false;   // reported once; a changed filename tries again
   StringTableEntry mLoadedName = nullptr;
};
