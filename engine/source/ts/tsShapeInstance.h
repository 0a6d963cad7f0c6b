// TSShapeInstance: one object's use of a shared TSShape: which mesh objects show, the object's
// own copy of the material list (skins rename it, dynamic skin layers replace its slots), and the
// render list of a frame.
//   TSShapeInstance inst(TSShape::load("shapes/player.tshape"));
//   inst.reSkin("blue", "base");              // slots "base.body" -> "blue.body"
#pragma once

#include "ts/dynamicSkinLayer.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"

#include <memory>
#include <string>
#include <vector>

class TSShapeInstance {
public:
   struct MeshObjectInstance {
      S32 objectIndex = 0;
      F32 visibility = 1.0f;
      bool forceHidden = false;   // left out of rendering whatever the visibility
   };
   // What a frame draws of the instance: one entry per shown mesh.
   struct RenderItem {
      S32 objectIndex;
      S32 materialSlot;
      Box3F bounds;   // shape space
   };

   explicit TSShapeInstance(std::shared_ptr<TSShape> shape, bool loadMaterials = true);

   const TSShape* getShape() const { return mShape.get(); }
   TSMaterialList* getMaterialList() const { return mMaterialList.get(); }
   S32 getNumMeshObjects() const { return static_cast<S32>(mMeshObjects.size()); }
   MeshObjectInstance& getMeshObject(S32 i) { return mMeshObjects[i]; }
   const MeshObjectInstance& getMeshObject(S32 i) const { return mMeshObjects[i]; }
   // The name index of a mesh object's object.
   S32 getMeshNameIndex(S32 i) const { return mShape->objects[mMeshObjects[i].objectIndex].nameIndex; }

   // Renames every material slot that starts with `oldBase` to start with `newBase` instead (case
   // does not count; an empty prefix means "base") and maps the renamed slots again.
   void reSkin(const std::string& newBase, const std::string& oldBase);
   // Puts the layer's material into the slot named by its skin tag, building the blended
   // material from the script-chosen template when no material of that name exists.
   void applyDynamicSkinLayer(const DynamicSkinLayer& layer);

   // The meshes a frame draws: visible (visibility above 0) and not forced hidden.
   void prepRender(std::vector<RenderItem>& out) const;

   // The structure of the instance as text, lines ended by "\r\n".
   std::string dump() const;

   // The blended materials built for dynamic skins, one per material name, kept for reuse.
   static CustomMaterial* findBuiltMaterial(const char* name);
   static void clearBuiltMaterials();

private:
   std::shared_ptr<TSShape> mShape;
   std::unique_ptr<TSMaterialList> mMaterialList;
   std::vector<MeshObjectInstance> mMeshObjects;
};
