#include "T3D/staticShape.h"

#include "console/console.h"

IMPLEMENT_CONOBJECT(StaticShapeData);
IMPLEMENT_CONOBJECT(StaticShape);

StaticShape::StaticShape() {
   mTypeMask |= StaticShapeObjectType | StaticObjectType;
}

bool StaticShape::onNewDataBlock(GameBaseData* dptr) {
   if (!dynamic_cast<StaticShapeData*>(dptr) && !dynamic_cast<ShapeBaseData*>(dptr))
      return false;
   return Parent::onNewDataBlock(dptr);
}

void StaticShape::onTransformChanged() {
   if (isServerObject())
      setMaskBits(PositionMask);
}

U32 StaticShape::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   if (s->writeFlag(mask & PositionMask)) {
      const MatrixF& m = getTransform();
      for (F32 v : m.m)
         s->writeF32(v);
      s->writeF32(mObjScale.x);
      s->writeF32(mObjScale.y);
      s->writeF32(mObjScale.z);
   }
   return retMask;
}

void StaticShape::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid() || !s->readFlag())
      return;
   MatrixF m;
   for (F32& v : m.m)
      v = s->readF32();
   Point3F scale;
   scale.x = s->readF32();
   scale.y = s->readF32();
   scale.z = s->readF32();
   if (!s->isValid())
      return;
   if (!(scale.x > 0 && scale.y > 0 && scale.z > 0)) {
      s->setError("a shape scale that is not positive");
      return;
   }
   setScale(scale);
   setTransform(m);
}
