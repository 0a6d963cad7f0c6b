// The game set-up the physics tests share: shapes on disk, material and actor datablocks, the
// local game (a client connection named ServerConnection and its server end in this process),
// and ticks run as the main loop runs them.
#pragma once

#include "T3D/gameConnection.h"
#include "source/physics/physXActor.h"
#include "source/physics/physXWorld.h"
#include "support/engineTestSupport.h"

#include <string>

class PhysicsGameTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;
   // Starts the local game (SetUp does not, so a test can first make a world without one).
   void connect();
   // The server's world, made by script: `new PhysXWorld(World) { ... };`.
   PhysXWorld* makeWorld(bool errorReport = false);
   // A server actor made by script at a position.
   PhysXActor* makeActor(const char* name, const char* dataBlock, const char* position, S32 actorId = -1);
   // `n` ticks of 32 ms: what ticks beside the game, both process lists, then the packets.
   void ticks(int n);
   // The client's ghost of a server object, or nullptr.
   template <class T> T* ghostOf(NetObject* obj) const {
      return server ? dynamic_cast<T*>(obj->getClientObject(server)) : nullptr;
   }

   std::string dir;
   GameConnection* client = nullptr;
   GameConnection* server = nullptr;
};

// A box shape from (minX, minY, minZ) to (maxX, maxY, maxZ) in the text format.
std::string boxShape(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1);

class NxActor;

// Steps the world's scene `seconds` in the world's own steps, waiting for each.
void stepWorld(PhysXWorld* world, F32 seconds);
// A dynamic box (half extents `half`) or sphere (`half.x` its radius) of mass 1 at `pos`.
NxActor* dropBox(PhysXWorld* world, const Point3F& pos, const Point3F& half);
NxActor* dropSphere(PhysXWorld* world, const Point3F& pos, F32 radius);
