// Atlas terrain files through the reader an AtlasInstance loads them with. A table of contents
// comes back whose every stub, chunk, cell list and index stays inside its arrays (the walks
// below touch each one; the address sanitizer watches), or nothing and a reason.
#include "atlas/atlasTOC.h"
#include "collision/concretePolyList.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <set>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   std::string error;
   std::shared_ptr<AtlasTOC> toc = AtlasTOC::read(data, size, &error);
   if (!toc) {
      fuzz::check(!error.empty(), "atlasFile", "a refusal without a reason");
      return 0;
   }
   // A collider's walk: the tree depth first, each loaded leaf's cells row by row.
   std::vector<S32> stack{0};
   size_t visited = 0;
   while (!stack.empty()) {
      const AtlasChunkStub& s = toc->getStub(static_cast<U32>(stack.back()));
      stack.pop_back();
      fuzz::check(++visited <= toc->stubs.size(), "atlasFile", "a stub reached twice");
      if (!s.isLeaf()) {
         for (S32 c : s.children)
            stack.push_back(c);
         continue;
      }
      const AtlasCollisionChunk* c = toc->getChunk(s);
      if (!c)
         continue;
      std::set<U32> tris;
      for (U32 y = 0; y < c->getGridSize(); ++y)
         for (U32 x = 0; x < c->getGridSize(); ++x)
            for (const U16* e = c->getCell(x, y); *e != AtlasCollisionChunk::CellEnd; ++e) {
               fuzz::check(*e + 2u < c->indices.size(), "atlasFile", "a cell entry past the indices");
               for (U32 k = 0; k < 3; ++k)
                  fuzz::check(c->indices[*e + k] < c->positions.size(), "atlasFile", "an index past the vertices");
               tris.insert(*e / 3u);
            }
      fuzz::check(tris.size() <= c->getTriangleCount(), "atlasFile", "more triangles listed than there are");
   }
   F32 t;
   Point3F n;
   const Box3F& b = toc->bounds;
   if (toc->castRay(b.maxExtents + Point3F(1, 1, 1), b.minExtents - Point3F(1, 1, 1), &t, &n))
      fuzz::check(t >= 0.0f && t <= 1.0f, "atlasFile", "a ray hit outside its segment");
   ConcretePolyList list;
   MatrixF id;
   list.setTransform(&id, Point3F(1, 1, 1));
   toc->buildPolyList(&list, b);
   fuzz::check(list.mPolyList.size() <= toc->getTriangleCount(), "atlasFile", "a triangle given twice");
   return 0;
}
