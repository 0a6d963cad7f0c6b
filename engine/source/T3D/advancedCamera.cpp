/*
 * Implements a camera tied to a player object and, for one mode, a target object, together with
 * the datablock that supplies its starting settings. Datablock values cross the network once
 * packed, are copied into each camera when it is added, and can then be changed per camera by the
 * script commands at the end. The controlling client receives the whole state through the packet
 * data pair, while other clients get the short ghost update. References are set before a mode that
 * needs them, and each one is paired with a delete notice so that no slot outlives its object.
 * Each write method and its read method must keep the same order.
 */
#include "T3D/advancedCamera.h"

#include "T3D/gameConnection.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "sim/sim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

IMPLEMENT_CONOBJECT(AdvancedCameraData);
IMPLEMENT_CONOBJECT(AdvancedCamera);

namespace {
// Writes three full floats, x then y then z, with no compression; readPoint must take them in the
// same order.
void writePoint(BitStream* s, const Point3F& p) {
   s->writeF32(p.x);
   s->writeF32(p.y);
   s->writeF32(p.z);
}
Point3F readPoint(BitStream* s) {
   Point3F p;
   p.x = s->readF32();
   p.y = s->readF32();
   p.z = s->readF32();
   return p;
}
// Used on values read from the network and from script text, where NaN or infinity can turn up.
// Once inside an offset, such a value would spread through all arithmetic done with it.
bool isFinite(const Point3F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
bool isFinite(const Point2F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y);
}
} // namespace

// ---- AdvancedCameraData ---------------------------------------------------------------------------

void AdvancedCameraData::packData(BitStream* s) {
   // The stream carries no names or tags, so unpackData has to read exactly this sequence. A field
   // added here needs its read at the same place there, and a place in the finite check as well.
   Parent::packData(s);
   writePoint(s, lookAtOffset);
   writePoint(s, thirdPersonOffset);
   writePoint(s, godViewOffset);
   s->writeF32(maxTerrainDiff);
   writePoint(s, orbitOffset);
   s->writeF32(orbitMinMaxZoom.x);
   s->writeF32(orbitMinMaxZoom.y);
   s->writeF32(orbitMinMaxDeclination.x);
   s->writeF32(orbitMinMaxDeclination.y);
   s->writeF32(damping);
}

void AdvancedCameraData::unpackData(BitStream* s) {
   Parent::unpackData(s);
   lookAtOffset = readPoint(s);
   thirdPersonOffset = readPoint(s);
   godViewOffset = readPoint(s);
   maxTerrainDiff = s->readF32();
   orbitOffset = readPoint(s);
   orbitMinMaxZoom.x = s->readF32();
   orbitMinMaxZoom.y = s->readF32();
   orbitMinMaxDeclination.x = s->readF32();
   orbitMinMaxDeclination.y = s->readF32();
   damping = s->readF32();
   // The check comes after all reads, so the fields already hold the bad value when it fails; the
   // error set on the stream is what reports it. Infinity is refused as well as NaN.
   if (!isFinite(lookAtOffset) || !isFinite(thirdPersonOffset) || !isFinite(godViewOffset) ||
       !std::isfinite(maxTerrainDiff) || !isFinite(orbitOffset) || !isFinite(orbitMinMaxZoom) ||
       !isFinite(orbitMinMaxDeclination) || !std::isfinite(damping))
      s->setError("an AdvancedCameraData value that is not a number");
}

// These names are what datablock scripts assign to, so renaming one breaks the scripts that use
// it, while the member behind it can be renamed freely.
void AdvancedCameraData::initPersistFields() {
   Parent::initPersistFields();
   addField("lookAtOffset", TypePoint3F, Offset(lookAtOffset, AdvancedCameraData));
   addField("thirdPersonOffset", TypePoint3F, Offset(thirdPersonOffset, AdvancedCameraData));
   addField("godViewOffset", TypePoint3F, Offset(godViewOffset, AdvancedCameraData));
   addField("maxTerrainDiff", TypeF32, Offset(maxTerrainDiff, AdvancedCameraData));
   addField("orbitOffset", TypePoint3F, Offset(orbitOffset, AdvancedCameraData));
   addField("orbitMinMaxZoom", TypePoint2F, Offset(orbitMinMaxZoom, AdvancedCameraData));
   addField("orbitMinMaxDeclination", TypePoint2F, Offset(orbitMinMaxDeclination, AdvancedCameraData));
   addField("damping", TypeF32, Offset(damping, AdvancedCameraData));
}

// ---- AdvancedCamera ---------------------------------------------------------------------------------

AdvancedCamera::AdvancedCamera() {
   // The camera is ghosted: its client copy is the one that places it every frame, so it must
   // exist on the client (the editor switches are kept, but the flag starts set).
   mNetFlags |= Ghostable;
   mTypeMask |= CameraObjectType;
}

AdvancedCamera::~AdvancedCamera() {
   mTargetObject = nullptr;
   mPlayerObject = nullptr;
}

// The cast gives null both for no datablock and for one of another class, so a single test refuses
// both. The script callback runs last and finds mDataBlock already set. A block changed after
// onAdd does not refresh the settings copied there.
bool AdvancedCamera::onNewDataBlock(GameBaseData* dptr) {
   auto* data = dynamic_cast<AdvancedCameraData*>(dptr);
   if (!data) {
      Con::errorf("AdvancedCamera: %s is no AdvancedCameraData", dptr ? dptr->getIdString() : "none");
      return false;
   }
   if (!Parent::onNewDataBlock(dptr))
      return false;
   mDataBlock = data;
   scriptOnNewDataBlock();
   return true;
}

// Fails without a datablock, since the camera's own settings are copied from it. From then on
// script changes touch this camera's copies and not the block shared with other cameras. The
// script callback comes after the copying, so what it sets is not overwritten.
bool AdvancedCamera::onAdd() {
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   mLookAtOffset = mDataBlock->lookAtOffset;
   mThirdPersonOffset = mDataBlock->thirdPersonOffset;
   mGodViewOffset = mDataBlock->godViewOffset;
   mOrbitOffset = mDataBlock->orbitOffset;
   mOrbitMinMaxZoom = mDataBlock->orbitMinMaxZoom;
   mOrbitMinMaxDeclination = mDataBlock->orbitMinMaxDeclination;
   mDamping = mDataBlock->damping;
   resetWorldBox();
   scriptOnAdd();
   return true;
}

// The script callback runs first, while the player and target can still be reached. The references
// are released before the parent's removal, so neither object keeps a notice for a camera that is
// gone.
void AdvancedCamera::onRemove() {
   scriptOnRemove();
   clearReference(mPlayerObject);
   clearReference(mTargetObject);
   Parent::onRemove();
}

// The same object can be both player and target, so both slots are tested. They are set to null
// directly: the object is already going away, and there is no notice left to withdraw.
void AdvancedCamera::onDeleteNotify(SimObject* obj) {
   Parent::onDeleteNotify(obj);
   if (obj == mPlayerObject)
      mPlayerObject = nullptr;
   if (obj == mTargetObject)
      mTargetObject = nullptr;
}

// An object in scope gets a ghost on this connection, and writePacketData can name the player only
// by its ghost index. The target is not added here, so it is sent only if something else has it
// ghosted.
void AdvancedCamera::onCameraScopeQuery(NetConnection* conn) {
   // Whoever looks through the camera sees what it follows.
   if (mPlayerObject)
      conn->objectInScope(mPlayerObject);
   Parent::onCameraScopeQuery(conn);
}

void AdvancedCamera::onEditorEnable() {
   mNetFlags |= Ghostable;
}

void AdvancedCamera::onEditorDisable() {
   mNetFlags &= ~Ghostable;
}

// Releases the old object first, then links the new one, so passing the same object again leaves
// one notice and not two. Null releases the old object and leaves the slot empty. Setting a slot
// directly would skip the notice that onDeleteNotify depends on and leave the old object's notice
// behind.
void AdvancedCamera::setReference(SimObjectPtr<GameBase>& slot, GameBase* obj) {
   if (slot) {
      clearProcessAfter();
      slot->clearNotify(this);
   }
   if (slot != obj)
      slot = obj;
   if (slot) {
      processAfter(slot);
      slot->deleteNotify(this);
   }
}

void AdvancedCamera::clearReference(SimObjectPtr<GameBase>& slot) {
   if (slot) {
      clearProcessAfter();
      slot->clearNotify(this);
   }
   slot = nullptr;
}

void AdvancedCamera::setPlayerObject(GameBase* obj) {
   setReference(mPlayerObject, obj);
}

void AdvancedCamera::setTargetObject(GameBase* obj) {
   setReference(mTargetObject, obj);
}

// Null both when the slot is empty and when the player is a GameBase that is no ShapeBase, so
// callers must test the result. targetShape works the same way.
ShapeBase* AdvancedCamera::playerShape() const {
   return dynamic_cast<ShapeBase*>(static_cast<GameBase*>(mPlayerObject));
}

ShapeBase* AdvancedCamera::targetShape() const {
   return dynamic_cast<ShapeBase*>(static_cast<GameBase*>(mTargetObject));
}

// StaticMode needs no object, ThirdPersonTargetMode needs both, and every other mode needs the
// player. A refused change keeps the old mode. The test is made only at this moment: an object
// deleted or cleared later empties its slot but leaves the mode, so code that acts on the mode
// still has to test the slots.
bool AdvancedCamera::setMode(Mode mode) {
   if (mode == StaticMode) {
      mMode = mode;
      return true;
   }
   if (mode == ThirdPersonTargetMode ? (!mPlayerObject || !mTargetObject) : !mPlayerObject) {
      Con::errorf(mode == ThirdPersonTargetMode
                     ? "AdvancedCamera: missing player and target object prior to changing mode"
                     : "AdvancedCamera: missing player object prior to changing mode");
      return false;
   }
   mMode = mode;
   return true;
}

void AdvancedCamera::interpolateTick(F32) {}

void AdvancedCamera::getCameraTransform(F32* pos, MatrixF* mat) {
   (void)pos;
   getEyeTransform(mat);
}

// ---- network ----------------------------------------------------------------------------------------

U32 AdvancedCamera::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 ret = Parent::packUpdate(conn, mask, s);
   // A set flag ends the update here, because the controlling client gets its state through
   // writePacketData. The initial update is the exception and goes on to the position even for
   // that client.
   if (s->writeFlag(getControllingClient() == conn && !(mask & InitialUpdateMask)))
      return ret;
   if (s->writeFlag(mask & CameraMoveMask))
      writePoint(s, getPosition());
   return ret;
}

// Follows the flags of packUpdate in their order. The position has to be taken off the stream
// although it is not used, or whatever comes next in the packet would be read from the wrong bit.
void AdvancedCamera::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid() || s->readFlag())
      return;
   // The client places the camera itself; the server's place is read past.
   if (s->readFlag())
      readPoint(s);
}

void AdvancedCamera::writePacketData(GameConnection* conn, BitStream* s) {
   Parent::writePacketData(conn, s);
   const Point3F pos = getPosition();
   // Points compressed later in the packet are coded relative to this one, so readPacketData must
   // set the same value. The position is therefore sent as full floats and not rounded.
   s->setCompressionPoint(pos);
   writePoint(s, pos);
   writePoint(s, mCameraPosition);
   writePoint(s, mLookAtOffset);
   writePoint(s, mThirdPersonOffset);
   writePoint(s, mGodViewOffset);
   writePoint(s, mOrbitOffset);
   s->writeF32(mOrbitMinMaxZoom.x);
   s->writeF32(mOrbitMinMaxZoom.y);
   s->writeF32(mOrbitMinMaxDeclination.x);
   s->writeF32(mOrbitMinMaxDeclination.y);
   // The bits written depend on the range, which ends at StaticMode. That has to remain the
   // highest mode value; a mode numbered above it could not be sent.
   s->writeRangedU32(static_cast<U32>(mMode), 0, StaticMode);
   s->writeFlag(mFollowTerrain);
   s->writeFlag(mVerticalFreedom);
   // Player first, then target. An empty slot, or an object without a ghost on this connection,
   // gives -1 and is sent as a single cleared flag with no index after it.
   for (GameBase* obj : {static_cast<GameBase*>(mPlayerObject), static_cast<GameBase*>(mTargetObject)}) {
      const S32 ghost = obj ? conn->getGhostIndex(obj) : -1;
      if (s->writeFlag(ghost != -1))
         s->writeInt(static_cast<U32>(ghost), NetConnection::GhostIdBitSize);
   }
}

// Reads everything into locals and applies it only after both checks, so a damaged packet leaves
// this class's own settings as they were. By then the parent's part and the compression point have
// already taken effect.
void AdvancedCamera::readPacketData(GameConnection* conn, BitStream* s) {
   Parent::readPacketData(conn, s);
   const Point3F pos = readPoint(s);
   s->setCompressionPoint(pos);
   const Point3F cameraPosition = readPoint(s);
   const Point3F lookAt = readPoint(s), third = readPoint(s), god = readPoint(s), orbit = readPoint(s);
   Point2F zoom, decl;
   zoom.x = s->readF32();
   zoom.y = s->readF32();
   decl.x = s->readF32();
   decl.y = s->readF32();
   const S32 mode = static_cast<S32>(s->readRangedU32(0, StaticMode));
   const bool follow = s->readFlag();
   const bool vertical = s->readFlag();
   GameBase* refs[2] = {nullptr, nullptr};
   // The first entry is the player, the second the target. An index whose ghost is not a GameBase
   // ends up as null, the same as an object that was not sent.
   for (GameBase*& r : refs)
      if (s->readFlag()) {
         const S32 index = static_cast<S32>(s->readInt(NetConnection::GhostIdBitSize));
         r = dynamic_cast<GameBase*>(conn->resolveGhost(index));
      }
   if (!s->isValid())
      return;
   // Tested only once the stream is known to be valid, since values read past its end mean
   // nothing.
   if (!isFinite(pos) || !isFinite(cameraPosition) || !isFinite(lookAt) || !isFinite(third) || !isFinite(god) ||
       !isFinite(orbit) || !isFinite(zoom) || !isFinite(decl)) {
      s->setError("advanced camera packet data that is not a number");
      return;
   }
   mCameraPosition = cameraPosition;
   mLookAtOffset = lookAt;
   mThirdPersonOffset = third;
   mGodViewOffset = god;
   mOrbitOffset = orbit;
   mOrbitMinMaxZoom = zoom;
   mOrbitMinMaxDeclination = decl;
   // Set directly and not through setMode, whose test would look at the old references: the new
   // ones are only assigned below. `pos` is not stored; it serves the compression point and the
   // check.
   mMode = mode;
   mFollowTerrain = follow;
   mVerticalFreedom = vertical;
   // Only a changed reference is touched, so an unchanged object is not unlinked and linked again
   // with each packet. A null from the server clears the slot.
   if (refs[0] != mPlayerObject) {
      if (refs[0])
         setPlayerObject(refs[0]);
      else
         clearReference(mPlayerObject);
   }
   if (refs[1] != mTargetObject) {
      if (refs[1])
         setTargetObject(refs[1]);
      else
         clearReference(mTargetObject);
   }
}

// ---- script ---------------------------------------------------------------------------------------

namespace {
// True for "true" in any case and for any number but zero, such as "1" or "0.5". Other words,
// "yes" among them, parse as 0 and count as false.
bool argBool(const char* s) {
   return strcasecmp(s, "true") == 0 || std::strtod(s, nullptr) != 0.0;
}
// "%f %f %f" into `out`; components not given are 0.
Point3F argPoint3(const char* s) {
   Point3F p;
   std::sscanf(s, "%f %f %f", &p.x, &p.y, &p.z);
   // One bad component discards the whole point: sscanf accepts "nan" and "inf" as floats, so "1
   // nan 3" yields 0 0 0 and not 1 0 3.
   return isFinite(p) ? p : Point3F();
}
Point2F argPoint2(const char* s) {
   Point2F p;
   std::sscanf(s, "%f %f", &p.x, &p.y);
   return isFinite(p) ? p : Point2F();
}
const char* pointText(const Point3F& p) {
   // The largest float prints as 39 digits, a point and 6 decimals; with a sign that is 47
   // characters, so three of them with two spaces and the final zero take 144.
   char buf[256];   // "%f" of a large float is long: room for three of the largest
   std::snprintf(buf, sizeof(buf), "%f %f %f", p.x, p.y, p.z);
   return Con::getReturnString(buf);
}
GameBase* findGameBase(const char* name) {
   GameBase* obj = nullptr;
   Sim::findObject(name, obj);
   return obj;
}
} // namespace

ConsoleMethod(AdvancedCamera, getCameraPosition, const char*, 2, 2,
              "()Get the position of the camera.\n\n@returns A string of form \"x y z\", \"rot.x 0 rot.z\".") {
   const Point3F p = object->getPosition();
   char buf[512];
   // Position, a comma, then the rotation, whose middle value is the fixed text 0. A camera at 1 2
   // 3 turned by 0.5 and 1 gives "1.000000 2.000000 3.000000, 0.500000 0 1.000000".
   std::snprintf(buf, sizeof(buf), "%f %f %f, %f 0 %f", p.x, p.y, p.z, object->mRot.x, object->mRot.z);
   return Con::getReturnString(buf);
}

ConsoleMethod(AdvancedCamera, setCameraPosition, void, 3, 3,
              "(Point3F pos)Set the position of the camera for tracking mode.\n\n") {
   // The position is kept as well as applied: mCameraPosition is the value writePacketData sends
   // to the controlling client.
   object->mCameraPosition = argPoint3(argv[2]);
   object->setCameraTransform(object->mCameraPosition);
}

ConsoleMethod(AdvancedCamera, setPlayerObject, bool, 3, 3, "(GameBase object)") {
   GameBase* obj = findGameBase(argv[2]);
   // A name that finds nothing leaves the current player in place; clearPlayerObject is the
   // command that empties the slot.
   if (!obj) {
      Con::errorf("Object not found");
      return false;
   }
   object->setPlayerObject(obj);
   return true;
}

ConsoleMethod(AdvancedCamera, setTargetObject, bool, 3, 3, "(GameBase object)") {
   GameBase* obj = findGameBase(argv[2]);
   if (!obj) {
      Con::errorf("Object not found");
      return false;
   }
   object->setTargetObject(obj);
   return true;
}

ConsoleMethod(AdvancedCamera, clearPlayerObject, bool, 2, 2, "()") {
   // Null takes the releasing half of setReference. The mode stays as it is, even one that needs a
   // player.
   object->setPlayerObject(nullptr);
   return true;
}

ConsoleMethod(AdvancedCamera, clearTargetObject, bool, 2, 2, "()") {
   object->setTargetObject(nullptr);
   return true;
}

// Defines one script command per mode. The returned true says that the command ran, not that the
// mode changed: a refusal by setMode shows up as a console error. Scripts therefore set the
// player, and for setThirdPersonTargetMode the target too, before calling these.
#define ADVANCED_CAMERA_MODE_SETTER(name, mode)                                                                        \
   ConsoleMethod(AdvancedCamera, name, bool, 2, 2, "()") {                                                             \
      object->setMode(AdvancedCamera::mode);                                                                           \
      return true;                                                                                                     \
   }
ADVANCED_CAMERA_MODE_SETTER(setTrackMode, TrackMode)
ADVANCED_CAMERA_MODE_SETTER(setStaticMode, StaticMode)
ADVANCED_CAMERA_MODE_SETTER(setThirdPersonMode, ThirdPersonMode)
ADVANCED_CAMERA_MODE_SETTER(setThirdPersonTargetMode, ThirdPersonTargetMode)
ADVANCED_CAMERA_MODE_SETTER(setGodViewMode, GodViewMode)
ADVANCED_CAMERA_MODE_SETTER(setOrbitMode, OrbitMode)
#undef ADVANCED_CAMERA_MODE_SETTER

ConsoleMethod(AdvancedCamera, setFollowTerrainMode, bool, 3, 3, "(bool enable)") {
   // Sets only the flag on this camera; the controlling client learns of it with the next packet
   // data.
   object->mFollowTerrain = argBool(argv[2]);
   return true;
}

ConsoleMethod(AdvancedCamera, setVerticalFreedomMode, bool, 3, 3, "(bool enable)") {
   object->mVerticalFreedom = argBool(argv[2]);
   return true;
}

ConsoleMethod(AdvancedCamera, setLookAtOffset, void, 3, 3, "(Point3F offset)Set the look at offset.\n\n") {
   // Replaces the whole offset, so "5" alone means 5 0 0 and does not keep the old y and z. The
   // other offset setters do the same.
   object->mLookAtOffset = argPoint3(argv[2]);
}
ConsoleMethod(AdvancedCamera, setThirdPersonOffset, void, 3, 3, "(Point3F offset)Set the third person offset.\n\n") {
   object->mThirdPersonOffset = argPoint3(argv[2]);
}
ConsoleMethod(AdvancedCamera, setGodViewOffset, void, 3, 3, "(Point3F offset)Set the god view offset.\n\n") {
   object->mGodViewOffset = argPoint3(argv[2]);
}
ConsoleMethod(AdvancedCamera, setOrbitOffset, void, 3, 3, "(Point3F offset)Set the orbit view offset.\n\n") {
   object->mOrbitOffset = argPoint3(argv[2]);
}
ConsoleMethod(AdvancedCamera, getLookAtOffset, const char*, 2, 2,
              "()Get the current look at offset.\n\n@returns A string of form \"x y z\".") {
   // The text has the form the setter reads, so it can be passed back, but with six decimals:
   // 0.1234567 returns as 0.123457.
   return pointText(object->mLookAtOffset);
}
ConsoleMethod(AdvancedCamera, getThirdPersonOffset, const char*, 2, 2,
              "()Get the current third person offset.\n\n@returns A string of form \"x y z\".") {
   return pointText(object->mThirdPersonOffset);
}
ConsoleMethod(AdvancedCamera, getGodViewOffset, const char*, 2, 2,
              "()Get the current god view offset.\n\n@returns A string of form \"x y z\".") {
   return pointText(object->mGodViewOffset);
}
ConsoleMethod(AdvancedCamera, getOrbitOffset, const char*, 2, 2,
              "()Get the current orbit view offset.\n\n@returns A string of form \"x y z\".") {
   return pointText(object->mOrbitOffset);
}
ConsoleMethod(AdvancedCamera, setOrbitMinMaxZoom, void, 3, 3, "(Point2F zoom)Set the min and max zoom for orbit mode.\n\n") {
   // The minimum comes first, as in "5 20". The order is not checked here, and a single number
   // leaves the maximum at 0.
   object->mOrbitMinMaxZoom = argPoint2(argv[2]);
}
ConsoleMethod(AdvancedCamera, setOrbitMinMaxDeclination, void, 3, 3,
              "(Point2F declination)Set the min and max declination for orbit mode.\n\n") {
   object->mOrbitMinMaxDeclination = argPoint2(argv[2]);
}
