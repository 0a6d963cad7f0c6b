#include "ts/dynamicSkinLayer.h"

#include "console/console.h"

#include <strings.h>

namespace {
bool sameTag(StringTableEntry a, const char* b) {
   return strcasecmp(a ? a : "", b ? b : "") == 0;
}

DynamicSkinLayer makeLayer(const char* skinTag, const char* texture, const char* materialName) {
   DynamicSkinLayer l;
   l.textures.push_back(StringTable->insert(texture ? texture : ""));
   l.skinTag = StringTable->insert(skinTag ? skinTag : "");
   l.materialName = StringTable->insert(materialName ? materialName : "");
   return l;
}
} // namespace

bool DynamicSkinLayers::addTexture(std::vector<DynamicSkinLayer>& list, const char* skinTag, const char* texture,
                                   const char* materialName) {
   if (list.size() > MaxRecords - 1) {
      Con::errorf("AddDynamicSkinLayerTexture(): Max number of textures reached! (%d)", static_cast<S32>(list.size()));
      return false;
   }
   for (const DynamicSkinLayer& l : list)
      if (sameTag(l.skinTag, skinTag) && l.textures.size() >= MaxTexturesPerRecord) {
         Con::errorf("AddDynamicSkinLayerTexture(): the layer \"%s\" holds %u textures, the most it can send",
                     skinTag ? skinTag : "", MaxTexturesPerRecord);
         return false;
      }
   bool matched = false;
   for (DynamicSkinLayer& l : list) {
      if (!sameTag(l.skinTag, skinTag))
         continue;
      l.textures.push_back(StringTable->insert(texture ? texture : ""));
      l.materialName = StringTable->insert(materialName ? materialName : "");
      matched = true;
   }
   if (!matched)
      list.push_back(makeLayer(skinTag, texture, materialName));
   return true;
}

bool DynamicSkinLayers::reset(std::vector<DynamicSkinLayer>& list, const char* skinTag, const char* texture,
                              const char* materialName) {
   bool matched = false;
   for (DynamicSkinLayer& l : list) {
      if (!sameTag(l.skinTag, skinTag))
         continue;
      l.textures.assign(1, StringTable->insert(texture ? texture : ""));
      l.materialName = StringTable->insert(materialName ? materialName : "");
      matched = true;
   }
   if (!matched)
      list.push_back(makeLayer(skinTag, texture, materialName));
   return true;
}
