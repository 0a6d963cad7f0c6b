// InteriorInstance: an interior (interiorResource.h for the brush file) placed in the world, with
// its own transform and scale. Both sides load the file named by "interiorFile". Collision and
// ray casts use detail level 0.
//   new InteriorInstance(Hut) { interiorFile = "interiors/hut.brushes"; position = "10 20 0"; };
//   const Interior* level0 = hut->getDetailLevel(0);
#pragma once

#include "core/tSignal.h"
#include "interior/interiorResource.h"
#include "scene/sceneResourceObject.h"
#include "sceneGraph/sceneWorldMesh.h"

#include <memory>

class InteriorInstance : public SceneResourceObject {
   typedef SceneResourceObject Parent;

public:
   InteriorInstance();
   ~InteriorInstance() override;

   // The loaded resource (nullptr before onAdd) and its detail levels.
   const InteriorResource* getResource() const { return mResource.get(); }
   const Interior* getDetailLevel(U32 i) const { return mResource ? mResource->getDetailLevel(i) : nullptr; }

   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box) override;
   // Drawn flat-shaded from its collision polygons.
   void prepRenderImage(SceneRenderState* state) override { mWorldMesh.prepRender(this, state, ColorF(0.62f, 0.58f, 0.52f)); }

   // Triggered at the end of every successful onAdd, the instance in the scene (server and
   // client): the physics world builds the interior's colliders from here.
   static Signal<void(InteriorInstance*)>& getAddedSignal();

   static void initPersistFields();
   DECLARE_CONOBJECT(InteriorInstance);

protected:
   bool loadResource(const char* file) override;
   void unloadResource() override { mResource.reset(); }
   void onResourceAdded() override { getAddedSignal().trigger(this); }

private:
   std::shared_ptr<InteriorResource> mResource;
   SceneWorldMesh mWorldMesh;
};
