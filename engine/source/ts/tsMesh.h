// TSMesh: one object's triangles at one detail level, in the space of the object's node:
// positions, normals, texture coordinates (optional, one per vertex), three indices per
// triangle, and runs of triangles drawn with one material slot (primitives). A skinned mesh also
// has bones (nodes with the inverse of their pose when the mesh was bound to them) and up to four
// weighted bones per vertex: its vertices follow those nodes and land in shape space, whatever
// node its object hangs on.
//   const TSMesh* m = shape->getMesh(objectIndex, objectDetail);
//   for (const TSMesh::Primitive& p : m->primitives) draw(m->indices.data() + p.start, p.numElements, p.materialIndex);
#pragma once

#include "math/mBox.h"

#include <array>
#include <vector>

class AbstractPolyList;

class TSMesh {
public:
   struct Primitive {
      U32 start = 0;          // first index
      U32 numElements = 0;    // indices (three per triangle)
      S32 materialIndex = -1; // material slot, -1 for none
   };

   std::vector<Point3F> verts;
   std::vector<Point3F> norms;     // one per vertex, unit length
   std::vector<Point2F> tverts;    // empty, or one per vertex
   std::vector<U32> indices;       // three per triangle, each below verts.size()
   std::vector<Primitive> primitives;
   Box3F bounds;                   // of verts

   // ---- skin ----
   static constexpr U32 MaxInfluences = 4;
   static constexpr U32 MaxBones = 1024;
   struct Bone {
      S32 nodeIndex = 0;
      MatrixF inverseBind;         // mesh space -> the bone node's space, as bound
   };
   std::vector<Bone> bones;        // empty: a rigid mesh
   std::vector<std::array<U16, MaxInfluences>> boneIndex;   // per vertex, into bones
   std::vector<std::array<F32, MaxInfluences>> boneWeight;  // per vertex, summing to 1

   bool isSkinned() const { return !bones.empty(); }
   // The vertices (and normals) in shape space for the node transforms given.
   void skin(const std::vector<MatrixF>& nodeTransforms, std::vector<Point3F>& outVerts,
             std::vector<Point3F>* outNorms) const;

   U32 getNumTriangles() const { return static_cast<U32>(indices.size() / 3); }
   bool isEmpty() const { return indices.empty(); }

   // Bounds from the positions; normals from the faces where a vertex has none (a zero normal).
   void computeBounds();
   void computeMissingNormals();
   // A box as 24 vertices (4 per face, so each face has its own normal) and 12 triangles.
   static TSMesh makeBox(const Box3F& box, S32 materialIndex);

   // The first triangle the segment start..end (mesh space) crosses, from either side: t in
   // 0..1 along it and the face normal turned toward the start. False when it misses.
   bool castRay(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const {
      return castRay(verts.data(), bounds, start, end, t, normal);
   }
   // The same over other positions of these vertices (a skinned mesh's posed ones) with their
   // bounds.
   bool castRay(const Point3F* at, const Box3F& atBounds, const Point3F& start, const Point3F& end, F32* t,
                Point3F* normal) const;
   // Adds the triangles (those whose bounds meet `cull`, mesh space, when given) to `list`, in
   // the list's current object space, each with its primitive's material slot (0 for none).
   // Returns the triangles added.
   U32 buildPolyList(AbstractPolyList* list, const Box3F* cull) const { return buildPolyList(verts.data(), bounds, list, cull); }
   U32 buildPolyList(const Point3F* at, const Box3F& atBounds, AbstractPolyList* list, const Box3F* cull) const;
};
