// PhysXInterior and PhysXTSStatic: the builds of interior and static shape colliders.
#include "source/physics/physXStaticColliders.h"

#include "T3D/tsStatic.h"
#include "collision/concretePolyList.h"
#include "collision/frameAllocator.h"
#include "console/console.h"
#include "interior/interiorInstance.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/sim.h"
#include "source/physics/physXCook.h"
#include "source/physics/physXMaterialData.h"
#include "source/physics/physXPose.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

#include <cmath>
#include <utility>

// Turns interiors and static shapes into static convex actors in one side's physics world. Both
// builds gather surface points in a ConcretePolyList, cook them into convex meshes, pass the
// descriptors to the world and keep the refs it returns. The interior gets an actor per hull,
// placed by the instance's pose; the static shape gets a single actor of many hulls whose points
// are already in world space. Both builds store isServer before they make an actor, because
// onRemove uses it to find the world that must release it.
IMPLEMENT_CONOBJECT(PhysXInterior);
IMPLEMENT_CONOBJECT(PhysXTSStatic);

namespace {
// If the side's world is already gone, the refs are simply dropped. Null refs are skipped, because
// build stores whatever addActor returned.
void releaseAll(bool isServer, std::vector<PhysXActorRefPtr>& refs) {
   if (PhysXWorld* world = PhysXWorld::getWorld(isServer))
      for (const PhysXActorRefPtr& ref : refs)
         if (ref)
            world->removeActor(*ref);
   refs.clear();
}

// One hull's regular and null surfaces into the list, each with its plane.
U32 addHullSurfaces(const Interior& level, const Interior::ConvexHull& hull, ConcretePolyList& list) {
   // Doubles as the surface number given to the list, running on from regular to null surfaces:
   // with 6 regular and 2 null ones, the null ones are 6 and 7 and the result is 8.
   U32 surfaces = 0;
   auto add = [&](const Interior::Surface& s) {
      list.begin(s.material, surfaces);
      for (U32 w = 0; w < s.windingCount; ++w)
         list.vertex(list.addPoint(level.getPoint(level.getWindingIndex(s.windingStart + w))));
      list.plane(level.getPlane(s.planeIndex));
      list.end();
      ++surfaces;
   };
   for (U32 i = 0; i < hull.surfaceCount; ++i)
      add(level.getSurface(hull.surfaceStart + i));
   // Null surfaces bound the hull too; without their points the cooked shape could come out
   // smaller than the hull.
   for (U32 i = 0; i < hull.nullSurfaceCount; ++i)
      add(level.getNullSurface(hull.nullSurfaceStart + i));
   return surfaces;
}
} // namespace

// ---- PhysXInterior ---------------------------------------------------------------------------------

PhysXInterior::PhysXInterior() = default;
PhysXInterior::~PhysXInterior() = default;

void PhysXInterior::onRemove() {
   Parent::onRemove();
   // Every hull's actor, not only the last one's.
   releaseAll(isServer, mActors);
   // This actor is in mActors as well, so it has already been removed and only the reference is
   // left to drop.
   actorRef.reset();
}

bool PhysXInterior::build(bool server, InteriorInstance* instance) {
   const Interior* level = instance ? instance->getDetailLevel(0) : nullptr;
   if (!level) {
      Con::errorf("***PHYSX*** - Interior setup bailed with no resource! *************");
      return false;
   }
   isServer = server;
   PhysXWorld* world = PhysXWorld::getWorld(server);
   if (!world) {
      Con::errorf("***PHYSX*** - Interior setup bailed with no PhysX Server! ********************");
      return false;
   }
   auto* material = dynamic_cast<PhysXMaterialData*>(Sim::findObject("pxInteriorMaterial"));
   if (!material) {
      Con::errorf("***PHYSX*** - No Interior Material Datablock! (pxInteriorMaterial) *************");
      return false;
   }
   // Read once and copied into every shape below, so the material should be made on this side
   // before the build; until then the index is 0, the default material.
   const U16 materialIndex = static_cast<U16>(material->getMaterialIndex(server));

   // The world box in interior space, the instance's scale taken out.
   const Box3F& wb = instance->getWorldBox();
   const MatrixF& toObj = instance->getWorldTransform();
   const Point3F centre = toObj.mulP(wb.getCenter());
   const Point3F half = wb.getExtents() * 0.5f;
   auto axis = [](const Point3F& p, S32 a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; };
   F32 lo[3], hi[3];
   const Point3F& scale = instance->getScale();
   // Along interior axis r, the turned box reaches as far as the absolute values of row r weighted
   // by the half extents. With centre 10, extent 4 and scale 2 the range is 3 to 7. With scale -2
   // the division gives -3 and -7, which the swap puts back in order.
   for (S32 r = 0; r < 3; ++r) {
      const F32* row = &toObj.m[4 * r];
      const F32 extent = std::fabs(row[0]) * half.x + std::fabs(row[1]) * half.y + std::fabs(row[2]) * half.z;
      lo[r] = (axis(centre, r) - extent) / axis(scale, r);
      hi[r] = (axis(centre, r) + extent) / axis(scale, r);
      if (lo[r] > hi[r])
         std::swap(lo[r], hi[r]);
   }
   const Box3F box(Point3F(lo[0], lo[1], lo[2]), Point3F(hi[0], hi[1], hi[2]));

   FrameAllocatorMarker mark;
   U16* hulls = nullptr;
   U32 candidates = 0;
   level->getIntersectingHulls(box, &hulls, &candidates);
   if (candidates == 0 || !hulls) {
      Con::errorf("***PHYSX*** - Bailed with no intersecting hulls!!! *************");
      return false;
   }

   ConcretePolyList list;
   const MatrixF identity;
   // Scale goes into the points here because the actor's pose carries only rotation and position.
   // At scale 2, point (1, 2, 3) is cooked as (2, 4, 6).
   list.setTransform(&identity, scale);
   const NxQuat orientation = toSdkQuat(instance->getTransform());
   const NxVec3 position = toSdkVec(instance->getPosition());
   U32 added = 0, surfaceTotal = 0, vertexTotal = 0;
   for (U32 c = 0; c < candidates; ++c) {
      const U32 i = hulls[c];
      const Interior::ConvexHull& hull = level->getHull(i);
      if (!hull.bounds.isOverlapped(box))
         continue;
      // One list serves all hulls; left uncleared, it would cook the previous hulls' points into
      // this one.
      list.clear();
      surfaceTotal += addHullSurfaces(*level, hull, list);
      const U32 n = static_cast<U32>(list.mVertexList.size());
      vertexTotal += n;
      if (n == 0)
         continue;
      // A hull that will not cook as it is gets a second try with NX_CF_INFLATE_CONVEX added. If
      // that fails too, it is skipped and the remaining hulls are still built.
      NxConvexMesh* mesh = cookConvexMesh(world, list.mVertexList.data(), n, NX_CF_COMPUTE_CONVEX, false);
      if (!mesh) {
         Con::errorf("***PHYSX*** - NOTE - Failed to add Hull %i! with %i verts.  Trying extruded...",
                     static_cast<S32>(i), static_cast<S32>(n));
         mesh = cookConvexMesh(world, list.mVertexList.data(), n, NX_CF_COMPUTE_CONVEX | NX_CF_INFLATE_CONVEX,
                               false);
         if (!mesh)
            Con::errorf("***PHYSX*** - Error - Failed on second try to extrude");
      }
      if (!mesh)
         continue;
      // The descriptor holds only a pointer to the shape, so both must live until addActor
      // returns. No body is set, which makes the actor static.
      NxConvexShapeDesc shape;
      shape.meshData = mesh;
      shape.materialIndex = materialIndex;
      NxActorDesc desc;
      desc.shapes.push_back(&shape);
      actorRef = world->addActor(desc);
      mActors.push_back(actorRef);
      if (actorRef && actorRef->active) {
         actorRef->actor->setGlobalPosition(position);
         actorRef->actor->setGlobalOrientationQuat(orientation);
         ++added;
      }
   }
   Con::errorf("***PHYSX*** - for this object.....");
   // With 10 candidates, 2 of them outside the box and 1 that will not cook, this says 7 out of
   // 10. The surface and vertex totals are summed before cooking, so they include the hull that
   // failed.
   Con::errorf("***PHYSX*** - Added %i Hulls out of %i Total", static_cast<S32>(added), static_cast<S32>(candidates));
   Con::errorf("***PHYSX*** - with %i surfaces and %i vertices", static_cast<S32>(surfaceTotal),
               static_cast<S32>(vertexTotal));
   Con::errorf("***PHYSX*** - **Done with interior**");
   return added > 0;
}

// ---- PhysXTSStatic ---------------------------------------------------------------------------------

PhysXTSStatic::PhysXTSStatic() = default;
PhysXTSStatic::~PhysXTSStatic() = default;

void PhysXTSStatic::onRemove() {
   Parent::onRemove();
   // Before a build isServer is just its default, but actorRef is then null and nothing is looked
   // for in the scene.
   if (PhysXWorld* world = PhysXWorld::getWorld(isServer); world && actorRef)
      world->removeActor(*actorRef);
   actorRef.reset();
}

bool PhysXTSStatic::build(bool server, TSStatic* obj) {
   isServer = server;
   PhysXWorld* world = PhysXWorld::getWorld(server);
   if (!world || !obj || !obj->getShapeInstance())
      return false;
   TSShapeInstance* instance = obj->getShapeInstance();
   const TSShape* shape = instance->getShape();
   const std::vector<MatrixF>& nodes = instance->getNodeTransforms();
   // Points in world space: the actor stays at the identity pose.
   MatrixF shapeTransform = obj->getTransform();
   // The scale is multiplied in on the right, so it acts on a point before the object's rotation
   // and position. For an unrotated object at (10, 0, 0) with scale 2, point (1, 0, 0) ends at
   // (12, 0, 0).
   MatrixF scaled;
   scaled.scale(obj->getScale());
   shapeTransform.mul(scaled);

   ConcretePolyList list;
   NxActorDesc desc;
   hullDescs.clear();
   // The loop switches the object's own shape instance from detail to detail, so its current
   // detail is remembered here and put back afterwards.
   const S32 keptDetail = instance->getCurrentDetail();
   // The first negative entry ends the list: of 2, 3, -1, 5 only details 2 and 3 are built.
   for (S32 detail : obj->getCollisionDetails()) {
      if (detail < 0)
         break;
      instance->setCurrentDetail(detail);
      S32 first = 0, count = 0;
      shape->getDetailObjects(detail, &first, &count);
      const S32 objectDetail = shape->getObjectDetail(detail);
      list.setBaseTransform(shapeTransform);
      for (S32 i = first; i < first + count; ++i) {
         const TSMesh* mesh = shape->getMesh(i, objectDetail);
         if (!mesh)
            continue;
         const S32 node = shape->objects[i].nodeIndex;
         // A mesh with no node, or with one outside the transforms, gets the identity and so sits
         // at the shape's origin.
         const MatrixF at = node >= 0 && static_cast<size_t>(node) < nodes.size() ? nodes[node] : MatrixF();
         list.clear();
         if (!list.setTransform(&at, Point3F(1, 1, 1)))
            continue;
         mesh->buildPolyList(&list, nullptr);
         // An empty mesh gives no hull; the shape's other meshes still collide.
         if (list.mVertexList.empty())
            continue;
         NxConvexMesh* hull = cookConvexMesh(world, list.mVertexList.data(),
                                             static_cast<U32>(list.mVertexList.size()), NX_CF_COMPUTE_CONVEX, true);
         if (!hull)
            continue;
         auto sd = std::make_unique<NxConvexShapeDesc>();
         sd->meshData = hull;
         sd->materialIndex = 0;
         desc.shapes.push_back(sd.get());
         // Kept until the actor is made: the descriptor points at every detail's hulls.
         hullDescs.push_back(std::move(sd));
      }
      list.setBaseTransform(MatrixF());
   }
   instance->setCurrentDetail(keptDetail);
   bool made = false;
   if (!desc.shapes.empty()) {
      // On a rebuild the old actor goes only once there is at least one new hull. If no mesh gave
      // a hull, the old actor stays and the result is false.
      if (actorRef)
         world->removeActor(*actorRef);
      actorRef = world->addActor(desc);
      made = actorRef && actorRef->active;
   }
   hullDescs.clear();
   return made;
}
