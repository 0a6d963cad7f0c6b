// The colliders of an interior and of a static shape: static convex actors of the physics world
// of their side. The world makes one collider per InteriorInstance or TSStatic that joins its
// side (PhysXWorld::addInterior, addTSStatic), owns it and deletes it with itself; a collider
// releases its actors when it goes.
//   An interior: one actor per convex hull of its first detail level, its hull points in scaled
//   interior space, each actor at the instance's pose, material "pxInteriorMaterial".
//   A static shape: one actor at the world's origin holding a hull per collision mesh of all its
//   collision details, the points in world space.
#pragma once

#include "sim/simObject.h"
#include "source/physics/physXWorld.h"

#include <memory>
#include <vector>

class InteriorInstance;
class NxConvexShapeDesc;
class TSStatic;

class PhysXInterior : public SimObject {
   typedef SimObject Parent;

public:
   PhysXInterior();
   ~PhysXInterior() override;
   void onRemove() override;

   // True when at least one hull was added.
   bool build(bool isServer, InteriorInstance* interior);

   bool isServer = false;
   PhysXActorRefPtr actorRef;   // the actor of the last hull added
   const std::vector<PhysXActorRefPtr>& getActors() const { return mActors; }

   DECLARE_CONOBJECT(PhysXInterior);

private:
   std::vector<PhysXActorRefPtr> mActors;
};

class PhysXTSStatic : public SimObject {
   typedef SimObject Parent;

public:
   PhysXTSStatic();
   ~PhysXTSStatic() override;
   void onRemove() override;

   // True when the shape's actor was made.
   bool build(bool isServer, TSStatic* shape);

   bool isServer = false;
   // The hull descriptors gathered for the actor; emptied once it is made.
   std::vector<std::unique_ptr<NxConvexShapeDesc>> hullDescs;
   PhysXActorRefPtr actorRef;

   DECLARE_CONOBJECT(PhysXTSStatic);
};
