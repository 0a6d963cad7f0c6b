// Trigger: a volume (a box given as a corner and three edges, in the trigger's object space) that
// tells its datablock's scripts about game objects entering it ("onEnterTrigger"), staying in it
// ("onTickTrigger", every tickPeriodMS) and leaving it ("onLeaveTrigger", noticed at those same
// periodic tests). The server finds the objects through its container every tick. A trigger can
// follow a scene object: setTarget puts it on the object's transform, and with syncTransform it
// goes there again every syncPeriodMS; it never reports its own target as leaving.
//   datablock TriggerData(Gate) { tickPeriodMS = 100; syncPeriodMS = 300; };
//   new Trigger(Door) { dataBlock = Gate; polyhedron = "-1 1 0 2 0 0 0 -2 0 0 0 3"; };
//   Door.setTarget(PlayerOne, true);
#pragma once

#include "T3D/gameBase.h"

#include <vector>

// The trigger's volume: `origin` and the three edges from it, object space.
struct TriggerPolyhedron {
   Point3F origin{0.0f, 0.0f, 0.0f};
   Point3F edge[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
   Box3F getBounds() const;
   // The eight corners.
   void getCorners(Point3F out[8]) const;
   // False for a volume that is not finite or encloses nothing.
   bool isValid() const;
};
// "ox oy oz  ax ay az  bx by bz  cx cy cz": the origin and the three edges.
DefineConsoleType(TypeTriggerPolyhedron)

class TriggerData : public GameBaseData {
   typedef GameBaseData Parent;

public:
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   S32 tickPeriodMS = 100;
   S32 syncPeriodMS = 300;

   static void initPersistFields();
   DECLARE_CONOBJECT(TriggerData);
};

class Trigger : public GameBase {
   typedef GameBase Parent;

public:
   enum TriggerMasks : U32 {
      TransformMask = Parent::NextFreeMask,
      PolyMask = TransformMask << 1,
      NextFreeMask = TransformMask << 2,
   };
   // The objects a trigger notices.
   static constexpr U32 EnterMask = GameBaseObjectType & ~TriggerObjectType;

   Trigger();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void processTick(const Move* move) override;
   void onDeleteNotify(SimObject* object) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   TriggerData* getTriggerData() const { return static_cast<TriggerData*>(mDataBlock); }
   const TriggerPolyhedron& getPolyhedron() const { return mPolyhedron; }
   void setPolyhedron(const TriggerPolyhedron& p);
   // Whether `obj`'s world box meets the volume.
   bool testObject(const SceneObject* obj) const;
   // `enter` may have entered: a moving object that finds the trigger itself says so at once.
   void potentialEnterObject(GameBase* enter);
   U32 getNumObjects() const { return static_cast<U32>(mObjects.size()); }
   GameBase* getObject(U32 i) const { return i < mObjects.size() ? mObjects[i] : nullptr; }

   // ---- following ----
   void setTarget(SceneObject* target, bool syncTransform);
   SceneObject* getTarget() const { return mTarget; }
   bool getSyncTransform() const { return mSyncTransform; }
   S32 getSyncClock() const { return mSyncClock; }

   static void initPersistFields();
   DECLARE_CONOBJECT(Trigger);

protected:
   void onTransformChanged() override;

private:
   // The objects in the volume that it has not seen enter yet.
   void findEntering();
   bool holdsOnlyTarget() const;
   void removeObject(U32 index);
   static bool setPolyhedronField(void* obj, const char* data);

   TriggerPolyhedron mPolyhedron;
   bool mSyncTransform = false;
   std::vector<GameBase*> mObjects;   // each tells us (onDeleteNotify) when it goes
   SimObjectPtr<SceneObject> mTarget;
   S32 mSyncClock = 0;                // ms since the last move to the target
   S32 mLastThink = 0;                // ms, the periodic test's clock
   S32 mCurrTick = 0;
   std::vector<SceneObject*> mFound;
};
