/*
 * Implements a networked model object and its shared datablock. Scripts change state on the
 * server, the setters store it and mark a mask bit, packUpdate writes the marked blocks, and
 * unpackUpdate on the ghost reads them in the same order and applies them to the model instance.
 * Attaching a datablock creates that instance and resets the vital values, so threads, mesh lists
 * and skins show only after it. A server tick that carries a move drains or restores stamina and
 * reports trigger changes to script. Edits to mesh lists and dynamic skin layers wait for a
 * separate script call that marks them for sending.
 */
#include "T3D/shapeBase.h"

#include "T3D/gameConnection.h"
#include "T3D/gameProcess.h"
#include "console/console.h"
#include "console/taggedStringTable.h"
#include "sfx/sfxSource.h"
#include "sim/netConnection.h"
#include "sim/sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

IMPLEMENT_CONOBJECT(ShapeBaseData);
IMPLEMENT_CONOBJECT(ShapeBase);

namespace {
// The stamina schedule's program constants.
constexpr U32 kStaminaInterval = 1000;
// Stamina points taken at one drain, in the same unit as the stamina field. kStaminaInterval sets
// how far apart two drains of the same kind must be.
constexpr F32 kMoveDrain = 1.0f;
constexpr F32 kTrigger1Drain = 2.0f;
constexpr F32 kJumpDrain = 2.0f;
// Width of both the layer count and the texture count on the wire. Ten bits end at 1023, which is
// why the writer caps the layer list at kMaxDynamicSkinRecordsSent. Changing the width alters the
// update format, so both ends must be built with the same value.
constexpr U32 kDynamicSkinCountBits = 10;
constexpr U32 kMaxDynamicSkinRecordsSent = (1u << kDynamicSkinCountBits) - 1;
// 8 + 8 + 10 = 26 bits for the smallest possible layer. The reader uses it to reject impossible
// counts: 100 announced layers need at least 2600 bits still unread.
constexpr U32 kMinDynamicSkinRecordBits = 8 + 8 + kDynamicSkinCountBits;

// Script arguments as the console reads them: floats and integers by the C library.
F32 argF(const char* s) {
   // Text that does not begin with a number reads as 0 and trailing text is ignored, so "12abc"
   // gives 12. A null pointer is replaced first because strtod must not receive one.
   return static_cast<F32>(std::strtod(s ? s : "", nullptr));
}
S32 argI(const char* s) {
   // Base 10 is fixed, so "0x10" stops at the x and gives 0, and "3.7" gives 3.
   return static_cast<S32>(std::strtol(s ? s : "", nullptr, 10));
}
} // namespace

// ---- ShapeBaseData ----------------------------------------------------------------------------

bool ShapeBaseData::preload(bool server, std::string& errorStr) {
   if (!Parent::preload(server, errorStr))
      return false;
   // A datablock without a shape name is valid and simply has no model. Only a name that fails to
   // load makes preload fail, with the reason left in errorStr.
   if (shapeName && *shapeName) {
      mShape = TSShape::load(shapeName);
      if (!mShape) {
         errorStr = std::string("ShapeBaseData: Couldn't load shape \"") + shapeName + "\"";
         return false;
      }
   }
   findShapeDetails();
   findShapeNodes();
   return true;
}

// The stream carries values without names, so unpackData has to read exactly this sequence with
// the same widths. A field added here must be added there at the same place.
void ShapeBaseData::packData(BitStream* s) {
   Parent::packData(s);
   s->writeString(shapeName ? shapeName : "");
   // The flag doubles as the value of computeCRC and as the sign that a checksum follows. The
   // other side reads the checksum only if the flag is set.
   if (s->writeFlag(computeCRC))
      s->writeU32(mCRC);
   s->writeFlag(invertHiddenMeshes);
   if (s->writeFlag(shadowEnable)) {
      // The upper bound 4096 needs 13 bits, since 12 bits end at 4095. Clamping first keeps a size
      // set by script, such as -1 or 10000, from being cut to an unrelated number.
      s->writeInt(static_cast<U32>(std::clamp(shadowSize, 0, 4096)), 13);
      s->writeF32(shadowMaxVisibleDistance);
      s->writeF32(shadowProjectionDistance);
      s->writeF32(shadowSphereAdjust);
   }
   s->writeF32(maxDamage);
   s->writeF32(disabledLevel);
   s->writeF32(destroyedLevel);
   s->writeFlag(renderWhenDestroyed);
   s->writeFlag(emap);
   s->writeF32(mass);
   s->writeF32(cameraMaxDist);
}

void ShapeBaseData::unpackData(BitStream* s) {
   Parent::unpackData(s);
   std::string file = s->readString();
   // shapeName is a bare pointer, so the text is put in the string table; the local string is gone
   // when this method returns.
   shapeName = StringTable->insert(file, true);
   computeCRC = s->readFlag();
   if (computeCRC)
      mCRC = s->readU32();
   invertHiddenMeshes = s->readFlag();
   shadowEnable = s->readFlag();
   // With shadows off the four values are absent from the stream, and the receiving datablock
   // keeps whatever it already held for them.
   if (shadowEnable) {
      shadowSize = static_cast<S32>(s->readInt(13));
      shadowMaxVisibleDistance = s->readF32();
      shadowProjectionDistance = s->readF32();
      shadowSphereAdjust = s->readF32();
   }
   maxDamage = s->readF32();
   disabledLevel = s->readF32();
   destroyedLevel = s->readF32();
   renderWhenDestroyed = s->readFlag();
   emap = s->readFlag();
   mass = s->readF32();
   cameraMaxDist = s->readF32();
}

void ShapeBaseData::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Render");
   addField("invertHiddenMeshes", TypeBool, Offset(invertHiddenMeshes, ShapeBaseData));
   // Scripts write this field as shapeFile although the member is shapeName. The string is the
   // public name, so changing it would break existing datablock scripts.
   addField("shapeFile", TypeFilename, Offset(shapeName, ShapeBaseData));
   addField("emap", TypeBool, Offset(emap, ShapeBaseData));
   endGroup("Render");
   addGroup("Damage");
   addField("maxDamage", TypeF32, Offset(maxDamage, ShapeBaseData));
   addField("disabledLevel", TypeF32, Offset(disabledLevel, ShapeBaseData));
   addField("destroyedLevel", TypeF32, Offset(destroyedLevel, ShapeBaseData));
   addField("renderWhenDestroyed", TypeBool, Offset(renderWhenDestroyed, ShapeBaseData));
   endGroup("Damage");
   addGroup("Network");
   addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseData));
   endGroup("Network");
   addGroup("Shadows");
   addField("shadowEnable", TypeBool, Offset(shadowEnable, ShapeBaseData));
   addField("shadowSize", TypeS32, Offset(shadowSize, ShapeBaseData));
   addField("shadowMaxVisibleDistance", TypeF32, Offset(shadowMaxVisibleDistance, ShapeBaseData));
   addField("shadowProjectionDistance", TypeF32, Offset(shadowProjectionDistance, ShapeBaseData));
   addField("shadowSphereAdjust", TypeF32, Offset(shadowSphereAdjust, ShapeBaseData));
   endGroup("Shadows");
   addGroup("Physics");
   addField("mass", TypeF32, Offset(mass, ShapeBaseData));
   addField("cameraMaxDist", TypeF32, Offset(cameraMaxDist, ShapeBaseData));
   endGroup("Physics");
}

// ---- ShapeBase: life ----------------------------------------------------------------------------

const char* const ShapeBase::SkinPartNames[NumSkinParts] = {"body",  "shoulderL", "shoulderR", "sleeveL", "sleeveR",
                                                             "waist", "legs",      "shoes",     "cape"};

ShapeBase::ShapeBase() {
   // The type bit is added to those the parent set, so searches by object type can find this
   // object as a shape too.
   mTypeMask |= ShapeBaseObjectType;
   // Without this flag the object would not be ghosted to clients, and packUpdate would have
   // nothing to serve.
   mNetFlags |= Ghostable;
}

ShapeBase::~ShapeBase() = default;

bool ShapeBase::onAdd() {
   if (!Parent::onAdd())
      return false;
   return true;
}

// Takes the object out of its relations before the parent removes it: sounds first, then its own
// mount, then its riders. Afterwards no rider refers to it as a mount.
void ShapeBase::onRemove() {
   stopAllAudio();
   unmountObject(nullptr);
   // The riders are detached directly rather than through unmountObject, because that method
   // erases from this same vector and would invalidate the running loop. Entries whose object is
   // already gone read as null and are passed over.
   for (auto& r : mMount.riders)
      if (ShapeBase* rider = r) {
         rider->mMount.object = nullptr;
         rider->mMount.node = -1;
      }
   mMount.riders.clear();
   Parent::onRemove();
}

bool ShapeBase::onNewDataBlock(GameBaseData* dptr) {
   // The cast of a null pointer gives null as well, so a missing datablock and one of the wrong
   // class take the same path; the message prints "none" for the missing one.
   ShapeBaseData* data = dynamic_cast<ShapeBaseData*>(dptr);
   if (!data) {
      Con::errorf("%s: %s is no shape datablock", getClassName(), dptr ? dptr->getIdString() : "none");
      return false;
   }
   if (!Parent::onNewDataBlock(dptr))
      return false;

   // The model: a new instance for a new shape (the mesh list and skins are applied again).
   if (!data->mShape && data->shapeName && *data->shapeName) {
      // The shape is stored in the datablock, so the first object that needs it does the loading
      // and later objects with the same datablock find it there.
      data->mShape = TSShape::load(data->shapeName);
      data->findShapeDetails();
      data->findShapeNodes();
   }
   if (data->mShape) {
      // The comparison is by shape pointer. A new datablock that uses the same loaded shape keeps
      // the present instance along with its threads and materials.
      if (!mShapeInstance || mShapeInstance->getShape() != data->mShape.get()) {
         mShapeInstance = std::make_unique<TSShapeInstance>(data->mShape, isClientObject());
         // Thread settings are kept in mScriptThread, outside the instance, and a fresh instance
         // knows nothing of them until they are applied.
         applyAllThreads();
         // A new model instance starts with the model's own materials: the layers go on again.
         if (isClientObject())
            for (const DynamicSkinLayer& l : dynamicSkinLayers)
               mShapeInstance->applyDynamicSkinLayer(l);
      }
      setObjBox(data->mShape->bounds);
   } else {
      mShapeInstance.reset();
   }

   // From here the live state falls back to its defaults, so changing the datablock in mid-game
   // also discards damage, health and stamina. The fields needs, maxNeeds and teamColor are not
   // touched, nor are the two stamina switches.
   mEnergy = 0.0f;
   mDamage = 0.0f;
   mDamageState = Enabled;
   health = maxHealth = 1.0f;
   stamina = maxStamina = 1.0f;
   store = maxStore = 1.0f;
   targetZ = 0.0f;
   moveUp = movingUpDown = reachedTargetZ = false;
   gravity = -20.0f;
   // Computed again although the state was just set to Enabled, because a datablock whose
   // disabledLevel or destroyedLevel is 0 puts the shape in that state at zero damage.
   updateDamageState();
   // A ghost that already has this datablock skips its own reset, so the reset values travel.
   if (isServerObject())
      setMaskBits(VitalStatsMask);

   if (isClientObject()) {
      // An empty list needs no work in normal mode, where it hides nothing. In inverted mode it
      // means that no mesh is visible, so the instance must be updated even then.
      if (!toggledMeshes.empty() || getShapeData()->invertHiddenMeshes)
         updateToggledMeshes();
      reSkin();
   }
   return true;
}

// The server advances animation with or without a move, then uses the move for stamina and
// triggers. On a client just the parent's tick runs here, because stamina and trigger state are
// decided by the server.
void ShapeBase::processTick(const Move* move) {
   Parent::processTick(move);
   // Placed before the test for a move, so that shapes nobody controls keep animating.
   if (isServerObject())
      advanceThreads(ProcessList::TickSec);
   if (!move || !mDataBlock || !isServerObject())
      return;

   // Both times are unsigned, so the differences below stay right even if the clock wraps around
   // past its largest value.
   const U32 now = static_cast<U32>(Sim::getCurrentTime());
   if (staminaSchedule) {
      // Movement and rest exclude each other within a tick. While there is movement nothing is
      // regained, even in ticks where no drain is due.
      if (move->x != 0.0f || move->y != 0.0f || move->z != 0.0f) {
         // The test is strict: 1000 after the last drain nothing happens, at 1001 one point goes.
         // The drain also restarts the rest timer, so regaining starts no sooner than one interval
         // after the last point was lost.
         if (now - lastMoveDrainTime > kStaminaInterval) {
            lastMoveDrainTime = lastStaminaChangeTime = now;
            reduceStamina(kMoveDrain);
         }
      } else if (now - lastStaminaChangeTime > kStaminaInterval && maxStamina > stamina) {
         lastStaminaChangeTime = now;
         // A rest step gives back three percent of the maximum: 3 points for a maximum of 100,
         // 0.03 for a maximum of 1. regainStamina cuts the result at the maximum.
         regainStamina(static_cast<F32>(static_cast<double>(maxStamina) * 3.0 / 100.0));
      }
   }

   // This loop is outside the staminaSchedule test, so the trigger drains apply even with the
   // schedule off. Switching off staminaEnabled is what stops them, inside reduceStamina.
   for (S32 i = 0; i < MaxTriggerKeys; ++i) {
      if (move->trigger[i] == mTrigger[i])
         continue;
      // Stored before the script is called, so a trigger that is held down is reported once, and a
      // second time when it is released.
      mTrigger[i] = move->trigger[i];
      Con::executef(mDataBlock, "onTrigger", scriptThis(), i, mTrigger[i] ? 1 : 0);
      // A release costs no stamina. The callback may also have deleted this object, in which case
      // the drain for this trigger is skipped.
      if (!mTrigger[i] || isRemoved())
         continue;
      if (i == 1 && now - lastTrigger1Time > kStaminaInterval) {
         // Setting lastStaminaChangeTime as well puts off the next rest step by a full interval,
         // just as a movement drain does.
         lastStaminaChangeTime = lastTrigger1Time = now;
         reduceStamina(kTrigger1Drain);
      } else if (i == 2 && !jumpStaminaLatch && now - lastJumpTime > kStaminaInterval) {
         jumpStaminaLatch = true;
         lastStaminaChangeTime = lastJumpTime = now;
         reduceStamina(kJumpDrain);
      }
   }
}

bool ShapeBase::prepRenderImage(std::vector<TSShapeInstance::RenderItem>& out) {
   if (mDamageState == Destroyed && mDataBlock && !getShapeData()->renderWhenDestroyed)
      return false;
   if (!mShapeInstance)
      return false;
   const bool invert = getShapeData()->invertHiddenMeshes;
   // A shortcut for the two cases in which nothing is visible: an empty list in inverted mode, or
   // a list as long as the mesh count in normal mode. With 5 mesh objects, 5 listed entries skip
   // rendering. Partly hidden models go on to prepRender, where the per-mesh flags set by
   // updateToggledMeshes count.
   if ((invert && toggledMeshes.empty()) ||
       (!invert && toggledMeshes.size() == static_cast<size_t>(mShapeInstance->getNumMeshObjects())))
      return false;
   mShapeInstance->prepRender(out);
   return true;
}

void ShapeBase::getEyeTransform(MatrixF* mat) {
   *mat = getTransform();
   // The result already holds the object's own transform, which is what the caller gets if there
   // is no model or no usable eye node.
   if (!mShapeInstance)
      return;
   S32 eye = getShapeData() ? getShapeData()->eyeNode : -1;
   if (eye < 0 || eye >= static_cast<S32>(mShapeInstance->getShape()->nodes.size()))
      return;
   // The node position is in model space, so it goes through the object transform to reach world
   // space. Only the position is replaced; the rotation stays that of the object, not of the
   // animated node.
   Point3F p = getTransform().mulP(mShapeInstance->getNodeTransform(eye).getPosition());
   mat->setPosition(p);
}

// ---- damage, name, cloak, shield, threads, sounds, images, mounts ----------------------------

void ShapeBase::updateDamageState() {
   if (!mDataBlock)
      return;
   // The destroyed level is tested first and therefore wins where both are reached. With
   // disabledLevel 60 and destroyedLevel 100, damage 59 is Enabled, 60 is Disabled and 100 is
   // Destroyed.
   ShapeBaseData* d = getShapeData();
   DamageState s = mDamage >= d->destroyedLevel ? Destroyed : mDamage >= d->disabledLevel ? Disabled : Enabled;
   mDamageState = s;
}

void ShapeBase::setDamageLevel(F32 level) {
   if (!mDataBlock)
      return;
   // The upper bound comes from the datablock, so a level above maxDamage is stored as maxDamage.
   // packUpdate relies on this range when it sends the damage as a fraction.
   mDamage = std::clamp(level, 0.0f, getShapeData()->maxDamage);
   updateDamageState();
   setMaskBits(DamageMask);
}

void ShapeBase::setShapeName(const char* name) {
   if (!isServerObject())
      return;
   mShapeNameHandle = NetStringHandle(name ? name : "");
   setMaskBits(NameMask);
}

void ShapeBase::setCloakedState(bool cloaked) {
   mCloaked = cloaked;
   setMaskBits(CloakMask);
}

void ShapeBase::setEnergyLevel(F32 energy) {
   // Energy is a fraction from 0 to 1 and not points, because it travels as a 5-bit fraction in
   // the shield block.
   mEnergy = std::clamp(energy, 0.0f, 1.0f);
   setMaskBits(ShieldMask);
}

void ShapeBase::setInvincibleMode(F32 time, F32 speed) {
   mInvincibleTime = time;
   mInvincibleDelta = speed;
   setMaskBits(InvincibleMask);
}

// Chooses the animation of one script thread; -1 stops it. The sequence must exist in the loaded
// model, so the call fails when there is no instance. It must also fit in ThreadSequenceBits, or
// packUpdate would send a different number.
bool ShapeBase::setThreadSequence(U32 slot, S32 sequence) {
   if (slot >= MaxScriptThreads || !mShapeInstance)
      return false;
   if (sequence < -1 || sequence >= static_cast<S32>(mShapeInstance->getShape()->sequences.size()) ||
       sequence >= (1 << ThreadSequenceBits))
      return false;
   mScriptThread[slot].sequence = sequence;
   mScriptThread[slot].state = sequence >= 0 ? Thread::Play : Thread::Stop;
   mScriptThread[slot].atEnd = false;
   // A new sequence starts from its beginning.
   if (mScriptThread[slot].thread)
      mShapeInstance->setSequence(mScriptThread[slot].thread, -1, 0.0f);
   applyThread(slot);
   // Slots have consecutive mask bits, so slot 2 marks ThreadMaskN shifted left by two, and the
   // other threads are not sent again.
   setMaskBits(ThreadMaskN << slot);
   return true;
}

// Records the request and marks the slot for sending; the ghost acts on it in unpackUpdate through
// updateAudioState. The profile is not checked here, and one outside the datablock id range
// reaches the clients as a stop.
bool ShapeBase::playAudio(U32 slot, SimObjectId profile) {
   if (slot >= MaxSoundThreads)
      return false;
   mSoundThread[slot].play = true;
   mSoundThread[slot].profile = profile;
   setMaskBits(SoundMaskN << slot);
   return true;
}

bool ShapeBase::stopAudio(U32 slot) {
   if (slot >= MaxSoundThreads)
      return false;
   mSoundThread[slot].play = false;
   setMaskBits(SoundMaskN << slot);
   return true;
}

bool ShapeBase::mountImage(U32 slot, SimObjectId imageDataBlock, const char* skinName) {
   // The id must lie in the datablock range because packUpdate writes it as an offset within that
   // range. This also shuts out 0, which stands for an empty slot there.
   if (slot >= MaxMountedImages || imageDataBlock < DataBlockObjectIdFirst || imageDataBlock > DataBlockObjectIdLast)
      return false;
   mMountedImageList[slot].dataBlock = imageDataBlock;
   mMountedImageList[slot].skinNameHandle = NetStringHandle(skinName ? skinName : "");
   setMaskBits(ImageMaskN << slot);
   return true;
}

bool ShapeBase::unmountImage(U32 slot) {
   if (slot >= MaxMountedImages)
      return false;
   mMountedImageList[slot] = MountedImage();
   setMaskBits(ImageMaskN << slot);
   return true;
}

// Puts obj on one of this shape's nodes, numbered 0 to 31 because the node travels in 5 bits. The
// link is kept on both sides, as a rider entry here and as mMount.object in obj, and the two must
// change together.
bool ShapeBase::mountObject(ShapeBase* obj, U32 node) {
   if (!obj || obj == this || node > 31)
      return false;
   // Walks from this shape up through its mounts. If A rides B and B rides C, mounting C on A is
   // refused because the walk from A reaches C; a ring would make this very loop endless.
   for (ShapeBase* m = this; m; m = m->mMount.object)
      if (m == obj)
         return false;   // would mount on its own rider
   // A shape has at most one mount. Leaving the old one first also covers mounting again on the
   // same shape, which would otherwise enter obj twice in the rider list.
   if (obj->mMount.object)
      obj->mMount.object->unmountObject(obj);
   obj->mMount.object = this;
   obj->mMount.node = static_cast<S32>(node);
   mMount.riders.push_back(obj);
   // The rider is processed after its mount, so within a tick it can follow the place the mount
   // has just reached.
   obj->processAfter(this);
   // The rider is marked and not the mount, since the rider's own update names what it is mounted
   // on.
   obj->setMaskBits(MountedMask);
   return true;
}

// Takes obj off this shape; null means that this shape leaves its own mount, by calling this
// method on the mount. It returns false if there was no such link, so a repeated call does no
// harm.
bool ShapeBase::unmountObject(ShapeBase* obj) {
   if (!obj) {
      // Leave whatever this shape is mounted on.
      if (ShapeBase* mount = mMount.object)
         return mount->unmountObject(this);
      return false;
   }
   auto it = std::find_if(mMount.riders.begin(), mMount.riders.end(),
                          [obj](const SimObjectPtr<ShapeBase>& p) { return p.get() == obj; });
   if (it == mMount.riders.end())
      return false;
   mMount.riders.erase(it);
   obj->mMount.object = nullptr;
   obj->mMount.node = -1;
   obj->clearProcessAfter();
   obj->setMaskBits(MountedMask);
   return true;
}

// ---- vital statistics --------------------------------------------------------------------------

void ShapeBase::onAffectStamina() {
   if (isClientObject())
      return;
   // The values go to script as text with up to six significant digits, so 99.5 is passed as
   // "99.5". The callback is looked up on the object itself, whereas onTrigger goes to the
   // datablock.
   char s[32], ms[32], st[32], mst[32];
   std::snprintf(s, sizeof(s), "%g", stamina);
   std::snprintf(ms, sizeof(ms), "%g", maxStamina);
   std::snprintf(st, sizeof(st), "%g", store);
   std::snprintf(mst, sizeof(mst), "%g", maxStore);
   Con::executef(this, "onAffectStamina", s, ms, st, mst);
}

void ShapeBase::regainStamina(F32 amount) {
   if (isClientObject() || !staminaEnabled)
      return;
   stamina += amount;
   if (maxStamina < stamina)
      stamina = maxStamina;
   setMaskBits(VitalStatsMask);
   // Called last, when the new value is stored and marked, so a script that reads or changes
   // stamina inside the callback works on the finished state.
   onAffectStamina();
}

void ShapeBase::reduceStamina(F32 amount) {
   if (isClientObject() || !staminaEnabled)
      return;
   stamina -= amount;
   // Stamina stops at zero, and a drain larger than the rest is not carried over: 0.5 less 2 gives
   // 0.
   if (stamina < 0.0f)
      stamina = 0.0f;
   setMaskBits(VitalStatsMask);
   onAffectStamina();
}

void ShapeBase::foodStamina(F32 amount, F32 limit) {
   if (isClientObject() || !staminaEnabled)
      return;
   const F32 s = stamina + amount;
   // Food that fits below the present maximum just raises stamina, and the limit plays no part.
   if (!(s > maxStamina)) {
      stamina = s;
   } else {
      // The surplus enlarges the maximum instead. With stamina 90, maximum 100, amount 30 and
      // limit 150, the surplus is 20 and the maximum becomes 120, while stamina stays at 90.
      const F32 over = s - maxStamina;
      const F32 raised = maxStamina + over;
      if (!(raised > limit)) {
         maxStamina = raised;
      } else {
         // The maximum rises to the limit (never falls); what the food brings beyond it goes
         // into the store, which stops at its own maximum.
         F32 rest = raised - std::max(limit, maxStamina);
         if (limit > maxStamina)
            maxStamina = limit;
         // With stamina 90, maximum 100, amount 30 and limit 110, the maximum becomes 110 and 10
         // go to the store; a store of 5 with maxStore 8 ends at 8. The inner max keeps a store
         // that is already above maxStore from being lowered by eating.
         store = std::min(store + rest, std::max(store, maxStore));
      }
   }
   setMaskBits(VitalStatsMask);
   onAffectStamina();
}

void ShapeBase::setMaxStamina(F32 value) {
   if (isClientObject() || !staminaEnabled)
      return;
   // A full bar stays full: 50 of 50 with a new maximum of 80 becomes 80 of 80, but 30 of 50
   // becomes 30 of 80. The comparison has to come before the maximum is overwritten.
   if (stamina == maxStamina)
      stamina = value;
   maxStamina = value;
   setMaskBits(VitalStatsMask);
}

// ---- vertical movement, gravity, team colour, model dump --------------------------------------

void ShapeBase::setGravity(F32 value) {
   if (isClientObject())
      return;
   gravity = value;
   setMaskBits(VitalStatsMask);
}

void ShapeBase::setMovingUpDown(bool value) {
   if (isClientObject())
      return;
   movingUpDown = value;
   setMaskBits(VitalStatsMask);
}

void ShapeBase::setReachedTargetZ(bool value) {
   if (isClientObject())
      return;
   reachedTargetZ = value;
   setMaskBits(VitalStatsMask);
}

ColorF ShapeBase::getTeamColor(S32 team) {
   switch (team) {
   case 1: return ColorF(1, 0, 0, 1);
   case 2: return ColorF(0, 1, 0, 1);
   case 3: return ColorF(0, 0, 1, 1);
   case 4: return ColorF(1, 1, 0, 1);
   case 5: return ColorF(1, 0, 1, 1);
   case 6: return ColorF(0, 1, 1, 1);
   case 7: return ColorF(1, 0.5f, 0.3f, 1);
   case 8: return ColorF(0.3f, 0.5f, 1, 1);
   // Numbers outside 1 to 8, including 0 and negative ones, give white.
   default: return ColorF(1, 1, 1, 1);
   }
}

void ShapeBase::modelDump() {
   std::ofstream f("Model.dump", std::ios::binary | std::ios::trunc);
   if (!f) {
      Con::errorf("Error opening dump file");
      return;
   }
   if (!mShapeInstance) {
      Con::errorf("No shapeinstance");
      return;
   }
   f << mShapeInstance->dump();
   // Writing is buffered, so a full disk may show up only when the buffer is flushed; testing
   // after the flush catches that as well.
   if (!f.flush())
      Con::errorf("Error writing dump file");
}

// ---- mesh hiding -------------------------------------------------------------------------------

void ShapeBase::addToggledMesh(const char* name) {
   if (!mShapeInstance || !name)
      return;
   const TSShape* shape = mShapeInstance->getShape();
   // The list holds name indexes and not mesh numbers, so mesh objects that share a name are
   // switched together. Names are compared without regard to case, and the first match ends the
   // search.
   for (const TSShape::Object& o : shape->objects) {
      if (o.nameIndex < 0 || strcasecmp(shape->getName(o.nameIndex), name) != 0)
         continue;
      // A mesh is entered once, because removeToggledMesh erases a single entry and a second one
      // would keep the mesh listed.
      if (std::find(toggledMeshes.begin(), toggledMeshes.end(), o.nameIndex) != toggledMeshes.end())
         return;
      // The list travels as 7-bit count and 8-bit indexes; what does not fit would be lost.
      if (toggledMeshes.size() >= MaxToggledMeshes || o.nameIndex > MaxMeshNameIndex) {
         Con::errorf("ShapeBase: the mesh \"%s\" cannot be listed (at most %u meshes with name indexes up to %d)",
                     name, MaxToggledMeshes, MaxMeshNameIndex);
         return;
      }
      toggledMeshes.push_back(o.nameIndex);
      return;
   }
}

void ShapeBase::removeToggledMesh(const char* name) {
   if (!mShapeInstance || !name)
      return;
   const TSShape* shape = mShapeInstance->getShape();
   for (auto it = toggledMeshes.begin(); it != toggledMeshes.end(); ++it)
      if (strcasecmp(shape->getName(*it), name) == 0) {
         // The erase invalidates the iterator, so the method has to return at once instead of
         // continuing the loop.
         toggledMeshes.erase(it);
         return;
      }
}

void ShapeBase::fillToggledMeshes() {
   toggledMeshes.clear();
   if (!mShapeInstance)
      return;
   bool full = false;
   for (const TSShape::Object& o : mShapeInstance->getShape()->objects) {
      if (o.nameIndex < 0)
         continue;
      if (toggledMeshes.size() >= MaxToggledMeshes || o.nameIndex > MaxMeshNameIndex) {
         full = true;
         // The loop goes on after a mesh that does not fit, since a later one may have a name
         // index small enough to be listed. The error is printed once at the end and not for each
         // mesh left out.
         continue;
      }
      toggledMeshes.push_back(o.nameIndex);
   }
   if (full)
      Con::errorf("ShapeBase: the model has meshes beyond the %u that can be listed", MaxToggledMeshes);
}

bool ShapeBase::isMeshVisible(S32 meshObject) const {
   if (!mShapeInstance || meshObject < 0 || meshObject >= mShapeInstance->getNumMeshObjects())
      return false;
   S32 nameIndex = mShapeInstance->getMeshNameIndex(meshObject);
   bool listed = std::find(toggledMeshes.begin(), toggledMeshes.end(), nameIndex) != toggledMeshes.end();
   // The meaning of the list depends on the datablock: normally listed meshes are hidden, with
   // invertHiddenMeshes they are the visible ones. If only "hat" is listed, the first mode shows
   // everything but the hat and the second shows the hat alone.
   return mDataBlock && getShapeData()->invertHiddenMeshes ? listed : !listed;
}

void ShapeBase::updateToggledMeshes() {
   if (isServerObject()) {
      Con::errorf("ShapeBase::updateToggledMeshes() not allowed to be called on server!");
      return;
   }
   if (!mShapeInstance)
      return;
   for (S32 i = 0; i < mShapeInstance->getNumMeshObjects(); ++i) {
      bool visible = isMeshVisible(i);
      // Both fields are written in both directions, so a mesh taken off the list becomes visible
      // again without a separate reset.
      mShapeInstance->getMeshObject(i).visibility = visible ? 1.0f : 0.0f;
      mShapeInstance->getMeshObject(i).forceHidden = !visible;
   }
}

// ---- skins ----------------------------------------------------------------------------------------

void ShapeBase::setSkinName(const char* tag, const char* oldSkin) {
   if (isClientObject())
      return;
   // An empty tag clears the handle. The tagged form is told apart by its first byte; if the tag
   // is unknown the method returns before anything is changed.
   if (!tag || !*tag) {
      skinNameHandle = NetStringHandle();
   } else if (tag[0] == '\x01') {
      // A script's tagged string ('blue'): the handle refers to the text the tag stands for.
      const std::string* text = TaggedStringTable::find(TaggedStringTable::parseValue(tag));
      if (!text) {
         Con::errorf("ShapeBase::setSkinName: \"%s\" names no tagged string", tag + 1);
         return;
      }
      skinNameHandle = NetStringHandle(*text);
   } else {
      skinNameHandle = NetStringHandle(tag);
   }
   oldSkinNameHandle = NetStringHandle(oldSkin ? oldSkin : "");

   // A skin that is set again moves to the end of the history. With new names a, b, setting a
   // gives b, a. The order matters because the ghost applies the pairs from first to last.
   const std::string text = skinNameHandle.getString();
   for (size_t i = 0; i < skinHistoryNew.size(); ++i)
      if (text == skinHistoryNew[i].getString()) {
         // The two vectors are parallel: entry i of one belongs to entry i of the other.
         // Insertions and erasures must hit both at the same index.
         skinHistoryNew.erase(skinHistoryNew.begin() + static_cast<std::ptrdiff_t>(i));
         skinHistoryOld.erase(skinHistoryOld.begin() + static_cast<std::ptrdiff_t>(i));
         break;
      }
   skinHistoryNew.push_back(skinNameHandle);
   skinHistoryOld.push_back(oldSkinNameHandle);
   if (skinHistoryNew.size() > MaxSkinHistory) {
      Con::warnf("ShapeBase: %s keeps %u skin changes; the oldest (\"%s\" for \"%s\") is dropped", getIdString(),
                 MaxSkinHistory, skinHistoryNew.front().getString(), skinHistoryOld.front().getString());
      skinHistoryNew.erase(skinHistoryNew.begin());
      skinHistoryOld.erase(skinHistoryOld.begin());
   }
   setMaskBits(SkinMask);
}

// Replaces the list of default skins for one part and returns false for a part name not in
// SkinPartNames; case matters here. Names beyond MaxDefaultSkins are dropped without a message.
// Nothing is marked for sending, as the lists serve only to sort the history when it is packed.
bool ShapeBase::setDefaultSkin(const char* part, S32 count, const char* const* names) {
   for (S32 p = 0; p < NumSkinParts; ++p) {
      if (std::strcmp(part ? part : "", SkinPartNames[p]) != 0)
         continue;
      auto& list = defaultSkinParts[p];
      list.clear();
      for (S32 i = 0; i < count && list.size() < MaxDefaultSkins; ++i)
         list.emplace_back(names[i]);
      return true;
   }
   return false;
}

void ShapeBase::reSkin() {
   if (!isClientObject() || !mShapeInstance || skinNameHandle.isNull())
      return;
   // An explicit old skin says which texture name is to be replaced. Without one, the name applied
   // last is used, which is why appliedSkinName is updated at the end.
   if (!oldSkinNameHandle.isNull())
      appliedSkinName = oldSkinNameHandle.getString();
   std::string newBase = skinNameHandle.getString();
   mShapeInstance->reSkin(newBase, appliedSkinName);
   appliedSkinName = newBase;
}

namespace {
bool inPart(const std::vector<NetStringHandle>& part, const char* text) {
   for (const NetStringHandle& h : part)
      if (std::strcmp(h.getString(), text) == 0)
         return true;
   return false;
}
// The parts in the order pruning tests them, and in the order the initial update tests them.
constexpr S32 kPruneOrder[ShapeBase::NumSkinParts] = {0, 2, 1, 4, 3, 5, 6, 7, 8};
} // namespace

// Keeps just the newest change for a part, judged by whether the old skin is among that part's
// defaults. If the old skins are bodyA, legsA, bodyA, the last entry claims the body, the second
// the legs, and the first is erased. Entries that match no part are kept.
void ShapeBase::pruneSkinHistory() {
   bool seen[NumSkinParts] = {};
   // Going from newest to oldest makes the later change win, and erasing entry i leaves the
   // indexes still to be visited unchanged.
   for (size_t i = skinHistoryOld.size(); i-- > 0;) {
      const char* old = skinHistoryOld[i].getString();
      for (S32 p : kPruneOrder) {
         if (!inPart(defaultSkinParts[p], old))
            continue;
         if (seen[p]) {
            skinHistoryNew.erase(skinHistoryNew.begin() + static_cast<std::ptrdiff_t>(i));
            skinHistoryOld.erase(skinHistoryOld.begin() + static_cast<std::ptrdiff_t>(i));
            // Entry i is gone now and the index may refer to its successor, so the remaining parts
            // must not be tested against it.
            break;
         }
         seen[p] = true;
      }
   }
}

void ShapeBase::packSkinBlock(NetConnection* conn, U32 mask, BitStream* s) {
   // Pruning changes the stored history and not a copy. Doing it again for the next connection
   // removes nothing more, so all connections work from the same list.
   pruneSkinHistory();
   const bool initial = mask & InitialUpdateMask;
   // The count is written ahead of the pairs, so the entries to be sent are collected first.
   std::vector<size_t> sent;
   for (size_t i = 0; i < skinHistoryNew.size(); ++i) {
      bool belongs = false;
      // For a new ghost, changes whose new skin is itself a part's default are left out. Later
      // updates send the whole pruned history.
      for (S32 p = 0; initial && p < NumSkinParts && !belongs; ++p)
         belongs = inPart(defaultSkinParts[p], skinHistoryNew[i].getString());
      if (!belongs)
         sent.push_back(i);
   }
   s->writeU32(static_cast<U32>(sent.size()));
   for (size_t i : sent) {
      conn->packNetStringHandleU(s, skinHistoryNew[i]);
      conn->packNetStringHandleU(s, skinHistoryOld[i]);
   }
}

void ShapeBase::unpackSkinBlock(NetConnection* conn, BitStream* s) {
   skinHistoryNew.clear();
   skinHistoryOld.clear();
   U32 count = s->readU32();
   // Each pair takes two bits at the least: a larger count is no update of ours.
   if (static_cast<U64>(count) * 2 > s->getBitsLeft()) {
      s->setError("a skin count larger than the update");
      return;
   }
   for (U32 i = 0; i < count && s->isValid(); ++i) {
      // The members are overwritten with each pair because reSkin reads them. After the loop they
      // hold the last pair, which getSkinName returns and a later datablock change applies again.
      skinNameHandle = conn->unpackNetStringHandleU(s);
      oldSkinNameHandle = conn->unpackNetStringHandleU(s);
      if (s->isValid())
         reSkin();
   }
}

// ---- network -------------------------------------------------------------------------------------

U32 ShapeBase::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   // The return value holds the bits that stay dirty for this connection. Blocks that cannot be
   // completed now add their bit to it and are tried again in a later update.
   U32 retMask = Parent::packUpdate(conn, mask, s);

   if (s->writeFlag(mask & InitialUpdateMask)) {
      // A new ghost starts with silent sounds, stopped threads and empty image slots, so slots in
      // that state need not be sent to it. In later updates they must be, since there they report
      // a stop.
      for (S32 i = 0; i < MaxSoundThreads; ++i)
         if (!mSoundThread[i].play)
            mask &= ~(SoundMaskN << i);
      for (S32 i = 0; i < MaxScriptThreads; ++i)
         if (mScriptThread[i].sequence < 0)
            mask &= ~(ThreadMaskN << i);
      for (S32 i = 0; i < MaxMountedImages; ++i)
         if (!mMountedImageList[i].dataBlock)
            mask &= ~(ImageMaskN << i);
      // The dynamic skin layers share their bit with sound thread 1: a new ghost gets both blocks
      // exactly when there are layers. Without layers a playing sound 1 would be lost for good,
      // so its bit stays dirty and the next update carries it (with an empty layer list).
      if (!dynamicSkinLayers.empty()) {
         // If sound 1 is not playing, its block still goes out with a clear play flag, which the
         // ghost reads as a stop.
         mask |= DynamicSkinMask;
      } else {
         if (mSoundThread[1].play)
            retMask |= DynamicSkinMask;
         mask &= ~DynamicSkinMask;
      }
   }

   // If none of these bits is marked, one clear flag ends the update and the reader returns at the
   // same point. A new block must have its bit in this mask, or it would not be sent when it is
   // the only change.
   if (!s->writeFlag(mask & 0x0FFFFEC0u))
      return retMask;

   if (s->writeFlag(mask & DamageMask)) {
      s->writeInt(static_cast<U32>(mDamageState), DamageStateBits);
      // Damage travels as a fraction of maxDamage, which the ghost multiplies by its own
      // datablock's value: 50 of 200 is sent as 0.25 and comes back as about 50. A maximum of 0 is
      // sent as 0 to avoid the division.
      F32 maxDamage = mDataBlock ? getShapeData()->maxDamage : 1.0f;
      s->writeFloat(maxDamage > 0.0f ? std::clamp(mDamage / maxDamage, 0.0f, 1.0f) : 0.0f, DamageLevelBits);
   }
   if (s->writeFlag(mask & ThreadMask))
      for (S32 i = 0; i < MaxScriptThreads; ++i)
         if (s->writeFlag(mask & (ThreadMaskN << i))) {
            const Thread& t = mScriptThread[i];
            if (s->writeFlag(t.sequence >= 0)) {
               s->writeInt(static_cast<U32>(t.sequence), ThreadSequenceBits);
               s->writeInt(t.state, 2);
               s->writeFlag(t.forward);
               s->writeFlag(t.atEnd);
            }
         }
   if (s->writeFlag(mask & SoundMask))
      for (S32 i = 0; i < MaxSoundThreads; ++i)
         if (s->writeFlag(mask & (SoundMaskN << i)))
            if (s->writeFlag(mSoundThread[i].play && mSoundThread[i].profile >= DataBlockObjectIdFirst &&
                             mSoundThread[i].profile <= DataBlockObjectIdLast))
               s->writeRangedU32(mSoundThread[i].profile, DataBlockObjectIdFirst, DataBlockObjectIdLast);
   if (s->writeFlag(mask & ImageMask))
      for (S32 i = 0; i < MaxMountedImages; ++i)
         if (s->writeFlag(mask & (ImageMaskN << i))) {
            const MountedImage& img = mMountedImageList[i];
            if (s->writeFlag(img.dataBlock != 0)) {
               s->writeRangedU32(img.dataBlock, DataBlockObjectIdFirst, DataBlockObjectIdLast);
               conn->packNetStringHandleU(s, img.skinNameHandle);
               s->writeFlag(img.triggerDown);
            }
         }

   // A second collective flag for the less frequent blocks, so an update without them pays a
   // single bit here. The blocks within must be covered by this mask too.
   if (s->writeFlag(mask & 0x2FC40u)) {
      if (s->writeFlag(mask & CloakMask)) {
         s->writeFlag(mCloaked);
         s->writeFloat(std::clamp(mFadeVal, 0.0f, 1.0f), 7);
      }
      if (s->writeFlag(mask & NameMask))
         conn->packNetStringHandleU(s, mShapeNameHandle);
      if (s->writeFlag(mask & ShieldMask)) {
         s->writeNormalVector(mShieldNormal, 8);
         s->writeFloat(std::clamp(mEnergy, 0.0f, 1.0f), 5);
      }
      if (s->writeFlag(mask & VitalStatsMask)) {
         // One bit covers the whole group, so a change to a single value resends all fourteen: ten
         // floats, three bytes and one 32-bit integer, 47 bytes in total. They go at full
         // precision because scripts may set them to values outside a fixed range.
         s->writeF32(gravity);
         s->writeF32(health);
         s->writeF32(maxHealth);
         s->writeF32(stamina);
         s->writeF32(maxStamina);
         s->writeF32(store);
         s->writeF32(maxStore);
         s->writeF32(targetZ);
         s->writeU8(moveUp ? 1 : 0);
         s->writeU8(movingUpDown ? 1 : 0);
         s->writeU8(reachedTargetZ ? 1 : 0);
         s->writeF32(needs);
         s->writeF32(maxNeeds);
         s->writeU32(static_cast<U32>(teamColor));
      }
      if (s->writeFlag(mask & InvincibleMask)) {
         s->writeF32(mInvincibleTime);
         s->writeF32(mInvincibleDelta);
      }
      if (s->writeFlag(mask & DynamicSkinMask)) {
         U32 count = std::min<U32>(static_cast<U32>(dynamicSkinLayers.size()), kMaxDynamicSkinRecordsSent);
         if (count < dynamicSkinLayers.size())
            Con::errorf("ShapeBase: only the first %u dynamic skin layers can be sent", kMaxDynamicSkinRecordsSent);
         s->writeInt(count, kDynamicSkinCountBits);
         for (U32 r = 0; r < count; ++r) {
            const DynamicSkinLayer& l = dynamicSkinLayers[r];
            s->writeString(l.skinTag.c_str());
            s->writeString(l.materialName.c_str());
            // MaxTexturesPerRecord must not exceed what kDynamicSkinCountBits can express, as the
            // capped number is written at that width.
            U32 tex = std::min<U32>(static_cast<U32>(l.textures.size()), DynamicSkinLayers::MaxTexturesPerRecord);
            s->writeInt(tex, kDynamicSkinCountBits);
            for (U32 t = 0; t < tex; ++t)
               s->writeString(l.textures[t].c_str());
         }
      }
      if (s->writeFlag(mask & HideMeshMask)) {
         // The count has 7 bits and an index 8. addToggledMesh and fillToggledMeshes already
         // refuse what does not fit, so these limits change nothing for lists built by them.
         U32 count = std::min<U32>(static_cast<U32>(toggledMeshes.size()), MaxToggledMeshes);
         s->writeInt(count, 7);
         for (U32 i = 0; i < count; ++i)
            s->writeInt(static_cast<U32>(std::clamp(toggledMeshes[i], 0, MaxMeshNameIndex)), 8);
      }
      if (s->writeFlag(mask & SkinMask))
         packSkinBlock(conn, mask, s);
   }

   if (s->writeFlag(mask & MountedMask)) {
      ShapeBase* mount = mMount.object;
      // Ghost indexes belong to one connection, so the mount has to be looked up anew for each
      // client.
      S32 index = mount ? conn->getGhostIndex(mount) : -1;
      if (mount && index < 0)
         retMask |= MountedMask;   // the mount is not ghosted yet: say it again later
      if (s->writeFlag(index >= 0)) {
         s->writeInt(static_cast<U32>(index), NetConnection::GhostIdBitSize);
         s->writeInt(static_cast<U32>(mMount.node), 5);
      }
   }
   return retMask;
}

// Reads the blocks in the order packUpdate wrote them; a flag read too many or too few shifts all
// that follows. Counts and indexes are checked before use, and a bad one sets an error on the
// stream and ends the method. State read before that point stays as it was read.
void ShapeBase::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   s->readFlag();   // initial update
   if (!s->readFlag() || !s->isValid())
      return;

   if (s->readFlag()) {
      // The field may be able to hold more values than there are states. Limiting it to Destroyed
      // keeps getDamageState within its table of three names.
      mDamageState = static_cast<DamageState>(std::min<U32>(s->readInt(DamageStateBits), Destroyed));
      F32 level = s->readFloat(DamageLevelBits);
      mDamage = level * (mDataBlock ? getShapeData()->maxDamage : 1.0f);
   }
   if (s->readFlag())
      for (S32 i = 0; i < MaxScriptThreads; ++i)
         if (s->readFlag()) {
            Thread& t = mScriptThread[i];
            if (s->readFlag()) {
               // The values are read into locals and tested first, so a bad sequence or state
               // leaves the thread as it was. Without a model instance the sequence number cannot
               // be tested and is stored as received.
               const S32 sequence = static_cast<S32>(s->readInt(ThreadSequenceBits));
               const U32 state = s->readInt(2);
               const bool forward = s->readFlag();
               const bool atEnd = s->readFlag();
               if (mShapeInstance && sequence >= static_cast<S32>(mShapeInstance->getShape()->sequences.size())) {
                  s->setError("a thread names a sequence the model lacks");
                  return;
               }
               if (state > Thread::Pause) {
                  s->setError("a thread in a state that does not exist");
                  return;
               }
               if (t.thread && t.sequence != sequence && mShapeInstance)
                  mShapeInstance->setSequence(t.thread, -1, 0.0f);   // a new sequence starts over
               t.sequence = sequence;
               t.state = state;
               t.forward = forward;
               t.atEnd = atEnd;
            } else {
               t.sequence = -1;
               t.state = Thread::Stop;
               t.forward = true;
               t.atEnd = false;
            }
            applyThread(static_cast<U32>(i));
         }
   if (s->readFlag())
      for (S32 i = 0; i < MaxSoundThreads; ++i)
         if (s->readFlag()) {
            mSoundThread[i].play = s->readFlag();
            mSoundThread[i].profile =
               mSoundThread[i].play ? s->readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast) : 0;
            // Past the end of the data the values read mean nothing, so no sound is started or
            // stopped on account of them.
            if (s->isValid())
               updateAudioState(static_cast<U32>(i));
         }
   if (s->readFlag())
      for (S32 i = 0; i < MaxMountedImages; ++i)
         if (s->readFlag()) {
            MountedImage& img = mMountedImageList[i];
            if (s->readFlag()) {
               img.dataBlock = s->readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast);
               img.skinNameHandle = conn->unpackNetStringHandleU(s);
               img.triggerDown = s->readFlag();
            } else {
               img = MountedImage();
            }
         }
   if (!s->isValid())
      return;

   if (s->readFlag()) {
      if (s->readFlag()) {
         mCloaked = s->readFlag();
         mFadeVal = s->readFloat(7);
      }
      if (s->readFlag())
         mShapeNameHandle = conn->unpackNetStringHandleU(s);
      if (s->readFlag()) {
         mShieldNormal = s->readNormalVector(8);
         mEnergy = s->readFloat(5);
      }
      if (s->readFlag()) {
         gravity = s->readF32();
         health = s->readF32();
         maxHealth = s->readF32();
         stamina = s->readF32();
         maxStamina = s->readF32();
         store = s->readF32();
         maxStore = s->readF32();
         targetZ = s->readF32();
         moveUp = s->readU8() != 0;
         movingUpDown = s->readU8() != 0;
         reachedTargetZ = s->readU8() != 0;
         needs = s->readF32();
         maxNeeds = s->readF32();
         // The cast back to signed restores a negative team number that was sent as its unsigned
         // bit pattern.
         teamColor = static_cast<S32>(s->readU32());
      }
      if (s->readFlag()) {
         mInvincibleTime = s->readF32();
         mInvincibleDelta = s->readF32();
      }
      if (s->readFlag()) {
         // The list is sent whole and replaces the old one. A layer missing from the new list is
         // therefore dropped here.
         dynamicSkinLayers.clear();
         U32 count = s->readInt(kDynamicSkinCountBits);
         // A record takes two string lengths and a texture count at the least.
         if (static_cast<U64>(count) * kMinDynamicSkinRecordBits > s->getBitsLeft()) {
            s->setError("a dynamic skin count larger than the update");
            return;
         }
         for (U32 r = 0; r < count && s->isValid(); ++r) {
            DynamicSkinLayer l;
            l.skinTag = s->readString();
            l.materialName = s->readString();
            U32 tex = s->readInt(kDynamicSkinCountBits);
            // Every texture name takes eight bits at the least.
            if (static_cast<U64>(tex) * 8 > s->getBitsLeft()) {
               s->setError("a texture count larger than the update");
               return;
            }
            for (U32 t = 0; t < tex && s->isValid(); ++t)
               l.textures.push_back(s->readString());
            dynamicSkinLayers.push_back(std::move(l));
         }
         // Leaves before the model is touched, so a list that was cut short is not applied to the
         // materials.
         if (!s->isValid())
            return;
         if (mShapeInstance)
            for (const DynamicSkinLayer& l : dynamicSkinLayers)
               mShapeInstance->applyDynamicSkinLayer(l);
      }
      if (s->readFlag()) {
         toggledMeshes.clear();
         U32 count = s->readInt(7);
         for (U32 i = 0; i < count && s->isValid(); ++i) {
            S32 nameIndex = static_cast<S32>(s->readInt(8));
            if (mShapeInstance && nameIndex >= static_cast<S32>(mShapeInstance->getShape()->names.size())) {
               s->setError("a mesh name index the model lacks");
               return;
            }
            toggledMeshes.push_back(nameIndex);
         }
         if (!s->isValid())
            return;
         if (isProperlyAdded() || isClientObject())
            updateToggledMeshes();
      }
      if (s->readFlag())
         unpackSkinBlock(conn, s);
   }
   if (!s->isValid())
      return;

   if (s->readFlag()) {
      if (s->readFlag()) {
         mMountGhostIndex = static_cast<S32>(s->readInt(NetConnection::GhostIdBitSize));
         S32 node = static_cast<S32>(s->readInt(5));
         ShapeBase* mount = dynamic_cast<ShapeBase*>(conn->resolveGhost(mMountGhostIndex));
         // Nothing is done if the ghost index does not resolve to a shape here, or if this is
         // already the mount, so a repeated update does not mount again.
         if (mount && mount != mMount.object.get()) {
            if (ShapeBase* old = mMount.object)
               old->unmountObject(this);
            mount->mountObject(this, static_cast<U32>(node));
         }
      } else if (ShapeBase* old = mMount.object) {
         mMountGhostIndex = -1;
         old->unmountObject(this);
      }
   }
}

// ---- fields ----------------------------------------------------------------------------------------

void ShapeBase::initPersistFields() {
   Parent::initPersistFields();
}

// ---- console methods: the engine's ----------------------------------------------------------------

ConsoleMethod(ShapeBase, setDamageLevel, void, 3, 3, "(float level)") {
   object->setDamageLevel(argF(argv[2]));
}

ConsoleMethod(ShapeBase, getDamageLevel, F32, 2, 2, "()") {
   return object->getDamageLevel();
}

ConsoleMethod(ShapeBase, getDamageState, const char*, 2, 2, "()") {
   static const char* const names[] = {"Enabled", "Disabled", "Destroyed"};
   // The table is indexed by the state's number, so its order has to follow the DamageState
   // values, and a new state needs a name here.
   return names[object->getDamageState()];
}

ConsoleMethod(ShapeBase, setShapeName, void, 3, 3, "(string tag)") {
   object->setShapeName(argv[2]);
}

ConsoleMethod(ShapeBase, getShapeName, const char*, 2, 2, "()") {
   return object->getShapeName();
}

ConsoleMethod(ShapeBase, setCloaked, void, 3, 3, "(bool isCloaked)") {
   if (object->isServerObject())
      object->setCloakedState(dAtob(argv[2]));
}

ConsoleMethod(ShapeBase, isCloaked, bool, 2, 2, "()") {
   return object->getCloakedState();
}

ConsoleMethod(ShapeBase, setEnergyLevel, void, 3, 3, "(float level)") {
   if (object->isServerObject())
      object->setEnergyLevel(argF(argv[2]));
}

ConsoleMethod(ShapeBase, getEnergyLevel, F32, 2, 2, "()") {
   return object->getEnergyLevel();
}

ConsoleMethod(ShapeBase, setInvincibleMode, void, 4, 4, "(float time, float speed)") {
   if (object->isServerObject())
      object->setInvincibleMode(argF(argv[2]), argF(argv[3]));
}

ConsoleMethod(ShapeBase, mountObject, bool, 4, 4, "(ShapeBase obj, int node)") {
   ShapeBase* obj = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   S32 node = argI(argv[3]);
   // The negative test comes before the cast to unsigned; mountObject itself refuses nodes above
   // 31 and a shape mounted on itself or on its own rider.
   return obj && node >= 0 && object->mountObject(obj, static_cast<U32>(node));
}

ConsoleMethod(ShapeBase, unmountObject, bool, 3, 3, "(ShapeBase obj)") {
   ShapeBase* obj = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   return obj && object->unmountObject(obj);
}

ConsoleMethod(ShapeBase, unmount, void, 2, 2, "()") {
   object->unmountObject(nullptr);
}

ConsoleMethod(ShapeBase, getObjectMount, S32, 2, 2, "()") {
   ShapeBase* m = object->getObjectMount();
   return m ? static_cast<S32>(m->getId()) : 0;
}

// ---- console methods: vital statistics ----------------------------------------------------------

ConsoleMethod(ShapeBase, setHealth, void, 3, 3, "Set player's health") {
   if (object->isClientObject())
      return;
   // Stored as given, without a limit at maxHealth. The value is in points, unlike the result of
   // getHealth.
   object->health = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, setMaxHealth, void, 3, 3, "Set player's health") {
   if (object->isClientObject())
      return;
   object->maxHealth = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, getHealth, F32, 2, 2, "Get player's health") {
   // No maximum, no fraction: 0 rather than an infinity or NaN that bars and scripts cannot use.
   if (object->maxHealth == 0.0f)
      return 0.0f;
   // Returns a fraction and not points: health 30 with maxHealth 120 gives 0.25.
   return object->health / object->maxHealth;
}

ConsoleMethod(ShapeBase, setStamina, void, 3, 3, "Set player's health") {
   if (object->isClientObject() || !object->staminaEnabled)
      return;
   // Sets the value directly: it is not cut at the maximum and onAffectStamina is not called. Use
   // regainStamina or reduceStamina where script has to be told.
   object->stamina = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, setMaxStamina, void, 3, 3, "Set player's health") {
   object->setMaxStamina(argF(argv[2]));
}

ConsoleMethod(ShapeBase, setNeeds, void, 3, 3, "Set player's needs") {
   if (object->isClientObject())
      return;
   object->needs = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, setMaxNeeds, void, 3, 3, "Set player's max needs") {
   if (object->isClientObject())
      return;
   object->maxNeeds = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, regainStamina, void, 3, 3, "Regain player's stamina") {
   object->regainStamina(argF(argv[2]));
}

ConsoleMethod(ShapeBase, reduceStamina, void, 3, 3, "Reduce player's stamina") {
   object->reduceStamina(argF(argv[2]));
}

ConsoleMethod(ShapeBase, foodStamina, void, 4, 4, "Regain player's stamina by food") {
   object->foodStamina(argF(argv[2]), argF(argv[3]));
}

ConsoleMethod(ShapeBase, enableStamina, void, 3, 3, "Set on/off stamina") {
   // No mask bit is set because the switch is not part of an update. It matters on the server,
   // where it freezes stamina and its maximum against the methods that test it.
   object->staminaEnabled = dAtob(argv[2]);
}

ConsoleMethod(ShapeBase, setStore, void, 3, 3, "Set player's store") {
   if (object->isClientObject())
      return;
   object->store = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, setMaxStore, void, 3, 3, "Set player's max store") {
   if (object->isClientObject())
      return;
   object->maxStore = argF(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, getStore, F32, 2, 2, "Get player's store") {
   return object->store;
}

ConsoleMethod(ShapeBase, setStaminaSchedule, void, 3, 3, "pn/off stamina schedular") {
   // The argument is read as a number, so callers must pass 1 or 0; the word "true" does not start
   // with a number and leaves the schedule off.
   object->staminaSchedule = argF(argv[2]) != 0.0f;
}

// ---- console methods: vertical movement, gravity, team colour, dump ---------------------------

ConsoleMethod(ShapeBase, setMoveToZPos, void, 4, 4, "setMoveToZPos(targetZ, moveUp)") {
   // A new target is refused while a movement is under way. Script has to end that one with
   // setIsMovingUpDown(false) before it can set another.
   if (object->isClientObject() || object->movingUpDown)
      return;
   object->targetZ = argF(argv[2]);
   object->moveUp = dAtob(argv[3]);
   object->movingUpDown = true;
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, IsMovingUpDown, bool, 2, 2, "check if player is moving up down") {
   return object->movingUpDown;
}

ConsoleMethod(ShapeBase, setIsMovingUpDown, void, 3, 3, "check if player is moving up down") {
   object->setMovingUpDown(dAtob(argv[2]));
}

ConsoleMethod(ShapeBase, setGravity, void, 3, 3, "gravity force") {
   object->setGravity(argF(argv[2]));
}

ConsoleMethod(ShapeBase, getGravity, F32, 2, 2, "gravity force") {
   return object->gravity;
}

ConsoleMethod(ShapeBase, setTeamColor, void, 3, 3, "(S32 teamColor)") {
   object->teamColor = argI(argv[2]);
   object->setMaskBits(ShapeBase::VitalStatsMask);
}

ConsoleMethod(ShapeBase, ModelDump, void, 2, 2, "() Dump known info on a model") {
   object->modelDump();
}

// ---- console methods: mesh hiding ------------------------------------------------------------------

ConsoleMethod(ShapeBase, MeshOffAll, void, 2, 2, "() Hide all meshes") {
   if (object->isClientObject() || !object->getDataBlock())
      return;
   // In inverted mode the list names the visible meshes, so hiding everything means emptying it;
   // in normal mode it means filling it. Like the three methods below, this changes the server's
   // list, and the clients follow after updateMeshes, so several changes can go out together.
   object->getShapeData()->invertHiddenMeshes ? object->clearToggledMeshes() : object->fillToggledMeshes();
}

ConsoleMethod(ShapeBase, MeshOnAll, void, 2, 2, "() Show all meshes") {
   if (object->isClientObject() || !object->getDataBlock())
      return;
   // In inverted mode showing everything depends on fillToggledMeshes, so meshes beyond its limits
   // remain hidden.
   object->getShapeData()->invertHiddenMeshes ? object->fillToggledMeshes() : object->clearToggledMeshes();
}

ConsoleMethod(ShapeBase, MeshOff, void, 3, 3, "(string meshname)") {
   if (object->isClientObject() || !object->getDataBlock())
      return;
   object->getShapeData()->invertHiddenMeshes ? object->removeToggledMesh(argv[2]) : object->addToggledMesh(argv[2]);
}

ConsoleMethod(ShapeBase, MeshOn, void, 3, 3, "(string meshname)") {
   if (object->isClientObject() || !object->getDataBlock())
      return;
   object->getShapeData()->invertHiddenMeshes ? object->addToggledMesh(argv[2]) : object->removeToggledMesh(argv[2]);
}

namespace {
void listMeshes(ShapeBase* object, bool visible) {
   TSShapeInstance* inst = object->getShapeInstance();
   if (!inst)
      return;
   for (S32 i = 0; i < inst->getNumMeshObjects(); ++i)
      if (object->isMeshVisible(i) == visible) {
         S32 nameIndex = inst->getMeshNameIndex(i);
         // Printed as errors so that the list stands out in the console; nothing has failed.
         Con::errorf("nameIndex %3d: %s ", nameIndex, inst->getShape()->getName(nameIndex));
      }
}
} // namespace

ConsoleMethod(ShapeBase, MeshOffList, void, 2, 2, "() List all not visible meshes") {
   listMeshes(object, false);
}

ConsoleMethod(ShapeBase, MeshOnList, void, 2, 2, "List all visible meshes") {
   listMeshes(object, true);
}

ConsoleMethod(ShapeBase, getMeshList, const char*, 3, 3, "(bool onlyVisibles) Get a list of meshes") {
   const bool visible = dAtob(argv[2]);
   std::string out;
   if (TSShapeInstance* inst = object->getShapeInstance())
      for (S32 i = 0; i < inst->getNumMeshObjects(); ++i)
         if (object->isMeshVisible(i) == visible) {
            // The space goes before each name, so a list that is not empty starts with one: " head
            // body". Scripts that split it by words must allow for that.
            out += ' ';
            out += inst->getShape()->getName(inst->getMeshNameIndex(i));
         }
   // The text is cut at the 2048-byte buffer, as scripts have always received it.
   if (out.size() > 2047)
      out.resize(2047);
   return Con::getReturnString(out);
}

ConsoleMethod(ShapeBase, updateMeshes, void, 2, 2, "() sets HideMesh mask for network updates") {
   if (object->isServerObject())
      object->setMaskBits(ShapeBase::HideMeshMask);
}

// ---- console methods: skins -----------------------------------------------------------------------

ConsoleMethod(ShapeBase, setSkinName, void, 3, 4, "(string tag, string oldskin)") {
   if (argc < 4)
      return;
   object->setSkinName(argv[2], argv[3]);
}

ConsoleMethod(ShapeBase, setDefaultSkin, void, 4, 23,
              "(string part, string part_no1, string part_no2, string part_no3,...)") {
   // The first three arguments are the method name, the object and the part. With the limit of 23,
   // one call can pass up to 20 skin names, and a call with 5 arguments passes 2.
   object->setDefaultSkin(argv[2], argc - 3, argv + 3);
}

ConsoleMethod(ShapeBase, getSkinName, const char*, 2, 2, "()") {
   return object->skinNameHandle.getString();
}

// ---- console methods: dynamic skin layers -------------------------------------------------------

ConsoleMethod(ShapeBase, AddDynamicSkinLayerTexture, bool, 5, 5, "(string skinTag, string texture, string materialName)") {
   // Changes only the list on this object. Several textures can be added this way before
   // UpdateDynamicSkins sends the result once.
   return DynamicSkinLayers::addTexture(object->dynamicSkinLayers, argv[2], argv[3], argv[4]);
}

ConsoleMethod(ShapeBase, ResetDynamicSkin, bool, 5, 5, "(string skinTag, string texture, string materialName)") {
   return DynamicSkinLayers::reset(object->dynamicSkinLayers, argv[2], argv[3], argv[4]);
}

ConsoleMethod(ShapeBase, UpdateDynamicSkins, void, 2, 2, "") {
   // The bit is shared with sound thread 1, so this also repeats the state of that sound to the
   // clients, and playAudio or stopAudio on slot 1 sends the layer list along.
   object->setMaskBits(ShapeBase::DynamicSkinMask);
}
