// Player: what the box meets. The collision set of a tick, the ground under the feet, the sweep
// of the tick's move with steps up and slides along what it hits, and the box other objects meet.
#include "T3D/playerCollision.h"

#include "T3D/player.h"
#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "scene/sceneContainer.h"

#include <algorithm>
#include <cmath>

namespace {
// Sweeps stop this far short of what they hit, so the next sweep starts apart from it.
constexpr F32 BackOffDistance = 0.01f;
// The feet count as resting on what lies within this gap below them.
constexpr F32 ContactGap = 0.05f;
// A tick's move is cut into at most this many sweeps (each hit starts another); a box still
// blocked after them stays where the tick began.
constexpr S32 MoveRetryCount = 5;
// Faces with less of an up component than this are walls that a step may climb over.
constexpr F32 VerticalStepDot = 0.173f;   // about 80 degrees from up
// A slide leaves the surface at this speed, so the box does not scrape along it.
constexpr F32 NormalElasticity = 0.01f;
// What a step must win over a plain slide: this much way past the obstacle's face.
constexpr F32 MinStepProgress = 2.0f * BackOffDistance;
// A tick's velocity may grow by no more than this (gravity, a jump, running) before its sweep;
// the collision set is gathered with this much room, and gathered again if a sweep needs more.
constexpr F32 TickSpeedMargin = 10.0f;

Box3F grown(const Box3F& b, F32 by) {
   return Box3F(b.minExtents - Point3F(by, by, by), b.maxExtents + Point3F(by, by, by));
}

Box3F sweptBox(const Box3F& b, const Point3F& delta) {
   Box3F s = b;
   s.extend(b.minExtents + delta);
   s.extend(b.maxExtents + delta);
   return s;
}
} // namespace

// ---- PlayerCollision -------------------------------------------------------------------------------

void PlayerCollision::clear() {
   mContainer = nullptr;
   mStatics.clear();
   mDynamics.clear();
   mStaticValid = mDynamicValid = false;
}

void PlayerCollision::gather(const SceneObject* self, SceneContainer* container, const Box3F& box, U32 mask,
                             bool statics, ConcretePolyList& out) {
   out.clear();
   mHits.clear();
   container->findObjects(box, mask, mHits);
   for (SceneObject* o : mHits) {
      if (o == self || ((o->getTypeMask() & StaticObjectType) != 0) != statics)
         continue;
      out.setObject(o);
      o->buildPolyList(&out, box);
   }
   out.setObject(nullptr);
}

void PlayerCollision::cover(const SceneObject* self, SceneContainer* container, const Box3F& box, U32 mask) {
   if (!container)
      return;
   if (container != mContainer) {
      clear();
      mContainer = container;
   }
   const U32 revision = container->getStaticRevision();
   if (!mStaticValid || revision != mStaticRevision || !mStaticBox.isContained(box)) {
      mStaticBox = grown(box, StaticMargin);
      gather(self, container, mStaticBox, mask, true, mStatics);
      mStaticRevision = revision;
      mStaticValid = true;
      ++mGathers;
   }
   if (!mDynamicValid || !mDynamicBox.isContained(box)) {
      mDynamicBox = box;
      gather(self, container, mDynamicBox, mask, false, mDynamics);
      mDynamicValid = true;
   }
}

bool PlayerCollision::sweep(const Box3F& box, const Point3F& delta, SweepHit* hit) const {
   SweepHit a, b;
   const bool hitA = sweepBox(box, delta, mStatics, &a);
   const bool hitB = !mDynamics.isEmpty() && sweepBox(box, delta, mDynamics, &b);
   if (!hitA && !hitB)
      return false;
   if (hit)
      *hit = hitA && (!hitB || a.t <= b.t) ? a : b;
   return true;
}

void PlayerCollision::sweepAll(const Box3F& box, const Point3F& delta, std::vector<SweepHit>& out) const {
   sweepBoxAll(box, delta, mStatics, out);
   if (!mDynamics.isEmpty())
      sweepBoxAll(box, delta, mDynamics, out);
}

bool PlayerCollision::overlaps(const Box3F& box) const {
   return boxTouchesPolys(box, mStatics) || (!mDynamics.isEmpty() && boxTouchesPolys(box, mDynamics));
}

// ---- Player: the collision set -----------------------------------------------------------------------

void Player::updateWorkingCollisionSet() {
   // Whether other objects meet this player is decided anew every tick, whatever set it before.
   mTypeMask &= ~(PlayerObjectType | CorpseObjectType);
   mTypeMask |= mCollisionEnabled ? PlayerObjectType : CorpseObjectType;

   mCollision->beginTick();
   const F32 reach = (mVelocity.len() + TickSpeedMargin) * ProcessList::TickSec + ContactGap;
   const F32 stepUp = mDataBlock ? getPlayerData()->maxStepHeight * getScale().z : 0.0f;
   Box3F box = grown(boxAt(getPosition()), reach);
   box.maxExtents.z += stepUp;
   mCollision->cover(this, getContainer(), box, CollisionMask);
}

// ---- the ground under the feet ----------------------------------------------------------------------

void Player::findContact(bool* runSurface, bool* jumpSurface, Point3F* contactNormal) {
   *runSurface = *jumpSurface = false;
   *contactNormal = Point3F(0, 0, 1);
   const Box3F box = boxAt(getPosition());
   const Point3F down(0.0f, 0.0f, -ContactGap);
   mCollision->cover(this, getContainer(), sweptBox(box, down), CollisionMask);
   thread_local std::vector<SweepHit> hits;
   hits.clear();
   mCollision->sweepAll(box, down, hits);
   // The most upward of the surfaces within the gap decides.
   F32 best = -2.0f;
   for (const SweepHit& h : hits)
      if (h.normal.z > best) {
         best = h.normal.z;
         *contactNormal = h.normal;
      }
   if (best < -1.0f)
      return;
   const PlayerData* data = getPlayerData();
   *runSurface = best > data->runSurfaceCos;
   *jumpSurface = best > data->jumpSurfaceCos;
}

// ---- the tick's move --------------------------------------------------------------------------------

bool Player::step(Point3F* pos, F32* maxStep, F32* time) {
   const Point3F horizontal(mVelocity.x, mVelocity.y, 0.0f);
   const F32 speed = horizontal.len();
   if (!(speed > 1e-4f) || !(*maxStep > BackOffDistance) || !(*time > 0.0f))
      return false;
   SceneContainer* container = getContainer();
   SweepHit hit;

   // Up, as far as the step height or a ceiling allows.
   Point3F p = *pos;
   const Point3F upMove(0.0f, 0.0f, *maxStep);
   mCollision->cover(this, container, sweptBox(boxAt(p), upMove), CollisionMask);
   F32 up = *maxStep;
   if (mCollision->sweep(boxAt(p), upMove, &hit))
      up = std::max(0.0f, up * hit.t - BackOffDistance);
   if (up < BackOffDistance)
      return false;
   p.z += up;

   // Over: the rest of the tick's way, at that height.
   const Point3F over = horizontal * *time;
   const F32 overLen = over.len();
   mCollision->cover(this, container, sweptBox(boxAt(p), over), CollisionMask);
   F32 t = 1.0f;
   F32 progress = overLen;
   if (mCollision->sweep(boxAt(p), over, &hit)) {
      t = hit.t;
      progress = std::max(0.0f, overLen * t - BackOffDistance);
   }
   if (progress < MinStepProgress)
      return false;   // as high as the step goes the way is still blocked
   p = p + over * (progress / overLen);

   // Down onto what is there, no lower than where the step began.
   const Point3F downMove(0.0f, 0.0f, -up);
   mCollision->cover(this, container, sweptBox(boxAt(p), downMove), CollisionMask);
   if (mCollision->sweep(boxAt(p), downMove, &hit)) {
      // What the feet come down on must be ground to stand on.
      if (hit.normal.z < getPlayerData()->runSurfaceCos)
         return false;
      p.z -= std::max(0.0f, up * hit.t - BackOffDistance);
   } else {
      p.z -= up;
   }
   *maxStep -= std::max(0.0f, p.z - pos->z);
   *time -= *time * (progress / overLen);
   *pos = p;
   return true;
}

void Player::onLandingImpact(SceneObject* obj, const Point3F& normal, F32 speed) {
   const PlayerData* data = getPlayerData();
   if (isServerObject()) {
      char vec[96], spd[32];
      const Point3F v = normal * speed;
      std::snprintf(vec, sizeof(vec), "%g %g %g", v.x, v.y, v.z);
      std::snprintf(spd, sizeof(spd), "%g", speed);
      Con::executef(mDataBlock, "onImpact", scriptThis(), obj ? obj->scriptThis() : "0", vec, spd);
      if (isRemoved())
         return;
   }
   if (getDamageState() != Enabled || mState == RecoverState)
      return;
   // The harder the landing, the longer the player stays down (up to recoverDelay ticks).
   const F32 over = speed - data->minImpactSpeed;
   const F32 range = data->minImpactSpeed * 0.9f;
   S32 recover = data->recoverDelay;
   if (over < range)
      recover = 1 + static_cast<S32>(std::floor(static_cast<F32>(recover) * over / range));
   mRecoverTicks = recover;
   mState = RecoverState;
   setActionThread(PlayerData::LandAnim, true, false, true);
}

void Player::updatePos() {
   const PlayerData* data = getPlayerData();
   SceneContainer* container = getContainer();
   const Point3F initial = getPosition();
   Point3F pos = initial;
   F32 time = ProcessList::TickSec;
   F32 maxStep = data->maxStepHeight * getScale().z;
   Point3F firstNormal;
   S32 count = 0;
   for (; count < MoveRetryCount; ++count) {
      const F32 speed = mVelocity.len();
      if (!(speed > 0.0f) || !(time > 0.0f))
         break;
      const Point3F delta = mVelocity * time;
      const Box3F box = boxAt(pos);
      mCollision->cover(this, container, sweptBox(box, delta), CollisionMask);
      SweepHit hit;
      if (!mCollision->sweep(box, delta, &hit)) {
         pos = pos + delta;
         break;
      }
      // To where it touches, then back a little along the way it came.
      const F32 dt = time * hit.t;
      pos = pos + mVelocity * dt;
      time -= dt;
      pos = pos - mVelocity * std::min(BackOffDistance / speed, dt);

      // A wall low enough to step over.
      if (std::fabs(hit.normal.z) < VerticalStepDot && step(&pos, &maxStep, &time))
         continue;

      // Slide: the part of the velocity into the surface goes.
      const F32 into = -mVelocity.dot(hit.normal);
      if (into > data->minImpactSpeed) {
         onLandingImpact(hit.object, hit.normal, into);
         if (isRemoved())
            return;
      }
      const Point3F dv = hit.normal * (into + NormalElasticity);
      mVelocity = mVelocity + dv;
      if (count == 0) {
         firstNormal = hit.normal;
      } else if (count == 1 && dv.dot(firstNormal) < 0.0f && hit.normal.dot(firstNormal) < 0.0f) {
         // Two faces meeting in a crease: along the crease, at the speed there is.
         Point3F along = hit.normal.cross(firstNormal);
         F32 len = along.len();
         if (len > 0.0f) {
            if (along.dot(mVelocity) < 0.0f)
               len = -len;
            mVelocity = along * (mVelocity.len() / len);
         }
      }
   }
   if (count == MoveRetryCount) {
      // Boxed in: it stays where the tick began.
      pos = initial;
      mVelocity = Point3F(0, 0, 0);
   }

   // Standing on the ground: down onto it, so the feet do not hang in the contact gap. Not while
   // moving off it (a jump) or weightless.
   if (mRunSurface && mVelocity.z <= NormalElasticity && gravity != 0.0f) {
      const Point3F down(0.0f, 0.0f, -ContactGap);
      const Box3F box = boxAt(pos);
      mCollision->cover(this, container, sweptBox(box, down), CollisionMask);
      SweepHit hit;
      if (mCollision->sweep(box, down, &hit) && hit.normal.z > data->runSurfaceCos)
         pos.z -= std::max(0.0f, ContactGap * hit.t - BackOffDistance);
   }

   // A vertical move that reached its height ends exactly there, or as near as the world lets
   // it come: a player put inside the ground or a ceiling could never move again.
   if (isReachedTargetZ()) {
      setReachedTargetZ(false);
      const Point3F toTarget(0.0f, 0.0f, targetZ - pos.z);
      if (std::isfinite(toTarget.z)) {
         const Box3F box = boxAt(pos);
         mCollision->cover(this, container, sweptBox(box, toTarget), CollisionMask);
         SweepHit hit;
         if (!mCollision->sweep(box, toTarget, &hit)) {
            pos.z = targetZ;
         } else {
            // Up to what is in the way, a little short of it.
            const F32 reach = toTarget.z * hit.t;
            const F32 back = std::min(BackOffDistance, std::fabs(reach));
            pos.z += reach - (toTarget.z > 0.0f ? back : -back);
         }
      }
   }
   setPosition(pos, mRot);
}

// ---- what others meet ---------------------------------------------------------------------------------

bool Player::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
   // The box, not the shape's meshes.
   return SceneObject::castRay(start, end, info);
}

bool Player::buildPolyList(AbstractPolyList* polyList, const Box3F& box) {
   // The box the player sweeps with: upright and unturned, whatever way it faces.
   const Box3F mine = boxAt(getPosition());
   if (!mine.isOverlapped(box))
      return false;
   const MatrixF identity;
   if (!polyList->setTransform(&identity, Point3F(1, 1, 1)))
      return false;
   polyList->addBox(mine);
   return true;
}
