// PhysXActor: its bodies by shape kind, mass and material, setProcessTick, resting on the ground,
// hulls from the model's collision meshes, the local client reading the server's body, a client
// on its own following the server's updates, and the update's bits.
#include "physicsGameTestSupport.h"

#include "core/bitStream.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/netConnection.h"
#include "sim/sim.h"
#include "source/physics/physXPose.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

// A client's ghosts, in a process with no server world: what a client on its own has.
class GhostWorld : public PhysXWorld {
   typedef PhysXWorld Parent;

public:
   GhostWorld() { mNetFlags |= IsGhost; }
   DECLARE_CONOBJECT(GhostWorld);
};
IMPLEMENT_CONOBJECT(GhostWorld);

class GhostActor : public PhysXActor {
   typedef PhysXActor Parent;

public:
   GhostActor() { mNetFlags |= IsGhost; }
   DECLARE_CONOBJECT(GhostActor);
};
IMPLEMENT_CONOBJECT(GhostActor);

// A server actor that counts the transform updates it sends.
class CountingActor : public PhysXActor {
   typedef PhysXActor Parent;

public:
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override {
      if (!isGhost() && (mask & ActorTransformMask))
         ++transformUpdates;
      return Parent::packUpdate(conn, mask, stream);
   }
   int transformUpdates = 0;
   DECLARE_CONOBJECT(CountingActor);
};
IMPLEMENT_CONOBJECT(CountingActor);

namespace {

class PhysXActorTest : public PhysicsGameTest {};

NxActor* bodyOf(PhysXActor* a) {
   return a && a->getActorRef() && a->getActorRef()->active ? a->getActorRef()->actor : nullptr;
}

TEST_F(PhysXActorTest, eachShapeKindGetsItsBody) {
   run("datablock PhysXActorData(OddBox) { shapeFile = \"" + dir + "/odd.tshape\"; pxShape = \"box\"; };"
       "datablock PhysXActorData(OddOther : OddBox) { pxShape = \"other\"; };"
       "datablock PhysXActorData(Ball : OddBox) { pxShape = \"sphere\"; pxRadius = 0.7; };"
       "datablock PhysXActorData(Pill : OddBox) { pxShape = \"capsule\"; pxRadius = 0.3; pxHeight = 1.5; pxKinematicBody = true; };");
   makeWorld();
   struct Case {
      const char* dataBlock;
      NxShapeType type;
      NxVec3 size;      // box half extents, or (radius, height, 0)
      NxVec3 centre;
      bool kinematic;
   } cases[] = {
      // The object box is (0,0,0)-(2,4,6).
      {"OddBox", NX_SHAPE_BOX, NxVec3(1, 2, 3), NxVec3(1, 2, 3), false},
      {"OddOther", NX_SHAPE_BOX, NxVec3(1, 2, 3), NxVec3(0, 0, 0), false},
      {"Ball", NX_SHAPE_SPHERE, NxVec3(0.7f, 0, 0), NxVec3(0, 0, 0), false},
      {"Pill", NX_SHAPE_CAPSULE, NxVec3(0.3f, 1.5f, 0), NxVec3(0, 0, 0), true},
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.dataBlock);
      PhysXActor* a = makeActor(("A" + std::to_string(n++)).c_str(), c.dataBlock, "0 0 10");
      NxActor* body = bodyOf(a);
      ASSERT_NE(body, nullptr);
      ASSERT_EQ(body->getNbShapes(), 1u);
      NxShape* s = body->getShapes()[0];
      EXPECT_EQ(s->getType(), c.type);
      if (NxBoxShape* b = s->isBox()) {
         EXPECT_EQ(b->getDimensions(), c.size);
      }
      if (NxSphereShape* sp = s->isSphere()) {
         EXPECT_EQ(sp->getRadius(), c.size.x);
      }
      if (NxCapsuleShape* cap = s->isCapsule()) {
         EXPECT_EQ(cap->getRadius(), c.size.x);
         EXPECT_EQ(cap->getHeight(), c.size.y);
      }
      EXPECT_EQ(s->getLocalPosition(), c.centre);
      EXPECT_EQ(body->readBodyFlag(NX_BF_KINEMATIC), c.kinematic);
      EXPECT_EQ(body->userData, PhysXWorld::getWorld(true));
      EXPECT_EQ(body->getGlobalPosition(), NxVec3(0, 0, 10));
   }
}

TEST_F(PhysXActorTest, theMassAndMaterialComeFromTheDatablockAndAreSaid) {
   run("datablock PhysXActorData(Massless : CrateData) { mass = 0; };"
       "datablock PhysXActorData(Negative : CrateData) { mass = -5; };");
   makeWorld();
   struct Case {
      const char* dataBlock;
      F32 mass;
      const char* message;
   } cases[] = {
      {"CrateData", 10, "***PHYSX*** - Physx (PhysxActor) 'mass' set  to 10.000000"},
      {"Massless", 1, "***PHYSX*** - found a Physx (PhysxActor) object with missing 'mass' in datablock!"},
      {"Negative", 1, "with a 'mass' of -5 in datablock; 1 is used"},
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.dataBlock);
      LogCapture cap;
      PhysXActor* a = makeActor(("M" + std::to_string(n++)).c_str(), c.dataBlock, "0 0 3");
      ASSERT_NE(bodyOf(a), nullptr);
      EXPECT_NEAR(bodyOf(a)->getMass(), c.mass, 1e-4f);
      EXPECT_TRUE(cap.contains(std::string("***PHYSX*** - Adding Server Actor - '") + c.dataBlock + "'")) << cap.text();
      EXPECT_TRUE(cap.contains(c.message)) << cap.text();
      EXPECT_TRUE(cap.contains("***PHYSX*** - Physx (PhysxActor) 'material' set  to pxWood")) << cap.text();
      EXPECT_EQ(bodyOf(a)->getShapes()[0]->getMaterial(), 1);
   }
   // A datablock of another class is refused, and so is the object.
   LogCapture cap;
   run("datablock StaticShapeData(NotActorData) { shapeFile = \"" + dir + "/crate.tshape\"; };"
       "new PhysXActor(Wrong) { dataBlock = NotActorData; };");
   EXPECT_EQ(Sim::findObject("Wrong"), nullptr);
}

TEST_F(PhysXActorTest, setProcessTickTakesTrueInAnyCaseOrANumberThatIsNotZero) {
   PhysXActor* a = makeActor("A", "CrateData", "0 0 0");
   ASSERT_NE(a, nullptr);
   struct Case {
      const char* arg;
      bool on;
   } cases[] = {{"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", true}, {"0.5", true},  {"-2", true},
                {"false", false}, {"0", false}, {"abc", false}, {"", false},  {"0.0", false}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.arg);
      a->setProcessTick(!c.on);
      run(std::string("A.setProcessTick(\"") + c.arg + "\");");
      EXPECT_EQ(a->isProcessingTick(), c.on);
   }
   LogCapture cap;
   run("A.setProcessTick();");
   EXPECT_TRUE(cap.contains("(bool tick)")) << cap.text();
}

TEST_F(PhysXActorTest, bodiesFallAndRestOnTheGroundAndTurnedObjectsKeepTheirTurn) {
   makeWorld();
   makeActor("Ground", "GroundData", "0 0 0");
   PhysXActor* crate = makeActor("Crate", "CrateData", "0 0 2");
   PhysXActor* ball = makeActor("Ball", "BallData", "3 0 2");
   // A crate turned a quarter about z: its body turns with it, and it comes back turned.
   PhysXActor* turned = makeActor("Turned", "CrateData", "-3 0 1");
   turned->setTransform(MatrixF(EulerF(0, 0, 0.7f), Point3F(-3, 0, 1)));
   run("startPhysX();");
   ticks(96);
   EXPECT_NEAR(crate->getPosition().z, 0.0f, 0.02f);   // the crate's origin is its bottom
   EXPECT_NEAR(ball->getPosition().z, 0.5f, 0.02f);
   EXPECT_NEAR(turned->getPosition().z, 0.0f, 0.02f);
   const Point3F forward = turned->getTransform().getForwardVector();
   EXPECT_NEAR(std::atan2(-forward.x, forward.y), 0.7f, 0.02f);
   // At rest the bodies fall asleep.
   ticks(96);
   EXPECT_TRUE(bodyOf(crate)->isSleeping());
   EXPECT_TRUE(bodyOf(ball)->isSleeping());
}

TEST_F(PhysXActorTest, aTrimeshActorGetsAHullPerCollisionMeshWhereTheObjectIs) {
   makeWorld();
   makeActor("Ground", "GroundData", "0 0 0");
   PhysXActor* a = makeActor("H", "HullData", "10 0 3");
   NxActor* body = bodyOf(a);
   ASSERT_NE(body, nullptr);
   ASSERT_EQ(body->getNbShapes(), 2u);
   for (NxU32 i = 0; i < 2; ++i) {
      NxConvexShape* hull = body->getShapes()[i]->isConvexMesh();
      ASSERT_NE(hull, nullptr);
      EXPECT_EQ(hull->getConvexMesh().getNbVertices(), 8u);
      EXPECT_NEAR(hull->getConvexMesh().getVolume(), 0.5f, 1e-4f);
      // In the object's own space: the body carries the object's place.
      EXPECT_NEAR(hull->getConvexMesh().getCenterOfMass().z, i == 0 ? 0.25f : 0.75f, 1e-4f);
   }
   EXPECT_NEAR(body->getMass(), 4, 1e-4f);
   run("startPhysX();");
   ticks(96);
   EXPECT_NEAR(a->getPosition().x, 10.0f, 0.02f);
   EXPECT_NEAR(a->getPosition().z, 0.0f, 0.02f);
}

TEST_F(PhysXActorTest, theLocalClientReadsTheServersBodyAndInterpolatesTowardsIt) {
   connect();
   makeWorld();
   PhysXActor* crate = makeActor("Crate", "CrateData", "0 0 20", 7);
   ticks(2);
   auto* ghost = ghostOf<PhysXActor>(crate);
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->actorID, 7);
   EXPECT_FALSE(ghost->isClientSimulated());
   // The server's own record, found by its number in the server's world.
   EXPECT_EQ(ghost->getActorRef(), crate->getActorRef());
   run("startPhysX();");
   ticks(20);
   // The ghost follows the server's object.
   EXPECT_LT(ghost->getPosition().z, 19.0f);
   EXPECT_NEAR(ghost->getRenderTransform().getPosition().z, crate->getPosition().z, 1e-4f);
   // Interpolation: between the body's pose and where the ghost stands, by the frame's delta.
   NxActor* body = bodyOf(crate);
   const F32 bodyZ = body->getGlobalPosition().z;
   ghost->setRenderTransform(MatrixF());
   static_cast<SceneObject*>(ghost)->SceneObject::setTransform(MatrixF(EulerF(), Point3F(0, 0, bodyZ + 2)));
   ghost->interpolateTick(0.25f);
   EXPECT_NEAR(ghost->getPosition().z, bodyZ * 0.75f + (bodyZ + 2) * 0.25f, 1e-4f);
   // The ghost never moves the server's body.
   ghost->setTransform(MatrixF(EulerF(), Point3F(50, 50, 50)));
   EXPECT_NEAR(body->getGlobalPosition().z, bodyZ, 1e-5f);
}

TEST_F(PhysXActorTest, onlyAnAwakeBodySendsItsPoseToTheClients) {
   connect();
   makeWorld();
   run("startPhysX();");
   struct Case {
      const char* dataBlock;
      bool asleep;
      bool sends;
   } cases[] = {
      {"GroundData", true, false},    // kinematic and asleep: nothing to send
      {"CrateData", true, false},
      {"CrateData", false, true},     // falling
      {"GroundData", false, true},    // kinematic and awake: it may be moved
   };
   int n = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.dataBlock) + (c.asleep ? " asleep" : " awake"));
      const std::string name = "K" + std::to_string(n);
      run("new CountingActor(" + name + ") { dataBlock = " + c.dataBlock + "; position = \"" +
          std::to_string(50 * ++n) + " 0 20\"; };");
      auto* a = dynamic_cast<CountingActor*>(Sim::findObject(name.c_str()));
      ASSERT_NE(bodyOf(a), nullptr);
      ticks(2);   // the first update is sent whatever the body does
      if (c.asleep)
         bodyOf(a)->putToSleep();
      const F32 z = a->getPosition().z;
      const int before = a->transformUpdates;
      ticks(6);
      EXPECT_EQ(a->transformUpdates > before, c.sends);
      if (c.asleep) {
         EXPECT_EQ(a->getPosition().z, z);
      }
      run(name + ".delete();");
   }
}

class NullTransport : public NetTransport {
public:
   bool sendPacket(const std::vector<U8>&, U32) override { return true; }
};

// The bits of an actor update after the shape's own block, as a server sends them.
void writeActorBlock(BitStream& s, U32 handle, S32 actorId, const MatrixF& m, const F32 vel[6]) {
   s.writeFlag(true);
   s.writeU32(handle);
   s.writeS32(actorId);
   s.writeFlag(true);
   s.writeAffineTransform(m);
   s.writeFlag(true);
   for (int i = 0; i < 6; ++i)
      s.writeF32(vel[i]);
}

TEST_F(PhysXActorTest, aClientOnItsOwnBuildsItsBodiesAndPlacesThemWhereTheServerSays) {
   // Without a connection to a server the client world stops after finding itself.
   LogCapture early;
   run("new GhostWorld(EarlyWorld) {};");
   EXPECT_TRUE(early.contains("***PHYSX*** - Found Client World"));
   EXPECT_FALSE(early.contains("Getting Client Materials"));
   run("EarlyWorld.delete();");

   // A connection to a server elsewhere: the world is standalone and builds a scene.
   run("new GameConnection(ServerConnection);");
   auto* conn = dynamic_cast<GameConnection*>(Sim::findObject("ServerConnection"));
   conn->setIsConnectionToServer(true);
   conn->setTransport(std::make_unique<NullTransport>());
   // A ghost already there when the world comes.
   run("new GhostActor(Early) { dataBlock = CrateData; position = \"1 2 3\"; };");
   auto* early1 = dynamic_cast<GhostActor*>(Sim::findObject("Early"));
   ASSERT_NE(early1, nullptr);
   EXPECT_TRUE(early1->isClientSimulated());
   conn->addObject(early1);
   LogCapture cap;
   run("new GhostWorld(ClientWorld) {};");
   PhysXWorld* world = PhysXWorld::getWorld(false);
   ASSERT_NE(world, nullptr);
   EXPECT_TRUE(world->isStandaloneClient());
   ASSERT_NE(world->getScene(), nullptr);
   EXPECT_TRUE(cap.contains("***PHYSX*** - Adding Client Material - 'pxWood'"));
   EXPECT_TRUE(cap.contains("***PHYSX*** - (SCAN) Adding Client Actor - 'CrateData'")) << cap.text();
   ASSERT_NE(bodyOf(early1), nullptr);

   // A ghost made after it builds its body at once.
   run("new GhostActor(Late) { dataBlock = CrateData; position = \"0 0 5\"; };");
   auto* late = dynamic_cast<GhostActor*>(Sim::findObject("Late"));
   NxActor* body = bodyOf(late);
   ASSERT_NE(body, nullptr);
   EXPECT_TRUE(cap.contains("***PHYSX*** - Adding Client Actor - 'CrateData'"));

   // An update: the handle is not for this process and is ignored; the body goes where the
   // server has the object, with its velocities.
   NetConnection remote;   // not a local connection
   const MatrixF at(EulerF(0, 0, 0.5f), Point3F(4, 5, 6));
   const F32 vel[6] = {1, 2, 3, 0.1f, 0.2f, 0.3f};
   BitStream update;
   late->ShapeBase::packUpdate(&remote, 0, &update);
   writeActorBlock(update, 987654, 42, at, vel);
   BitStream in(update.getBuffer(), update.getBitPosition());
   PhysXActorRefPtr before = late->getActorRef();
   late->unpackUpdate(&remote, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(late->getActorRef(), before);
   EXPECT_EQ(late->actorID, 42);
   EXPECT_NEAR(late->getPosition().x, 4, 1e-5f);
   EXPECT_NEAR(body->getGlobalPosition().z, 6, 1e-5f);
   EXPECT_NEAR(body->getLinearVelocity().y, 2, 1e-5f);
   EXPECT_NEAR(body->getAngularVelocity().z, 0.3f, 1e-5f);

   // A velocity that is not a number is no update a server sends.
   const F32 bad[6] = {0, NAN, 0, 0, 0, 0};
   BitStream spoilt;
   late->ShapeBase::packUpdate(&remote, 0, &spoilt);
   writeActorBlock(spoilt, 1, 1, at, bad);
   BitStream in2(spoilt.getBuffer(), spoilt.getBitPosition());
   late->unpackUpdate(&remote, &in2);
   EXPECT_FALSE(in2.isValid());
   EXPECT_NEAR(body->getLinearVelocity().y, 2, 1e-5f);
}

TEST_F(PhysXActorTest, aLocalGhostAdoptsOnlyTheRecordOfItsOwnServerObject) {
   connect();
   makeWorld();
   PhysXActor* a = makeActor("A", "CrateData", "0 0 5");
   PhysXActor* b = makeActor("B", "CrateData", "3 0 5");
   ticks(2);
   auto* ghost = ghostOf<PhysXActor>(a);
   ASSERT_NE(ghost, nullptr);
   ASSERT_EQ(ghost->getActorRef(), a->getActorRef());
   struct Case {
      const char* what;
      U32 handle;
      bool adopts;
   } cases[] = {
      {"another actor's record", b->getActorRef()->handle, false},
      {"a number the world never gave", 0x7FFFFFFFu, false},
      {"no record", 0, false},
      {"its own record", a->getActorRef()->handle, true},
   };
   const F32 still[6] = {0, 0, 0, 0, 0, 0};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      BitStream update;
      ghost->ShapeBase::packUpdate(client, 0, &update);
      writeActorBlock(update, c.handle, 3, MatrixF(EulerF(), Point3F(0, 0, 5)), still);
      BitStream in(update.getBuffer(), update.getBitPosition());
      ghost->unpackUpdate(client, &in);
      EXPECT_TRUE(in.isValid());
      EXPECT_EQ(ghost->getActorRef(), c.adopts ? a->getActorRef() : nullptr);
      EXPECT_EQ(ghost->actorID, 3);
   }
   // Neither server body was moved by the ghost's updates.
   EXPECT_NEAR(bodyOf(b)->getGlobalPosition().x, 3, 1e-5f);
}

// The bits a PhysXActor adds after the shape's update.
std::string bitsOf(const BitStream& s, U32 from) {
   std::string out;
   for (U32 i = from; i < s.getBitPosition(); ++i)
      out += ((s.getBuffer()[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
   return out;
}
std::string bits(U64 v, U32 n) {
   std::string out;
   for (U32 i = 0; i < n; ++i)
      out += ((v >> i) & 1) ? '1' : '0';
   return out;
}
std::string f32Bits(F32 f) {
   return bits(std::bit_cast<U32>(f), 32);
}

TEST_F(PhysXActorTest, theActorUpdateIsLaidOutBitForBit) {
   makeWorld();
   PhysXActor* a = makeActor("A", "CrateData", "1 2 3", -1);
   ASSERT_NE(bodyOf(a), nullptr);
   bodyOf(a)->setLinearVelocity(NxVec3(0.5f, -1, 2));
   NetConnection scratch;
   const U32 mask = PhysXActor::ActorIdMask | PhysXActor::ActorTransformMask;
   BitStream parent, full;
   a->ShapeBase::packUpdate(&scratch, mask, &parent);
   a->packUpdate(&scratch, mask, &full);
   BitStream transform;
   transform.writeAffineTransform(a->getTransform());
   const std::string expected = "1" + bits(a->getActorRef()->handle, 32) + bits(0xFFFFFFFFu, 32)   // actorID -1
                                + "1" + bitsOf(transform, 0)                                        // 193 bits
                                + "1" + f32Bits(0.5f) + f32Bits(-1) + f32Bits(2) + f32Bits(0) + f32Bits(0) + f32Bits(0);
   EXPECT_EQ(bitsOf(full, parent.getBitPosition()), expected);
   EXPECT_EQ(expected.size(), 1u + 64 + 1 + 193 + 1 + 192);
   // Nothing dirty: two clear flags.
   BitStream quiet, quietParent;
   a->ShapeBase::packUpdate(&scratch, 0, &quietParent);
   a->packUpdate(&scratch, 0, &quiet);
   EXPECT_EQ(bitsOf(quiet, quietParent.getBitPosition()), "00");
}

TEST_F(PhysXActorTest, theWorldUpdateIsTwoFlags) {
   PhysXWorld* world = makeWorld(true);
   NetConnection scratch;
   BitStream dirty, clean;
   world->packUpdate(&scratch, PhysXWorld::ErrorReportMask, &dirty);
   world->packUpdate(&scratch, 0, &clean);
   EXPECT_EQ(bitsOf(dirty, 0), "11");
   EXPECT_EQ(bitsOf(clean, 0), "0");
}

// Two runs of one pile of actors through the world end in the same poses bit for bit.
unsigned long long pileRun(PhysicsGameTest& t, const std::function<void(int)>& ticks,
                           const std::function<PhysXActor*(int)>& make) {
   (void)t;
   std::vector<PhysXActor*> actors;
   for (int i = 0; i < 24; ++i)
      actors.push_back(make(i));
   ticks(320);
   unsigned long long h = 1469598103934665603ull;
   for (PhysXActor* a : actors) {
      const MatrixF& m = a->getTransform();
      const unsigned char* b = reinterpret_cast<const unsigned char*>(m.m);
      for (size_t k = 0; k < sizeof m.m; ++k)
         h = (h ^ b[k]) * 1099511628211ull;
   }
   return h;
}

TEST_F(PhysXActorTest, twoRunsOfOneMissionEndInTheSamePosesBitForBit) {
   unsigned long long hashes[2];
   for (unsigned long long& h : hashes) {
      makeWorld();
      makeActor("Ground", "GroundData", "0 0 0");
      run("startPhysX();");
      h = pileRun(
         *this, [&](int n) { ticks(n); },
         [&](int i) {
            const std::string pos = std::to_string(0.2f * (i % 3)) + " " + std::to_string(0.15f * (i % 2)) + " " +
                                    std::to_string(1 + 1.2f * i);
            return makeActor(("P" + std::to_string(i)).c_str(), i % 3 == 2 ? "BallData" : "CrateData", pos.c_str());
         });
      run("for (%i = 0; %i < 24; %i++) (\"P\" @ %i).delete(); Ground.delete(); World.delete();");
   }
   EXPECT_EQ(hashes[0], hashes[1]);
}

} // namespace
