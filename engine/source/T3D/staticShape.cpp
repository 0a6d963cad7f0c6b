/*
 * Keeps a placed shape's transform and scale on clients in step with the server: a move there sets
 * PositionMask, packUpdate then writes the transform, and unpackUpdate applies it to the ghost.
 */
#include "T3D/staticShape.h"

#include "console/console.h"

IMPLEMENT_CONOBJECT(StaticShapeData);
IMPLEMENT_CONOBJECT(StaticShape);

StaticShape::StaticShape() {
   mTypeMask |= StaticShapeObjectType | StaticObjectType;
}

bool StaticShape::onNewDataBlock(GameBaseData* dptr) {
   // A plain ShapeBaseData is accepted too; null fails both casts and is refused.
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
   if (s->writeFlag(mask & PositionMask))
      writeTransform(s);
   return retMask;
}

void StaticShape::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (!s->isValid() || !s->readFlag())
      return;
   MatrixF m;
   Point3F scale;
   // A failed read leaves the ghost where it was.
   if (!readTransform(s, &m, &scale))
      return;
   setScale(scale);
   setTransform(m);
}
