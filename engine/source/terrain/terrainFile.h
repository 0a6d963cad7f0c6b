// TerrainFile: the legacy terrain's ground: a 256 x 256 grid of heights, square cells of a whole
// number of metres between them, squares that have no ground (holes), and the terrain's material
// list. Read from a small text header beside a 16-bit grayscale PNG height map (the form in which
// terrain tools exchange height maps, so any of them can make one):
//
//   # comment                      blank lines and comments are skipped
//   terrain 1                      first statement: the format and its version
//   heightMap <file.png>           the heights: 256 x 256, 16-bit grayscale, beside this file
//   squareSize <metres>            whole metres between samples, 1..1024
//   heightScale <metres>           metres per height map unit, above 0 and at most 1
//                                  (optional, 0.03125: 65535 is 2048 m)
//   material <name>                the next material of the list (at most 64)
//   empty <x> <y> [<w> <h>]        the square (or w x h squares) from column x, row y has no ground
//                                  (at most 4096 of these)
//
// Terrain space has its origin at sample (0, 0): sample (x, y) stands at (x * squareSize,
// y * squareSize, height). Its 255 x 255 squares are each split into two triangles along the
// diagonal from sample (x, y) to (x + 1, y + 1), the same split everywhere the ground is asked
// about (heights, normals, rays, polygons), so everything that stands on it agrees.
// A file that breaks these rules is refused whole with "TerrainFile: <file> (<line>): <what>".
//   std::shared_ptr<TerrainFile> t = TerrainFile::load("terrains/hills.terrain");
//   F32 h; if (t->getHeight(Point2F(100, 200), &h)) ...
#pragma once

#include "math/mBox.h"
#include "math/mPlane.h"

#include <memory>
#include <string>
#include <vector>

class AbstractPolyList;
class HeightMap;

// The header's statements, as read.
struct TerrainHeader {
   std::string heightMap;   // as written (relative to the header's folder)
   S32 squareSize = 0;
   F32 heightScale = 0.03125f;
   std::vector<std::string> materials;
   struct Rect {
      S32 x, y, w, h;
   };
   std::vector<Rect> empty;

   // False with "<file> (<line>): <what>" in `error` for a header that breaks the rules.
   static bool parse(const std::string& text, const char* fileName, TerrainHeader* out, std::string* error);
};

class TerrainFile {
public:
   static constexpr U32 BlockSize = 256;               // samples a side
   static constexpr U32 SquareCount = BlockSize - 1;   // squares a side
   static constexpr S32 MaxSquareSize = 1024;
   static constexpr U32 MaxMaterials = 64;
   static constexpr U32 TreeLevels = 9;                // square level 0 .. the whole block at 8
   // Each "empty" statement marks up to 254 x 254 squares; more statements than this are no
   // terrain anyone wrote.
   static constexpr U32 MaxEmptyStatements = 4096;

   // A terrain from a header and its height map (which must be BlockSize a side); nullptr with
   // the reason in `error` otherwise.
   static std::shared_ptr<TerrainFile> create(const TerrainHeader& header, const HeightMap& map, std::string* error);
   // Loads a header file and its height map, sharing one copy per path (case does not count);
   // nullptr and a console error when missing or bad.
   static std::shared_ptr<TerrainFile> load(const char* path);
   static void purgeCache();

   const std::string& getPath() const { return mPath; }
   S32 getSquareSize() const { return mSquareSize; }
   F32 getHeightScale() const { return mHeightScale; }
   const std::vector<std::string>& getMaterials() const { return mMaterials; }
   // Metres at sample (x, y), both 0..255.
   F32 getSample(U32 x, U32 y) const { return mHeights[y * BlockSize + x]; }
   // Square (x, y), both 0..254, has no ground.
   bool isEmptySquare(U32 x, U32 y) const { return mEmpty[y * BlockSize + x] != 0; }
   U32 getEmptySquareCount() const { return mEmptyCount; }
   // Two for every square with ground.
   U32 getTriangleCount() const { return 2 * (SquareCount * SquareCount - mEmptyCount); }
   // Terrain space: the squares' extent and the heights' range.
   const Box3F& getBounds() const { return mBounds; }

   // The ground's height at a terrain-space point; false outside the squares or over an empty one.
   bool getHeight(const Point2F& pos, F32* height) const;
   // The ground's normal there (upward; unit length when `normalize`, else (-dh/dx, -dh/dy, 1)).
   bool getNormal(const Point2F& pos, Point3F* normal, bool normalize = true) const;
   // The first point where the segment start..end (terrain space) meets the ground, from above or
   // below: t along it and the upward normal.
   bool castRay(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
   // The triangles of the squares under `box` (terrain space) whose heights reach into it, with
   // their planes; surface key 2 * (y * 256 + x) + (0 for the triangle on the x side of the
   // diagonal, 1 for the other). Returns the triangles added.
   U32 buildPolyList(AbstractPolyList* list, const Box3F& box) const;

private:
   struct TreeNode {
      F32 minZ, maxZ;
      bool ground;   // some square under it has ground
   };
   TerrainFile() = default;
   void buildTree();
   // The plane heights of square (x, y)'s triangle (0: x side of the diagonal, 1: the other)
   // as h(fx, fy) = h00 + a * fx + b * fy over the square's local coordinates.
   void triangleSlopes(U32 x, U32 y, S32 tri, F32* a, F32* b) const;
   // The square under a terrain-space point and the point's place in it (0..1); false off the
   // squares or over an empty one.
   bool locate(const Point2F& pos, U32* x, U32* y, F32* fx, F32* fy) const;
   bool rayHitsSquare(U32 x, U32 y, const Point3F& start, const Point3F& delta, F32* t, Point3F* normal) const;

   std::string mPath;
   S32 mSquareSize = 8;
   F32 mHeightScale = 0.03125f;
   std::vector<std::string> mMaterials;
   std::vector<F32> mHeights;   // BlockSize * BlockSize, metres
   std::vector<U8> mEmpty;      // BlockSize * BlockSize; only squares 0..254 are used
   U32 mEmptyCount = 0;
   Box3F mBounds;
   // Level L holds (BlockSize >> L) nodes a side, each over 2^L squares a side.
   std::vector<TreeNode> mTree[TreeLevels];
};
