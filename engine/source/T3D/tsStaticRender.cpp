// Drawing a static shape: its meshes where it is drawn, scaled.
#include "T3D/tsStatic.h"
#include "sceneGraph/sceneRenderState.h"
#include "ts/tsShapeInstance.h"

void TSStatic::prepRenderImage(SceneRenderState* state) {
   if (!mShapeInstance)
      return;
   MatrixF at = getRenderTransform();
   at.scale(getScale());
   mShapeInstance->render(at, state->getDraws());
}
