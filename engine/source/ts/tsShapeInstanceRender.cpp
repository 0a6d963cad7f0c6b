// Drawing shapes: device-ready copies of their meshes and the draws of an instance's render list.
#include "gfx/gfxTextureHandle.h"
#include "ts/tsShapeInstance.h"

// Positions and normals come from the caller, since a skinned mesh passes its posed arrays;
// counts, texture coordinates and indices come from `mesh`. `verts` must hold a point for each
// mesh vertex; `norms` is read only when the mesh has a normal per vertex.
void TSShape::fillRenderBuffer(const TSMesh& mesh, const Point3F* verts, const Point3F* norms, GFXMeshBuffer& buffer) {
   const size_t n = mesh.verts.size();
   buffer.verts.resize(n);
   const bool uv = mesh.tverts.size() == n;
   const bool hasNorms = mesh.norms.size() == n;
   for (size_t i = 0; i < n; ++i) {
      GFXVertexPNT& v = buffer.verts[i];
      v.point = verts[i];
      v.normal = hasNorms ? norms[i] : Point3F(0.0f, 0.0f, 1.0f);
      v.texCoord = uv ? mesh.tverts[i] : Point2F(0.0f, 0.0f);
   }
   // Only the count is compared, which is enough while a buffer stays with one mesh whose indices
   // do not change: later refills then copy vertices alone.
   if (buffer.indices.size() != mesh.indices.size())
      buffer.indices = mesh.indices;
   buffer.changed();
}

// Fills a buffer from the mesh's own vertices on first request and returns the same one
// afterwards; the shape keeps ownership. The mesh must lie inside `meshes`, because its position
// there is the cache index; other pointers give null.
const GFXMeshBuffer* TSShape::getRenderBuffer(const TSMesh* mesh) const {
   if (meshes.empty() || mesh < meshes.data() || mesh >= meshes.data() + meshes.size())
      return nullptr;
   const size_t index = static_cast<size_t>(mesh - meshes.data());
   if (mRenderBuffers.size() != meshes.size())
      mRenderBuffers.resize(meshes.size());
   std::shared_ptr<GFXMeshBuffer>& b = mRenderBuffers[index];
   if (!b) {
      b = std::make_shared<GFXMeshBuffer>();
      fillRenderBuffer(*mesh, mesh->verts.data(), mesh->norms.data(), *b);
   }
   return b.get();
}

// Appends to `out` without clearing it. The draws point at buffers held by the shape or this
// instance, and rendering a skinned mesh again refills the same buffer.
void TSShapeInstance::render(const std::vector<RenderItem>& items, const MatrixF& objToWorld,
                             std::vector<GFXDrawMesh>& out, const ColorF& color) const {
   for (const RenderItem& item : items) {
      const TSMesh* mesh = item.mesh;
      if (!mesh || mesh->isEmpty())
         continue;
      const GFXMeshBuffer* buffer = nullptr;
      if (mesh->isSkinned()) {
         // A pointer below the array gives a negative difference, which becomes huge as size_t, so
         // the single test below covers both ends.
         const size_t index = static_cast<size_t>(mesh - mShape->meshes.data());
         if (index >= mShape->meshes.size())
            continue;
         if (mSkinBuffers.size() != mShape->meshes.size())
            mSkinBuffers.resize(mShape->meshes.size());
         if (!mSkinBuffers[index])
            mSkinBuffers[index] = std::make_unique<GFXMeshBuffer>();
         TSShape::fillRenderBuffer(*mesh, item.verts, item.norms, *mSkinBuffers[index]);
         buffer = mSkinBuffers[index].get();
      } else {
         buffer = mShape->getRenderBuffer(mesh);
      }
      if (!buffer)
         continue;
      const MatrixF at = objToWorld * item.transform;
      for (const TSMesh::Primitive& p : mesh->primitives) {
         GFXDrawMesh d;
         d.mesh = buffer;
         d.start = p.start;
         d.count = p.numElements;
         d.objToWorld = at;
         d.color = color;
         // A primitive with material -1 or a slot outside the list is still drawn, just without a
         // texture set here.
         if (p.materialIndex >= 0 && mMaterialList && static_cast<U32>(p.materialIndex) < mMaterialList->size()) {
            const GFXTexHandle& tex = mMaterialList->getTexture(static_cast<U32>(p.materialIndex));
            if (tex.isValid())
               d.texture = tex.getPointer();
         }
         out.push_back(d);
      }
   }
}

void TSShapeInstance::render(const MatrixF& objToWorld, std::vector<GFXDrawMesh>& out) const {
   std::vector<RenderItem> items;
   prepRender(items);
   render(items, objToWorld, out);
}
