// Physics joints: a PhysXJoint links two physics actors, found by their actorID (-1: the world),
// with a joint of the SDK whose kind and limits come from its datablock: a ball joint with swing
// and twist limits (PhysXSphericalJointData) or a hinge with a low and a high limit
// (PhysXRevoluteJointData). startPhysX() connects every joint of both worlds. Limits are in units
// of pi radians. A breakable joint breaks above its force or torque; releasing an actor releases
// its joints with it.
//   datablock PhysXRevoluteJointData(DoorHinge) { pxJointAxis = "0 0 1"; pxLowLimit = -0.5; pxHighLimit = 0.5; };
//   new PhysXJoint(Hinge) { dataBlock = DoorHinge; Actor0 = 7; Actor1 = -1; GlobalAnchor = "3 0 1"; };
//   startPhysX();
#pragma once

#include "sim/netObject.h"
#include "sim/simDataBlock.h"
#include "sim/simObjectPtr.h"

class NxJoint;
class PhysXActor;

class PhysXJointData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   enum Kind : S32 {
      Spherical = 0,
      Revolute = 1,
      Prismatic = 2,
      Cylindrical = 3,
      Fixed = 4,
      Distance = 5,
      PointInPlane = 6,
      PointOnLine = 7,
      Pulley = 8,
   };
   static const char* kindName(S32 kind);

   PhysXJointData() : kind(Fixed) {}

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   S32 kind;   // set by each class, not a field
   bool pxBreakable = false;
   F32 pxMaxForce = 2000.0f;
   F32 pxMaxTorque = 100.0f;
   Point3F pxJointAxis{0.0f, 0.0f, 0.0f};

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXJointData);
};

class PhysXSphericalJointData : public PhysXJointData {
   typedef PhysXJointData Parent;

public:
   PhysXSphericalJointData() { kind = Spherical; }
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 pxSwingLimit = 0.3f;
   F32 pxTwistLowSetting = -0.05f;
   F32 pxTwistHighSetting = 0.05f;

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXSphericalJointData);
};

class PhysXRevoluteJointData : public PhysXJointData {
   typedef PhysXJointData Parent;

public:
   PhysXRevoluteJointData() { kind = Revolute; }
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 pxLowLimit = -0.3f;
   F32 pxHighLimit = 0.3f;

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXRevoluteJointData);
};

class PhysXJoint : public NetObject {
   typedef NetObject Parent;

public:
   enum PhysXJointMasks : U32 {
      JointDataBlockMask = 1u << 0,
      JointActorsMask = 1u << 1,
   };

   PhysXJoint();
   ~PhysXJoint() override;

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   virtual bool onNewDataBlock(PhysXJointData* dptr);
   bool setDataBlock(PhysXJointData* dptr);
   PhysXJointData* getDataBlock() const;

   // Finds the two actors and makes the SDK joint in the world of its side (releasing the one a
   // connect before made); true when the joint is in the scene.
   bool connect();
   // The world released the SDK joint (its actor went, or the world itself).
   void jointReleased() { mJoint = nullptr; }

   NxJoint* getJoint() const { return mJoint; }
   PhysXActor* getActor(U32 i) const;
   bool isClientSimulated() const { return mClientSimulates; }

   S32 actor0 = -1;
   S32 actor1 = -1;
   StringTableEntry actor0Node;
   StringTableEntry actor1Node;
   Point3F localAnchor0{0, 0, 0};
   Point3F localAnchor1{0, 0, 0};
   Point3F globalAnchor{0, 0, 0};
   Point3F globalAxis{1, 0, 0};
   bool jointNow = false;
   F32 minDistance = 1.0f;
   F32 maxDistance = 2.0f;
   bool enableMinDistance = true;
   bool enableMaxDistance = true;
   bool enableSpring = false;

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXJoint);

private:
   void findActors();
   void releaseJoint();

   SimObjectPtr<SimDataBlock> mDataBlock;
   SimObjectPtr<PhysXActor> mActors[2];
   NxJoint* mJoint = nullptr;
   bool mClientSimulates = false;
};
