// Drawing a shape: its meshes as animated now, where it is drawn, scaled.
#include "T3D/shapeBase.h"
#include "sceneGraph/sceneRenderState.h"
#include "ts/tsShapeInstance.h"

void ShapeBase::getRenderEyeTransform(MatrixF* mat) {
   *mat = getRenderTransform();
   if (!mShapeInstance)
      return;
   // The eye stays at the shape's own render transform unless this number names one of its nodes;
   // -1 means no eye node.
   const S32 eye = getShapeData() ? getShapeData()->eyeNode : -1;
   if (eye < 0 || eye >= static_cast<S32>(mShapeInstance->getShape()->nodes.size()))
      return;
   // Only the node's position is used; the rotation remains that of the render transform.
   mat->setPosition(getRenderTransform().mulP(mShapeInstance->getNodeTransform(eye).getPosition()));
}

void ShapeBase::prepRenderImage(SceneRenderState* state) {
   if (!mShapeInstance)
      return;
   MatrixF at = getRenderTransform();
   // Scaling a local copy leaves the stored render transform unscaled.
   at.scale(getScale());
   mShapeInstance->render(at, state->getDraws());
}

