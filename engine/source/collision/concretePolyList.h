// ConcretePolyList: a poly list that keeps every polygon it is given, in list space: the points,
// each polygon's run of point indices, its plane, the object, material and surface key it came
// with. What box queries return, and what sweeps and colliders read.
//   ConcretePolyList list;
//   gServerContainer.buildPolyList(box, TerrainObjectType | InteriorObjectType, &list);
//   for (const ConcretePolyList::Poly& p : list.mPolyList) ...
#pragma once

#include "collision/abstractPolyList.h"

#include <vector>

class ConcretePolyList : public AbstractPolyList {
public:
   struct Poly {
      PlaneF plane;
      SceneObject* object = nullptr;
      U32 material = 0;
      U32 surfaceKey = 0;    // the object's own number for the surface (a triangle, a face)
      U32 vertexStart = 0;   // into mIndexList
      U32 vertexCount = 0;
   };

   ConcretePolyList();
   ~ConcretePolyList() override;

   void clear();
   // The bounds of every point, or an empty box at the origin for an empty list.
   Box3F getBox() const;
   // The point of polygon `poly`'s vertex `i`.
   const Point3F& polyPoint(const Poly& poly, U32 i) const { return mVertexList[mIndexList[poly.vertexStart + i]]; }

   bool isEmpty() const override { return mPolyList.empty(); }
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void vertex(U32 pointIndex) override;
   void plane(U32 v1, U32 v2, U32 v3) override;
   void plane(const PlaneF& p) override;
   void plane(U32 planeIndex) override;
   void end() override;

   std::vector<Point3F> mVertexList;   // list space
   std::vector<U32> mIndexList;
   std::vector<PlaneF> mPlaneList;     // from addPlane, list space
   std::vector<Poly> mPolyList;

protected:
   // Called by end() with the finished polygon at the back of mPolyList; false drops it.
   virtual bool acceptPoly(Poly& poly);
};
