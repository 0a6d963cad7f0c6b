// Item: the datablock, the motion (fall, float, bounce, stick, rest), the spin on clients and the
// network update.
//
// Update, after ShapeBase's (flags first, one bit each):
//   1 flags block (the first update, or after a script changed a flag): 1 rotate, 1 rotate2,
//     1 static, 1 collideable, 1 scaled, [3 x F32 scale]
//   1 thrower (ThrowSrcMask): [1 ghosted, [12 ghost index]]
//   1 rotation (RotationMask, only while not rotating): 3 x F32 Euler angles
//   1 position (PositionMask): 3 x F32, 1 moving, [3 x F32 velocity]
#include "T3D/item.h"

#include "T3D/waterBlock.h"
#include "collision/boxSweep.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "math/mPlane.h"
#include "scene/sceneContainer.h"
#include "sim/netConnection.h"
#include "sim/sim.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_CONOBJECT(ItemData);
IMPLEMENT_CONOBJECT(Item);

namespace {
constexpr F32 TwoPi = static_cast<F32>(2.0 * M_PI);
// A bounce leaves the surface at no less than this, so the next sweep starts apart from it.
constexpr F32 BackOffDistance = 0.01f;
// Sweeps per tick. Time still left after the last one is dropped, so an item caught in a corner
// cannot keep the loop running.
constexpr S32 MoveRetryCount = 4;
// Surfaces at least this level count as ground an item can rest on.
constexpr F32 RestSurfaceDot = 0.9f;
// Under this share of its height in liquid an item does not float.
constexpr F32 MinBuoyantCoverage = 0.25f;
// Near this size an F32 can only step by whole units, too coarse to place an item.
constexpr F32 MaxCoordinate = 1.0e7f;

F32 wrapTurn(F32 a) {
   return a - TwoPi * std::floor(a / TwoPi);
}

// unpackUpdate holds velocities and scales to this limit as well as positions.
bool placeable(const Point3F& p) {
   return mIsFinite(p) && std::fabs(p.x) <= MaxCoordinate && std::fabs(p.y) <= MaxCoordinate &&
          std::fabs(p.z) <= MaxCoordinate;
}

} // namespace

// ---- ItemData ----------------------------------------------------------------------------------------

bool ItemData::preload(bool server, std::string& errorStr) {
   if (!Parent::preload(server, errorStr))
      return false;
   // Finiteness is tested before the ranges because those let bad values through: NaN < 0 is
   // false, and infinity is above 0.
   for (auto [name, v] : {std::pair{"friction", friction}, {"elasticity", elasticity}, {"gravityMod", gravityMod},
                          {"maxVelocity", maxVelocity}, {"density", density}, {"drag", drag}})
      if (!std::isfinite(v)) {
         errorStr = std::string("ItemData: ") + name + " is no number";
         return false;
      }
   // updateLiquid divides by density. A negative elasticity would leave the item still moving into
   // the surface after a bounce, and a negative friction would speed it up along it. A maxVelocity
   // of 0 or less is allowed and means no limit.
   if (!(density > 0.0f) || friction < 0.0f || elasticity < 0.0f || drag < 0.0f) {
      errorStr = "ItemData: density must be above 0, and friction, elasticity and drag at least 0";
      return false;
   }
   return true;
}

// unpackData must read the same values in the same order; sticky takes a single bit, so one swap
// would misread what follows. A new field needs a line in both and in initPersistFields.
void ItemData::packData(BitStream* s) {
   Parent::packData(s);
   s->writeF32(friction);
   s->writeF32(elasticity);
   s->writeFlag(sticky);
   s->writeF32(gravityMod);
   s->writeF32(maxVelocity);
   s->writeF32(density);
   s->writeF32(drag);
}

void ItemData::unpackData(BitStream* s) {
   Parent::unpackData(s);
   friction = s->readF32();
   elasticity = s->readF32();
   sticky = s->readFlag();
   gravityMod = s->readF32();
   maxVelocity = s->readF32();
   density = s->readF32();
   drag = s->readF32();
}

void ItemData::initPersistFields() {
   Parent::initPersistFields();
   addField("friction", TypeF32, Offset(friction, ItemData));
   addField("elasticity", TypeF32, Offset(elasticity, ItemData));
   addField("sticky", TypeBool, Offset(sticky, ItemData));
   addField("gravityMod", TypeF32, Offset(gravityMod, ItemData));
   addField("maxVelocity", TypeF32, Offset(maxVelocity, ItemData));
   addField("density", TypeF32, Offset(density, ItemData));
   addField("drag", TypeF32, Offset(drag, ItemData));
}

// ---- Item: life -------------------------------------------------------------------------------------

Item::Item() {
   mTypeMask |= ItemObjectType;
}

bool Item::setFlagField(void* obj, const char* data, bool Item::*flag) {
   auto* item = static_cast<Item*>(obj);
   const bool v = dAtob(data);
   // Setting a flag to the value it has costs no update. Before the item is added no mask bit is
   // needed either, since the first update carries the flags anyway.
   if (item->*flag != v) {
      item->*flag = v;
      // Clients that have the item hear of it too, not only those that get it later.
      if (item->isServerObject() && item->isProperlyAdded())
         item->setMaskBits(FlagsMask);
   }
   // False tells the console that the value is already stored, so it does not write the field
   // itself.
   return false;
}

void Item::initPersistFields() {
   Parent::initPersistFields();
   addGroup("Misc");
   addProtectedField(
      "collideable", TypeBool, Offset(mCollideable, Item),
      [](void* o, const char* d) { return setFlagField(o, d, &Item::mCollideable); }, nullptr);
   addProtectedField(
      "static", TypeBool, Offset(mStatic, Item), [](void* o, const char* d) { return setFlagField(o, d, &Item::mStatic); },
      nullptr);
   addProtectedField(
      "rotate", TypeBool, Offset(mRotate, Item), [](void* o, const char* d) { return setFlagField(o, d, &Item::mRotate); },
      nullptr);
   addProtectedField(
      "rotate2", TypeBool, Offset(mRotate2, Item),
      [](void* o, const char* d) { return setFlagField(o, d, &Item::mRotate2); }, nullptr);
   endGroup("Misc");
}

bool Item::onAdd() {
   if (!Parent::onAdd())
      return false;
   mAtRest = mStatic;
   mDeltaPos = getPosition();
   mDeltaPosVec = Point3F(0, 0, 0);
   setRenderTransform(getTransform());
   // processTick updates the velocity before it looks for liquid, so buoyancy and drag must
   // already be right for the first tick.
   updateLiquid();
   return true;
}

bool Item::onNewDataBlock(GameBaseData* dptr) {
   // The cast also fails for a null datablock, so none is refused just like one of the wrong
   // class. The motion code relies on this when it reads ItemData's fields.
   if (!dynamic_cast<ItemData*>(dptr)) {
      Con::errorf("%s: %s is no ItemData datablock", getClassName(), dptr ? dptr->getIdString() : "none");
      return false;
   }
   return Parent::onNewDataBlock(dptr);
}

void Item::setTransform(const MatrixF& mat) {
   Parent::setTransform(mat);
   // Moved by a script: it falls again from there.
   mAtRest = mStatic;
   mAtRestCounter = 0;
   // With no offset left to interpolate over, the item is drawn at its new place at once instead
   // of sliding there from the old one.
   mDeltaPos = getPosition();
   mDeltaPosVec = Point3F(0, 0, 0);
   if (isServerObject())
      setMaskBits(U32(PositionMask) | RotationMask);
}

void Item::setVelocity(const Point3F& v) {
   if (!mIsFinite(v)) {
      Con::errorf("%s::setVelocity - %g %g %g is no velocity", getClassName(), v.x, v.y, v.z);
      return;
   }
   // A static item keeps the value but is not woken, and processTick does not move it.
   mVelocity = v;
   if (!mStatic) {
      mAtRest = false;
      mAtRestCounter = 0;
   }
   if (isServerObject())
      setMaskBits(PositionMask);
}

void Item::setCollisionTimeout(ShapeBase* obj) {
   mCollisionObject = obj;
   // processTick counts this down and forgets the object at 0; until then updatePos leaves the
   // object out of its sweeps. Passing null ends the timeout at once.
   mCollisionTimeout = obj ? CollisionTimeoutTicks : 0;
   if (isServerObject())
      setMaskBits(ThrowSrcMask);
}

// ---- motion -----------------------------------------------------------------------------------------

void Item::updateLiquid() {
   // The values for dry surroundings come first, so each early return and the case of too little
   // liquid leave the item with no lift and the datablock's own drag.
   mBuoyancy = 0.0f;
   mDrag = mDataBlock ? getItemData()->drag : 0.0f;
   SceneContainer* c = getContainer();
   if (!c || !mDataBlock)
      return;
   // mHits is a buffer shared with updatePos, so each search clears it first and its results last
   // only until the next one.
   mHits.clear();
   c->findObjects(getWorldBox(), WaterObjectType, mHits);
   F32 coverage = 0.0f;
   const WaterBlock* liquid = nullptr;
   // Only the liquid that covers the most of the item counts; several are not added up, and on a
   // tie the first one found stays.
   for (SceneObject* o : mHits)
      if (auto* w = dynamic_cast<WaterBlock*>(o); w && w->getCoverage(getWorldBox()) > coverage) {
         coverage = w->getCoverage(getWorldBox());
         liquid = w;
      }
   if (liquid && coverage >= MinBuoyantCoverage) {
      // The share of gravity that is cancelled. A liquid of density 1 that half covers an item of
      // density 0.5 gives 1 / 0.5 * 0.5 = 1, so the item hovers; above 1 it rises. Drag is blended
      // by the same coverage.
      mBuoyancy = liquid->density / getItemData()->density * coverage;
      mDrag = coverage * liquid->viscosity + (1.0f - coverage) * getItemData()->drag;
   }
}

void Item::updateVelocity(F32 dt) {
   const ItemData* data = getItemData();
   const F32 g = gravity * data->gravityMod;
   mVelocity.z += g * dt;
   mVelocity.z -= mBuoyancy * g * dt;
   // Drag takes a share of the current speed: a drag of 5 over a 0.032 s tick leaves 84% of it.
   mVelocity = mVelocity - mVelocity * (mDrag * dt);
   if (data->maxVelocity > 0.0f) {
      const F32 len = mVelocity.len();
      // Scaling the whole vector limits the speed and keeps the direction.
      if (len > data->maxVelocity)
         mVelocity = mVelocity * (data->maxVelocity / len);
   }
   // Stops here so that a NaN or an infinity does not reach the position.
   if (!mIsFinite(mVelocity))
      mVelocity = Point3F(0, 0, 0);
}

// Sweeps the item's box along its velocity to the first hit, bounces it there and goes on with the
// time that is left, for up to MoveRetryCount sweeps. The position is kept in pos and applied once
// at the end, or before the sticky callback.
void Item::updatePos() {
   const ItemData* data = getItemData();
   SceneContainer* container = getContainer();
   Point3F pos = getPosition();
   // The box is scaled but not turned, so a rotated item collides as if it were upright.
   const Box3F local(Point3F(mObjBox.minExtents.x * mObjScale.x, mObjBox.minExtents.y * mObjScale.y,
                             mObjBox.minExtents.z * mObjScale.z),
                     Point3F(mObjBox.maxExtents.x * mObjScale.x, mObjBox.maxExtents.y * mObjScale.y,
                             mObjBox.maxExtents.z * mObjScale.z));
   F32 time = ProcessList::TickSec;
   bool touchedSlow = false;
   bool bounced = false;
   for (S32 i = 0; i < MoveRetryCount && time > 0.0f; ++i) {
      const F32 speed = mVelocity.len();
      // Written as a negation so that NaN stops the loop too. The division by speed further down
      // relies on it.
      if (!(speed > 0.0f))
         break;
      const Box3F box(local.minExtents + pos, local.maxExtents + pos);
      const Point3F delta = mVelocity * time;
      // Covers the box at the start, at the end and all between, so that each object the item
      // could meet on the way is found.
      Box3F swept = box;
      swept.extend(box.minExtents + delta);
      swept.extend(box.maxExtents + delta);
      ConcretePolyList polys;
      if (container) {
         mHits.clear();
         container->findObjects(swept, CollisionMask, mHits);
         for (SceneObject* o : mHits) {
            if (o == this || (mCollisionTimeout > 0 && o == mCollisionObject.get()))
               continue;
            // Set before the object adds its polygons, so that a hit can name the object it
            // struck.
            polys.setObject(o);
            o->buildPolyList(&polys, swept);
         }
      }
      SweepHit hit;
      if (!sweepBox(box, delta, polys, &hit)) {
         pos = pos + delta;
         break;
      }
      const F32 dt = time * hit.t;
      // Goes to the hit, then back along the path by BackOffDistance, but no further than this
      // step came. At speed 10 and dt 0.016 it moves 0.16 - 0.01 = 0.15; at speed 0.1 the back-off
      // would exceed the step, so it stays put.
      pos = pos + mVelocity * dt - mVelocity * std::min(BackOffDistance / speed, dt);
      time -= dt;
      bounced = true;

      if (data->sticky && hit.object && (hit.object->getTypeMask() & StaticObjectType)) {
         mVelocity = Point3F(0, 0, 0);
         mAtRest = true;
         // The item is placed and at rest before the script runs, because the callback may move or
         // delete it. Nothing may touch the item after the call; processTick checks isRemoved()
         // once this returns.
         moveTo(pos);
         if (isServerObject()) {
            setMaskBits(PositionMask);
            Con::executef(mDataBlock, "onStickyCollision", scriptThis());
         }
         return;
      }
      // Back off the surface with its elasticity; friction takes speed off along it.
      const F32 into = -mVelocity.dot(hit.normal);
      // Falling at 5 onto level ground with elasticity 0.4, into is 5 and 5 * 1.4 = 7 is added
      // upward, which leaves 2 up. With elasticity 0 the speed into the surface is just cancelled.
      mVelocity = mVelocity + hit.normal * (into * (1.0f + data->elasticity));
      const Point3F along = mVelocity - hit.normal * mVelocity.dot(hit.normal);
      const F32 alongLen = along.len();
      if (alongLen > 0.0f) {
         // Friction grows with the impact: an into of 5 and a friction of 0.3 take 1.5 off the
         // speed along the surface. If less than that is left, the item stops along it rather than
         // being turned back.
         const F32 loss = into * data->friction;
         mVelocity = mVelocity - (loss < alongLen ? along * (loss / alongLen) : along);
      }
      // A slow touch of level ground: little more than a tick or two of gravity pressed it
      // there, and little is left along it.
      const F32 restImpact = 2.0f * std::fabs(gravity * data->gravityMod) * ProcessList::TickSec;
      const F32 leftAlong = (mVelocity - hit.normal * mVelocity.dot(hit.normal)).len();
      if (hit.normal.z >= RestSurfaceDot && into <= std::max(restImpact, AtRestSpeed) && leftAlong < AtRestSpeed) {
         touchedSlow = true;
         break;
      }
   }
   if (touchedSlow) {
      // Counts slow touches in ticks that follow one another; a single tick without one starts the
      // count again, so an item at the top of a small bounce is not put to rest.
      if (++mAtRestCounter >= AtRestTouches) {
         mAtRest = true;
         mVelocity = Point3F(0, 0, 0);
      }
   } else {
      mAtRestCounter = 0;
   }
   moveTo(pos);
   // Clients run the same motion themselves, so free flight sends nothing from here; a bounce or
   // coming to rest corrects them.
   if (isServerObject() && (bounced || mAtRest))
      setMaskBits(PositionMask);
}

void Item::moveTo(const Point3F& pos) {
   // The motion's own placement: not a script's move, so the item does not wake from rest.
   MatrixF m = getTransform();
   m.setPosition(pos);
   Parent::setTransform(m);
}

void Item::processTick(const Move* move) {
   Parent::processTick(move);
   if (isRemoved() || !mDataBlock)
      return;
   const Point3F before = getPosition();
   // Runs before the at-rest test, so the timeout also ends for an item that does not move.
   if (mCollisionTimeout > 0 && --mCollisionTimeout == 0)
      mCollisionObject = nullptr;
   if (!mStatic && !mAtRest) {
      updateVelocity(ProcessList::TickSec);
      updatePos();
      if (isRemoved())
         return;
      // Looked up at the new place, for the next tick's velocity.
      updateLiquid();
   }
   if (isClientObject()) {
      mDeltaPos = getPosition();
      // Points from the new position back to the old one, as interpolateTick expects. An item that
      // did not move gets a zero offset.
      mDeltaPosVec = before - mDeltaPos;
   }
}

void Item::interpolateTick(F32 delta) {
   Parent::interpolateTick(delta);
   MatrixF m = getTransform();
   // delta is the part of the tick still to come, 1 at the old position and 0 at the new one. At 8
   // ms into a 32 ms tick it is 0.75, so the item is drawn a quarter of the way along.
   m.setPosition(mDeltaPos + mDeltaPosVec * delta);
   setRenderTransform(m);
}

void Item::advanceTime(F32 dt) {
   Parent::advanceTime(dt);
   if (!isClientObject() || !(mRotate || mRotate2) || !std::isfinite(dt))
      return;
   const F32 r = dt / RotationPeriod * TwoPi;
   // Angles, not a product of small turns: however long it spins it stays a true rotation.
   if (mRotate) {
      // mRotate wins when both flags are set. The other spin turns about x at half the speed it
      // has about z.
      mSpin.z = wrapTurn(mSpin.z + r);
   } else {
      mSpin.x = wrapTurn(mSpin.x + 0.5f * r);
      mSpin.z = wrapTurn(mSpin.z + r);
   }
   // The item's own turn, where it is drawn now, then the spin.
   MatrixF m = getTransform();
   // Only the position comes from the render transform, where interpolateTick has just put it. The
   // rotation starts from the real transform, since taking the drawn one would add the spin on top
   // of the last frame's.
   const Point3F pos = getRenderTransform().getPosition();
   m.mul(MatrixF(mRotate ? EulerF(0.0f, 0.0f, mSpin.z) : EulerF(mSpin.x, 0.0f, mSpin.z)));
   m.setPosition(pos);
   setRenderTransform(m);
}

// ---- network ----------------------------------------------------------------------------------------

U32 Item::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   if (s->writeFlag(mask & (U32(InitialUpdateMask) | FlagsMask))) {
      s->writeFlag(mRotate);
      s->writeFlag(mRotate2);
      s->writeFlag(mStatic);
      s->writeFlag(mCollideable);
      if (s->writeFlag(getScale() != Point3F(1, 1, 1)))
         s->writePoint3F(getScale());
   }
   if (s->writeFlag((mask & ThrowSrcMask) && mCollisionObject)) {
      // An object with no ghost on this connection writes a 0 as the second flag and no index, and
      // the client then leaves its own timeout alone.
      const S32 index = conn ? conn->getGhostIndex(mCollisionObject.get()) : -1;
      if (s->writeFlag(index >= 0))
         s->writeInt(static_cast<U32>(index), NetConnection::GhostIdBitSize);
   }
   // A spinning item's angles are not sent, as the client turns it by itself. The flag tells the
   // reader, which need not look at mRotate.
   if (s->writeFlag((mask & RotationMask) && !mRotate))
      s->writePoint3F(getTransform().toEuler());
   if (s->writeFlag(mask & PositionMask)) {
      s->writePoint3F(getPosition());
      // This flag also carries the rest state: the client sets mAtRest from it and takes the
      // velocity as zero when it is 0.
      if (s->writeFlag(!mAtRest))
         s->writePoint3F(mVelocity);
   }
   return retMask;
}

void Item::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid())
      return;
   if (s->readFlag()) {
      mRotate = s->readFlag();
      mRotate2 = s->readFlag();
      mStatic = s->readFlag();
      mCollideable = s->readFlag();
      if (s->readFlag()) {
         const Point3F scale = s->readPoint3F();
         if (!s->isValid())
            return;
         // Comparing with > and negating refuses NaN along with zero and negative scales;
         // placeable sets the upper limit.
         if (!(scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f) || !placeable(scale)) {
            s->setError("an item scale that is not positive");
            return;
         }
         setScale(scale);
      }
   }
   if (s->readFlag() && s->readFlag()) {
      const S32 index = static_cast<S32>(s->readInt(NetConnection::GhostIdBitSize));
      if (!s->isValid())
         return;
      mCollisionObject = dynamic_cast<ShapeBase*>(conn->resolveGhost(index));
      // A ghost that is no shape gives null, and then no timeout is started.
      mCollisionTimeout = mCollisionObject ? CollisionTimeoutTicks : 0;
   }
   // Rotation and position are both gathered in this copy and applied together at the end, so an
   // update that fails halfway does not move the item.
   MatrixF mat = getTransform();
   bool moved = false;
   if (s->readFlag()) {
      const Point3F euler = s->readPoint3F();
      if (!s->isValid())
         return;
      if (!mIsFinite(euler)) {
         s->setError("an item rotation that is not finite");
         return;
      }
      // Saved because building the matrix from the angles does not keep the position.
      const Point3F pos = mat.getPosition();
      mat.set(euler);
      mat.setPosition(pos);
      moved = true;
   }
   if (s->readFlag()) {
      const Point3F pos = s->readPoint3F();
      const bool moving = s->readFlag();
      const Point3F vel = moving ? s->readPoint3F() : Point3F(0, 0, 0);
      if (!s->isValid())
         return;
      if (!placeable(pos) || !placeable(vel)) {
         s->setError("an item position or velocity that is no place in the world");
         return;
      }
      mat.setPosition(pos);
      mVelocity = vel;
      mAtRest = !moving;
      mAtRestCounter = 0;
      moved = true;
   }
   if (moved) {
      // The parent's version is called because Item's own would replace the rest state just read
      // with mStatic. The item then jumps to the server's place without interpolation.
      Parent::setTransform(mat);
      mDeltaPos = getPosition();
      mDeltaPosVec = Point3F(0, 0, 0);
      setRenderTransform(mat);
   }
}

// ---- console methods ----------------------------------------------------------------------------------

ConsoleMethod(Item, isRotating, bool, 2, 2, "()Is the object still rotating?") {
   return object->isRotating();
}

ConsoleMethod(Item, isStatic, bool, 2, 2, "()Is the object static (ie, non-movable)?") {
   return object->isStatic();
}

ConsoleMethod(Item, isAtRest, bool, 2, 2, "()Is the object at rest (ie, no longer moving)?") {
   return object->isAtRest();
}

ConsoleMethod(Item, setCollisionTimeout, bool, 3, 3, "(ShapeBase obj) The item passes through obj for a while.") {
   // An unknown object and one that is no shape both end up null here and change nothing, so a
   // script cannot end a running timeout through this method.
   auto* obj = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!obj) {
      Con::errorf("Item::setCollisionTimeout - \"%s\" names no shape", argv[2]);
      return false;
   }
   object->setCollisionTimeout(obj);
   return true;
}
