// The text shape format (tsShape.h describes it): one statement per line, read in one pass.
#include "ts/tsShape.h"

#include "console/console.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {
// Shapes have tens of nodes and objects; this stops a runaway or hostile file early.
constexpr size_t kMaxStatements = 1u << 22;

std::string lowerCase(std::string s) {
   for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return s;
}

// Lets -1 through because parents and materials use it for "none"; callers that need a real index
// test for negatives themselves. The whole word must be a number, so "12x" fails, and the range is
// checked before narrowing to S32.
bool readInt(const std::string& word, S32& out) {
   char* end = nullptr;
   long v = std::strtol(word.c_str(), &end, 10);
   if (word.empty() || *end || v < -1 || v > 100000000)
      return false;
   out = static_cast<S32>(v);
   return true;
}

// strtod accepts "nan" and "inf", hence the finite test; the 1e30 limit keeps the cast within
// F32's range.
bool readFloat(const std::string& word, F32& out) {
   char* end = nullptr;
   double v = std::strtod(word.c_str(), &end);
   if (word.empty() || *end || !std::isfinite(v) || std::fabs(v) > 1e30)
      return false;
   out = static_cast<F32>(v);
   return true;
}

// Decides whether a reference is an index or a name. An all-digit word is always an index, so an
// item named "007" cannot be reached by that name: the word means index 7.
bool isNumber(const std::string& word) {
   char* end = nullptr;
   std::strtol(word.c_str(), &end, 10);
   return !word.empty() && !*end;
}

// A pose from words[at..]: x y z, then optionally an axis and degrees, then optionally a scale.
bool readPose(const std::vector<std::string>& w, size_t at, Point3F& t, QuatF& r, Point3F& s, bool& hasRot,
              bool& hasScale) {
   // The number of words left picks the form: 3 is a position, 7 adds axis and degrees, 10 adds
   // scale. Callers must have checked that `at` is within the words, as the subtraction is
   // unsigned. `r` and `s` are left alone when their part is absent, so the caller's defaults
   // survive.
   const size_t n = w.size() - at;
   if (n != 3 && n != 7 && n != 10)
      return false;
   if (!readFloat(w[at], t.x) || !readFloat(w[at + 1], t.y) || !readFloat(w[at + 2], t.z))
      return false;
   hasRot = n >= 7;
   hasScale = n == 10;
   if (hasRot) {
      Point3F axis;
      F32 degrees;
      if (!readFloat(w[at + 3], axis.x) || !readFloat(w[at + 4], axis.y) || !readFloat(w[at + 5], axis.z) ||
          !readFloat(w[at + 6], degrees))
         return false;
      // A zero axis gives no direction to turn about, so it is accepted only with 0 degrees.
      if (axis.len() < 1e-12f && degrees != 0.0f)
         return false;
      r = QuatF(axis, degrees * static_cast<F32>(M_PI / 180.0));
   }
   if (hasScale && (!readFloat(w[at + 7], s.x) || !readFloat(w[at + 8], s.y) || !readFloat(w[at + 9], s.z)))
      return false;
   return true;
}

// `used` tells a mesh that the file gave from a slot made only to fill a gap below a higher object
// detail; a gap ends up as an empty mesh in the shape.
struct PendingMesh {
   TSMesh mesh;
   bool used = false;
};
} // namespace

// Builds the shape statement by statement. References can only point at items already read, so
// each one is checked on the spot against the current counts. Meshes wait in objectMeshes because
// the file may give them in any object order, while the shape needs each object's meshes in one
// run. Any error reports the file and line and returns null, and the half-built shape goes with
// its last reference.
std::shared_ptr<TSShape> TSShape::parse(const std::string& text, const char* fileName) {
   auto shape = std::make_shared<TSShape>();
   std::istringstream in(text);
   std::string line;
   S32 lineNo = 0;
   bool haveHeader = false;
   size_t statements = 0;
   // meshes by object, then by object detail, gathered here and laid out once the file is read
   std::vector<std::vector<PendingMesh>> objectMeshes;
   TSMesh* current = nullptr;   // the mesh that v and t lines add to
   // The material for triangles that name none; each trimesh statement sets it.
   S32 currentMaterial = -1;
   auto fail = [&](const std::string& what) {
      Con::scriptErrorf("TSShape: %s (%d): %s", fileName, lineNo, what.c_str());
      return std::shared_ptr<TSShape>();
   };
   // An index, or the name of an earlier item of `count` items found by `find`.
   auto resolve = [&](const std::string& word, size_t count, S32 (TSShape::*find)(const char*) const) {
      // Numbers outside 0..count-1 give -1 and are not tried as names, so callers need only test
      // for a negative result.
      S32 i = -1;
      if (isNumber(word)) {
         if (!readInt(word, i) || i < 0 || static_cast<size_t>(i) >= count)
            return -1;
         return i;
      }
      return (shape.get()->*find)(word.c_str());
   };
   // Growing the list can move the object's earlier meshes, so a reference from a previous call
   // must not be kept across another call for the same object.
   auto meshSlot = [&](S32 object, S32 objectDetail) -> PendingMesh& {
      std::vector<PendingMesh>& v = objectMeshes[object];
      if (v.size() <= static_cast<size_t>(objectDetail))
         v.resize(static_cast<size_t>(objectDetail) + 1);
      return v[objectDetail];
   };

   while (std::getline(in, line)) {
      ++lineNo;
      // A '#' anywhere starts a comment, even inside a word, so no name or texture path can
      // contain one.
      size_t hash = line.find('#');
      if (hash != std::string::npos)
         line.resize(hash);
      std::istringstream words(line);
      std::vector<std::string> w;
      // The longest valid statement is a key with 14 words. Stopping at 16 bounds the work on a
      // long line yet keeps enough words for the count checks to refuse it.
      for (std::string word; words >> word && w.size() < 16;)
         w.push_back(word);
      if (w.empty())
         continue;
      const std::string kind = lowerCase(w[0]);
      if (!haveHeader) {
         if (kind != "tshape" || w.size() != 2 || w[1] != "1")
            return fail("not a shape file (the first statement must be \"tshape 1\")");
         haveHeader = true;
         continue;
      }
      // Blank lines, comment lines and the header are not counted.
      if (++statements > kMaxStatements)
         return fail("too many statements");
      // Any other statement closes the open trimesh. This also keeps `current` from outliving a
      // move of the mesh it points to, since only mesh and trimesh statements can grow the lists.
      if (kind != "v" && kind != "t")
         current = nullptr;

      if (kind == "node") {
         Node n;
         bool hasRot, hasScale;
         if (w.size() < 6 || !readInt(w[2], n.parentIndex) ||
             !readPose(w, 3, n.translation, n.rotation, n.scale, hasRot, hasScale))
            return fail("expected: node <name> <parent> <x> <y> <z> [<ax> <ay> <az> <degrees> [<sx> <sy> <sz>]]");
         // The new node is not in the list yet, so its parent must come earlier and no cycle can
         // form. The third node (index 2) may name 0, 1 or, for no parent, -1.
         if (n.parentIndex >= static_cast<S32>(shape->nodes.size()))
            return fail("parent " + w[2] + " is not an earlier node");
         if (shape->findNode(w[1].c_str()) >= 0)
            return fail("node " + w[1] + " named twice");
         if (shape->nodes.size() >= MaxNodes)
            return fail("too many nodes");
         n.nameIndex = shape->addName(w[1]);
         shape->nodes.push_back(n);
      } else if (kind == "object") {
         Object o;
         if (w.size() != 3 || !readInt(w[2], o.nodeIndex))
            return fail("expected: object <name> <node>");
         if (o.nodeIndex < 0 || o.nodeIndex >= static_cast<S32>(shape->nodes.size()))
            return fail("node " + w[2] + " does not exist");
         if (shape->findObject(w[1].c_str()) >= 0)
            return fail("object " + w[1] + " named twice");
         if (shape->objects.size() >= MaxObjects)
            return fail("too many objects");
         o.nameIndex = shape->addName(w[1]);
         shape->objects.push_back(o);
         // Keeps objectMeshes in step with the shape's objects, as meshSlot indexes it by object
         // number.
         objectMeshes.emplace_back();
      } else if (kind == "mesh") {
         S32 material;
         F32 v[6];
         bool ok = w.size() == 9 && readInt(w[2], material);
         // `ok` is tested first, so the words are touched only when the count of 9 has been
         // confirmed.
         for (int i = 0; ok && i < 6; ++i)
            ok = readFloat(w[3 + i], v[i]);
         if (!ok)
            return fail("expected: mesh <object> <material> <minX> <minY> <minZ> <maxX> <maxY> <maxZ>");
         S32 object = resolve(w[1], shape->objects.size(), &TSShape::findObject);
         if (object < 0)
            return fail("object " + w[1] + " does not exist");
         if (material >= static_cast<S32>(shape->materialNames.size()))
            return fail("material " + w[2] + " does not exist");
         Box3F box(Point3F(v[0], v[1], v[2]), Point3F(v[3], v[4], v[5]));
         if (!box.isValidBox())
            return fail("the mesh box's minimum is above its maximum");
         // A box statement names no detail and goes to object detail 0, so it collides with a
         // trimesh for the same object at the first detail.
         PendingMesh& slot = meshSlot(object, 0);
         if (slot.used)
            return fail("object " + w[1] + " has a mesh already");
         slot.mesh = TSMesh::makeBox(box, material);
         slot.used = true;
      } else if (kind == "trimesh") {
         if (w.size() != 4 || !readInt(w[3], currentMaterial))
            return fail("expected: trimesh <object> <detail> <material>");
         S32 object = resolve(w[1], shape->objects.size(), &TSShape::findObject);
         if (object < 0)
            return fail("object " + w[1] + " does not exist");
         S32 detail = resolve(w[2], shape->details.size(), &TSShape::findDetail);
         if (detail < 0)
            return fail("detail " + w[2] + " does not exist");
         if (currentMaterial >= static_cast<S32>(shape->materialNames.size()))
            return fail("material " + w[3] + " does not exist");
         // Slots below the requested one are created as well: a lone trimesh at object detail 2
         // gives the object three slots, with 0 and 1 empty.
         PendingMesh& slot = meshSlot(object, shape->details[detail].objectDetailNum);
         if (slot.used)
            return fail("object " + w[1] + " has a mesh at detail " + w[2] + " already");
         slot.used = true;
         current = &slot.mesh;
      } else if (kind == "v") {
         if (!current)
            return fail("a vertex outside a trimesh");
         Point3F p, n;
         Point2F uv;
         bool ok = (w.size() == 4 || w.size() == 7 || w.size() == 9) && readFloat(w[1], p.x) &&
                   readFloat(w[2], p.y) && readFloat(w[3], p.z);
         if (ok && w.size() >= 7)
            ok = readFloat(w[4], n.x) && readFloat(w[5], n.y) && readFloat(w[6], n.z);
         if (ok && w.size() == 9)
            ok = readFloat(w[7], uv.x) && readFloat(w[8], uv.y);
         if (!ok)
            return fail("expected: v <x> <y> <z> [<nx> <ny> <nz> [<u> <v>]]");
         if (current->verts.size() >= MaxMeshVerts)
            return fail("too many vertices in one mesh");
         // Normals are stored at unit length. A missing or near-zero one is stored as a default
         // Point3F instead of being divided by its length, and norms keeps one entry per vertex
         // either way.
         F32 nl = n.len();
         current->verts.push_back(p);
         current->norms.push_back(nl > 1e-12f ? n * (1.0f / nl) : Point3F());
         // If the third vertex is the first with coordinates, the list grows to 2 entries and then
         // takes this one, making 3. From then on the resize changes nothing, and each vertex adds
         // one entry.
         if (w.size() == 9 || !current->tverts.empty()) {
            // Once one vertex has coordinates, every vertex has them (the others get 0 0).
            current->tverts.resize(current->verts.size() - 1);
            current->tverts.push_back(uv);
         }
      } else if (kind == "t") {
         if (!current)
            return fail("a triangle outside a trimesh");
         // A fifth word overrides the material for this triangle only; currentMaterial stays as it
         // was.
         S32 idx[3];
         S32 material = currentMaterial;
         bool ok = (w.size() == 4 || w.size() == 5) && readInt(w[1], idx[0]) && readInt(w[2], idx[1]) &&
                   readInt(w[3], idx[2]) && (w.size() == 4 || readInt(w[4], material));
         if (!ok)
            return fail("expected: t <a> <b> <c> [<material>]");
         // Only vertices already read count, so a triangle must follow all three of its vertices.
         for (S32 i : idx)
            if (i < 0 || static_cast<size_t>(i) >= current->verts.size())
               return fail("vertex " + std::to_string(i) + " does not exist");
         if (material >= static_cast<S32>(shape->materialNames.size()))
            return fail("material " + std::to_string(material) + " does not exist");
         if (current->getNumTriangles() >= MaxMeshTriangles)
            return fail("too many triangles in one mesh");
         // A primitive is a run of neighbouring triangles with one material, with start and
         // numElements counted in indices. Triangles with materials 0, 0, 1, 0 make three
         // primitives: start 0 with 6 elements, start 6 with 3, and start 9 with 3. Grouping
         // triangles by material in the file therefore gives fewer draws.
         if (current->primitives.empty() || current->primitives.back().materialIndex != material)
            current->primitives.push_back({static_cast<U32>(current->indices.size()), 0, material});
         for (S32 i : idx)
            current->indices.push_back(static_cast<U32>(i));
         current->primitives.back().numElements += 3;
      } else if (kind == "material") {
         if (w.size() != 2 && w.size() != 3)
            return fail("expected: material <name> [<texture>]");
         if (shape->materialNames.size() >= MaxMaterials)
            return fail("too many materials");
         // Names and textures are parallel lists, so a material without a texture still adds an
         // empty entry. Meshes refer to materials by number, in the order of these statements.
         shape->materialNames.push_back(w[1]);
         shape->materialTextures.push_back(w.size() == 3 ? w[2] : std::string());
      } else if (kind == "detail") {
         Detail d;
         if (w.size() != 3 || !readFloat(w[2], d.size))
            return fail("expected: detail <name> <size>");
         if (shape->findDetail(w[1].c_str()) >= 0)
            return fail("detail " + w[1] + " named twice");
         if (shape->details.size() >= MaxDetails)
            return fail("too many details");
         d.nameIndex = shape->addName(w[1]);
         // Object details are numbered in file order, so the first detail statement owns slot 0 of
         // each object whatever its size is.
         d.objectDetailNum = static_cast<S32>(shape->details.size());
         shape->details.push_back(d);
      } else if (kind == "sequence") {
         Sequence s;
         // A duration of 0 is allowed; since key times must lie within the duration, such a
         // sequence can only hold keys at time 0.
         bool ok = w.size() >= 3 && w.size() <= 5 && readFloat(w[2], s.duration) && s.duration >= 0.0f;
         // The optional words may come in either order: "cyclic 2" and "2 cyclic" mean the same. A
         // word that is neither cyclic nor once must be a priority, and whatever is left out keeps
         // the Sequence default.
         for (size_t i = 3; ok && i < w.size(); ++i) {
            std::string word = lowerCase(w[i]);
            if (word == "cyclic" || word == "once")
               s.cyclic = word == "cyclic";
            else
               ok = readInt(w[i], s.priority);
         }
         if (!ok)
            return fail("expected: sequence <name> <seconds> [cyclic|once] [<priority>]");
         if (shape->findSequence(w[1].c_str()) >= 0)
            return fail("sequence " + w[1] + " named twice");
         if (shape->sequences.size() >= MaxSequences)
            return fail("too many sequences");
         s.nameIndex = shape->addName(w[1]);
         shape->sequences.push_back(s);
      } else if (kind == "key") {
         F32 time;
         Point3F t, scale(1, 1, 1);
         QuatF r;
         bool hasRot, hasScale;
         if (w.size() < 7 || !readFloat(w[3], time) || !readPose(w, 4, t, r, scale, hasRot, hasScale))
            return fail("expected: key <sequence> <node> <seconds> <x> <y> <z> [<ax> <ay> <az> <degrees> [<sx> <sy> <sz>]]");
         S32 seq = resolve(w[1], shape->sequences.size(), &TSShape::findSequence);
         if (seq < 0)
            return fail("sequence " + w[1] + " does not exist");
         S32 node = resolve(w[2], shape->nodes.size(), &TSShape::findNode);
         if (node < 0)
            return fail("node " + w[2] + " does not exist");
         Sequence& s = shape->sequences[seq];
         if (time < 0.0f || time > s.duration)
            return fail("key time " + w[3] + " is outside the sequence");
         NodeTrack* track = nullptr;
         // A sequence has one track per node, so a later key for the same node joins the existing
         // track, even when keys for other nodes came between.
         for (NodeTrack& nt : s.tracks)
            if (nt.nodeIndex == node)
               track = &nt;
         if (!track) {
            s.tracks.push_back(NodeTrack{node, {}, {}, {}});
            track = &s.tracks.back();
         }
         // Keys must come in time order, though equal times are accepted. Checking translation
         // covers all three lists, because every key adds one entry with the same time to each.
         if (!track->translation.empty() && time < track->translation.back().time)
            return fail("key time " + w[3] + " is before the node's previous key");
         if (track->translation.size() >= MaxKeysPerTrack)
            return fail("too many keys");
         // Parts that the key leaves out come from the node's default pose, not from an identity.
         // A key with only a position on a node turned 90 degrees keeps that turn.
         const Node& n = shape->nodes[node];
         track->translation.push_back({time, t});
         track->rotation.push_back({time, hasRot ? r : n.rotation});
         track->scale.push_back({time, hasScale ? scale : n.scale});
      } else {
         return fail("unknown statement \"" + w[0] + "\"");
      }
   }
   // Reached without a header when the text holds nothing but blank lines and comments.
   if (!haveHeader)
      return fail("empty shape file");

   // Each object's meshes side by side, one per object detail up to its last.
   for (size_t i = 0; i < shape->objects.size(); ++i) {
      Object& o = shape->objects[i];
      // With two meshes for the first object and one for the second, the starts are 0 and 2 and
      // the shape holds 3 meshes. An object without any gets a count of 0.
      o.startMeshIndex = static_cast<S32>(shape->meshes.size());
      o.numMeshes = static_cast<S32>(objectMeshes[i].size());
      for (PendingMesh& pm : objectMeshes[i])
         shape->meshes.push_back(std::move(pm.mesh));
   }
   // finish must come after the layout, as the meshes and each object's range do not exist in the
   // shape before it. It can still refuse the shape, and the error then carries the number of the
   // last line read.
   std::string error;
   if (!shape->finish(error))
      return fail(error);
   shape->path = fileName;
   return shape;
}
