// StaticShape: a shape placed in the mission that does not move by itself; its transform travels
// to clients when a script moves it.
#pragma once

#include "T3D/shapeBase.h"

class StaticShapeData : public ShapeBaseData {
   typedef ShapeBaseData Parent;

public:
   DECLARE_CONOBJECT(StaticShapeData);
};

class StaticShape : public ShapeBase {
   typedef ShapeBase Parent;

public:
   enum StaticShapeMasks : U32 {
      PositionMask = Parent::NextFreeMask,
      NextFreeMask = Parent::NextFreeMask << 1,
   };

   StaticShape();
   bool onNewDataBlock(GameBaseData* dptr) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   DECLARE_CONOBJECT(StaticShape);

protected:
   void onTransformChanged() override;
};
