/*
 * Runs one placed copy of a shape: it renames and swaps materials, poses meshes, and answers draw,
 * ray and polygon queries. The queries share one path: node transforms are fetched, a detail is
 * turned into a range of objects, and each mesh is used in its node's space, or through the posed
 * cache if it is skinned. Materials blended for skin layers sit in a table shared by all
 * instances, so a name built for one serves the others. The rest prints the shape and its current
 * state as text.
 */
#include "ts/tsShapeInstance.h"


#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "sim/sim.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <strings.h>

namespace {
// Keys that differ only in case are one entry, so "Red" and "RED" share a built material.
struct CaseLess {
   bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// The map owns the materials; callers get raw pointers. Those stay good while other entries are
// added, because each material is a separate allocation that the map never moves.
std::map<std::string, std::unique_ptr<CustomMaterial>, CaseLess>& builtMaterials() {
   static std::map<std::string, std::unique_ptr<CustomMaterial>, CaseLess> m;
   return m;
}

// The attribute lets the compiler check the arguments against the format: argument 2 is the
// format, the values start at 3.
void line(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void line(std::string& out, const char* fmt, ...) {
   char buf[1024];
   va_list args;
   va_start(args, fmt);
   // Bounded by the buffer: text past 1023 characters is cut, and the line ending is still added.
   std::vsnprintf(buf, sizeof(buf), fmt, args);
   va_end(args);
   out += buf;
   out += "\r\n";
}
} // namespace

// A null shape is replaced by an empty one, so the other methods use mShape without testing it.
TSShapeInstance::TSShapeInstance(std::shared_ptr<TSShape> shape, bool loadMaterials) : mShape(std::move(shape)) {
   if (!mShape)
      mShape = std::make_shared<TSShape>();
   mMaterialList = std::make_unique<TSMaterialList>(mShape->materialNames, mShape->folder, mShape->materialTextures);
   if (loadMaterials)
      mMaterialList->mapMaterials();
   // Runs parallel to mShape->objects: the same index names an object in both, which prepRender
   // and dump rely on.
   mMeshObjects.resize(mShape->objects.size());
   mCurrentDetail = mShape->findMostDetailed();
   for (size_t i = 0; i < mMeshObjects.size(); ++i)
      mMeshObjects[i].objectIndex = static_cast<S32>(i);
}

TSShapeInstance::~TSShapeInstance() = default;

// Swaps the leading part of each matching material name and keeps the rest. From "base" to "red",
// "Base.torso" becomes "red.torso", while "visor" stays. An empty argument on either side stands
// for "base", so two empty ones change nothing.
void TSShapeInstance::reSkin(const std::string& newBaseIn, const std::string& oldBaseIn) {
   const std::string newBase = newBaseIn.empty() ? "base" : newBaseIn;
   const std::string oldBase = oldBaseIn.empty() ? "base" : oldBaseIn;
   if (strcasecmp(newBase.c_str(), oldBase.c_str()) == 0)
      return;
   for (U32 i = 0; i < mMaterialList->size(); ++i) {
      const std::string& name = mMaterialList->getMaterialName(i);
      if (name.size() >= oldBase.size() && strncasecmp(name.c_str(), oldBase.c_str(), oldBase.size()) == 0)
         mMaterialList->setMaterialName(i, newBase + name.substr(oldBase.size()));
   }
}

namespace {
// Blended materials are built one per material name; a server names them, so they are bounded.
constexpr U32 MaxBuiltMaterials = 256;

// Decides whether a freshly made material differs enough to be copied over the built one. A field
// not compared here cannot trigger that copy by itself, so a new field that templates may change
// belongs in this test.
bool sameMaterial(const CustomMaterial& a, const CustomMaterial& b) {
   for (S32 i = 0; i < Material::MaxStages; ++i)
      if (a.mBaseTexName[i] != b.mBaseTexName[i])
         return false;
   for (S32 i = 0; i < CustomMaterial::MaxTextures; ++i)
      if (a.mTexFilename[i] != b.mTexFilename[i])
         return false;
   return a.mMapTo == b.mMapTo && a.mTranslucent == b.mTranslucent && a.mEmissive == b.mEmissive &&
          a.mShaderName == b.mShaderName && a.mVersion == b.mVersion;
}
} // namespace

// Puts the layer's material into the slot its skinTag finds. A registered Material of that name
// wins; otherwise a blended one is built or updated from a template. An unknown tag changes
// nothing.
void TSShapeInstance::applyDynamicSkinLayer(const DynamicSkinLayer& layer) {
   S32 slot = mMaterialList->findSlot(layer.skinTag.c_str());
   if (slot < 0)
      return;
   Material* current = mMaterialList->getMaterialDef(static_cast<U32>(slot));
   const char* matName = layer.materialName.c_str();

   if (Material* mat = dynamic_cast<Material*>(Sim::findObject(matName))) {
      if (mat != current)
         mMaterialList->setMaterial(static_cast<U32>(slot), mat);
      return;
   }

   // One built material per name. It is made again from the template each time a layer of that
   // name is applied, so a layer that gained a texture (or a changed template) shows the change
   // instead of an old copy.
   CustomMaterial* built = findBuiltMaterial(matName);
   // Only a new name is stopped by the bound; one already built can still be updated and assigned
   // when the table is full.
   if (!built && builtMaterials().size() >= MaxBuiltMaterials) {
      // Every name a server sends could make one: the number stays bounded.
      Con::errorf("TSShapeInstance: %u blended materials are built already; \"%s\" is not", MaxBuiltMaterials, matName);
      return;
   }
   bool changed = false;
   // n only picks the template: with the preference at 4, a layer of 6 textures uses
   // MaterialTemplate_4 and one of 3 uses MaterialTemplate_3.
   S32 n = std::min<S32>(Con::getIntVariable("$pref::DynamicSkins::MaxBlendedTextures", 0),
                         static_cast<S32>(layer.textures.size()));
   char varName[512];
   std::snprintf(varName, sizeof(varName), "$pref::DynamicSkins::MaterialTemplate_%d", n);
   CustomMaterial* tmpl = dynamic_cast<CustomMaterial*>(Sim::findObject(Con::getVariable(varName)));
   // With no usable template, a material built earlier under this name is still assigned below; if
   // there is none, the slot keeps what it has.
   if (tmpl && tmpl->isProperlyAdded()) {
      auto fresh = std::make_unique<CustomMaterial>();
      fresh->copyFrom(*tmpl);
      // Set after copyFrom so that the layer's own name and textures win over the template's.
      // Slots past the layer's last texture keep what copyFrom gave them.
      fresh->mMapTo = StringTable->insert(matName);
      // A material has eight texture slots; further textures of the layer are not blended.
      size_t count = std::min<size_t>(layer.textures.size(), CustomMaterial::MaxTextures);
      for (size_t j = 0; j < count; ++j)
         fresh->mTexFilename[j] = StringTable->insert(layer.textures[j], true);
      if (!built) {
         // The pointer is taken before the move, which leaves fresh empty.
         built = fresh.get();
         builtMaterials()[matName] = std::move(fresh);
      } else if (!sameMaterial(*built, *fresh)) {
         // Copied into the existing object instead of replacing it, because material lists may
         // hold its address.
         built->copyFrom(*fresh);
         changed = true;
      }
   }
   if (!built)
      return;
   // The slot already points at this material, so a refresh is needed only if its contents were
   // just changed.
   if (built == current) {
      if (changed)
         mMaterialList->refreshMaterial(static_cast<U32>(slot));
      return;
   }
   mMaterialList->setMaterial(static_cast<U32>(slot), built);
}

// A null name is looked up as the empty string; a name not built gives null.
CustomMaterial* TSShapeInstance::findBuiltMaterial(const char* name) {
   auto it = builtMaterials().find(name ? name : "");
   return it == builtMaterials().end() ? nullptr : it->second.get();
}

// Destroys the materials, so no pointer from findBuiltMaterial or in a material list may be used
// afterwards.
void TSShapeInstance::clearBuiltMaterials() {
   builtMaterials().clear();
}

// Skins a mesh on first need and returns the stored result while its valid flag stays set. The
// mesh must be an element of mShape->meshes, since its cache index is its distance from the start
// of that vector.
const TSShapeInstance::PosedMesh& TSShapeInstance::posed(const TSMesh* mesh) const {
   const std::vector<MatrixF>& nodes = getNodeTransforms();
   mPosed.resize(mShape->meshes.size());
   PosedMesh& p = mPosed[static_cast<size_t>(mesh - mShape->meshes.data())];
   if (!p.valid) {
      mesh->skin(nodes, p.verts, &p.norms);
      // The box starts as a single point at the first vertex and grows from there; a mesh without
      // vertices keeps the default box.
      p.bounds = p.verts.empty() ? Box3F() : Box3F(p.verts[0], p.verts[0]);
      for (const Point3F& v : p.verts)
         p.bounds.extend(v);
      p.valid = true;
   }
   return p;
}

// Appends one item for each visible object that has a mesh in the current detail. Items point into
// the mesh or the posed cache and own no vertices, so they must not outlive either.
void TSShapeInstance::prepRender(std::vector<RenderItem>& out) const {
   const std::vector<MatrixF>& nodes = getNodeTransforms();
   S32 first, count;
   mShape->getDetailObjects(mCurrentDetail, &first, &count);
   const S32 od = mShape->getObjectDetail(mCurrentDetail);
   for (S32 i = first; i < first + count; ++i) {
      const MeshObjectInstance& m = mMeshObjects[i];
      const TSMesh* mesh = mShape->getMesh(i, od);
      if (m.forceHidden || m.visibility <= 0.0f || !mesh)
         continue;
      // The item carries the first primitive's material, or -1 for a mesh without primitives.
      S32 material = mesh->primitives.empty() ? -1 : mesh->primitives.front().materialIndex;
      if (mesh->isSkinned()) {
         const PosedMesh& p = posed(mesh);
         // Skinned vertices are in shape space already, so the node's transform is not passed;
         // applying it would move them twice.
         out.push_back({i, material, p.bounds, mesh, MatrixF(), p.verts.data(), p.norms.data()});
         continue;
      }
      const MatrixF& at = nodes[mShape->objects[i].nodeIndex];
      out.push_back({i, material, mesh->bounds.transformed(at), mesh, at, mesh->verts.data(), mesh->norms.data()});
   }
}

// Finds the nearest hit among the detail's objects. The hit is written only on success and may be
// null when just the answer matters; at equal t the earlier object stays.
bool TSShapeInstance::castRay(const Point3F& start, const Point3F& end, S32 detail, RayHit* hit) const {
   const std::vector<MatrixF>& nodes = getNodeTransforms();
   S32 first, count;
   mShape->getDetailObjects(detail, &first, &count);
   const S32 od = mShape->getObjectDetail(detail);
   bool found = false;
   RayHit best;
   // t is a fraction of the segment from start to end, so 2 lies beyond any real hit and the first
   // one always replaces it.
   best.t = 2.0f;
   for (S32 i = first; i < first + count; ++i) {
      const TSMesh* mesh = mShape->getMesh(i, od);
      if (!mesh)
         continue;
      if (mesh->isSkinned()) {
         // Posed in shape space already.
         const PosedMesh& p = posed(mesh);
         F32 t;
         Point3F n;
         if (mesh->castRay(p.verts.data(), p.bounds, start, end, &t, &n) && t < best.t) {
            best.t = t;
            best.normal = n;
            best.objectIndex = i;
            found = true;
         }
         continue;
      }
      // Into the mesh's own space; t along the segment is the same in both.
      MatrixF inv = nodes[mShape->objects[i].nodeIndex];
      // A node scaled flat has no inverse, so the ray cannot be taken into its space and the
      // object is passed over.
      if (!inv.fullInverse())
         continue;
      F32 t;
      Point3F n;
      if (!mesh->castRay(inv.mulP(start), inv.mulP(end), &t, &n) || t >= best.t)
         continue;
      // A normal goes back through the inverse transpose, so a scaled node keeps it upright.
      Point3F w(inv(0, 0) * n.x + inv(1, 0) * n.y + inv(2, 0) * n.z, inv(0, 1) * n.x + inv(1, 1) * n.y + inv(2, 1) * n.z,
                inv(0, 2) * n.x + inv(1, 2) * n.y + inv(2, 2) * n.z);
      // Scaling changes the length, so it is made 1 again. With a node scaled by 2 along x,
      // (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then (0.447, 0.894, 0). A zero length falls
      // back to straight up.
      F32 l = w.len();
      best.t = t;
      best.normal = l > 0.0f ? w * (1.0f / l) : Point3F(0, 0, 1);
      best.objectIndex = i;
      found = true;
   }
   if (found && hit)
      *hit = best;
   return found;
}

// Nearest hit over several details. A negative entry ends the list: in {3, 5, -1, 7}, detail 7 is
// not tested.
bool TSShapeInstance::castRay(const Point3F& start, const Point3F& end, const std::vector<S32>& details,
                              RayHit* hit) const {
   bool found = false;
   RayHit best;
   best.t = 2.0f;
   for (S32 d : details) {
      if (d < 0)
         break;
      RayHit h;
      if (castRay(start, end, d, &h) && h.t < best.t) {
         best = h;
         found = true;
      }
   }
   if (found && hit)
      *hit = best;
   return found;
}

// Feeds the detail's meshes to the list and returns the sum of what they added. The cull box is in
// shape space and may be null; a negative onlyObject takes all objects.
U32 TSShapeInstance::buildPolyList(AbstractPolyList* list, S32 detail, const Box3F* cull, S32 onlyObject) const {
   const std::vector<MatrixF>& nodes = getNodeTransforms();
   MatrixF objectMat;
   Point3F objectScale;
   list->getTransform(&objectMat, &objectScale);
   // The object's scale is folded into the matrix, so the calls in the loop pass a scale of 1.
   // Passing objectScale there as well would apply it twice.
   MatrixF scaled = objectMat;
   scaled.scale(objectScale);
   S32 first, count;
   mShape->getDetailObjects(detail, &first, &count);
   const S32 od = mShape->getObjectDetail(detail);
   U32 added = 0;
   for (S32 i = first; i < first + count; ++i) {
      const TSMesh* mesh = mShape->getMesh(i, od);
      if (!mesh || (onlyObject >= 0 && i != onlyObject))
         continue;
      if (mesh->isSkinned()) {
         const PosedMesh& p = posed(mesh);
         if (list->setTransform(&scaled, Point3F(1, 1, 1)))
            added += mesh->buildPolyList(p.verts.data(), p.bounds, list, cull);
         continue;
      }
      const MatrixF& node = nodes[mShape->objects[i].nodeIndex];
      // An unskinned mesh tests in its node's space, so the box is brought there through the
      // inverse. Skinned meshes above take it unchanged.
      Box3F meshCull;
      if (cull) {
         MatrixF inv = node;
         if (!inv.fullInverse())
            continue;
         meshCull = cull->transformed(inv);
      }
      // Read right to left: a vertex goes through its node, then the object's scale, then the
      // object's transform.
      MatrixF at = scaled * node;
      if (!list->setTransform(&at, Point3F(1, 1, 1)))
         continue;   // a node scaled to nothing has no polygons
      added += mesh->buildPolyList(list, cull ? &meshCull : nullptr);
   }
   // The loop overwrote the list's transform, so the caller's is put back, even when nothing was
   // added.
   list->setTransform(&objectMat, objectScale);
   return added;
}

std::string TSShapeInstance::dump() const {
   std::string out;
   const TSShape& s = *mShape;
   line(out, "Shape Hierarchy:");
   line(out, "   Details:");
   for (const TSShape::Detail& d : s.details)
      line(out, "      %s, size=%g", s.getName(d.nameIndex), d.size);
   line(out, "   Subtrees:");
   // One subtree per root node, its nodes indented by depth with their objects.
   S32 subtree = 0;
   for (size_t root = 0; root < s.nodes.size(); ++root) {
      if (s.nodes[root].parentIndex >= 0)
         continue;
      line(out, "      Subtree %d", subtree++);
      // Depth-first walk with an explicit stack of node and depth; the depth sets the indent, so
      // depth 2 gives 8 + 2 * 3 = 14 spaces.
      std::vector<std::pair<S32, S32>> stack{{static_cast<S32>(root), 0}};
      while (!stack.empty()) {
         auto [node, depth] = stack.back();
         stack.pop_back();
         std::string indent(static_cast<size_t>(8 + depth * 3), ' ');
         line(out, "%s%s", indent.c_str(), s.getName(s.nodes[node].nameIndex));
         for (size_t i = 0; i < s.objects.size(); ++i) {
            if (s.objects[i].nodeIndex != node)
               continue;
            const MeshObjectInstance& m = mMeshObjects[i];
            line(out, "%s   Object %s with %s, visibility %g%s", indent.c_str(), s.getName(s.objects[i].nameIndex),
                 s.getMesh(static_cast<S32>(i), s.getObjectDetail(mCurrentDetail)) ? "a mesh" : "no mesh", m.visibility, m.forceHidden ? ", hidden" : "");
         }
         // Pushed from the highest index down, so the lowest is popped first: of children 4 and 7,
         // node 4 and all below it print before 7.
         for (size_t c = s.nodes.size(); c-- > 0;)
            if (s.nodes[c].parentIndex == node)
               stack.push_back({static_cast<S32>(c), depth + 1});
      }
   }
   line(out, "   Skins:");
   // Lists just the slots whose name now differs from the shape's own, as after reSkin.
   for (U32 i = 0; i < mMaterialList->size(); ++i)
      if (mMaterialList->getMaterialName(i) != (i < s.materialNames.size() ? s.materialNames[i] : std::string()))
         line(out, "      slot %u: '%s' (was '%s')", i, mMaterialList->getMaterialName(i).c_str(),
              s.materialNames[i].c_str());
   line(out, "   Sequences:");
   for (size_t i = 0; i < s.sequences.size(); ++i)
      line(out, "      %3d: %s, %g s", static_cast<S32>(i), s.getName(s.sequences[i].nameIndex), s.sequences[i].duration);
   line(out, "   Material list:");
   for (U32 i = 0; i < mMaterialList->size(); ++i) {
      // A slot without a material prints its name alone; otherwise the object name is preferred,
      // then the mapped name.
      Material* def = mMaterialList->getMaterialDef(i);
      line(out, "      material #%u: '%s'%s%s", i, mMaterialList->getMaterialName(i).c_str(), def ? " drawn with " : "",
           def ? (def->getName() ? def->getName() : def->getMapTo() ? def->getMapTo() : "a material") : "");
   }
   return out;
}
