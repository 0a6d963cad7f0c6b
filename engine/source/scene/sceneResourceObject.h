// SceneResourceObject: a world object whose geometry comes from a file that both sides load for
// themselves (terrain, Atlas terrain, interiors): the server's object sends its ghosts only the
// file's name and its placement, always (every client sees the whole world). A subclass names
// the file's field and loads the file; a file that cannot be loaded keeps the object out of the
// world.
//   class InteriorInstance : public SceneResourceObject {
//      bool loadResource(const char* file) override;   // false: not added
//      void unloadResource() override;
//   };
#pragma once

#include "scene/sceneObject.h"

class SceneResourceObject : public SceneObject {
   typedef SceneObject Parent;

public:
   enum ResourceMasks : U32 {
      InitMask = 1u << 0,
      TransformMask = 1u << 1,
      NextFreeMask = 1u << 2,
   };

   SceneResourceObject();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   StringTableEntry getResourceName() const { return mResourceName; }

protected:
   // Loads the named file and sets the object box; false (with a console error) when it cannot.
   virtual bool loadResource(const char* file) = 0;
   virtual void unloadResource() = 0;
   // Runs at the end of a successful onAdd, the object in the scene.
   virtual void onResourceAdded() {}
   void onTransformChanged() override;

   StringTableEntry mResourceName = nullptr;   // the subclass's file field
};
