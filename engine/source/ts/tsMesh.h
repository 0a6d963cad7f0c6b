// TSMesh: one object's triangles at one detail level, in the space of the object's node:
// positions, normals, texture coordinates (optional, one per vertex), three indices per
// triangle, and runs of triangles drawn with one material slot (primitives).
//   const TSMesh* m = shape->getMesh(objectIndex, objectDetail);
//   for (const TSMesh::Primitive& p : m->primitives) draw(m->indices.data() + p.start, p.numElements, p.materialIndex);
#pragma once

#include "math/mBox.h"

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

   U32 getNumTriangles() const { return static_cast<U32>(indices.size() / 3); }
   bool isEmpty() const { return indices.empty(); }

   // Bounds from the positions; normals from the faces where a vertex has none (a zero normal).
   void computeBounds();
   void computeMissingNormals();
   // A box as 24 vertices (4 per face, so each face has its own normal) and 12 triangles.
   static TSMesh makeBox(const Box3F& box, S32 materialIndex);

   // The first triangle the segment start..end (mesh space) crosses, from either side: t in
   // 0..1 along it and the face normal turned toward the start. False when it misses.
   bool castRay(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
   // Adds the triangles (those whose bounds meet `cull`, mesh space, when given) to `list`, in
   // the list's current object space, each with its primitive's material slot (0 for none).
   // Returns the triangles added.
   U32 buildPolyList(AbstractPolyList* list, const Box3F* cull) const;
};
