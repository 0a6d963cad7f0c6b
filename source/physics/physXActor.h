// PhysXActor: a shape whose motion comes from a rigid body in the physics world of its side. Its
// datablock, PhysXActorData, chooses the body's shape (a box the size of the object's box, a
// sphere or capsule of given size, hulls of the model's collision meshes, or a box at the
// object's origin), whether it is kinematic, its mass (`mass`) and material (`materialBlock`).
//
// On the server the body is simulated; each tick the object takes the body's pose and sends it
// (with the body's velocities) to the clients. A client in the server's process reads the
// server's body itself and interpolates towards it; a client on its own builds a body of its own
// in its world and places it where the server says. `actorID` numbers actors for joints.
//   datablock PhysXActorData(CrateData) { shapeFile = "shapes/crate.tshape"; pxShape = "box"; mass = 20; materialBlock = pxWood; };
//   new PhysXActor(Crate1) { dataBlock = CrateData; position = "0 0 5"; actorID = 1; };
#pragma once

#include "T3D/shapeBase.h"
#include "source/physics/physXWorld.h"

#include <memory>
#include <vector>

class NxActorDesc;
class NxConvexShapeDesc;

class PhysXActorData : public ShapeBaseData {
   typedef ShapeBaseData Parent;

public:
   enum Shape : S32 { Box = 0, Sphere = 1, Capsule = 2, TriMesh = 3, Other = 4 };

   S32 pxShape = Box;
   F32 pxRadius = 1.0f;
   F32 pxHeight = 1.0f;
   bool pxKinematicBody = false;

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXActorData);
};

class PhysXActor : public ShapeBase {
   typedef ShapeBase Parent;

public:
   enum PhysXActorMasks : U32 {
      ActorIdMask = 0x20000000,          // the record's handle and actorID
      ActorTransformMask = 0x40000000,   // the transform and the body's velocities
   };

   PhysXActor();
   ~PhysXActor() override;

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;

   // Builds the body in the world of its own side; see physXActor.cpp.
   bool createActor(bool isServer, bool force);
   // The body when the object has none yet and the world of isServer exists (a world that scans
   // the ghosts it finds); false otherwise.
   bool createActorIfMissing(bool isServer);
   // One convex shape per collision mesh of the model, pushed into the descriptor.
   void cookHulls(bool isServer, NxActorDesc& desc);
   // The node's translation (shape space, the object's scale not applied); false for no node.
   bool getNodePosition(const char* nodeName, Point3F& out) const;

   PhysXActorData* getActorData() const { return mActorData; }
   const PhysXActorRefPtr& getActorRef() const { return mActorRef; }
   bool isClientSimulated() const { return mClientSimulates; }
   // Set by the contact report when the body touches something.
   void setTouched(bool touched) { mTouched = touched; }
   bool isTouched() const { return mTouched; }

   S32 actorID = -1;

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXActor);

private:
   // The body's pose into the object (not sent back to the body).
   void takeBodyPose();
   // Places the body where the object is.
   void placeBody();
   // Whether this object's record is its own: a ghost in the server's process reads the
   // server's body and must never move it.
   bool ownsBody() const { return !isGhost() || mClientSimulates; }
   void releaseShapeDescs();

   PhysXActorData* mActorData = nullptr;
   PhysXActorRefPtr mActorRef;
   bool mClientSimulates = false;
   bool mNewTransform = false;
   bool mTouched = false;
   // The descriptors the body was made from; the hulls' must stay while the actor is made.
   std::unique_ptr<NxActorDesc> mActorDesc;
   std::vector<std::unique_ptr<NxConvexShapeDesc>> mHullDescs;
};
