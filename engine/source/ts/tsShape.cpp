#include "ts/tsShape.h"

#include "console/console.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <strings.h>

namespace {
// Shapes have tens of nodes and objects; these stop a runaway or hostile file early.
constexpr size_t kMaxItems = 4096;

std::map<std::string, std::weak_ptr<TSShape>>& cache() {
   static std::map<std::string, std::weak_ptr<TSShape>> c;
   return c;
}

std::string lowerCase(std::string s) {
   for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return s;
}

bool readInt(const std::string& word, S32& out) {
   char* end = nullptr;
   long v = std::strtol(word.c_str(), &end, 10);
   if (word.empty() || *end || v < -1 || v > 1000000)
      return false;
   out = static_cast<S32>(v);
   return true;
}

bool readFloat(const std::string& word, F32& out) {
   char* end = nullptr;
   double v = std::strtod(word.c_str(), &end);
   if (word.empty() || *end || !std::isfinite(v))
      return false;
   out = static_cast<F32>(v);
   return true;
}
} // namespace

S32 TSShape::findName(const char* name) const {
   if (!name)
      return -1;
   for (size_t i = 0; i < names.size(); ++i)
      if (strcasecmp(names[i], name) == 0)
         return static_cast<S32>(i);
   return -1;
}

const char* TSShape::getName(S32 nameIndex) const {
   return nameIndex >= 0 && static_cast<size_t>(nameIndex) < names.size() ? names[nameIndex] : "";
}

S32 TSShape::findNode(const char* name) const {
   S32 n = findName(name);
   for (size_t i = 0; n >= 0 && i < nodes.size(); ++i)
      if (nodes[i].nameIndex == n)
         return static_cast<S32>(i);
   return -1;
}

S32 TSShape::findObject(const char* name) const {
   S32 n = findName(name);
   for (size_t i = 0; n >= 0 && i < objects.size(); ++i)
      if (objects[i].nameIndex == n)
         return static_cast<S32>(i);
   return -1;
}

Point3F TSShape::getNodeWorldOffset(S32 nodeIndex) const {
   Point3F p;
   // Parents come before children, so the walk ends.
   for (S32 i = nodeIndex; i >= 0 && static_cast<size_t>(i) < nodes.size(); i = nodes[i].parentIndex)
      p = p + nodes[i].offset;
   return p;
}

S32 TSShape::addName(const std::string& name) {
   S32 found = findName(name.c_str());
   if (found >= 0)
      return found;
   names.push_back(StringTable->insert(name));
   return static_cast<S32>(names.size() - 1);
}

std::shared_ptr<TSShape> TSShape::parse(const std::string& text, const char* fileName) {
   auto shape = std::make_shared<TSShape>();
   std::istringstream in(text);
   std::string line;
   S32 lineNo = 0;
   bool haveHeader = false;
   auto fail = [&](const std::string& what) {
      Con::errorf("TSShape: %s (%d): %s", fileName, lineNo, what.c_str());
      return std::shared_ptr<TSShape>();
   };
   while (std::getline(in, line)) {
      ++lineNo;
      size_t hash = line.find('#');
      if (hash != std::string::npos)
         line.resize(hash);
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;)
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
      if (shape->nodes.size() + shape->objects.size() + shape->materialNames.size() + shape->details.size() +
              shape->sequences.size() >= kMaxItems)
         return fail("too many statements");
      if (kind == "node") {
         Node n;
         if (w.size() != 6 || !readInt(w[2], n.parentIndex) || !readFloat(w[3], n.offset.x) ||
             !readFloat(w[4], n.offset.y) || !readFloat(w[5], n.offset.z))
            return fail("expected: node <name> <parent> <x> <y> <z>");
         if (n.parentIndex >= static_cast<S32>(shape->nodes.size()))
            return fail("parent " + w[2] + " is not an earlier node");
         if (shape->findNode(w[1].c_str()) >= 0)
            return fail("node " + w[1] + " named twice");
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
         o.nameIndex = shape->addName(w[1]);
         shape->objects.push_back(o);
      } else if (kind == "mesh") {
         S32 objectIndex;
         Mesh m;
         F32 v[6];
         bool ok = w.size() == 9 && readInt(w[1], objectIndex) && readInt(w[2], m.materialIndex);
         for (int i = 0; ok && i < 6; ++i)
            ok = readFloat(w[3 + i], v[i]);
         if (!ok)
            return fail("expected: mesh <object> <material> <minX> <minY> <minZ> <maxX> <maxY> <maxZ>");
         if (objectIndex < 0 || objectIndex >= static_cast<S32>(shape->objects.size()))
            return fail("object " + w[1] + " does not exist");
         if (shape->objects[objectIndex].meshIndex >= 0)
            return fail("object " + w[1] + " has a mesh already");
         if (m.materialIndex >= static_cast<S32>(shape->materialNames.size()))
            return fail("material " + w[2] + " does not exist");
         m.bounds = Box3F(Point3F(v[0], v[1], v[2]), Point3F(v[3], v[4], v[5]));
         if (!m.bounds.isValidBox())
            return fail("the mesh box's minimum is above its maximum");
         shape->objects[objectIndex].meshIndex = static_cast<S32>(shape->meshes.size());
         shape->meshes.push_back(m);
      } else if (kind == "material") {
         if (w.size() != 2)
            return fail("expected: material <name>");
         shape->materialNames.push_back(w[1]);
      } else if (kind == "detail") {
         Detail d;
         if (w.size() != 3 || !readFloat(w[2], d.size))
            return fail("expected: detail <name> <size>");
         d.nameIndex = shape->addName(w[1]);
         shape->details.push_back(d);
      } else if (kind == "sequence") {
         Sequence s;
         if (w.size() != 3 || !readFloat(w[2], s.duration) || s.duration < 0.0f)
            return fail("expected: sequence <name> <seconds>");
         s.nameIndex = shape->addName(w[1]);
         shape->sequences.push_back(s);
      } else {
         return fail("unknown statement \"" + w[0] + "\"");
      }
   }
   if (!haveHeader)
      return fail("empty shape file");

   bool any = false;
   for (const Object& o : shape->objects) {
      if (o.meshIndex < 0)
         continue;
      Point3F at = shape->getNodeWorldOffset(o.nodeIndex);
      const Box3F& b = shape->meshes[o.meshIndex].bounds;
      Box3F placed(b.minExtents + at, b.maxExtents + at);
      if (!any)
         shape->bounds = placed;
      else {
         shape->bounds.extend(placed.minExtents);
         shape->bounds.extend(placed.maxExtents);
      }
      any = true;
   }
   shape->path = fileName;
   return shape;
}

std::shared_ptr<TSShape> TSShape::load(const char* path) {
   if (!path || !*path) {
      Con::errorf("TSShape: no shape file named");
      return nullptr;
   }
   std::string key = lowerCase(path);
   auto it = cache().find(key);
   if (it != cache().end())
      if (auto live = it->second.lock())
         return live;
   std::ifstream f(path, std::ios::binary);
   if (!f) {
      Con::errorf("TSShape: cannot open \"%s\"", path);
      return nullptr;
   }
   std::ostringstream text;
   text << f.rdbuf();
   auto shape = parse(text.str(), path);
   if (!shape)
      return nullptr;
   std::string p(path);
   size_t slash = p.find_last_of('/');
   shape->folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
   cache()[key] = shape;
   return shape;
}

void TSShape::purgeCache() {
   cache().clear();
}
