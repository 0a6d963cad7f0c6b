// PhysXWorld: the colliders of the world's geometry (terrain, interiors, static shapes) and the
// players' bodies, made as the engine's objects of the world's side join the scene; the
// colliders are released with the world, a player's body with its player.
#include "source/physics/physXWorld.h"

#include "T3D/player.h"
#include "T3D/tsStatic.h"
#include "atlas/atlasInstance.h"
#include "interior/interiorInstance.h"
#include "source/physics/physXPlayerBody.h"
#include "source/physics/physXStaticColliders.h"
#include "source/physics/physXTerrain.h"
#include "terrain/terrainBlock.h"

PhysXTerrain* PhysXWorld::getTerrain() const {
   return static_cast<PhysXTerrain*>(mTerrain.get());
}

void PhysXWorld::listenForGeometry(bool listen) {
   if (listen == mListening)
      return;
   mListening = listen;
   if (listen) {
      TerrainBlock::getAddedSignal().notify(this, &PhysXWorld::onTerrainAdded);
      AtlasInstance::getAddedSignal().notify(this, &PhysXWorld::onAtlasAdded);
      InteriorInstance::getAddedSignal().notify(this, &PhysXWorld::onInteriorAdded);
      TSStatic::getAddedSignal().notify(this, &PhysXWorld::onTSStaticAdded);
      Player::getAddedSignal().notify(this, &PhysXWorld::onPlayerAdded);
   } else {
      TerrainBlock::getAddedSignal().remove(this, &PhysXWorld::onTerrainAdded);
      AtlasInstance::getAddedSignal().remove(this, &PhysXWorld::onAtlasAdded);
      InteriorInstance::getAddedSignal().remove(this, &PhysXWorld::onInteriorAdded);
      TSStatic::getAddedSignal().remove(this, &PhysXWorld::onTSStaticAdded);
      Player::getAddedSignal().remove(this, &PhysXWorld::onPlayerAdded);
   }
}

// Each world takes the objects of its own side: server objects, or ghosts.
void PhysXWorld::onTerrainAdded(TerrainBlock* block) {
   if (block && block->isGhost() == isGhost())
      addTerrain();
}

void PhysXWorld::onAtlasAdded(AtlasInstance* atlas) {
   if (atlas && atlas->isGhost() == isGhost())
      addTerrain();
}

void PhysXWorld::onInteriorAdded(InteriorInstance* interior) {
   if (interior && interior->isGhost() == isGhost())
      addInterior(interior);
}

void PhysXWorld::onTSStaticAdded(TSStatic* shape) {
   if (shape && shape->isGhost() == isGhost())
      addTSStatic(shape);
}

void PhysXWorld::onPlayerAdded(Player* player) {
   if (!player || player->isGhost() != isGhost())
      return;
   // Without a scene (a client sharing the server's process) the descriptors are still made,
   // and no body comes back.
   if (PhysXActorRefPtr ref = addShapeBase(player))
      player->setPhysicsBody(std::make_unique<PhysXPlayerBody>(std::move(ref), isServerObject()));
}

void PhysXWorld::addTerrain() {
   if (!canUseScene())
      return;
   if (!mTerrain) {
      auto* terrain = new PhysXTerrain();
      if (!terrain->registerObject()) {
         delete terrain;
         return;
      }
      mTerrain = terrain;
   }
   getTerrain()->build(isServerObject());
}

namespace {
// A collider of the world, registered and kept, then built from its object.
template <class Collider, class Object>
bool addCollider(std::vector<SimObjectPtr<SimObject>>& colliders, bool isServer, Object* obj) {
   auto* collider = new Collider();
   if (!collider->registerObject()) {
      delete collider;
      return false;
   }
   colliders.emplace_back(collider);
   return collider->build(isServer, obj);
}
} // namespace

bool PhysXWorld::addInterior(InteriorInstance* interior) {
   return canUseScene() && addCollider<PhysXInterior>(mColliders, isServerObject(), interior);
}

bool PhysXWorld::addTSStatic(TSStatic* shape) {
   return canUseScene() && addCollider<PhysXTSStatic>(mColliders, isServerObject(), shape);
}

void PhysXWorld::removeColliders() {
   listenForGeometry(false);
   if (SimObject* terrain = mTerrain.get())
      terrain->deleteObject();
   mTerrain = nullptr;
   std::vector<SimObjectPtr<SimObject>> colliders;
   colliders.swap(mColliders);
   for (SimObjectPtr<SimObject>& c : colliders)
      if (SimObject* obj = c.get())
         obj->deleteObject();
}
