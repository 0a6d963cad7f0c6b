/*
 * Gathers one view's meshes from the objects around the camera, sets the active light and hands
 * the filled pass to the device.
 */
#include "sceneGraph/sceneGraph.h"

#include "gfx/gfxDevice.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"
#include "sceneGraph/sceneRenderState.h"

#include <cmath>

namespace {
SceneGraph sClientSceneGraph(&gClientContainer);
} // namespace

SceneGraph* gClientSceneGraph = &sClientSceneGraph;

void SceneGraph::setVisibleDistance(F32 dist) {
   mVisibleDistance = std::isfinite(dist) && dist > 0.0f ? dist : DefaultVisibleDistance;
}

void SceneGraph::renderScene(GFXRenderPass& pass, const Point3F& cameraPosition) {
   SceneRenderState state(pass, cameraPosition, mVisibleDistance);
   const F32 r = mVisibleDistance;
   // The searched volume is a cube, not a sphere: at the default 500, an object near a corner,
   // about 866 away, is still asked to draw.
   const Box3F sight(cameraPosition - Point3F(r, r, r), cameraPosition + Point3F(r, r, r));
   mContainer->findObjects(sight, 0xFFFFFFFFu, [&](SceneObject* obj) { obj->prepRenderImage(&state); });
   pass.light = mLightManager.getActiveLight().toGFXLight();
   GFX->renderPass(pass);
}
