// SceneGraph: drawing the scene of one side (the client's, gClientSceneGraph): how far a camera
// sees, the sky colour behind what it sees, the lights, and renderScene, which asks every
// client object in sight to add its meshes to a view's pass and hands the pass to the device.
//   GFXRenderPass pass;  ... viewport, projection, worldToCamera ...
//   gClientSceneGraph->renderScene(pass, cameraPosition);
#pragma once

#include "core/color.h"
#include "sceneGraph/lightManager.h"

class SceneContainer;
struct GFXRenderPass;

class SceneGraph {
public:
   explicit SceneGraph(SceneContainer* container) : mContainer(container) {}

   static constexpr F32 DefaultVisibleDistance = 500.0f;
   F32 getVisibleDistance() const { return mVisibleDistance; }
   // Not finite or not positive: the default.
   void setVisibleDistance(F32 dist);
   const ColorI& getSkyColor() const { return mSkyColor; }
   void setSkyColor(const ColorI& c) { mSkyColor = c; }
   LightManager* getLightManager() { return &mLightManager; }

   // Adds the draws of every object within the visible distance of `cameraPosition` to `pass`,
   // lights it with the active light and draws it.
   void renderScene(GFXRenderPass& pass, const Point3F& cameraPosition);

private:
   SceneContainer* mContainer;
   F32 mVisibleDistance = DefaultVisibleDistance;
   ColorI mSkyColor{120, 160, 210};
   LightManager mLightManager;
};

extern SceneGraph* gClientSceneGraph;
