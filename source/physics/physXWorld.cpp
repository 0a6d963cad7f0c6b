// PhysXWorld: its life, its ghost, its steps and startPhysX. What enters the scene is in
// physXWorldScene.cpp.
#include "source/physics/physXWorld.h"

#include "T3D/gameConnection.h"
#include "T3D/tsStatic.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "interior/interiorInstance.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "sim/simSet.h"
#include "source/physics/physXActor.h"
#include "source/physics/physXJoint.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXReports.h"

// Runs one physics scene per side, from registration to removal. onAdd claims the side's slot and
// init builds the SDK and scene, which setupSystem fills with materials and, on a standalone
// client, with the geometry and actors already ghosted. startPhysX then connects the joints and
// sets mActivated, without which processTick does nothing. Many paths leave mScene null on
// purpose, so code that touches the scene tests it first. onRemove undoes all this in a fixed
// order.
IMPLEMENT_CONOBJECT(PhysXWorld);

namespace {
// The two slots: at most one world of each side in a process.
PhysXWorld* gServerWorld = nullptr;
// Plain pointers that own nothing: init fills them and onRemove empties them.
PhysXWorld* gClientWorld = nullptr;

// The SDK's settings for a world: no hardware is asked for, nor used.
NxPhysicsSDKDesc worldSdkDesc() {
   NxPhysicsSDKDesc d;
   d.hwPageSize = 65536;
   d.hwPageMax = 256;
   d.hwConvexMax = 2048;
   d.cookerThreadMask = 0;
   d.flags = NX_SDKF_NO_HARDWARE | NX_SDKF_PER_SCENE_BATCHING;
   d.gpuHeapSize = 32;
   d.meshCacheSize = 0xFFFFFFFF;
   return d;
}

constexpr NxReal kSkinWidth = 0.01f;
} // namespace

PhysXWorld::PhysXWorld() {
   mNetFlags |= Ghostable | ScopeAlways;
}

PhysXWorld::~PhysXWorld() = default;

PhysXWorld* PhysXWorld::getWorld(bool isServer) {
   return isServer ? gServerWorld : gClientWorld;
}

void PhysXWorld::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Physics");
   // init reads this once, when it creates the SDK; a value assigned later does not change where
   // that SDK reports.
   addField("errorReport", TypeBool, Offset(errorReport, PhysXWorld));
   endGroup("Physics");
}

// ---- life ----------------------------------------------------------------------------------------

bool PhysXWorld::onAdd() {
   // Decided before init runs, because init uses it to choose whether this ghost builds a scene. A
   // local client connection means the server lives in this process.
   if (isGhost())
      mStandaloneClient = GameConnection::getLocalClientConnection() == nullptr;
   if (isServerObject() && gServerWorld) {
      Con::errorf("PhysXWorld::onAdd - PhysXWorld already instantiated!");
      return false;
   }
   if (isClientObject() && gClientWorld) {
      Con::errorf("PhysXWorld::onAdd - PhysXWorld already instantiated in client!");
      return false;
   }
   // Comes after the slot checks, so a refused world never reaches the base class or init.
   Parent::onAdd();
   return init();
}

bool PhysXWorld::init() {
   if (isServerObject()) {
      gServerWorld = this;
   } else {
      if (gClientWorld)
         return true;
      gClientWorld = this;
   }
   // Remembers that the slot is ours, so onRemove empties it only for the world that filled it.
   mHoldsSlot = true;
   // Listening starts even when no scene follows; addTerrain, addInterior and addTSStatic then
   // return early at canUseScene.
   listenForGeometry(true);
   if (mSdk)
      return false;
   // A client sharing the server's process stops here and succeeds: it holds the client slot, but
   // mSdk and mScene stay null.
   if (isClientObject() && !mStandaloneClient)
      return true;

   mSdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, errorReport ? &MyOutputStream::instance() : nullptr,
                             worldSdkDesc(), nullptr);
   if (!mSdk) {
      // The world stays without a scene: every operation then finds none and does nothing.
      Con::errorf("***PHYSX*** - the physics SDK could not be started; this world has no scene");
      return true;
   }
   NxSceneDesc sd;
   sd.gravity.set(mGravity.x, mGravity.y, mGravity.z);
   sd.userContactReport = &MyContactReport::instance();
   sd.simType = NX_SIMULATION_SW;
   mScene = mSdk->createScene(sd);
   if (!mScene) {
      Con::errorf("***PHYSX*** - the physics scene could not be made; this world has no scene");
      return true;
   }
   // Each substep lasts 0.03125 / 4 = 0.0078125 s, so one simulate(StepSeconds) call is used up by
   // exactly four substeps with no remainder.
   mScene->setTiming(StepSeconds / SubstepsPerStep, SubstepsPerStep, NX_TIMESTEP_FIXED);
   // Set before setupSystem, so it is in force when the first shapes are made.
   mSdk->setParameter(NX_SKIN_WIDTH, kSkinWidth);
   // Progress messages go through errorf as well, so a line from it does not by itself mean a
   // failure.
   Con::errorf("%s", "");
   Con::errorf("***PHYSX*** - Starting Physx System");
   setupSystem();
   if (isServerObject())
      setMaskBits(ErrorReportMask);
   return true;
}

// Called once the scene exists. The server branch makes materials only; its geometry arrives
// through the signals hooked up by listenForGeometry.
void PhysXWorld::setupSystem() {
   Con::errorf("***PHYSX*** - Setting up system....");
   SimGroup* dataBlocks = Sim::getDataBlockGroup();
   if (isServerObject()) {
      Con::errorf("***PHYSX*** - Found Server World");
      Con::errorf("***PHYSX*** - Getting Server Materials...");
      // The loop walks a copy of the group, so objects joining or leaving it meanwhile cannot
      // invalidate the iteration.
      for (SimObject* obj : std::vector<SimObject*>(dataBlocks->begin(), dataBlocks->end()))
         if (auto* m = dynamic_cast<PhysXMaterialData*>(obj)) {
            m->createMaterial(true);
            Con::errorf("***PHYSX*** - Adding Server Material - '%s'", m->getName() ? m->getName() : "");
         }
      return;
   }
   // Only a standalone client gets this far, since init returns earlier for one that shares the
   // server's process.
   Con::errorf("***PHYSX*** - Found Client World");
   if (!GameConnection::getConnectionToServer())
      return;
   Con::errorf("***PHYSX*** - Found Client Connection");
   Con::errorf("***PHYSX*** - Getting Client Materials...");
   for (SimObject* obj : std::vector<SimObject*>(dataBlocks->begin(), dataBlocks->end()))
      if (auto* m = dynamic_cast<PhysXMaterialData*>(obj)) {
         m->createMaterial(false);
         Con::errorf("***PHYSX*** - Adding Client Material - '%s'", m->getName() ? m->getName() : "");
      }
   Con::errorf("***PHYSX*** - Adding Client Terrain");
   addTerrain();
   SimGroup* ghosts = dynamic_cast<SimGroup*>(Sim::findObject("ServerConnection"));
   if (!ghosts)
      return;
   Con::errorf("***PHYSX*** - Getting Client Objects...");
   // Picks up ghosts that were there before this world began listening; later ones come through
   // the added signals. The list is copied because adding a collider registers new objects.
   for (SimObject* obj : std::vector<SimObject*>(ghosts->begin(), ghosts->end())) {
      if (auto* actor = dynamic_cast<PhysXActor*>(obj); actor && mStandaloneClient) {
         actor->createActorIfMissing(false);
         GameBaseData* db = actor->getDataBlock();
         Con::errorf("***PHYSX*** - (SCAN) Adding Client Actor - '%s'", db && db->getName() ? db->getName() : "");
      }
      if (auto* interior = dynamic_cast<InteriorInstance*>(obj)) {
         Con::errorf("***PHYSX*** - Adding Client Interior - '%s'",
                     interior->getResourceName() ? interior->getResourceName() : "");
         addInterior(interior);
      }
      if (auto* shape = dynamic_cast<TSStatic*>(obj)) {
         Con::errorf("***PHYSX*** - Adding Client Static - '%s'", shape->getName() ? shape->getName() : "");
         addTSStatic(shape);
      }
   }
}

void PhysXWorld::onRemove() {
   // The colliders release their actors while the scene and this side's slot are still there.
   removeColliders();
   // Nothing that was handed out may reach the scene once it is gone.
   for (auto& [handle, weak] : mRefs)
      if (PhysXActorRefPtr ref = weak.lock()) {
         ref->actor = nullptr;
         ref->active = false;
      }
   mRefs.clear();
   mOwners.clear();
   // The joints go with the scene: their objects must not release them afterwards.
   for (auto& [joint, owner] : mJointOwners)
      owner->jointReleased();
   mJointOwners.clear();
   mJoints.clear();
   // The scene belongs to the SDK, so it has to be released first.
   if (mScene)
      mSdk->releaseScene(*mScene);
   mScene = nullptr;
   if (mSdk)
      mSdk->release();
   mSdk = nullptr;
   mStandaloneClient = false;
   mActivated = false;
   // A world turned away in onAdd never took the slot and must not clear that of the world in
   // place.
   if (mHoldsSlot) {
      (isServerObject() ? gServerWorld : gClientWorld) = nullptr;
      mHoldsSlot = false;
   }
   Parent::onRemove();
}

// ---- ghost --------------------------------------------------------------------------------------

U32 PhysXWorld::packUpdate(NetConnection* conn, U32 mask, BitStream* stream) {
   Parent::packUpdate(conn, mask, stream);
   // The first flag tells whether a second follows: a set mask with errorReport on writes 1, 1,
   // and a clear mask writes a single 0. unpackUpdate must read in the same order.
   if (stream->writeFlag(mask & ErrorReportMask))
      stream->writeFlag(errorReport);
   return 0;
}

void PhysXWorld::unpackUpdate(NetConnection* conn, BitStream* stream) {
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag())
      errorReport = stream->readFlag();
}

// ---- steps --------------------------------------------------------------------------------------

void PhysXWorld::processTick() {
   if (isClientObject() || !mActivated)
      return;
   // The first tick has no earlier step to collect, so it only starts one.
   if (mFirstCycle) {
      simulate(StepSeconds);
      mFirstCycle = false;
      Con::errorf("***PHYSX*** - Server has run first cycle!");
      return;
   }
   // Collect before starting: tick 2 waits for the step of tick 1, then starts its own. Results
   // seen by the game are therefore one tick old.
   fetchResults();
   simulate(StepSeconds);
}

void PhysXWorld::simulate(F32 seconds) {
   if (!mScene)
      return;
   mScene->simulate(seconds);
   // simulate only starts the step; the flush pushes buffered commands on, so the work proceeds
   // before the next fetch.
   mScene->flushStream();
}

void PhysXWorld::fetchResults() {
   if (!mScene)
      return;
   // The SDK's wait ends when the step has: a wait, not a poll that burns a core meanwhile.
   mScene->fetchResults(NX_RIGID_BODY_FINISHED, true);
}

void PhysXWorld::setupJoints() {
   Con::errorf("***PHYSX*** - Setting up Joints system....");
   if (isServerObject()) {
      Con::errorf("***PHYSX*** - Joints - Found Server World");
      Con::errorf("***PHYSX*** - Getting PhysXJoints...");
      // Joints that are not scope-always are passed over on the server, while the client branch
      // below connects every joint it finds among its ghosts.
      for (NetObject* obj : std::vector<NetObject*>(NetObject::getServerObjects()))
         if (auto* joint = dynamic_cast<PhysXJoint*>(obj); joint && obj->isScopeAlways()) {
            joint->connect();
            Con::errorf("***PHYSX*** - Connecting Joint (Server) - '%s'", joint->getName() ? joint->getName() : "");
         }
      return;
   }
   Con::errorf("***PHYSX*** - Found Client World");
   if (!GameConnection::getConnectionToServer())
      return;
   Con::errorf("***PHYSX*** - Joints - Found Client Connection");
   auto* ghosts = dynamic_cast<SimGroup*>(Sim::findObject("ServerConnection"));
   if (!ghosts)
      return;
   Con::errorf("***PHYSX*** - Getting PhysXJoints...");
   for (SimObject* obj : std::vector<SimObject*>(ghosts->begin(), ghosts->end()))
      if (auto* joint = dynamic_cast<PhysXJoint*>(obj)) {
         joint->connect();
         Con::errorf("***PHYSX*** - Connecting Joint (Client) - '%s'", joint->getName() ? joint->getName() : "");
      }
}

// Either world may be missing, and each is handled on its own. A client without a scene still goes
// through setupJoints, but addJoint gives it nullptr.
void PhysXWorld::startPhysX() {
   if (PhysXWorld* client = gClientWorld) {
      client->setupJoints();
      // On a client this shows only through isActivated(); processTick still returns at once
      // there.
      client->mActivated = true;
      Con::errorf("***PHYSX*** - Activated Client world");
   }
   if (PhysXWorld* server = gServerWorld) {
      server->setupJoints();
      server->mActivated = true;
      Con::errorf("***PHYSX*** - Activated Server world");
   }
}

ConsoleFunction(startPhysX, void, 1, 1, "()") {
   PhysXWorld::startPhysX();
}
