// PhysXJoint and its datablocks: fields, the datablocks' and the joint's network state, and the
// joining of two actors in the scene of the joint's side.
#include "source/physics/physXJoint.h"

#include "T3D/gameConnection.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mathTypes.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/dataBlockRefType.h"
#include "sim/sim.h"
#include "sim/simSet.h"
#include "source/physics/physXActor.h"
#include "source/physics/physXPose.h"
#include "source/physics/physXWorld.h"

#include <cmath>

IMPLEMENT_CONOBJECT(PhysXJointData);
IMPLEMENT_CONOBJECT(PhysXSphericalJointData);
IMPLEMENT_CONOBJECT(PhysXRevoluteJointData);
IMPLEMENT_CONOBJECT(PhysXJoint);

S32 TypePhysXJointDataPtr;
static DataBlockRefType gPhysXJointDataPtrType(&TypePhysXJointDataPtr, "TypePhysXJointDataPtr", "PhysXJointData");

namespace {
constexpr F32 kPi = 3.1415927f;
// Sent as a sign and three bits.
constexpr U32 kKindBits = 4;
// packData and unpackData must pass the same scale, or the client decodes a different vector from
// the one sent.
constexpr F32 kAxisScale = 0.01f;

// Turns a null object or a missing name into "", because the result is printed through %s.
const char* nameOf(const SimObject* obj) {
   return obj && obj->getName() ? obj->getName() : "";
}
} // namespace

// ---- datablocks ----------------------------------------------------------------------------------

const char* PhysXJointData::kindName(S32 kind) {
   // The names stand in the order of Kind, so a new kind needs its name at the matching index. A
   // number outside 0..8, which may arrive from the stream, gives "unknown".
   static const char* const names[] = {"spherical", "revolute", "prismatic", "cylindrical", "fixed",
                                       "distance", "pointInPlane", "pointOnLine", "pulley"};
   return kind >= 0 && kind <= Pulley ? names[kind] : "unknown";
}

void PhysXJointData::initPersistFields() {
   Parent::initPersistFields();
   addGroup("PhysXJoint");
   addField("pxBreakable", TypeBool, Offset(pxBreakable, PhysXJointData));
   addField("pxMaxForce", TypeF32, Offset(pxMaxForce, PhysXJointData));
   addField("pxMaxTorque", TypeF32, Offset(pxMaxTorque, PhysXJointData));
   addField("pxJointAxis", TypePoint3F, Offset(pxJointAxis, PhysXJointData));
   endGroup("PhysXJoint");
}

// The stream carries no field names: unpackData must read the same items in the same order and
// widths, the parent's part first.
void PhysXJointData::packData(BitStream* stream) {
   Parent::packData(stream);
   stream->writeSignedInt(kind, kKindBits);
   if (stream->writeFlag(pxBreakable)) {
      stream->writeF32(pxMaxForce);
      stream->writeF32(pxMaxTorque);
   }
   // The axis goes whether or not the joint breaks: a client's hinge needs it either way.
   stream->writeCompressedPoint(pxJointAxis, kAxisScale);
}

void PhysXJointData::unpackData(BitStream* stream) {
   Parent::unpackData(stream);
   kind = stream->readSignedInt(kKindBits);
   pxBreakable = stream->readFlag();
   // When the flag is off no limits follow in the stream, and both fields keep the values they
   // had.
   if (pxBreakable) {
      pxMaxForce = stream->readF32();
      pxMaxTorque = stream->readF32();
   }
   pxJointAxis = stream->readCompressedPoint(kAxisScale);
}

void PhysXSphericalJointData::initPersistFields() {
   Parent::initPersistFields();
   addGroup("PhysXSpherical");
   addField("pxSwingLimit", TypeF32, Offset(pxSwingLimit, PhysXSphericalJointData));
   addField("pxTwistLowSetting", TypeF32, Offset(pxTwistLowSetting, PhysXSphericalJointData));
   addField("pxTwistHighSetting", TypeF32, Offset(pxTwistHighSetting, PhysXSphericalJointData));
   endGroup("PhysXSpherical");
}

// The limits travel as plain multiples of pi, as the datablock states them; connect() turns them
// into radians.
void PhysXSphericalJointData::packData(BitStream* stream) {
   Parent::packData(stream);
   stream->writeF32(pxSwingLimit);
   stream->writeF32(pxTwistLowSetting);
   stream->writeF32(pxTwistHighSetting);
}

void PhysXSphericalJointData::unpackData(BitStream* stream) {
   Parent::unpackData(stream);
   pxSwingLimit = stream->readF32();
   pxTwistLowSetting = stream->readF32();
   pxTwistHighSetting = stream->readF32();
}

void PhysXRevoluteJointData::initPersistFields() {
   Parent::initPersistFields();
   addGroup("PhysXRevolute");
   addField("pxLowLimit", TypeF32, Offset(pxLowLimit, PhysXRevoluteJointData));
   addField("pxHighLimit", TypeF32, Offset(pxHighLimit, PhysXRevoluteJointData));
   endGroup("PhysXRevolute");
}

void PhysXRevoluteJointData::packData(BitStream* stream) {
   Parent::packData(stream);
   stream->writeF32(pxLowLimit);
   stream->writeF32(pxHighLimit);
}

void PhysXRevoluteJointData::unpackData(BitStream* stream) {
   Parent::unpackData(stream);
   pxLowLimit = stream->readF32();
   pxHighLimit = stream->readF32();
}

// ---- PhysXJoint: fields and life ---------------------------------------------------------------

PhysXJoint::PhysXJoint() : actor0Node(StringTable->insert("")), actor1Node(StringTable->insert("")) {
   // ScopeAlways keeps the joint ghosted to clients wherever their view is, since a joint has no
   // position of its own to be scoped by.
   mNetFlags |= Ghostable | ScopeAlways;
}

PhysXJoint::~PhysXJoint() = default;

void PhysXJoint::initPersistFields() {
   Parent::initPersistFields();
   addField("dataBlock", TypePhysXJointDataPtr, Offset(mDataBlock, PhysXJoint));
   addGroup("Actors");
   addField("Actor0", TypeS32, Offset(actor0, PhysXJoint));
   addField("Actor1", TypeS32, Offset(actor1, PhysXJoint));
   addField("Actor0Node", TypeString, Offset(actor0Node, PhysXJoint));
   addField("Actor1Node", TypeString, Offset(actor1Node, PhysXJoint));
   addField("LocalAnchor0", TypePoint3F, Offset(localAnchor0, PhysXJoint));
   addField("LocalAnchor1", TypePoint3F, Offset(localAnchor1, PhysXJoint));
   addField("GlobalAnchor", TypePoint3F, Offset(globalAnchor, PhysXJoint));
   addField("GlobalAxis", TypePoint3F, Offset(globalAxis, PhysXJoint));
   endGroup("Actors");
   addGroup("Joints");
   addField("JointNow", TypeBool, Offset(jointNow, PhysXJoint));
   addField("MinDistance", TypeF32, Offset(minDistance, PhysXJoint));
   addField("MaxDistance", TypeF32, Offset(maxDistance, PhysXJoint));
   addField("EnableMinDistance", TypeBool, Offset(enableMinDistance, PhysXJoint));
   addField("EnableMaxDistance", TypeBool, Offset(enableMaxDistance, PhysXJoint));
   addField("EnableSpring", TypeBool, Offset(enableSpring, PhysXJoint));
   endGroup("Joints");
}

// The cast gives nullptr both for an absent datablock and for one of another class, so callers
// have a single case to test.
PhysXJointData* PhysXJoint::getDataBlock() const {
   return dynamic_cast<PhysXJointData*>(mDataBlock.get());
}

PhysXActor* PhysXJoint::getActor(U32 i) const {
   return i < 2 ? mActors[i].get() : nullptr;
}

// Stores the datablock, null included, before judging it: after a false return the joint has no
// datablock. The mask is set only for a registered server object; onAdd sets it for one still
// being added.
bool PhysXJoint::onNewDataBlock(PhysXJointData* dptr) {
   mDataBlock = dptr;
   if (!dptr)
      return false;
   if (isServerObject() && isProperlyAdded())
      setMaskBits(JointDataBlockMask);
   return true;
}

bool PhysXJoint::setDataBlock(PhysXJointData* dptr) {
   // A server joint that is not registered yet only remembers the datablock; onAdd passes it to
   // onNewDataBlock later. A ghost goes on to the comparison below, even before it is added.
   if (isServerObject() && !isProperlyAdded()) {
      mDataBlock = dptr;
      return true;
   }
   // Setting the datablock already in use succeeds without marking anything for the network.
   if (dptr != getDataBlock())
      return onNewDataBlock(dptr);
   return true;
}

// Needs a datablock and decides who simulates, but makes no SDK joint: that waits for connect(),
// when the actors can be looked up.
bool PhysXJoint::onAdd() {
   if (!Parent::onAdd())
      return false;
   PhysXJointData* data = getDataBlock();
   if (!data) {
      Con::errorf("PhysXJoint::onAdd - joint '%s' has no PhysXJointData datablock", nameOf(this));
      return false;
   }
   if (isServerObject()) {
      if (!onNewDataBlock(data))
         return false;
   } else if (!PhysXWorld::getWorld(true)) {
      // No server world in this process means that this client has bodies of its own and must join
      // them itself. The choice is made once, here, and connect() relies on it.
      mClientSimulates = true;
   }
   if (isServerObject())
      setMaskBits(JointActorsMask | JointDataBlockMask);
   return true;
}

void PhysXJoint::onRemove() {
   Parent::onRemove();
   releaseJoint();
}

// Removes the SDK joint from the world of this object's side. If the world let go of it first,
// jointReleased() has already cleared mJoint and nothing is removed twice; if the world itself is
// gone, only the pointer is dropped.
void PhysXJoint::releaseJoint() {
   if (!mJoint)
      return;
   if (PhysXWorld* world = PhysXWorld::getWorld(isServerObject()))
      world->removeJoint(mJoint);
   mJoint = nullptr;
}

// ---- network ------------------------------------------------------------------------------------

U32 PhysXJoint::packUpdate(NetConnection* conn, U32 mask, BitStream* stream) {
   Parent::packUpdate(conn, mask, stream);
   PhysXJointData* data = getDataBlock();
   // Only the id is sent, so the datablock must already be known to the client when the ghost's
   // update arrives. With no datablock the flag is written false and the reader skips the id.
   if (stream->writeFlag((mask & JointDataBlockMask) && data))
      stream->writeRangedU32(data->getId(), DataBlockObjectIdFirst, DataBlockObjectIdLast);
   if (stream->writeFlag(mask & JointActorsMask)) {
      stream->writeInt(actor0, 32);
      stream->writeInt(actor1, 32);
      stream->writeString(actor0Node, 255);
      stream->writeString(actor1Node, 255);
   }
   return 0;
}

void PhysXJoint::unpackUpdate(NetConnection* conn, BitStream* stream) {
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag()) {
      const SimObjectId id = stream->readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast);
      // The id comes from the stream and may name nothing, or an object of another class; the cast
      // rejects both. The update is then abandoned with its remaining bits unread, so the
      // connection is given an error.
      auto* data = dynamic_cast<PhysXJointData*>(Sim::findObject(id));
      if (!data || !setDataBlock(data)) {
         if (conn)
            conn->setLastError("Invalid packet PhysXJoint::unpackUpdate()");
         return;
      }
   }
   if (stream->readFlag()) {
      actor0 = static_cast<S32>(stream->readInt(32));
      actor1 = static_cast<S32>(stream->readInt(32));
      // The string table keeps the text, so the entries stay usable after the stream's data is
      // gone.
      actor0Node = StringTable->insert(stream->readString(255));
      actor1Node = StringTable->insert(stream->readString(255));
   }
}

// ---- connect -------------------------------------------------------------------------------------

void PhysXJoint::findActors() {
   mActors[0] = nullptr;
   mActors[1] = nullptr;
   const bool server = isServerObject();
   auto match = [&](SimObject* obj) {
      auto* actor = dynamic_cast<PhysXActor*>(obj);
      // An actorID of -1 means unnumbered. Skipping it keeps an Actor0 or Actor1 of -1 from
      // matching such an actor, so that end stays null and is held by the world. The ghost test
      // keeps the sides apart when server and client share a process.
      if (!actor || actor->actorID == -1 || actor->isGhost() == server)
         return;
      // A later match replaces an earlier one.
      if (actor->actorID == actor0) {
         mActors[0] = actor;
         Con::errorf(server ? "***PHYSX*** - Found Actor0 (Server) - '%s'" : "***PHYSX*** - Found Actor0 (Client) - '%s'",
                     nameOf(actor));
      }
      // Not an else: if Actor0 and Actor1 hold the same number, one actor fills both ends.
      if (actor->actorID == actor1) {
         mActors[1] = actor;
         Con::errorf(server ? "***PHYSX*** - Found Actor1 (Server) - '%s'" : "***PHYSX*** - Found Actor1 (Client) - '%s'",
                     nameOf(actor));
      }
   };
   if (server) {
      Con::errorf("***PHYSX*** - Getting Joint's Actor (Server)...");
      // Walks a copy, so a change to the list during the loop cannot upset the iteration. Actors
      // that are not ScopeAlways are not found here.
      for (NetObject* obj : std::vector<NetObject*>(NetObject::getServerObjects()))
         if (obj->isScopeAlways())
            match(obj);
      return;
   }
   if (!GameConnection::getConnectionToServer())
      return;
   Con::errorf("***PHYSX*** - Getting Joint's Actor (Client)...");
   // A client's ghosts are held in the group named ServerConnection; without it both ends stay
   // null.
   auto* ghosts = dynamic_cast<SimGroup*>(Sim::findObject("ServerConnection"));
   Con::errorf("***PHYSX*** - Getting PhysXJoints...");
   if (!ghosts)
      return;
   for (SimObject* obj : std::vector<SimObject*>(ghosts->begin(), ghosts->end()))
      match(obj);
}

// Looks up the actors, fills a descriptor for the datablock's kind, then swaps the old SDK joint
// for a new one. The actors are looked up even for a ghost that does not simulate, so getActor()
// answers there too, but such a ghost makes no joint: its bodies are the server's.
bool PhysXJoint::connect() {
   findActors();
   if (isGhost() && !mClientSimulates)
      return false;
   PhysXJointData* data = getDataBlock();
   if (!data)
      return false;
   // Both descriptors live until the end of the call. desc points at the chosen one for the
   // settings common to joints, while kind-specific limits go through the named variable.
   NxSphericalJointDesc spherical;
   NxRevoluteJointDesc revolute;
   NxJointDesc* desc = nullptr;
   if (data->kind == PhysXJointData::Spherical)
      desc = &spherical;
   else if (data->kind == PhysXJointData::Revolute)
      desc = &revolute;
   else
      return false;

   bool nodeFound[2] = {false, false};
   const StringTableEntry nodes[2] = {actor0Node, actor1Node};
   for (U32 i = 0; i < 2; ++i) {
      PhysXActor* actor = mActors[i];
      const PhysXActorRefPtr& ref = actor ? actor->getActorRef() : PhysXActorRefPtr();
      // An actor without a body (or without an actor in the scene) leaves that end to the world.
      desc->actor[i] = ref && ref->active && ref->actor->isDynamic() ? ref->actor : nullptr;
      Point3F at;
      // A node counts only when its end has a dynamic body, because the local anchor is measured
      // in that body's space. An end held by the world therefore never counts.
      if (actor && desc->actor[i] && actor->getNodePosition(nodes[i], at)) {
         desc->localAnchor[i] = toSdkVec(at);
         nodeFound[i] = true;
      }
   }
   // Two nodes are needed to place the joint by nodes; with one, its anchor is replaced by the
   // global one. For example, with Actor0 = 7 and Actor1 = -1 the second end has no node, so a
   // hinge needs a GlobalAnchor other than the origin.
   if (!nodeFound[0] || !nodeFound[1]) {
      if (data->kind == PhysXJointData::Revolute && globalAnchor == Point3F(0, 0, 0)) {
         // Said and done: a joint reported failed is not made.
         Con::errorf("***PHYSX*** - Joint Failed - No GlobalAnchor or two Nodes...");
         releaseJoint();
         return false;
      }
      // Works out both local anchors from the actors' present poses, so desc->actor must be filled
      // before this.
      desc->setGlobalAnchor(toSdkVec(globalAnchor));
   }
   if (data->kind == PhysXJointData::Spherical) {
      spherical.flags |= NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_TWIST_LIMIT_ENABLED;
      auto* s = static_cast<PhysXSphericalJointData*>(data);
      // Settings are fractions of pi: the default swing of 0.3 becomes about 0.94 radians, or 54
      // degrees, and the default twist of -0.05 to 0.05 becomes 9 degrees either way.
      spherical.swingLimit.value = s->pxSwingLimit * kPi;
      spherical.twistLimit.low.value = s->pxTwistLowSetting * kPi;
      spherical.twistLimit.high.value = s->pxTwistHighSetting * kPi;
   } else {
      auto* r = static_cast<PhysXRevoluteJointData*>(data);
      if (data->pxJointAxis == Point3F(0, 0, 0))
         Con::errorf("***PHYSX*** - Joint '%s': its datablock '%s' has no pxJointAxis; a hinge needs one",
                     nameOf(this), nameOf(data));
      desc->setGlobalAxis(toSdkVec(data->pxJointAxis));
      revolute.flags |= NX_RJF_LIMIT_ENABLED;
      // A low limit of -0.5 becomes about -1.57 radians, a quarter turn back from the pose in
      // which the actors were joined.
      revolute.limit.low.value = r->pxLowLimit * kPi;
      revolute.limit.high.value = r->pxHighLimit * kPi;
   }
   // Otherwise the descriptor keeps its own default force and torque.
   if (data->pxBreakable) {
      desc->maxForce = data->pxMaxForce;
      desc->maxTorque = data->pxMaxTorque;
   }
   // The old joint goes only now, once the new descriptor is complete, and before the new one is
   // added, so the same actors are not held by two joints of this object.
   releaseJoint();
   PhysXWorld* world = PhysXWorld::getWorld(isServerObject());
   if (!world)
      return false;
   desc->name = getName();
   mJoint = world->addJoint(*desc);
   // Registering the owner lets the world call jointReleased() when it drops the joint, which
   // keeps mJoint from dangling.
   if (mJoint)
      world->setJointOwner(mJoint, this);
   return mJoint != nullptr;
}
