// PhysXWorld: what enters and leaves the scene (actors, the bodies of shapes, joints, materials and
// cooked meshes), and the records of the actors it hands out.
#include "source/physics/physXWorld.h"

#include "T3D/shapeBase.h"
#include "console/console.h"
#include "scene/objectTypes.h"
#include "sdk/physics/nxPhysics.h"
#include "source/physics/physXJoint.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXPose.h"

#include <cmath>

namespace {
// The material of a game datablock's shapes on one side, or none.
const PhysXMaterialData* materialOf(const GameBaseData* data) {
   return data ? dynamic_cast<const PhysXMaterialData*>(data->materialBlock.get()) : nullptr;
}
} // namespace

PhysXActorRefPtr PhysXWorld::addShapeBase(ShapeBase* obj) {
   if (!obj)
      return nullptr;
   ShapeBaseData* data = obj->getShapeData();
   NxActorDesc actorDesc;
   NxBodyDesc bodyDesc;
   NxCapsuleShapeDesc capsule;
   NxBoxShapeDesc box;
   const Box3F objBox = obj->getObjBox();
   const Point3F extent = objBox.getExtents();
   // Older missions had their bodies as first made: the box one and a half times the object's,
   // at its origin; the player's capsule lying along y at its feet; both unturned. Since then a
   // body sits where the object is drawn.
   const bool legacy = Con::getBoolVariable("$pref::PhysX::LegacyShapeBodies", false);
   const PhysXMaterialData* material = materialOf(data);
   const U16 materialIndex = material ? static_cast<U16>(material->getMaterialIndex(isServerObject())) : 0;

   if (obj->getTypeMask() & PlayerObjectType) {
      capsule.radius = 0.75f * extent.x;
      capsule.height = 0.5f * extent.z;
      capsule.materialIndex = materialIndex;
      if (!legacy) {
         // Standing up (its axis, local y, turned onto z), its lowest point at the feet.
         capsule.localPose.M.fromQuat(NxQuat::fromAxisAngle(NxVec3(1, 0, 0), NxPiF32 / 2));
         const Point3F c = objBox.getCenter();
         capsule.localPose.t.set(c.x, c.y, objBox.minExtents.z + capsule.radius + 0.5f * capsule.height);
      }
      actorDesc.shapes.push_back(&capsule);
   } else {
      if (legacy) {
         box.dimensions.set(0.75f * extent.x, 0.75f * extent.y, 0.75f * extent.z);
      } else {
         box.dimensions.set(0.5f * extent.x, 0.5f * extent.y, 0.5f * extent.z);
         box.localPose.t = toSdkVec(objBox.getCenter());
      }
      box.materialIndex = materialIndex;
      if (!material)
         Con::errorf("PHYSX Error! - found a Physx (ShapeBase) object with missing 'material' in datablock!");
      actorDesc.shapes.push_back(&box);
   }
   const F32 mass = data ? data->mass : 0.0f;
   if (mass == 0.0f) {
      Con::errorf("PHYSX Error! - found a Physx (ShapeBase) object with missing 'mass' in datablock!");
      bodyDesc.mass = 1.0f;
   } else if (!std::isfinite(mass) || mass < 0.0f) {
      Con::errorf("PHYSX Error! - found a Physx (ShapeBase) object with a 'mass' of %g in datablock; 1 is used",
                  static_cast<double>(mass));
      bodyDesc.mass = 1.0f;
   } else {
      bodyDesc.mass = mass;
   }
   actorDesc.body = &bodyDesc;
   actorDesc.globalPose.t = toSdkVec(obj->getPosition());
   if (!legacy)
      actorDesc.globalPose.M.fromQuat(toSdkQuat(obj->getTransform()));
   return addActor(actorDesc);
}

PhysXActorRefPtr PhysXWorld::addActor(const NxActorDesc& desc) {
   if (!canUseScene())
      return nullptr;
   // Records whose owners let them go are forgotten now and then, so the table stays small.
   if ((mNextHandle & 0xFF) == 0)
      for (auto it = mRefs.begin(); it != mRefs.end();)
         it = it->second.expired() ? mRefs.erase(it) : std::next(it);
   auto ref = std::make_shared<PhysXActorRef>();
   ref->handle = mNextHandle++;
   mRefs[ref->handle] = ref;
   // The scene takes writes at any time (a step's writes wait for its end), so there is no wait
   // for a writable scene here.
   if (NxActor* actor = mScene->createActor(desc)) {
      actor->userData = this;
      ref->actor = actor;
      ref->active = true;
   } else {
      // Said here whatever errorReport is: the SDK's own report reaches the console only with it.
      const char* why = desc.checkValid();
      Con::errorf("***PHYSX*** - an actor%s%s was refused: %s", desc.name ? " " : "", desc.name ? desc.name : "",
                  why ? why : "the physics scene took none");
   }
   return ref;
}

bool PhysXWorld::removeActor(PhysXActorRef& ref) {
   if (!canUseScene())
      return false;
   if (ref.active && ref.actor) {
      mOwners.erase(ref.actor);
      // Its joints go with it: none may hold a released actor.
      releaseJointsOf(ref.actor);
      mScene->releaseActor(*ref.actor);
   }
   ref.actor = nullptr;
   ref.active = false;
   return true;
}

PhysXActorRefPtr PhysXWorld::findActorRef(U32 handle) const {
   auto it = mRefs.find(handle);
   return it == mRefs.end() ? nullptr : it->second.lock();
}

void PhysXWorld::setActorOwner(NxActor* actor, PhysXActor* owner) {
   if (!actor)
      return;
   if (owner)
      mOwners[actor] = owner;
   else
      mOwners.erase(actor);
}

PhysXActor* PhysXWorld::getActorOwner(NxActor* actor) const {
   auto it = mOwners.find(actor);
   return it == mOwners.end() ? nullptr : it->second;
}

NxJoint* PhysXWorld::addJoint(const NxJointDesc& desc) {
   if (!canUseScene())
      return nullptr;
   NxJoint* joint = mScene->createJoint(desc);
   if (joint) {
      joint->userData = this;
      mJoints.insert(joint);
   } else {
      const char* why = desc.checkValid();
      Con::errorf("***PHYSX*** - a joint%s%s was refused: %s", desc.name ? " " : "", desc.name ? desc.name : "",
                  why ? why : "the physics scene took none");
   }
   return joint;
}

bool PhysXWorld::removeJoint(NxJoint* joint) {
   if (!canUseScene())
      return false;
   // Only a joint of this world's scene: one of a world gone before was freed with its scene.
   if (!joint || !mJoints.erase(joint)) {
      Con::errorf("***PHYSX*** - PhysXWorld::removeJoint - the joint is not in this world");
      return false;
   }
   mJointOwners.erase(joint);
   mScene->releaseJoint(*joint);
   return true;
}

void PhysXWorld::setJointOwner(NxJoint* joint, PhysXJoint* owner) {
   if (!joint || !mJoints.count(joint))
      return;
   if (owner)
      mJointOwners[joint] = owner;
   else
      mJointOwners.erase(joint);
}

void PhysXWorld::releaseJointsOf(NxActor* actor) {
   for (auto it = mJoints.begin(); it != mJoints.end();) {
      NxJoint* joint = *it;
      NxActor* a = nullptr;
      NxActor* b = nullptr;
      joint->getActors(&a, &b);
      if (a != actor && b != actor) {
         ++it;
         continue;
      }
      if (auto owner = mJointOwners.find(joint); owner != mJointOwners.end()) {
         owner->second->jointReleased();
         mJointOwners.erase(owner);
      }
      it = mJoints.erase(it);
      mScene->releaseJoint(*joint);
   }
}

U16 PhysXWorld::createMaterial(const NxMaterialDesc& desc) {
   if (!canUseScene())
      return 0;
   NxMaterial* m = mScene->createMaterial(desc);
   if (!m) {
      const char* why = desc.checkValid();
      Con::errorf("***PHYSX*** - a material was refused: %s; shapes with it use the default material",
                  why ? why : "the physics scene took none");
   }
   return m ? m->getMaterialIndex() : 0;
}

U16 PhysXWorld::updateMaterial(const NxMaterialDesc& desc, U16 index) {
   if (!canUseScene())
      return 0;
   NxMaterial* m = mScene->getMaterialFromIndex(index);
   if (!m)
      return createMaterial(desc);
   if (const char* why = desc.checkValid()) {
      Con::errorf("***PHYSX*** - a material change was refused: %s; the material keeps its values", why);
      return index;
   }
   m->setRestitution(desc.restitution);
   m->setStaticFriction(desc.staticFriction);
   m->setDynamicFriction(desc.dynamicFriction);
   return index;
}

NxTriangleMesh* PhysXWorld::createTriangleMesh(NxStream& stream) {
   return mSdk ? mSdk->createTriangleMesh(stream) : nullptr;
}

NxConvexMesh* PhysXWorld::createConvexMesh(NxStream& stream) {
   return mSdk ? mSdk->createConvexMesh(stream) : nullptr;
}
