// WaterBlock: a box of liquid. Its object box runs from 0 to 1 on every axis, so its position is
// its lowest corner and its scale its size; the top face is the surface. Players and items in it
// float by its density against their own and are slowed by its viscosity. Both sides keep one
// (the ghost has the same box and settings), so a client predicts its player in liquid as the
// server runs it.
//   new WaterBlock(Pond) { position = "10 10 -2"; scale = "20 20 2"; density = 1; viscosity = 5; };
#pragma once

#include "scene/sceneObject.h"

class WaterBlock : public SceneObject {
   typedef SceneObject Parent;

public:
   enum WaterMasks : U32 {
      InitMask = 1u << 0,
      TransformMask = 1u << 1,
      SettingsMask = 1u << 2,
   };

   WaterBlock();

   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   // The share (0..1) of `box`'s height under the surface, where the two overlap.
   F32 getCoverage(const Box3F& box) const;
   F32 getSurfaceHeight() const { return getWorldBox().maxExtents.z; }

   F32 density = 1.0f;
   F32 viscosity = 1.0f;
   StringTableEntry liquidType = nullptr;

   static void initPersistFields();
   DECLARE_CONOBJECT(WaterBlock);

protected:
   void onTransformChanged() override;
   void onStaticModified(const char* slotName, const char* newValue) override;
};
