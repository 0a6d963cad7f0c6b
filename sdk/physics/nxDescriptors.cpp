// Descriptor checks: what the SDK refuses before anything reaches Bullet. Each returns the reason
// as a static text, or nullptr when the descriptor is acceptable.
#include "sdk/physics/nxInternal.h"

namespace {
// Bullet keeps everything in single precision: lengths and positions past these lose the
// centimetres a contact needs, and masses past this overflow the inertia.
constexpr NxReal kMaxLength = 1.0e5f;
constexpr NxReal kMaxCoordinate = 1.0e6f;
constexpr NxReal kMaxMass = 1.0e9f;
constexpr NxReal kMaxSpeed = 1.0e5f;

bool finite(NxReal v) {
   return std::isfinite(v);
}
// Both ends count as inside, and a NaN or infinity is outside, so callers need no separate test
// for a number.
bool inRange(NxReal v, NxReal lo, NxReal hi) {
   return finite(v) && v >= lo && v <= hi;
}
bool boundedPoint(const NxVec3& p) {
   return inRange(p.x, -kMaxCoordinate, kMaxCoordinate) && inRange(p.y, -kMaxCoordinate, kMaxCoordinate) &&
          inRange(p.z, -kMaxCoordinate, kMaxCoordinate);
}
// Limits the length of the vector rather than each axis: (80000, 80000, 0) has a length of about
// 113137 and is refused. If the length overflows to infinity, the comparison refuses that too.
bool boundedSpeed(const NxVec3& v) {
   return v.isFinite() && v.magnitude() <= kMaxSpeed;
}
// Leaves the limit's angle alone, because its range depends on the joint: a swing runs from 0 to
// pi, a twist or hinge from -pi to pi. The joint checks below test it themselves.
const char* checkLimit(const NxJointLimitDesc& l) {
   if (!inRange(l.restitution, 0, 1))
      return "a joint limit's restitution is outside 0..1";
   if (!inRange(l.hardness, 0, 1))
      return "a joint limit's hardness is outside 0..1";
   return nullptr;
}
} // namespace

namespace nxi {

// Finiteness is tested first so that a NaN is reported as such; boundedPoint would also refuse it,
// but with the misleading reason that it is too far out.
const char* checkPose(const NxMat34& pose) {
   if (!pose.isFinite())
      return "the pose holds a value that is not a number";
   if (!boundedPoint(pose.t))
      return "the position is too far out";
   if (!isRotation(pose.M))
      return "the orientation is not a rotation";
   return nullptr;
}

const char* checkPosition(const NxVec3& p) {
   if (!p.isFinite())
      return "the position is not a number";
   return boundedPoint(p) ? nullptr : "the position is too far out";
}

const char* checkVelocity(const NxVec3& v) {
   return boundedSpeed(v) ? nullptr : "the velocity is not a number or too fast";
}

bool isUnit(const NxVec3& v, NxReal tolerance) {
   return v.isFinite() && std::fabs(v.magnitude() - 1.0f) <= tolerance;
}

// The columns must have length 1 and stand at right angles to each other, all within the
// tolerance. That still admits mirror images, so the triple product must be positive: for the
// diagonal (1, 1, -1), c0 x c1 is (0, 0, 1) and its dot with c2 is -1, which is refused.
bool isRotation(const NxMat33& m, NxReal tolerance) {
   if (!m.isFinite())
      return false;
   NxVec3 c0 = m.getColumn(0), c1 = m.getColumn(1), c2 = m.getColumn(2);
   return isUnit(c0, tolerance) && isUnit(c1, tolerance) && isUnit(c2, tolerance) &&
          std::fabs(c0.dot(c1)) <= tolerance && std::fabs(c0.dot(c2)) <= tolerance &&
          std::fabs(c1.dot(c2)) <= tolerance && c0.cross(c1).dot(c2) > 0;
}

} // namespace nxi

const char* NxPhysicsSDKDesc::checkValid() const {
   // A power of two has a single bit set, so clearing its lowest set bit leaves nothing: 4096 &
   // 4095 is 0, while 6 & 5 is 4. Zero would pass that test and is ruled out on its own.
   if (hwPageSize == 0 || (hwPageSize & (hwPageSize - 1)))
      return "hwPageSize is not a power of two";
   if (hwPageMax == 0 || hwConvexMax == 0)
      return "hwPageMax and hwConvexMax must be above 0";
   // Masking out the known flags leaves just the unknown ones. The other flag checks here work the
   // same way, so a new flag is refused until it is added to its mask.
   if (flags & ~NxU32(NX_SDKF_NO_HARDWARE | NX_SDKF_PER_SCENE_BATCHING))
      return "unknown SDK flags";
   return nullptr;
}

const char* NxSceneDesc::checkValid() const {
   if (!gravity.isFinite() || gravity.magnitude() > 1.0e4f)
      return "the gravity is not a number or too strong";
   // Tested ahead of the general case so that a request for hardware gets its own reason instead
   // of "unknown simulation type".
   if (simType == NX_SIMULATION_HW)
      return "there is no physics hardware for a hardware scene";
   if (simType != NX_SIMULATION_SW)
      return "unknown simulation type";
   // Asked as "not acceptable" rather than "too small or too large", with finiteness as part of
   // the condition, so a NaN step lands on the refusing side.
   if (!(finite(maxTimestep) && maxTimestep > 0 && maxTimestep <= 10))
      return "maxTimestep must be above 0 and at most 10 s";
   if (maxIter < 1 || maxIter > 1024)
      return "maxIter must be 1..1024";
   if (timeStepMethod != NX_TIMESTEP_FIXED && timeStepMethod != NX_TIMESTEP_VARIABLE)
      return "unknown time step method";
   if (flags & ~NxU32(NX_SF_SIMULATE_SEPARATE_THREAD))
      return "unknown scene flags";
   return nullptr;
}

const char* NxMaterialDesc::checkValid() const {
   if (!inRange(restitution, 0, 1))
      return "restitution is outside 0..1";
   if (!inRange(staticFriction, 0, 1.0e3f))
      return "staticFriction is negative or not a number";
   if (!inRange(dynamicFriction, 0, 1.0e3f))
      return "dynamicFriction is negative or not a number";
   // Comes before the catch-all below so that the caller learns which feature is missing. Between
   // them the two tests let only a flags value of 0 through.
   if (flags & NX_MF_ANISOTROPIC)
      return "anisotropic friction is not supported";
   if (flags)
      return "unknown material flags";
   if (dynamicFrictionV != 0 || staticFrictionV != 0)
      return "anisotropic friction is not supported (dynamicFrictionV and staticFrictionV must be 0)";
   if (!dirOfAnisotropy.isFinite())
      return "dirOfAnisotropy is not a number";
   // Any value from NX_CM_AVERAGE to NX_CM_MAX is accepted, so these two must remain the lowest
   // and highest of the modes.
   if (frictionCombineMode < NX_CM_AVERAGE || frictionCombineMode > NX_CM_MAX || restitutionCombineMode < NX_CM_AVERAGE ||
       restitutionCombineMode > NX_CM_MAX)
      return "unknown combine mode";
   return nullptr;
}

// Written by hand, so a field added to the descriptor has to be added here too or assignment will
// silently leave it behind. The same goes for NxJointDesc::operator= below.
NxShapeDesc& NxShapeDesc::operator=(const NxShapeDesc& o) {
   // The kind stays: a box descriptor remains one.
   localPose = o.localPose;
   shapeFlags = o.shapeFlags;
   materialIndex = o.materialIndex;
   density = o.density;
   mass = o.mass;
   userData = o.userData;
   name = o.name;
   return *this;
}

// The part common to all shapes. Each kind's own checkValid calls it first and returns its reason
// unchanged, so a shape with a bad pose and a bad size reports the pose.
const char* NxShapeDesc::checkValid() const {
   if (type < NX_SHAPE_SPHERE || type > NX_SHAPE_MESH)
      return "unknown shape kind";
   if (const char* why = nxi::checkPose(localPose))
      return why;
   if (!(finite(density) && density > 0 && density <= kMaxMass))
      return "the shape's density must be above 0";
   if (!finite(mass) || mass > kMaxMass)
      return "the shape's mass is not a number or too large";
   if (shapeFlags)
      return "shape flags are not supported";
   return nullptr;
}

const char* NxBoxShapeDesc::checkValid() const {
   if (const char* why = NxShapeDesc::checkValid())
      return why;
   // The dimensions are half extents, so the thinnest box accepted measures 0.0002 across. The
   // lower limit also keeps out sizes that are positive but next to nothing.
   if (!inRange(dimensions.x, 1.0e-4f, kMaxLength) || !inRange(dimensions.y, 1.0e-4f, kMaxLength) ||
       !inRange(dimensions.z, 1.0e-4f, kMaxLength))
      return "a box's half extents must each be above 0 (and not huge)";
   return nullptr;
}

const char* NxSphereShapeDesc::checkValid() const {
   if (const char* why = NxShapeDesc::checkValid())
      return why;
   if (!inRange(radius, 1.0e-4f, kMaxLength))
      return "a sphere's radius must be above 0 (and not huge)";
   return nullptr;
}

const char* NxCapsuleShapeDesc::checkValid() const {
   if (const char* why = NxShapeDesc::checkValid())
      return why;
   if (!inRange(radius, 1.0e-4f, kMaxLength))
      return "a capsule's radius must be above 0 (and not huge)";
   // Unlike the radius, the height may be exactly 0.
   if (!inRange(height, 0, kMaxLength))
      return "a capsule's height must be 0 or more (and not huge)";
   return nullptr;
}

const char* NxConvexShapeDesc::checkValid() const {
   if (const char* why = NxShapeDesc::checkValid())
      return why;
   if (!meshData)
      return "a convex shape needs a convex mesh";
   return nullptr;
}

// Whether a triangle mesh may be used at all depends on the actor being static or kinematic. The
// shape cannot know that, so NxActorDesc::checkValid tests it.
const char* NxTriangleMeshShapeDesc::checkValid() const {
   if (const char* why = NxShapeDesc::checkValid())
      return why;
   if (!meshData)
      return "a triangle-mesh shape needs a triangle mesh";
   if (meshFlags)
      return "triangle-mesh shape flags are not supported";
   return nullptr;
}

const char* NxBodyDesc::checkValid() const {
   if (const char* why = nxi::checkPose(massLocalPose))
      return why;
   // A mass of 0 passes here because the actor's density may supply it instead;
   // NxActorDesc::checkValid sees both values and settles which one is given.
   if (!inRange(mass, 0, kMaxMass))
      return "the body's mass is negative, not a number or too large";
   if (!massSpaceInertia.isFinite() || massSpaceInertia.x < 0 || massSpaceInertia.y < 0 || massSpaceInertia.z < 0)
      return "the body's inertia is negative or not a number";
   // All three axes or none: (0, 0, 0) asks for the inertia to be computed and (2, 2, 2) is used
   // as given, but (2, 0, 2) is refused. Negative values are already gone by this point.
   if (!massSpaceInertia.isZero() && !(massSpaceInertia.x > 0 && massSpaceInertia.y > 0 && massSpaceInertia.z > 0))
      return "the body's inertia must be zero (computed) or above 0 on every axis";
   if (!boundedSpeed(linearVelocity) || !boundedSpeed(angularVelocity))
      return "the body's velocity is not a number or too fast";
   if (!inRange(wakeUpCounter, 0, 1.0e6f))
      return "wakeUpCounter must be 0 or more";
   if (!inRange(linearDamping, 0, 1.0e6f) || !inRange(angularDamping, 0, 1.0e6f))
      return "damping must be 0 or more";
   if (!finite(sleepLinearVelocity) || !finite(sleepAngularVelocity))
      return "a sleep velocity is not a number";
   if (flags & ~NxU32(NX_BF_DISABLE_GRAVITY | NX_BF_KINEMATIC))
      return "unknown body flags";
   if (solverIterationCount < 1 || solverIterationCount > 255)
      return "solverIterationCount must be 1..255";
   return nullptr;
}

// Checks the actor's own fields first, then each shape, then the body, and last the rules that tie
// them together. The combined rules at the end rely on the parts having passed: they compare
// masses and densities without asking again whether these are finite.
const char* NxActorDesc::checkValid() const {
   if (const char* why = nxi::checkPose(globalPose))
      return why;
   if (!inRange(density, 0, kMaxMass))
      return "the actor's density is negative or not a number";
   if (flags & ~NxU32(NX_AF_DISABLE_COLLISION))
      return "unknown actor flags";
   if (shapes.size() > 1024)
      return "an actor holds at most 1024 shapes";
   for (const NxShapeDesc* s : shapes) {
      // The second walk over the shapes, further down, uses the pointers without testing them and
      // depends on this one.
      if (!s)
         return "a shape descriptor is missing";
      if (const char* why = s->checkValid())
         return why;
   }
   // No body means a static actor. The rules on mass and density do not apply to it, so a density
   // it carries is ignored here once it is in range.
   if (!body) {
      if (shapes.empty())
         return "a static actor needs at least one shape";
      return nullptr;
   }
   if (const char* why = body->checkValid())
      return why;
   // A kinematic body is exempt from the triangle-mesh rule only; it still has to satisfy the mass
   // and density rules below.
   const bool kinematic = body->flags & NX_BF_KINEMATIC;
   for (const NxShapeDesc* s : shapes)
      if (s->type == NX_SHAPE_MESH && !kinematic)
         return "a triangle-mesh shape needs a static or kinematic actor";
   // Together with the next test this demands exactly one source of mass: mass 5 with density 0
   // passes, mass 0 with density 1000 passes, while 5 with 1000 and 0 with 0 are both refused.
   if (body->mass > 0 && density > 0)
      return "give a dynamic actor either a body mass or a density, not both";
   if (!(body->mass > 0) && !(density > 0))
      return "a dynamic actor needs a body mass or a density";
   // With no shapes there is no volume for a density to fill and nothing to compute an inertia
   // from, so the body must bring both. Mass 5 with inertia (1, 1, 1) passes; mass 5 with a zero
   // inertia does not.
   if (shapes.empty() && (!(body->mass > 0) || body->massSpaceInertia.isZero()))
      return "a dynamic actor without shapes needs a mass and an inertia";
   return nullptr;
}

// Copies the part common to all joints; limits and flags that belong to a derived descriptor are
// not touched by it. The actors are copied as pointers, so both descriptors then name the same
// actors.
NxJointDesc& NxJointDesc::operator=(const NxJointDesc& o) {
   for (int i = 0; i < 2; ++i) {
      actor[i] = o.actor[i];
      localNormal[i] = o.localNormal[i];
      localAxis[i] = o.localAxis[i];
      localAnchor[i] = o.localAnchor[i];
   }
   maxForce = o.maxForce;
   maxTorque = o.maxTorque;
   jointFlags = o.jointFlags;
   userData = o.userData;
   name = o.name;
   return *this;
}

// Set the actors first: the anchor is converted with the pose each one has at this moment, and
// later moves are not followed. A missing actor stands for the world, whose coordinates are kept.
// With actor 0 unrotated at (10, 0, 0) and no actor 1, the anchor (12, 0, 0) becomes (2, 0, 0) and
// (12, 0, 0).
void NxJointDesc::setGlobalAnchor(const NxVec3& wsAnchor) {
   for (int i = 0; i < 2; ++i)
      localAnchor[i] = actor[i] ? actor[i]->getGlobalPose().multiplyByInverseRT(wsAnchor) : wsAnchor;
}

// Like setGlobalAnchor, this uses the actors' present orientation, so both actors must be set
// before the call. It overwrites both local normals as well as the axes; a normal of the caller's
// own has to be set afterwards.
void NxJointDesc::setGlobalAxis(const NxVec3& wsAxis) {
   NxVec3 axis = wsAxis;
   if (!(axis.normalize() > 0) || !axis.isFinite()) {
      // No direction: the descriptor is then refused by checkValid.
      localAxis[0] = localAxis[1] = NxVec3();
      return;
   }
   // One world normal for both ends, so both frames agree where the joint's zero angle is.
   NxVec3 helper = std::fabs(axis.x) < 0.57f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
   // Takes away the helper's part along the axis, which leaves a vector at right angles to it. The
   // helper must not be nearly parallel or almost nothing would remain, hence the choice above:
   // axis (0, 0, 1) takes helper x and gives normal (1, 0, 0), while axis (1, 0, 0) takes helper
   // y.
   NxVec3 normal = helper - axis * axis.dot(helper);
   normal.normalize();
   for (int i = 0; i < 2; ++i) {
      if (actor[i]) {
         // For a rotation the transpose is the inverse, so multiplying by it takes a world
         // direction into the actor's frame.
         NxMat33 rot = actor[i]->getGlobalOrientation();
         localAxis[i] = rot.multiplyByTranspose(axis);
         localNormal[i] = rot.multiplyByTranspose(normal);
      } else {
         localAxis[i] = axis;
         localNormal[i] = normal;
      }
   }
}

const char* NxJointDesc::checkValid() const {
   if (!actor[0] && !actor[1])
      return "a joint needs at least one actor";
   // Two missing actors are equal as well, but the test above has already returned for them, so
   // equality here means one actor given twice.
   if (actor[0] == actor[1])
      return "a joint cannot join an actor to itself";
   for (int i = 0; i < 2; ++i) {
      // Both ends are checked even when one is the world, so its axis and normal must be filled in
      // as well. A zero axis passed to setGlobalAxis is caught here.
      if (!nxi::isUnit(localAxis[i]))
         return "a joint's axis must be a unit direction (not zero)";
      if (!nxi::isUnit(localNormal[i]))
         return "a joint's normal must be a unit direction";
      // For unit vectors the dot product is the cosine of the angle between them, so 0.001 allows
      // about 0.06 degrees off a right angle.
      if (std::fabs(localAxis[i].dot(localNormal[i])) > 1.0e-3f)
         return "a joint's normal must be at right angles to its axis";
      if (!boundedPoint(localAnchor[i]))
         return "a joint's anchor is not a number or too far out";
   }
   // There is no upper limit, so infinity is accepted; the negated comparison turns away zero,
   // negatives and NaN together.
   if (!(maxForce > 0) || !(maxTorque > 0))
      return "a joint's breaking force and torque must be above 0";
   if (jointFlags & ~NxU32(NX_JF_COLLISION_ENABLED))
      return "unknown joint flags";
   return nullptr;
}

// The limits are checked whether or not their flags are set, so a limit that is switched off must
// still hold values in range.
const char* NxSphericalJointDesc::checkValid() const {
   if (const char* why = NxJointDesc::checkValid())
      return why;
   if (flags & ~NxU32(NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED))
      return "unknown spherical joint flags";
   for (const NxJointLimitDesc* l : {&swingLimit, &twistLimit.low, &twistLimit.high})
      if (const char* why = checkLimit(*l))
         return why;
   if (!inRange(swingLimit.value, 0, NxPiF32))
      return "the swing limit must be 0..pi";
   if (!inRange(twistLimit.low.value, -NxPiF32, NxPiF32) || !inRange(twistLimit.high.value, -NxPiF32, NxPiF32))
      return "the twist limits must be -pi..pi";
   // Equal ends are allowed and leave a single angle.
   if (twistLimit.low.value > twistLimit.high.value)
      return "the twist limits are out of order (low above high)";
   return nullptr;
}

// As with the spherical joint, the limits must be in range even without NX_RJF_LIMIT_ENABLED.
const char* NxRevoluteJointDesc::checkValid() const {
   if (const char* why = NxJointDesc::checkValid())
      return why;
   if (flags & ~NxU32(NX_RJF_LIMIT_ENABLED))
      return "unknown revolute joint flags";
   for (const NxJointLimitDesc* l : {&limit.low, &limit.high})
      if (const char* why = checkLimit(*l))
         return why;
   if (!inRange(limit.low.value, -NxPiF32, NxPiF32) || !inRange(limit.high.value, -NxPiF32, NxPiF32))
      return "the hinge limits must be -pi..pi";
   // A range that crosses the half turn cannot be given as such: low 3 with high -3 is refused as
   // out of order, though the arc between them is short.
   if (limit.low.value > limit.high.value)
      return "the hinge limits are out of order (low above high)";
   return nullptr;
}
