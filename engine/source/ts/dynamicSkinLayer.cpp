/*
 * Edits ordered lists of skin layers by tag, adding a texture to the matching records or
 * restarting them with one. Both operations check the names first, then change every record whose
 * tag matches, and start a new record only when none does. A refusal is reported on the console
 * and leaves the list as it was.
 */
#include "ts/dynamicSkinLayer.h"

#include "console/console.h"

#include <cstring>
#include <strings.h>

namespace {
// A null tag counts as the empty one, matching how makeLayer stores it.
bool sameTag(const std::string& a, const char* b) {
   return strcasecmp(a.c_str(), b ? b : "") == 0;
}

// Every name of a record must reach the clients whole.
bool namesFit(const char* op, const char* skinTag, const char* texture, const char* materialName) {
   // Null names are skipped because they are stored as empty strings.
   for (const char* n : {skinTag, texture, materialName})
      if (n && std::strlen(n) > DynamicSkinLayers::MaxNameLength) {
         Con::errorf("%s(): the name \"%.32s...\" is longer than %u characters", op, n, DynamicSkinLayers::MaxNameLength);
         return false;
      }
   return true;
}

DynamicSkinLayer makeLayer(const char* skinTag, const char* texture, const char* materialName) {
   DynamicSkinLayer l;
   l.textures.emplace_back(texture ? texture : "");
   l.skinTag = skinTag ? skinTag : "";
   l.materialName = materialName ? materialName : "";
   return l;
}
} // namespace

bool DynamicSkinLayers::addTexture(std::vector<DynamicSkinLayer>& list, const char* skinTag, const char* texture,
                                   const char* materialName) {
   // Refuses from eight records on, even when the tag matches a record that has room.
   if (list.size() > MaxRecords - 1) {
      Con::errorf("AddDynamicSkinLayerTexture(): Max number of textures reached! (%d)", static_cast<S32>(list.size()));
      return false;
   }
   if (!namesFit("AddDynamicSkinLayerTexture", skinTag, texture, materialName))
      return false;
   // Done as a separate pass before any change, so one full record cannot leave its namesakes
   // already extended.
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
      l.textures.emplace_back(texture ? texture : "");
      // The latest call decides the material for the whole record; a null name clears it.
      l.materialName = materialName ? materialName : "";
      matched = true;
   }
   if (!matched)
      list.push_back(makeLayer(skinTag, texture, materialName));
   return true;
}

bool DynamicSkinLayers::reset(std::vector<DynamicSkinLayer>& list, const char* skinTag, const char* texture,
                              const char* materialName) {
   if (!namesFit("ResetDynamicSkin", skinTag, texture, materialName))
      return false;
   bool matched = false;
   for (DynamicSkinLayer& l : list) {
      if (!sameTag(l.skinTag, skinTag))
         continue;
      // Drops the earlier textures and leaves exactly one, so no texture limit needs testing here.
      l.textures.assign(1, std::string(texture ? texture : ""));
      l.materialName = materialName ? materialName : "";
      matched = true;
   }
   if (!matched) {
      // Only a new record is limited. This list may grow past the eight that addTexture accepts,
      // after which addTexture refuses it.
      if (list.size() >= MaxRecordsSent) {
         Con::errorf("ResetDynamicSkin(): the list holds %u layers, the most it can send", MaxRecordsSent);
         return false;
      }
      list.push_back(makeLayer(skinTag, texture, materialName));
   }
   return true;
}
