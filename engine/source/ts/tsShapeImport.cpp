// Model files through Assimp into TSShape (tsShapeImport.h gives the rules).
#include "ts/tsShapeImport.h"

#include "console/console.h"
#include "ts/tsShape.h"
#include "ts/tsShapeStream.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// Files a model refers to (buffers, material libraries) are read whole; the same bound as the
// model itself.
constexpr size_t kMaxSideFileBytes = 256u << 20;

// ---- file access: the model from memory, the files it names from its own folder only --------

class BufferStream : public Assimp::IOStream {
public:
   BufferStream(const U8* data, size_t size) : mData(data), mSize(size) {}
   explicit BufferStream(std::vector<U8> owned) : mOwned(std::move(owned)) {
      mData = mOwned.data();
      mSize = mOwned.size();
   }
   size_t Read(void* out, size_t size, size_t count) override {
      if (size == 0 || count == 0)
         return 0;
      size_t items = std::min(count, (mSize - mPos) / size);
      std::memcpy(out, mData + mPos, items * size);
      mPos += items * size;
      return items;
   }
   size_t Write(const void*, size_t, size_t) override { return 0; }
   aiReturn Seek(size_t offset, aiOrigin origin) override {
      size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? mPos : mSize;
      if (offset > mSize || base > mSize - offset)
         return aiReturn_FAILURE;
      mPos = base + offset;
      return aiReturn_SUCCESS;
   }
   size_t Tell() const override { return mPos; }
   size_t FileSize() const override { return mSize; }
   void Flush() override {}
   ~BufferStream() override {
      if (mRegistry)
         mRegistry->erase(this);
   }
   // The set of open streams this one is listed in while it lives.
   std::set<BufferStream*>* mRegistry = nullptr;

private:
   std::vector<U8> mOwned;
   const U8* mData = nullptr;
   size_t mSize = 0;
   size_t mPos = 0;
};

// A path relative to a model's folder that stays inside it: not absolute, no "..".
bool staysInside(const std::string& rel) {
   if (rel.empty() || rel[0] == '/')
      return false;
   for (size_t at = 0; at <= rel.size();) {
      size_t next = rel.find('/', at);
      if (next == std::string::npos)
         next = rel.size();
      if (next - at == 2 && rel.compare(at, 2, "..") == 0)
         return false;
      at = next + 1;
   }
   return true;
}

class ModelFiles : public Assimp::IOSystem {
public:
   ModelFiles(const std::string& mainPath, const U8* data, size_t size) : mMain(mainPath), mData(data), mSize(size) {
      size_t slash = mainPath.find_last_of('/');
      mFolder = slash == std::string::npos ? std::string() : mainPath.substr(0, slash + 1);
   }
   bool Exists(const char* file) const override {
      if (isMain(file))
         return true;
      std::string p;
      if (!resolve(file, p))
         return false;
      std::ifstream f(p, std::ios::binary);
      return static_cast<bool>(f);
   }
   char getOsSeparator() const override { return '/'; }
   Assimp::IOStream* Open(const char* file, const char* mode) override {
      if (!file || (mode && std::strchr(mode, 'w')))
         return nullptr;
      if (isMain(file))
         return track(new BufferStream(mData, mSize));
      std::string p;
      if (!resolve(file, p)) {
         if (refused.empty())
            refused = file;
         return nullptr;
      }
      std::ifstream f(p, std::ios::binary);
      if (!f)
         return nullptr;
      f.seekg(0, std::ios::end);
      std::streamoff n = f.tellg();
      f.seekg(0, std::ios::beg);
      if (n < 0 || static_cast<unsigned long long>(n) > kMaxSideFileBytes)
         return nullptr;
      std::vector<U8> bytes(static_cast<size_t>(n));
      if (n > 0 && !f.read(reinterpret_cast<char*>(bytes.data()), n))
         return nullptr;
      return track(new BufferStream(std::move(bytes)));
   }
   void Close(Assimp::IOStream* stream) override { delete stream; }
   // Some of Assimp's readers drop a stream without closing it when they give up on a broken
   // file (others delete theirs directly); whatever is still alive goes with the importer.
   ~ModelFiles() override {
      std::set<BufferStream*> left;
      left.swap(mOpen);
      for (BufferStream* s : left) {
         s->mRegistry = nullptr;
         delete s;
      }
   }

   std::string refused;   // the first path refused for leaving the model's folder

private:
   Assimp::IOStream* track(BufferStream* s) {
      mOpen.insert(s);
      s->mRegistry = &mOpen;
      return s;
   }
   bool isMain(const char* file) const { return file && mMain == file; }
   // A path inside the model's folder, or false.
   bool resolve(const char* file, std::string& out) const {
      std::string rel = file ? file : "";
      std::replace(rel.begin(), rel.end(), '\\', '/');
      if (!mFolder.empty() && rel.compare(0, mFolder.size(), mFolder) == 0)
         rel = rel.substr(mFolder.size());
      while (rel.compare(0, 2, "./") == 0)
         rel = rel.substr(2);
      if (!staysInside(rel))
         return false;
      out = mFolder + rel;
      return true;
   }
   std::string mMain;
   std::string mFolder;
   const U8* mData;
   size_t mSize;
   std::set<BufferStream*> mOpen;
};

// ---- conversion --------------------------------------------------------------------------------

// Y-up with +Z to the front into Z-up with +Y forward: (x, y, z) -> (-x, z, y).
const MatrixF& axisTurn() {
   static const MatrixF m = [] {
      MatrixF t;
      t(0, 0) = -1.0f;
      t(1, 1) = 0.0f;
      t(1, 2) = 1.0f;
      t(2, 1) = 1.0f;
      t(2, 2) = 0.0f;
      return t;
   }();
   return m;
}

MatrixF toMatrix(const aiMatrix4x4& a) {
   MatrixF m;
   const F32* src = &a.a1;   // row-major like ours
   std::memcpy(m.m, src, sizeof(m.m));
   return m;
}

Point3F toPoint(const aiVector3D& v) {
   return Point3F(v.x, v.y, v.z);
}

QuatF toQuat(const aiQuaternion& q) {
   return QuatF(q.x, q.y, q.z, q.w);
}

std::string nameOf(const aiString& s, const char* kind, size_t index) {
   std::string n(s.C_Str(), s.length);
   // Names are single words elsewhere in the engine (scripts pass them as words).
   for (char& c : n)
      if (std::isspace(static_cast<unsigned char>(c)) || c == '\0')
         c = '_';
   if (n.empty())
      n = kind + std::to_string(index);
   return n;
}

// "Collision-3", "Col-3", "LOS-3": the detail's name and true; otherwise false.
bool markerDetail(const std::string& name, std::string& detail) {
   struct Marker {
      const char* prefix;
      const char* detailPrefix;
   };
   static const Marker markers[] = {{"Collision-", "Collision-"}, {"Col-", "Collision-"}, {"LOS-", "LOS-"}};
   for (const Marker& m : markers) {
      size_t len = std::strlen(m.prefix);
      if (name.size() <= len || strncasecmp(name.c_str(), m.prefix, len) != 0)
         continue;
      const char* digits = name.c_str() + len;
      char* end = nullptr;
      long n = std::strtol(digits, &end, 10);
      if (end == digits || *end != '\0' || n < 0 || n > 1000)
         continue;
      detail = std::string(m.detailPrefix) + std::to_string(n);
      return true;
   }
   return false;
}

// "Crate_LOD2": base name "Crate" and level 2.
bool lodSuffix(const std::string& name, std::string& base, U32& level) {
   size_t at = name.size();
   while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1])))
      --at;
   if (at == name.size() || at < 5 || strncasecmp(name.c_str() + at - 4, "_LOD", 4) != 0)
      return false;
   unsigned long n = std::strtoul(name.c_str() + at, nullptr, 10);
   if (n >= TSShapeImport::MaxLods || name.size() - at > 2)
      return false;
   base = name.substr(0, at - 4);
   level = static_cast<U32>(n);
   return !base.empty();
}

struct Builder {
   const aiScene* scene;
   const char* fileName;
   TSShape& shape;
   std::string error;
   std::vector<const aiNode*> nodeOf;              // by shape node
   std::vector<MatrixF> defaultWorld;              // by shape node, default pose in shape space
   std::map<std::string, S32> detailByName;
   // objects by (name): which node and, per object detail, the mesh being built
   struct PendingObject {
      S32 node;
      std::map<S32, TSMesh> meshes;                // by object detail
   };
   std::vector<PendingObject> pending;
   std::map<std::string, S32> objectByName;         // lower-case name -> object
   // The names' text: the reader runs in a process of its own and interns nothing there.
   std::deque<std::string> nameText;

   S32 addName(const std::string& name) {
      S32 found = shape.findName(name.c_str());
      if (found >= 0)
         return found;
      nameText.push_back(name);
      shape.names.push_back(nameText.back().c_str());
      return static_cast<S32>(shape.names.size() - 1);
   }

   bool fail(const std::string& what) {
      error = what;
      return false;
   }

   S32 detailFor(const std::string& name, F32 size) {
      auto it = detailByName.find(name);
      if (it != detailByName.end())
         return it->second;
      TSShape::Detail d;
      d.nameIndex = addName(name);
      d.size = size;
      d.objectDetailNum = static_cast<S32>(shape.details.size());
      shape.details.push_back(d);
      detailByName[name] = static_cast<S32>(shape.details.size() - 1);
      return d.objectDetailNum;
   }

   bool addNodes(const aiNode* n, S32 parent, const std::string& marker, U32 depth) {
      // Each level of the file's tree is a frame of this walk; a file nested this deep is broken.
      if (depth > 256)
         return fail("nodes nested more than 256 deep");
      if (shape.nodes.size() >= TSShape::MaxNodes)
         return fail("more than " + std::to_string(TSShape::MaxNodes) + " nodes");
      const S32 index = static_cast<S32>(shape.nodes.size());
      std::string name = nameOf(n->mName, "node", static_cast<size_t>(index));
      TSShape::Node node;
      node.nameIndex = addName(name);
      node.parentIndex = parent;
      MatrixF local = toMatrix(n->mTransformation);
      if (parent < 0)
         local = axisTurn() * local;
      aiMatrix4x4 a;
      std::memcpy(&a.a1, local.m, sizeof(local.m));
      aiVector3D s, t;
      aiQuaternion r;
      a.Decompose(s, r, t);
      node.translation = toPoint(t);
      node.rotation = toQuat(r);
      node.scale = toPoint(s);
      shape.nodes.push_back(node);
      nodeOf.push_back(n);
      defaultWorld.push_back(parent >= 0 ? defaultWorld[parent] * local : local);

      std::string here = marker;
      std::string m;
      if (markerDetail(name, m))
         here = m;
      if (n->mNumMeshes > 0 && !addObject(n, index, name, here))
         return false;
      for (unsigned i = 0; i < n->mNumChildren; ++i)
         if (!addNodes(n->mChildren[i], index, here, depth + 1))
            return false;
      return true;
   }

   bool addObject(const aiNode* n, S32 node, const std::string& nodeName, const std::string& marker) {
      std::string objectName = nodeName;
      S32 detail;
      if (!marker.empty()) {
         detail = detailFor(marker, -1.0f);
      } else {
         std::string base;
         U32 level = 0;
         if (lodSuffix(nodeName, base, level))
            objectName = base;
         detail = detailFor("LOD" + std::to_string(level), TSShapeImport::LodBaseSize / static_cast<F32>(1u << level));
      }
      const S32 objectDetail = shape.details[detail].objectDetailNum;
      std::string key = objectName;
      for (char& c : key)
         c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto it = objectByName.find(key);
      S32 object;
      if (it == objectByName.end()) {
         if (shape.objects.size() >= TSShape::MaxObjects)
            return fail("more than " + std::to_string(TSShape::MaxObjects) + " objects");
         TSShape::Object o;
         o.nameIndex = addName(objectName);
         o.nodeIndex = node;
         shape.objects.push_back(o);
         pending.push_back({node, {}});
         object = static_cast<S32>(shape.objects.size() - 1);
         objectByName[key] = object;
      } else {
         object = it->second;
      }
      PendingObject& po = pending[object];
      TSMesh& mesh = po.meshes[objectDetail];
      // A level hung on another node goes into the object's node space.
      MatrixF into;
      const bool moved = po.node != node;
      if (moved) {
         into = defaultWorld[po.node];
         if (!into.fullInverse())
            return fail("node " + nodeName + " cannot be inverted");
         into = into * defaultWorld[node];
      }
      for (unsigned i = 0; i < n->mNumMeshes; ++i) {
         if (n->mMeshes[i] >= scene->mNumMeshes)
            return fail("node " + nodeName + " names a mesh that does not exist");
         const aiMesh& am = *scene->mMeshes[n->mMeshes[i]];
         const size_t before = mesh.verts.size();
         // A skinned part is placed by its bones alone, wherever it hangs.
         if (!appendMesh(am, mesh, moved && am.mNumBones == 0 ? &into : nullptr))
            return false;
         if (!addSkin(am, mesh, before, po.node))
            return false;
      }
      return true;
   }

   // Bones of a mesh part appended at vertex `base`. Rigid parts of a mesh that has a skin (or
   // gets one) follow the object's own node as a bone.
   bool addSkin(const aiMesh& am, TSMesh& mesh, size_t base, S32 objectNode) {
      const bool skinned = am.mNumBones > 0 && am.mBones;
      if (!skinned && !mesh.isSkinned())
         return true;
      auto boneFor = [&](S32 node, const MatrixF& inverseBind) -> S32 {
         for (size_t b = 0; b < mesh.bones.size(); ++b)
            if (mesh.bones[b].nodeIndex == node && mesh.bones[b].inverseBind == inverseBind)
               return static_cast<S32>(b);
         if (mesh.bones.size() >= TSMesh::MaxBones)
            return -1;
         mesh.bones.push_back({node, inverseBind});
         return static_cast<S32>(mesh.bones.size() - 1);
      };
      auto rigid = [&](size_t from, size_t to) {
         S32 b = boneFor(objectNode, MatrixF());
         if (b < 0)
            return false;
         for (size_t v = from; v < to; ++v) {
            mesh.boneIndex[v] = {static_cast<U16>(b), 0, 0, 0};
            mesh.boneWeight[v] = {1.0f, 0.0f, 0.0f, 0.0f};
         }
         return true;
      };
      const size_t oldCount = mesh.boneIndex.size();
      mesh.boneIndex.resize(mesh.verts.size(), {0, 0, 0, 0});
      mesh.boneWeight.resize(mesh.verts.size(), {0.0f, 0.0f, 0.0f, 0.0f});
      // The parts before the first skinned one were rigid.
      if (oldCount < base && !rigid(oldCount, base))
         return fail("a mesh with more than " + std::to_string(TSMesh::MaxBones) + " bones");
      if (!skinned)
         return rigid(base, mesh.verts.size()) ? true : fail("a mesh with too many bones");
      if (am.mNumBones > TSMesh::MaxBones)
         return fail("a mesh with more than " + std::to_string(TSMesh::MaxBones) + " bones");
      for (unsigned bi = 0; bi < am.mNumBones; ++bi) {
         const aiBone* bone = am.mBones[bi];
         if (!bone)
            continue;
         S32 node = shape.findNode(nameOf(bone->mName, "node", 0).c_str());
         if (node < 0)
            return fail("a bone names node " + std::string(bone->mName.C_Str()) + ", which does not exist");
         S32 b = boneFor(node, toMatrix(bone->mOffsetMatrix));
         if (b < 0)
            return fail("a mesh with more than " + std::to_string(TSMesh::MaxBones) + " bones");
         for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& vw = bone->mWeights[w];
            if (vw.mVertexId >= am.mNumVertices)
               return fail("a bone weighs a vertex that does not exist");
            if (!(vw.mWeight > 0.0f))
               continue;
            // The heaviest four influences of each vertex are kept.
            auto& idx = mesh.boneIndex[base + vw.mVertexId];
            auto& wt = mesh.boneWeight[base + vw.mVertexId];
            U32 lightest = 0;
            for (U32 k = 1; k < TSMesh::MaxInfluences; ++k)
               if (wt[k] < wt[lightest])
                  lightest = k;
            if (vw.mWeight > wt[lightest]) {
               idx[lightest] = static_cast<U16>(b);
               wt[lightest] = vw.mWeight;
            }
         }
      }
      return true;
   }

   bool appendMesh(const aiMesh& am, TSMesh& mesh, const MatrixF* into) {
      if (!(am.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || !am.mVertices)
         return true;   // points and lines
      if (am.mNumVertices > TSShape::MaxMeshVerts - mesh.verts.size() || am.mNumFaces > TSShape::MaxMeshTriangles)
         return fail("a mesh with more than " + std::to_string(TSShape::MaxMeshVerts) + " vertices");
      const U32 base = static_cast<U32>(mesh.verts.size());
      const bool hadUv = !mesh.tverts.empty() || base == 0;
      const bool uv = am.mTextureCoords[0] != nullptr;
      for (unsigned v = 0; v < am.mNumVertices; ++v) {
         Point3F p = toPoint(am.mVertices[v]);
         Point3F n = am.mNormals ? toPoint(am.mNormals[v]) : Point3F();
         if (into) {
            p = into->mulP(p);
            n = into->mulV(n);
         }
         F32 l = n.len();
         mesh.verts.push_back(p);
         mesh.norms.push_back(std::isfinite(l) && l > 1e-12f ? n * (1.0f / l) : Point3F());
      }
      // Coordinates for all or none: a part without them gets 0 0.
      if (uv || !mesh.tverts.empty()) {
         mesh.tverts.resize(base);
         if (!hadUv)
            mesh.tverts.assign(base, Point2F());
         for (unsigned v = 0; v < am.mNumVertices; ++v)
            mesh.tverts.push_back(uv ? Point2F(am.mTextureCoords[0][v].x, am.mTextureCoords[0][v].y) : Point2F());
      }
      TSMesh::Primitive prim;
      prim.start = static_cast<U32>(mesh.indices.size());
      prim.materialIndex = am.mMaterialIndex < shape.materialNames.size() ? static_cast<S32>(am.mMaterialIndex) : -1;
      for (unsigned f = 0; f < am.mNumFaces; ++f) {
         const aiFace& face = am.mFaces[f];
         if (face.mNumIndices != 3)
            continue;
         for (unsigned k = 0; k < 3; ++k) {
            if (face.mIndices[k] >= am.mNumVertices)
               return fail("a face names a vertex that does not exist");
            mesh.indices.push_back(base + face.mIndices[k]);
         }
      }
      prim.numElements = static_cast<U32>(mesh.indices.size()) - prim.start;
      if (prim.numElements > 0)
         mesh.primitives.push_back(prim);
      if (mesh.indices.size() / 3 > TSShape::MaxMeshTriangles)
         return fail("a mesh with more than " + std::to_string(TSShape::MaxMeshTriangles) + " triangles");
      return true;
   }

   bool addMaterials() {
      if (scene->mNumMaterials > TSShape::MaxMaterials)
         return fail("more than " + std::to_string(TSShape::MaxMaterials) + " materials");
      for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
         const aiMaterial* m = scene->mMaterials[i];
         aiString name;
         m->Get(AI_MATKEY_NAME, name);
         shape.materialNames.push_back(nameOf(name, "material", i));
         aiString tex;
         std::string file;
         if (m->GetTexture(aiTextureType_BASE_COLOR, 0, &tex) == aiReturn_SUCCESS ||
             m->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == aiReturn_SUCCESS)
            file = tex.C_Str();
         // "*0" names a texture inside the file, which is not read; a texture outside the
         // model's folder is not looked for.
         std::replace(file.begin(), file.end(), '\\', '/');
         while (file.compare(0, 2, "./") == 0)
            file = file.substr(2);
         if (!file.empty() && (file[0] == '*' || !staysInside(file)))
            file.clear();
         shape.materialTextures.push_back(file);
      }
      return true;
   }

   bool addSequences() {
      if (scene->mNumAnimations > TSShape::MaxSequences)
         return fail("more than " + std::to_string(TSShape::MaxSequences) + " animations");
      for (unsigned i = 0; i < scene->mNumAnimations; ++i) {
         const aiAnimation* a = scene->mAnimations[i];
         // Assimp's own default when a file gives no rate.
         const double tps = a->mTicksPerSecond > 0.0 ? a->mTicksPerSecond : 25.0;
         TSShape::Sequence seq;
         seq.nameIndex = addName(nameOf(a->mName, "sequence", i));
         const double duration = a->mDuration / tps;
         if (!std::isfinite(duration) || duration < 0.0 || duration > 1e6)
            return fail("animation " + std::to_string(i) + " has a length that is not a usable number");
         seq.duration = static_cast<F32>(duration);
         for (unsigned c = 0; c < a->mNumChannels; ++c) {
            const aiNodeAnim* ch = a->mChannels[c];
            S32 node = shape.findNode(nameOf(ch->mNodeName, "node", 0).c_str());
            if (node < 0)
               continue;   // a channel for a node the file does not have: nothing to move
            if (ch->mNumPositionKeys > TSShape::MaxKeysPerTrack || ch->mNumRotationKeys > TSShape::MaxKeysPerTrack ||
                ch->mNumScalingKeys > TSShape::MaxKeysPerTrack)
               return fail("animation " + std::to_string(i) + " has more than " +
                           std::to_string(TSShape::MaxKeysPerTrack) + " keys on one node");
            const bool root = shape.nodes[node].parentIndex < 0;
            const QuatF turn(axisTurn());
            TSShape::NodeTrack track;
            track.nodeIndex = node;
            auto keyTime = [&](double t) { return static_cast<F32>(std::min(std::max(t / tps, 0.0), duration)); };
            for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
               Point3F p = toPoint(ch->mPositionKeys[k].mValue);
               track.translation.push_back({keyTime(ch->mPositionKeys[k].mTime), root ? axisTurn().mulP(p) : p});
            }
            for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
               QuatF q = toQuat(ch->mRotationKeys[k].mValue);
               track.rotation.push_back({keyTime(ch->mRotationKeys[k].mTime), root ? turn * q : q});
            }
            for (unsigned k = 0; k < ch->mNumScalingKeys; ++k)
               track.scale.push_back({keyTime(ch->mScalingKeys[k].mTime), toPoint(ch->mScalingKeys[k].mValue)});
            seq.tracks.push_back(std::move(track));
         }
         shape.sequences.push_back(std::move(seq));
      }
      return true;
   }

   bool build() {
      if (!scene->mRootNode)
         return fail("the file has no nodes");
      if (!addMaterials() || !addNodes(scene->mRootNode, -1, "", 0) || !addSequences())
         return false;
      for (size_t i = 0; i < shape.objects.size(); ++i) {
         TSShape::Object& o = shape.objects[i];
         o.startMeshIndex = static_cast<S32>(shape.meshes.size());
         o.numMeshes = pending[i].meshes.empty() ? 0 : pending[i].meshes.rbegin()->first + 1;
         for (S32 k = 0; k < o.numMeshes; ++k) {
            auto it = pending[i].meshes.find(k);
            shape.meshes.push_back(it == pending[i].meshes.end() ? TSMesh() : std::move(it->second));
         }
      }
      return true;
   }
};
// ---- the reader's own process ------------------------------------------------------------------
//
// Assimp's readers are not hardened against broken files (a cut or altered file can crash them or
// make them ask for gigabytes), so a model is read in a child process: it runs Assimp and turns
// the scene into a shape, sends the shape back as bytes (TSShapeStream) and ends. A reader that
// crashes, runs out of memory or time only ends the child; the game reports the file.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define READER_SANITIZED 1
#endif
#endif
#ifndef READER_SANITIZED
#define READER_SANITIZED 0
#endif

// How much memory and processor time the reader may have (the wall-clock limit is settable).
[[maybe_unused]] constexpr rlim_t kReaderMemoryBytes = rlim_t(4) << 30;
constexpr rlim_t kReaderCpuSeconds = 60;
U32 gReaderTimeLimitMs = 30000;

// The child's work: Assimp, then the scene as a shape. 'S' and the shape's bytes, or 'E' and why.
std::string readModel(const void* data, size_t size, const char* name, const std::string& mainPath) {
   Assimp::Importer importer;
   auto* files = new ModelFiles(mainPath, static_cast<const U8*>(data), size);
   importer.SetIOHandler(files);   // the importer owns it
   importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
   const aiScene* scene = nullptr;
   try {
      scene = importer.ReadFile(mainPath.c_str(), aiProcess_Triangulate | aiProcess_ValidateDataStructure |
                                                     aiProcess_SortByPType | aiProcess_FlipUVs);
   } catch (const std::exception& e) {
      return std::string("E") + e.what();
   }
   if (!files->refused.empty())
      return "Eit refers to \"" + files->refused + "\", outside its folder";
   if (!scene) {
      std::string why = importer.GetErrorString();
      return "E" + (why.empty() ? std::string("Assimp could not read it") : why);
   }
   if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)
      return "Ethe file is incomplete";
   TSShape shape;
   Builder b{scene, name, shape, {}, {}, {}, {}, {}, {}, {}};
   try {
      if (!b.build())
         return "E" + b.error;
      std::string out = "S";
      TSShapeStream::write(shape, out);
      return out;
   } catch (const std::exception& e) {
      return std::string("E") + e.what();
   }
}

bool writeAll(int fd, const char* p, size_t n) {
   while (n > 0) {
      ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR)
         continue;
      if (w <= 0)
         return false;
      p += w;
      n -= static_cast<size_t>(w);
   }
   return true;
}

// The reader program stands beside this library, wherever the build or the installation put it.
std::string readerProgramPath() {
   Dl_info info;
   if (::dladdr(reinterpret_cast<void*>(&TSShapeImport::getReaderTimeLimit), &info) == 0 || !info.dli_fname)
      return {};
   std::string path = info.dli_fname;
   const size_t slash = path.find_last_of('/');
   path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
   return path + "/" + TSShapeImport::ReaderProgramName;
}

// Runs the reader program on the model; its reply, or false and why it gave none. A program of
// its own, not a fork of the game: the game has threads, and a forked copy of a process with
// threads may wait for ever on a lock another thread held at the fork.
bool readModelApart(const void* data, size_t size, const char* name, const std::string& mainPath, std::string& reply,
                    std::string& why) {
   const std::string program = readerProgramPath();
   if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
      why = "the model reader \"" + (program.empty() ? std::string(TSShapeImport::ReaderProgramName) : program) +
            "\" is missing";
      return false;
   }
   int in[2], out[2];
   if (::pipe2(in, O_CLOEXEC) != 0) {
      why = std::string("cannot start the model reader: ") + std::strerror(errno);
      return false;
   }
   if (::pipe2(out, O_CLOEXEC) != 0) {
      why = std::string("cannot start the model reader: ") + std::strerror(errno);
      ::close(in[0]);
      ::close(in[1]);
      return false;
   }
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, in[0], 0);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   // The game's sockets and files are not the reader's to hold (a touch port kept open by a
   // reader would outlive the game for as long as it reads).
   posix_spawn_file_actions_addclosefrom_np(&actions, 3);
   std::string nameArg = name, pathArg = mainPath, programArg = program;
   char* argv[] = {programArg.data(), nameArg.data(), pathArg.data(), nullptr};
   pid_t pid = -1;
   const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
   posix_spawn_file_actions_destroy(&actions);
   ::close(in[0]);
   ::close(out[1]);
   if (rc != 0) {
      why = std::string("cannot start the model reader: ") + std::strerror(rc);
      ::close(in[1]);
      ::close(out[0]);
      return false;
   }

   // The model goes in while the reply comes out, so neither side waits on a full pipe.
   ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
   const char* toSend = static_cast<const char*>(data);
   size_t left = size;
   int sendFd = in[1];
   if (left == 0) {
      ::close(sendFd);
      sendFd = -1;
   }
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gReaderTimeLimitMs);
   bool timedOut = false;
   char buf[65536];
   for (;;) {
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (remaining.count() <= 0) {
         timedOut = true;
         break;
      }
      pollfd p[2] = {{out[0], POLLIN, 0}, {sendFd, POLLOUT, 0}};
      int r = ::poll(p, sendFd >= 0 ? 2 : 1, static_cast<int>(remaining.count()));
      if (r < 0 && errno == EINTR)
         continue;
      if (r <= 0) {
         timedOut = r == 0;
         break;
      }
      if (sendFd >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
         ssize_t w = ::write(sendFd, toSend, std::min<size_t>(left, 65536));
         if (w > 0) {
            toSend += w;
            left -= static_cast<size_t>(w);
         }
         if ((w < 0 && errno != EAGAIN && errno != EINTR) || left == 0) {
            ::close(sendFd);
            sendFd = -1;
         }
      }
      if (p[0].revents & (POLLIN | POLLERR | POLLHUP)) {
         ssize_t n = ::read(out[0], buf, sizeof(buf));
         if (n < 0 && errno == EINTR)
            continue;
         if (n <= 0)
            break;
         reply.append(buf, static_cast<size_t>(n));
      }
   }
   if (sendFd >= 0)
      ::close(sendFd);
   ::close(out[0]);
   if (timedOut)
      ::kill(pid, SIGKILL);
   int status = 0;
   while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
   }
   if (timedOut) {
      why = "the model reader took longer than " + std::to_string(gReaderTimeLimitMs) + " ms";
      return false;
   }
   if (WIFSIGNALED(status)) {
      why = std::string("the model reader stopped on signal ") + std::to_string(WTERMSIG(status)) +
            " (the file is broken or too large)";
      return false;
   }
   if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty()) {
      why = "the model reader stopped without an answer (the file is broken or too large)";
      return false;
   }
   return true;
}

// Limits the reader program puts on itself before it reads anything.
void limitReader() {
#if !READER_SANITIZED
   rlimit mem{kReaderMemoryBytes, kReaderMemoryBytes};
   ::setrlimit(RLIMIT_AS, &mem);
#else
   // A sanitizer reserves far more address space than any limit for itself, so the reader's
   // memory is watched instead: past the limit it ends.
   std::thread([] {
      const long page = ::sysconf(_SC_PAGESIZE);
      for (;;) {
         long size = 0, resident = 0;
         if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
               resident = 0;
            std::fclose(f);
         }
         if (static_cast<rlim_t>(resident) * static_cast<rlim_t>(page) > kReaderMemoryBytes / 2)
            _exit(3);
         ::usleep(5000);
      }
   }).detach();
#endif
   rlimit cpu{kReaderCpuSeconds, kReaderCpuSeconds};
   ::setrlimit(RLIMIT_CPU, &cpu);
}
} // namespace

void TSShapeImport::setReaderTimeLimit(U32 milliseconds) {
   gReaderTimeLimitMs = milliseconds;
}

U32 TSShapeImport::getReaderTimeLimit() {
   return gReaderTimeLimitMs;
}

int TSShapeImport::runReader(int argc, char** argv) {
   if (argc != 3) {
      std::fprintf(stderr, "usage: %s <name> <main file path>   (the model on standard input)\n",
                   argc > 0 ? argv[0] : ReaderProgramName);
      return 2;
   }
   limitReader();
   std::string model;
   char buf[65536];
   for (;;) {
      ssize_t n = ::read(0, buf, sizeof(buf));
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0)
         return 1;
      if (n == 0)
         break;
      model.append(buf, static_cast<size_t>(n));
   }
   const std::string out = readModel(model.data(), model.size(), argv[1], argv[2]);
   return writeAll(1, out.data(), out.size()) ? 0 : 1;
}

std::shared_ptr<TSShape> TSShape::import(const void* data, size_t size, const char* extension, const char* fileName) {
   const char* name = fileName && *fileName ? fileName : "model";
   auto refuse = [&](const std::string& why) {
      Con::scriptErrorf("TSShape: %s: cannot read the model: %s", name, why.c_str());
      return std::shared_ptr<TSShape>();
   };
   if (!isImportExtension(extension))
      return refuse(std::string("\"") + (extension ? extension : "") + "\" is not a model format");
   if (!data || size == 0)
      return refuse("the file is empty");

   // The main file under a name with the right extension, so Assimp picks the right reader.
   std::string mainPath = name;
   size_t dot = mainPath.find_last_of('.');
   size_t slash = mainPath.find_last_of('/');
   if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
       strcasecmp(mainPath.c_str() + dot + 1, extension) != 0)
      mainPath += std::string(".") + extension;

   std::string reply, why;
   if (!readModelApart(data, size, name, mainPath, reply, why))
      return refuse(why);
   if (reply[0] == 'E')
      return refuse(reply.substr(1));
   auto shape = std::make_shared<TSShape>();
   std::string error;
   if (!TSShapeStream::read(reply.data() + 1, reply.size() - 1, *shape, error) || !shape->finish(error))
      return refuse(error);
   shape->path = name;
   return shape;
}
