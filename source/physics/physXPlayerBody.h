// PhysXPlayerBody: a player's physics capsule, as the physics world attaches it to a player that
// joins its side (Player::setPhysicsBody). Each placement of the player puts the capsule where
// the player is at once; between placements the scene moves it. It leaves the scene with its
// player.
#pragma once

#include "T3D/player.h"
#include "source/physics/physXWorld.h"

class PhysXPlayerBody : public PlayerPhysicsBody {
public:
   PhysXPlayerBody(PhysXActorRefPtr ref, bool isServer) : mRef(std::move(ref)), mIsServer(isServer) {}
   ~PhysXPlayerBody() override;

   void setTransform(const MatrixF& mat) override;
   const PhysXActorRefPtr& getActorRef() const { return mRef; }

private:
   PhysXActorRefPtr mRef;
   bool mIsServer;
};
