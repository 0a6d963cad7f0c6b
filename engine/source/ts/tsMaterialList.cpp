/*
 * Resolves each slot's name to something that can be drawn. The per-slot arrays run in parallel
 * and are sized from the names at construction, so one check against mNames covers them all.
 * Construction maps nothing: slots have no material instance until mapMaterials or a single-slot
 * call fills them. Mapping by name replaces what a slot held whatever it finds, while setMaterial
 * and refreshMaterial go through install, which changes nothing until the texture has loaded.
 */
#include "ts/tsMaterialList.h"

#include <strings.h>

TSMaterialList::TSMaterialList(const std::vector<std::string>& names, const std::string& textureFolder,
                               const std::vector<std::string>& modelTextures)
   : mNames(names), mTextures(names.size()), mModelTextures(modelTextures), mFolder(textureFolder) {
   mMatInst.resize(names.size());
   // A shorter list, such as the default empty one, is padded with "" because mapMaterial indexes
   // it by slot.
   mModelTextures.resize(names.size());
}

TSMaterialList::TSMaterialList(const TSMaterialList& other)
   : mNames(other.mNames), mTextures(other.mTextures), mModelTextures(other.mModelTextures), mFolder(other.mFolder) {
   // The unique_ptrs cannot be copied, so each filled slot gets a MatInstance of its own.
   mMatInst.resize(mNames.size());
   for (U32 i = 0; i < mNames.size(); ++i)
      if (other.mMatInst[i])
         mMatInst[i] = std::make_unique<MatInstance>(*other.mMatInst[i]);
}

void TSMaterialList::setMaterialName(U32 index, const std::string& name) {
   if (index >= mNames.size())
      return;
   mNames[index] = name;
   mapMaterial(index);
}

S32 TSMaterialList::findSlot(const char* name) const {
   if (!name)
      return -1;
   for (U32 i = 0; i < mNames.size(); ++i)
      if (strcasecmp(mNames[i].c_str(), name) == 0)
         return static_cast<S32>(i);
   return -1;
}

Material* TSMaterialList::getMaterialDef(U32 index) const {
   return index < mMatInst.size() && mMatInst[index] ? mMatInst[index]->getMaterial() : nullptr;
}

void TSMaterialList::mapMaterials() {
   for (U32 i = 0; i < mNames.size(); ++i)
      mapMaterial(i);
}

void TSMaterialList::mapMaterial(U32 index) {
   if (index >= mNames.size())
      return;
   const std::string& name = mNames[index];
   if (Material* mat = Material::findByMapTo(name.c_str())) {
      mMatInst[index] = std::make_unique<MatInstance>(mat, mFolder);
      mTextures[index] = mMatInst[index]->getBaseTexture();
      return;
   }
   mMatInst[index].reset();
   std::string file = findTextureFile(name.c_str(), mFolder);
   // The model's own texture counts only when the slot's name finds no file.
   if (file.empty() && !mModelTextures[index].empty())
      file = findTextureFile(mModelTextures[index].c_str(), mFolder);
   mTextures[index] = file.empty() ? GFXTexHandle() : GFXTexHandle(file.c_str());
}

bool TSMaterialList::setMaterial(U32 index, Material* material) {
   if (index >= mNames.size())
      return false;
   if (!material)
      return true;
   // Skips the reload; refreshMaterial is the call that forces one.
   if (getMaterialDef(index) == material)
      return true;
   return install(index, material);
}

bool TSMaterialList::refreshMaterial(U32 index) {
   Material* material = getMaterialDef(index);
   return material && install(index, material);
}

bool TSMaterialList::install(U32 index, Material* material) {
   std::string file = findTextureFile(material->getFirstTextureName(), mFolder);
   GFXTexHandle tex = file.empty() ? GFXTexHandle() : GFXTexHandle(file.c_str());
   if (!tex.isValid())
      return false;
   // Reached only with a valid texture, so texture and instance change together.
   mTextures[index] = tex;
   mMatInst[index] = std::make_unique<MatInstance>(material, mFolder);
   return true;
}
