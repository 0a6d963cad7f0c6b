// PhysXWorld: the physics world of one side of the game, one physics SDK and scene. A mission
// makes one on the server (`new PhysXWorld() {};`); it is ghosted to every client, where the ghost
// is that client's world. Only the server's world steps: after the script calls startPhysX(), each
// tick fetches the step started one tick before and starts the next (1/32 s in four substeps), so
// a step runs on the SDK's thread while the game ticks. A client that shares its process with the
// server keeps no scene of its own; a client on its own (a standalone client world) builds one
// from the ghosts it has, but never steps it.
//
// Everything that enters a scene goes through the world: actors (addActor, addShapeBase), joints,
// materials and cooked meshes. An actor comes back as a PhysXActorRef that its owner keeps; when
// the world goes, every reference it gave out turns inactive, so nothing uses a freed actor.
//   PhysXWorld* world = PhysXWorld::getWorld(isServerObject());
//   if (world) mBody = world->addShapeBase(this);
//   ...
//   if (mBody && mBody->active) mBody->actor->setGlobalPosition(...);
#pragma once

#include "core/iTickable.h"
#include "sim/netObject.h"
#include "sim/simObjectPtr.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class NxActor;
class NxActorDesc;
class NxConvexMesh;
class NxJoint;
class NxJointDesc;
class NxMaterialDesc;
class NxPhysicsSDK;
class NxScene;
class NxStream;
class NxTriangleMesh;
class InteriorInstance;
class AtlasInstance;
class PhysXActor;
class PhysXJoint;
class PhysXTerrain;
class Player;
class ShapeBase;
class SimObject;
class TerrainBlock;
class TSStatic;

// An actor as the world hands it out: the SDK actor while it is in the scene.
struct PhysXActorRef {
   NxActor* actor = nullptr;   // none when the scene refused the descriptor or the actor is gone
   bool active = false;        // in the scene
   U32 handle = 0;             // the world's number for it (what an update names it by)
};
typedef std::shared_ptr<PhysXActorRef> PhysXActorRefPtr;

class PhysXWorld : public NetObject, public ITickable {
   typedef NetObject Parent;

public:
   // The step of one tick, in four fixed substeps.
   static constexpr F32 StepSeconds = 0.03125f;
   static constexpr U32 SubstepsPerStep = 4;
   static constexpr U32 ErrorReportMask = 1u << 0;

   PhysXWorld();
   ~PhysXWorld() override;

   // The server's world (isServer) or the client's; nullptr when that side has none.
   static PhysXWorld* getWorld(bool isServer);

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   // ITickable: the server world's step (simulate at a tick's end, fetch at the next's start).
   void processTick() override;
   void interpolateTick(F32) override {}
   void advanceTime(F32) override {}

   // startPhysX(): the joints of both worlds are connected and both start stepping.
   static void startPhysX();

   // ---- what enters the scene ----
   // A dynamic body for a shape: a capsule for a player, a box for anything else.
   PhysXActorRefPtr addShapeBase(ShapeBase* obj);
   // nullptr without a scene; an inactive reference when the scene refuses the descriptor.
   PhysXActorRefPtr addActor(const NxActorDesc& desc);
   bool removeActor(PhysXActorRef& ref);
   NxJoint* addJoint(const NxJointDesc& desc);
   bool removeJoint(NxJoint* joint);
   // The joint object told when the world releases the SDK joint itself (an actor of it went).
   void setJointOwner(NxJoint* joint, PhysXJoint* owner);
   U32 getJointCount() const { return static_cast<U32>(mJoints.size()); }
   // The scene's index of a new material (0, the default material, when there is none).
   U16 createMaterial(const NxMaterialDesc& desc);
   // Refreshes the material at `index` from the descriptor, or makes a new one when the scene has
   // none there; returns its index.
   U16 updateMaterial(const NxMaterialDesc& desc, U16 index);
   NxTriangleMesh* createTriangleMesh(NxStream& stream);
   NxConvexMesh* createConvexMesh(NxStream& stream);

   // ---- colliders of the world's geometry (physXWorldColliders.cpp) ----
   // The terrain collider (made on the first call) builds the terrains of this side.
   void addTerrain();
   // A collider for the interior or static shape, owned by the world; false when it built nothing.
   bool addInterior(InteriorInstance* interior);
   bool addTSStatic(TSStatic* shape);
   PhysXTerrain* getTerrain() const;
   U32 getColliderCount() const { return static_cast<U32>(mColliders.size()); }
   void simulate(F32 seconds);
   void fetchResults();

   // The record the world gave out under `handle` (ghosts in the server's process adopt it).
   PhysXActorRefPtr findActorRef(U32 handle) const;
   // The physics actor object that owns an SDK actor (for the contact report).
   void setActorOwner(NxActor* actor, PhysXActor* owner);
   PhysXActor* getActorOwner(NxActor* actor) const;

   NxPhysicsSDK* getSDK() const { return mSdk; }
   NxScene* getScene() const { return mScene; }
   bool isStandaloneClient() const { return mStandaloneClient; }
   bool isActivated() const { return mActivated; }
   bool isFirstCycle() const { return mFirstCycle; }

   bool errorReport = false;   // persistent field: the SDK's messages reach the console

   static void initPersistFields();
   DECLARE_CONOBJECT(PhysXWorld);

private:
   // The engine's objects of this side that join after the world: their colliders.
   void listenForGeometry(bool listen);
   void onTerrainAdded(TerrainBlock* block);
   void onAtlasAdded(AtlasInstance* atlas);
   void onInteriorAdded(InteriorInstance* interior);
   void onTSStaticAdded(TSStatic* shape);
   void onPlayerAdded(Player* player);
   void removeColliders();
   void releaseJointsOf(NxActor* actor);

   bool init();
   void setupSystem();
   void setupJoints();
   // Whether scene work may be done (there is a scene: never on a client that shares the server).
   bool canUseScene() const { return mScene != nullptr; }

   NxPhysicsSDK* mSdk = nullptr;
   NxScene* mScene = nullptr;
   Point3F mGravity{0.0f, 0.0f, -20.0f};
   bool mStandaloneClient = false;
   bool mActivated = false;
   bool mFirstCycle = true;
   bool mHoldsSlot = false;   // onAdd took this side's slot

   // Every actor record handed out, so the world can turn them off when it goes.
   std::map<U32, std::weak_ptr<PhysXActorRef>> mRefs;
   U32 mNextHandle = 1;
   std::set<NxJoint*> mJoints;
   std::map<NxJoint*, PhysXJoint*> mJointOwners;
   std::map<NxActor*, PhysXActor*> mOwners;
   SimObjectPtr<SimObject> mTerrain;                // a PhysXTerrain
   std::vector<SimObjectPtr<SimObject>> mColliders;   // registered, deleted with the world
   bool mListening = false;
};
