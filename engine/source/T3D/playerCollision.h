// PlayerCollision: the polygons a player's box may meet, gathered from its side's container. The
// static world's (terrain, Atlas terrain, interiors, static shapes: everything of StaticObjectType)
// are kept from tick to tick while the space asked for stays inside the space they were gathered
// for and the container reports no static change; the moving objects' (other players, physics
// shapes) are gathered afresh every tick. Polygons are kept whole (not cut to the box), so what a
// sweep finds does not depend on where the last gathering happened: client and server get the
// same answers from the same world.
//   collision.beginTick();
//   collision.cover(player, sweptBox);                  // before every sweep or contact test
//   SweepHit hit;
//   if (collision.sweep(box, velocity * dt, &hit)) ...
#pragma once

#include "collision/boxSweep.h"

#include <vector>

class SceneContainer;
class SceneObject;

class PlayerCollision {
public:
   // Room left around a static gathering, so the ticks that follow mostly fall inside it.
   static constexpr F32 StaticMargin = 2.0f;

   // Forgets everything (the player left its container, or changed its box).
   void clear();
   // A new tick: the moving objects' polygons are stale.
   void beginTick() { mDynamicValid = false; }
   // Makes sure every polygon that may lie in `box` (world space) is at hand: a box outside what
   // was gathered gathers again. `self` is never gathered; `mask` picks the types met.
   void cover(const SceneObject* self, SceneContainer* container, const Box3F& box, U32 mask);

   // The earliest polygon the moving box meets; false when the move is free.
   bool sweep(const Box3F& box, const Point3F& delta, SweepHit* hit) const;
   // Every polygon the moving box meets.
   void sweepAll(const Box3F& box, const Point3F& delta, std::vector<SweepHit>& out) const;
   // Whether the box already touches anything.
   bool overlaps(const Box3F& box) const;

   U32 getStaticPolyCount() const { return static_cast<U32>(mStatics.mPolyList.size()); }
   U32 getGatherCount() const { return mGathers; }

private:
   void gather(const SceneObject* self, SceneContainer* container, const Box3F& box, U32 mask, bool statics,
               ConcretePolyList& out);

   SceneContainer* mContainer = nullptr;
   ConcretePolyList mStatics;
   Box3F mStaticBox;
   U32 mStaticRevision = 0;
   bool mStaticValid = false;
   ConcretePolyList mDynamics;
   Box3F mDynamicBox;
   bool mDynamicValid = false;
   U32 mGathers = 0;   // static gatherings made, for tests and benchmarks
   std::vector<SceneObject*> mHits;
};
