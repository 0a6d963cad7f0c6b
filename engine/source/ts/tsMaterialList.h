// TSMaterialList: a shape's material slots: each has a name (what materials map to and skins
// rename), the texture it shows, and the material instance that draws it. A slot's material is
// the registered Material that maps to its name; without one the slot shows the texture file of
// its name from the shape's folder, or else the texture file the model named for the slot.
#pragma once

#include "gfx/gfxTextureHandle.h"
#include "materials/material.h"

#include <memory>
#include <string>
#include <vector>

class TSMaterialList {
public:
   // `modelTextures`: per slot, a texture file (in the folder) the model gave it, or "".
   TSMaterialList(const std::vector<std::string>& names, const std::string& textureFolder,
                  const std::vector<std::string>& modelTextures = {});
   TSMaterialList(const TSMaterialList& other);
   TSMaterialList& operator=(const TSMaterialList&) = delete;

   U32 size() const { return static_cast<U32>(mNames.size()); }
   const std::string& getMaterialName(U32 index) const { return mNames[index]; }
   // Renames a slot and maps it again.
   void setMaterialName(U32 index, const std::string& name);
   // The first slot of that name (case does not count), or -1.
   S32 findSlot(const char* name) const;
   const GFXTexHandle& getTexture(U32 index) const { return mTextures[index]; }
   MatInstance* getMaterialInst(U32 index) const { return mMatInst[index].get(); }
   // The slot's material definition (nullptr when none).
   Material* getMaterialDef(U32 index) const;
   const std::string& getTextureFolder() const { return mFolder; }

   // Maps every slot to its material and loads its texture.
   void mapMaterials();
   void mapMaterial(U32 index);
   // Puts `material` into slot `index`: false for no such slot, or when the material's first
   // texture cannot be loaded (the slot then keeps what it had, so it stays drawable); true when
   // set, when `material` is null, or when it is the slot's material already.
   bool setMaterial(U32 index, Material* material);
   // Loads slot `index`'s material again after its fields changed; false (the slot keeps what
   // it showed) when the slot has no material or its first texture cannot be loaded.
   bool refreshMaterial(U32 index);

private:
   bool install(U32 index, Material* material);

   std::vector<std::string> mNames;
   std::vector<GFXTexHandle> mTextures;
   std::vector<std::unique_ptr<MatInstance>> mMatInst;
   std::vector<std::string> mModelTextures;
   std::string mFolder;
};
