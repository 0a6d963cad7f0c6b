// AbstractPolyList: what an object's geometry is poured into when something asks for the
// polygons in a box (a player's sweep, a physics collider, a 3D view). The caller chooses the
// list (ConcretePolyList keeps everything, ClippedPolyList cuts it to a box); the object sets
// where its points come from (its transform and scale) and adds points, then polygons that
// refer to them by index, each with its plane. Points and planes are stored in the list's own
// space: world space, unless the caller set a base transform.
//   list->setObject(this);
//   list->setTransform(&getTransform(), getScale());
//   U32 base = list->addPoint(corner0); list->addPoint(corner1); ...
//   list->begin(material, surfaceKey);
//   list->vertex(base); list->vertex(base + 1); list->vertex(base + 2);
//   list->plane(base, base + 1, base + 2);
//   list->end();
#pragma once

#include "math/mBox.h"
#include "math/mPlane.h"

class SceneObject;

class AbstractPolyList {
public:
   AbstractPolyList();
   virtual ~AbstractPolyList();
   AbstractPolyList(const AbstractPolyList&) = default;
   AbstractPolyList& operator=(const AbstractPolyList&) = default;

   // The object whose polygons come next (kept with each polygon).
   void setObject(SceneObject* obj) { mCurrObject = obj; }
   SceneObject* getObject() const { return mCurrObject; }

   // List space from world space (identity unless set): e.g. a player's own space.
   void setBaseTransform(const MatrixF& mat);
   // The next points and planes are in the space of `mat` with `scale` applied first. A scale
   // that is zero, negative or not finite on any axis is refused (false; nothing of that object
   // should be added), since its planes could not be carried into list space.
   bool setTransform(const MatrixF* mat, const Point3F& scale);
   void getTransform(MatrixF* mat, Point3F* scale) const;

   // Polygons whose front faces away from `normal` (list space) are of no interest: a sweep
   // moving along -normal cannot hit them. Lists may drop them; see isInterestedInPlane.
   void setInterestNormal(const Point3F& normal);
   void clearInterestNormal() { mInterestNormalRegistered = false; }
   // False for a plane (list space) facing away from the interest normal.
   bool isInterestedInPlane(const PlaneF& plane) const {
      return !mInterestNormalRegistered || plane.normal.dot(mInterestNormal) >= 0.0f;
   }

   virtual bool isEmpty() const = 0;
   // A point in the current object space; returns its index for vertex() and plane().
   virtual U32 addPoint(const Point3F& p) = 0;
   // A plane in the current object space, for plane(U32).
   virtual U32 addPlane(const PlaneF& plane) = 0;
   // One polygon: begin, its vertices in order (counter-clockwise seen from its front), its
   // plane (through three of its points by their indices, as a plane in object space, or by an
   // index from addPlane), end.
   virtual void begin(U32 material, U32 surfaceKey) = 0;
   virtual void vertex(U32 pointIndex) = 0;
   virtual void plane(U32 v1, U32 v2, U32 v3) = 0;
   virtual void plane(const PlaneF& p) = 0;
   virtual void plane(U32 planeIndex) = 0;
   virtual void end() = 0;

   // The box (object space) as six quads facing out.
   void addBox(const Box3F& box, U32 material = 0);
   // Triangles from a point array and an index array (three per triangle, object space). With
   // `cull`, only triangles whose bounds overlap it (object space) are added. Indices outside
   // the point array and degenerate triangles are skipped. Returns the triangles added.
   U32 addTriangles(const Point3F* points, U32 pointCount, const U32* indices, U32 indexCount, U32 material,
                    const Box3F* cull = nullptr);

protected:
   // From the current object space (scale included) to list space.
   Point3F toListSpace(const Point3F& p) const { return mMatrix.mulP(p); }
   PlaneF planeToListSpace(const PlaneF& p) const;

   SceneObject* mCurrObject = nullptr;
   MatrixF mBaseMatrix;       // list space <- world
   MatrixF mTransformMatrix;  // the object's transform as set, scale not applied
   Point3F mScale{1.0f, 1.0f, 1.0f};
   MatrixF mMatrix;           // list space <- object space, scale applied
   MatrixF mNormalMatrix;     // inverse transpose of mMatrix's rotation part, for plane normals
   bool mInterestNormalRegistered = false;
   Point3F mInterestNormal;
};
