// Material: how a model's material slot is drawn. A material maps to the slot names it serves
// ("mapTo"), so `new Material(CrateSkin) { mapTo = "crate"; baseTex[0] = "crate_diffuse"; };`
// dresses every slot named "crate". CustomMaterial adds the eight textures and the shader of a
// blended material. MatInstance is one slot's use of a material, with its loaded textures.
#pragma once

#include "gfx/gfxTextureHandle.h"
#include "sim/simObject.h"
#include "sim/simObjectPtr.h"

#include <string>

class Material : public SimObject {
   typedef SimObject Parent;

public:
   static constexpr S32 MaxStages = 4;

   bool onAdd() override;
   void onRemove() override;
   void onStaticModified(const char* slotName, const char* newValue) override;

   StringTableEntry getMapTo() const { return mMapTo; }
   void setMapTo(const char* name);
   // The texture a slot shows first: the first base texture ("" when none).
   virtual const char* getFirstTextureName() const;
   // Copies every material field of `other` (not the object's name or id).
   void copyMaterialFields(const Material& other);

   // The registered material that serves slots named `name` (case does not count), else nullptr.
   static Material* findByMapTo(const char* name);

   StringTableEntry mMapTo = nullptr;
   StringTableEntry mBaseTexName[MaxStages] = {};
   bool mTranslucent = false;
   bool mEmissive = false;

   static void initPersistFields();
   DECLARE_CONOBJECT(Material);

private:
   void unmap();
   StringTableEntry mMappedAs = nullptr;
};

class CustomMaterial : public Material {
   typedef Material Parent;

public:
   static constexpr S32 MaxTextures = 8;

   const char* getFirstTextureName() const override;
   // Copies the material and custom-material fields: the eight texture names and the shader.
   void copyFrom(const CustomMaterial& other);

   StringTableEntry mTexFilename[MaxTextures] = {};
   StringTableEntry mShaderName = nullptr;
   F32 mVersion = 1.0f;

   static void initPersistFields();
   DECLARE_CONOBJECT(CustomMaterial);
};

class MatInstance {
public:
   // `textureFolder` is where relative texture names are looked for first.
   MatInstance(Material* material, const std::string& textureFolder);
   Material* getMaterial() const { return mMaterial; }
   // The texture of the material's first stage (invalid when it has none or it did not load).
   const GFXTexHandle& getBaseTexture() const { return mBaseTexture; }

private:
   SimObjectPtr<Material> mMaterial;
   GFXTexHandle mBaseTexture;
};

// The texture file for a name: in `folder`, then as given, each bare and with the extensions
// the bitmap loader knows; "" when there is none.
std::string findTextureFile(const char* name, const std::string& folder);
