/*
 * Moves a static shape along a spline of numbered knots, one step per tick, and keeps clients on
 * the same path. Script commands change the knots, position, target or state and mark mask bits;
 * packUpdate writes what those bits cover and unpackUpdate reads it in the same order. processTick
 * advances mPosition and turns it into a transform through getPathTransform. Path positions count
 * from mNodeBase while the spline counts from 0, so both must change together when a knot enters
 * or leaves at the front.
 */
#include "T3D/pathShape.h"

#include "T3D/gameConnection.h"
#include "T3D/gameProcess.h"
#include "T3D/trigger.h"
#include "console/console.h"
#include "core/bitStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

IMPLEMENT_CONOBJECT(PathShapeData);
IMPLEMENT_CONOBJECT(PathShape);

namespace {
// Three bits hold 0 to 7 but State ends at 2, so unpackUpdate has to refuse the rest.
constexpr U32 kStateBits = 3;
constexpr U32 kKnotTypeBits = 2;

bool isFinite(const Point3F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

PathShape::PathShape() {
   mTypeMask |= ShapeBaseObjectType | StaticShapeObjectType;
   // The three matrices are set together so that the object, its inverse and the drawn place agree
   // before a path or a transform is given.
   MatrixF m;
   m.setPosition(Point3F(0.0f, 0.0f, 700.0f));
   mObjToWorld = m;
   mWorldToObj = m;
   mWorldToObj.affineInverse();
   mRenderObjToWorld = m;
}

PathShape::~PathShape() = default;

void PathShape::consoleInit() {
   Con::setIntVariable("$TypeMasks::PathShapeObjectType", static_cast<S32>(PathShapeObjectType));
}

bool PathShape::onNewDataBlock(GameBaseData* dptr) {
   // The cast also yields null for a null dptr, so a missing datablock is refused here too, with
   // "none" in the message.
   auto* data = dynamic_cast<PathShapeData*>(dptr);
   if (!data) {
      Con::errorf("PathShape: %s is no PathShapeData", dptr ? dptr->getIdString() : "none");
      return false;
   }
   if (!Parent::onNewDataBlock(dptr))
      return false;
   // Kept only once the parent has accepted it; advancePosition calls "onNode" on this pointer.
   mDataBlock = data;
   scriptOnNewDataBlock();
   return true;
}

bool PathShape::onAdd() {
   if (!Parent::onAdd())
      return false;
   if (mSpline.isEmpty()) {
      // A shape placed with no path stays where it was placed.
      mSpline.push_back(CameraSpline::Knot(getPosition(), QuatF(getTransform()), 1.0f, CameraSpline::Knot::NORMAL,
                                           CameraSpline::Knot::SPLINE));
      // With mNodeBase still 0, position 0 names this one knot, and getPathTransform has something
      // to sample from the first tick on.
      mNodeCount = 1;
   }
   // A step of zero keeps interpolateTick on the starting position until a tick has run.
   mDeltaTime = mPosition;
   mDeltaTimeStep = 0.0f;
   scriptOnAdd();
   return true;
}

void PathShape::onRemove() {
   scriptOnRemove();
   Parent::onRemove();
}

// ---- moving ---------------------------------------------------------------------------------------

void PathShape::processTick(const Move* move) {
   Parent::processTick(move);
   advancePosition(static_cast<S32>(ProcessList::TickMs));
   if (isRemoved())
      return;   // "onNode" may have deleted the shape
   // Sampled after the script call, so a position or path that "onNode" changed is the one used.
   MatrixF m = getPathTransform(mPosition);
   if (isServerObject())
      checkTriggers();
   StaticShape::setTransform(m);
}

// Works out the new position in window terms, then adds the base back. With base 3 and 5 knots the
// window is 3 to 7: from 6.9 the spline is asked about 3.9, an answer of 4.2 is cut to 4, and the
// shape stops at 7. No mask bit is set, since clients run this same step themselves.
void PathShape::advancePosition(S32 ms) {
   const F32 old = mPosition;
   const F32 base = static_cast<F32>(mNodeBase);
   const F32 last = static_cast<F32>(std::max(mNodeCount - 1, 0));
   F32 p = old;
   switch (mState) {
      case Forward:
         p = std::min(mSpline.advanceTime(old - base, ms), last) + base;
         // The step may overshoot, so the position is put exactly on the target. A target beyond
         // the last knot is not reached: the shape waits there, still in Forward, and goes on when
         // pushBackKnot adds more path.
         if (mTargetSet && p >= mTarget) {
            p = mTarget;
            mTargetSet = false;
            mState = Stop;
         }
         break;
      case Backward:
         // The same step with negative time, held at the window's first knot, which is 0 in the
         // spline's own count.
         p = std::max(mSpline.advanceTime(old - base, -ms), 0.0f) + base;
         if (mTargetSet && p <= mTarget) {
            p = mTarget;
            mTargetSet = false;
            mState = Stop;
         }
         break;
      default:
         break;
   }
   mPosition = p;
   mDeltaTime = p;
   // Points backwards in time: going from 2.0 to 2.5 stores 2.5 and -0.5.
   mDeltaTimeStep = old - p;
   // Compares whole parts, so only a tick that changes the knot number calls the script: 2.9 to
   // 3.1 calls with 3, 3.1 to 2.9 calls with 2. This comes last because the script may delete the
   // shape or change its path.
   if (isServerObject() && static_cast<S32>(p) != static_cast<S32>(old) && mDataBlock)
      Con::executef(mDataBlock, "onNode", scriptThis(), static_cast<S32>(p));
}

void PathShape::interpolateTick(F32 dt) {
   Parent::interpolateTick(dt);
   // A dt of 1 gives the position before the tick and 0 the position after it. Interpolating the
   // path position rather than the transform keeps the drawn shape on the curve.
   MatrixF m = getPathTransform(dt * mDeltaTimeStep + mDeltaTime);
   setRenderTransform(m);
}

MatrixF PathShape::getPathTransform(F32 pos) const {
   CameraSpline::Knot k;
   // Turns a path position into the spline's count: with base 3, position 4.5 is sampled at 1.5.
   mSpline.value(pos - static_cast<F32>(mNodeBase), &k);
   MatrixF m;
   k.mRotation.setMatrix(&m);
   m.setPosition(k.mPosition);
   return m;
}

void PathShape::checkTriggers() {
   // The box the shape covers where it now stands, searched for triggers (and items, as the
   // engine's own shapes do) it may have entered.
   Box3F box = getObjBox();
   // The scale is applied to the object box first, then the transform turns and places the result.
   box.minExtents = Point3F(box.minExtents.x * mObjScale.x, box.minExtents.y * mObjScale.y, box.minExtents.z * mObjScale.z);
   box.maxExtents = Point3F(box.maxExtents.x * mObjScale.x, box.maxExtents.y * mObjScale.y, box.maxExtents.z * mObjScale.z);
   const Box3F world = box.transformed(getTransform());
   std::vector<SceneObject*> found;
   gServerContainer.findObjects(world, TriggerObjectType | ItemObjectType, found);
   for (SceneObject* o : found)
      if (o->getTypeMask() & TriggerObjectType)
         if (auto* t = dynamic_cast<Trigger*>(o))
            t->potentialEnterObject(this);
}

// ---- the path ---------------------------------------------------------------------------------------

void PathShape::setPathPosition(F32 pos) {
   if (!std::isfinite(pos)) {
      Con::errorf("PathShape::setPosition - the position is not a number");
      return;
   }
   const F32 base = static_cast<F32>(mNodeBase);
   mPosition = std::max(base, std::min(pos, base + static_cast<F32>(mNodeCount - 1)));
   mDeltaTime = mPosition;
   // No step to look back along, so the shape is not drawn sliding from its old place.
   mDeltaTimeStep = 0.0f;
   StaticShape::setTransform(getPathTransform(mPosition));
   setMaskBits(PositionMask);
}

// The direction follows from which side of the current position the target lies on. The target is
// not clamped to the window, so it may name a knot that is pushed later.
void PathShape::setTargetPosition(F32 pos) {
   if (!std::isfinite(pos)) {
      Con::errorf("PathShape::setTarget - the target is not a number");
      return;
   }
   mTarget = pos;
   mTargetSet = true;
   if (pos > mPosition)
      mState = Forward;
   else if (pos < mPosition)
      mState = Backward;
   else {
      // Already there: the target is dropped and the shape stops without waiting for a tick.
      mTargetSet = false;
      mState = Stop;
   }
   setMaskBits(StateMask);
}

void PathShape::setState(State state) {
   mState = state;
   setMaskBits(StateMask);
}

void PathShape::resetPath(F32 speed) {
   CameraSpline::Knot k;
   // The current point must be sampled before the knots and the base are reset, as it becomes the
   // only knot of the new path and the shape stays where it is.
   mSpline.value(mPosition - static_cast<F32>(mNodeBase), &k);
   // Zero or a speed that is not finite keeps the speed sampled from the old path.
   if (speed != 0.0f && std::isfinite(speed))
      k.mSpeed = speed;
   mSpline.removeAll();
   mSpline.push_back(k);
   mPosition = 0.0f;
   mNodeBase = 0;
   mNodeCount = 1;
   mTargetSet = false;
   // With one knot there is nowhere to go, so the shape rests until pushBackKnot gives it a second
   // one.
   mState = Forward;
   setMaskBits(StateMask);
}

// A full window drops its oldest knot and moves the base instead of growing: 0 to 49 becomes 1 to
// 50, and the remaining knots keep their numbers.
void PathShape::pushBackKnot(const CameraSpline::Knot& knot) {
   if (mNodeCount >= MaxNodes) {
      mSpline.pop_front();
      ++mNodeBase;
   } else {
      ++mNodeCount;
   }
   mSpline.push_back(knot);
   setMaskBits(WindowMask);
   // The stretch the shape was on has gone, so it is moved up to the first knot left: at 0.4 with
   // a new base of 1 it goes to 1.
   if (static_cast<F32>(mNodeBase) > mPosition) {
      mPosition = static_cast<F32>(mNodeBase);
      setMaskBits(PositionMask);
   }
}

void PathShape::pushFrontKnot(const CameraSpline::Knot& knot) {
   if (mNodeCount >= MaxNodes)
      mSpline.pop_back();
   else
      ++mNodeCount;
   // The new knot takes the number below the old first one, so the base can go below 0 and
   // existing positions keep their meaning.
   --mNodeBase;
   mSpline.push_front(knot);
   setMaskBits(WindowMask);
   const F32 lastPos = static_cast<F32>(mNodeBase + MaxNodes - 1);
   // Takes effect when a full window lost its last knot: 0 to 49 becomes -1 to 48, and a shape at
   // 48.5 is set back to 48.
   if (mPosition > lastPos) {
      mPosition = lastPos;
      setMaskBits(PositionMask);
   }
}

void PathShape::popFrontKnot() {
   // The last knot stays: a path needs one to be sampled, and unpackUpdate refuses a count of 0.
   if (mNodeCount < 2)
      return;
   // The window's first knot goes: the base moves past it so every position still names the knot
   // it named, and clients hear of it.
   --mNodeCount;
   mSpline.pop_front();
   ++mNodeBase;
   setMaskBits(WindowMask);
   if (mPosition < static_cast<F32>(mNodeBase)) {
      mPosition = static_cast<F32>(mNodeBase);
      setMaskBits(PositionMask);
   }
}

bool PathShape::parseKnot(const char* transform, const char* speed, const char* type, const char* path,
                          CameraSpline::Knot* out) {
   // Numbers the text lacks stay 0, since sscanf stops at the first field it cannot read.
   F32 v[7] = {};
   std::sscanf(transform ? transform : "", "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
   const F32 s = std::strtof(speed ? speed : "", nullptr);
   // sscanf and strtof both accept "nan" and "inf", which would spread through the spline into the
   // transform.
   for (F32 f : v)
      if (!std::isfinite(f)) {
         Con::errorf("PathShape: the knot \"%s\" has numbers that are not finite", transform);
         return false;
      }
   if (!std::isfinite(s)) {
      Con::errorf("PathShape: the knot speed \"%s\" is not finite", speed);
      return false;
   }
   out->mPosition = Point3F(v[0], v[1], v[2]);
   out->mRotation = QuatF(Point3F(v[3], v[4], v[5]), v[6]);
   out->mSpeed = s;
   // An unknown word is no error: the type falls back to NORMAL and the path to SPLINE.
   out->mType = strcasecmp(type, "Position Only") == 0 ? CameraSpline::Knot::POSITION_ONLY
                : strcasecmp(type, "Kink") == 0        ? CameraSpline::Knot::KINK
                                                       : CameraSpline::Knot::NORMAL;
   out->mPath = strcasecmp(path, "Linear") == 0 ? CameraSpline::Knot::LINEAR : CameraSpline::Knot::SPLINE;
   return true;
}

// ---- network ----------------------------------------------------------------------------------------

U32 PathShape::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   Parent::packUpdate(conn, mask, s);
   // Each path mask contains the WindowMask bit, so any path change passes all four tests. A mere
   // pushBackKnot therefore also sends state, position and target, and clients get a consistent
   // set.
   if (s->writeFlag(mask & StateMask))
      s->writeInt(mState, kStateBits);
   if (s->writeFlag(mask & PositionMask))
      s->writeF32(mPosition);
   if (s->writeFlag(mask & TargetMask))
      if (s->writeFlag(mTargetSet))
         s->writeF32(mTarget);
   if (s->writeFlag(mask & WindowMask)) {
      // A negative base survives the cast to unsigned and the cast back in unpackUpdate.
      s->writeInt(static_cast<U32>(mNodeBase), 32);
      s->writeInt(static_cast<U32>(mNodeCount), 32);
      for (S32 i = 0; i < mNodeCount; ++i) {
         const CameraSpline::Knot* k = mSpline.getKnot(i);
         s->writeF32(k->mPosition.x);
         s->writeF32(k->mPosition.y);
         s->writeF32(k->mPosition.z);
         s->writeF32(k->mRotation.x);
         s->writeF32(k->mRotation.y);
         s->writeF32(k->mRotation.z);
         s->writeF32(k->mRotation.w);
         s->writeF32(k->mSpeed);
         s->writeInt(static_cast<U32>(k->mType), kKnotTypeBits);
         s->writeInt(static_cast<U32>(k->mPath), 1);
      }
   }
   s->writeFlag(getControllingClient() == conn && !(mask & InitialUpdateMask));
   return 0;
}

void PathShape::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid())
      return;
   if (s->readFlag()) {
      U32 state = s->readInt(kStateBits);
      if (state > Stop) {
         s->setError("a path shape state out of range");
         return;
      }
      mState = state;
   }
   if (s->readFlag()) {
      F32 p = s->readF32();
      if (!std::isfinite(p)) {
         s->setError("a path shape position that is not a number");
         return;
      }
      // The server's position replaces the client's own, with no step left over from the old one.
      mPosition = mDeltaTime = p;
      mDeltaTimeStep = 0.0f;
   }
   if (s->readFlag()) {
      mTargetSet = s->readFlag();
      if (mTargetSet) {
         mTarget = s->readF32();
         if (!std::isfinite(mTarget)) {
            s->setError("a path shape target that is not a number");
            return;
         }
      }
   }
   if (s->readFlag()) {
      const S32 base = static_cast<S32>(s->readInt(32));
      const S32 count = static_cast<S32>(s->readInt(32));
      // Checked before the loop so the count bounds the reading; a value too large for S32 turns
      // negative and is refused as well.
      if (count < 1 || count > MaxNodes) {
         s->setError("a path shape knot count out of range 1..50");
         return;
      }
      // Filled aside and moved in only when complete, so a bad knot or a short stream leaves the
      // current knots in place.
      CameraSpline received;
      for (S32 i = 0; i < count && s->isValid(); ++i) {
         CameraSpline::Knot k;
         k.mPosition.x = s->readF32();
         k.mPosition.y = s->readF32();
         k.mPosition.z = s->readF32();
         k.mRotation.x = s->readF32();
         k.mRotation.y = s->readF32();
         k.mRotation.z = s->readF32();
         k.mRotation.w = s->readF32();
         k.mSpeed = s->readF32();
         U32 type = s->readInt(kKnotTypeBits);
         k.mPath = s->readInt(1) ? CameraSpline::Knot::SPLINE : CameraSpline::Knot::LINEAR;
         // Two bits can carry 3, one more than the knot types in use, so the value is checked
         // before the cast.
         if (type > CameraSpline::Knot::KINK || !isFinite(k.mPosition) || !std::isfinite(k.mSpeed) ||
             !std::isfinite(k.mRotation.x) || !std::isfinite(k.mRotation.y) || !std::isfinite(k.mRotation.z) ||
             !std::isfinite(k.mRotation.w)) {
            s->setError("a path shape knot that is out of range");
            return;
         }
         k.mType = static_cast<CameraSpline::Knot::Type>(type);
         // The four parts arrive as separate floats, and a rotation needs them at unit length.
         k.mRotation.normalize();
         received.push_back(k);
      }
      if (!s->isValid())
         return;
      mSpline = std::move(received);
      mNodeBase = base;
      mNodeCount = count;
   }
   s->readFlag();   // the controlling client's: nothing for it here
}

// ---- script ---------------------------------------------------------------------------------------

ConsoleMethod(PathShape, setPosition, void, 3, 3, "PathShape.setPosition(pos);") {
   object->setPathPosition(std::strtof(argv[2], nullptr));
}

ConsoleMethod(PathShape, setTarget, void, 3, 3, "PathShape.setTarget(pos);") {
   object->setTargetPosition(std::strtof(argv[2], nullptr));
}

ConsoleMethod(PathShape, setState, void, 3, 3, "PathShape.setState({forward,backward,stop});") {
   // Any word other than "forward" or "backward", in either case, stops the shape.
   PathShape::State st = strcasecmp(argv[2], "forward") == 0    ? PathShape::Forward
                         : strcasecmp(argv[2], "backward") == 0 ? PathShape::Backward
                                                                : PathShape::Stop;
   object->setState(st);
}

ConsoleMethod(PathShape, reset, void, 2, 3, "PathShape.reset(speed=0);") {
   object->resetPath(argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f);
}

ConsoleMethod(PathShape, pushBack, void, 6, 6, "PathShape.pushBack(transform,speed,type,path);") {
   CameraSpline::Knot k;
   // parseKnot has already reported what was wrong, so a bad knot is simply not pushed.
   if (PathShape::parseKnot(argv[2], argv[3], argv[4], argv[5], &k))
      object->pushBackKnot(k);
}

ConsoleMethod(PathShape, pushFront, void, 6, 6, "PathShape.pushFront(transform,speed,type,path);") {
   CameraSpline::Knot k;
   if (PathShape::parseKnot(argv[2], argv[3], argv[4], argv[5], &k))
      object->pushFrontKnot(k);
}

ConsoleMethod(PathShape, popFront, void, 2, 2, "PathShape.popFront();") {
   object->popFrontKnot();
}
