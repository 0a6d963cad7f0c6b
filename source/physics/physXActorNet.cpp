// PhysXActor: ticks, client interpolation, the network update and the script method.
#include "source/physics/physXActor.h"

#include "console/console.h"
#include "core/bitStream.h"
#include "sdk/physics/nxPhysics.h"
#include "sim/netConnection.h"
#include "source/physics/physXPose.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

void PhysXActor::setTransform(const MatrixF& mat) {
   Parent::setTransform(mat);
   if (ownsBody())
      placeBody();
}

void PhysXActor::processTick(const Move* move) {
   Parent::processTick(move);
   if (isGhost() || !mActorRef || !mActorRef->active)
      return;
   NxActor* a = mActorRef->actor;
   if (a->isSleeping())
      return;
   takeBodyPose();
   if (!a->isSleeping())
      setMaskBits(ActorTransformMask);
}

void PhysXActor::interpolateTick(F32 delta) {
   Parent::interpolateTick(delta);
   if (!mActorRef || !mActorRef->actor)
      return;
   NxActor* a = mActorRef->actor;
   if (mClientSimulates && mNewTransform) {
      if (!a->isSleeping())
         return;
      mNewTransform = false;
      return;
   }
   if (a->isSleeping()) {
      mNewTransform = false;
      return;
   }
   // Between the body (the newest pose) and where the object stands, by how far into the tick
   // the frame falls.
   const Point3F bodyPos = fromSdkVec(a->getGlobalPosition());
   const Point3F pos = bodyPos * (1.0f - delta) + getPosition() * delta;
   const QuatF rot = QuatF::slerp(fromSdkQuat(a->getGlobalOrientationQuat()), QuatF(getTransform()), delta);
   MatrixF m;
   rot.setMatrix(&m);
   m.setPosition(pos);
   SceneObject::setTransform(m);
   mNewTransform = false;
}

void PhysXActor::advanceTime(F32 dt) {
   Parent::advanceTime(dt);
}

U32 PhysXActor::packUpdate(NetConnection* conn, U32 mask, BitStream* stream) {
   U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & ActorIdMask)) {
      // The world's number for the record, never an address: only a ghost in this process can
      // look it up, and only in the server's world.
      stream->writeU32(mActorRef ? mActorRef->handle : 0);
      stream->writeS32(actorID);
   }
   if (stream->writeFlag(mask & ActorTransformMask)) {
      stream->writeAffineTransform(getTransform());
      if (stream->writeFlag(mActorRef != nullptr)) {
         NxVec3 v, w;
         if (mActorRef->active) {
            v = mActorRef->actor->getLinearVelocity();
            w = mActorRef->actor->getAngularVelocity();
         }
         for (F32 f : {v.x, v.y, v.z, w.x, w.y, w.z})
            stream->writeF32(f);
      }
   }
   return retMask;
}

void PhysXActor::unpackUpdate(NetConnection* conn, BitStream* stream) {
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag()) {
      const U32 handle = stream->readU32();
      if (conn->isLocalConnection()) {
         // The server's record of this ghost's own server object, looked up in the server's world.
         PhysXActorRefPtr ref;
         if (PhysXWorld* server = PhysXWorld::getWorld(true))
            ref = server->findActorRef(handle);
         const PhysXActor* serverObj = dynamic_cast<const PhysXActor*>(getServerObject());
         if (ref && serverObj && serverObj->getActorRef() != ref)
            ref = nullptr;
         mActorRef = ref;
         if (ref && ref->actor)
            ref->actor->wakeUp(0.4f);
      }
      actorID = stream->readS32();
   }
   if (stream->readFlag()) {
      mNewTransform = true;
      MatrixF m;
      stream->readAffineTransform(&m);
      if (!stream->isValid())
         return;
      SceneObject::setTransform(m);
      SceneObject::setRenderTransform(m);
      const bool driven = mActorRef && mActorRef->active && mClientSimulates;
      // The client's world never steps, so a move waiting for a step would never arrive: the
      // body is placed where the server has it.
      if (driven)
         placeBody();
      if (stream->readFlag()) {
         F32 f[6];
         for (F32& x : f)
            x = stream->readF32();
         for (F32 x : f)
            if (!std::isfinite(x)) {
               stream->setError("a physics actor's velocity is not a number");
               return;
            }
         if (driven) {
            mActorRef->actor->setLinearVelocity(NxVec3(f[0], f[1], f[2]));
            mActorRef->actor->setAngularVelocity(NxVec3(f[3], f[4], f[5]));
         }
      }
   }
}

ConsoleMethod(PhysXActor, setProcessTick, void, 3, 3, "(bool tick)") {
   const char* arg = argv[2];
   bool on;
   if (strcasecmp(arg, "true") == 0)
      on = true;
   else
      on = std::strtod(arg, nullptr) != 0.0;
   object->setProcessTick(on);
}
