#include "source/physics/physXPlayerBody.h"

#include "sdk/physics/nxPhysics.h"
#include "source/physics/physXPose.h"

PhysXPlayerBody::~PhysXPlayerBody() {
   // A body left behind would stand in the scene where its player last was.
   if (mRef && mRef->active)
      if (PhysXWorld* world = PhysXWorld::getWorld(mIsServer))
         world->removeActor(*mRef);
}

void PhysXPlayerBody::setTransform(const MatrixF& mat) {
   if (!mRef || !mRef->active)
      return;
   mRef->actor->setGlobalOrientationQuat(toSdkQuat(mat));
   mRef->actor->setGlobalPosition(toSdkVec(mat.getPosition()));
}
