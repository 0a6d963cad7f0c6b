// PhysXMaterialData: a physics material as scripts declare it (how a surface bounces and grips),
// turned by each physics world into a material of its scene. Game datablocks name one in their
// `materialBlock` field; shapes made for their objects carry the scene's index of it.
//   datablock PhysXMaterialData(pxRubber) { pxRestitution = 0.8; pxStaticFriction = 0.9; pxDynamicFriction = 0.8; };
//   datablock PhysXActorData(BallData) { ...; materialBlock = pxRubber; };
#pragma once

#include "sim/simDataBlock.h"

class GameBaseData;

class PhysXMaterialData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   F32 pxRestitution = 0.0f;
   F32 pxStaticFriction = 0.1f;
   F32 pxDynamicFriction = 0.95f;

   // Makes the material in the world of that side, or refreshes the one it made there before;
   // false when that side has no world.
   bool createMaterial(bool isServer);
   // The scene's index of the material on that side; 0 (the default material) before it is made.
   U32 getMaterialIndex(bool isServer) const { return mMaterialIndex[isServer ? 0 : 1]; }

   // The server's index travels to clients, which start from it.
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXMaterialData);

private:
   // One index per side: the server's and the client's worlds are two scenes, each numbering its
   // own materials.
   U32 mMaterialIndex[2] = {0, 0};
};
