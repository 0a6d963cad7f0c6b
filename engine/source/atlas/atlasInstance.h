// AtlasInstance: an Atlas terrain (atlasTOC.h) placed in the world: its chunk tree and collision
// chunks in object space, loaded from the file named by "atlasFile" on both sides.
//   new AtlasInstance(AtlasTerrain) { atlasFile = "terrains/valley.atlas"; position = "0 0 0"; };
//   const AtlasTOC* toc = atlas->getGeomTOC();
#pragma once

#include "atlas/atlasTOC.h"
#include "core/tSignal.h"
#include "scene/sceneResourceObject.h"
#include "sceneGraph/sceneWorldMesh.h"

#include <memory>

class AtlasInstance : public SceneResourceObject {
   typedef SceneResourceObject Parent;

public:
   AtlasInstance();
   ~AtlasInstance() override;

   // The loaded table of contents (nullptr before onAdd).
   const AtlasTOC* getGeomTOC() const { return mTOC.get(); }

   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box) override;
   // Drawn flat-shaded from its collision polygons.
   void prepRenderImage(SceneRenderState* state) override { mWorldMesh.prepRender(this, state, ColorF(0.5f, 0.52f, 0.36f)); }

   // Triggered at the end of every successful onAdd, the instance in the scene (server and
   // client): the physics world builds its Atlas colliders from here.
   static Signal<void(AtlasInstance*)>& getAddedSignal();

   static void initPersistFields();
   DECLARE_CONOBJECT(AtlasInstance);

protected:
   bool loadResource(const char* file) override;
   void unloadResource() override { mTOC.reset(); }
   void onResourceAdded() override { getAddedSignal().trigger(this); }

private:
   std::shared_ptr<AtlasTOC> mTOC;
   SceneWorldMesh mWorldMesh;
};
