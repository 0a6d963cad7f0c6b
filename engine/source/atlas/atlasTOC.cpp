#include "atlas/atlasTOC.h"

#include "collision/abstractPolyList.h"
#include "collision/frameAllocator.h"
#include "collision/gridWalk.h"
#include "console/console.h"
#include "scene/resourceCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

const char Magic[4] = {'T', 'A', 'T', 'L'};
constexpr size_t StubBytes = 6 * 4 + 4 + 4 * 4 + 4;
constexpr size_t ChunkHeaderBytes = 4 * 4 + 6 * 4;
// Larger files are not terrain we could hold; refused before they are read.
constexpr U64 MaxFileBytes = 1ull << 30;

// Reads little-endian values with every read checked against what is left.
struct Reader {
   const U8* p;
   size_t left;
   bool take(void* out, size_t n) {
      if (n > left)
         return false;
      std::memcpy(out, p, n);
      p += n;
      left -= n;
      return true;
   }
   bool u32(U32* v) {
      U8 b[4];
      if (!take(b, 4))
         return false;
      *v = U32(b[0]) | U32(b[1]) << 8 | U32(b[2]) << 16 | U32(b[3]) << 24;
      return true;
   }
   bool s32(S32* v) {
      U32 u;
      if (!u32(&u))
         return false;
      *v = static_cast<S32>(u);
      return true;
   }
   bool f32(F32* v) {
      U32 u;
      if (!u32(&u))
         return false;
      std::memcpy(v, &u, 4);
      return true;
   }
   bool u16(U16* v) {
      U8 b[2];
      if (!take(b, 2))
         return false;
      *v = static_cast<U16>(b[0] | b[1] << 8);
      return true;
   }
   bool point(Point3F* pt) { return f32(&pt->x) && f32(&pt->y) && f32(&pt->z); }
   bool box(Box3F* b) { return point(&b->minExtents) && point(&b->maxExtents); }
   // Whether `count` elements of `size` bytes are still there.
   bool has(U64 count, U64 size) const { return size == 0 || count <= left / size; }
};

struct Writer {
   std::vector<U8> out;
   void u32(U32 v) {
      for (S32 i = 0; i < 4; ++i)
         out.push_back(static_cast<U8>(v >> (8 * i)));
   }
   void s32(S32 v) { u32(static_cast<U32>(v)); }
   void f32(F32 v) {
      U32 u;
      std::memcpy(&u, &v, 4);
      u32(u);
   }
   void u16(U16 v) {
      out.push_back(static_cast<U8>(v));
      out.push_back(static_cast<U8>(v >> 8));
   }
   void point(const Point3F& p) {
      f32(p.x);
      f32(p.y);
      f32(p.z);
   }
   void box(const Box3F& b) {
      point(b.minExtents);
      point(b.maxExtents);
   }
};

bool goodBox(const Box3F& b) {
   return mIsFinite(b.minExtents) && mIsFinite(b.maxExtents) && b.isValidBox();
}

// Möller and Trumbore's test, both sides: t along start..start+delta.
bool rayTriangle(const Point3F& start, const Point3F& delta, const Point3F& a, const Point3F& b, const Point3F& c,
                 F32* t) {
   const Point3F e1 = b - a, e2 = c - a;
   const Point3F p = delta.cross(e2);
   const F32 det = e1.dot(p);
   if (std::fabs(det) < 1e-12f)
      return false;
   const F32 inv = 1.0f / det;
   const Point3F s = start - a;
   const F32 u = s.dot(p) * inv;
   if (u < -1e-6f || u > 1.0f + 1e-6f)
      return false;
   const Point3F q = s.cross(e1);
   const F32 v = delta.dot(q) * inv;
   if (v < -1e-6f || u + v > 1.0f + 1e-6f)
      return false;
   const F32 tt = e2.dot(q) * inv;
   if (!(tt >= 0.0f && tt <= 1.0f))
      return false;
   *t = tt;
   return true;
}

} // namespace

// ---- chunks -----------------------------------------------------------------------------------

Box3F AtlasCollisionChunk::getCellBox(U32 x, U32 y) const {
   const F32 g = static_cast<F32>(getGridSize());
   const F32 cw = bounds.len_x() / g, ch = bounds.len_y() / g;
   return Box3F(Point3F(bounds.minExtents.x + x * cw, bounds.minExtents.y + y * ch, bounds.minExtents.z),
                Point3F(bounds.minExtents.x + (x + 1) * cw, bounds.minExtents.y + (y + 1) * ch, bounds.maxExtents.z));
}

void AtlasCollisionChunk::buildCells() {
   const U32 g = getGridSize();
   std::vector<std::vector<U16>> lists(size_t(g) * g);
   const F32 cw = bounds.len_x() / g, ch = bounds.len_y() / g;
   auto cellOf = [](F32 v, F32 lo, F32 size, U32 n) {
      if (!(size > 0.0f))
         return 0u;
      F32 c = std::floor((v - lo) / size);
      return static_cast<U32>(std::clamp(c, 0.0f, F32(n - 1)));
   };
   for (U32 i = 0; i + 2 < indices.size(); i += 3) {
      Box3F tb(positions[indices[i]], positions[indices[i]]);
      tb.extend(positions[indices[i + 1]]);
      tb.extend(positions[indices[i + 2]]);
      // A triangle goes in every cell its bounds reach into (a side on a cell's edge does not reach).
      const F32 shrink = 1e-4f;
      U32 x0 = cellOf(tb.minExtents.x + shrink * cw, bounds.minExtents.x, cw, g);
      U32 x1 = cellOf(tb.maxExtents.x - shrink * cw, bounds.minExtents.x, cw, g);
      U32 y0 = cellOf(tb.minExtents.y + shrink * ch, bounds.minExtents.y, ch, g);
      U32 y1 = cellOf(tb.maxExtents.y - shrink * ch, bounds.minExtents.y, ch, g);
      for (U32 y = y0; y <= std::max(y0, y1); ++y)
         for (U32 x = x0; x <= std::max(x0, x1); ++x)
            lists[y * g + x].push_back(static_cast<U16>(i));
   }
   cellData.clear();
   cellStart.clear();
   for (const auto& l : lists) {
      cellStart.push_back(static_cast<U32>(cellData.size()));
      cellData.insert(cellData.end(), l.begin(), l.end());
      cellData.push_back(CellEnd);
   }
   computeCellHeights();
}

void AtlasCollisionChunk::computeCellHeights() {
   const U32 cells = getGridSize() * getGridSize();
   mCellMinZ.assign(cells, std::numeric_limits<F32>::infinity());
   mCellMaxZ.assign(cells, -std::numeric_limits<F32>::infinity());
   for (U32 c = 0; c < cells; ++c)
      for (const U16* e = cellData.data() + cellStart[c]; *e != CellEnd; ++e)
         for (U32 k = 0; k < 3; ++k) {
            F32 z = positions[indices[*e + k]].z;
            mCellMinZ[c] = std::min(mCellMinZ[c], z);
            mCellMaxZ[c] = std::max(mCellMaxZ[c], z);
         }
}

bool AtlasCollisionChunk::castRay(const Point3F& start, const Point3F& end, F32* tOut, Point3F* normalOut) const {
   F32 t0, t1;
   if (indices.empty() || !clipSegment(bounds, start, end, &t0, &t1))
      return false;
   const Point3F delta = end - start;
   const U32 g = getGridSize();
   const Point3F a = start + delta * t0, b = start + delta * t1;
   const Point2F cell(bounds.len_x() / g, bounds.len_y() / g);
   bool hit = false;
   F32 best = 2.0f;
   U16 bestPos = 0;
   auto testCell = [&](U32 cx, U32 cy) {
      U32 c = cy * g + cx;
      // The segment's heights over the cell cannot be found cheaply; its z range over the chunk is.
      if (mCellMinZ[c] > std::max(a.z, b.z) || mCellMaxZ[c] < std::min(a.z, b.z))
         return;
      for (const U16* e = cellData.data() + cellStart[c]; *e != CellEnd; ++e) {
         F32 t;
         if (rayTriangle(start, delta, positions[indices[*e]], positions[indices[*e + 1]], positions[indices[*e + 2]],
                         &t) &&
             (!hit || t < best)) {
            hit = true;
            best = t;
            bestPos = *e;
         }
      }
   };
   // A degenerate cell size (a chunk with no extent on x or y) has one column or row.
   if (!(cell.x > 0.0f && cell.y > 0.0f) ||
       !walkGrid(Point2F(bounds.minExtents.x, bounds.minExtents.y), cell, a, b, F32(4 * g),
                 [&](S32 cx, S32 cy, F32 tEnter) {
                    if (hit && best < t0 + (t1 - t0) * tEnter)
                       return false;
                    // The clipped segment lies in the chunk: a cell past the grid is a point on its
                    // far edge, which the last cell holds.
                    testCell(U32(std::clamp(cx, 0, S32(g) - 1)), U32(std::clamp(cy, 0, S32(g) - 1)));
                    return true;
                 })) {
      for (U32 cy = 0; cy < g; ++cy)
         for (U32 cx = 0; cx < g; ++cx)
            testCell(cx, cy);
   }
   if (!hit)
      return false;
   *tOut = best;
   const Point3F &p0 = positions[indices[bestPos]], &p1 = positions[indices[bestPos + 1]],
                 &p2 = positions[indices[bestPos + 2]];
   *normalOut = mNormalized((p1 - p0).cross(p2 - p0));
   return true;
}

U32 AtlasCollisionChunk::buildPolyList(AbstractPolyList* list, const Box3F& box) const {
   if (indices.empty() || !bounds.isOverlapped(box))
      return 0;
   const U32 g = getGridSize();
   FrameTemp<U8> seen(getTriangleCount());
   FrameTemp<U32> listIndex(positions.size());
   if (!seen.valid() || !listIndex.valid())
      return 0;
   U32 added = 0;
   for (U32 cy = 0; cy < g; ++cy)
      for (U32 cx = 0; cx < g; ++cx) {
         U32 c = cy * g + cx;
         Box3F cb = getCellBox(cx, cy);
         if (!cb.isOverlapped(box) || mCellMinZ[c] > box.maxExtents.z || mCellMaxZ[c] < box.minExtents.z)
            continue;
         for (const U16* e = cellData.data() + cellStart[c]; *e != CellEnd; ++e) {
            U32 tri = *e / 3u;
            if (seen[tri])
               continue;
            seen[tri] = 1;
            const U16* v = &indices[*e];
            const Point3F &a = positions[v[0]], &b = positions[v[1]], &d = positions[v[2]];
            Box3F tb(a, a);
            tb.extend(b);
            tb.extend(d);
            PlaneF plane;
            if (!tb.isOverlapped(box) || !plane.set(a, b, d))
               continue;
            U32 li[3];
            for (S32 k = 0; k < 3; ++k) {
               if (!listIndex[v[k]])
                  listIndex[v[k]] = list->addPoint(positions[v[k]]) + 1;
               li[k] = listIndex[v[k]] - 1;
            }
            list->begin(0, tri);
            list->vertex(li[0]);
            list->vertex(li[1]);
            list->vertex(li[2]);
            list->plane(plane);
            list->end();
            ++added;
         }
      }
   return added;
}

// ---- the table of contents --------------------------------------------------------------------

U32 AtlasTOC::getLeafCount() const {
   U32 n = 0;
   for (const AtlasChunkStub& s : stubs)
      n += s.isLeaf();
   return n;
}

U32 AtlasTOC::getTriangleCount() const {
   U32 n = 0;
   for (const AtlasCollisionChunk& c : chunks)
      n += c.getTriangleCount();
   return n;
}

bool AtlasTOC::castRay(const Point3F& start, const Point3F& end, F32* tOut, Point3F* normalOut) const {
   if (stubs.empty() || !mIsFinite(start) || !mIsFinite(end))
      return false;
   bool hit = false;
   F32 best = 2.0f;
   Point3F bestNormal;
   // Depth first, the children the segment enters first taken first.
   struct Entry {
      S32 stub;
      F32 tIn;
   };
   // At most three siblings wait on each level, plus the four children of the last.
   Entry stack[3 * MaxTreeDepth + 4];
   S32 top = 0;
   F32 t0, t1;
   if (!clipSegment(stubs[0].bounds, start, end, &t0, &t1))
      return false;
   stack[top++] = Entry{0, t0};
   while (top > 0) {
      Entry e = stack[--top];
      if (hit && e.tIn > best)
         continue;
      const AtlasChunkStub& s = stubs[static_cast<size_t>(e.stub)];
      if (s.isLeaf()) {
         F32 t;
         Point3F n;
         if (const AtlasCollisionChunk* c = getChunk(s))
            if (c->castRay(start, end, &t, &n) && (!hit || t < best)) {
               hit = true;
               best = t;
               bestNormal = n;
            }
         continue;
      }
      Entry kids[4];
      S32 count = 0;
      for (S32 child : s.children)
         if (clipSegment(stubs[static_cast<size_t>(child)].bounds, start, end, &t0, &t1))
            kids[count++] = Entry{child, t0};
      // Farthest first onto the stack, so the nearest comes off first.
      for (S32 i = 1; i < count; ++i)
         for (S32 k = i; k > 0 && kids[k].tIn > kids[k - 1].tIn; --k)
            std::swap(kids[k], kids[k - 1]);
      for (S32 i = 0; i < count; ++i)
         stack[top++] = kids[i];
   }
   if (hit) {
      *tOut = best;
      *normalOut = bestNormal;
   }
   return hit;
}

U32 AtlasTOC::buildPolyList(AbstractPolyList* list, const Box3F& box) const {
   if (stubs.empty())
      return 0;
   U32 added = 0;
   S32 stack[3 * MaxTreeDepth + 4];
   S32 top = 0;
   stack[top++] = 0;
   while (top > 0) {
      const AtlasChunkStub& s = stubs[static_cast<size_t>(stack[--top])];
      if (!s.bounds.isOverlapped(box))
         continue;
      if (s.isLeaf()) {
         if (const AtlasCollisionChunk* c = getChunk(s))
            added += c->buildPolyList(list, box);
         continue;
      }
      for (S32 i = 3; i >= 0; --i)
         stack[top++] = s.children[i];
   }
   return added;
}

// ---- the file ---------------------------------------------------------------------------------

std::shared_ptr<AtlasTOC> AtlasTOC::read(const U8* data, size_t size, std::string* error) {
   auto fail = [&](const std::string& what) {
      *error = what;
      return std::shared_ptr<AtlasTOC>();
   };
   Reader r{data, size};
   char magic[4];
   U32 version = 0, stubCount = 0, chunkCount = 0;
   auto toc = std::make_shared<AtlasTOC>();
   if (!r.take(magic, 4) || std::memcmp(magic, Magic, 4) != 0)
      return fail("not an Atlas file");
   if (!r.u32(&version) || version != Version)
      return fail("version " + std::to_string(version) + ", not 1");
   if (!r.box(&toc->bounds) || !r.u32(&toc->treeDepth) || !r.u32(&stubCount) || !r.u32(&chunkCount))
      return fail("the header is cut short");
   if (!goodBox(toc->bounds))
      return fail("the terrain's bounds are not a box");
   if (toc->treeDepth < 1 || toc->treeDepth > MaxTreeDepth)
      return fail("tree depth " + std::to_string(toc->treeDepth) + " is outside 1..12");
   if (stubCount < 1 || !r.has(stubCount, StubBytes))
      return fail("the stub count does not match the file");
   if (!r.has(chunkCount, ChunkHeaderBytes) || chunkCount > stubCount)
      return fail("the chunk count does not match the file");

   toc->stubs.resize(stubCount);
   std::vector<U8> parents(stubCount, 0), chunkUsers(chunkCount, 0);
   for (U32 i = 0; i < stubCount; ++i) {
      AtlasChunkStub& s = toc->stubs[i];
      if (!r.box(&s.bounds) || !r.u32(&s.level) || !r.s32(&s.children[0]) || !r.s32(&s.children[1]) ||
          !r.s32(&s.children[2]) || !r.s32(&s.children[3]) || !r.s32(&s.chunk))
         return fail("stub " + std::to_string(i) + " is cut short");
      const std::string which = "stub " + std::to_string(i);
      if (!goodBox(s.bounds))
         return fail(which + ": its bounds are not a box");
      if (s.level >= toc->treeDepth)
         return fail(which + ": level " + std::to_string(s.level) + " is below the tree's depth");
      S32 kids = 0;
      for (S32 c : s.children) {
         if (c == -1)
            continue;
         if (c <= S32(i) || U32(c) >= stubCount)
            return fail(which + ": child " + std::to_string(c) + " is outside the stubs after it");
         if (parents[static_cast<size_t>(c)]++)
            return fail(which + ": stub " + std::to_string(c) + " has two parents");
         ++kids;
      }
      if (kids != 0 && kids != 4)
         return fail(which + ": an inner stub has four children, not " + std::to_string(kids));
      if (s.chunk != -1) {
         if (kids)
            return fail(which + ": an inner stub holds a chunk");
         if (s.chunk < 0 || U32(s.chunk) >= chunkCount)
            return fail(which + ": chunk " + std::to_string(s.chunk) + " does not exist");
         if (chunkUsers[static_cast<size_t>(s.chunk)]++)
            return fail(which + ": chunk " + std::to_string(s.chunk) + " belongs to two stubs");
      }
   }
   if (toc->stubs[0].level != 0)
      return fail("the root stub is not at level 0");
   for (U32 i = 1; i < stubCount; ++i)
      if (!parents[i])
         return fail("stub " + std::to_string(i) + " is in no tree");
   for (const AtlasChunkStub& s : toc->stubs)
      for (S32 c : s.children)
         if (c >= 0 && toc->stubs[static_cast<size_t>(c)].level != s.level + 1)
            return fail("stub " + std::to_string(c) + " is not one level below its parent");

   toc->chunks.resize(chunkCount);
   for (U32 i = 0; i < chunkCount; ++i) {
      AtlasCollisionChunk& c = toc->chunks[i];
      const std::string which = "chunk " + std::to_string(i);
      U32 vertexCount, indexCount, cellCount;
      if (!r.u32(&c.colTreeDepth) || !r.u32(&vertexCount) || !r.u32(&indexCount) || !r.u32(&cellCount) ||
          !r.box(&c.bounds))
         return fail(which + " is cut short");
      if (c.colTreeDepth < 1 || c.colTreeDepth > AtlasCollisionChunk::MaxColTreeDepth)
         return fail(which + ": collision tree depth " + std::to_string(c.colTreeDepth) + " is outside 1..8");
      if (!goodBox(c.bounds))
         return fail(which + ": its bounds are not a box");
      if (indexCount % 3 || indexCount >= AtlasCollisionChunk::CellEnd)
         return fail(which + ": " + std::to_string(indexCount) + " indices are not whole triangles below 65535");
      const U64 cells = U64(c.getGridSize()) * c.getGridSize();
      if (vertexCount > 65536 || !r.has(vertexCount, 12) || !r.has(U64(indexCount) + cellCount, 2) ||
          U64(vertexCount) * 12 + (U64(indexCount) + cellCount) * 2 > r.left || cellCount < cells)
         return fail(which + ": its counts do not match the file");
      c.positions.resize(vertexCount);
      for (Point3F& p : c.positions)
         if (!r.point(&p) || !mIsFinite(p))
            return fail(which + ": a vertex is not a finite point");
      c.indices.resize(indexCount);
      for (U16& v : c.indices)
         if (!r.u16(&v) || v >= vertexCount)
            return fail(which + ": an index names no vertex");
      c.cellData.resize(cellCount);
      for (U16& v : c.cellData)
         r.u16(&v);
      // Each cell's list, up to its end marker; every entry a triangle's first index.
      c.cellStart.resize(static_cast<size_t>(cells));
      size_t at = 0;
      for (U64 cell = 0; cell < cells; ++cell) {
         c.cellStart[static_cast<size_t>(cell)] = static_cast<U32>(at);
         while (true) {
            if (at >= c.cellData.size())
               return fail(which + ": cell " + std::to_string(cell) + " has no end marker");
            U16 e = c.cellData[at++];
            if (e == AtlasCollisionChunk::CellEnd)
               break;
            if (e % 3 || U32(e) + 2 >= indexCount)
               return fail(which + ": cell " + std::to_string(cell) + " lists position " + std::to_string(e) +
                           ", which begins no triangle");
         }
      }
      if (at != c.cellData.size())
         return fail(which + ": cell data goes on past the last cell");
      c.computeCellHeights();
   }
   if (r.left)
      return fail("bytes after the last chunk");
   return toc;
}

std::vector<U8> AtlasTOC::write() const {
   Writer w;
   for (char m : Magic)
      w.out.push_back(static_cast<U8>(m));
   w.u32(Version);
   w.box(bounds);
   w.u32(treeDepth);
   w.u32(static_cast<U32>(stubs.size()));
   w.u32(static_cast<U32>(chunks.size()));
   for (const AtlasChunkStub& s : stubs) {
      w.box(s.bounds);
      w.u32(s.level);
      for (S32 c : s.children)
         w.s32(c);
      w.s32(s.chunk);
   }
   for (const AtlasCollisionChunk& c : chunks) {
      w.u32(c.colTreeDepth);
      w.u32(static_cast<U32>(c.positions.size()));
      w.u32(static_cast<U32>(c.indices.size()));
      w.u32(static_cast<U32>(c.cellData.size()));
      w.box(c.bounds);
      for (const Point3F& p : c.positions)
         w.point(p);
      for (U16 v : c.indices)
         w.u16(v);
      for (U16 v : c.cellData)
         w.u16(v);
   }
   return std::move(w.out);
}

bool AtlasTOC::writeFile(const std::string& path, std::string* error) const {
   std::vector<U8> bytes = write();
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   if (out)
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
   out.close();
   if (!out) {
      *error = "cannot write " + path;
      std::remove(path.c_str());
      return false;
   }
   return true;
}

namespace {
ResourceCache<AtlasTOC>& cache() {
   static ResourceCache<AtlasTOC> c;
   return c;
}
} // namespace

std::shared_ptr<AtlasTOC> AtlasTOC::load(const char* path) {
   if (std::shared_ptr<AtlasTOC> t = cache().find(path))
      return t;
   auto refuse = [&](const std::string& what) {
      Con::errorf("AtlasTOC: %s: %s", path && *path ? path : "(no file)", what.c_str());
      return std::shared_ptr<AtlasTOC>();
   };
   if (!path || !*path)
      return refuse("no Atlas file given");
   std::string bytes, error;
   if (!readResourceFile(path, MaxFileBytes, &bytes, &error))
      return refuse(error);
   std::shared_ptr<AtlasTOC> toc = read(reinterpret_cast<const U8*>(bytes.data()), bytes.size(), &error);
   if (!toc)
      return refuse(error);
   toc->mPath = path;
   cache().insert(path, toc);
   Con::printf("AtlasTOC: loaded %s: %u stubs, %u leaves, %u collision chunks, %u triangles", path,
               static_cast<U32>(toc->stubs.size()), toc->getLeafCount(), static_cast<U32>(toc->chunks.size()),
               toc->getTriangleCount());
   return toc;
}

void AtlasTOC::purgeCache() {
   cache().clear();
}
