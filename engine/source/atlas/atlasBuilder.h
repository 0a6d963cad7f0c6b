// AtlasBuilder: makes an Atlas terrain (atlasTOC.h) from a height map: the map's squares are cut
// into leaf chunks of chunkSquares x chunkSquares squares under a quadtree of stubs deep enough to
// cover the map; each chunk's triangles split every square along the diagonal from its (x, y)
// corner to its (x + 1, y + 1) corner, as the legacy terrain does, and are listed in a grid of
// 2^(collisionDepth-1) cells a side. Leaves beyond the map's edge hold no chunk. The tool
// "atlasBuild" runs it from the command line:
//   atlasBuild hills.png hills.atlas --square-size 4 --height-scale 0.01 --chunk-squares 32
#pragma once

#include "atlas/atlasTOC.h"

class HeightMap;

struct AtlasBuildParams {
   F32 squareSize = 8.0f;      // metres between samples
   F32 heightScale = 0.03125f; // metres per height map unit
   U32 chunkSquares = 64;      // squares a side per leaf chunk, 1..MaxChunkSquares
   U32 collisionDepth = 4;     // cell grid of 2^(depth-1) a side, 1..8
};

class AtlasBuilder {
public:
   // The largest chunk whose triangles' first indices all fit below the 16-bit end marker.
   static constexpr U32 MaxChunkSquares = 104;

   // False with the reason in `error` for parameters outside their ranges or a map too small
   // (under 2 x 2) or too large for the tree.
   static bool build(const HeightMap& map, const AtlasBuildParams& params, AtlasTOC* out, std::string* error);
};
