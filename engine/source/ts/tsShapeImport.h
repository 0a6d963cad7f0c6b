// How a model file from a modelling tool becomes a TSShape (TSShape::import, through Assimp:
// glTF 2.0 as .gltf with its .bin or as .glb, COLLADA .dae, Wavefront .obj with its .mtl).
//
// - Axes: the files are Y-up (Assimp turns a Z-up COLLADA file Y-up first) with +Z to the front;
//   the engine is Z-up with +Y forward and +X right. The root node's pose (and its animation)
//   takes the turn (x, y, z) -> (-x, z, y), so vertices stay in their nodes' spaces.
// - Nodes: every node of the file, parents first, with its name (an unnamed node is "node<N>")
//   and its pose split into translation, rotation and scale. "mount0".."mount31" and "eye" are
//   simply nodes named so.
// - Objects: a node with meshes is one object named after the node; its meshes (one per material
//   in glTF) become the primitives of one triangle mesh. Points and lines are dropped, polygons
//   cut into triangles, missing normals made from the faces; texture coordinates have v growing
//   downward (v = 0 at the top of the image).
// - Details: a node named "<name>_LOD<n>" (n = 0..7) is level n of the object "<name>", in the
//   detail "LOD<n>" of size 256 >> n; other meshes are in "LOD0". Meshes at or under a node named
//   "Collision-<n>" or "Col-<n>" are in the never-drawn detail "Collision-<n>" (size -1), those
//   under "LOS-<n>" in "LOS-<n>": collision and line-of-sight geometry, each its own object.
//   A level mesh on another node than the object's first is moved into that node's space.
// - Materials: one slot per material of the file, named by the file (unnamed: "material<N>"),
//   with the file name of its diffuse or base-colour texture when it names one on disk.
// - Sequences: one per animation, named by the file (unnamed: "sequence<N>"), with its keys in
//   seconds; every sequence wraps (cyclic) at priority 0.
// - Skins: a skinned mesh keeps its bones (nodes) with their bind matrices and the four heaviest
//   weights of each vertex; its vertices follow the bones, wherever its own node is.
// - Not read: morph targets, cameras, lights, textures embedded in the file.
// - Files the model refers to are read only from its own folder or below it: a path that is
//   absolute or climbs out with ".." is refused.
// - Assimp reads in a program of its own (tamberlockModelReader, beside the engine's shape
//   library), so a file that crashes it, makes it ask for more than 4 GB or takes longer than the
//   time limit is refused without harm to the game.
#pragma once

#include "platform/types.h"

namespace TSShapeImport {
// The size of detail "LOD0"; each further level halves it.
constexpr F32 LodBaseSize = 256.0f;
constexpr U32 MaxLods = 8;
// How long the reader may take for one model (30 s at first); a reader past it is killed.
void setReaderTimeLimit(U32 milliseconds);
U32 getReaderTimeLimit();

// The reader program: the model on standard input, its name and main file path as arguments; the
// shape (or why not) on standard output.
constexpr const char* ReaderProgramName = "tamberlockModelReader";
int runReader(int argc, char** argv);
} // namespace TSShapeImport
