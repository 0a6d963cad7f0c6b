// TSStatic: a shape placed in a mission that never moves by itself and needs no datablock: a
// prop, a rock, a building. It collides through its shape's "Collision-N" details and answers
// rays through its "LOS-N" details (through the collision details when it has none). Its shape
// file, transform and scale travel to every client in the initial update; a moved or rescaled
// one sends them again.
//   new TSStatic(Rock) { shapeName = "shapes/rock.gltf"; position = "10 4 0"; scale = "2 2 2"; };
#pragma once

#include "core/tSignal.h"
#include "scene/sceneObject.h"
#include "ts/tsShapeInstance.h"

#include <memory>
#include <vector>

class TSStatic : public SceneObject {
   typedef SceneObject Parent;

public:
   enum TSStaticMasks : U32 {
      TransformMask = 1u << 0,
      NextFreeMask = 1u << 1,
   };

   TSStatic();
   ~TSStatic() override;

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   // The polygons of its collision details in `box` (none without collision details).
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box) override;
   void prepRenderImage(SceneRenderState* state) override;

   StringTableEntry getShapeName() const { return mShapeName; }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance.get(); }
   // The shape's "Collision-N" details by N, then the end marker -1 (only -1: none).
   const std::vector<S32>& getCollisionDetails() const { return mCollisionDetails; }
   // The details rays use, then -1.
   const std::vector<S32>& getLOSDetails() const { return mLOSDetails; }

   // Raised at the end of every successful onAdd, server objects and ghosts alike; the physics
   // world listens here to build the shape's colliders.
   static Signal<void(TSStatic*)>& getAddedSignal();

   static void initPersistFields();
   DECLARE_CONOBJECT(TSStatic);

protected:
   void onTransformChanged() override;

private:
   StringTableEntry mShapeName = nullptr;
   std::unique_ptr<TSShapeInstance> mShapeInstance;
   std::vector<S32> mCollisionDetails{-1};
   std::vector<S32> mLOSDetails{-1};
};
