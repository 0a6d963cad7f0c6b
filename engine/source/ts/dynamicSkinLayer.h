// DynamicSkinLayer: one material slot (by name) to be replaced by a material that blends
// several textures; shapes and the object view control keep ordered lists of them.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// The names are the layer's own (not interned): a ghost's layers come from the server's packets,
// and texts a peer sends must not stay in the process-wide string table.
struct DynamicSkinLayer {
   std::vector<std::string> textures;   // blended in this order
   std::string materialName;            // the material to use or build
   std::string skinTag;                 // the slot it replaces (case does not count)
};

// The layer list operations shared by every owner.
namespace DynamicSkinLayers {
// More than this many records refuse further textures.
constexpr U32 MaxRecords = 8;
// A record's textures travel with a 10-bit count, so a record holds at most this many.
constexpr U32 MaxTexturesPerRecord = 1023;
// The list travels with a 10-bit record count, so reset starts no record beyond this many.
constexpr U32 MaxRecordsSent = 1023;
// Names travel as strings of at most this many characters; a longer one would arrive cut.
constexpr U32 MaxNameLength = 255;
// Appends `texture` to every record of `skinTag`, or starts a record; false (with a console
// error) when the list already holds more than 7 records, a record of the tag is full, or a
// name is longer than MaxNameLength.
bool addTexture(std::vector<DynamicSkinLayer>& list, const char* skinTag, const char* texture, const char* materialName);
// Every record of `skinTag` restarts with `texture` alone, or a record is started; false (with
// a console error) for a name longer than MaxNameLength or a new record past MaxRecordsSent.
bool reset(std::vector<DynamicSkinLayer>& list, const char* skinTag, const char* texture, const char* materialName);
} // namespace DynamicSkinLayers
