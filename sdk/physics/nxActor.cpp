// Actors: the SDK's actor over a Bullet rigid body. Bullet keeps a body at its centre of mass, so
// the body's transform is the actor's pose times the centre-of-mass pose (comLocal), and shapes
// sit in the body as compound children placed by comLocal^-1 * their local pose.
#include "sdk/physics/nxInternal.h"

#include <algorithm>

namespace nxi {
namespace {

// How far apart a contact may still be and push: enough for bodies resting on each other, little
// enough that a contact found just before a touch does not brake the approach (and so the bounce).
constexpr btScalar kContactProcessingDistance = 0.001f;

// Damping as the SDK states it (v shrinks as exp(-d t)) in Bullet's form (v *= (1 - b)^dt).
btScalar bulletDamping(NxReal d) {
   return static_cast<btScalar>(1.0 - std::exp(-static_cast<double>(d)));
}

bool nearIdentity(const NxMat34& m) {
   for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
         if (std::fabs(m.M.m[r][c] - (r == c ? 1.0f : 0.0f)) > 1.0e-6f)
            return false;
   return m.t.magnitudeSquared() < 1.0e-12f;
}

NxMat33 rotateInertia(const NxMat33& rot, const NxMat33& inertia) {
   return rot * inertia * rot.getTransposed();
}

} // namespace

ActorImpl::ActorImpl(SceneImpl& s) : scene(s) {}

ActorImpl::~ActorImpl() {
   // The body goes before the shapes it points to.
   body.reset();
   compound.reset();
}

NxScene& ActorImpl::getScene() const {
   return scene;
}

bool ActorImpl::massFromShapes(NxReal density, NxReal totalMass, std::string& why) {
   double total = 0;
   std::vector<double> masses(cores.size(), 0);
   for (size_t i = 0; i < cores.size(); ++i) {
      const ShapeCore& c = *cores[i];
      if (!(c.volume > 0))
         continue;
      masses[i] = c.mass > 0 ? c.mass : static_cast<double>(c.density) * c.volume * (totalMass > 0 ? 1.0 : density);
      total += masses[i];
   }
   if (!(total > 0)) {
      why = "no shape has a volume to take a mass from";
      return false;
   }
   if (totalMass > 0) {
      for (double& m : masses)
         m *= totalMass / total;
      total = totalMass;
   }
   NxVec3 com;
   for (size_t i = 0; i < cores.size(); ++i)
      if (masses[i] > 0)
         com += (cores[i]->localPose * cores[i]->centerOfMass) * static_cast<NxReal>(masses[i] / total);
   NxMat33 sum;
   sum.zero();
   for (size_t i = 0; i < cores.size(); ++i) {
      if (!(masses[i] > 0))
         continue;
      const ShapeCore& c = *cores[i];
      const NxReal scale = static_cast<NxReal>(masses[i] / c.volume);
      NxMat33 local = rotateInertia(c.localPose.M, c.inertia);
      const NxVec3 d = c.localPose * c.centerOfMass - com;
      const NxReal m = static_cast<NxReal>(masses[i]);
      for (int r = 0; r < 3; ++r)
         for (int q = 0; q < 3; ++q)
            sum.m[r][q] += local.m[r][q] * scale + m * ((r == q ? d.magnitudeSquared() : 0.0f) - d[r] * d[q]);
   }
   // Principal axes: Bullet's bodies take a diagonal inertia.
   btMatrix3x3 tensor(sum.m[0][0], sum.m[0][1], sum.m[0][2], sum.m[1][0], sum.m[1][1], sum.m[1][2], sum.m[2][0],
                      sum.m[2][1], sum.m[2][2]);
   btMatrix3x3 rot;
   tensor.diagonalize(rot, 1.0e-9f, 32);
   mass = static_cast<NxReal>(total);
   const NxReal floor = 1.0e-9f * mass;
   inertia = NxVec3(std::max(tensor[0][0], floor), std::max(tensor[1][1], floor), std::max(tensor[2][2], floor));
   NxMat34 c;
   c.t = com;
   for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q)
         c.M.m[r][q] = rot[r][q];
   setComLocal(c);
   return true;
}

bool ActorImpl::build(const NxActorDesc& desc, std::string& why) {
   name = desc.name ? desc.name : "";
   userData = desc.userData;
   actorFlags = desc.flags;
   group = simGroup = desc.group;
   dynamic = desc.body != nullptr;
   for (const NxShapeDesc* sd : desc.shapes) {
      shapes.push_back(makeShape(*this, *sd));
      cores.push_back(coreOf(shapes.back().get()));
      shapeList.push_back(shapes.back().get());
   }

   NxReal wakeCounter = 0.4f;
   if (dynamic) {
      const NxBodyDesc& b = *desc.body;
      bodyFlags = b.flags;
      linearDamping = b.linearDamping;
      angularDamping = b.angularDamping;
      solverIterations = b.solverIterationCount;
      SdkImpl& sdk = scene.sdk();
      sleepLin = b.sleepLinearVelocity >= 0 ? b.sleepLinearVelocity
                                            : std::sqrt(sdk.getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED));
      sleepAng = b.sleepAngularVelocity >= 0 ? b.sleepAngularVelocity
                                             : std::sqrt(sdk.getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED));
      if (!b.massSpaceInertia.isZero()) {
         mass = b.mass;
         inertia = b.massSpaceInertia;
         setComLocal(b.massLocalPose);
      } else if (!massFromShapes(b.mass > 0 ? 0 : desc.density, b.mass, why)) {
         return false;
      }
      front.linVel = b.linearVelocity;
      front.angVel = b.angularVelocity;
      wakeCounter = b.wakeUpCounter;
      front.sleeping = wakeCounter <= 0;
   }
   front.pose = desc.globalPose;
   // A static actor's body frame is free: with one shape it sits at the shape, so the shape stands
   // alone in Bullet instead of inside a compound.
   if (!dynamic && shapes.size() == 1)
      setComLocal(cores[0]->localPose);

   // Bullet's shape: one shape at the body's origin stands alone, anything else is a compound.
   btCollisionShape* root = nullptr;
   const NxMat34 toBody = comLocalInverse;
   if (shapes.empty()) {
      emptyShape = std::make_unique<btEmptyShape>();
      root = emptyShape.get();
   } else if (shapes.size() == 1 && nearIdentity(toBody * cores[0]->localPose)) {
      root = cores[0]->btShape;
   } else {
      compound = std::make_unique<btCompoundShape>(false, static_cast<int>(shapes.size()));
      for (ShapeCore* c : cores)
         compound->addChildShape(toBt(toBody * c->localPose), c->btShape);
      compound->setUserIndex(OurUserIndex);
      root = compound.get();
   }

   const bool kinematic = dynamic && (bodyFlags & NX_BF_KINEMATIC);
   const btScalar bulletMass = dynamic && !kinematic ? mass : 0;
   btRigidBody::btRigidBodyConstructionInfo ci(bulletMass, nullptr, root,
                                               bulletMass > 0 ? toBt(inertia) : btVector3(0, 0, 0));
   ci.m_startWorldTransform = bodyTransform(front.pose);
   ci.m_linearDamping = bulletDamping(linearDamping);
   ci.m_angularDamping = bulletDamping(angularDamping);
   ci.m_linearSleepingThreshold = sleepLin;
   ci.m_angularSleepingThreshold = sleepAng;
   body = std::make_unique<btRigidBody>(ci);
   body->setUserPointer(this);
   body->setUserIndex(OurUserIndex);
   // Only contacts about to touch push: one found further off would brake the approach to the
   // touching speed, and a bounce would start from there (too weak or none at all, by where the
   // substep happened to fall).
   body->setContactProcessingThreshold(kContactProcessingDistance);
   syncBodyMaterial();
   // Friction and restitution come from the materials, per contact (see the scene's callback).
   int cf = body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
   if (kinematic)
      cf = (cf & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
   body->setCollisionFlags(cf);
   if (dynamic) {
      body->setLinearVelocity(toBt(front.linVel));
      body->setAngularVelocity(toBt(front.angVel));
      if (bodyFlags & NX_BF_DISABLE_GRAVITY)
         body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      if (wakeCounter <= 0) {
         body->forceActivationState(ISLAND_SLEEPING);
      } else {
         body->forceActivationState(ACTIVE_TAG);
         body->setDeactivationTime(std::max<btScalar>(0, gDeactivationTime - wakeCounter));
      }
   }
   return true;
}

void ActorImpl::syncBodyMaterial() {
   if (body)
      body->setUserIndex2(shapes.size() == 1 && !compound ? cores[0]->simMaterial : -1);
}

void ActorImpl::markPending(NxU32 bits) {
   pending |= bits;
   if (!scene.busy())
      applyPending();
   else
      scene.markDirty(this);
}

void ActorImpl::applyPending() {
   const NxU32 p = pending;
   pending = 0;
   if (!body)
      return;
   if (p & PendPose) {
      const btTransform t = bodyTransform(front.pose);
      // Placing a body where it already is leaves the broadphase alone (its tree would be
      // rebuilt around the same box).
      if (!(t == body->getWorldTransform())) {
         body->setWorldTransform(t);
         body->setInterpolationWorldTransform(t);
         if (inWorld)
            scene.world().updateSingleAabb(body.get());
      }
      if (dynamic)
         body->activate(true);
   }
   if (p & PendMove) {
      // Bullet gives a kinematic body the velocity of its move from the two transforms.
      body->setWorldTransform(bodyTransform(moveTarget));
      body->activate(true);
      hasMoveTarget = false;
   }
   if (p & PendLinVel) {
      body->setLinearVelocity(toBt(front.linVel));
      if (!front.linVel.isZero())
         body->activate(true);
   }
   if (p & PendAngVel) {
      body->setAngularVelocity(toBt(front.angVel));
      if (!front.angVel.isZero())
         body->activate(true);
   }
   if (p & PendWake) {
      body->activate(true);
      body->setDeactivationTime(std::max<btScalar>(0, gDeactivationTime - pendingWake));
   }
   if (p & PendSleep) {
      body->setLinearVelocity(btVector3(0, 0, 0));
      body->setAngularVelocity(btVector3(0, 0, 0));
      body->forceActivationState(ISLAND_SLEEPING);
   }
   if (p & PendFlags)
      applyKinematicFlag();
   if (p & PendMass)
      applyMassToBody();
   if (p & PendDamping)
      applyDamping();
   if (p & PendGroup)
      simGroup = group;
}

void ActorImpl::refreshFront() {
   if (!dynamic || !body)
      return;
   if (!(pending & (PendPose | PendMove)))
      front.pose = actorPose(body->getWorldTransform());
   if (!(pending & PendLinVel))
      front.linVel = fromBt(body->getLinearVelocity());
   if (!(pending & PendAngVel))
      front.angVel = fromBt(body->getAngularVelocity());
   if (!(pending & (PendWake | PendSleep)))
      front.sleeping = body->getActivationState() == ISLAND_SLEEPING;
}

void ActorImpl::applyMassToBody() {
   const bool kinematic = bodyFlags & NX_BF_KINEMATIC;
   if (kinematic)
      body->setMassProps(0, btVector3(0, 0, 0));
   else
      body->setMassProps(mass, toBt(inertia));
   body->updateInertiaTensor();
   if (compound) {
      const NxMat34 toBody = comLocalInverse;
      for (size_t i = 0; i < cores.size(); ++i)
         compound->updateChildTransform(static_cast<int>(i), toBt(toBody * cores[i]->localPose), false);
      compound->recalculateLocalAabb();
   }
   btTransform t = bodyTransform(front.pose);
   body->setWorldTransform(t);
   body->setInterpolationWorldTransform(t);
}

void ActorImpl::applyKinematicFlag() {
   // Bullet sorts bodies by kind when they enter the world: a body changing kind goes out and back.
   const bool wasIn = inWorld;
   if (wasIn)
      scene.removeBodyFromWorld(this);
   const bool kinematic = bodyFlags & NX_BF_KINEMATIC;
   int cf = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
   applyMassToBody();
   if (kinematic)
      cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
   body->setCollisionFlags(cf);
   if (bodyFlags & NX_BF_DISABLE_GRAVITY) {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
   } else {
      body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
   }
   body->activate(true);
   if (wasIn)
      scene.addBodyToWorld(this);
}

void ActorImpl::applyDamping() {
   body->setDamping(bulletDamping(linearDamping), bulletDamping(angularDamping));
}

// ---- placing ------------------------------------------------------------------------------------

void ActorImpl::setGlobalPose(const NxMat34& pose) {
   if (const char* why = checkPose(pose)) {
      NXI_ERROR(scene.out(), "NxActor::setGlobalPose (%s): %s", name.c_str(), why);
      return;
   }
   front.pose = pose;
   if (dynamic)
      front.sleeping = false;
   markPending(PendPose);
}

void ActorImpl::setGlobalPosition(const NxVec3& pos) {
   if (const char* why = checkPosition(pos)) {
      NXI_ERROR(scene.out(), "NxActor::setGlobalPosition (%s): %s", name.c_str(), why);
      return;
   }
   NxMat34 p = front.pose;
   p.t = pos;
   setGlobalPose(p);
}

void ActorImpl::setGlobalOrientation(const NxMat33& rot) {
   if (!isRotation(rot)) {
      NXI_ERROR(scene.out(), "NxActor::setGlobalOrientation (%s): not a rotation", name.c_str());
      return;
   }
   NxMat34 p = front.pose;
   p.M = rot;
   setGlobalPose(p);
}

namespace {
bool quatToRotation(const NxQuat& q, NxMat33& out) {
   if (!q.isFinite() || !(q.magnitudeSquared() > 1.0e-12f))
      return false;
   NxQuat n = q;
   n.normalize();
   out.fromQuat(n);
   return true;
}
} // namespace

void ActorImpl::setGlobalOrientationQuat(const NxQuat& q) {
   NxMat33 rot;
   if (!quatToRotation(q, rot)) {
      NXI_ERROR(scene.out(), "NxActor::setGlobalOrientationQuat (%s): the quaternion is zero or not a number",
                name.c_str());
      return;
   }
   setGlobalOrientation(rot);
}

NxQuat ActorImpl::getGlobalOrientationQuat() const {
   NxQuat q;
   front.pose.M.toQuat(q);
   return q;
}

void ActorImpl::moveGlobalPose(const NxMat34& pose) {
   if (!dynamic || !(bodyFlags & NX_BF_KINEMATIC)) {
      NXI_BAD_OP(scene.out(), "NxActor::moveGlobalPose (%s): only kinematic actors are moved", name.c_str());
      return;
   }
   if (const char* why = checkPose(pose)) {
      NXI_ERROR(scene.out(), "NxActor::moveGlobalPose (%s): %s", name.c_str(), why);
      return;
   }
   moveTarget = pose;
   hasMoveTarget = true;
   front.sleeping = false;
   markPending(PendMove);
}

void ActorImpl::moveGlobalPosition(const NxVec3& pos) {
   if (const char* why = checkPosition(pos)) {
      NXI_ERROR(scene.out(), "NxActor::moveGlobalPosition (%s): %s", name.c_str(), why);
      return;
   }
   NxMat34 p = hasMoveTarget ? moveTarget : front.pose;
   p.t = pos;
   moveGlobalPose(p);
}

void ActorImpl::moveGlobalOrientation(const NxMat33& rot) {
   if (!isRotation(rot)) {
      NXI_ERROR(scene.out(), "NxActor::moveGlobalOrientation (%s): not a rotation", name.c_str());
      return;
   }
   NxMat34 p = hasMoveTarget ? moveTarget : front.pose;
   p.M = rot;
   moveGlobalPose(p);
}

void ActorImpl::moveGlobalOrientationQuat(const NxQuat& q) {
   NxMat33 rot;
   if (!quatToRotation(q, rot)) {
      NXI_ERROR(scene.out(), "NxActor::moveGlobalOrientationQuat (%s): the quaternion is zero or not a number",
                name.c_str());
      return;
   }
   moveGlobalOrientation(rot);
}

void ActorImpl::setGroup(NxActorGroup g) {
   group = g;
   markPending(PendGroup);
}

// ---- the body -----------------------------------------------------------------------------------

#define NXI_NEED_BODY(what)                                                                                         \
   if (!dynamic) {                                                                                                 \
      NXI_BAD_OP(scene.out(), "NxActor::" what " (%s): a static actor has no body", name.c_str());                 \
      return;                                                                                                     \
   }

void ActorImpl::raiseBodyFlag(NxBodyFlag flag) {
   NXI_NEED_BODY("raiseBodyFlag");
   if (flag != NX_BF_KINEMATIC && flag != NX_BF_DISABLE_GRAVITY) {
      NXI_ERROR(scene.out(), "NxActor::raiseBodyFlag (%s): unknown flag %d", name.c_str(), static_cast<int>(flag));
      return;
   }
   bodyFlags |= flag;
   markPending(PendFlags);
}

void ActorImpl::clearBodyFlag(NxBodyFlag flag) {
   NXI_NEED_BODY("clearBodyFlag");
   if (flag != NX_BF_KINEMATIC && flag != NX_BF_DISABLE_GRAVITY) {
      NXI_ERROR(scene.out(), "NxActor::clearBodyFlag (%s): unknown flag %d", name.c_str(), static_cast<int>(flag));
      return;
   }
   if (flag == NX_BF_KINEMATIC)
      for (const ShapeCore* c : cores)
         if (c->type == NX_SHAPE_MESH) {
            NXI_BAD_OP(scene.out(), "NxActor::clearBodyFlag (%s): a triangle-mesh shape cannot be simulated",
                       name.c_str());
            return;
         }
   bodyFlags &= ~NxU32(flag);
   markPending(PendFlags);
}

void ActorImpl::setLinearVelocity(const NxVec3& v) {
   NXI_NEED_BODY("setLinearVelocity");
   if (const char* why = checkVelocity(v)) {
      NXI_ERROR(scene.out(), "NxActor::setLinearVelocity (%s): %s", name.c_str(), why);
      return;
   }
   front.linVel = v;
   if (!v.isZero())
      front.sleeping = false;
   markPending(PendLinVel);
}

void ActorImpl::setAngularVelocity(const NxVec3& w) {
   NXI_NEED_BODY("setAngularVelocity");
   if (const char* why = checkVelocity(w)) {
      NXI_ERROR(scene.out(), "NxActor::setAngularVelocity (%s): %s", name.c_str(), why);
      return;
   }
   front.angVel = w;
   if (!w.isZero())
      front.sleeping = false;
   markPending(PendAngVel);
}

void ActorImpl::setLinearDamping(NxReal d) {
   NXI_NEED_BODY("setLinearDamping");
   if (!std::isfinite(d) || d < 0) {
      NXI_ERROR(scene.out(), "NxActor::setLinearDamping (%s): must be 0 or more", name.c_str());
      return;
   }
   linearDamping = d;
   markPending(PendDamping);
}

void ActorImpl::setAngularDamping(NxReal d) {
   NXI_NEED_BODY("setAngularDamping");
   if (!std::isfinite(d) || d < 0) {
      NXI_ERROR(scene.out(), "NxActor::setAngularDamping (%s): must be 0 or more", name.c_str());
      return;
   }
   angularDamping = d;
   markPending(PendDamping);
}

void ActorImpl::setMass(NxReal m) {
   NXI_NEED_BODY("setMass");
   if (!std::isfinite(m) || !(m > 0) || m > 1.0e9f) {
      NXI_ERROR(scene.out(), "NxActor::setMass (%s): the mass must be above 0", name.c_str());
      return;
   }
   // The inertia keeps its shape and scales with the mass.
   inertia *= m / mass;
   mass = m;
   markPending(PendMass);
}

void ActorImpl::setMassSpaceInertiaTensor(const NxVec3& m) {
   NXI_NEED_BODY("setMassSpaceInertiaTensor");
   if (!m.isFinite() || !(m.x > 0 && m.y > 0 && m.z > 0)) {
      NXI_ERROR(scene.out(), "NxActor::setMassSpaceInertiaTensor (%s): each value must be above 0", name.c_str());
      return;
   }
   inertia = m;
   markPending(PendMass);
}

bool ActorImpl::updateMassFromShapes(NxReal density, NxReal totalMass) {
   if (!dynamic) {
      NXI_BAD_OP(scene.out(), "NxActor::updateMassFromShapes (%s): a static actor has no body", name.c_str());
      return false;
   }
   if (!std::isfinite(density) || !std::isfinite(totalMass) || density < 0 || totalMass < 0 ||
       !(density > 0 || totalMass > 0)) {
      NXI_ERROR(scene.out(), "NxActor::updateMassFromShapes (%s): give a density or a total mass above 0", name.c_str());
      return false;
   }
   const NxReal oldMass = mass;
   const NxVec3 oldInertia = inertia;
   const NxMat34 oldCom = comLocal;
   std::string why;
   if (!massFromShapes(density, totalMass, why)) {
      mass = oldMass;
      inertia = oldInertia;
      setComLocal(oldCom);
      NXI_ERROR(scene.out(), "NxActor::updateMassFromShapes (%s): %s", name.c_str(), why.c_str());
      return false;
   }
   // A lone shape at the body's origin stays there: its centre of mass is its own.
   if (!compound)
      setComLocal(oldCom);
   markPending(PendMass);
   return true;
}

void ActorImpl::wakeUp(NxReal wakeCounterValue) {
   NXI_NEED_BODY("wakeUp");
   if (!std::isfinite(wakeCounterValue) || wakeCounterValue < 0) {
      NXI_ERROR(scene.out(), "NxActor::wakeUp (%s): the counter must be 0 or more", name.c_str());
      return;
   }
   front.sleeping = false;
   pendingWake = wakeCounterValue;
   pending &= ~NxU32(PendSleep);
   markPending(PendWake);
}

void ActorImpl::putToSleep() {
   NXI_NEED_BODY("putToSleep");
   front.sleeping = true;
   front.linVel.zero();
   front.angVel.zero();
   pending &= ~NxU32(PendWake | PendLinVel | PendAngVel);
   markPending(PendSleep);
}

} // namespace nxi
