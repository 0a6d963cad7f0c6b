// AtlasTOC: an Atlas terrain's geometry table of contents: a quadtree of chunk stubs over the
// terrain (each inner stub has four children, each leaf may hold one collision chunk), and the
// collision chunks: triangles by a vertex array and a 16-bit index buffer, with a grid of cells
// over the chunk that lists, for each cell, where in the index buffer the triangles that reach
// into the cell begin. Colliders walk the tree, the chunks and their cells; ray casts and box
// queries use the same structures.
//
// The file (".atlas", little-endian binary; our own, so that it can be read with bounds checked
// at every step and written by the builder in atlasBuilder.h):
//
//   header   "TATL", U32 version 1, F32 bounds[6] (min xyz, max xyz, object space),
//            U32 treeDepth (1..12), U32 stubCount, U32 chunkCount
//   stubs    stubCount x { F32 bounds[6], U32 level, S32 children[4], S32 chunk }
//            stub 0 is the root (level 0); children are stub indices, all four -1 for a leaf,
//            each greater than its parent's index, each stub the child of exactly one parent,
//            a child one level below its parent; chunk: a leaf's collision chunk or -1 (none)
//   chunks   chunkCount x { U32 colTreeDepth (1..8), U32 vertexCount, U32 indexCount,
//            U32 cellDataCount, F32 bounds[6], vertexCount x F32[3] positions,
//            indexCount x U16 indices, cellDataCount x U16 cell data }
//            indexCount is a multiple of 3 below 65535; every index names a vertex. The cell
//            grid is 2^(colTreeDepth-1) cells a side over the chunk's bounds (x, y), stored row
//            by row (y, then x); each cell is a list of index-buffer positions, each the first
//            index of a triangle (a multiple of 3), ended by 0xFFFF. A triangle may be listed in
//            several cells, and twice in one; readers take the lists as they are.
//
// A file that breaks these rules is refused whole with "AtlasTOC: <file>: <what>"; no count in
// it sizes an allocation before the bytes it promises are known to be there.
//   std::shared_ptr<AtlasTOC> toc = AtlasTOC::load("terrains/valley.atlas");
//   const AtlasChunkStub& root = toc->getStub(0);
#pragma once

#include "math/mBox.h"

#include <memory>
#include <string>
#include <vector>

class AbstractPolyList;

class AtlasCollisionChunk {
public:
   static constexpr U16 CellEnd = 0xFFFF;
   static constexpr U32 MaxColTreeDepth = 8;

   U32 colTreeDepth = 1;
   Box3F bounds;
   std::vector<Point3F> positions;
   std::vector<U16> indices;
   std::vector<U16> cellData;    // every cell's list, each ended by CellEnd
   std::vector<U32> cellStart;   // where each cell's list begins in cellData, row by row

   U32 getGridSize() const { return 1u << (colTreeDepth - 1); }
   U32 getTriangleCount() const { return static_cast<U32>(indices.size() / 3); }
   // The list of cell (x, y): index-buffer positions up to CellEnd.
   const U16* getCell(U32 x, U32 y) const { return cellData.data() + cellStart[y * getGridSize() + x]; }
   // Cell (x, y)'s extent over x and y.
   Box3F getCellBox(U32 x, U32 y) const;

   // The first triangle the segment meets (either side): t along it and the triangle's normal
   // (the side from which its corners turn counter-clockwise).
   bool castRay(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
   // The triangles of the cells under `box` whose bounds overlap it, each once; surface key =
   // the triangle's number. Returns the triangles added.
   U32 buildPolyList(AbstractPolyList* list, const Box3F& box) const;
   // Fills the cell lists from the triangles (each listed in every cell its bounds overlap);
   // what the builder and tests use.
   void buildCells();

private:
   friend class AtlasTOC;
   std::vector<F32> mCellMinZ, mCellMaxZ;   // per cell, from the triangles listed there
   void computeCellHeights();
};

struct AtlasChunkStub {
   Box3F bounds;
   U32 level = 0;
   S32 children[4] = {-1, -1, -1, -1};
   S32 chunk = -1;   // a leaf's collision chunk, or -1
   bool isLeaf() const { return children[0] < 0; }
};

class AtlasTOC {
public:
   static constexpr U32 Version = 1;
   static constexpr U32 MaxTreeDepth = 12;

   Box3F bounds;
   U32 treeDepth = 1;
   std::vector<AtlasChunkStub> stubs;
   std::vector<AtlasCollisionChunk> chunks;

   const AtlasChunkStub& getStub(U32 i) const { return stubs[i]; }
   // The leaf's loaded collision chunk, or nullptr (an inner stub, or a leaf without one).
   const AtlasCollisionChunk* getChunk(const AtlasChunkStub& stub) const {
      return stub.chunk >= 0 ? &chunks[static_cast<size_t>(stub.chunk)] : nullptr;
   }
   U32 getLeafCount() const;
   U32 getTriangleCount() const;

   // The first point where the segment (object space) meets a loaded chunk.
   bool castRay(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
   // The triangles of every loaded chunk under `box` (object space). Returns the triangles added.
   U32 buildPolyList(AbstractPolyList* list, const Box3F& box) const;

   // Reads a whole file's bytes; nullptr with the reason in `error` for anything that breaks
   // the format.
   static std::shared_ptr<AtlasTOC> read(const U8* data, size_t size, std::string* error);
   std::vector<U8> write() const;
   bool writeFile(const std::string& path, std::string* error) const;
   // Loads a file, sharing one copy per path (case does not count); nullptr and a console error
   // when missing or bad.
   static std::shared_ptr<AtlasTOC> load(const char* path);
   static void purgeCache();
   const std::string& getPath() const { return mPath; }

private:
   std::string mPath;
};
