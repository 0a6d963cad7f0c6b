// Joints: spherical joints on Bullet's cone-twist constraint (a point constraint when no limit is
// asked for) and revolute joints on its hinge.
#include "sdk/physics/nxInternal.h"

#include <algorithm>

namespace nxi {
namespace {

// An unlimited swing or twist: the cone-twist constraint's spans at their widest.
constexpr btScalar kFreeSpan = SIMD_PI;

template <class Base> class JointIface : public Base, public JointHolder {
public:
   explicit JointIface(SceneImpl& scene) : mImpl(scene, *this) {}
   JointImpl& impl() override { return mImpl; }
   NxJointType getType() const override { return mImpl.type; }
   NxScene& getScene() const override { return mImpl.scene; }
   void getActors(NxActor** a1, NxActor** a2) override {
      if (a1)
         *a1 = mImpl.actor[0];
      if (a2)
         *a2 = mImpl.actor[1];
   }
   NxJointState getState() const override { return mImpl.broken ? NX_JS_BROKEN : NX_JS_SIMULATING; }
   void setBreakable(NxReal maxForce, NxReal maxTorque) override {
      if (!(maxForce > 0) || !(maxTorque > 0)) {
         NXI_ERROR(mImpl.scene.out(), "NxJoint::setBreakable: the force and torque must be above 0");
         return;
      }
      JointImpl* j = &mImpl;
      j->maxForce = maxForce;
      j->maxTorque = maxTorque;
      j->scene.whenIdle([j] {
         if (j->inWorld) {
            j->scene.removeJointFromWorld(j);
            j->scene.addJointToWorld(j);
         }
      });
   }
   void getBreakable(NxReal& maxForce, NxReal& maxTorque) const override {
      maxForce = mImpl.maxForce;
      maxTorque = mImpl.maxTorque;
   }
   NxVec3 getGlobalAnchor() const override { return mImpl.worldFrame(0).t; }
   NxVec3 getGlobalAxis() const override {
      return mImpl.worldFrame(0).M.getColumn(mImpl.type == NX_JOINT_REVOLUTE ? 2 : 0);
   }

protected:
   JointImpl mImpl;
};

class SphericalJointImpl : public JointIface<NxSphericalJoint> {
public:
   using JointIface::JointIface;
   NxSphericalJoint* isSphericalJoint() override { return this; }
};

class RevoluteJointImpl : public JointIface<NxRevoluteJoint> {
public:
   using JointIface::JointIface;
   NxRevoluteJoint* isRevoluteJoint() override { return this; }
   NxReal getAngle() const override {
      // The turn of end 1's frame against end 0's, about end 0's axis (right-handed).
      const NxMat34 a = mImpl.worldFrame(0), b = mImpl.worldFrame(1);
      const NxVec3 axis = a.M.getColumn(2), xa = a.M.getColumn(0), xb = b.M.getColumn(0);
      return std::atan2(axis.dot(xa.cross(xb)), xa.dot(xb));
   }
};

// The joint frame in an actor's frame: for a hinge its axis is z, for a ball joint x (the
// cone-twist constraint twists about x); the normal gives the frame's zero angle.
NxMat34 jointFrame(NxJointType type, const NxVec3& axisIn, const NxVec3& normalIn, const NxVec3& anchor) {
   NxVec3 axis = axisIn, normal = normalIn;
   axis.normalize();
   normal = normal - axis * axis.dot(normal);
   normal.normalize();
   const NxVec3 third = axis.cross(normal);
   NxMat34 f;
   if (type == NX_JOINT_REVOLUTE) {
      f.M.setColumn(0, normal);
      f.M.setColumn(1, third);
      f.M.setColumn(2, axis);
   } else {
      f.M.setColumn(0, axis);
      f.M.setColumn(1, normal);
      f.M.setColumn(2, third);
   }
   f.t = anchor;
   return f;
}

} // namespace

JointHolder::~JointHolder() = default;

void JointDeleter::operator()(NxJoint* joint) const {
   delete dynamic_cast<JointHolder*>(joint);
}

JointImpl* implOf(NxJoint* joint) {
   JointHolder* h = dynamic_cast<JointHolder*>(joint);
   return h ? &h->impl() : nullptr;
}

NxMat34 JointImpl::worldFrame(int end) const {
   return actor[end] ? actor[end]->front.pose * frame[end] : frame[end];
}

bool JointImpl::build(const NxJointDesc& desc, std::string& why) {
   type = desc.type;
   for (int i = 0; i < 2; ++i) {
      if (!desc.actor[i])
         continue;
      ActorImpl* a = dynamic_cast<ActorImpl*>(desc.actor[i]);
      if (!a || &a->scene != &scene || a->released) {
         why = "an actor of the joint is not in this scene";
         return false;
      }
      actor[i] = a;
   }
   if (!(actor[0] && actor[0]->dynamic) && !(actor[1] && actor[1]->dynamic)) {
      why = "a joint needs a dynamic actor at one end";
      return false;
   }
   for (int i = 0; i < 2; ++i)
      frame[i] = jointFrame(type, desc.localAxis[i], desc.localNormal[i], desc.localAnchor[i]);
   maxForce = desc.maxForce;
   maxTorque = desc.maxTorque;
   collide = desc.jointFlags & NX_JF_COLLISION_ENABLED;

   // Bullet wants each frame in its body's frame (its centre of mass); the world's end takes
   // the scene's fixed body with the frame as it is.
   btRigidBody* rb[2];
   btTransform f[2];
   for (int i = 0; i < 2; ++i) {
      if (actor[i]) {
         rb[i] = actor[i]->body.get();
         f[i] = toBt(actor[i]->comLocal.getInverseRT() * frame[i]);
      } else {
         rb[i] = &scene.fixedBody();
         f[i] = toBt(frame[i]);
      }
   }
   if (type == NX_JOINT_REVOLUTE) {
      const auto& d = static_cast<const NxRevoluteJointDesc&>(desc);
      auto hinge = std::make_unique<btHingeConstraint>(*rb[0], *rb[1], f[0], f[1], false);
      // Bullet measures the hinge the other way round from our angle.
      if (d.flags & NX_RJF_LIMIT_ENABLED)
         hinge->setLimit(-d.limit.high.value, -d.limit.low.value);
      constraint = std::move(hinge);
   } else {
      const auto& d = static_cast<const NxSphericalJointDesc&>(desc);
      const bool swing = d.flags & NX_SJF_SWING_LIMIT_ENABLED, twist = d.flags & NX_SJF_TWIST_LIMIT_ENABLED;
      if (!swing && !twist) {
         constraint = std::make_unique<btPoint2PointConstraint>(*rb[0], *rb[1], f[0].getOrigin(), f[1].getOrigin());
      } else {
         // The constraint's twist range is symmetric: end 1's frame is turned to the middle of ours.
         const btScalar mid = twist ? 0.5f * (d.twistLimit.low.value + d.twistLimit.high.value) : 0;
         btTransform fb = f[1] * btTransform(btQuaternion(btVector3(1, 0, 0), -mid));
         auto cone = std::make_unique<btConeTwistConstraint>(*rb[0], *rb[1], f[0], fb);
         const btScalar swingSpan = swing ? std::max<btScalar>(d.swingLimit.value, 1.0e-3f) : kFreeSpan;
         const btScalar twistSpan =
            twist ? std::max<btScalar>(0.5f * (d.twistLimit.high.value - d.twistLimit.low.value), 1.0e-3f) : kFreeSpan;
         cone->setLimit(swingSpan, swingSpan, twistSpan);
         constraint = std::move(cone);
      }
   }
   constraint->setUserConstraintPtr(this);
   return true;
}

void JointImpl::breakFor(ActorImpl* goingActor) {
   broken = true;
   for (ActorImpl*& a : actor)
      if (a == goingActor)
         a = nullptr;
   JointImpl* j = this;
   scene.whenIdle([j] {
      if (j->inWorld)
         j->scene.removeJointFromWorld(j);
   });
}

JointPtr makeJoint(SceneImpl& scene, const NxJointDesc& desc, std::string& why) {
   JointPtr joint;
   if (desc.type == NX_JOINT_REVOLUTE)
      joint.reset(new RevoluteJointImpl(scene));
   else
      joint.reset(new SphericalJointImpl(scene));
   joint->userData = desc.userData;
   if (!implOf(joint.get())->build(desc, why))
      return nullptr;
   return joint;
}

} // namespace nxi
