// Player on the network: the ghost update other clients see it by, the control-object packet
// data its own client predicts from, the ghost's smoothing towards the server's word and the
// interpolation between ticks.
//
// Ghost update, after ShapeBase's (flags first, one bit each):
//   1 controlled: set when the receiving client drives this player (not in the first update);
//     nothing else follows then, the control-object packet carries its state
//   1 move block (MoveMask):
//      1 falling, 1 collision enabled, 3 state, [1 recovering, [7 recover ticks]],
//      3 x F32 position, [1 moving, [21 direction (a normal vector of 10), 13 speed * 32]],
//      10 yaw / 2pi, 6 pitch / maxLookAngle (signed), 6 free-look yaw / maxFreelookAngle (signed),
//      the last move (Move::pack), 1 warp (0: put there at once)
//
// Control-object packet data (writePacketData), everything exact so the client's replay of its
// moves starts from the server's very state: position, velocity, yaw, pitch, free-look yaw
// (F32 each), falling, state, recover ticks, jump delay, contact timer, jump contact count, the
// jump surface's normal, energy, the collision flag, the added jump force, the datablock's three
// maximum speeds, gravity and the vertical move (target, up, moving, reached).
#include "T3D/player.h"

#include "T3D/gameConnection.h"
#include "console/console.h"
#include "math/mPlane.h"
#include "sim/netConnection.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr F32 TwoPi = static_cast<F32>(2.0 * M_PI);
constexpr F32 Pi = static_cast<F32>(M_PI);
constexpr U32 YawBits = 10;
constexpr U32 HeadBits = 6;
constexpr U32 VelocityDirBits = 10;
constexpr U32 VelocitySpeedBits = 13;
constexpr F32 VelocitySpeedScale = 32.0f;   // 1/32 m/s steps, up to 255.97 m/s
// A slower ghost is sent as standing still.
constexpr F32 MinSentSpeed = 0.02f;
constexpr U32 ContactBits = 7;
constexpr U32 JumpContactBits = 4;

F32 wrapPi(F32 a) {
   a = std::fmod(a, TwoPi);
   if (a > Pi)
      a -= TwoPi;
   else if (a < -Pi)
      a += TwoPi;
   return a;
}

// Fraction of `limit`, within -1..1, for a signed float of the stream (0 when limit is 0).
F32 shareOf(F32 v, F32 limit) {
   return limit > 0.0f ? std::clamp(v / limit, -1.0f, 1.0f) : 0.0f;
}

} // namespace

// ---- ghost updates ------------------------------------------------------------------------------------

U32 Player::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   if (s->writeFlag(conn && getControllingClient() == conn && !(mask & InitialUpdateMask)))
      return retMask;
   if (!s->writeFlag(mask & MoveMask))
      return retMask;
   const PlayerData* data = getPlayerData();
   s->writeFlag(mFalling);
   s->writeFlag(mCollisionEnabled);
   s->writeInt(mState, NumStateBits);
   if (s->writeFlag(mState == RecoverState))
      s->writeInt(static_cast<U32>(std::clamp(mRecoverTicks, 0, PlayerData::MaxDelayTicks)),
                  PlayerData::RecoverDelayBits);
   s->writePoint3F(getPosition());
   const F32 speed = mVelocity.len();
   if (s->writeFlag(speed > MinSentSpeed)) {
      s->writeNormalVector(mVelocity * (1.0f / speed), VelocityDirBits);
      const F32 steps = std::min(speed * VelocitySpeedScale, static_cast<F32>((1u << VelocitySpeedBits) - 1));
      s->writeInt(static_cast<U32>(steps), VelocitySpeedBits);
   }
   s->writeFloat(mRot.z / TwoPi, YawBits);
   s->writeSignedFloat(shareOf(mHead.x, data ? std::max(std::fabs(data->minLookAngle), data->maxLookAngle) : 0.0f),
                       HeadBits);
   s->writeSignedFloat(shareOf(mHead.z, data ? data->maxFreelookAngle : 0.0f), HeadBits);
   mDelta.move.pack(s);
   s->writeFlag(!(mask & NoWarpMask));
   return retMask;
}

void Player::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid() || s->readFlag())
      return;   // this client drives the player: its state comes with the control packet
   if (!s->readFlag())
      return;
   const PlayerData* data = getPlayerData();
   const bool falling = s->readFlag();
   const bool collision = s->readFlag();
   const U32 state = s->readInt(NumStateBits);
   S32 recover = 0;
   if (s->readFlag())
      recover = static_cast<S32>(s->readInt(PlayerData::RecoverDelayBits));
   const Point3F pos = s->readPoint3F();
   Point3F vel(0, 0, 0);
   if (s->readFlag()) {
      const Point3F dir = s->readNormalVector(VelocityDirBits);
      vel = dir * (static_cast<F32>(s->readInt(VelocitySpeedBits)) / VelocitySpeedScale);
   }
   Point3F rot(0, 0, s->readFloat(YawBits) * TwoPi);
   Point3F head;
   head.x = s->readSignedFloat(HeadBits) * (data ? std::max(std::fabs(data->minLookAngle), data->maxLookAngle) : 0.0f);
   head.z = s->readSignedFloat(HeadBits) * (data ? data->maxFreelookAngle : 0.0f);
   Move move;
   move.unpack(s);
   const bool warp = s->readFlag();
   if (!s->isValid())
      return;
   if (state > RecoverState) {
      s->setError("a player state the game has not");
      return;
   }
   if (!mIsFinite(pos) || std::fabs(pos.x) > 1.0e7f || std::fabs(pos.y) > 1.0e7f || std::fabs(pos.z) > 1.0e7f) {
      s->setError("a player position that is no place in the world");
      return;
   }

   mFalling = falling;
   mCollisionEnabled = collision;
   mTypeMask &= ~(PlayerObjectType | CorpseObjectType);
   mTypeMask |= collision ? PlayerObjectType : CorpseObjectType;
   mState = static_cast<ActionState>(state);
   mRecoverTicks = recover;
   mHead = head;
   mDelta.move = move;
   const Point3F oldVel = mVelocity;
   mVelocity = vel;

   if (isProperlyAdded() && warp) {
      // Close the gap over a few ticks, as fast as the player moves, unless it is far.
      const Point3F offset = pos - getPosition();
      const F32 dist = offset.len();
      const F32 perTick = (vel.len() + oldVel.len()) * 0.5f * ProcessList::TickSec;
      S32 ticks = perTick > 1e-5f ? static_cast<S32>(std::floor(dist / perTick + 0.5f)) : MaxWarpTicks;
      if (dist < 1e-4f)
         ticks = 0;
      if (dist <= MaxWarpDistance && ticks > 0) {
         mDelta.warpTicks = std::min(ticks, MaxWarpTicks);
         mDelta.warpOffset = offset * (1.0f / static_cast<F32>(mDelta.warpTicks));
         mDelta.rotOffset = Point3F(0, 0, wrapPi(rot.z - mRot.z) / static_cast<F32>(mDelta.warpTicks));
         return;
      }
   }
   // Put there at once: the first update, a teleport, or already close.
   mDelta.warpTicks = 0;
   setPosition(pos, rot);
   mDelta.pos = pos;
   mDelta.rot = rot;
   mDelta.head = head;
   mDelta.posVec = mDelta.rotVec = mDelta.headVec = Point3F(0, 0, 0);
}

bool Player::ghostWarpTick() {
   if (mDelta.warpTicks <= 0)
      return false;
   --mDelta.warpTicks;
   Point3F rot = mRot + mDelta.rotOffset;
   setPosition(getPosition() + mDelta.warpOffset, rot);
   return true;
}

void Player::setControllingClient(GameConnection* client) {
   GameConnection* before = getControllingClient();
   Parent::setControllingClient(client);
   // A client that stops driving the player sees it by its updates again.
   if (isServerObject() && before != client)
      setMaskBits(MoveMask);
}

// ---- control-object packet data -----------------------------------------------------------------------

void Player::writePacketData(GameConnection* conn, BitStream* s) {
   Parent::writePacketData(conn, s);
   const PlayerData* data = getPlayerData();
   s->writePoint3F(getPosition());
   s->writePoint3F(mVelocity);
   s->writeF32(mRot.z);
   s->writeF32(mHead.x);
   s->writeF32(mHead.z);
   s->writeFlag(mFalling);
   s->writeInt(mState, NumStateBits);
   s->writeInt(static_cast<U32>(std::clamp(mRecoverTicks, 0, PlayerData::MaxDelayTicks)), PlayerData::RecoverDelayBits);
   s->writeInt(static_cast<U32>(std::clamp(mJumpDelay, 0, PlayerData::MaxDelayTicks)), PlayerData::JumpDelayBits);
   s->writeInt(static_cast<U32>(std::clamp(mContactTimer, 0, PlayerData::MaxDelayTicks)), ContactBits);
   s->writeInt(static_cast<U32>(std::clamp(mJumpSurfaceLastContact, 0, JumpSkipContactsMax)), JumpContactBits);
   s->writePoint3F(mJumpSurfaceNormal);
   s->writeF32(mEnergy);
   // What the ghost update withholds from the driving client, and what a script changed on the
   // server only: without them the client's replay would part from the server's at once.
   s->writeFlag(mCollisionEnabled);
   s->writeF32(mJumpForceAdd);
   s->writeF32(data ? data->maxForwardSpeed : 0.0f);
   s->writeF32(data ? data->maxBackwardSpeed : 0.0f);
   s->writeF32(data ? data->maxSideSpeed : 0.0f);
   s->writeF32(gravity);
   s->writeF32(targetZ);
   s->writeFlag(moveUp);
   s->writeFlag(movingUpDown);
   s->writeFlag(reachedTargetZ);
}

void Player::readPacketData(GameConnection* conn, BitStream* s) {
   Parent::readPacketData(conn, s);
   const Point3F pos = s->readPoint3F();
   const Point3F vel = s->readPoint3F();
   const F32 yaw = s->readF32();
   const F32 pitch = s->readF32();
   const F32 freeLook = s->readF32();
   const bool falling = s->readFlag();
   const U32 state = s->readInt(NumStateBits);
   const S32 recover = static_cast<S32>(s->readInt(PlayerData::RecoverDelayBits));
   const S32 jumpDelay = static_cast<S32>(s->readInt(PlayerData::JumpDelayBits));
   const S32 contact = static_cast<S32>(s->readInt(ContactBits));
   const S32 jumpContact = static_cast<S32>(s->readInt(JumpContactBits));
   const Point3F jumpNormal = s->readPoint3F();
   const F32 energy = s->readF32();
   const bool collision = s->readFlag();
   const F32 jumpAdd = s->readF32();
   F32 speeds[3];
   for (F32& v : speeds)
      v = s->readF32();
   const F32 grav = s->readF32();
   const F32 tz = s->readF32();
   const bool up = s->readFlag();
   const bool moving = s->readFlag();
   const bool reached = s->readFlag();
   if (!s->isValid())
      return;
   const bool finite = mIsFinite(pos) && mIsFinite(vel) && mIsFinite(jumpNormal) && std::isfinite(yaw) &&
                       std::isfinite(pitch) && std::isfinite(freeLook) && std::isfinite(energy) &&
                       std::isfinite(jumpAdd) && std::isfinite(grav) && std::isfinite(tz) &&
                       std::all_of(speeds, speeds + 3, [](F32 v) { return std::isfinite(v) && v > 0.0f; });
   if (!finite || state > RecoverState || jumpContact > JumpSkipContactsMax) {
      s->setError("player packet data the game cannot take");
      return;
   }

   mVelocity = vel;
   mHead = Point3F(pitch, 0.0f, freeLook);
   mFalling = falling;
   mState = static_cast<ActionState>(state);
   mRecoverTicks = recover;
   mJumpDelay = jumpDelay;
   mContactTimer = contact;
   mJumpSurfaceLastContact = jumpContact;
   mJumpSurfaceNormal = jumpNormal;
   mEnergy = energy;
   mCollisionEnabled = collision;
   mTypeMask &= ~(PlayerObjectType | CorpseObjectType);
   mTypeMask |= collision ? PlayerObjectType : CorpseObjectType;
   mJumpForceAdd = jumpAdd;
   if (PlayerData* data = getPlayerData()) {
      data->maxForwardSpeed = speeds[0];
      data->maxBackwardSpeed = speeds[1];
      data->maxSideSpeed = speeds[2];
   }
   gravity = grav;
   targetZ = tz;
   moveUp = up;
   movingUpDown = moving;
   reachedTargetZ = reached;

   mDelta.warpTicks = 0;
   setPosition(pos, Point3F(0.0f, 0.0f, yaw));
   mDelta.pos = pos;
   mDelta.rot = mRot;
   mDelta.head = mHead;
   mDelta.posVec = mDelta.rotVec = mDelta.headVec = Point3F(0, 0, 0);
   // The liquid at the new place, as the server found it there.
   updateContainer();
}

// ---- between ticks ------------------------------------------------------------------------------------

void Player::interpolateTick(F32 delta) {
   Parent::interpolateTick(delta);
   mLastInterpDelta = delta;
   if (getObjectMount())
      return;
   const Point3F pos = mDelta.pos + mDelta.posVec * delta;
   const F32 yaw = mDelta.rot.z + mDelta.rotVec.z * delta;
   MatrixF mat(EulerF(0.0f, 0.0f, yaw));
   mat.setPosition(pos);
   setRenderTransform(mat);
}
