/*
 * Keeps a table from slot names to the registered materials serving them, and finds the texture
 * files they name. Adding a material enters it under its mapTo name, changing the name moves the
 * entry, and removing the material takes it out, so the table's raw pointers do not outlive a
 * registration. MatInstance then turns a material's first texture name into a loaded texture.
 */
#include "materials/material.h"

#include "console/console.h"
#include "platform/platform.h"

#include <map>
#include <strings.h>

IMPLEMENT_CONOBJECT(Material);
IMPLEMENT_CONOBJECT(CustomMaterial);

namespace {
struct CaseLess {
   bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// mapTo name -> the material serving it; the newest registration wins.
std::map<std::string, Material*, CaseLess>& mapToTable() {
   static std::map<std::string, Material*, CaseLess> table;
   return table;
}
} // namespace

bool Material::onAdd() {
   if (!Parent::onAdd())
      return false;
   // A name set before registration was only stored, so it enters the table here.
   setMapTo(mMapTo);
   return true;
}

void Material::onRemove() {
   unmap();
   Parent::onRemove();
}

// Uses the name the entry was made under, since mMapTo may already hold a new one. The entry goes
// only if it is still this material's: if B took over "crate" from A, removing A leaves B in
// place.
void Material::unmap() {
   if (!mMappedAs)
      return;
   auto it = mapToTable().find(mMappedAs);
   if (it != mapToTable().end() && it->second == this)
      mapToTable().erase(it);
   mMappedAs = nullptr;
}

void Material::setMapTo(const char* name) {
   mMapTo = name && *name ? StringTable->insert(name) : nullptr;
   if (!isProperlyAdded())
      return;
   unmap();
   if (mMapTo) {
      mapToTable()[mMapTo] = this;
      mMappedAs = mMapTo;
   }
}

void Material::onStaticModified(const char* slotName, const char* newValue) {
   Parent::onStaticModified(slotName, newValue);
   // The field already holds the new name, while mMappedAs still holds the old one for setMapTo to
   // remove.
   if (slotName && strcasecmp(slotName, "mapTo") == 0)
      setMapTo(mMapTo);
}

Material* Material::findByMapTo(const char* name) {
   if (!name || !*name)
      return nullptr;
   auto it = mapToTable().find(name);
   return it == mapToTable().end() ? nullptr : it->second;
}

const char* Material::getFirstTextureName() const {
   for (StringTableEntry t : mBaseTexName)
      if (t && *t)
         return t;
   return "";
}

void Material::copyMaterialFields(const Material& other) {
   mMapTo = other.mMapTo;
   for (S32 i = 0; i < MaxStages; ++i)
      mBaseTexName[i] = other.mBaseTexName[i];
   mTranslucent = other.mTranslucent;
   mEmissive = other.mEmissive;
}

void Material::initPersistFields() {
   Parent::initPersistFields();
   addField("mapTo", TypeString, Offset(mMapTo, Material));
   addField("baseTex", TypeFilename, Offset(mBaseTexName, Material), MaxStages);
   addField("translucent", TypeBool, Offset(mTranslucent, Material));
   addField("emissive", TypeBool, Offset(mEmissive, Material));
}

// Looks at the first texture only; unlike the base class, it does not search the later ones.
const char* CustomMaterial::getFirstTextureName() const {
   return mTexFilename[0] ? mTexFilename[0] : "";
}

void CustomMaterial::copyFrom(const CustomMaterial& other) {
   copyMaterialFields(other);
   for (S32 i = 0; i < MaxTextures; ++i)
      mTexFilename[i] = other.mTexFilename[i];
   mShaderName = other.mShaderName;
   mVersion = other.mVersion;
}

void CustomMaterial::initPersistFields() {
   Parent::initPersistFields();
   addField("texture", TypeFilename, Offset(mTexFilename, CustomMaterial), MaxTextures);
   addField("shader", TypeString, Offset(mShaderName, CustomMaterial));
   addField("version", TypeF32, Offset(mVersion, CustomMaterial));
}

// The folder is joined without a separator, so it must end in one. With "art/" and "crate" the
// order is art/crate, art/crate.png and so on, then crate, crate.png.
std::string findTextureFile(const char* name, const std::string& folder) {
   if (!name || !*name)
      return std::string();
   static const char* const exts[] = {"", ".png", ".jpg", ".jpeg", ".gif"};
   for (const std::string& base : {folder + name, std::string(name)})
      for (const char* ext : exts)
         if (Platform::isFile((base + ext).c_str()))
            return base + ext;
   return std::string();
}

MatInstance::MatInstance(Material* material, const std::string& textureFolder) : mMaterial(material) {
   if (!material)
      return;
   std::string file = findTextureFile(material->getFirstTextureName(), textureFolder);
   if (!file.empty())
      mBaseTexture = GFXTexHandle(file.c_str());
}
