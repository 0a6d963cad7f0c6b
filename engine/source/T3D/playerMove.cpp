// Player: the move update (one move of one tick turned into the tick's velocity) and the liquid
// the box stands in. Nothing here reads a clock: a tick is ProcessList::TickSec long.
#include "T3D/player.h"

#include "T3D/waterBlock.h"
#include "console/console.h"
#include "math/mPlane.h"
#include "scene/sceneContainer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr F32 TwoPi = static_cast<F32>(2.0 * M_PI);
constexpr F32 Pi = static_cast<F32>(M_PI);
// Dropping faster than this (in the player's own up) with nothing underfoot is falling.
constexpr F32 FallingSpeed = -10.0f;
// In the air, air control has this share of the run force.
constexpr F32 AirControlForceShare = 0.3f;
// Under this share of the box in liquid the player stands in shallows: no buoyancy, no liquid drag.
constexpr F32 MinBuoyantCoverage = 0.25f;
// Liquid this deep counts as under water for the swimming speeds.
constexpr F32 UnderwaterCoverage = 0.9f;
// Gravity as it is when a vertical move lands.
constexpr F32 DefaultGravity = -20.0f;

F32 wrapAngle(F32 a) {
   // Into -pi..pi.
   if (!std::isfinite(a))
      return 0.0f;
   a = std::fmod(a, TwoPi);
   if (a > Pi)
      a -= TwoPi;
   else if (a < -Pi)
      a += TwoPi;
   return a;
}

// `v` at length `speed`, or as it is when it has no length.
Point3F scaledTo(const Point3F& v, F32 speed) {
   const F32 len = v.len();
   return len > 0.0f ? v * (speed / len) : v;
}

Point3F clampedTo(const Point3F& v, F32 maxLen) {
   const F32 len = v.len();
   return len > maxLen ? v * (maxLen / len) : v;
}
} // namespace

bool Player::canJump() const {
   const PlayerData* data = getPlayerData();
   return mState == MoveState && getDamageState() == Enabled && !getObjectMount() && mJumpDelay == 0 &&
          mEnergy >= data->minJumpEnergy && mJumpSurfaceLastContact < JumpSkipContactsMax;
}

void Player::updateMove(const Move* move) {
   const PlayerData* data = getPlayerData();
   mDelta.move = *move;

   // ---- turning ----
   const F32 yaw = wrapAngle(move->yaw);
   const F32 pitch = wrapAngle(move->pitch);
   mHead.x = std::clamp(mHead.x + pitch, data->minLookAngle, data->maxLookAngle);
   if (move->freeLook) {
      mHead.z = std::clamp(mHead.z + yaw, -data->maxFreelookAngle, data->maxFreelookAngle);
   } else {
      mRot.z += yaw;
      // The head comes back to the front.
      mHead.z *= 0.5f;
      if (std::fabs(mHead.z) < 1e-4f)
         mHead.z = 0.0f;
   }
   if (mRot.z < 0.0f || mRot.z >= TwoPi)
      mRot.z -= TwoPi * std::floor(mRot.z / TwoPi);

   // ---- what the move asks for: a way in the world and a speed ----
   Point3F moveVec(0, 0, 0);
   F32 moveSpeed = 0.0f;
   if (mState == MoveState && getDamageState() == Enabled) {
      const MatrixF zRot(EulerF(0.0f, 0.0f, mRot.z));
      moveVec = zRot.getRightVector() * move->x + zRot.getForwardVector() * move->y;
      const bool under = mWaterCoverage >= UnderwaterCoverage;
      const F32 fwd = under ? data->maxUnderwaterForwardSpeed : data->maxForwardSpeed;
      const F32 back = under ? data->maxUnderwaterBackwardSpeed : data->maxBackwardSpeed;
      const F32 side = under ? data->maxUnderwaterSideSpeed : data->maxSideSpeed;
      if (move->y > 0.0f)
         moveSpeed = std::max(fwd * move->y, side * std::fabs(move->x));
      else
         moveSpeed = std::max(back * std::fabs(move->y), side * std::fabs(move->x));
   }

   // ---- gravity, the ground, running ----
   const F32 tick = ProcessList::TickSec;
   Point3F acc(0.0f, 0.0f, gravity * mGravityMod * tick);
   bool runSurface = false, jumpSurface = false;
   Point3F contactNormal(0, 0, 1);
   if (!getObjectMount())
      findContact(&runSurface, &jumpSurface, &contactNormal);
   if (jumpSurface)
      mJumpSurfaceNormal = contactNormal;
   mRunSurface = runSurface;

   if (runSurface) {
      mContactTimer = 0;
      // A vertical move that comes down on the ground ends there and gravity comes back.
      if (isServerObject() && gravity == 0.0f) {
         setGravity(DefaultGravity);
         setMovingUpDown(false);
         if (isMethod("onGround")) {
            Con::executef(this, "onGround");
            if (isRemoved() || !mDataBlock)
               return;
            data = getPlayerData();
         }
      }
      jumpStaminaLatch = false;

      // The ground carries what pulls into it, so the player rests on it.
      const F32 into = -acc.dot(contactNormal);
      if (into > 0.0f)
         acc = acc + contactNormal * into;

      // Running costs energy; without enough the player stands.
      if (mEnergy < data->minRunEnergy)
         moveSpeed = 0.0f;
      else if (moveSpeed > 0.0f && data->runEnergyDrain != 0.0f && isServerObject())
         setEnergyLevel(mEnergy - data->runEnergyDrain);

      // From the velocity there is to the one asked for, no faster than the run force allows.
      Point3F runAcc = scaledTo(moveVec, moveSpeed) - (mVelocity + acc);
      F32 maxAcc = data->runForce / data->mass * tick;
      if (mState == RecoverState)
         maxAcc *= data->recoverRunForceScale;
      acc = acc + clampedTo(runAcc, maxAcc);
      // On the ground the player is no longer jumping.
      if (PlayerData::isJumpAction(mActionAnimation.action))
         mActionAnimation.action = PlayerData::NullAnimation;
   } else {
      if (mContactTimer < PlayerData::MaxDelayTicks)
         ++mContactTimer;
      if (!isInLiquid() && data->airControl > 0.0f) {
         // Steering in the air, level only.
         Point3F runAcc = scaledTo(moveVec, moveSpeed) - (mVelocity + acc);
         runAcc = Point3F(runAcc.x * data->airControl, runAcc.y * data->airControl, 0.0f);
         const F32 maxAcc = data->runForce / data->mass * tick * AirControlForceShare;
         acc = acc + clampedTo(runAcc, maxAcc);
         mFalling = true;
      } else if (gravity == 0.0f) {
         // Weightless: the move drives the player in every direction, vertical speed braked; a
         // vertical move pushes it on towards its height.
         Point3F runAcc = scaledTo(moveVec, moveSpeed) - (mVelocity + Point3F(0.0f, 0.0f, acc.z));
         F32 maxAcc = data->runForce / data->mass * tick;
         if (mState == RecoverState)
            maxAcc *= data->recoverRunForceScale;
         runAcc = clampedTo(runAcc, maxAcc);
         if (isMovingUpDown()) {
            const F32 z = getTransform().getPosition().z;
            if (moveUp && z < targetZ) {
               acc.z += maxAcc;
            } else if (!moveUp && z > targetZ) {
               acc.z -= maxAcc;
            } else {
               setMovingUpDown(false);
               setReachedTargetZ(true);
            }
         }
         acc = acc + runAcc;
      }
   }

   // ---- jumping ----
   if (move->trigger[2] && canJump()) {
      F32 zSpeedScale = mVelocity.z;
      if (zSpeedScale <= data->maxJumpSpeed) {
         // Full force up to minJumpSpeed, none at maxJumpSpeed.
         zSpeedScale = zSpeedScale <= data->minJumpSpeed
                          ? 1.0f
                          : 1.0f - (zSpeedScale - data->minJumpSpeed) / (data->maxJumpSpeed - data->minJumpSpeed);
         const Point3F way = scaledTo(moveVec, 1.0f);
         // Smaller players jump a little higher for their size than larger ones.
         const F32 scaleZ = getScale().z * 0.25f + 0.75f;
         const F32 impulse = (data->jumpForce + mJumpForceAdd) / data->mass;
         // Facing into the surface the jump goes up; facing away it also pushes off along the way.
         const F32 dot = way.dot(mJumpSurfaceNormal);
         if (dot > 0.0f) {
            acc.x += way.x * impulse * dot;
            acc.y += way.y * impulse * dot;
         }
         acc.z += mJumpSurfaceNormal.z * scaleZ * impulse * zSpeedScale;
         mJumpDelay = data->jumpDelay;
         if (data->jumpEnergyDrain != 0.0f && isServerObject())
            setEnergyLevel(mEnergy - data->jumpEnergyDrain);
         setActionThread(mVelocity.len() < 0.5f ? PlayerData::StandJumpAnim : PlayerData::JumpAnim, true, false, true);
         mJumpSurfaceLastContact = JumpSkipContactsMax;
      }
   } else if (jumpSurface) {
      if (mJumpDelay > 0)
         --mJumpDelay;
      mJumpSurfaceLastContact = 0;
   } else if (mJumpSurfaceLastContact < JumpSkipContactsMax) {
      ++mJumpSurfaceLastContact;
   }

   // ---- the velocity, with air resistance, buoyancy and drag ----
   mVelocity = mVelocity + acc;
   const F32 hvel = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y);
   if (hvel > data->horizResistSpeed) {
      F32 cap = std::min(hvel, data->horizMaxSpeed);
      cap -= data->horizResistFactor * tick * (cap - data->horizResistSpeed);
      const F32 s = cap / hvel;
      mVelocity.x *= s;
      mVelocity.y *= s;
   }
   if (mVelocity.z > data->upResistSpeed) {
      F32 cap = std::min(mVelocity.z, data->upMaxSpeed);
      cap -= data->upResistFactor * tick * (cap - data->upResistSpeed);
      mVelocity.z = cap;
   }
   if (mBuoyancy != 0.0f) {
      // Standing still on the ground in shallow liquid the lift would only make the player jitter.
      if (mBuoyancy > 1.0f || mVelocity != Point3F(0, 0, 0) || !runSurface)
         mVelocity.z -= mBuoyancy * gravity * mGravityMod * tick;
   }
   mVelocity = mVelocity - mVelocity * (mDrag * tick);
   if (!mIsFinite(mVelocity))
      mVelocity = Point3F(0, 0, 0);

   if (runSurface)
      mFalling = false;
   else
      mFalling = getWorldTransform().mulV(mVelocity).z < FallingSpeed;
}

// ---- liquid ---------------------------------------------------------------------------------------------

void Player::updateContainer() {
   const PlayerData* data = getPlayerData();
   mDrag = data ? data->drag : 0.0f;
   mBuoyancy = 0.0f;
   mGravityMod = 1.0f;
   mWaterCoverage = 0.0f;
   SceneContainer* container = getContainer();
   if (!container || !data)
      return;
   const Box3F box = boxAt(getPosition());
   thread_local std::vector<SceneObject*> found;
   found.clear();
   container->findObjects(box, WaterObjectType, found);
   const WaterBlock* liquid = nullptr;
   for (SceneObject* o : found)
      if (auto* w = dynamic_cast<WaterBlock*>(o)) {
         const F32 c = w->getCoverage(box);
         if (c > mWaterCoverage) {
            mWaterCoverage = c;
            liquid = w;
         }
      }
   // Liquid viscosity is the drag in it, the datablock's drag out of it, in proportion.
   if (liquid && mWaterCoverage >= MinBuoyantCoverage) {
      mDrag = mWaterCoverage * liquid->viscosity + (1.0f - mWaterCoverage) * data->drag;
      mBuoyancy = liquid->density / data->density * mWaterCoverage;
   }
}
