// What a 3D view hands the device each frame: meshes (positions, normals, texture coordinates and
// triangle indices, kept in a GFXMeshBuffer that devices may copy into buffers of their own),
// each placed by a transform and dressed by a texture and a colour, seen through a camera and
// lit by a sun and ambient light. Both devices light every vertex alike (ambient plus the sun's
// colour times the cosine of its angle, capped at 1, times the material colour), interpolate
// colour and texture coordinates perspective-correctly, take the nearest texel (repeating) and
// keep the nearest surface, so their pictures agree within rounding.
//   GFXRenderPass pass;
//   pass.viewport = RectI(0, 0, 640, 480);
//   pass.projection = MathUtils::makeFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 0.1f, 1000.0f);
//   pass.worldToCamera = cameraToWorld; pass.worldToCamera.affineInverse();
//   pass.draws.push_back({&mesh, 0, (U32)mesh.indices.size(), objToWorld, tex, ColorF(1, 1, 1)});
//   GFX->renderPass(pass);
#pragma once

#include "core/color.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

#include <memory>
#include <vector>

class GFXTextureObject;

struct GFXVertexPNT {
   Point3F point;
   Point3F normal;
   Point2F texCoord;
};

// A device's own copy of something (a GL buffer or texture); freed with its owner.
class GFXDeviceResource {
public:
   virtual ~GFXDeviceResource() = default;
   const void* device = nullptr;   // the device that made it
   U32 generation = 0;             // of the owner's data it holds
};

class GFXMeshBuffer {
public:
   std::vector<GFXVertexPNT> verts;
   std::vector<U32> indices;   // three per triangle, each below verts.size()

   // The data changed: devices copy it again before the next draw.
   void changed() { ++mGeneration; }
   U32 getGeneration() const { return mGeneration; }

   mutable std::unique_ptr<GFXDeviceResource> deviceResource;

private:
   U32 mGeneration = 1;
};

struct GFXLight {
   Point3F sunDirection{0.0f, 0.0f, -1.0f};   // unit, the way the light travels
   ColorF sunColor{1.0f, 1.0f, 1.0f};
   ColorF ambient{0.3f, 0.3f, 0.3f};
};

struct GFXDrawMesh {
   const GFXMeshBuffer* mesh = nullptr;
   U32 start = 0;                    // first index
   U32 count = 0;                    // indices
   MatrixF objToWorld;
   GFXTextureObject* texture = nullptr;   // nullptr: white
   ColorF color{1.0f, 1.0f, 1.0f, 1.0f};
};

// Whether a draw names only what its mesh holds: its index range inside the index list and every
// index in it naming a vertex. Devices skip (and report) a draw that does not.
inline bool gfxDrawIsWellFormed(const GFXDrawMesh& d) {
   if (!d.mesh || static_cast<size_t>(d.start) + d.count > d.mesh->indices.size())
      return false;
   const size_t nv = d.mesh->verts.size();
   for (size_t i = d.start, end = static_cast<size_t>(d.start) + d.count; i < end; ++i)
      if (d.mesh->indices[i] >= nv)
         return false;
   return true;
}

struct GFXRenderPass {
   RectI viewport;            // target pixels the camera's picture fills
   MatrixF projection;        // camera space (x right, y forward, z up) to clip space
   MatrixF worldToCamera;
   GFXLight light;
   std::vector<GFXDrawMesh> draws;
};
