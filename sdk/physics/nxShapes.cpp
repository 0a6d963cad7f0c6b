// Shapes: the SDK's shape objects over Bullet's collision shapes, with each shape's volume, centre
// of mass and inertia for the actor's mass.
#include "sdk/physics/nxInternal.h"

#include <algorithm>

namespace nxi {
namespace {

// The margin is a share of a small box at most, so it never eats the box.
constexpr NxReal kMarginShare = 0.2f;

// Joins an SDK shape interface with the ShapeCore that the rest of the code works on. The getters
// read the caller's values from the core; the step reads simMaterial instead of material.
template <class Base> class ShapeImpl : public Base, public ShapeCoreHolder {
public:
   NxShapeType getType() const override { return core.type; }
   NxActor& getActor() const override { return *core.actor; }
   NxMat34 getLocalPose() const override { return core.localPose; }
   NxVec3 getLocalPosition() const override { return core.localPose.t; }
   NxMaterialIndex getMaterial() const override { return core.material; }
   // getMaterial gives the new index at once, while the step's copy and the body follow when no
   // step is running. The queued work holds a plain pointer to the core, so the shape must live
   // until it has run.
   void setMaterial(NxMaterialIndex index) override {
      core.material = index;
      ShapeCore* c = &core;
      core.actor->scene.whenIdle([c] {
         c->simMaterial = c->material;
         c->actor->syncBodyMaterial();
      });
   }
};

class BoxShapeImpl : public ShapeImpl<NxBoxShape> {
public:
   NxVec3 dimensions;
   NxVec3 getDimensions() const override { return dimensions; }
   NxBoxShape* isBox() override { return this; }
};

class SphereShapeImpl : public ShapeImpl<NxSphereShape> {
public:
   NxReal radius = 0;
   NxReal getRadius() const override { return radius; }
   NxSphereShape* isSphere() override { return this; }
};

class CapsuleShapeImpl : public ShapeImpl<NxCapsuleShape> {
public:
   NxReal radius = 0, height = 0;
   NxReal getRadius() const override { return radius; }
   NxReal getHeight() const override { return height; }
   NxCapsuleShape* isCapsule() override { return this; }
};

class ConvexShapeImpl : public ShapeImpl<NxConvexShape> {
public:
   // Gives back the reference makeShape took on the mesh. The pointer is followed without a test,
   // so it has to be set before a shape of this type can be destroyed; the triangle mesh shape
   // works the same way.
   ~ConvexShapeImpl() override { --core.convexMesh->refs; }
   NxConvexMesh& getConvexMesh() const override { return *core.convexMesh; }
   NxConvexShape* isConvexMesh() override { return this; }
};

class TriangleMeshShapeImpl : public ShapeImpl<NxTriangleMeshShape> {
public:
   ~TriangleMeshShapeImpl() override { --core.triangleMesh->refs; }
   NxTriangleMesh& getTriangleMesh() const override { return *core.triangleMesh; }
   NxTriangleMeshShape* isTriangleMesh() override { return this; }
};

void diagonalInertia(NxMat33& m, NxReal xx, NxReal yy, NxReal zz) {
   m.zero();
   m.m[0][0] = xx;
   m.m[1][1] = yy;
   m.m[2][2] = zz;
}

} // namespace

ShapeCoreHolder::~ShapeCoreHolder() = default;

// The cast goes sideways from the SDK interface to the holder base of the same object. For null it
// gives null, and deleting that does nothing.
void ShapeDeleter::operator()(NxShape* shape) const {
   delete dynamic_cast<ShapeCoreHolder*>(shape);
}

ShapeCore* coreOf(NxShape* shape) {
   ShapeCoreHolder* h = dynamic_cast<ShapeCoreHolder*>(shape);
   return h ? &h->core : nullptr;
}

// Builds the shape, its Bullet shape and its mass values for a density of 1. Box, sphere and
// capsule own their Bullet shape; convex and mesh borrow the one in the shared mesh. An unknown
// type gives null.
ShapePtr makeShape(ActorImpl& actor, const NxShapeDesc& desc) {
   ShapePtr shape;
   ShapeCore* core = nullptr;
   switch (desc.type) {
   case NX_SHAPE_BOX: {
      const auto& d = static_cast<const NxBoxShapeDesc&>(desc);
      auto s = std::make_unique<BoxShapeImpl>();
      s->dimensions = d.dimensions;
      core = &s->core;
      // Half lengths, as Bullet's box takes them, which is where the 8 in the volume comes from.
      // With all three at 1 the volume is 8 and each inertia is 8 / 3 * 2, about 5.33, the same as
      // m / 12 * (2 * 2 + 2 * 2).
      const NxVec3& h = d.dimensions;
      auto box = std::make_unique<btBoxShape>(toBt(h));
      // The skin width, but at most a fifth of the smallest half length: for 0.5, 0.5 and 0.05 the
      // limit is 0.01, so a skin of 0.025 is cut to 0.01.
      box->setMargin(std::min(actor.scene.sdk().getParameter(NX_SKIN_WIDTH), kMarginShare * std::min({h.x, h.y, h.z})));
      // Faces for contact clipping against hulls (box against box has a test of its own).
      box->initializePolyhedralFeatures();
      core->ownShape = std::move(box);
      core->volume = 8 * h.x * h.y * h.z;
      diagonalInertia(core->inertia, core->volume / 3 * (h.y * h.y + h.z * h.z),
                      core->volume / 3 * (h.x * h.x + h.z * h.z), core->volume / 3 * (h.x * h.x + h.y * h.y));
      shape.reset(s.release());
      break;
   }
   case NX_SHAPE_SPHERE: {
      const auto& d = static_cast<const NxSphereShapeDesc&>(desc);
      auto s = std::make_unique<SphereShapeImpl>();
      s->radius = d.radius;
      core = &s->core;
      core->ownShape = std::make_unique<btSphereShape>(d.radius);
      core->volume = 4.0f / 3.0f * NxPiF32 * d.radius * d.radius * d.radius;
      // Two fifths of mass times radius squared, for a solid ball.
      const NxReal i = 0.4f * core->volume * d.radius * d.radius;
      diagonalInertia(core->inertia, i, i, i);
      shape.reset(s.release());
      break;
   }
   case NX_SHAPE_CAPSULE: {
      const auto& d = static_cast<const NxCapsuleShapeDesc&>(desc);
      auto s = std::make_unique<CapsuleShapeImpl>();
      s->radius = d.radius;
      s->height = d.height;
      core = &s->core;
      // Along y, as the descriptor has it.
      core->ownShape = std::make_unique<btCapsuleShape>(d.radius, d.height);
      // The height is that of the cylinder between the two caps, so the whole capsule is h + 2r
      // long. Bullet counts it the same way.
      const NxReal r = d.radius, h = d.height;
      const NxReal cyl = NxPiF32 * r * r * h, caps = 4.0f / 3.0f * NxPiF32 * r * r * r;
      core->volume = cyl + caps;
      const NxReal axial = cyl * r * r / 2 + caps * 0.4f * r * r;
      // The caps sit away from the centre, which adds the h terms. For r = 1 and h = 2 the volume
      // is about 10.47, axial 4.82 and across 12.67. With h = 0 only 0.4 * r * r of the caps is
      // left and the formula becomes the ball's.
      const NxReal across = cyl * (h * h / 12 + r * r / 4) + caps * (0.4f * r * r + h * h / 4 + 3 * h * r / 8);
      diagonalInertia(core->inertia, across, axial, across);
      shape.reset(s.release());
      break;
   }
   case NX_SHAPE_CONVEX: {
      const auto& d = static_cast<const NxConvexShapeDesc&>(desc);
      auto s = std::make_unique<ConvexShapeImpl>();
      core = &s->core;
      core->convexMesh = static_cast<ConvexMeshImpl*>(d.meshData);
      // Counts this shape as a user of the mesh; the shape's destructor takes it off again.
      ++core->convexMesh->refs;
      core->btShape = core->convexMesh->shape();
      core->volume = core->convexMesh->data().volume;
      core->centerOfMass = core->convexMesh->data().centerOfMass;
      core->inertia = core->convexMesh->data().inertia;
      shape.reset(s.release());
      break;
   }
   case NX_SHAPE_MESH: {
      const auto& d = static_cast<const NxTriangleMeshShapeDesc&>(desc);
      auto s = std::make_unique<TriangleMeshShapeImpl>();
      core = &s->core;
      // No volume, centre or inertia is set for a triangle mesh here; they stay as the core starts
      // with them.
      core->triangleMesh = static_cast<TriangleMeshImpl*>(d.meshData);
      ++core->triangleMesh->refs;
      core->btShape = core->triangleMesh->shape();
      shape.reset(s.release());
      break;
   }
   }
   if (!core)
      return nullptr;
   // Only a shape made here is marked as ours through the core. A borrowed one belongs to its mesh
   // and may serve several shapes, so it is left alone.
   if (core->ownShape) {
      core->btShape = core->ownShape.get();
      core->btShape->setUserIndex(OurUserIndex);
   }
   core->actor = &actor;
   core->type = desc.type;
   core->localPose = desc.localPose;
   // Both copies start equal; setMaterial changes the first at once and the second later.
   core->material = core->simMaterial = desc.materialIndex;
   core->density = desc.density;
   core->mass = desc.mass;
   core->owner = shape.get();
   shape->userData = desc.userData;
   return shape;
}

// Finds which of an actor's shapes a contact wrapper belongs to; null for an object that is not
// the SDK's or an actor without shapes.
const ShapeCore* shapeOf(const btCollisionObjectWrapper* w) {
   const btCollisionObject* obj = w->getCollisionObject();
   if (obj->getUserIndex() != OurUserIndex)
      return nullptr;
   const ActorImpl* a = static_cast<const ActorImpl*>(obj->getUserPointer());
   if (a->shapes.empty())
      return nullptr;
   // Climbs until the parent is the compound itself. For a triangle of a mesh that is child 2, the
   // first wrapper's parent is the mesh, so its index is passed over; the next one's parent is the
   // compound, and its index 2 picks cores[2]. This needs cores to keep the order of the
   // compound's children.
   if (a->compound) {
      // The compound's child wrapper carries the child's index; a triangle's wrapper sits below it.
      for (const btCollisionObjectWrapper* c = w; c; c = c->m_parent)
         if (c->m_parent && c->m_parent->getCollisionShape() == a->compound.get() && c->m_index >= 0 &&
             static_cast<size_t>(c->m_index) < a->shapes.size())
            return a->cores[c->m_index];
   }
   // The single shape of a simple body, and also the fallback when no wrapper in the chain
   // matched.
   return a->cores[0];
}

} // namespace nxi
