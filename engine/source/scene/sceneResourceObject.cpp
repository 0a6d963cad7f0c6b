/*
 * Ties an object's life in the world to its loaded file and replicates both the file name and the
 * placement. The server packs them, a ghost stores the name before it is added, and onAdd then
 * loads that file. The reads in unpackUpdate must follow the writes in packUpdate flag for flag.
 */
#include "scene/sceneResourceObject.h"

#include "console/console.h"

#include <cstring>

SceneResourceObject::SceneResourceObject() {
   mNetFlags |= Ghostable | ScopeAlways;
}

bool SceneResourceObject::onAdd() {
   const char* file = mResourceName ? mResourceName : "";
   // A longer name would reach the clients cut.
   if (std::strlen(file) > BitStream::MaxStringLength) {
      Con::errorf("%s::onAdd - the file name is longer than %u characters", getClassName(), BitStream::MaxStringLength);
      return false;
   }
   // Loading comes before the parent's add, so a failed load has no add to undo, while a refused
   // add must unload again.
   if (!loadResource(file))
      return false;
   if (!Parent::onAdd()) {
      unloadResource();
      return false;
   }
   onResourceAdded();
   return true;
}

void SceneResourceObject::onRemove() {
   Parent::onRemove();
   unloadResource();
}

void SceneResourceObject::onTransformChanged() {
   if (isServerObject())
      setMaskBits(TransformMask);
}

U32 SceneResourceObject::packUpdate(NetConnection* conn, U32 mask, BitStream* s) {
   U32 retMask = Parent::packUpdate(conn, mask, s);
   if (s->writeFlag(mask & InitMask))
      s->writeString(mResourceName ? mResourceName : "");
   // InitMask forces the placement out too; TransformMask alone writes a false flag, a true flag
   // and the transform.
   if (s->writeFlag(mask & (InitMask | TransformMask)))
      writeTransform(s);
   return retMask;
}

void SceneResourceObject::unpackUpdate(NetConnection* conn, BitStream* s) {
   Parent::unpackUpdate(conn, s);
   if (s->readFlag()) {
      std::string name = s->readString();
      if (!s->isValid())
         return;
      // The file is loaded when the ghost is added; one that has it keeps it.
      if (!isProperlyAdded())
         mResourceName = StringTable->insert(name, true);
   }
   if (s->readFlag()) {
      MatrixF m;
      Point3F scale;
      if (!readTransform(s, &m, &scale))
         return;
      setScale(scale);
      setTransform(m);
   }
}
