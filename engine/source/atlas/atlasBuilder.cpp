#include "atlas/atlasBuilder.h"

#include "terrain/heightMap.h"

#include <algorithm>
#include <cmath>

namespace {

struct Build {
   const HeightMap& map;
   const AtlasBuildParams& params;
   AtlasTOC& toc;
   U32 leafLevel;

   // The stub over leaf cells [ix, ix + 2^(leafLevel - level)) on each axis; returns its index
   // and whether anything under it has ground.
   S32 stub(U32 level, U32 ix, U32 iy, bool* content) {
      S32 index = static_cast<S32>(toc.stubs.size());
      toc.stubs.push_back(AtlasChunkStub());
      toc.stubs.back().level = level;
      const F32 area = F32(params.chunkSquares << (leafLevel - level)) * params.squareSize;
      Box3F bounds(Point3F(ix * area, iy * area, 0), Point3F(ix * area, iy * area, 0));
      *content = false;
      if (level < leafLevel) {
         for (U32 k = 0; k < 4; ++k) {
            bool childContent;
            S32 child = stub(level + 1, ix * 2 + (k & 1), iy * 2 + (k >> 1), &childContent);
            toc.stubs[static_cast<size_t>(index)].children[k] = child;
            if (!childContent)
               continue;
            const Box3F& cb = toc.stubs[static_cast<size_t>(child)].bounds;
            if (*content) {
               bounds.extend(cb.minExtents);
               bounds.extend(cb.maxExtents);
            } else {
               bounds = cb;
            }
            *content = true;
         }
      } else if (chunk(ix, iy)) {
         toc.stubs[static_cast<size_t>(index)].chunk = static_cast<S32>(toc.chunks.size() - 1);
         bounds = toc.chunks.back().bounds;
         *content = true;
      }
      toc.stubs[static_cast<size_t>(index)].bounds = bounds;
      return index;
   }

   // The chunk of leaf (ix, iy), appended; false when the leaf lies beyond the map.
   bool chunk(U32 ix, U32 iy) {
      const U32 squaresX = map.getWidth() - 1, squaresY = map.getHeight() - 1, n = params.chunkSquares;
      const U32 x0 = ix * n, y0 = iy * n;
      if (x0 >= squaresX || y0 >= squaresY)
         return false;
      const U32 nx = std::min(n, squaresX - x0), ny = std::min(n, squaresY - y0);
      AtlasCollisionChunk c;
      c.colTreeDepth = params.collisionDepth;
      for (U32 j = 0; j <= ny; ++j)
         for (U32 i = 0; i <= nx; ++i)
            c.positions.push_back(Point3F((x0 + i) * params.squareSize, (y0 + j) * params.squareSize,
                                          map.at(x0 + i, y0 + j) * params.heightScale));
      auto idx = [nx](U32 i, U32 j) { return static_cast<U16>(j * (nx + 1) + i); };
      for (U32 j = 0; j < ny; ++j)
         for (U32 i = 0; i < nx; ++i) {
            // Counter-clockwise from above: (0,0) (1,0) (1,1), then (0,0) (1,1) (0,1).
            const U16 tris[6] = {idx(i, j), idx(i + 1, j), idx(i + 1, j + 1), idx(i, j), idx(i + 1, j + 1), idx(i, j + 1)};
            c.indices.insert(c.indices.end(), tris, tris + 6);
         }
      c.bounds = Box3F(c.positions[0], c.positions[0]);
      for (const Point3F& p : c.positions)
         c.bounds.extend(p);
      c.buildCells();
      toc.chunks.push_back(std::move(c));
      return true;
   }
};

} // namespace

bool AtlasBuilder::build(const HeightMap& map, const AtlasBuildParams& params, AtlasTOC* out, std::string* error) {
   if (!(params.squareSize > 0.0f) || !std::isfinite(params.squareSize) || params.squareSize > 1.0e4f) {
      *error = "the square size must be a number above 0 and at most 10000";
      return false;
   }
   if (!(params.heightScale > 0.0f) || params.heightScale > 1.0f) {
      *error = "the height scale must be a number above 0 and at most 1";
      return false;
   }
   if (params.chunkSquares < 1 || params.chunkSquares > MaxChunkSquares) {
      *error = "chunks must be 1 to " + std::to_string(MaxChunkSquares) + " squares a side";
      return false;
   }
   if (params.collisionDepth < 1 || params.collisionDepth > AtlasCollisionChunk::MaxColTreeDepth) {
      *error = "the collision depth must be 1 to 8";
      return false;
   }
   if (map.getWidth() < 2 || map.getHeight() < 2) {
      *error = "the height map must be at least 2 x 2 samples";
      return false;
   }
   const U32 squares = std::max(map.getWidth(), map.getHeight()) - 1;
   const U32 leaves = (squares + params.chunkSquares - 1) / params.chunkSquares;
   U32 depth = 1;
   while ((1u << (depth - 1)) < leaves)
      ++depth;
   if (depth > AtlasTOC::MaxTreeDepth) {
      *error = "the map needs a tree deeper than 12 levels: use larger chunks";
      return false;
   }
   AtlasTOC toc;
   toc.treeDepth = depth;
   Build b{map, params, toc, depth - 1};
   bool content;
   b.stub(0, 0, 0, &content);
   toc.bounds = toc.stubs[0].bounds;
   *out = std::move(toc);
   return true;
}
