/*
 * Turns an object's collision polygons into a cached triangle mesh and adds one draw of it to the
 * frame. The draw holds a plain pointer to the cached buffer, so the buffer must stay alive until
 * the pass has been drawn.
 */
#include "sceneGraph/sceneWorldMesh.h"

#include "collision/concretePolyList.h"
#include "scene/sceneObject.h"
#include "sceneGraph/sceneRenderState.h"

void SceneWorldMesh::prepRender(SceneObject* obj, SceneRenderState* state, const ColorF& color) {
   if (!mBuilt || !(mBuiltFor == obj->getTransform())) {
      // Set even when no polygons come back, so an empty result is not rebuilt until the transform
      // changes.
      mBuilt = true;
      mBuiltFor = obj->getTransform();
      ConcretePolyList list;
      mBuffer = std::make_unique<GFXMeshBuffer>();
      if (obj->buildPolyList(&list, obj->getWorldBox())) {
         for (const ConcretePolyList::Poly& p : list.mPolyList) {
            if (p.vertexCount < 3)
               continue;
            const U32 base = static_cast<U32>(mBuffer->verts.size());
            for (U32 i = 0; i < p.vertexCount; ++i) {
               const Point3F& pt = list.polyPoint(p, i);
               mBuffer->verts.push_back({pt, p.plane.normal, Point2F(pt.x * 0.25f, pt.y * 0.25f)});
            }
            // Fans the polygon out from its first vertex: four vertices at base 8 give triangles
            // 8,9,10 and 8,10,11.
            for (U32 i = 1; i + 1 < p.vertexCount; ++i) {
               mBuffer->indices.push_back(base);
               mBuffer->indices.push_back(base + i);
               mBuffer->indices.push_back(base + i + 1);
            }
         }
      }
      mBuffer->changed();
   }
   if (!mBuffer || mBuffer->indices.empty())
      return;
   GFXDrawMesh d;
   d.mesh = mBuffer.get();
   d.count = static_cast<U32>(mBuffer->indices.size());
   d.color = color;
   state->getDraws().push_back(d);
}
