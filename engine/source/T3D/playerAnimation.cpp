// Player: the action table turned into the shape's sequences. Each side picks the movement
// animation from what it sees of the player (its state, liquid, gravity and velocity), so a
// client needs no word from the server to show the right one; jumps and landings are set where
// they happen in the tick and play out before the movement choice takes over again.
#include "T3D/player.h"

#include <cmath>

namespace {
// Slower than this (metres a second) the player stands.
constexpr F32 MinMoveAnimSpeed = 0.1f;
} // namespace

void Player::setActionThread(S32 action, bool forward, bool hold, bool wait) {
   if (!mDataBlock || action < 0 || action >= PlayerData::NumActions)
      return;
   ActionThread& a = mActionAnimation;
   a.action = action;
   a.forward = forward;
   a.holdAtEnd = hold;
   a.waitForEnd = wait;
   const S32 sequence = getPlayerData()->actionList[action].sequence;
   // Without the sequence there is nothing to wait for.
   a.atEnd = sequence < 0;
   if (!mShapeInstance || !a.thread || sequence < 0)
      return;
   mShapeInstance->setSequence(a.thread, sequence, forward ? 0.0f : 1.0f);
   mShapeInstance->setTimeScale(a.thread, forward ? 1.0f : -1.0f);
}

void Player::pickActionAnimation() {
   if (!mDataBlock)
      return;
   const ActionThread& current = mActionAnimation;
   if (current.action != PlayerData::NullAnimation && current.waitForEnd && !current.atEnd)
      return;

   S32 action = PlayerData::RootAnim;
   bool forward = true;
   if (getObjectMount()) {
      action = PlayerData::RootAnim;
   } else if (mFalling) {
      action = PlayerData::FallAnim;
   } else if (gravity == 0.0f) {
      action = isInLiquid() ? PlayerData::SwimAnim : PlayerData::FlyAnim;
   } else {
      // On the ground: the way the body moves picks forward, back or sideways.
      const Point3F v = getWorldTransform().mulV(mVelocity);
      const Point3F level(v.x, v.y, 0.0f);
      if (level.len() >= MinMoveAnimSpeed) {
         if (std::fabs(level.y) >= std::fabs(level.x)) {
            action = level.y > 0.0f ? PlayerData::RunForwardAnim : PlayerData::BackBackwardAnim;
         } else {
            // The side animation steps to the left; to the right it plays backwards.
            action = PlayerData::SideLeftAnim;
            forward = level.x < 0.0f;
         }
      }
   }
   if (action != current.action || forward != current.forward)
      setActionThread(action, forward, false, false);
}

void Player::updateActionThread(F32 dt) {
   ActionThread& a = mActionAnimation;
   if (!mShapeInstance || !a.thread || a.action == PlayerData::NullAnimation || a.atEnd)
      return;
   if (a.thread->getSequence() < 0) {
      a.atEnd = true;
      return;
   }
   mShapeInstance->advanceTime(dt, a.thread);
   if (a.thread->isAtEnd()) {
      a.atEnd = true;
      if (a.holdAtEnd)
         mShapeInstance->setTimeScale(a.thread, 0.0f);
   }
   // A finished jump or landing gives way to the movement choice at once.
   if (a.atEnd && a.waitForEnd)
      pickActionAnimation();
}
