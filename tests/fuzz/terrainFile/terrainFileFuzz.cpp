// Terrain files through the loader a TerrainBlock uses: the input is a header and a height map
// (fuzz::forEachPiece: the first piece is the header's text, the second the PNG's bytes), written
// beside each other as "t.terrain" and "t.png" and loaded. A terrain comes back within its
// limits, answering heights, rays and box queries inside its squares, or nothing and one error.
#include "collision/concretePolyList.h"
#include "terrain/terrainFile.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string gDir;

bool writeAll(const std::string& path, const uint8_t* data, size_t size) {
   FILE* f = std::fopen(path.c_str(), "wb");
   if (!f)
      return false;
   bool ok = std::fwrite(data, 1, size, f) == size;
   return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   const char* tmp = std::getenv("TMPDIR");
   gDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/terrainFileFuzz." + std::to_string(::getpid());
   if (::mkdir(gDir.c_str(), 0700) != 0 && errno != EEXIST)
      std::abort();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   int piece = 0;
   bool written = true;
   fuzz::forEachPiece(data, size, [&](const uint8_t* p, size_t n) {
      if (piece < 2)
         written = written && writeAll(gDir + (piece == 0 ? "/t.terrain" : "/t.png"), p, n);
      ++piece;
   });
   if (!written || piece < 1)
      return 0;
   std::shared_ptr<TerrainFile> t = TerrainFile::load((gDir + "/t.terrain").c_str());
   TerrainFile::purgeCache();
   std::remove((gDir + "/t.png").c_str());
   if (!t)
      return 0;
   const Box3F& b = t->getBounds();
   fuzz::check(t->getSquareSize() >= 1 && t->getSquareSize() <= TerrainFile::MaxSquareSize &&
                  t->getTriangleCount() <= 2 * TerrainFile::SquareCount * TerrainFile::SquareCount &&
                  std::isfinite(b.minExtents.z) && std::isfinite(b.maxExtents.z),
               "terrainFile", "a terrain outside its limits");
   // Every square is there to be read: heights over the grid, a ray across it, a box in it.
   const F32 s = static_cast<F32>(t->getSquareSize());
   for (U32 i = 0; i <= TerrainFile::SquareCount; i += 17) {
      F32 h;
      Point3F n;
      if (t->getHeight(Point2F(i * s + 0.5f, (255 - i) * s), &h))
         fuzz::check(std::isfinite(h) && t->getNormal(Point2F(i * s + 0.5f, (255 - i) * s), &n) && mIsFinite(n),
                     "terrainFile", "a height without a finite normal");
   }
   F32 tt;
   Point3F n;
   Point3F a(0, 0, b.maxExtents.z + 1), e(255 * s, 200 * s, b.minExtents.z - 1);
   if (t->castRay(a, e, &tt, &n))
      fuzz::check(tt >= 0.0f && tt <= 1.0f, "terrainFile", "a ray hit outside its segment");
   ConcretePolyList list;
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   t->buildPolyList(&list, Box3F(Point3F(100 * s, 100 * s, b.minExtents.z), Point3F(104 * s, 103 * s, b.maxExtents.z)));
   fuzz::check(list.mPolyList.size() <= 2 * 5 * 4, "terrainFile", "more triangles than the squares under a box");
   return 0;
}
