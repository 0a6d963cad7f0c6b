// SceneWorldMesh: the drawable form of a static piece of the world (terrain, Atlas terrain, an
// interior): every polygon its collision geometry gives, in world space, flat-shaded in one
// colour. Built on first use and again when the object moves.
//   mWorldMesh.prepRender(this, state, ColorF(0.4f, 0.55f, 0.3f));
#pragma once

#include "core/color.h"
#include "gfx/gfx3D.h"

#include <memory>

class SceneObject;
class SceneRenderState;

class SceneWorldMesh {
public:
   void prepRender(SceneObject* obj, SceneRenderState* state, const ColorF& color);
   U32 getTriangleCount() const { return mBuffer ? static_cast<U32>(mBuffer->indices.size() / 3) : 0; }

private:
   std::unique_ptr<GFXMeshBuffer> mBuffer;
   MatrixF mBuiltFor;   // the object's transform when built
   bool mBuilt = false;
};
