// TSShape: a model's structure as the game uses it: nodes (a hierarchy of named points), objects
// (named meshes hung on nodes), one box mesh per object, the material slots the meshes use,
// detail levels and sequence names. Shapes are read from a small text format of our own:
//
//   # comment                                    (blank lines and comments are skipped)
//   tshape 1                                     first statement: the format and its version
//   node <name> <parent> <x> <y> <z>             parent: a node index or -1; offset from it
//   object <name> <node>                         a named mesh object on a node
//   mesh <object> <material> <minX> <minY> <minZ> <maxX> <maxY> <maxZ>
//                                                the object's mesh: a box in node space, drawn
//                                                with material slot <material> (-1: none)
//   material <name>                              the next material slot
//   detail <name> <size>                         a detail level, by pixel size
//   sequence <name> <seconds>                    an animation's name and length
//
// Names are single words. Indices refer to statements made earlier in the file. A file that
// breaks these rules is refused whole with "TSShape: <file> (<line>): <what>".
//   std::shared_ptr<TSShape> s = TSShape::load("shapes/crate.tshape");
#pragma once

#include "core/stringTable.h"
#include "math/mBox.h"

#include <memory>
#include <string>
#include <vector>

class TSShape {
public:
   struct Node {
      S32 nameIndex = -1;
      S32 parentIndex = -1;
      Point3F offset;
   };
   struct Object {
      S32 nameIndex = -1;
      S32 nodeIndex = 0;
      S32 meshIndex = -1;    // into meshes, -1 for none
   };
   struct Mesh {
      S32 materialIndex = -1;
      Box3F bounds;          // in its node's space
   };
   struct Detail {
      S32 nameIndex = -1;
      F32 size = 0.0f;
   };
   struct Sequence {
      S32 nameIndex = -1;
      F32 duration = 0.0f;
   };

   // Every name of the shape, interned; nodes, objects, details and sequences refer to them.
   std::vector<StringTableEntry> names;
   std::vector<Node> nodes;
   std::vector<Object> objects;
   std::vector<Mesh> meshes;
   std::vector<std::string> materialNames;
   std::vector<Detail> details;
   std::vector<Sequence> sequences;
   Box3F bounds;          // of every mesh, in shape space
   std::string path;      // the file it came from
   std::string folder;    // where its textures are looked for

   // The name's index, or -1 (case does not count).
   S32 findName(const char* name) const;
   const char* getName(S32 nameIndex) const;
   S32 findNode(const char* name) const;
   S32 findObject(const char* name) const;
   // A node's offset from the shape's origin.
   Point3F getNodeWorldOffset(S32 nodeIndex) const;

   // Reads a shape from text; nullptr and a console error for a bad one. `fileName` names it
   // in messages.
   static std::shared_ptr<TSShape> parse(const std::string& text, const char* fileName);
   // Loads a shape file, sharing one copy per path (case does not count); nullptr and a console
   // error when missing or bad.
   static std::shared_ptr<TSShape> load(const char* path);
   static void purgeCache();

private:
   S32 addName(const std::string& name);
};
