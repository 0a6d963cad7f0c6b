// Shape files through the shape reader, as the game loads them: any text gives a shape whose
// indices all point inside it, or nothing and one console error.
#include "ts/tsShape.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

#include <string>

namespace {

// Every failure goes out under this target's name, so the checks below pass only the condition and
// the message.
void check(bool ok, const char* what) { fuzz::check(ok, "tsShape", what); }

// An index equal to the table's size is already outside: with three names, 0 to 2 pass, while -1
// and 3 fail.
bool validName(const TSShape& s, S32 i) { return i >= 0 && static_cast<size_t>(i) < s.names.size(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   // Built from pointer and length, so zero bytes inside the input reach the parser and no
   // terminator is needed.
   const std::string text(reinterpret_cast<const char*>(data), size);
   std::shared_ptr<TSShape> s = TSShape::parse(text, "fuzz.tshape");
   if (!s)
      return 0;
   const S32 nodeCount = static_cast<S32>(s->nodes.size());
   for (S32 i = 0; i < nodeCount; ++i) {
      const TSShape::Node& n = s->nodes[static_cast<size_t>(i)];
      check(validName(*s, n.nameIndex), "a node without a name");
      // Node 0 can therefore only have -1, and no chain of parents can loop.
      check(n.parentIndex >= -1 && n.parentIndex < i, "a node whose parent is not an earlier node");
      // The result is dropped: the call is there to run the lookup on a node whose parent index
      // has just been checked.
      s->getNodeWorldOffset(i);
   }
   for (size_t i = 0; i < s->objects.size(); ++i) {
      const TSShape::Object& o = s->objects[i];
      check(validName(*s, o.nameIndex), "an object without a name");
      check(o.nodeIndex >= 0 && o.nodeIndex < nodeCount, "an object on no node");
      // The signs are tested before the casts: a start of -1 with two meshes would wrap round to 1
      // in size_t and pass the sum.
      check(o.startMeshIndex >= 0 && o.numMeshes >= 0 &&
               size_t(o.startMeshIndex) + size_t(o.numMeshes) <= s->meshes.size(),
            "an object whose meshes are not the shape's");
      // The bound is inclusive, so the last call asks for one mesh past the object's own, and an
      // object with no meshes still gets one call.
      for (S32 k = 0; k <= o.numMeshes; ++k)
         s->getMesh(static_cast<S32>(i), k);
   }
   for (const TSMesh& m : s->meshes) {
      check(m.indices.size() % 3 == 0, "a mesh with a triangle cut short");
      for (U32 v : m.indices)
         check(v < m.verts.size(), "a triangle with a vertex the mesh does not have");
      // A material index of -1 is accepted, and is the only one that passes when the shape names
      // no materials.
      for (const TSMesh::Primitive& p : m.primitives)
         check(size_t(p.start) + p.numElements <= m.indices.size() && p.materialIndex >= -1 &&
                  p.materialIndex < static_cast<S32>(s->materialNames.size()),
               "a mesh part outside its mesh or with no such material");
   }
   for (size_t d = 0; d < s->details.size(); ++d) {
      const TSShape::Detail& det = s->details[d];
      check(validName(*s, det.nameIndex), "a detail without a name");
      check(det.subShapeNum >= 0 && size_t(det.subShapeNum) < s->subShapes.size(), "a detail of no subshape");
      S32 first = 0, count = 0;
      s->getDetailObjects(static_cast<S32>(d), &first, &count);
      check(first >= 0 && count >= 0 && size_t(first) + size_t(count) <= s->objects.size(),
            "a detail showing objects the shape does not have");
   }
   for (const TSShape::Sequence& q : s->sequences) {
      check(validName(*s, q.nameIndex), "a sequence without a name");
      for (const TSShape::NodeTrack& t : q.tracks) {
         check(t.nodeIndex >= 0 && t.nodeIndex < nodeCount, "a track of no node");
         Point3F translation, scale;
         QuatF rotation;
         // Half the duration is a time within the sequence. The sampled values are not examined,
         // only that sampling returns.
         s->sampleTrack(t, q.duration * 0.5f, translation, rotation, scale);
      }
   }
   return 0;
}
