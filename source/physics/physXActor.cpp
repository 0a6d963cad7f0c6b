// PhysXActor and its datablock: the object's life and the making of its body. Ticks, the network
// and script methods are in physXActorNet.cpp.
#include "source/physics/physXActor.h"

#include "collision/concretePolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "scene/objectTypes.h"
#include "sdk/physics/nxMemoryStream.h"
#include "sdk/physics/nxPhysics.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXPose.h"
#include "ts/tsMesh.h"

#include <cmath>

// Gives an object in the scene a rigid body in the physics world, shaped and weighed by its
// datablock. Script fields fill the datablock, which travels to clients through packData and
// unpackData in matching order. onNewDataBlock must have accepted the datablock before onAdd,
// which calls createActor to describe the body, add it to the world, set its mass and register the
// object as its owner. From then on placeBody pushes the object's pose to the body and
// takeBodyPose brings the body's pose back. onRemove undoes the ownership and drops the reference.
IMPLEMENT_CONOBJECT(PhysXActorData);
IMPLEMENT_CONOBJECT(PhysXActor);

namespace {
const EnumTable::Enums gShapeEnums[] = {
   {PhysXActorData::Box, "box"},         {PhysXActorData::Sphere, "sphere"}, {PhysXActorData::Capsule, "capsule"},
   {PhysXActorData::TriMesh, "trimesh"}, {PhysXActorData::Other, "other"},
};
// The count must match the number of rows in gShapeEnums.
const EnumTable gShapeTable = {5, gShapeEnums};

// Null and unnamed objects both give an empty string, so the result can go straight to a %s.
const char* nameOf(const SimObject* obj) {
   return obj && obj->getName() ? obj->getName() : "";
}
} // namespace

// ---- PhysXActorData -------------------------------------------------------------------------------

void PhysXActorData::initPersistFields() {
   Parent::initPersistFields();
   addGroup("PhysX");
   addField("pxShape", TypeEnum, Offset(pxShape, PhysXActorData), 1, &gShapeTable);
   addField("pxRadius", TypeF32, Offset(pxRadius, PhysXActorData));
   addField("pxHeight", TypeF32, Offset(pxHeight, PhysXActorData));
   addField("pxKinematicBody", TypeBool, Offset(pxKinematicBody, PhysXActorData));
   endGroup("PhysX");
}

void PhysXActorData::packData(BitStream* stream) {
   Parent::packData(stream);
   // unpackData must read the same fields in the same order and widths. The cast through U32 keeps
   // the bits, so a pxShape of -1 arrives as -1 and ends in createActor's default case.
   stream->writeU32(static_cast<U32>(pxShape));
   stream->writeF32(pxRadius);
   stream->writeF32(pxHeight);
   stream->writeFlag(pxKinematicBody);
}

void PhysXActorData::unpackData(BitStream* stream) {
   Parent::unpackData(stream);
   pxShape = static_cast<S32>(stream->readU32());
   pxRadius = stream->readF32();
   pxHeight = stream->readF32();
   pxKinematicBody = stream->readFlag();
}

// ---- PhysXActor: life ---------------------------------------------------------------------------------

PhysXActor::PhysXActor() {
   mTypeMask |= StaticShapeObjectType;
   // ScopeAlways ghosts the object to each client however far away it is.
   mNetFlags |= Ghostable | ScopeAlways;
}

// Defined here, where the SDK's descriptor types are complete, as deleting them requires.
PhysXActor::~PhysXActor() = default;

void PhysXActor::initPersistFields() {
   Parent::initPersistFields();
   addField("actorID", TypeS32, Offset(actorID, PhysXActor));
}

bool PhysXActor::onAdd() {
   // mActorData is null when onNewDataBlock refused the datablock; createActor reads it unchecked,
   // so the object must not be added without it.
   if (!Parent::onAdd() || !mActorData)
      return false;
   // A ghost that finds no server world in its process has no server body beside it, so it must
   // simulate one itself.
   if (isGhost() && !PhysXWorld::getWorld(true))
      mClientSimulates = true;
   if (mClientSimulates || !isGhost()) {
      // The result is not looked at: the object stays added even when no body could be made. The
      // script's onAdd comes afterwards, so it can already work with the body.
      createActor(!isGhost(), mClientSimulates);
      if (!isGhost())
         Con::executef(mDataBlock, "onAdd", scriptThis());
      setMaskBits(ActorTransformMask);
   }
   setMaskBits(ActorIdMask);
   return true;
}

void PhysXActor::onRemove() {
   if (!isGhost() && mDataBlock)
      Con::executef(mDataBlock, "onRemove", scriptThis());
   Parent::onRemove();
   PhysXWorld* world = PhysXWorld::getWorld(!isGhost());
   if (world && mActorRef && ownsBody()) {
      // The owner is cleared first, so that the body no longer leads back to this object while it
      // is being removed.
      world->setActorOwner(mActorRef->actor, nullptr);
      world->removeActor(*mActorRef);
   }
   // Dropped in every case, also when the world is gone or the body belongs to someone else.
   mActorRef.reset();
}

bool PhysXActor::onNewDataBlock(GameBaseData* dptr) {
   // A null datablock or one of another class leaves mActorData null.
   mActorData = dynamic_cast<PhysXActorData*>(dptr);
   if (!mActorData) {
      Con::errorf("PhysXActor: %s is no PhysXActorData", dptr ? dptr->getIdString() : "none");
      return false;
   }
   if (!Parent::onNewDataBlock(dptr))
      return false;
   Con::executef(dptr, "onNewDataBlock", scriptThis());
   return true;
}

// ---- the body -------------------------------------------------------------------------------------

bool PhysXActor::createActorIfMissing(bool isServer) {
   // False means either that a reference is already held or that there is no world yet.
   if (mActorRef || !PhysXWorld::getWorld(isServer))
      return false;
   return createActor(isServer, true);
}

void PhysXActor::releaseShapeDescs() {
   // The actor descriptor goes first, because its shape list holds plain pointers into mHullDescs.
   mActorDesc.reset();
   mHullDescs.clear();
}

bool PhysXActor::createActor(bool isServer, bool force) {
   // The world follows from isGhost(), not from isServer, which together with force only decides
   // whether a body is made at all.
   PhysXWorld* world = PhysXWorld::getWorld(!isGhost());
   if (!world)
      return false;
   // A ghost that need not simulate succeeds without a body.
   if (!isServer && !force)
      return true;

   releaseShapeDescs();
   mActorDesc = std::make_unique<NxActorDesc>();
   NxBodyDesc body;
   body.mass = 1.0f;
   if (mActorData->pxKinematicBody)
      body.flags |= NX_BF_KINEMATIC;
   // The descriptor points at locals from here on (the body, and the shape descriptors below), so
   // it must be released before this method returns. The shapes are declared outside the switch to
   // live until addActor.
   mActorDesc->body = &body;
   mActorDesc->name = getName();
   // Made where the object stands (and placed there again below): a body made at the origin
   // first would stand inside every other body made there.
   mActorDesc->globalPose.M.fromQuat(toSdkQuat(getTransform()));
   mActorDesc->globalPose.t = toSdkVec(getPosition());

   const PhysXMaterialData* material = dynamic_cast<const PhysXMaterialData*>(mActorData->materialBlock.get());
   // Without a material, or with a block of another class, index 0 is used.
   const U16 materialIndex = material ? static_cast<U16>(material->getMaterialIndex(!isGhost())) : 0;
   const Box3F objBox = getObjBox();
   NxBoxShapeDesc box;
   NxSphereShapeDesc sphere;
   NxCapsuleShapeDesc capsule;
   switch (mActorData->pxShape) {
   case PhysXActorData::Box:
      // The SDK takes half extents: an object box of 2 x 4 x 6 gives 1, 2, 3. The local offset is
      // needed because the body's origin is the object's, which need not be the box's centre.
      box.dimensions = toSdkVec(objBox.getExtents() * 0.5f);
      box.localPose.t = toSdkVec(objBox.getCenter());
      box.materialIndex = materialIndex;
      mActorDesc->shapes.push_back(&box);
      break;
   case PhysXActorData::Sphere:
      sphere.radius = mActorData->pxRadius;
      sphere.materialIndex = materialIndex;
      mActorDesc->shapes.push_back(&sphere);
      break;
   case PhysXActorData::Capsule:
      capsule.radius = mActorData->pxRadius;
      capsule.height = mActorData->pxHeight;
      capsule.materialIndex = materialIndex;
      mActorDesc->shapes.push_back(&capsule);
      break;
   case PhysXActorData::TriMesh:
      cookHulls(!isGhost(), *mActorDesc);
      break;
   case PhysXActorData::Other:
      box.dimensions = toSdkVec(objBox.getExtents() * 0.5f);
      box.materialIndex = materialIndex;
      mActorDesc->shapes.push_back(&box);
      break;
   default:
      Con::errorf("***PHYSX*** - PhysXActor '%s': pxShape %d is no shape kind; the body gets no shape", nameOf(this),
                  mActorData->pxShape);
      break;
   }

   PhysXActorRefPtr ref = world->addActor(*mActorDesc);
   // The SDK copies what it needs: the descriptors go once the actor is made.
   releaseShapeDescs();
   // Kept even when the actor is inactive, and then createActorIfMissing does not try again; after
   // a null reference it does.
   mActorRef = ref;
   // A simulating client carries on without a working body, hence the null checks on actor below.
   if ((!ref || !ref->active) && !mClientSimulates)
      return false;
   NxActor* actor = ref ? ref->actor : nullptr;
   if (actor)
      actor->wakeUp(1.0f);
   Con::printf(isGhost() ? "***PHYSX*** - Adding Client Actor - '%s'" : "***PHYSX*** - Adding Server Actor - '%s'",
               nameOf(mDataBlock));

   const F32 mass = mActorData->mass;
   // The SDK takes a density or a total mass, and the density of 0 selects the mass. A datablock
   // mass of 2.5 is used as it is; 0, -5 and NaN all become 1, the last two with an error.
   if (mass == 0.0f) {
      if (actor) {
         Con::printf("***PHYSX*** - found a Physx (PhysxActor) object with missing 'mass' in datablock!");
         actor->updateMassFromShapes(0, 1.0f);
      }
   } else if (!std::isfinite(mass) || mass < 0.0f) {
      if (actor) {
         Con::errorf("***PHYSX*** - found a Physx (PhysxActor) object with a 'mass' of %g in datablock; 1 is used",
                     static_cast<double>(mass));
         actor->updateMassFromShapes(0, 1.0f);
      }
   } else if (actor) {
      actor->updateMassFromShapes(0, mass);
      Con::printf("***PHYSX*** - Physx (PhysxActor) 'mass' set  to %f", static_cast<double>(mass));
   }
   if (material)
      Con::printf("***PHYSX*** - Physx (PhysxActor) 'material' set  to %s", nameOf(material));
   if (actor) {
      world->setActorOwner(actor, this);
      placeBody();
   }
   return true;
}

void PhysXActor::cookHulls(bool isServer, NxActorDesc& desc) {
   PhysXWorld* world = PhysXWorld::getWorld(isServer);
   if (!world || !mShapeInstance)
      return;
   const TSShape* shape = mShapeInstance->getShape();
   const std::vector<MatrixF>& nodes = mShapeInstance->getNodeTransforms();
   const PhysXMaterialData* material = dynamic_cast<const PhysXMaterialData*>(mActorData->materialBlock.get());
   const U16 materialIndex = material ? static_cast<U16>(material->getMaterialIndex(isServer)) : 0;
   // The hulls are in the object's own space, its scale applied: the body carries the object's
   // transform.
   MatrixF scaled;
   // Scale is applied after the node's transform: with a scale of 2, a point at x = 1 under an
   // unrotated node at x = 3 ends at (1 + 3) * 2 = 8.
   scaled.scale(getScale());
   ConcretePolyList list;
   // Paired with NxCloseCooking at the end; the loops below leave only by break or continue, so
   // that a bad mesh cannot skip it.
   NxInitCooking();
   for (S32 detail : mActorData->collisionDetails) {
      // The first negative entry ends the list.
      if (detail < 0)
         break;
      S32 first = 0, count = 0;
      shape->getDetailObjects(detail, &first, &count);
      const S32 objectDetail = shape->getObjectDetail(detail);
      for (S32 i = first; i < first + count; ++i) {
         const TSMesh* mesh = shape->getMesh(i, objectDetail);
         if (!mesh)
            continue;
         const S32 node = shape->objects[i].nodeIndex;
         MatrixF at = scaled;
         // A mesh without a valid node gets the scale alone.
         if (node >= 0 && static_cast<size_t>(node) < nodes.size())
            at.mul(nodes[node]);
         list.clear();
         // The scale is already in the matrix, so passing it here too would apply it twice.
         if (!list.setTransform(&at, Point3F(1, 1, 1)))
            continue;
         mesh->buildPolyList(&list, nullptr);
         // A mesh without points gives no hull; the others still do.
         if (list.mVertexList.empty())
            continue;
         NxConvexMeshDesc cd;
         cd.numVertices = static_cast<NxU32>(list.mVertexList.size());
         cd.pointStrideBytes = sizeof(Point3F);
         // The SDK reads the points straight from the list, which must stay unchanged until the
         // cooking is done.
         cd.points = list.mVertexList.data();
         cd.flags = NX_CF_COMPUTE_CONVEX;
         MemoryWriteBuffer cooked;
         if (!NxCookConvexMesh(cd, cooked)) {
            Con::errorf("***PHYSX*** - PhysXActor '%s': a collision mesh made no hull", nameOf(this));
            continue;
         }
         // Reads from the memory of cooked, which must outlive it.
         MemoryReadBuffer in(cooked.data.data(), cooked.data.size());
         NxConvexMesh* hull = world->createConvexMesh(in);
         if (!hull)
            continue;
         auto sd = std::make_unique<NxConvexShapeDesc>();
         sd->meshData = hull;
         sd->materialIndex = materialIndex;
         // The raw pointer stays valid after the move below, since only ownership changes hands;
         // mHullDescs keeps the descriptor alive until addActor has copied it.
         desc.shapes.push_back(sd.get());
         mHullDescs.push_back(std::move(sd));
      }
   }
   NxCloseCooking();
}

bool PhysXActor::getNodePosition(const char* nodeName, Point3F& out) const {
   if (!mShapeInstance || !nodeName)
      return false;
   const S32 node = mShapeInstance->getShape()->findNode(nodeName);
   if (node < 0)
      return false;
   // Neither the object's scale nor its transform is applied here. On failure out is left
   // untouched.
   out = mShapeInstance->getNodeTransform(node).getPosition();
   return true;
}

void PhysXActor::placeBody() {
   // An inactive reference has no body to move.
   if (!mActorRef || !mActorRef->active)
      return;
   mActorRef->actor->setGlobalOrientationQuat(toSdkQuat(getTransform()));
   mActorRef->actor->setGlobalPosition(toSdkVec(getPosition()));
}

void PhysXActor::takeBodyPose() {
   // The caller must make sure that there is a body; unlike placeBody, nothing is checked here.
   NxActor* a = mActorRef->actor;
   // The parent's: the pose comes from the body and must not be sent back to it.
   Parent::setTransform(fromSdkPose(a->getGlobalPose()));
}
