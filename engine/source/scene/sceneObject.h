// SceneObject: an object with a place in the world: a transform, a scale, a box in object space
// and the world box that follows from them, type bits, and a container (the server's or the
// client's) that finds it by box and by ray.
//   obj->setTransform(MatrixF(EulerF(0, 0, yaw), pos));
//   const Box3F& wb = obj->getWorldBox();
#pragma once

#include "math/mBox.h"
#include "scene/objectTypes.h"
#include "scene/sceneContainer.h"
#include "sim/netObject.h"

class AbstractPolyList;
class SceneRenderState;

class SceneObject : public NetObject {
   typedef NetObject Parent;

public:
   SceneObject();
   ~SceneObject() override;

   bool onAdd() override;
   void onRemove() override;

   virtual void setTransform(const MatrixF& mat);
   virtual void setScale(const Point3F& scale);
   const MatrixF& getTransform() const { return mObjToWorld; }
   const MatrixF& getWorldTransform() const { return mWorldToObj; }
   // What is drawn (ticking objects interpolate between ticks).
   virtual const MatrixF& getRenderTransform() const { return mRenderObjToWorld; }
   void setRenderTransform(const MatrixF& mat);
   Point3F getPosition() const { return mObjToWorld.getPosition(); }
   void setPosition(const Point3F& pos);
   const Point3F& getScale() const { return mObjScale; }

   const Box3F& getObjBox() const { return mObjBox; }
   void setObjBox(const Box3F& box);
   const Box3F& getWorldBox() const { return mWorldBox; }
   Point3F getBoxCenter() const { return mWorldBox.getCenter(); }
   F32 getWorldSphereRadius() const { return mWorldSphereRadius; }

   // The segment in object space (scale removed); the default hits the object box. `info` gets
   // t along the segment and the normal in object space; the container turns them into world
   // space and fills in the object.
   virtual bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);
   // Takes the object out of the containers' ray casts until as many enableCollision calls; the
   // calls nest, so code that lets an object back in cannot undo an outer caller's disable.
   void disableCollision() { ++mCollisionDisabled; }
   void enableCollision() {
      if (mCollisionDisabled > 0)
         --mCollisionDisabled;
   }
   bool isCollisionEnabled() const { return mCollisionDisabled == 0; }
   // Adds the object's collision polygons that may lie in `box` (world space) to `polyList`,
   // after setting the list's transform to the object's; false when it added none. The default
   // adds the object box.
   virtual bool buildPolyList(AbstractPolyList* polyList, const Box3F& box);

   // A client object in sight of a 3D view adds what it draws to the view's pass (its meshes,
   // each placed in the world). The default draws nothing.
   virtual void prepRenderImage(SceneRenderState* state) { (void)state; }

   SceneContainer* getContainer() const { return mContainer; }

   // The transform and scale as an update carries them (16 + 3 floats).
   void writeTransform(BitStream* stream) const;
   // Reads what writeTransform wrote; false (the stream's error set, nothing changed) for a
   // transform or scale a ghost cannot take: not finite, or a scale that is not positive.
   static bool readTransform(BitStream* stream, MatrixF* mat, Point3F* scale);

   static void initPersistFields();
   DECLARE_CONOBJECT(SceneObject);

protected:
   void resetWorldBox();
   // A box in world space as a box in object space, the scale taken out (what buildPolyList
   // compares object geometry with).
   Box3F worldBoxToObject(const Box3F& box) const;
   // Fills a ray result of this object: t along start..end, the point there, the normal.
   void setRayHit(RayInfo* info, const Point3F& start, const Point3F& end, F32 t, const Point3F& normal);
   // The transform or scale changed: subclasses raise their dirty bits here.
   virtual void onTransformChanged() {}

   MatrixF mObjToWorld;
   MatrixF mWorldToObj;
   MatrixF mRenderObjToWorld;
   Point3F mObjScale{1.0f, 1.0f, 1.0f};
   Box3F mObjBox{Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f)};
   Box3F mWorldBox;
   F32 mWorldSphereRadius = 0.0f;

private:
   friend class SceneContainer;
   static bool setPositionField(void* obj, const char* data);
   static bool setRotationField(void* obj, const char* data);
   static bool setScaleField(void* obj, const char* data);
   SceneContainer* mContainer = nullptr;
   SceneContainer::BinRef mBinRef;   // where the container keeps the object
   U32 mCollisionDisabled = 0;
};
