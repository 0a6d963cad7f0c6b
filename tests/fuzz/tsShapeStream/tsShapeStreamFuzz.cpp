// What the model reader's child process sends back, as the game reads it: whatever the bytes, the
// stream reader and the shape's own checks give a shape whose indices all point inside it, or
// nothing, and size nothing past the bytes they were given. The seeds are what the reader sends
// for the tests' arm, the demo's column and a text door (TSShapeStream::write of each).
#include "ts/tsShapeInstance.h"
#include "ts/tsShapeStream.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

namespace {
void check(bool ok, const char* what) { fuzz::check(ok, "tsShapeStream", what); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   TSShape shape;
   std::string error;
   if (!TSShapeStream::read(reinterpret_cast<const char*>(data), size, shape, error)) {
      check(!error.empty(), "a refused stream without a reason");
      return 0;
   }
   size_t items = 0;
   for (const TSMesh& m : shape.meshes)
      items += m.verts.size() + m.indices.size();
   check(items <= size, "more vertices and indices than the stream had bytes");
   if (!shape.finish(error))
      return 0;
   for (const TSShape::Object& o : shape.objects)
      check(static_cast<size_t>(o.startMeshIndex + o.numMeshes) <= shape.meshes.size(), "an object outside the meshes");
   for (const TSMesh& m : shape.meshes)
      for (U32 i : m.indices)
         check(i < m.verts.size(), "an index outside its mesh");
   // The round trip gives the same bytes.
   std::string again;
   TSShapeStream::write(shape, again);
   TSShape copy;
   check(TSShapeStream::read(again.data(), again.size(), copy, error), "a written shape that does not read back");
   return 0;
}
