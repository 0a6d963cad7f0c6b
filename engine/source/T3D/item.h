// Item: a pick-up object. A static item stays where it is placed; any other falls under the
// shape's gravity (times its datablock's gravityMod), floats in liquid, and when it meets the
// world either sticks (a sticky item) or bounces off with its datablock's elasticity, losing
// speed along the surface by its friction, until it comes to rest on level ground. Both sides
// run the motion; the server sends the position and velocity again whenever a bounce, a rest or
// a script changes them. On clients an item may spin: `rotate` turns it about its z axis once
// every 6 seconds, `rotate2` tumbles it (a turn about z every 6 s with one about x every 12 s).
// `collideable` is a flag for scripts that travels with the item.
//   datablock ItemData(Coin) { shapeFile = "shapes/coin.tshape"; elasticity = 0.5; friction = 0.4; };
//   new Item(Coin1) { dataBlock = Coin; position = "0 0 5"; rotate = true; };
#pragma once

#include "T3D/shapeBase.h"

#include <vector>

class ItemData : public ShapeBaseData {
   typedef ShapeBaseData Parent;

public:
   bool preload(bool server, std::string& errorStr) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 friction = 0.0f;       // share of the bounce's speed taken off along the surface
   F32 elasticity = 0.0f;     // share of the speed into a surface that comes back
   bool sticky = false;       // stops where it first meets the world
   F32 gravityMod = 1.0f;
   F32 maxVelocity = 25.0f;   // metres a second at most (0 or less: no limit)
   F32 density = 2.0f;        // against the liquid's
   F32 drag = 0.0f;           // per second

   static void initPersistFields();
   DECLARE_CONOBJECT(ItemData);
};

class Item : public ShapeBase {
   typedef ShapeBase Parent;

public:
   enum ItemMasks : U32 {
      // The four flags (and the scale) again, after a script changed one.
      FlagsMask = Parent::NextFreeMask,    // 0x10000000
      ThrowSrcMask = FlagsMask << 1,       // 0x20000000
      PositionMask = FlagsMask << 2,       // 0x40000000
      RotationMask = FlagsMask << 3,       // 0x80000000
   };
   // One full spin takes this long.
   static constexpr F32 RotationPeriod = 6.0f;
   // A thrown item passes through its thrower for this many ticks.
   static constexpr S32 CollisionTimeoutTicks = 15;
   // Slower than this on level ground, after a few touches in a row, the item rests.
   static constexpr F32 AtRestSpeed = 0.15f;
   static constexpr S32 AtRestTouches = 3;
   // What an item bounces off.
   static constexpr U32 CollisionMask = TerrainObjectType | AtlasObjectType | InteriorObjectType |
                                        StaticShapeObjectType | StaticTSObjectType | PlayerObjectType |
                                        VehicleObjectType;

   Item();

   bool onAdd() override;
   bool onNewDataBlock(GameBaseData* dptr) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   void setTransform(const MatrixF& mat) override;

   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   ItemData* getItemData() const { return static_cast<ItemData*>(mDataBlock); }
   Point3F getVelocity() const override { return mVelocity; }
   void setVelocity(const Point3F& v) override;
   bool isStatic() const { return mStatic; }
   bool isAtRest() const { return mAtRest; }
   bool isRotating() const { return mRotate || mRotate2; }
   bool isCollideable() const { return mCollideable; }
   // The item passes through `obj` for the next CollisionTimeoutTicks ticks.
   void setCollisionTimeout(ShapeBase* obj);
   // The spin so far on this client: about x and about z (radians, 0..2pi).
   Point3F getSpinAngles() const { return mSpin; }

   static void initPersistFields();
   DECLARE_CONOBJECT(Item);

protected:
   void updateVelocity(F32 dt);
   void updatePos();
   void updateLiquid();
   void moveTo(const Point3F& pos);

   bool mCollideable = false;
   bool mStatic = false;
   bool mRotate = false;
   bool mRotate2 = false;

   Point3F mVelocity;
   bool mAtRest = true;
   S32 mAtRestCounter = 0;
   F32 mBuoyancy = 0.0f;
   F32 mDrag = 0.0f;
   SimObjectPtr<ShapeBase> mCollisionObject;   // the thrower, passed through for a while
   S32 mCollisionTimeout = 0;
   // Client: the spin kept as angles (x, 0, z), so it never wanders off a true rotation.
   Point3F mSpin;
   // Interpolation between ticks.
   Point3F mDeltaPos, mDeltaPosVec;

private:
   static bool setFlagField(void* obj, const char* data, bool Item::*flag);
   std::vector<SceneObject*> mHits;
};
