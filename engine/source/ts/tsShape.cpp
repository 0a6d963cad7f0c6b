/*
 * Loads shapes, checks them and answers lookups on them. load hands out the cached shape while
 * somebody still holds it, and otherwise reads the whole file and passes it to import or parse by
 * its extension. finish checks counts, indices and numbers, then derives triangle counts, missing
 * normals and bounds. The lookups, node transforms and key sampling lean on the order and ranges
 * that finish enforces, above all that a parent node comes before its children and that keys are
 * sorted by time.
 */
#include "ts/tsShape.h"

#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <strings.h>

namespace {
// A model file is read into memory whole before it is parsed; nothing the game ships comes near.
constexpr std::streamoff kMaxFileBytes = 256ll << 20;

// Holds weak pointers, so the cache keeps no shape alive. An expired entry stays in the map until
// its path is loaded again or purgeCache runs.
std::map<std::string, std::weak_ptr<TSShape>>& cache() {
   static std::map<std::string, std::weak_ptr<TSShape>> c;
   return c;
}

// The cast to unsigned char matters: tolower is undefined for a negative char other than EOF,
// which a non-ASCII byte can be.
std::string lowerCase(std::string s) {
   for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return s;
}

// Stricter than its name: each coordinate must also lie within MaxCoordinate either side of zero.
bool finite(const Point3F& p) {
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) <= TSShape::MaxCoordinate &&
          std::fabs(p.y) <= TSShape::MaxCoordinate && std::fabs(p.z) <= TSShape::MaxCoordinate;
}

// Names an item in an error message, for example "mesh 3".
std::string describe(const char* what, size_t index) {
   return std::string(what) + " " + std::to_string(index);
}
} // namespace

// Case does not count, and the first match wins. addName relies on this to store a name once
// whatever its case.
S32 TSShape::findName(const char* name) const {
   if (!name)
      return -1;
   for (size_t i = 0; i < names.size(); ++i)
      if (strcasecmp(names[i], name) == 0)
         return static_cast<S32>(i);
   return -1;
}

// Gives "" rather than null for a bad index, so the result can go straight into C string calls, as
// in findNumberedDetails.
const char* TSShape::getName(S32 nameIndex) const {
   return nameIndex >= 0 && static_cast<size_t>(nameIndex) < names.size() ? names[nameIndex] : "";
}

namespace {
// The first item whose name index is that of `name`.
template <class T>
S32 findNamed(const TSShape& s, const std::vector<T>& items, const char* name) {
   // The name is looked up once and items are then compared by index. An unknown name gives -1,
   // which keeps the loop from running at all.
   S32 n = s.findName(name);
   for (size_t i = 0; n >= 0 && i < items.size(); ++i)
      if (items[i].nameIndex == n)
         return static_cast<S32>(i);
   return -1;
}
} // namespace

S32 TSShape::findNode(const char* name) const {
   return findNamed(*this, nodes, name);
}

S32 TSShape::findObject(const char* name) const {
   return findNamed(*this, objects, name);
}

S32 TSShape::findDetail(const char* name) const {
   return findNamed(*this, details, name);
}

S32 TSShape::findSequence(const char* name) const {
   return findNamed(*this, sequences, name);
}

const TSMesh* TSShape::getMesh(S32 objectIndex, S32 objectDetail) const {
   if (objectIndex < 0 || static_cast<size_t>(objectIndex) >= objects.size())
      return nullptr;
   const Object& o = objects[objectIndex];
   if (objectDetail < 0 || objectDetail >= o.numMeshes)
      return nullptr;
   // An object's meshes lie next to each other, one per object detail: with startMeshIndex 4,
   // detail 2 is meshes[6]. The pointer goes into the vector, so it holds only while meshes is not
   // resized. An empty mesh is reported as none.
   const TSMesh& m = meshes[static_cast<size_t>(o.startMeshIndex + objectDetail)];
   return m.isEmpty() ? nullptr : &m;
}

S32 TSShape::getObjectDetail(S32 detail) const {
   // A detail out of range falls back to object detail 0, the first mesh of each object.
   if (detail >= 0 && static_cast<size_t>(detail) < details.size())
      return details[detail].objectDetailNum;
   return 0;
}

void TSShape::getDetailObjects(S32 detail, S32* first, S32* count) const {
   *first = 0;
   *count = static_cast<S32>(objects.size());
   // The outputs already cover all objects, which is the answer for a detail or subshape out of
   // range.
   if (detail < 0 || static_cast<size_t>(detail) >= details.size())
      return;
   S32 ss = details[detail].subShapeNum;
   if (ss >= 0 && static_cast<size_t>(ss) < subShapes.size()) {
      *first = subShapes[ss].firstObject;
      *count = subShapes[ss].numObjects;
   }
}

S32 TSShape::findMostDetailed() const {
   S32 best = -1;
   // Details of negative size are passed over, and the first of equal sizes wins. With none left
   // the result is 0, even when there are no details, so the caller must still check the index.
   for (size_t i = 0; i < details.size(); ++i)
      if (details[i].size >= 0.0f && (best < 0 || details[i].size > details[best].size))
         best = static_cast<S32>(i);
   return best < 0 ? 0 : best;
}

// Finds details named as the prefix plus a number, ordered by that number and not as text: for
// "col", "col2" comes before "Col10", while "col" and "col2b" are left out. Equal numbers keep
// their detail order.
std::vector<S32> TSShape::findNumberedDetails(const char* prefix) const {
   std::vector<std::pair<long, S32>> found;
   const size_t len = std::strlen(prefix);
   for (size_t i = 0; i < details.size(); ++i) {
      const char* name = getName(details[i].nameIndex);
      // The prefix test must come first: only after it matches is name[len] sure to be within the
      // string. The digit test keeps out the sign or spaces that strtol would accept.
      if (strncasecmp(name, prefix, len) != 0 || !std::isdigit(static_cast<unsigned char>(name[len])))
         continue;
      char* end = nullptr;
      long n = std::strtol(name + len, &end, 10);
      if (*end == '\0')
         found.push_back({n, static_cast<S32>(i)});
   }
   std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
   std::vector<S32> out;
   for (const auto& f : found)
      out.push_back(f.second);
   return out;
}

MatrixF TSShape::getNodeDefaultTransform(S32 nodeIndex) const {
   const Node& n = nodes[nodeIndex];
   // finish builds its sampled poses by the same steps in the same order; change both together, or
   // an animated node will not agree with its default pose.
   MatrixF m = n.rotation.toMatrix();
   m.scale(n.scale);
   m.setPosition(n.translation);
   return m;
}

void TSShape::computeDefaultNodeTransforms(std::vector<MatrixF>& out) const {
   out.resize(nodes.size());
   for (size_t i = 0; i < nodes.size(); ++i) {
      MatrixF local = getNodeDefaultTransform(static_cast<S32>(i));
      S32 p = nodes[i].parentIndex;
      // One forward pass is enough because a parent has a lower index than its child, so out[p] is
      // already in shape space.
      out[i] = p >= 0 ? out[p] * local : local;
   }
}

Point3F TSShape::getNodeWorldOffset(S32 nodeIndex) const {
   if (nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= nodes.size())
      return Point3F();
   MatrixF m = getNodeDefaultTransform(nodeIndex);
   // Climbs to the root, putting each parent on the left. It ends because every parent index is
   // lower than the last.
   for (S32 p = nodes[nodeIndex].parentIndex; p >= 0; p = nodes[p].parentIndex)
      m = getNodeDefaultTransform(p) * m;
   return m.getPosition();
}

U32 TSShape::getTriangleCount(S32 detail) const {
   S32 first, count;
   getDetailObjects(detail, &first, &count);
   const S32 od = getObjectDetail(detail);
   U32 n = 0;
   // Counts what would be drawn at this detail; getMesh gives null for objects without a mesh
   // there, and they add nothing.
   for (S32 i = first; i < first + count; ++i)
      if (const TSMesh* m = getMesh(i, od))
         n += m->getNumTriangles();
   return n;
}

namespace {
// The value of a track at a time. Keys must be in time order. A time before the first key or after
// the last holds that key's value, and a track without keys gives the fallback.
template <class T, class Blend>
T sampleKeys(const std::vector<TSShape::Key<T>>& keys, F32 time, const T& fallback, Blend blend) {
   if (keys.empty())
      return fallback;
   if (time <= keys.front().time)
      return keys.front().value;
   if (time >= keys.back().time)
      return keys.back().value;
   // Finds the first key later than time; the returns above make sure it exists and has one before
   // it. With keys at 0, 1 and 3 and a time of 1.5, the neighbours are 1 and 3 and f is 0.25.
   auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](F32 t, const TSShape::Key<T>& k) { return t < k.time; });
   auto before = after - 1;
   F32 span = after->time - before->time;
   F32 f = span > 0.0f ? (time - before->time) / span : 0.0f;
   return blend(before->value, after->value, f);
}

Point3F lerp(const Point3F& a, const Point3F& b, F32 f) {
   return a + (b - a) * f;
}

// The pose bounds look at each sequence this many times along it; enough for the box to hold
// what the animation reaches, few enough that a file full of sequences loads quickly.
constexpr U32 kBoundsSamplesPerSequence = 16;
// A cap over all sequences together. At 17 poses each it covers 240 whole sequences, and later
// ones do not widen the bounds.
constexpr U32 kMaxBoundsSamples = 4096;
} // namespace

// Each channel without keys keeps the node's default, so a track may animate rotation alone. The
// results are relative to the node's parent. track.nodeIndex is not checked here.
void TSShape::sampleTrack(const NodeTrack& track, F32 time, Point3F& t, QuatF& r, Point3F& s) const {
   const Node& n = nodes[track.nodeIndex];
   t = sampleKeys(track.translation, time, n.translation, lerp);
   r = sampleKeys(track.rotation, time, n.rotation, QuatF::slerp);
   s = sampleKeys(track.scale, time, n.scale, lerp);
}

// Returns the index of an existing name when there is one, so items of the same name share an
// index, which findNamed depends on. names holds only the pointer that StringTable returns.
S32 TSShape::addName(const std::string& name) {
   S32 found = findName(name.c_str());
   if (found >= 0)
      return found;
   names.push_back(StringTable->insert(name.c_str()));
   return static_cast<S32>(names.size() - 1);
}

// The order of the checks matters: nodes come before the bones and objects that point at them,
// meshes before objects, and objects and subshapes before the triangle counts that walk them. On
// failure the shape may be partly changed, with some rotations or weights already normalised, so
// it should be dropped.
bool TSShape::finish(std::string& error) {
   auto fail = [&](const std::string& what) {
      error = what;
      return false;
   };
   if (nodes.size() > MaxNodes || objects.size() > MaxObjects || details.size() > MaxDetails ||
       sequences.size() > MaxSequences || materialNames.size() > MaxMaterials)
      return fail("too many nodes, objects, details, sequences or materials");
   // Makes one entry per material, with "" for those the file gave no texture.
   materialTextures.resize(materialNames.size());

   for (size_t i = 0; i < nodes.size(); ++i) {
      Node& n = nodes[i];
      // Requiring an earlier parent rules out cycles and lets transforms be built in one pass; -1
      // marks a root.
      if (n.parentIndex < -1 || n.parentIndex >= static_cast<S32>(i))
         return fail(describe("node", i) + " has a parent that is not an earlier node");
      if (n.nameIndex < 0 || static_cast<size_t>(n.nameIndex) >= names.size())
         return fail(describe("node", i) + " has no name");
      // The dot product with itself tests all the rotation's components at once, since one NaN or
      // infinity spoils the sum.
      if (!finite(n.translation) || !finite(n.scale) || !std::isfinite(n.rotation.dot(n.rotation)))
         return fail(describe("node", i) + " has a number that is not finite or too large");
      n.rotation.normalize();
   }

   U32 totalTriangles = 0;
   for (size_t i = 0; i < meshes.size(); ++i) {
      TSMesh& m = meshes[i];
      if (m.verts.size() > MaxMeshVerts || m.indices.size() / 3 > MaxMeshTriangles)
         return fail(describe("mesh", i) + " is too large");
      if (m.indices.size() % 3 != 0)
         return fail(describe("mesh", i) + " has an index count that is not a multiple of 3");
      if (m.norms.size() != m.verts.size() || (!m.tverts.empty() && m.tverts.size() != m.verts.size()))
         return fail(describe("mesh", i) + " has normals or texture coordinates that do not match its vertices");
      for (const Point3F& p : m.verts)
         if (!finite(p))
            return fail(describe("mesh", i) + " has a vertex that is not finite or too far out");
      for (const Point3F& p : m.norms)
         if (!finite(p))
            return fail(describe("mesh", i) + " has a normal that is not finite");
      for (const Point2F& p : m.tverts)
         if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return fail(describe("mesh", i) + " has a texture coordinate that is not finite");
      for (U32 idx : m.indices)
         if (idx >= m.verts.size())
            return fail(describe("mesh", i) + " has an index outside its vertices");
      // start is tested first so that the unsigned subtraction cannot wrap. With 12 indices, a
      // start of 9 leaves room for 3, so 6 elements are refused.
      for (const TSMesh::Primitive& p : m.primitives)
         if (p.start > m.indices.size() || p.numElements > m.indices.size() - p.start || p.numElements % 3 != 0 ||
             p.materialIndex < -1 || p.materialIndex >= static_cast<S32>(materialNames.size()))
            return fail(describe("mesh", i) + " has a primitive outside its indices or materials");
      if (m.isSkinned()) {
         if (m.bones.size() > TSMesh::MaxBones || m.boneIndex.size() != m.verts.size() ||
             m.boneWeight.size() != m.verts.size())
            return fail(describe("mesh", i) + " has a skin that does not match its vertices");
         for (const TSMesh::Bone& b : m.bones) {
            if (b.nodeIndex < 0 || static_cast<size_t>(b.nodeIndex) >= nodes.size())
               return fail(describe("mesh", i) + " is bound to a node that does not exist");
            for (F32 v : b.inverseBind.m)
               if (!std::isfinite(v))
                  return fail(describe("mesh", i) + " has a bone matrix that is not finite");
         }
         for (size_t v = 0; v < m.verts.size(); ++v) {
            // Weights of 2, 1, 1 and 0 sum to 4 and become 0.5, 0.25, 0.25 and 0.
            F32 sum = 0.0f;
            for (U32 k = 0; k < TSMesh::MaxInfluences; ++k) {
               // All four bone indices must be in range, even those whose weight is zero.
               if (m.boneIndex[v][k] >= m.bones.size() || !std::isfinite(m.boneWeight[v][k]) || m.boneWeight[v][k] < 0.0f)
                  return fail(describe("mesh", i) + " has a vertex weight outside its bones");
               sum += m.boneWeight[v][k];
            }
            // Weights that do not add up to one are scaled to; a vertex no bone moves follows
            // the first.
            for (U32 k = 0; k < TSMesh::MaxInfluences; ++k)
               m.boneWeight[v][k] = sum > 0.0f ? m.boneWeight[v][k] / sum : (k == 0 ? 1.0f : 0.0f);
            // sum is still the total from before scaling. Bone 0 is there to follow, since a
            // skinned mesh has at least one.
            if (!(sum > 0.0f))
               m.boneIndex[v][0] = 0;
         }
      }
      totalTriangles += m.getNumTriangles();
      if (totalTriangles > MaxTotalTriangles)
         return fail("too many triangles");
      // Has to wait for the index check above, because it looks up vertices by index.
      m.computeMissingNormals();
      m.computeBounds();
   }

   for (size_t i = 0; i < objects.size(); ++i) {
      const Object& o = objects[i];
      if (o.nodeIndex < 0 || static_cast<size_t>(o.nodeIndex) >= nodes.size())
         return fail(describe("object", i) + " is on a node that does not exist");
      if (o.startMeshIndex < 0 || o.numMeshes < 0 ||
          static_cast<size_t>(o.startMeshIndex) + static_cast<size_t>(o.numMeshes) > meshes.size())
         return fail(describe("object", i) + " has meshes that do not exist");
   }

   // A shape without subshapes gets one that spans everything, so details can name subshape 0.
   if (subShapes.empty())
      subShapes.push_back({0, static_cast<S32>(nodes.size()), 0, static_cast<S32>(objects.size())});
   for (size_t i = 0; i < subShapes.size(); ++i) {
      const SubShape& s = subShapes[i];
      // Sums in size_t: two counts near the top of S32 would overflow as S32.
      if (s.firstNode < 0 || s.numNodes < 0 ||
          static_cast<size_t>(s.firstNode) + static_cast<size_t>(s.numNodes) > nodes.size() || s.firstObject < 0 ||
          s.numObjects < 0 || static_cast<size_t>(s.firstObject) + static_cast<size_t>(s.numObjects) > objects.size())
         return fail(describe("subshape", i) + " reaches past the nodes or objects");
   }
   for (size_t i = 0; i < details.size(); ++i) {
      Detail& d = details[i];
      if (d.subShapeNum < 0 || static_cast<size_t>(d.subShapeNum) >= subShapes.size() || d.objectDetailNum < 0 ||
          !std::isfinite(d.size))
         return fail(describe("detail", i) + " names a subshape or object detail that does not exist");
      // Safe to index only now that object mesh ranges and subshapes have been checked.
      d.polyCount = getTriangleCount(static_cast<S32>(i));
   }

   size_t totalKeys = 0;
   for (size_t i = 0; i < sequences.size(); ++i) {
      const Sequence& s = sequences[i];
      if (!std::isfinite(s.duration) || s.duration < 0.0f)
         return fail(describe("sequence", i) + " has a length that is not a finite positive number");
      for (const NodeTrack& t : s.tracks) {
         if (t.nodeIndex < 0 || static_cast<size_t>(t.nodeIndex) >= nodes.size())
            return fail(describe("sequence", i) + " animates a node that does not exist");
         if (t.translation.size() > MaxKeysPerTrack || t.rotation.size() > MaxKeysPerTrack ||
             t.scale.size() > MaxKeysPerTrack)
            return fail(describe("sequence", i) + " has too many keys");
         totalKeys += t.translation.size() + t.rotation.size() + t.scale.size();
         if (totalKeys > MaxTotalKeys)
            return fail("too many animation keys");
         // Times must start at 0 or later and never go back, though equal times pass. The small
         // allowance at the end absorbs rounding, and sampleKeys needs the order for its search.
         auto timesOk = [&](const auto& keys) {
            F32 last = 0.0f;
            for (const auto& k : keys) {
               if (!std::isfinite(k.time) || k.time < last || k.time > s.duration + 1e-4f)
                  return false;
               last = k.time;
            }
            return true;
         };
         if (!timesOk(t.translation) || !timesOk(t.rotation) || !timesOk(t.scale))
            return fail(describe("sequence", i) + " has keys out of order or outside its length");
         for (const auto& k : t.translation)
            if (!finite(k.value))
               return fail(describe("sequence", i) + " has a key that is not finite or too large");
         for (const auto& k : t.scale)
            if (!finite(k.value))
               return fail(describe("sequence", i) + " has a key that is not finite or too large");
         for (const auto& k : t.rotation)
            if (!std::isfinite(k.value.dot(k.value)))
               return fail(describe("sequence", i) + " has a key that is not finite or too large");
      }
   }
   // The keys are brought to unit length before the sampling below blends them with slerp.
   for (Sequence& s : sequences)
      for (NodeTrack& t : s.tracks)
         for (auto& k : t.rotation)
            k.value.normalize();

   // Bounds of every mesh placed by the default pose and by each sequence along its length, box
   // by box, so queries that test the box first still find an animated part.
   std::vector<MatrixF> world;
   computeDefaultNodeTransforms(world);
   bool any = false;
   std::vector<Point3F> skinned;
   // Widens bounds by every mesh of every object under one pose, whatever its detail. pose must
   // hold finished shape-space transforms, one per node.
   auto addPose = [&](const std::vector<MatrixF>& pose) {
      for (const Object& o : objects)
         for (S32 k = 0; k < o.numMeshes; ++k) {
            const TSMesh& m = meshes[static_cast<size_t>(o.startMeshIndex + k)];
            if (m.verts.empty())
               continue;
            Box3F placed;
            // A skinned mesh is measured vertex by vertex, already in shape space, so its object's
            // node is not applied. A rigid one only needs its box moved by that node.
            if (m.isSkinned()) {
               m.skin(pose, skinned, nullptr);
               placed = Box3F(skinned[0], skinned[0]);
               for (const Point3F& p : skinned)
                  placed.extend(p);
            } else {
               placed = m.bounds.transformed(pose[o.nodeIndex]);
            }
            // The first box replaces bounds instead of extending it, so whatever bounds held
            // before does not stretch the result.
            if (!any)
               bounds = placed;
            else {
               bounds.extend(placed.minExtents);
               bounds.extend(placed.maxExtents);
            }
            any = true;
         }
   };
   addPose(world);
   U32 samples = 0;
   for (const Sequence& seq : sequences) {
      if (seq.tracks.empty())
         continue;
      // k runs from 0 to 16, both ends included: a sequence of length 2 is sampled at 0, 0.125 and
      // so on up to 2.
      for (U32 k = 0; k <= kBoundsSamplesPerSequence && samples < kMaxBoundsSamples; ++k, ++samples) {
         const F32 time = seq.duration * static_cast<F32>(k) / kBoundsSamplesPerSequence;
         // Starts from the default pose so that nodes without a track stay in place; a track then
         // replaces its node's whole local transform.
         std::vector<MatrixF> pose(nodes.size());
         for (size_t i = 0; i < nodes.size(); ++i)
            pose[i] = getNodeDefaultTransform(static_cast<S32>(i));
         for (const NodeTrack& t : seq.tracks) {
            Point3F tr, sc;
            QuatF r;
            sampleTrack(t, time, tr, r, sc);
            MatrixF local = r.toMatrix();
            local.scale(sc);
            local.setPosition(tr);
            pose[t.nodeIndex] = local;
         }
         // Turns local transforms into shape space in place. Going upward in index means the
         // parent's entry is already converted when its child reads it.
         for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].parentIndex >= 0)
               pose[i] = pose[nodes[i].parentIndex] * pose[i];
         addPose(pose);
      }
   }
   // No mesh has a vertex, so there was nothing to measure.
   if (!any)
      bounds = Box3F();
   center = bounds.getCenter();
   // Half the box's diagonal, so the sphere holds the whole box: a box of 2 by 4 by 4 gives a
   // radius of 3.
   radius = (bounds.maxExtents - center).len();
   return true;
}

// Decides in load between import and parse. The extension comes without its dot, and its case does
// not count.
bool TSShape::isImportExtension(const char* extension) {
   if (!extension)
      return false;
   static const char* const kinds[] = {"gltf", "glb", "dae", "obj"};
   for (const char* k : kinds)
      if (strcasecmp(extension, k) == 0)
         return true;
   return false;
}

// Returns null on failure. Failures are not cached, so the next call for the same path tries
// again.
std::shared_ptr<TSShape> TSShape::load(const char* path) {
   if (!path || !*path) {
      Con::scriptErrorf("TSShape: no shape file named");
      return nullptr;
   }
   std::string key = lowerCase(path);
   auto it = cache().find(key);
   // lock gives null once the last holder has let go; the file is then read again and the entry
   // overwritten.
   if (it != cache().end())
      if (auto live = it->second.lock())
         return live;
   std::ifstream f(path, std::ios::binary);
   if (!f) {
      Con::scriptErrorf("TSShape: cannot open \"%s\"", path);
      return nullptr;
   }
   f.seekg(0, std::ios::end);
   std::streamoff size = f.tellg();
   f.seekg(0, std::ios::beg);
   // Tested before the buffer is allocated, so an oversized file costs no memory.
   if (size < 0 || size > kMaxFileBytes) {
      Con::scriptErrorf("TSShape: %s: the file is larger than %lld bytes", path, static_cast<long long>(kMaxFileBytes));
      return nullptr;
   }
   std::string bytes(static_cast<size_t>(size), '\0');
   // An empty file skips the read and goes on to import or parse as zero bytes.
   if (size > 0 && !f.read(bytes.data(), size)) {
      Con::scriptErrorf("TSShape: %s: cannot read the file", path);
      return nullptr;
   }

   std::string p(path);
   size_t slash = p.find_last_of('/');
   size_t dot = p.find_last_of('.');
   // The dot counts only after the last slash; otherwise "models.v2/tree" would give "v2/tree" as
   // its extension.
   std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(dot + 1) : "";
   std::shared_ptr<TSShape> shape =
      isImportExtension(ext.c_str()) ? import(bytes.data(), bytes.size(), ext.c_str(), path) : parse(bytes, path);
   if (!shape)
      return nullptr;
   // Keeps the trailing slash, so "a/b/tree.obj" gives "a/b/" and a bare file name gives "".
   shape->folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
   cache()[key] = shape;
   return shape;
}

// Shapes in use stay alive with their holders, but the next load of a path reads the file again
// and makes a separate shape.
void TSShape::purgeCache() {
   cache().clear();
}
