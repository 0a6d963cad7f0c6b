/*
 * Turns a header text and a height map into a grid of heights with holes, and answers height,
 * normal, ray and polygon queries on it. Loading goes from the cache to the header, the image,
 * create and back into the cache, so a refused file is never stored. Create fills the heights and
 * hole flags before it builds the tree of height ranges, which castRay descends from the top and
 * buildPolyList reads at its lowest level. Point and ray queries take their planes from
 * triangleSlopes, so they agree on the surface.
 */
#include "terrain/terrainFile.h"

#include "collision/abstractPolyList.h"
#include "collision/frameAllocator.h"
#include "console/console.h"
#include "scene/resourceCache.h"
#include "terrain/heightMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// A header is a few lines; anything much larger is not one.
constexpr size_t MaxHeaderBytes = 1 << 20;
constexpr size_t MaxNameLength = 255;

// Accepts a word only if strtol uses all of it, so "8m" and "1.5" fail. The limit of a million
// either way also keeps sums such as r.x + r.w in parse far from S32 overflow.
bool readWhole(const std::string& word, S32* out) {
   if (word.empty())
      return false;
   char* end = nullptr;
   long v = std::strtol(word.c_str(), &end, 10);
   if (*end || v < -1000000 || v > 1000000)
      return false;
   *out = static_cast<S32>(v);
   return true;
}

// The finite test is needed because strtod also accepts "inf" and "nan". Limits are left to the
// caller, which tests the value after narrowing: 1e-60 becomes 0 as an F32 and fails the
// heightScale test.
bool readNumber(const std::string& word, F32* out) {
   if (word.empty())
      return false;
   char* end = nullptr;
   double v = std::strtod(word.c_str(), &end);
   if (*end || !std::isfinite(v))
      return false;
   *out = static_cast<F32>(v);
   return true;
}

} // namespace

bool TerrainHeader::parse(const std::string& text, const char* fileName, TerrainHeader* out, std::string* error) {
   *out = TerrainHeader();
   std::istringstream in(text);
   std::string line;
   S32 lineNo = 0;
   bool sawVersion = false, sawMap = false, sawSquare = false;
   // Captures lineNo by reference, so a message names the line being read at the time; the checks
   // after the loop report the last line.
   auto fail = [&](const std::string& what) {
      *error = std::string(fileName) + " (" + std::to_string(lineNo) + "): " + what;
      return false;
   };
   if (text.size() > MaxHeaderBytes)
      return fail("too large for a terrain header");
   while (std::getline(in, line)) {
      ++lineNo;
      // The cut is made before the words are split, so a # inside a name also ends it: "heightMap
      // a#1.png" names the file "a".
      size_t hash = line.find('#');
      if (hash != std::string::npos)
         line.resize(hash);
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string s; words >> s;)
         w.push_back(s);
      if (w.empty())
         continue;
      const std::string& cmd = w[0];
      if (!sawVersion) {
         if (cmd != "terrain" || w.size() != 2 || w[1] != "1")
            return fail("the first statement must be \"terrain 1\"");
         sawVersion = true;
         continue;
      }
      if (cmd == "heightMap") {
         if (w.size() != 2 || sawMap)
            return fail("heightMap takes one file name, once");
         out->heightMap = w[1];
         sawMap = true;
      } else if (cmd == "squareSize") {
         // A repeated squareSize simply replaces the earlier one, unlike heightMap, which is
         // refused the second time.
         if (w.size() != 2 || !readWhole(w[1], &out->squareSize) || out->squareSize < 1 ||
             out->squareSize > TerrainFile::MaxSquareSize)
            return fail("squareSize must be a whole number of metres from 1 to " +
                        std::to_string(TerrainFile::MaxSquareSize));
         sawSquare = true;
      } else if (cmd == "heightScale") {
         if (w.size() != 2 || !readNumber(w[1], &out->heightScale) || !(out->heightScale > 0.0f) ||
             out->heightScale > 1.0f)
            return fail("heightScale must be a number above 0 and at most 1");
      } else if (cmd == "material") {
         if (w.size() != 2 || w[1].size() > MaxNameLength)
            return fail("material takes one name of at most 255 characters");
         if (out->materials.size() >= TerrainFile::MaxMaterials)
            return fail("more than " + std::to_string(TerrainFile::MaxMaterials) + " materials");
         out->materials.push_back(w[1]);
      } else if (cmd == "empty") {
         // Width and height start at 1, so "empty 10 20" marks just that square.
         Rect r{0, 0, 1, 1};
         if ((w.size() != 3 && w.size() != 5) || !readWhole(w[1], &r.x) || !readWhole(w[2], &r.y) ||
             (w.size() == 5 && (!readWhole(w[3], &r.w) || !readWhole(w[4], &r.h))))
            return fail("empty takes a square (x y) or a rectangle of squares (x y width height)");
         const S32 n = static_cast<S32>(TerrainFile::SquareCount);
         // The far side is exclusive: x 250 with width 5 ends at 255 and passes, while width 6 is
         // refused.
         if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1 || r.x + r.w > n || r.y + r.h > n)
            return fail("empty squares must lie within 0..254");
         if (out->empty.size() >= TerrainFile::MaxEmptyStatements)
            return fail("more than " + std::to_string(TerrainFile::MaxEmptyStatements) + " empty statements");
         out->empty.push_back(r);
      } else {
         return fail("unknown statement \"" + cmd + "\"");
      }
   }
   if (!sawVersion)
      return fail("the first statement must be \"terrain 1\"");
   if (!sawMap)
      return fail("no heightMap");
   if (!sawSquare)
      return fail("no squareSize");
   return true;
}

// ---- building ---------------------------------------------------------------------------------

std::shared_ptr<TerrainFile> TerrainFile::create(const TerrainHeader& header, const HeightMap& map, std::string* error) {
   if (map.getWidth() != BlockSize || map.getHeight() != BlockSize) {
      *error = "the height map is " + std::to_string(map.getWidth()) + " x " + std::to_string(map.getHeight()) +
               ", not 256 x 256";
      return nullptr;
   }
   // Create is public and can be given a header that parse never saw, so the limits are tested
   // again here. The negated comparison also refuses a NaN scale.
   if (header.squareSize < 1 || header.squareSize > MaxSquareSize || !(header.heightScale > 0.0f) ||
       header.heightScale > 1.0f || header.materials.size() > MaxMaterials) {
      *error = "a header outside its limits";
      return nullptr;
   }
   // The constructor is private, so std::make_shared could not call it.
   std::shared_ptr<TerrainFile> t(new TerrainFile());
   t->mSquareSize = header.squareSize;
   t->mHeightScale = header.heightScale;
   t->mMaterials = header.materials;
   t->mHeights.resize(BlockSize * BlockSize);
   // Heights are kept in metres from here on: a raw sample of 3200 at scale 0.03125 becomes 100.
   for (U32 i = 0; i < BlockSize * BlockSize; ++i)
      t->mHeights[i] = map.samples()[i] * header.heightScale;
   t->mEmpty.assign(BlockSize * BlockSize, 0);
   for (const TerrainHeader::Rect& r : header.empty) {
      if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1 || r.x + r.w > S32(SquareCount) || r.y + r.h > S32(SquareCount)) {
         *error = "empty squares outside 0..254";
         return nullptr;
      }
      for (S32 y = r.y; y < r.y + r.h; ++y)
         for (S32 x = r.x; x < r.x + r.w; ++x)
            t->mEmpty[y * BlockSize + x] = 1;
   }
   // Counted from the flags rather than summed from the rectangles, because these may overlap:
   // "empty 0 0 2 1" with "empty 1 0" makes two empty squares, not three. getTriangleCount depends
   // on this number.
   t->mEmptyCount = 0;
   for (U32 y = 0; y < SquareCount; ++y)
      for (U32 x = 0; x < SquareCount; ++x)
         t->mEmptyCount += t->mEmpty[y * BlockSize + x];
   // Must come last, since it reads the heights, the hole flags and the square size.
   t->buildTree();
   return t;
}

// Builds the levels from the bottom up, each node joining the height ranges of the four nodes
// below it. The result is valid only for the heights and holes present now; changing either would
// require a rebuild.
void TerrainFile::buildTree() {
   // Level 0: one node per square (the 256th column and row hold no square).
   mTree[0].assign(BlockSize * BlockSize, TreeNode{0.0f, 0.0f, false});
   // These take in the empty squares too, so the bounds cover every sample, while the ranges above
   // level 0 leave holes out.
   F32 lo = 1e30f, hi = -1e30f;
   for (U32 y = 0; y < SquareCount; ++y)
      for (U32 x = 0; x < SquareCount; ++x) {
         F32 h[4] = {getSample(x, y), getSample(x + 1, y), getSample(x, y + 1), getSample(x + 1, y + 1)};
         TreeNode& n = mTree[0][y * BlockSize + x];
         n.minZ = *std::min_element(h, h + 4);
         n.maxZ = *std::max_element(h, h + 4);
         n.ground = !isEmptySquare(x, y);
         lo = std::min(lo, n.minZ);
         hi = std::max(hi, n.maxZ);
      }
   for (U32 level = 1; level < TreeLevels; ++level) {
      U32 side = BlockSize >> level, below = side * 2;
      // The range starts inverted so the first child with ground sets both ends. A node with no
      // such child keeps it, and castRay skips that node by its ground flag before using the
      // range.
      mTree[level].assign(side * side, TreeNode{1e30f, -1e30f, false});
      for (U32 y = 0; y < side; ++y)
         for (U32 x = 0; x < side; ++x) {
            TreeNode& n = mTree[level][y * side + x];
            for (U32 k = 0; k < 4; ++k) {
               // The high bit of k picks the row and the low bit the column: node (3, 5) of level
               // 1 joins squares (6, 10), (7, 10), (6, 11) and (7, 11). The unused last row and
               // column have ground false, so their zero heights never widen a range.
               const TreeNode& c = mTree[level - 1][(y * 2 + (k >> 1)) * below + x * 2 + (k & 1)];
               if (!c.ground)
                  continue;
               n.ground = true;
               n.minZ = std::min(n.minZ, c.minZ);
               n.maxZ = std::max(n.maxZ, c.maxZ);
            }
         }
   }
   F32 extent = F32(SquareCount) * mSquareSize;
   mBounds = Box3F(Point3F(0, 0, lo), Point3F(extent, extent, hi));
}

// ---- loading ----------------------------------------------------------------------------------

namespace {
ResourceCache<TerrainFile>& cache() {
   static ResourceCache<TerrainFile> c;
   return c;
}
} // namespace

std::shared_ptr<TerrainFile> TerrainFile::load(const char* path) {
   if (std::shared_ptr<TerrainFile> t = cache().find(path))
      return t;
   // Reports the reason and returns an empty pointer. Nothing is cached on this path, so a later
   // load of the same path tries again.
   auto refuse = [&](const std::string& what) {
      Con::errorf("TerrainFile: %s", what.c_str());
      return std::shared_ptr<TerrainFile>();
   };
   if (!path || !*path)
      return refuse("no terrain file given");
   std::string text, error;
   if (!readResourceFile(path, MaxHeaderBytes, &text, &error))
      return refuse(std::string(path) + ": " + error);
   TerrainHeader header;
   if (!TerrainHeader::parse(text, path, &header, &error))
      return refuse(error);
   std::string folder = path;
   size_t slash = folder.find_last_of('/');
   // Keeps the slash, so "terrains/hills.terrain" with heightMap "hills.png" reads
   // "terrains/hills.png". A path with no slash gives an empty folder.
   folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
   HeightMap map;
   // A larger image is refused before its pixels are read.
   if (!map.readPng(folder + header.heightMap, &error, BlockSize))
      return refuse(std::string(path) + ": " + error);
   std::shared_ptr<TerrainFile> t = create(header, map, &error);
   if (!t)
      return refuse(std::string(path) + ": " + error);
   t->mPath = path;
   cache().insert(path, t);
   Con::printf("TerrainFile: loaded %s: %u x %u samples, square size %d, %u triangles, %u empty squares", path,
               BlockSize, BlockSize, t->mSquareSize, t->getTriangleCount(), t->mEmptyCount);
   return t;
}

void TerrainFile::purgeCache() {
   // A terrain still held through a shared_ptr elsewhere outlives this; a later load then makes a
   // separate copy.
   cache().clear();
}

// ---- ground queries ---------------------------------------------------------------------------

void TerrainFile::triangleSlopes(U32 x, U32 y, S32 tri, F32* a, F32* b) const {
   // With corner heights h00 10, h10 12, h01 11 and h11 16, triangle 0 has slopes 2 and 4,
   // triangle 1 has 5 and 1. Both pairs add up to h11 - h00, so the planes meet along the
   // diagonal: at (0.5, 0.5) each gives 13.
   F32 h00 = getSample(x, y), h10 = getSample(x + 1, y), h01 = getSample(x, y + 1), h11 = getSample(x + 1, y + 1);
   if (tri == 0) {
      // fx >= fy: corners (0,0), (1,0), (1,1).
      *a = h10 - h00;
      *b = h11 - h10;
   } else {
      // fy > fx: corners (0,0), (1,1), (0,1).
      *a = h11 - h01;
      *b = h01 - h00;
   }
}

bool TerrainFile::locate(const Point2F& pos, U32* x, U32* y, F32* fx, F32* fy) const {
   F32 gx = pos.x / mSquareSize, gy = pos.y / mSquareSize;
   // Written as a negated test so NaN is refused as well, and done before the casts because a
   // negative or huge float has no valid U32 value. At a square size of 8, the point (20, 4)
   // becomes square (2, 0) with fx and fy both 0.5.
   if (!(gx >= 0.0f && gy >= 0.0f && gx <= F32(SquareCount) && gy <= F32(SquareCount)))
      return false;
   // The far edge belongs to the last square.
   *x = std::min(static_cast<U32>(gx), SquareCount - 1);
   *y = std::min(static_cast<U32>(gy), SquareCount - 1);
   *fx = gx - *x;
   *fy = gy - *y;
   return !isEmptySquare(*x, *y);
}

bool TerrainFile::getHeight(const Point2F& pos, F32* height) const {
   U32 x, y;
   F32 fx, fy, a, b;
   if (!locate(pos, &x, &y, &fx, &fy))
      return false;
   // On the diagonal itself either triangle gives the same height; the tie goes to triangle 0.
   triangleSlopes(x, y, fx >= fy ? 0 : 1, &a, &b);
   *height = getSample(x, y) + a * fx + b * fy;
   return true;
}

bool TerrainFile::getNormal(const Point2F& pos, Point3F* normal, bool normalize) const {
   U32 x, y;
   F32 fx, fy, a, b;
   if (!locate(pos, &x, &y, &fx, &fy))
      return false;
   triangleSlopes(x, y, fx >= fy ? 0 : 1, &a, &b);
   // The slopes are per square, so dividing by the square size makes them per metre: a rise of 4
   // over an 8 m square gives -0.5. The fixed z of 1 keeps the normal pointing up.
   Point3F n(-a / mSquareSize, -b / mSquareSize, 1.0f);
   *normal = normalize ? mNormalized(n) : n;
   return true;
}

// Solves the segment against the planes of both triangles and keeps the nearer hit that lies
// inside its own triangle. The outputs are written only when it returns true.
bool TerrainFile::rayHitsSquare(U32 x, U32 y, const Point3F& start, const Point3F& delta, F32* t,
                                Point3F* normal) const {
   const F32 s = static_cast<F32>(mSquareSize);
   // In the square's local coordinates (fx, fy in 0..1).
   const F32 ox = start.x / s - x, oy = start.y / s - y, dx = delta.x / s, dy = delta.y / s;
   const F32 h00 = getSample(x, y);
   const F32 eps = 1e-5f;
   bool found = false;
   for (S32 tri = 0; tri < 2; ++tri) {
      F32 a, b;
      triangleSlopes(x, y, tri, &a, &b);
      // start.z + t dz = h00 + a (ox + t dx) + b (oy + t dy)
      F32 denom = delta.z - a * dx - b * dy;
      // For a fall from z 20 to z 0 over flat ground at 5, num is -15 and denom -20, so t is 0.75.
      F32 num = h00 + a * ox + b * oy - start.z;
      // The segment runs parallel to this plane, and dividing would give a huge or undefined t.
      if (std::fabs(denom) < 1e-12f)
         continue;
      F32 tt = num / denom;
      if (!(tt >= 0.0f && tt <= 1.0f) || (found && tt >= *t))
         continue;
      F32 fx = ox + tt * dx, fy = oy + tt * dy;
      // The small tolerance lets neighbouring squares, and the two triangles along the diagonal,
      // overlap slightly. Without it, rounding could let a ray slip through a shared edge.
      if (fx < -eps || fy < -eps || fx > 1 + eps || fy > 1 + eps)
         continue;
      if (tri == 0 ? fy > fx + eps : fx > fy + eps)
         continue;
      found = true;
      *t = tt;
      *normal = mNormalized(Point3F(-a / s, -b / s, 1.0f));
   }
   return found;
}

bool TerrainFile::castRay(const Point3F& start, const Point3F& end, F32* tOut, Point3F* normalOut) const {
   if (!mIsFinite(start) || !mIsFinite(end))
      return false;
   const Point3F delta = end - start;
   const F32 s = static_cast<F32>(mSquareSize);
   // Down the tree, near children first; a node whose box the segment misses, or enters after the
   // best hit so far, is passed by.
   struct Entry {
      U8 level;
      U16 x, y;
   };
   // Popping a node and pushing four adds three entries for each of the eight levels above the
   // squares, so at most 25 of the 36 places are used.
   Entry stack[4 * TreeLevels];
   S32 top = 0;
   stack[top++] = Entry{U8(TreeLevels - 1), 0, 0};
   // The column and row offset of the child the segment meets first. For a delta of (-5, 3) these
   // are 1 and 0, so below node (1, 1) the child (3, 2) is pushed last and popped first.
   const U32 fx = delta.x < 0 ? 1 : 0, fy = delta.y < 0 ? 1 : 0;
   bool hit = false;
   F32 best = 2.0f;
   Point3F bestNormal;
   while (top > 0) {
      Entry e = stack[--top];
      U32 side = BlockSize >> e.level;
      const TreeNode& n = mTree[e.level][e.y * side + e.x];
      if (!n.ground)
         continue;
      // A node's width in metres: at level 8 with 8 m squares it is 2048, which reaches one square
      // past the real ground.
      F32 span = F32(1u << e.level) * s;
      Box3F box(Point3F(e.x * span, e.y * span, n.minZ), Point3F((e.x + 1) * span, (e.y + 1) * span, n.maxZ));
      F32 tIn;
      if (!box.collideLine(start, end, &tIn, nullptr))
         continue;
      // The order of visits only saves work; this test and the comparison of t below decide the
      // nearest hit. A box entered exactly at the best t is still searched.
      if (hit && tIn > best)
         continue;
      if (e.level == 0) {
         F32 t;
         Point3F nrm;
         if (e.x < SquareCount && e.y < SquareCount && rayHitsSquare(e.x, e.y, start, delta, &t, &nrm) &&
             (!hit || t < best)) {
            hit = true;
            best = t;
            bestNormal = nrm;
         }
         // A square has no children, and going on would wrap the U8 level below zero.
         continue;
      }
      // Pushed in reverse, so the child nearest the start comes off first.
      U16 cx = U16(e.x * 2), cy = U16(e.y * 2);
      U8 level = U8(e.level - 1);
      stack[top++] = Entry{level, U16(cx + (1 - fx)), U16(cy + (1 - fy))};
      stack[top++] = Entry{level, U16(cx + fx), U16(cy + (1 - fy))};
      stack[top++] = Entry{level, U16(cx + (1 - fx)), U16(cy + fy)};
      stack[top++] = Entry{level, U16(cx + fx), U16(cy + fy)};
   }
   if (hit) {
      *tOut = best;
      *normalOut = bestNormal;
   }
   return hit;
}

// Works on whole squares first, then drops single triangles by height. Returns 0 without touching
// the list when the box misses the squares or the index table cannot be had.
U32 TerrainFile::buildPolyList(AbstractPolyList* list, const Box3F& box) const {
   const F32 s = static_cast<F32>(mSquareSize);
   F32 lx = box.minExtents.x / s, ly = box.minExtents.y / s, hx = box.maxExtents.x / s, hy = box.maxExtents.y / s;
   // The negated comparison refuses an inverted box and NaN limits before they are cast to
   // indices.
   if (!(lx <= hx && ly <= hy) || hx < 0 || hy < 0 || lx > F32(SquareCount) || ly > F32(SquareCount))
      return 0;
   U32 x0 = static_cast<U32>(std::max(0.0f, std::floor(lx))), y0 = static_cast<U32>(std::max(0.0f, std::floor(ly)));
   U32 x1 = static_cast<U32>(std::min(F32(SquareCount - 1), std::floor(hx)));
   U32 y1 = static_cast<U32>(std::min(F32(SquareCount - 1), std::floor(hy)));
   // A box that touches only the far edge starts at 255; it is brought back to the last square so
   // x0 does not pass x1.
   x0 = std::min(x0, SquareCount - 1);
   y0 = std::min(y0, SquareCount - 1);
   // Each sample is added once, when the first triangle that uses it is kept.
   const U32 w = x1 - x0 + 2;
   // One slot for each sample, which is one more than the squares on each side: 8 m squares and a
   // box from x 12 to 30 give squares 1 to 3 and samples 1 to 4.
   FrameTemp<U32> pointIndex(size_t(w) * (y1 - y0 + 2));
   if (!pointIndex.valid())
      return 0;
   auto point = [&](U32 x, U32 y) {
      U32& slot = pointIndex[(y - y0) * w + (x - x0)];
      // Slots hold the list's index plus one, because 0 means not added yet and is also a possible
      // index.
      if (!slot)
         slot = list->addPoint(Point3F(x * s, y * s, getSample(x, y))) + 1;
      return slot - 1;
   };
   U32 added = 0;
   for (U32 y = y0; y <= y1; ++y)
      for (U32 x = x0; x <= x1; ++x) {
         const TreeNode& n = mTree[0][y * BlockSize + x];
         if (!n.ground || n.maxZ < box.minExtents.z || n.minZ > box.maxExtents.z)
            continue;
         // Counter-clockwise seen from above: (0,0) (1,0) (1,1), then (0,0) (1,1) (0,1).
         static const U8 Corners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
         for (S32 tri = 0; tri < 2; ++tri) {
            // The square's range covers all four corners, so each triangle is tested again. With
            // only corner (0, 1) at 10 and the rest at 0, a box from z 5 to 8 keeps the second
            // triangle and drops the first.
            F32 zlo = 1e30f, zhi = -1e30f;
            for (const auto& c : Corners[tri]) {
               F32 h = getSample(x + c[0], y + c[1]);
               zlo = std::min(zlo, h);
               zhi = std::max(zhi, h);
            }
            if (zhi < box.minExtents.z || zlo > box.maxExtents.z)
               continue;
            U32 v[3];
            for (S32 k = 0; k < 3; ++k)
               v[k] = point(x + Corners[tri][k][0], y + Corners[tri][k][1]);
            // The key identifies the triangle uniquely in the block: square (3, 2) with tri 1
            // gives 2 * (2 * 256 + 3) + 1 = 1031.
            list->begin(0, 2 * (y * BlockSize + x) + tri);
            list->vertex(v[0]);
            list->vertex(v[1]);
            list->vertex(v[2]);
            // Through its own corners, already in the list's space: no transform of a plane.
            list->plane(v[0], v[1], v[2]);
            list->end();
            ++added;
         }
      }
   return added;
}
