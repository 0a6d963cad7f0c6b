/*
 * Feeds the ordinary player tick with moves computed on the server. Script sets a destination,
 * speed and tolerance; processTick then asks getAIMove for a move and passes it to the parent in
 * place of the incoming one. mMoving links the two sides: setMoveDestination raises it, while stop
 * or arrival clears it.
 */
#include "T3D/aiPlayer.h"

#include "console/console.h"
#include "math/mPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(AIPlayer);

namespace {
constexpr F32 TwoPi = static_cast<F32>(2.0 * M_PI);
constexpr F32 Pi = static_cast<F32>(M_PI);
} // namespace

AIPlayer::AIPlayer() {
   mTypeMask |= AIObjectType;
}

void AIPlayer::setMoveDestination(const Point3F& location, bool slowdown) {
   mMoveDestination = location;
   mMoveSlowdown = slowdown;
   mMoving = true;
}

void AIPlayer::stop() {
   mMoving = false;
}

void AIPlayer::setMoveSpeed(F32 speed) {
   mMoveSpeed = std::clamp(speed, 0.0f, 1.0f);
}

void AIPlayer::setMoveTolerance(F32 tolerance) {
   // The floor of 0.1 keeps a zero or negative tolerance from asking for an exact hit.
   mMoveTolerance = std::max(0.1f, tolerance);
}

bool AIPlayer::getAIMove(Move* move) {
   *move = NullMove;
   if (!mMoving)
      return false;
   const Point3F location = getPosition();
   // Only the ground plane counts: a goal straight above or below the bot is already reached.
   const F32 dx = mMoveDestination.x - location.x;
   const F32 dy = mMoveDestination.y - location.y;
   const F32 dist = std::sqrt(dx * dx + dy * dy);
   if (dist <= mMoveTolerance) {
      // Cleared before the callback, so a new destination set inside onReachDestination stays in
      // force.
      mMoving = false;
      Con::executef(mDataBlock, "onReachDestination", scriptThis());
      return true;
   }
   // Face the destination (forward is +y turned by the yaw) ...
   const F32 want = std::atan2(-dx, dy);
   // Takes the shorter way round: at yaw 6.0 with 0.1 wanted, -5.9 becomes about 0.38.
   F32 turn = std::fmod(want - mRot.z, TwoPi);
   if (turn > Pi)
      turn -= TwoPi;
   else if (turn < -Pi)
      turn += TwoPi;
   move->yaw = turn;
   // ... and walk there in the body's own frame after the turn, its larger axis at full length.
   const MatrixF toBody(EulerF(0.0f, 0.0f, -(mRot.z + turn)));
   const Point3F local = toBody.mulV(Point3F(dx, dy, 0.0f));
   // Dividing by the larger axis makes that axis exactly speed long, whatever the distance; the
   // test on big avoids dividing by zero.
   const F32 big = std::max(std::fabs(local.x), std::fabs(local.y));
   F32 speed = mMoveSpeed;
   // At 2 units out the speed is scaled by 2 / 5 = 0.4; the floor of 0.1 keeps the bot from
   // creeping ever slower.
   if (mMoveSlowdown && dist < SlowdownDistance)
      speed *= std::max(0.1f, dist / SlowdownDistance);
   if (big > 0.0f) {
      move->x = local.x / big * speed;
      move->y = local.y / big * speed;
   }
   return true;
}

void AIPlayer::processTick(const Move* move) {
   Move aiMove;
   if (isServerObject() && !getControllingClient() && getAIMove(&aiMove))
      move = &aiMove;
   // The arrival callback runs script that may delete this bot, so the parent tick must not run on
   // a removed object.
   if (isRemoved())
      return;
   Parent::processTick(move);
}

namespace {
bool readPoint(const char* text, Point3F* p) {
   return std::sscanf(text ? text : "", "%f %f %f", &p->x, &p->y, &p->z) == 3 && mIsFinite(*p);
}
} // namespace

ConsoleMethod(AIPlayer, setMoveDestination, void, 3, 4, "(Point3F goal, bool slowDown=true)") {
   Point3F p;
   if (!readPoint(argv[2], &p)) {
      Con::errorf("AIPlayer::setMoveDestination - \"%s\" is no place (x y z)", argv[2]);
      return;
   }
   object->setMoveDestination(p, argc > 3 ? dAtob(argv[3]) : true);
}

ConsoleMethod(AIPlayer, getMoveDestination, const char*, 2, 2, "() The place the bot walks to.") {
   const Point3F& p = object->getMoveDestination();
   char buf[96];
   std::snprintf(buf, sizeof(buf), "%g %g %g", p.x, p.y, p.z);
   return Con::getReturnString(buf);
}

ConsoleMethod(AIPlayer, stop, void, 2, 2, "() Stops where it is.") {
   object->stop();
}

ConsoleMethod(AIPlayer, setMoveSpeed, void, 3, 3, "(float speed) 0..1 of the datablock's speeds.") {
   const F32 s = static_cast<F32>(dAtof(argv[2]));
   // A NaN would pass through std::clamp unchanged and end up in the moves.
   if (!std::isfinite(s)) {
      Con::errorf("AIPlayer::setMoveSpeed - \"%s\" is no speed; nothing changed", argv[2]);
      return;
   }
   object->setMoveSpeed(s);
}

ConsoleMethod(AIPlayer, getMoveSpeed, F32, 2, 2, "() 0..1 of the datablock's speeds.") {
   return object->getMoveSpeed();
}

ConsoleMethod(AIPlayer, setMoveTolerance, void, 3, 3, "(float metres) How near the destination counts as there.") {
   const F32 t = static_cast<F32>(dAtof(argv[2]));
   if (!std::isfinite(t)) {
      Con::errorf("AIPlayer::setMoveTolerance - \"%s\" is no distance; nothing changed", argv[2]);
      return;
   }
   object->setMoveTolerance(t);
}

ConsoleMethod(AIPlayer, setCollision, void, 3, 3, "bool enable") {
   object->setCollisionEnabled(dAtob(argv[2]));
}
