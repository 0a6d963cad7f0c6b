// The physics SDK: rigid bodies in scenes, stepped in fixed substeps, on Bullet.
//
// An SDK instance (NxCreatePhysicsSDK) owns its scenes and the cooked meshes made from streams.
// A scene owns its actors (static: no body; dynamic or kinematic: with a body), their shapes
// (box, sphere, capsule, convex mesh, triangle mesh), its materials (index 0 is the default
// material, always there) and its joints (spherical, revolute).
//
// Everything is made from descriptors. A descriptor that is refused yields no object and an
// NXE_INVALID_PARAMETER report on the output stream; checkValid() tells why beforehand, so a
// caller can say it in its own words. Nothing the SDK refuses reaches Bullet.
//
// Stepping. simulate(dt) starts a step of dt seconds (cut into fixed substeps, see setTiming)
// and fetchResults() ends it. By default the step runs on the scene's own simulation thread
// between those two calls; the caller may go on using the scene meanwhile: reads answer with the
// state of the last fetched step, and writes (poses, velocities, new and released actors, joints,
// materials) are kept and applied after the step, before the next one starts. So the scene is
// always writable, and the results of a step appear only when they are fetched.
//   NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &out, NxPhysicsSDKDesc());
//   NxSceneDesc sd;  sd.gravity.set(0, 0, -9.81f);
//   NxScene* scene = sdk->createScene(sd);
//   scene->setTiming(1.0f / 128, 4, NX_TIMESTEP_FIXED);
//   scene->simulate(1.0f / 32);  scene->flushStream();
//   scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
//   sdk->release();
#pragma once

#include "sdk/physics/nxCooking.h"
#include "sdk/physics/nxFoundation.h"

#include <vector>

class NxActor;
class NxJoint;
class NxMaterial;
class NxScene;
class NxShape;
class NxConvexMesh;
class NxTriangleMesh;

// No custom allocator is supported: calls that take one refuse anything but none.
class NxUserAllocator {
public:
   virtual void* malloc(size_t size) = 0;
   virtual void* realloc(void* memory, size_t size) = 0;
   virtual void free(void* memory) = 0;
   virtual ~NxUserAllocator() = default;
};

// ---- SDK ------------------------------------------------------------------------------------------

enum NxSDKCreationFlag {
   NX_SDKF_NO_HARDWARE = 1 << 0,          // use no physics hardware (there is none: always so)
   NX_SDKF_PER_SCENE_BATCHING = 1 << 1,   // each scene batches the writes made during a step (always so)
};

class NxPhysicsSDKDesc {
public:
   // Hardware settings: checked and kept, no hardware is used.
   NxU32 hwPageSize = 65536;
   NxU32 hwPageMax = 256;
   NxU32 hwConvexMax = 2048;
   NxU32 cookerThreadMask = 0;
   NxU32 flags = NX_SDKF_NO_HARDWARE;
   NxU32 gpuHeapSize = 32;            // MB
   NxU32 meshCacheSize = 0xFFFFFFFF;  // bytes; all ones: no limit

   void setToDefault() { *this = NxPhysicsSDKDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   const char* checkValid() const;
};

enum NxSDKCreateError : int {
   NXCE_NO_ERROR = 0,
   NXCE_WRONG_VERSION = 1,
   NXCE_DESCRIPTOR_INVALID = 2,
};

enum NxParameter : int {
   NX_SKIN_WIDTH,                     // the collision margin of boxes and hulls made from now on (0.025):
                                      // the rounding of their edges, kept inside their surface
   NX_DEFAULT_SLEEP_LIN_VEL_SQUARED,  // squared speed under which a body may fall asleep (0.0225)
   NX_DEFAULT_SLEEP_ANG_VEL_SQUARED,  // squared turn rate under which a body may fall asleep (0.0196)
   NX_BOUNCE_THRESHOLD,               // closing speed (negative) above which contacts bounce (-2)
   NX_PARAMS_NUM_VALUES
};

class NxSceneDesc;

class NxPhysicsSDK {
public:
   virtual NxScene* createScene(const NxSceneDesc& desc) = 0;
   // Ends a step in flight, then frees the scene with everything in it.
   virtual void releaseScene(NxScene& scene) = 0;
   virtual NxU32 getNbScenes() const = 0;

   // False (and the value unchanged) for an unknown parameter or a value outside its range.
   virtual bool setParameter(NxParameter param, NxReal value) = 0;
   virtual NxReal getParameter(NxParameter param) const = 0;

   // Meshes from cooked data (see nxCooking.h); nullptr for a stream that is not cooked data of
   // this SDK. Meshes belong to the SDK and live until released or the SDK goes.
   virtual NxTriangleMesh* createTriangleMesh(NxStream& stream) = 0;
   virtual NxConvexMesh* createConvexMesh(NxStream& stream) = 0;
   // Refused while a shape uses the mesh.
   virtual bool releaseTriangleMesh(NxTriangleMesh& mesh) = 0;
   virtual bool releaseConvexMesh(NxConvexMesh& mesh) = 0;
   virtual NxU32 getNbTriangleMeshes() const = 0;
   virtual NxU32 getNbConvexMeshes() const = 0;

   virtual NxUserOutputStream* getFoundationOutputStream() const = 0;
   // Frees the scenes (ending their steps), the meshes and the SDK.
   virtual void release() = 0;

protected:
   virtual ~NxPhysicsSDK() = default;
};

// A new SDK instance; nullptr with `errorCode` set when the version is not NX_PHYSICS_SDK_VERSION,
// an allocator is given, or the descriptor is refused. `outputStream` (may be none) hears the
// SDK's errors and prints.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator = nullptr,
                                 NxUserOutputStream* outputStream = nullptr,
                                 const NxPhysicsSDKDesc& desc = NxPhysicsSDKDesc(),
                                 NxSDKCreateError* errorCode = nullptr);

// ---- meshes ----------------------------------------------------------------------------------------

class NxTriangleMesh {
public:
   virtual NxU32 getNbVertices() const = 0;
   virtual NxU32 getNbTriangles() const = 0;
   // Shapes that use the mesh.
   virtual NxU32 getReferenceCount() const = 0;

protected:
   virtual ~NxTriangleMesh() = default;
};

class NxConvexMesh {
public:
   virtual NxU32 getNbVertices() const = 0;
   virtual NxU32 getNbFaces() const = 0;
   virtual NxVec3 getVertex(NxU32 i) const = 0;
   // Of the hull, and its centre of mass, in mesh space.
   virtual NxReal getVolume() const = 0;
   virtual NxVec3 getCenterOfMass() const = 0;
   virtual NxU32 getReferenceCount() const = 0;

protected:
   virtual ~NxConvexMesh() = default;
};

// ---- materials -------------------------------------------------------------------------------------

// How the values of two touching materials combine. Where the two ask for different modes the
// later one in this list wins.
enum NxCombineMode : int {
   NX_CM_AVERAGE = 0,
   NX_CM_MIN = 1,
   NX_CM_MULTIPLY = 2,
   NX_CM_MAX = 3,
};

enum NxMaterialFlag {
   NX_MF_ANISOTROPIC = 1 << 0,   // not supported: refused
};

// A scene's default material (index 0) holds these defaults too.
class NxMaterialDesc {
public:
   NxReal dynamicFriction = 0.5f; // 0 or more: the friction of sliding contacts
   NxReal staticFriction = 0.5f;  // 0 or more: what a resting contact holds before it slides
                                  // (never less than the dynamic friction: the larger one holds)
   NxReal restitution = 0;        // 0..1
   // Anisotropic friction is not supported: these must stay 0 and flags must not ask for it.
   NxReal dynamicFrictionV = 0;
   NxReal staticFrictionV = 0;
   NxVec3 dirOfAnisotropy{1, 0, 0};
   NxU32 flags = 0;
   NxCombineMode frictionCombineMode = NX_CM_AVERAGE;
   NxCombineMode restitutionCombineMode = NX_CM_AVERAGE;

   void setToDefault() { *this = NxMaterialDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   const char* checkValid() const;
};

class NxMaterial {
public:
   virtual NxMaterialIndex getMaterialIndex() = 0;
   virtual NxScene& getScene() = 0;
   // Setters refuse values outside the ranges of NxMaterialDesc (and keep the old one).
   virtual void setRestitution(NxReal rest) = 0;
   virtual NxReal getRestitution() const = 0;
   virtual void setStaticFriction(NxReal coef) = 0;
   virtual NxReal getStaticFriction() const = 0;
   virtual void setDynamicFriction(NxReal coef) = 0;
   virtual NxReal getDynamicFriction() const = 0;
   virtual void setFrictionCombineMode(NxCombineMode mode) = 0;
   virtual NxCombineMode getFrictionCombineMode() const = 0;
   virtual void setRestitutionCombineMode(NxCombineMode mode) = 0;
   virtual NxCombineMode getRestitutionCombineMode() const = 0;
   virtual void saveToDesc(NxMaterialDesc& desc) const = 0;
   virtual bool loadFromDesc(const NxMaterialDesc& desc) = 0;

protected:
   virtual ~NxMaterial() = default;
};

// ---- shapes ------------------------------------------------------------------------------------------

// Values out of the list are refused where they are checked, never undefined.
enum NxShapeType : int {
   NX_SHAPE_SPHERE,
   NX_SHAPE_BOX,
   NX_SHAPE_CAPSULE,
   NX_SHAPE_CONVEX,
   NX_SHAPE_MESH,
};

class NxShapeDesc {
public:
   const NxShapeType type;
   NxMat34 localPose;                 // in the actor's frame
   NxU32 shapeFlags = 0;
   NxMaterialIndex materialIndex = 0; // an index no material has falls back to the default (0)
   NxReal density = 1;                // for masses computed from shapes
   NxReal mass = -1;                  // > 0: this shape's mass, overriding density
   void* userData = nullptr;
   const char* name = nullptr;

   virtual ~NxShapeDesc() = default;
   bool isValid() const { return checkValid() == nullptr; }
   virtual const char* checkValid() const;

protected:
   explicit NxShapeDesc(NxShapeType t) : type(t) {}
   NxShapeDesc(const NxShapeDesc&) = default;
   NxShapeDesc& operator=(const NxShapeDesc& o);
};

class NxBoxShapeDesc : public NxShapeDesc {
public:
   NxVec3 dimensions;   // half extents, each above 0
   NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) {}
   void setToDefault() { *this = NxBoxShapeDesc(); }
   const char* checkValid() const override;
};

class NxSphereShapeDesc : public NxShapeDesc {
public:
   NxReal radius = 1;
   NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) {}
   void setToDefault() { *this = NxSphereShapeDesc(); }
   const char* checkValid() const override;
};

// A capsule along the shape's local y axis: `height` between the centres of its two end spheres.
class NxCapsuleShapeDesc : public NxShapeDesc {
public:
   NxReal radius = 1;
   NxReal height = 1;   // 0 or more
   NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) {}
   void setToDefault() { *this = NxCapsuleShapeDesc(); }
   const char* checkValid() const override;
};

class NxConvexShapeDesc : public NxShapeDesc {
public:
   NxConvexMesh* meshData = nullptr;
   NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) {}
   void setToDefault() { *this = NxConvexShapeDesc(); }
   const char* checkValid() const override;
};

// Only on static and kinematic actors.
class NxTriangleMeshShapeDesc : public NxShapeDesc {
public:
   NxTriangleMesh* meshData = nullptr;
   NxU32 meshFlags = 0;
   NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) {}
   void setToDefault() { *this = NxTriangleMeshShapeDesc(); }
   const char* checkValid() const override;
};

class NxBoxShape;
class NxSphereShape;
class NxCapsuleShape;
class NxConvexShape;
class NxTriangleMeshShape;

class NxShape {
public:
   void* userData = nullptr;

   virtual NxShapeType getType() const = 0;
   virtual NxActor& getActor() const = 0;
   virtual NxMat34 getLocalPose() const = 0;
   virtual NxVec3 getLocalPosition() const = 0;
   virtual NxMaterialIndex getMaterial() const = 0;
   virtual void setMaterial(NxMaterialIndex index) = 0;
   virtual NxBoxShape* isBox() { return nullptr; }
   virtual NxSphereShape* isSphere() { return nullptr; }
   virtual NxCapsuleShape* isCapsule() { return nullptr; }
   virtual NxConvexShape* isConvexMesh() { return nullptr; }
   virtual NxTriangleMeshShape* isTriangleMesh() { return nullptr; }

protected:
   virtual ~NxShape() = default;
};

class NxBoxShape : public NxShape {
public:
   virtual NxVec3 getDimensions() const = 0;
};
class NxSphereShape : public NxShape {
public:
   virtual NxReal getRadius() const = 0;
};
class NxCapsuleShape : public NxShape {
public:
   virtual NxReal getRadius() const = 0;
   virtual NxReal getHeight() const = 0;
};
class NxConvexShape : public NxShape {
public:
   virtual NxConvexMesh& getConvexMesh() const = 0;
};
class NxTriangleMeshShape : public NxShape {
public:
   virtual NxTriangleMesh& getTriangleMesh() const = 0;
};

// ---- actors ----------------------------------------------------------------------------------------

enum NxBodyFlag : int {
   NX_BF_DISABLE_GRAVITY = 1 << 0,
   NX_BF_KINEMATIC = 1 << 7,   // moved by the caller (moveGlobal...), pushes others, is not pushed
};

// The dynamic part of an actor.
class NxBodyDesc {
public:
   NxMat34 massLocalPose;          // the centre of mass and principal axes, in the actor's frame
   NxVec3 massSpaceInertia;        // zero: computed from the shapes
   NxReal mass = 0;                // zero: computed from the shapes and the actor's density
   NxVec3 linearVelocity;
   NxVec3 angularVelocity;
   NxReal wakeUpCounter = 0.4f;    // seconds of stillness before it may sleep; 0: starts asleep
   NxReal linearDamping = 0;       // per second: v shrinks as exp(-damping * t)
   NxReal angularDamping = 0.05f;
   NxU32 flags = 0;                // NxBodyFlag
   NxReal sleepLinearVelocity = -1;   // negative: the SDK's default
   NxReal sleepAngularVelocity = -1;
   NxU32 solverIterationCount = 4;    // 1..255

   void setToDefault() { *this = NxBodyDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   const char* checkValid() const;
};

enum NxActorFlag {
   NX_AF_DISABLE_COLLISION = 1 << 0,   // touches nothing
};

class NxActorDesc {
public:
   std::vector<NxShapeDesc*> shapes;   // not owned; copied when the actor is made
   const NxBodyDesc* body = nullptr;   // none: a static actor
   NxReal density = 0;
   NxMat34 globalPose;
   NxU32 flags = 0;                    // NxActorFlag
   NxActorGroup group = 0;
   void* userData = nullptr;
   const char* name = nullptr;

   void setToDefault() { *this = NxActorDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   // Why the descriptor (with its body and shapes) would be refused, or nullptr.
   const char* checkValid() const;
};

class NxActor {
public:
   void* userData = nullptr;

   virtual NxScene& getScene() const = 0;
   virtual const char* getName() const = 0;

   // Placing the actor (wakes a sleeping body). A kinematic actor placed this way jumps there.
   virtual void setGlobalPose(const NxMat34& pose) = 0;
   virtual void setGlobalPosition(const NxVec3& pos) = 0;
   virtual void setGlobalOrientation(const NxMat33& rot) = 0;
   virtual void setGlobalOrientationQuat(const NxQuat& q) = 0;
   virtual NxMat34 getGlobalPose() const = 0;
   virtual NxVec3 getGlobalPosition() const = 0;
   virtual NxMat33 getGlobalOrientation() const = 0;
   virtual NxQuat getGlobalOrientationQuat() const = 0;
   // Kinematic actors only: where the next step takes it, moving (and pushing) on the way.
   virtual void moveGlobalPose(const NxMat34& pose) = 0;
   virtual void moveGlobalPosition(const NxVec3& pos) = 0;
   virtual void moveGlobalOrientation(const NxMat33& rot) = 0;
   virtual void moveGlobalOrientationQuat(const NxQuat& q) = 0;

   virtual NxU32 getNbShapes() const = 0;
   virtual NxShape* const* getShapes() const = 0;
   virtual void setGroup(NxActorGroup group) = 0;
   virtual NxActorGroup getGroup() const = 0;

   virtual bool isDynamic() const = 0;
   // Body calls below are refused on a static actor.
   virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
   virtual void clearBodyFlag(NxBodyFlag flag) = 0;
   virtual bool readBodyFlag(NxBodyFlag flag) const = 0;
   virtual void setLinearVelocity(const NxVec3& v) = 0;
   virtual void setAngularVelocity(const NxVec3& w) = 0;
   virtual NxVec3 getLinearVelocity() const = 0;
   virtual NxVec3 getAngularVelocity() const = 0;
   virtual void setLinearDamping(NxReal d) = 0;
   virtual void setAngularDamping(NxReal d) = 0;
   virtual NxReal getLinearDamping() const = 0;
   virtual NxReal getAngularDamping() const = 0;
   virtual void setMass(NxReal mass) = 0;
   virtual NxReal getMass() const = 0;
   virtual void setMassSpaceInertiaTensor(const NxVec3& m) = 0;
   virtual NxVec3 getMassSpaceInertiaTensor() const = 0;
   virtual NxMat34 getCMassLocalPose() const = 0;
   // Mass, centre of mass and inertia from the shapes: with totalMass > 0 scaled to that mass,
   // else from `density`. False (and nothing changed) when neither is above 0 or no shape has a
   // volume.
   virtual bool updateMassFromShapes(NxReal density, NxReal totalMass) = 0;

   // Keeps the body awake for at least `wakeCounterValue` seconds.
   virtual void wakeUp(NxReal wakeCounterValue = 0.4f) = 0;
   virtual void putToSleep() = 0;
   virtual bool isSleeping() const = 0;

protected:
   virtual ~NxActor() = default;
};

// ---- joints ----------------------------------------------------------------------------------------

enum NxJointType : int {
   NX_JOINT_SPHERICAL,
   NX_JOINT_REVOLUTE,
};

enum NxJointState : int {
   NX_JS_SIMULATING,
   NX_JS_BROKEN,   // broke under its load, or one of its actors was released
};

enum NxJointFlag {
   NX_JF_COLLISION_ENABLED = 1 << 1,   // the two actors still collide with each other
};

class NxJointLimitDesc {
public:
   NxReal value = 0;         // radians
   NxReal restitution = 0;   // 0..1
   NxReal hardness = 1;      // 0..1
};

class NxJointLimitPairDesc {
public:
   NxJointLimitDesc low;
   NxJointLimitDesc high;
};

class NxJointDesc {
public:
   const NxJointType type;
   NxActor* actor[2] = {nullptr, nullptr};   // none: fixed to the world
   // The joint frame in each actor's frame (the world's for none): axis, a normal across it,
   // and the anchor point.
   NxVec3 localNormal[2] = {NxVec3(1, 0, 0), NxVec3(1, 0, 0)};
   NxVec3 localAxis[2] = {NxVec3(0, 0, 1), NxVec3(0, 0, 1)};
   NxVec3 localAnchor[2];
   NxReal maxForce = NX_MAX_REAL;    // above this force the joint breaks
   NxReal maxTorque = NX_MAX_REAL;   // above this torque the joint breaks
   NxU32 jointFlags = 0;             // NxJointFlag
   void* userData = nullptr;
   const char* name = nullptr;

   virtual ~NxJointDesc() = default;
   // Sets both local anchors from a world point, from the actors' current poses.
   void setGlobalAnchor(const NxVec3& wsAnchor);
   // Sets both local axes (and normals across them) from a world direction.
   void setGlobalAxis(const NxVec3& wsAxis);
   bool isValid() const { return checkValid() == nullptr; }
   virtual const char* checkValid() const;

protected:
   explicit NxJointDesc(NxJointType t) : type(t) {}
   NxJointDesc(const NxJointDesc&) = default;
   NxJointDesc& operator=(const NxJointDesc& o);
};

enum NxSphericalJointFlag {
   NX_SJF_TWIST_LIMIT_ENABLED = 1 << 0,
   NX_SJF_SWING_LIMIT_ENABLED = 1 << 1,
};

// A ball joint: swing is the axis leaving a cone about its rest direction, twist the turn about it.
class NxSphericalJointDesc : public NxJointDesc {
public:
   NxJointLimitDesc swingLimit;         // value: the cone's half angle, 0..pi
   NxJointLimitPairDesc twistLimit;     // -pi..pi, low <= high
   NxU32 flags = 0;                     // NxSphericalJointFlag
   NxSphericalJointDesc() : NxJointDesc(NX_JOINT_SPHERICAL) {}
   void setToDefault() { *this = NxSphericalJointDesc(); }
   const char* checkValid() const override;
};

enum NxRevoluteJointFlag {
   NX_RJF_LIMIT_ENABLED = 1 << 0,
};

// A hinge about the joint axis; the angle is 0 where the actors were when it was made.
class NxRevoluteJointDesc : public NxJointDesc {
public:
   NxJointLimitPairDesc limit;   // -pi..pi, low <= high
   NxU32 flags = 0;              // NxRevoluteJointFlag
   NxRevoluteJointDesc() : NxJointDesc(NX_JOINT_REVOLUTE) {}
   void setToDefault() { *this = NxRevoluteJointDesc(); }
   const char* checkValid() const override;
};

class NxSphericalJoint;
class NxRevoluteJoint;

class NxJoint {
public:
   void* userData = nullptr;

   virtual NxJointType getType() const = 0;
   virtual NxScene& getScene() const = 0;
   // The actors it joins (none for the world, and none once an actor was released).
   virtual void getActors(NxActor** actor1, NxActor** actor2) = 0;
   virtual NxJointState getState() const = 0;
   virtual void setBreakable(NxReal maxForce, NxReal maxTorque) = 0;
   virtual void getBreakable(NxReal& maxForce, NxReal& maxTorque) const = 0;
   virtual NxVec3 getGlobalAnchor() const = 0;
   virtual NxVec3 getGlobalAxis() const = 0;
   virtual NxSphericalJoint* isSphericalJoint() { return nullptr; }
   virtual NxRevoluteJoint* isRevoluteJoint() { return nullptr; }

protected:
   virtual ~NxJoint() = default;
};

class NxSphericalJoint : public NxJoint {};

class NxRevoluteJoint : public NxJoint {
public:
   // The hinge angle in radians, -pi..pi.
   virtual NxReal getAngle() const = 0;
};

// ---- contacts --------------------------------------------------------------------------------------

enum NxContactPairFlag {
   NX_IGNORE_PAIR = 1 << 0,            // the pair does not collide
   NX_NOTIFY_ON_START_TOUCH = 1 << 1,  // the step in which they begin to touch
   NX_NOTIFY_ON_END_TOUCH = 1 << 2,    // the step in which they stop touching
   NX_NOTIFY_ON_TOUCH = 1 << 3,        // every step in which they touch
   NX_NOTIFY_ALL = NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH,
};

class NxContactPair {
public:
   NxActor* actors[2] = {nullptr, nullptr};
   bool isDeletedActor[2] = {false, false};   // released during the step: the pointer is stale
   NxVec3 sumNormalForce;                      // on actors[0], over the step
   NxVec3 sumFrictionForce;
};

// Hears the touches that pair flags ask for; called from fetchResults, once per pair and step,
// with the events of the step or'ed together.
class NxUserContactReport {
public:
   virtual void onContactNotify(NxContactPair& pair, NxU32 events) = 0;

protected:
   virtual ~NxUserContactReport() = default;
};

// ---- scenes ----------------------------------------------------------------------------------------

enum NxSimulationType : int {
   NX_SIMULATION_SW = 0,
   NX_SIMULATION_HW = 1,   // there is no physics hardware: refused
};

enum NxTimeStepMethod : int {
   NX_TIMESTEP_FIXED,      // substeps of maxTimestep; the rest of the time is kept for the next step
   NX_TIMESTEP_VARIABLE,   // the elapsed time cut into at most maxIter equal substeps
};

enum NxSceneFlags {
   NX_SF_SIMULATE_SEPARATE_THREAD = 1 << 0,   // steps run on the scene's own thread
};

enum NxSimulationStatus : int {
   NX_RIGID_BODY_FINISHED = 1 << 0,
};

class NxSceneDesc {
public:
   NxVec3 gravity;
   NxUserContactReport* userContactReport = nullptr;
   NxSimulationType simType = NX_SIMULATION_SW;
   NxReal maxTimestep = 1.0f / 60.0f;
   NxU32 maxIter = 8;
   NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;
   NxU32 flags = NX_SF_SIMULATE_SEPARATE_THREAD;
   void* userData = nullptr;

   void setToDefault() { *this = NxSceneDesc(); }
   bool isValid() const { return checkValid() == nullptr; }
   const char* checkValid() const;
};

class NxScene {
public:
   void* userData = nullptr;

   virtual NxPhysicsSDK& getPhysicsSDK() = 0;
   // Writes are accepted at any time (see the stepping note above): always true.
   virtual bool isWritable() = 0;

   virtual NxActor* createActor(const NxActorDesc& desc) = 0;
   // Also breaks the joints of the actor (they stay until released).
   virtual void releaseActor(NxActor& actor) = 0;
   virtual NxU32 getNbActors() const = 0;
   virtual NxActor** getActors() = 0;

   virtual NxJoint* createJoint(const NxJointDesc& desc) = 0;
   virtual void releaseJoint(NxJoint& joint) = 0;
   virtual NxU32 getNbJoints() const = 0;

   virtual NxMaterial* createMaterial(const NxMaterialDesc& desc) = 0;
   // The default material (index 0) cannot be released.
   virtual void releaseMaterial(NxMaterial& material) = 0;
   // nullptr for an index that holds no material.
   virtual NxMaterial* getMaterialFromIndex(NxMaterialIndex index) = 0;
   virtual NxU32 getNbMaterials() const = 0;

   virtual void setGravity(const NxVec3& g) = 0;
   virtual void getGravity(NxVec3& g) const = 0;
   // maxTimestep above 0, maxIter 1..1024.
   virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8,
                          NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;
   virtual void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method) const = 0;

   virtual void setActorPairFlags(NxActor& a, NxActor& b, NxU32 contactPairFlags) = 0;
   virtual NxU32 getActorPairFlags(NxActor& a, NxActor& b) const = 0;
   virtual void setActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2, NxU32 flags) = 0;
   virtual NxU32 getActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2) const = 0;
   virtual void setUserContactReport(NxUserContactReport* report) = 0;
   virtual NxUserContactReport* getUserContactReport() const = 0;

   // Starts a step of `elapsedTime` seconds; refused (false) while a step is in flight.
   virtual bool simulate(NxReal elapsedTime) = 0;
   // Hands a started step to the simulation thread now (else fetch or check does it).
   virtual bool flushStream() = 0;
   // Whether the step in flight has finished (waiting for it with `block`); true when none is.
   virtual bool checkResults(NxSimulationStatus status, bool block = false) = 0;
   // Ends the step: its results become what reads see, the writes made meanwhile are applied
   // and the contact report hears the step's touches. False while it still runs (not blocking);
   // true when no step was in flight.
   virtual bool fetchResults(NxSimulationStatus status, bool block = false, NxU32* errorState = nullptr) = 0;
   // Substeps simulated since the scene was made.
   virtual NxU32 getSubstepCount() const = 0;

protected:
   virtual ~NxScene() = default;
};
