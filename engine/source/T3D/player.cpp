// Player: the datablock, the object's life, its placement and its views (eye and camera).
#include "T3D/player.h"

#include "T3D/gameConnection.h"
#include "T3D/playerCollision.h"
#include "console/console.h"
#include "math/mathTypes.h"
#include "math/mPlane.h"
#include "sim/sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

IMPLEMENT_CONOBJECT(PlayerData);
IMPLEMENT_CONOBJECT(Player);

// The index is the action number: preload stores the sequence found for each name under the same
// index, so the order must match the action numbers.
const char* const PlayerData::ActionNames[NumActions] = {
   "root", "run", "back", "side", "fall", "jump", "standjump", "land", "fly", "swim", "jet",
};

namespace {
constexpr F32 DegToRad = static_cast<F32>(M_PI / 180.0);

// Brings an angle into -pi to pi. fmod keeps the sign and leaves less than one full turn, so a
// single correction is enough: 6.2 becomes about -0.083.
F32 wrapAngle(F32 a) {
   const F32 twoPi = static_cast<F32>(2.0 * M_PI);
   a = std::fmod(a, twoPi);
   if (a > static_cast<F32>(M_PI))
      a -= twoPi;
   else if (a < -static_cast<F32>(M_PI))
      a += twoPi;
   return a;
}

// One setting a datablock must keep within a range for the movement to make sense (a mass of 0
// divides by zero, a NaN spreads into every position).
struct FloatCheck {
   const char* name;
   // A pointer to member lets one table serve for checking, saving and restoring a setting.
   F32 PlayerData::*member;
   F32 min;
   F32 max;
   // False demands a value strictly above min, as for mass, where the limit itself must be
   // refused.
   bool minIncluded;
};
// Stands for "no real limit" while still being finite; checkValues leaves a maximum of this size
// out of its message.
constexpr F32 Big = 1.0e9f;
// A row's place here is also its index in CheckedValues::floats. A new row is checked, saved and
// restored without further code, but packData and unpackData keep their own lists.
const FloatCheck kFloatChecks[] = {
   {"mass", &PlayerData::mass, 0.0f, Big, false},
   {"runForce", &PlayerData::runForce, 0.0f, Big, true},
   {"maxForwardSpeed", &PlayerData::maxForwardSpeed, 0.0f, Big, false},
   {"maxBackwardSpeed", &PlayerData::maxBackwardSpeed, 0.0f, Big, false},
   {"maxSideSpeed", &PlayerData::maxSideSpeed, 0.0f, Big, false},
   {"maxUnderwaterForwardSpeed", &PlayerData::maxUnderwaterForwardSpeed, 0.0f, Big, false},
   {"maxUnderwaterBackwardSpeed", &PlayerData::maxUnderwaterBackwardSpeed, 0.0f, Big, false},
   {"maxUnderwaterSideSpeed", &PlayerData::maxUnderwaterSideSpeed, 0.0f, Big, false},
   {"runSurfaceAngle", &PlayerData::runSurfaceAngle, 0.0f, 90.0f, true},
   {"jumpSurfaceAngle", &PlayerData::jumpSurfaceAngle, 0.0f, 90.0f, true},
   {"maxStepHeight", &PlayerData::maxStepHeight, 0.0f, Big, true},
   {"runEnergyDrain", &PlayerData::runEnergyDrain, -Big, Big, true},
   {"minRunEnergy", &PlayerData::minRunEnergy, -Big, Big, true},
   {"jumpForce", &PlayerData::jumpForce, 0.0f, Big, true},
   {"jumpEnergyDrain", &PlayerData::jumpEnergyDrain, -Big, Big, true},
   {"minJumpEnergy", &PlayerData::minJumpEnergy, -Big, Big, true},
   {"minJumpSpeed", &PlayerData::minJumpSpeed, -Big, Big, true},
   {"maxJumpSpeed", &PlayerData::maxJumpSpeed, -Big, Big, true},
   {"airControl", &PlayerData::airControl, 0.0f, 1.0f, true},
   {"minImpactSpeed", &PlayerData::minImpactSpeed, 0.0f, Big, true},
   {"recoverRunForceScale", &PlayerData::recoverRunForceScale, 0.0f, Big, true},
   {"horizMaxSpeed", &PlayerData::horizMaxSpeed, 0.0f, Big, true},
   {"horizResistSpeed", &PlayerData::horizResistSpeed, 0.0f, Big, true},
   {"horizResistFactor", &PlayerData::horizResistFactor, 0.0f, Big, true},
   {"upMaxSpeed", &PlayerData::upMaxSpeed, 0.0f, Big, true},
   {"upResistSpeed", &PlayerData::upResistSpeed, 0.0f, Big, true},
   {"upResistFactor", &PlayerData::upResistFactor, 0.0f, Big, true},
   {"density", &PlayerData::density, 0.0f, Big, false},
   {"drag", &PlayerData::drag, 0.0f, Big, true},
   {"minLookAngle", &PlayerData::minLookAngle, -Big, Big, true},
   {"maxLookAngle", &PlayerData::maxLookAngle, -Big, Big, true},
   {"maxFreelookAngle", &PlayerData::maxFreelookAngle, 0.0f, Big, true},
   {"cameraMaxDist", &PlayerData::cameraMaxDist, 0.0f, Big, true},
};
constexpr size_t kFloatCheckCount = sizeof(kFloatChecks) / sizeof(kFloatChecks[0]);

} // namespace

// The settings that last passed checkValues as a whole; floats[i] belongs to kFloatChecks[i].
struct PlayerData::CheckedValues {
   F32 floats[kFloatCheckCount];
   S32 jumpDelay, recoverDelay;
   Point3F boxSize;
};

// ---- PlayerData ----------------------------------------------------------------------------------

bool PlayerData::checkValues(std::string& errorStr) {
   std::string bad;
   char buf[160];
   for (const FloatCheck& c : kFloatChecks) {
      const F32 v = this->*c.member;
      // A range comparison with NaN is false and infinity lies beyond the limits, yet the explicit
      // test keeps the rule plain. A mass of 0 gives "mass is 0, it must be above 0".
      const bool ok = std::isfinite(v) && (c.minIncluded ? v >= c.min : v > c.min) && v <= c.max;
      if (!ok && bad.empty()) {
         std::snprintf(buf, sizeof(buf), "%s is %g, it must be %s %g%s", c.name, static_cast<double>(v),
                       c.minIncluded ? "at least" : "above", static_cast<double>(c.min),
                       c.max < Big ? (" and at most " + std::to_string(static_cast<S32>(c.max))).c_str() : "");
         bad = buf;
      }
   }
   // Equal speeds are refused too, unlike the look angles below, which may be equal and so fix the
   // pitch range to one value.
   if (bad.empty() && !(maxJumpSpeed > minJumpSpeed)) {
      std::snprintf(buf, sizeof(buf), "maxJumpSpeed (%g) must be above minJumpSpeed (%g)",
                    static_cast<double>(maxJumpSpeed), static_cast<double>(minJumpSpeed));
      bad = buf;
   }
   if (bad.empty() && !(maxLookAngle >= minLookAngle)) {
      std::snprintf(buf, sizeof(buf), "maxLookAngle (%g) is below minLookAngle (%g)",
                    static_cast<double>(maxLookAngle), static_cast<double>(minLookAngle));
      bad = buf;
   }
   // The same upper bound packData clamps to, so an accepted delay is sent unchanged.
   if (bad.empty() && (jumpDelay < 0 || jumpDelay > MaxDelayTicks || recoverDelay < 0 || recoverDelay > MaxDelayTicks)) {
      std::snprintf(buf, sizeof(buf), "jumpDelay (%d) and recoverDelay (%d) must be 0 to %d ticks", jumpDelay,
                    recoverDelay, MaxDelayTicks);
      bad = buf;
   }
   if (bad.empty() && !(mIsFinite(boxSize) && boxSize.x > 0.0f && boxSize.y > 0.0f && boxSize.z > 0.0f &&
                        boxSize.x < Big && boxSize.y < Big && boxSize.z < Big)) {
      std::snprintf(buf, sizeof(buf), "boundingBox (%g %g %g) must be above 0 on every axis",
                    static_cast<double>(boxSize.x), static_cast<double>(boxSize.y), static_cast<double>(boxSize.z));
      bad = buf;
   }
   if (bad.empty()) {
      // Created on the first success; until then there is nothing to fall back on.
      if (!mLastGood)
         mLastGood = std::make_shared<CheckedValues>();
      for (size_t i = 0; i < kFloatCheckCount; ++i)
         mLastGood->floats[i] = this->*kFloatChecks[i].member;
      mLastGood->jumpDelay = jumpDelay;
      mLastGood->recoverDelay = recoverDelay;
      mLastGood->boxSize = boxSize;
      return true;
   }
   errorStr = std::string("PlayerData ") + (getName() ? getName() : getIdString()) + ": " + bad;
   // A datablock already in use keeps the settings it had: players never move by a broken one.
   if (mLastGood) {
      for (size_t i = 0; i < kFloatCheckCount; ++i)
         this->*kFloatChecks[i].member = mLastGood->floats[i];
      jumpDelay = mLastGood->jumpDelay;
      recoverDelay = mLastGood->recoverDelay;
      boxSize = mLastGood->boxSize;
      errorStr += "; its previous settings stay";
   }
   // Still a failure after the old settings are back, so the caller hears of the mistake.
   return false;
}

bool PlayerData::preload(bool server, std::string& errorStr) {
   // Comes first so that the cosines below are worked out from accepted angles only. After a
   // failure the earlier cosines remain, and they match the angles checkValues restored.
   if (!checkValues(errorStr))
      return false;
   if (!Parent::preload(server, errorStr))
      return false;
   // The cosine falls as the angle grows: 45 degrees gives about 0.707, 60 gives 0.5.
   runSurfaceCos = std::cos(runSurfaceAngle * DegToRad);
   jumpSurfaceCos = std::cos(jumpSurfaceAngle * DegToRad);
   for (S32 i = 0; i < NumActions; ++i)
      actionList[i].sequence = mShape ? mShape->findSequence(ActionNames[i]) : -1;
   return true;
}

// unpackData must read the same values in the same order and widths, as nothing in the stream
// names them. The surface cosines are not written, because preload derives them from the angles.
void PlayerData::packData(BitStream* s) {
   Parent::packData(s);
   // Everything the controlling client needs to run the same moves as the server.
   for (F32 v : {minLookAngle, maxLookAngle, maxFreelookAngle, runForce, maxForwardSpeed, maxBackwardSpeed,
                 maxSideSpeed, maxUnderwaterForwardSpeed, maxUnderwaterBackwardSpeed, maxUnderwaterSideSpeed,
                 runSurfaceAngle, maxStepHeight, runEnergyDrain, minRunEnergy, jumpForce, jumpEnergyDrain,
                 minJumpEnergy, minJumpSpeed, maxJumpSpeed, jumpSurfaceAngle, airControl, minImpactSpeed,
                 recoverRunForceScale, horizMaxSpeed, horizResistSpeed, horizResistFactor, upMaxSpeed, upResistSpeed,
                 upResistFactor, density, drag, boxSize.x, boxSize.y, boxSize.z})
      s->writeF32(v);
   // The clamp keeps a delay changed since the last check from going below 0 or above
   // MaxDelayTicks before it is put into its bit field.
   s->writeInt(static_cast<U32>(std::clamp(jumpDelay, 0, MaxDelayTicks)), JumpDelayBits);
   s->writeInt(static_cast<U32>(std::clamp(recoverDelay, 0, MaxDelayTicks)), RecoverDelayBits);
}

// Mirrors packData's list through pointers. The values are stored as read; preload puts them
// through checkValues before it derives anything from them.
void PlayerData::unpackData(BitStream* s) {
   Parent::unpackData(s);
   for (F32* v : {&minLookAngle, &maxLookAngle, &maxFreelookAngle, &runForce, &maxForwardSpeed, &maxBackwardSpeed,
                  &maxSideSpeed, &maxUnderwaterForwardSpeed, &maxUnderwaterBackwardSpeed, &maxUnderwaterSideSpeed,
                  &runSurfaceAngle, &maxStepHeight, &runEnergyDrain, &minRunEnergy, &jumpForce, &jumpEnergyDrain,
                  &minJumpEnergy, &minJumpSpeed, &maxJumpSpeed, &jumpSurfaceAngle, &airControl, &minImpactSpeed,
                  &recoverRunForceScale, &horizMaxSpeed, &horizResistSpeed, &horizResistFactor, &upMaxSpeed,
                  &upResistSpeed, &upResistFactor, &density, &drag, &boxSize.x, &boxSize.y, &boxSize.z})
      *v = s->readF32();
   jumpDelay = static_cast<S32>(s->readInt(JumpDelayBits));
   recoverDelay = static_cast<S32>(s->readInt(RecoverDelayBits));
}

void PlayerData::initPersistFields() {
   Parent::initPersistFields();
   addField("minLookAngle", TypeF32, Offset(minLookAngle, PlayerData));
   addField("maxLookAngle", TypeF32, Offset(maxLookAngle, PlayerData));
   addField("maxFreelookAngle", TypeF32, Offset(maxFreelookAngle, PlayerData));
   addField("maxStepHeight", TypeF32, Offset(maxStepHeight, PlayerData));
   addField("runForce", TypeF32, Offset(runForce, PlayerData));
   addField("runEnergyDrain", TypeF32, Offset(runEnergyDrain, PlayerData));
   addField("minRunEnergy", TypeF32, Offset(minRunEnergy, PlayerData));
   addField("maxForwardSpeed", TypeF32, Offset(maxForwardSpeed, PlayerData));
   addField("maxBackwardSpeed", TypeF32, Offset(maxBackwardSpeed, PlayerData));
   addField("maxSideSpeed", TypeF32, Offset(maxSideSpeed, PlayerData));
   addField("maxUnderwaterForwardSpeed", TypeF32, Offset(maxUnderwaterForwardSpeed, PlayerData));
   addField("maxUnderwaterBackwardSpeed", TypeF32, Offset(maxUnderwaterBackwardSpeed, PlayerData));
   addField("maxUnderwaterSideSpeed", TypeF32, Offset(maxUnderwaterSideSpeed, PlayerData));
   addField("runSurfaceAngle", TypeF32, Offset(runSurfaceAngle, PlayerData));
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, PlayerData));
   addField("recoverDelay", TypeS32, Offset(recoverDelay, PlayerData));
   addField("recoverRunForceScale", TypeF32, Offset(recoverRunForceScale, PlayerData));
   addField("jumpForce", TypeF32, Offset(jumpForce, PlayerData));
   addField("jumpEnergyDrain", TypeF32, Offset(jumpEnergyDrain, PlayerData));
   addField("minJumpEnergy", TypeF32, Offset(minJumpEnergy, PlayerData));
   addField("minJumpSpeed", TypeF32, Offset(minJumpSpeed, PlayerData));
   addField("maxJumpSpeed", TypeF32, Offset(maxJumpSpeed, PlayerData));
   addField("jumpSurfaceAngle", TypeF32, Offset(jumpSurfaceAngle, PlayerData));
   addField("jumpDelay", TypeS32, Offset(jumpDelay, PlayerData));
   addField("airControl", TypeF32, Offset(airControl, PlayerData));
   addField("horizMaxSpeed", TypeF32, Offset(horizMaxSpeed, PlayerData));
   addField("horizResistSpeed", TypeF32, Offset(horizResistSpeed, PlayerData));
   addField("horizResistFactor", TypeF32, Offset(horizResistFactor, PlayerData));
   addField("upMaxSpeed", TypeF32, Offset(upMaxSpeed, PlayerData));
   addField("upResistSpeed", TypeF32, Offset(upResistSpeed, PlayerData));
   addField("upResistFactor", TypeF32, Offset(upResistFactor, PlayerData));
   addField("density", TypeF32, Offset(density, PlayerData));
   addField("drag", TypeF32, Offset(drag, PlayerData));
   // Scripts know this field as "boundingBox", which is also the name checkValues uses in its
   // error.
   addField("boundingBox", TypePoint3F, Offset(boxSize, PlayerData));
}

// ---- Player: life -----------------------------------------------------------------------------------

Player::Player() : mCollision(std::make_unique<PlayerCollision>()) {
   mTypeMask |= PlayerObjectType;
   // processTick replays this move for a ghost nobody here drives, so it starts as a move that
   // asks for nothing.
   mDelta.move = NullMove;
}

// Defined here, where PlayerCollision is a complete type, as the unique_ptr needs that to delete
// it.
Player::~Player() = default;

Signal<void(Player*)>& Player::getAddedSignal() {
   // Built on first use, so a listener may connect before this file's other statics exist.
   static Signal<void(Player*)> signal;
   return signal;
}

bool Player::onAdd() {
   if (!Parent::onAdd())
      return false;
   // Where the fields put it: the yaw comes from the transform, the rest starts at rest.
   setTransform(getTransform());
   mDelta.pos = getPosition();
   mDelta.rot = mRot;
   mDelta.head = mHead;
   // Zero vectors make before and after the tick the same place, so nothing is interpolated until
   // the first tick.
   mDelta.posVec = mDelta.rotVec = mDelta.headVec = Point3F(0, 0, 0);
   updateContainer();
   // Sent last, when the player has its place and is in the container, so listeners see a finished
   // object.
   getAddedSignal().trigger(this);
   return true;
}

void Player::onRemove() {
   mCollision->clear();
   Parent::onRemove();
}

bool Player::onNewDataBlock(GameBaseData* dptr) {
   if (!dynamic_cast<PlayerData*>(dptr)) {
      Con::errorf("%s: %s is no PlayerData datablock", getClassName(), dptr ? dptr->getIdString() : "none");
      return false;
   }
   // Remembered to tell whether the parent builds a new model instance; an unchanged one keeps its
   // action thread instead of getting a second.
   TSShapeInstance* before = mShapeInstance.get();
   if (!Parent::onNewDataBlock(dptr))
      return false;
   const PlayerData* data = getPlayerData();
   // The origin is at the middle of the feet: a size of 1.2 1.2 2.3 gives -0.6 to 0.6 across and 0
   // to 2.3 up.
   mObjBox = Box3F(Point3F(-0.5f * data->boxSize.x, -0.5f * data->boxSize.y, 0.0f),
                   Point3F(0.5f * data->boxSize.x, 0.5f * data->boxSize.y, data->boxSize.z));
   setObjBox(mObjBox);
   // A new model instance has no action thread yet.
   if (mShapeInstance.get() != before || !mShapeInstance)
      mActionAnimation.thread = mShapeInstance ? mShapeInstance->addThread() : nullptr;
   // The old action refers to the previous datablock's sequences, so the pick below starts from
   // none.
   mActionAnimation.action = PlayerData::NullAnimation;
   pickActionAnimation();
   mCollision->clear();
   return true;
}

// ---- the tick -------------------------------------------------------------------------------------

void Player::processTick(const Move* move) {
   Parent::processTick(move);
   // A trigger script may have deleted the player or changed its datablock.
   if (isRemoved() || !mDataBlock)
      return;

   const Point3F oldPos = getPosition(), oldRot = mRot, oldHead = mHead;
   // A ghost nobody here drives: the server's word first, then its last move again.
   const bool watched = isClientObject() && !getControllingClient();
   // When ghostWarpTick returns true it has handled this tick, and the replayed move is skipped.
   if (!(watched && ghostWarpTick())) {
      if (watched)
         move = &mDelta.move;
      if (!move)
         move = &NullMove;
      // Counted down before the move runs, so the tick that reaches 0 already moves in MoveState.
      if (mState == RecoverState && --mRecoverTicks <= 0) {
         mRecoverTicks = 0;
         mState = MoveState;
      }
      const ActionState stateBefore = mState;
      const bool fallingBefore = mFalling;
      updateWorkingCollisionSet();
      if (getObjectMount()) {
         // A rider goes where its mount puts it.
         mVelocity = Point3F(0, 0, 0);
         // The position passed is ignored while mounted: setPosition takes the place from the
         // mount's node, and only the yaw is used.
         setPosition(getPosition(), mRot);
      } else {
         updateMove(move);
         // The move may have ended the player or taken its datablock, and updatePos and the steps
         // after it need both.
         if (isRemoved() || !mDataBlock)
            return;
         updatePos();
         if (isRemoved() || !mDataBlock)
            return;
      }
      updateContainer();
      // Sent even if the player has not moved, since a change of state or falling alone would
      // otherwise go unnoticed below.
      if (isServerObject() && (mState != stateBefore || mFalling != fallingBefore))
         setMaskBits(MoveMask);
   }
   pickActionAnimation();
   // The server advances the animation by whole ticks; clients do it by frame time in advanceTime,
   // so neither side advances it twice.
   if (isServerObject())
      updateActionThread(ProcessList::TickSec);

   if (isClientObject()) {
      // From after the tick back to before it: what interpolateTick walks along.
      mDelta.pos = getPosition();
      // Going from x 4 to x 5 stores 5 and -1, so a share of 1 gives the old place and 0 the new
      // one.
      mDelta.posVec = oldPos - mDelta.pos;
      mDelta.rot = mRot;
      // Wrapped so the turn takes the short way: from 3.1 to -3.1 the plain difference is 6.2,
      // nearly a full turn, and the wrapped one about -0.083.
      mDelta.rotVec = Point3F(0.0f, 0.0f, wrapAngle(oldRot.z - mRot.z));
      mDelta.head = mHead;
      mDelta.headVec = oldHead - mHead;
   } else if (getPosition() != oldPos || mRot != oldRot || mHead != oldHead || mVelocity != Point3F(0, 0, 0)) {
      // A velocity other than zero counts as a change by itself, so a player held in place but
      // still pushing is sent too.
      setMaskBits(MoveMask);
   }
}

void Player::advanceTime(F32 dt) {
   Parent::advanceTime(dt);
   if (isClientObject())
      updateActionThread(dt);
}

// ---- placement -------------------------------------------------------------------------------------

Box3F Player::boxAt(const Point3F& pos) const {
   const Point3F s = getScale();
   return Box3F(Point3F(pos.x + mObjBox.minExtents.x * s.x, pos.y + mObjBox.minExtents.y * s.y,
                        pos.z + mObjBox.minExtents.z * s.z),
                Point3F(pos.x + mObjBox.maxExtents.x * s.x, pos.y + mObjBox.maxExtents.y * s.y,
                        pos.z + mObjBox.maxExtents.z * s.z));
}

// The one place that writes the player's transform: body, object and drawn transforms all get the
// same matrix. It sets no mask bit, so callers decide what is sent.
void Player::setPosition(const Point3F& pos, const Point3F& rot) {
   MatrixF mat;
   if (ShapeBase* mount = getObjectMount()) {
      // A negative node would become a huge number when cast to unsigned, so it is raised to 0
      // first.
      mount->getMountTransform(static_cast<U32>(std::max(getMountNode(), 0)), &mat);
   } else {
      mat.set(EulerF(0.0f, 0.0f, rot.z));
      mat.setPosition(pos);
   }
   if (mPhysXBody)
      mPhysXBody->setTransform(mat);
   // Must be the parent's version: Player::setTransform calls this method and the two would
   // recurse without end.
   Parent::setTransform(mat);
   setRenderTransform(mat);
   mRot.z = rot.z;
}

void Player::setTransform(const MatrixF& mat) {
   // Only the turn about z is kept: a player stands upright.
   const Point3F fwd = mat.getForwardVector();
   // The yaw of the forward vector about z: facing +y gives 0, facing -x gives a quarter turn.
   Point3F rot(0.0f, 0.0f, std::atan2(-fwd.x, fwd.y));
   // A NaN in the matrix would otherwise stay in mRot and return with each later placement.
   if (!std::isfinite(rot.z))
      rot.z = 0.0f;
   setPosition(mat.getPosition(), rot);
   // A placement from outside carries NoWarpMask as well, while movement within processTick marks
   // MoveMask alone.
   if (isServerObject())
      setMaskBits(U32(MoveMask) | NoWarpMask);
}

void Player::setVelocity(const Point3F& v) {
   // Refused whole, so the old velocity stays; a NaN here would reach the position in the next
   // move.
   if (!mIsFinite(v)) {
      Con::errorf("%s::setVelocity - %g %g %g is no velocity", getClassName(), v.x, v.y, v.z);
      return;
   }
   mVelocity = v;
   if (isServerObject())
      setMaskBits(MoveMask);
}

// ---- the views ----------------------------------------------------------------------------------

namespace {
// The eye's point on the body: the "eye" node, else near the top of the box.
Point3F eyeOffset(const Player* p, TSShapeInstance* inst, const PlayerData* data) {
   // The index is checked against the instance's own node list, and a shape without the node uses
   // the box instead.
   if (inst && data && data->eyeNode >= 0 && data->eyeNode < static_cast<S32>(inst->getShape()->nodes.size()))
      return inst->getNodeTransform(data->eyeNode).getPosition();
   const F32 h = data ? data->boxSize.z : 2.0f;
   (void)p;
   // A box 2.3 high puts the eye at 2.07; without a datablock the assumed height of 2 gives 1.8.
   return Point3F(0.0f, 0.0f, 0.9f * h);
}
} // namespace

void Player::getEyeTransform(MatrixF* mat) {
   const Point3F offset = eyeOffset(this, mShapeInstance.get(), getPlayerData());
   const Point3F scale = getScale();
   MatrixF body(EulerF(0.0f, 0.0f, mRot.z));
   // The offset is scaled, then turned by the body's yaw alone, so turning the head changes the
   // view but not the eye's place.
   Point3F pos = getPosition() + body.mulV(Point3F(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z));
   mat->set(EulerF(mHead.x, 0.0f, mRot.z + mHead.z));
   mat->setPosition(pos);
}

void Player::getRenderEyeTransform(MatrixF* mat) {
   const Point3F offset = eyeOffset(this, mShapeInstance.get(), getPlayerData());
   const Point3F scale = getScale();
   const MatrixF& render = getRenderTransform();
   const Point3F fwd = render.getForwardVector();
   // Read back from the drawn transform rather than mRot, so that the eye turns with the
   // interpolated or mounted body.
   const F32 yaw = std::atan2(-fwd.x, fwd.y);
   // The head turns as the tick interpolation has it.
   const Point3F head = isClientObject() ? mDelta.head + mDelta.headVec * mLastInterpDelta : mHead;
   MatrixF body(EulerF(0.0f, 0.0f, yaw));
   Point3F pos = render.getPosition() + body.mulV(Point3F(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z));
   mat->set(EulerF(head.x, 0.0f, yaw + head.z));
   mat->setPosition(pos);
}

// Starts from the drawn eye and moves straight back along the view, leaving the direction as it
// was. *pos is the share of cameraMaxDist: 0 stays at the eye, 1 goes the full distance, and a
// null pointer counts as 0.
void Player::getCameraTransform(F32* pos, MatrixF* mat) {
   getRenderEyeTransform(mat);
   const F32 share = pos ? std::clamp(*pos, 0.0f, 1.0f) : 0.0f;
   const F32 dist = share * (mDataBlock ? getShapeData()->cameraMaxDist : 0.0f);
   // Written as a negated test so that a NaN distance also leaves the camera at the eye.
   if (!(dist > 0.0f))
      return;
   const Point3F eye = mat->getPosition();
   const Point3F back = eye - mat->getForwardVector() * dist;
   // Pulled in to just short of whatever stands between the eye and the camera.
   RayInfo hit;
   SceneContainer* c = getContainer();
   Point3F camera = back;
   if (c && c->castRay(eye, back, CollisionMask, &hit, this)) {
      // hit.t is a share of the ray, so the gap of 0.1 units is divided by its length. With dist 4
      // and a hit at 0.5 the share is 0.475, or 1.9 units back. The floor of 0 keeps the camera
      // from passing in front of the eye.
      const F32 t = std::max(0.0f, hit.t - 0.1f / dist);
      camera = eye + (back - eye) * t;
   }
   mat->setPosition(camera);
}

// ---- settings ---------------------------------------------------------------------------------------

void Player::setSpeed(S32 incSpeed, S32 newSpeed) {
   PlayerData* data = getPlayerData();
   if (!data)
      return;
   for (F32* speed : {&data->maxForwardSpeed, &data->maxBackwardSpeed, &data->maxSideSpeed}) {
      F32 v = newSpeed > 0 ? static_cast<F32>(newSpeed) : *speed + static_cast<F32>(incSpeed);
      // checkValues demands speeds above 0, so a cut that goes too far ends at 1: 5 with -8 gives
      // 1, not -3.
      if (v <= 0.0f)
         v = 1.0f;
      *speed = v;
   }
}

const char* Player::getActionName() const {
   const S32 a = mActionAnimation.action;
   // The range test covers an action that has no entry in the name table, which gives an empty
   // string rather than a null pointer.
   return a >= 0 && a < PlayerData::NumActions ? PlayerData::ActionNames[a] : "";
}

void Player::initPersistFields() {
   Parent::initPersistFields();
}
