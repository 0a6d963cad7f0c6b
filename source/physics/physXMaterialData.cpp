/*
 * Describes a surface by its restitution and frictions and registers it as a material in the
 * physics world of either side. Slot 0 of mMaterialIndex holds the server world's number and slot
 * 1 the client world's. packData sends the server's number and unpackData stores it in slot 1, so
 * createMaterial should run on the server before the datablock is sent if the client is to receive
 * that number.
 */
#include "source/physics/physXMaterialData.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "sdk/physics/nxPhysics.h"
#include "source/physics/physXWorld.h"

IMPLEMENT_CONOBJECT(PhysXMaterialData);

void PhysXMaterialData::initPersistFields() {
   Parent::initPersistFields();
   addGroup("PhysXMaterial");
   addField("pxRestitution", TypeF32, Offset(pxRestitution, PhysXMaterialData));
   addField("pxStaticFriction", TypeF32, Offset(pxStaticFriction, PhysXMaterialData));
   addField("pxDynamicFriction", TypeF32, Offset(pxDynamicFriction, PhysXMaterialData));
   endGroup("PhysXMaterial");
}

void PhysXMaterialData::packData(BitStream* stream) {
   Parent::packData(stream);
   stream->writeU32(mMaterialIndex[0]);
   stream->writeF32(pxRestitution);
   stream->writeF32(pxStaticFriction);
   stream->writeF32(pxDynamicFriction);
}

void PhysXMaterialData::unpackData(BitStream* stream) {
   Parent::unpackData(stream);
   mMaterialIndex[1] = stream->readU32();
   pxRestitution = stream->readF32();
   pxStaticFriction = stream->readF32();
   pxDynamicFriction = stream->readF32();
}

bool PhysXMaterialData::createMaterial(bool isServer) {
   PhysXWorld* world = PhysXWorld::getWorld(isServer);
   if (!world)
      return false;
   NxMaterialDesc desc;
   desc.dynamicFriction = pxDynamicFriction;
   desc.staticFriction = pxStaticFriction;
   desc.restitution = pxRestitution;
   desc.dynamicFrictionV = 0;
   desc.staticFrictionV = 0;
   desc.dirOfAnisotropy.set(1, 0, 0);
   desc.flags = 0;
   desc.frictionCombineMode = NX_CM_AVERAGE;
   desc.restitutionCombineMode = NX_CM_AVERAGE;
   // Zero means that no material has been made yet. For example, a client that received 3 updates
   // material 3 of its world, while one that received 0 creates a new material.
   U32& index = mMaterialIndex[isServer ? 0 : 1];
   // A scene numbers its materials in 16 bits; a larger index (from a peer) names none of them.
   if (index > 0xFFFF)
      index = 0;
   // checkValid() returns nonzero for bad values; they are reported, and the descriptor is still
   // handed to the world.
   if (desc.checkValid())
      Con::errorf("***PHYSX*** - material '%s': restitution must be 0..1 and frictions 0 or more",
                  getName() ? getName() : "");
   const U16 made = index == 0 ? world->createMaterial(desc) : world->updateMaterial(desc, static_cast<U16>(index));
   // Remembered so that a second call updates this material instead of adding another.
   index = made;
   return true;
}
