// ShapeBase's mount points: the nodes "mount0".."mount31" of its shape, where other shapes and
// models sit on it.
#include "T3D/shapeBase.h"

#include <cstdio>

void ShapeBaseData::findShapeNodes() {
   mountPointNode = noMountNodes();
   eyeNode = -1;
   if (!mShape)
      return;
   for (S32 i = 0; i < NumMountPoints; ++i) {
      char name[16];
      std::snprintf(name, sizeof(name), "mount%d", i);
      mountPointNode[i] = mShape->findNode(name);
   }
   eyeNode = mShape->findNode("eye");
}

void ShapeBase::getMountTransform(U32 index, MatrixF* mat) const {
   *mat = getTransform();
   if (!mShapeInstance || !mDataBlock || index >= static_cast<U32>(ShapeBaseData::NumMountPoints))
      return;
   S32 node = getShapeData()->mountPointNode[index];
   if (node < 0 || node >= static_cast<S32>(mShapeInstance->getShape()->nodes.size()))
      return;
   *mat = getTransform() * mShapeInstance->getNodeTransform(node);
}
