// TSShape: a model as the game uses it, shared by every object that shows it.
//
//   nodes      a hierarchy of named points with a default translation, rotation and scale each
//              (parents always come before their children); "mount0".."mount31" are where other
//              shapes mount, "eye" where a camera sits
//   objects    named meshes hung on nodes; an object has one mesh per object detail number
//              (meshes[startMeshIndex + k] for k < numMeshes; an empty mesh: nothing there); a
//              skinned mesh (from a model file) follows its bones instead of its node
//   details    detail levels by pixel size; each names a subshape and the object detail number
//              its objects show. A negative size marks a detail that is never drawn: the
//              "Collision-N" details that collision walks and the "LOS-N" ones rays use
//   subShapes  ranges of nodes and objects that details draw (model files make one)
//   sequences  animations: per animated node, keys of translation, rotation and scale in time
//   materials  the slot names that materials map to and skins rename, with the texture file a
//              model gave for the slot (empty when none)
//
// Shapes come from two sources: the formats modelling tools write, glTF 2.0, COLLADA and
// Wavefront OBJ, read through Assimp (tsShapeImport.h tells how a model's nodes, meshes and
// animations become these), and a small text format of our own for fixtures and tiny shapes:
//
//   # comment                                    (blank lines and comments are skipped)
//   tshape 1                                     first statement: the format and its version
//   node <name> <parent> <x> <y> <z> [<ax> <ay> <az> <degrees> [<sx> <sy> <sz>]]
//                                                parent: a node index or -1; the default pose
//                                                relative to it (a turn about an axis, a scale)
//   material <name> [<texture>]                  the next material slot
//   object <name> <node>                         a named mesh object on a node
//   detail <name> <size>                         the next detail level; detail k shows object
//                                                detail k; a negative size is never drawn
//   mesh <object> <material> <minX> <minY> <minZ> <maxX> <maxY> <maxZ>
//                                                a box in node space at object detail 0
//   trimesh <object> <detail> <material>         starts a triangle mesh of the object at that
//                                                detail; the v and t lines after it are its own
//   v <x> <y> <z> [<nx> <ny> <nz> [<u> <v>]]     a vertex (no normal: one from its faces)
//   t <a> <b> <c> [<material>]                   a triangle by vertex indices, counter-clockwise
//                                                seen from its front
//   sequence <name> <seconds> [cyclic|once] [<priority>]
//   key <sequence> <node> <seconds> <x> <y> <z> [<ax> <ay> <az> <degrees> [<sx> <sy> <sz>]]
//                                                the node's pose at that time (keys in order)
//
// Names are single words. <object>, <node>, <detail> and <sequence> are an index or a name, and
// refer to statements made earlier in the file; <material> is a slot index or -1.
//
// A file that cannot be read is refused whole with a console error "TSShape: <file> ...: <what>"
// (for the text format with its line) and gives nullptr.
//   std::shared_ptr<TSShape> s = TSShape::load("shapes/crate.gltf");
//   S32 mount = s->findNode("mount0");
#pragma once

#include "gfx/gfx3D.h"

#include "core/stringTable.h"
#include "math/mBox.h"
#include "math/mQuat.h"
#include "ts/tsMesh.h"

#include <memory>
#include <string>
#include <vector>

class TSShape {
public:
   // Limits of what one shape may hold; a file asking for more is refused before anything is
   // allocated for it.
   static constexpr U32 MaxNodes = 4096;
   static constexpr U32 MaxObjects = 4096;
   static constexpr U32 MaxDetails = 64;
   static constexpr U32 MaxSequences = 1024;
   static constexpr U32 MaxMaterials = 1024;
   static constexpr U32 MaxMeshVerts = 1u << 20;          // per mesh
   static constexpr U32 MaxMeshTriangles = 1u << 21;      // per mesh
   static constexpr U32 MaxTotalTriangles = 1u << 23;     // the whole shape
   static constexpr U32 MaxKeysPerTrack = 1u << 16;
   static constexpr U32 MaxTotalKeys = 1u << 22;          // all sequences together
   // No vertex, node or key lies farther out on any axis (ten thousand kilometres): a number
   // beyond is a broken file, and boxes and bins made from it would be meaningless.
   static constexpr F32 MaxCoordinate = 1e7f;

   struct Node {
      S32 nameIndex = -1;
      S32 parentIndex = -1;
      Point3F translation;            // default pose, relative to the parent
      QuatF rotation;
      Point3F scale{1.0f, 1.0f, 1.0f};
   };
   struct Object {
      S32 nameIndex = -1;
      S32 nodeIndex = 0;
      S32 startMeshIndex = 0;
      S32 numMeshes = 0;
   };
   struct Detail {
      S32 nameIndex = -1;
      S32 subShapeNum = 0;
      S32 objectDetailNum = 0;
      F32 size = 0.0f;                // pixel size; negative: never drawn
      U32 polyCount = 0;              // triangles of the detail
   };
   struct SubShape {
      S32 firstNode = 0, numNodes = 0;
      S32 firstObject = 0, numObjects = 0;
   };
   template <class T>
   struct Key {
      F32 time = 0.0f;                // seconds from the sequence's start
      T value;
   };
   struct NodeTrack {
      S32 nodeIndex = 0;
      std::vector<Key<Point3F>> translation;   // empty: the default pose's
      std::vector<Key<QuatF>> rotation;
      std::vector<Key<Point3F>> scale;
   };
   struct Sequence {
      S32 nameIndex = -1;
      F32 duration = 0.0f;            // seconds
      bool cyclic = true;             // wraps at the end; otherwise holds the last pose
      S32 priority = 0;               // where two threads animate one node, the higher wins
      std::vector<NodeTrack> tracks;
   };

   // Every name of the shape, interned; nodes, objects, details and sequences refer to them.
   std::vector<StringTableEntry> names;
   std::vector<Node> nodes;
   std::vector<Object> objects;
   std::vector<TSMesh> meshes;
   std::vector<Detail> details;
   std::vector<SubShape> subShapes;
   std::vector<Sequence> sequences;
   std::vector<std::string> materialNames;
   std::vector<std::string> materialTextures;   // per slot: a texture file the model named, or ""
   Box3F bounds;          // of every mesh in the default pose and through every sequence, shape space
   Point3F center;        // of the bounds
   F32 radius = 0.0f;     // from the center to the farthest corner of the bounds
   std::string path;      // the file it came from
   std::string folder;    // where its textures are looked for

   // ---- look-ups (case does not count) ----
   S32 findName(const char* name) const;
   const char* getName(S32 nameIndex) const;
   S32 findNode(const char* name) const;
   S32 findObject(const char* name) const;
   S32 findDetail(const char* name) const;
   S32 findSequence(const char* name) const;
   // The mesh of an object at an object detail number, nullptr when there is none.
   const TSMesh* getMesh(S32 objectIndex, S32 objectDetail) const;
   // The object detail number a detail level shows (0 when the shape declares no details).
   S32 getObjectDetail(S32 detail) const;
   // The objects a detail level shows: its subshape's range (every object without details).
   void getDetailObjects(S32 detail, S32* first, S32* count) const;
   // The drawn detail (size 0 or more) with the largest size: the most detailed; 0 when the shape
   // declares no drawn detail.
   S32 findMostDetailed() const;
   // The details whose names start with `prefix` followed by a number ("Collision-" gives
   // "Collision-1", "Collision-2" ...), ordered by that number.
   std::vector<S32> findNumberedDetails(const char* prefix) const;

   // ---- the default pose ----
   MatrixF getNodeDefaultTransform(S32 nodeIndex) const;           // relative to the parent
   // Every node in shape space (parents first, so one pass).
   void computeDefaultNodeTransforms(std::vector<MatrixF>& out) const;
   Point3F getNodeWorldOffset(S32 nodeIndex) const;                // its origin in shape space
   U32 getTriangleCount(S32 detail) const;
   // A node's pose in a sequence at `time` seconds (the default pose's parts where the sequence
   // has no keys for them).
   void sampleTrack(const NodeTrack& track, F32 time, Point3F& translation, QuatF& rotation, Point3F& scale) const;

   // ---- building (the loaders) ----
   S32 addName(const std::string& name);
   // Fills in what follows from the rest once a loader has filled the tables: a default subshape,
   // detail polygon counts, bounds, center, radius. False (with `error` set) when the shape breaks
   // its own rules: an index out of range, a non-finite number, a parent after its child.
   bool finish(std::string& error);

   // ---- loading ----
   // Reads a shape from our text format; nullptr and a console error for a bad one. `fileName`
   // names it in messages.
   static std::shared_ptr<TSShape> parse(const std::string& text, const char* fileName);
   // Reads a model file's bytes (glTF, GLB, COLLADA, OBJ, told by `extension`, e.g. "gltf")
   // through Assimp; nullptr and a console error for a bad one. Files it refers to (a glTF's
   // .bin, an OBJ's .mtl) are looked for beside `fileName`.
   static std::shared_ptr<TSShape> import(const void* data, size_t size, const char* extension, const char* fileName);
   // Whether `extension` is a model format import() reads.
   static bool isImportExtension(const char* extension);
   // Loads a shape file (a ".tshape" as text, a model format through Assimp), sharing one copy
   // per path (case does not count); nullptr and a console error when missing or bad.
   static std::shared_ptr<TSShape> load(const char* path);
   static void purgeCache();

   // ---- drawing ----
   // The device-ready copy of one of this shape's meshes (rigid meshes are drawn from it with
   // their node's transform), made on first use; nullptr for a mesh not of this shape.
   const GFXMeshBuffer* getRenderBuffer(const TSMesh* mesh) const;
   // The same filled from `mesh`'s triangles with other vertices and normals (a skinned mesh's
   // posed ones), into `buffer`.
   static void fillRenderBuffer(const TSMesh& mesh, const Point3F* verts, const Point3F* norms, GFXMeshBuffer& buffer);

private:
   mutable std::vector<std::shared_ptr<GFXMeshBuffer>> mRenderBuffers;   // by mesh index
};
