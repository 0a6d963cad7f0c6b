// Model files through the model reader, as the game loads them (TSShape::import from memory):
// the first byte picks the format, the rest is the file. Any bytes give a shape whose every index
// points inside it and whose numbers are finite, or nothing and one console error; the reader's
// own crashes stay in its child process.
#include "ts/tsShapeImport.h"
#include "ts/tsShapeInstance.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "tsShapeImport", what); }

bool finite(const Point3F& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   // A reader that takes longer than this on one input is as good as stuck.
   TSShapeImport::setReaderTimeLimit(2000);
   // Without the reader program every input would only be refused: a run that proves nothing.
   static const char triangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
   if (!TSShape::import(reinterpret_cast<const U8*>(triangle), sizeof triangle - 1, "obj", "/nonexistent-fuzz-folder/t")) {
      std::fprintf(stderr, "tsShapeImport: a one-triangle model was refused (is the reader program built?)\n");
      std::abort();
   }
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   if (size < 1)
      return 0;
   static const char* const kinds[] = {"gltf", "glb", "dae", "obj"};
   const char* ext = kinds[data[0] % 4];
   // A folder that does not exist: the files a model names are not found, whatever it names.
   const U64 mark = Con::getLogMark();
   std::shared_ptr<TSShape> s = TSShape::import(data + 1, size - 1, ext, "/nonexistent-fuzz-folder/model");
   if (!s) {
      size_t errors = 0;
      for (const Con::LogEntry& e : Con::getLog(mark))
         errors += e.level == Con::Error;
      check(errors == 1, "a refused model without exactly one console error");
      return 0;
   }
   for (size_t i = 0; i < s->nodes.size(); ++i)
      check(s->nodes[i].parentIndex >= -1 && s->nodes[i].parentIndex < static_cast<S32>(i), "a node after its child");
   for (const TSShape::Object& o : s->objects)
      check(o.nodeIndex >= 0 && static_cast<size_t>(o.nodeIndex) < s->nodes.size() && o.startMeshIndex >= 0 &&
               static_cast<size_t>(o.startMeshIndex + o.numMeshes) <= s->meshes.size(),
            "an object outside the shape");
   for (const TSMesh& m : s->meshes) {
      for (U32 idx : m.indices)
         check(idx < m.verts.size(), "an index outside its mesh");
      for (const Point3F& p : m.verts)
         check(finite(p), "a vertex that is not finite");
      for (const TSMesh::Bone& b : m.bones)
         check(b.nodeIndex >= 0 && static_cast<size_t>(b.nodeIndex) < s->nodes.size(), "a bone on no node");
   }
   check(finite(s->bounds.minExtents) && finite(s->bounds.maxExtents), "bounds that are not finite");
   // Posed, drawn and hit as the game would.
   TSShapeInstance inst(s, false);
   TSThread* t = inst.addThread();
   for (size_t q = 0; q < s->sequences.size() && q < 4; ++q) {
      inst.setSequence(t, static_cast<S32>(q), 0.37f);
      std::vector<TSShapeInstance::RenderItem> items;
      inst.prepRender(items);
      TSShapeInstance::RayHit hit;
      inst.castRay(s->bounds.minExtents, s->bounds.maxExtents, inst.getCurrentDetail(), &hit);
   }
   return 0;
}
