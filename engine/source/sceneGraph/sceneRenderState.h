// SceneRenderState: one frame of one 3D view while the scene's objects add what they draw to it
// (SceneObject::prepRenderImage): the device pass being filled, where the camera is and how far
// it sees.
#pragma once

#include "gfx/gfx3D.h"
#include "math/mPoint.h"

class SceneRenderState {
public:
   SceneRenderState(GFXRenderPass& pass, const Point3F& cameraPosition, F32 visibleDistance)
      : mPass(pass), mCameraPosition(cameraPosition), mVisibleDistance(visibleDistance) {}

   GFXRenderPass& getPass() { return mPass; }
   std::vector<GFXDrawMesh>& getDraws() { return mPass.draws; }
   const Point3F& getCameraPosition() const { return mCameraPosition; }
   F32 getVisibleDistance() const { return mVisibleDistance; }

private:
   GFXRenderPass& mPass;
   Point3F mCameraPosition;
   F32 mVisibleDistance;
};
