// Trigger: the volume, the objects in it and their callbacks, following a target, and the update.
//
// TriggerData's datablock data, after GameBaseData's: 32 tickPeriodMS, 32 syncPeriodMS.
// Update, after GameBase's: 1 transform block [16 + 3 x F32 (transform, scale)], 1 volume block
// [12 x F32: origin, three edges].
#include "T3D/trigger.h"

#include "collision/boxSweep.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "math/mPlane.h"
#include "scene/sceneContainer.h"
#include "sim/sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(TriggerData);
IMPLEMENT_CONOBJECT(Trigger);

namespace {
// The farthest a corner may lie from the object-space origin along each axis.
constexpr F32 MaxCoordinate = 1.0e7f;

// Reads twelve numbers separated by white space into a local volume and copies it to `out` only
// once it has proved valid, so a failure leaves the caller's volume as it was. Null counts as
// empty text and fails at the first number; text after the twelfth is ignored.
bool parsePolyhedron(const char* text, TriggerPolyhedron* out) {
   F32 v[12];
   const char* p = text ? text : "";
   for (F32& f : v) {
      char* end = nullptr;
      const double d = std::strtod(p, &end);
      // strtod leaves `end` at the start when it finds no number, which catches both short and
      // malformed text.
      if (end == p)
         return false;
      f = static_cast<F32>(d);
      p = end;
   }
   TriggerPolyhedron poly;
   poly.origin = Point3F(v[0], v[1], v[2]);
   for (S32 i = 0; i < 3; ++i)
      poly.edge[i] = Point3F(v[3 + 3 * i], v[4 + 3 * i], v[5 + 3 * i]);
   // strtod also accepts "nan" and "inf"; this check turns them down along with flat volumes.
   if (!poly.isValid())
      return false;
   *out = poly;
   return true;
}

// Writes the numbers in the order parsePolyhedron reads them. With two-digit exponents a number
// takes at most 12 characters, as in -1.23457e-10, so twelve of them, 11 spaces and the end mark
// need 156 of the 256 bytes.
const char* polyhedronText(const TriggerPolyhedron& p) {
   char buf[256];
   std::snprintf(buf, sizeof(buf), "%g %g %g %g %g %g %g %g %g %g %g %g", p.origin.x, p.origin.y, p.origin.z,
                 p.edge[0].x, p.edge[0].y, p.edge[0].z, p.edge[1].x, p.edge[1].y, p.edge[1].z, p.edge[2].x, p.edge[2].y,
                 p.edge[2].z);
   return Con::getReturnString(buf);
}
} // namespace

// ---- the volume ---------------------------------------------------------------------------------------

void TriggerPolyhedron::getCorners(Point3F out[8]) const {
   // Each bit of the index switches one edge on. Corner 5 is binary 101, so it is origin + edge[0]
   // + edge[2]; in the default volume that is (1, 0, 1).
   for (S32 i = 0; i < 8; ++i)
      out[i] = origin + edge[0] * F32(i & 1) + edge[1] * F32((i >> 1) & 1) + edge[2] * F32((i >> 2) & 1);
}

Box3F TriggerPolyhedron::getBounds() const {
   Point3F c[8];
   getCorners(c);
   // The box starts at a real corner, not at zero, so a volume away from the origin is not
   // stretched to reach it. Edges may point in negative directions: the default volume spans -1 to
   // 0 in y.
   Box3F b(c[0], c[0]);
   for (const Point3F& p : c)
      b.extend(p);
   return b;
}

bool TriggerPolyhedron::isValid() const {
   // Finiteness is tested first because comparisons with NaN are false, and the limit check below
   // would let it through.
   if (!mIsFinite(origin) || !mIsFinite(edge[0]) || !mIsFinite(edge[1]) || !mIsFinite(edge[2]))
      return false;
   const Box3F b = getBounds();
   if (std::fabs(b.minExtents.x) > MaxCoordinate || std::fabs(b.maxExtents.x) > MaxCoordinate ||
       std::fabs(b.minExtents.y) > MaxCoordinate || std::fabs(b.maxExtents.y) > MaxCoordinate ||
       std::fabs(b.minExtents.z) > MaxCoordinate || std::fabs(b.maxExtents.z) > MaxCoordinate)
      return false;
   // The triple product is the volume the edges enclose, with a sign that depends on their order.
   // Edges (2,0,0), (0,-2,0), (0,0,3) give -12, which counts as 12; edges lying in one plane give
   // 0 and are refused.
   return std::fabs(edge[0].cross(edge[1]).dot(edge[2])) > 1e-9f;
}

ConsoleType(TriggerPolyhedron, TypeTriggerPolyhedron, sizeof(TriggerPolyhedron))
ConsoleGetType(TypeTriggerPolyhedron) {
   return polyhedronText(*static_cast<const TriggerPolyhedron*>(dptr));
}
ConsoleSetType(TypeTriggerPolyhedron) {
   // On failure the field keeps its old value, since the parser has not written to it.
   if (!parsePolyhedron(value, static_cast<TriggerPolyhedron*>(dptr)))
      Con::errorf("TypeTriggerPolyhedron: \"%s\" is no volume (a corner and three edges, 12 numbers)", value);
}

// ---- TriggerData --------------------------------------------------------------------------------------

void TriggerData::packData(BitStream* s) {
   Parent::packData(s);
   // unpackData must read these two in the same order, after the parent's data.
   s->writeS32(tickPeriodMS);
   s->writeS32(syncPeriodMS);
}

void TriggerData::unpackData(BitStream* s) {
   Parent::unpackData(s);
   tickPeriodMS = s->readS32();
   syncPeriodMS = s->readS32();
}

void TriggerData::initPersistFields() {
   Parent::initPersistFields();
   addField("tickPeriodMS", TypeS32, Offset(tickPeriodMS, TriggerData));
   addField("syncPeriodMS", TypeS32, Offset(syncPeriodMS, TriggerData));
}

// ---- Trigger: life --------------------------------------------------------------------------------------

Trigger::Trigger() {
   mTypeMask |= TriggerObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   mObjBox = mPolyhedron.getBounds();
   resetWorldBox();
}

// Sends script writes through setPolyhedron, so the object box and the network mask follow the new
// volume. It returns false on success too: the value is already stored, and the console need not
// write the field itself.
bool Trigger::setPolyhedronField(void* obj, const char* data) {
   TriggerPolyhedron p;
   if (!parsePolyhedron(data, &p)) {
      Con::errorf("Trigger: polyhedron \"%s\" is no volume (a corner and three edges, 12 numbers)", data ? data : "");
      return false;
   }
   static_cast<Trigger*>(obj)->setPolyhedron(p);
   return false;
}

void Trigger::initPersistFields() {
   Parent::initPersistFields();
   addProtectedField("polyhedron", TypeTriggerPolyhedron, Offset(mPolyhedron, Trigger), &setPolyhedronField, nullptr);
   addField("syncTransform", TypeBool, Offset(mSyncTransform, Trigger));
}

bool Trigger::onAdd() {
   if (!Parent::onAdd())
      return false;
   setObjBox(mPolyhedron.getBounds());
   return true;
}

void Trigger::onRemove() {
   // Undoes the deleteNotify made when each object entered; otherwise they would go on notifying a
   // trigger that has been removed. No leave callbacks run here.
   for (GameBase* o : mObjects)
      o->clearNotify(this);
   mObjects.clear();
   Parent::onRemove();
}

bool Trigger::onNewDataBlock(GameBaseData* dptr) {
   // getTriggerData casts without a check, so only a TriggerData may become the datablock. Null
   // fails this cast as well.
   if (!dynamic_cast<TriggerData*>(dptr)) {
      Con::errorf("%s: %s is no TriggerData datablock", getClassName(), dptr ? dptr->getIdString() : "none");
      return false;
   }
   return Parent::onNewDataBlock(dptr);
}

void Trigger::setPolyhedron(const TriggerPolyhedron& p) {
   mPolyhedron = p;
   setObjBox(p.getBounds());
   // Before the trigger is added no mask is needed, because the initial update carries the volume
   // anyway. Clients come here from unpackUpdate and set no mask.
   if (isServerObject() && isProperlyAdded())
      setMaskBits(PolyMask);
}

void Trigger::onTransformChanged() {
   if (isServerObject())
      setMaskBits(TransformMask);
}

// ---- what is inside ---------------------------------------------------------------------------------------

bool Trigger::testObject(const SceneObject* obj) const {
   // The cheap test of the two world boxes comes first; the exact one below is for a rotated or
   // slanted volume that does not fill its own box.
   if (!obj || !obj->getWorldBox().isOverlapped(getWorldBox()))
      return false;
   // The volume in world space as a convex shape, against the object's world box.
   Point3F corners[8];
   mPolyhedron.getCorners(corners);
   const Point3F& s = getScale();
   // Scale is applied in object space, before rotation and translation. The edges below get the
   // same scale but go through mulV, since a direction must not be translated.
   for (Point3F& c : corners)
      c = getTransform().mulP(Point3F(c.x * s.x, c.y * s.y, c.z * s.z));
   Point3F edges[3], normals[3];
   for (S32 i = 0; i < 3; ++i)
      edges[i] = getTransform().mulV(Point3F(mPolyhedron.edge[i].x * s.x, mPolyhedron.edge[i].y * s.y,
                                             mPolyhedron.edge[i].z * s.z));
   // Each normal is the cross product of the other two edges: normals[0] comes from edges 1 and 2.
   // Three are enough for six faces, as opposite faces are parallel.
   for (S32 i = 0; i < 3; ++i)
      normals[i] = edges[(i + 1) % 3].cross(edges[(i + 2) % 3]);
   ConvexFeatures f;
   f.points = corners;
   f.pointCount = 8;
   f.faceNormals = normals;
   f.faceCount = 3;
   f.edges = edges;
   f.edgeCount = 3;
   // With no movement the sweep becomes a plain overlap test, and no contact details are asked
   // for.
   return sweepBoxConvex(obj->getWorldBox(), Point3F(0, 0, 0), f, nullptr, nullptr);
}

// An object already in the list is passed over, so onEnterTrigger runs once per stay, whether the
// object was found by findEntering or reported itself.
void Trigger::potentialEnterObject(GameBase* enter) {
   if (std::find(mObjects.begin(), mObjects.end(), enter) != mObjects.end() || !testObject(enter))
      return;
   // Listed and registered for notification before the script runs, so that if the script deletes
   // the object, onDeleteNotify finds it here and takes it out.
   mObjects.push_back(enter);
   enter->deleteNotify(this);
   Con::executef(mDataBlock, "onEnterTrigger", scriptThis(), enter->scriptThis());
}

void Trigger::findEntering() {
   SceneContainer* c = getContainer();
   if (!c)
      return;
   mFound.clear();
   c->findObjects(getWorldBox(), EnterMask, mFound);
   // Ids, not pointers: an enter script may delete what comes after it.
   std::vector<SimObjectId> ids;
   for (SceneObject* o : mFound)
      if (o != this)
         ids.push_back(o->getId());
   for (SimObjectId id : ids) {
      // Looked up again by id, as an earlier script may have deleted the object, removed it or
      // moved it to another container.
      auto* g = dynamic_cast<GameBase*>(Sim::findObject(id));
      if (g && !g->isRemoved() && g->getContainer() == c)
         potentialEnterObject(g);
      if (isRemoved())
         return;
   }
}

bool Trigger::holdsOnlyTarget() const {
   return mObjects.size() == 1 && mTarget && mObjects[0] == mTarget.get();
}

// `index` must be in range. The object leaves the list before the script runs, so a script that
// asks for the trigger's objects no longer sees it.
void Trigger::removeObject(U32 index) {
   GameBase* gone = mObjects[index];
   mObjects.erase(mObjects.begin() + index);
   gone->clearNotify(this);
   Con::executef(mDataBlock, "onLeaveTrigger", scriptThis(), gone->scriptThis());
}

// A deleted object counts as leaving: it is dropped at once, without waiting for the periodic
// test, and the leave script still runs.
void Trigger::onDeleteNotify(SimObject* object) {
   auto it = std::find(mObjects.begin(), mObjects.end(), object);
   if (it != mObjects.end()) {
      GameBase* gone = *it;
      mObjects.erase(it);
      if (mDataBlock)
         Con::executef(mDataBlock, "onLeaveTrigger", scriptThis(), gone->scriptThis());
   }
   Parent::onDeleteNotify(object);
}

// ---- the tick -----------------------------------------------------------------------------------------------

void Trigger::processTick(const Move* move) {
   Parent::processTick(move);
   // Finding, following and callbacks belong to the server; a client's trigger does no more than
   // its parent's tick.
   if (!isServerObject() || !mDataBlock)
      return;
   const TriggerData* data = getTriggerData();

   // Following: onto the target once its period has passed.
   if (SceneObject* target = mTarget; target && mSyncTransform) {
      // The clock must exceed the period. With 32 ms ticks and a period of 300 it reaches 320
      // after ten ticks, and the eleventh moves the trigger.
      if (mSyncClock > data->syncPeriodMS) {
         mSyncClock = 0;
         setTransform(target->getTransform());
      } else {
         mSyncClock += static_cast<S32>(ProcessList::TickMs);
      }
   }

   // Entering is looked for every tick, leaving only when the period below has passed. While the
   // trigger is empty or holds just its target, that period's clock stands still.
   findEntering();
   if (isRemoved() || mObjects.empty() || holdsOnlyTarget())
      return;

   // Both values return to 0 at a test, so this compares the time since then with the period. With
   // 32 ms ticks and a period of 100 the clock reads 128 after four ticks, and the fifth runs the
   // test.
   if (mLastThink + data->tickPeriodMS < mCurrTick) {
      mCurrTick = 0;
      mLastThink = 0;
      SimObjectPtr<Trigger> self(this);
      // Going backwards, removing entry i shifts only entries already tested. `self` becomes null
      // if a leave script deletes the trigger, which ends the loop before a member is touched.
      for (S32 i = static_cast<S32>(mObjects.size()) - 1; i >= 0 && self; --i) {
         if (static_cast<U32>(i) >= mObjects.size())
            continue;   // a leave script took others with it
         GameBase* o = mObjects[static_cast<U32>(i)];
         // The target may stray out between syncs; it is followed, never left.
         if (!testObject(o) && o != mTarget.get())
            removeObject(static_cast<U32>(i));
      }
      // Runs once per test for the whole trigger, not per object, and only if something is still
      // inside.
      if (self && !mObjects.empty())
         Con::executef(mDataBlock, "onTickTrigger", scriptThis());
   } else {
      mCurrTick += static_cast<S32>(ProcessList::TickMs);
   }
}

// ---- following ----------------------------------------------------------------------------------------------

void Trigger::setTarget(SceneObject* target, bool syncTransform) {
   // A null target changes nothing: the present target and its sync setting stay.
   if (!target)
      return;
   mTarget = target;
   // The trigger goes to the target at once in either case; syncTransform decides only whether
   // processTick repeats the move.
   setTransform(target->getTransform());
   mSyncTransform = syncTransform;
}

// ---- network -----------------------------------------------------------------------------------------------

U32 Trigger::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   // InitialUpdateMask forces both blocks, so a new ghost gets place and volume whatever has
   // changed. Each block has its own flag, which unpackUpdate reads in the same order.
   if (s->writeFlag(mask & (U32(InitialUpdateMask) | TransformMask)))
      writeTransform(s);
   if (s->writeFlag(mask & (U32(InitialUpdateMask) | PolyMask))) {
      s->writeF32(mPolyhedron.origin.x);
      s->writeF32(mPolyhedron.origin.y);
      s->writeF32(mPolyhedron.origin.z);
      for (const Point3F& e : mPolyhedron.edge) {
         s->writeF32(e.x);
         s->writeF32(e.y);
         s->writeF32(e.z);
      }
   }
   return retMask;
}

void Trigger::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid())
      return;
   if (s->readFlag()) {
      MatrixF m;
      Point3F scale;
      if (!readTransform(s, &m, &scale))
         return;
      setScale(scale);
      setTransform(m);
   }
   if (s->readFlag()) {
      TriggerPolyhedron p;
      p.origin.x = s->readF32();
      p.origin.y = s->readF32();
      p.origin.z = s->readF32();
      for (Point3F& e : p.edge) {
         e.x = s->readF32();
         e.y = s->readF32();
         e.z = s->readF32();
      }
      if (!s->isValid())
         return;
      // The volume is checked as a whole before use, so a bad one marks the stream as failed and
      // the ghost keeps the volume it had.
      if (!p.isValid()) {
         s->setError("a trigger volume that is not finite or encloses nothing");
         return;
      }
      setPolyhedron(p);
   }
}

// ---- console methods -----------------------------------------------------------------------------------------

ConsoleMethod(Trigger, getNumObjects, S32, 2, 2, "() The objects in the trigger.") {
   return static_cast<S32>(object->getNumObjects());
}

ConsoleMethod(Trigger, getObject, S32, 3, 3, "(int index) An object in the trigger.") {
   const S32 i = dAtoi(argv[2]);
   // A negative index is caught before the cast; one past the end makes getObject return null.
   // Both give -1.
   GameBase* o = i >= 0 ? object->getObject(static_cast<U32>(i)) : nullptr;
   return o ? static_cast<S32>(o->getId()) : -1;
}

ConsoleMethod(Trigger, setTarget, void, 4, 4, "(SceneObject* sceneObject, int syncTransform)") {
   auto* target = dynamic_cast<SceneObject*>(Sim::findObject(argv[2]));
   if (!target) {
      Con::warnf("Cannot find object to follow!");
      return;
   }
   object->setTarget(target, dAtob(argv[3]));
   Con::printf("Setting object to follow: %d", static_cast<S32>(target->getId()));
}

ConsoleMethod(Trigger, hasTarget, bool, 2, 2, "") {
   return object->getTarget() != nullptr;
}

ConsoleMethod(Trigger, getTarget, S32, 2, 2, "") {
   // No target: 0, which names no object.
   SceneObject* t = object->getTarget();
   return t ? static_cast<S32>(t->getId()) : 0;
}
