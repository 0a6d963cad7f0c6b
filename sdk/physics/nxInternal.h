// The SDK's implementation classes on Bullet. Not part of the SDK's interface: only the SDK's own
// sources (and its white-box tests) include this.
//
// Threads: every public call runs on the caller's thread (the "main" thread of the scene). A
// scene's step runs on its simulation thread between simulate and fetchResults; while it runs the
// main thread touches nothing the step reads: Bullet's world, bodies and shapes, and each
// object's "sim" copy of its settings (material values, shape material, actor group, pair
// flags). Writes made meanwhile go to the objects' "front" state and a list of pending work that
// fetchResults applies once the step has ended.
#pragma once

#include "sdk/physics/nxPhysics.h"

#include <btBulletDynamicsCommon.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nxi {

class SdkImpl;
class SceneImpl;
class ActorImpl;
class ShapeCore;

// Reports to an output stream (none: silently), printf-style.
void report(NxUserOutputStream* out, NxErrorCode code, const char* file, int line, const char* fmt, ...)
   __attribute__((format(printf, 5, 6)));
#define NXI_ERROR(out, ...) ::nxi::report((out), NXE_INVALID_PARAMETER, __FILE_NAME__, __LINE__, __VA_ARGS__)
#define NXI_BAD_OP(out, ...) ::nxi::report((out), NXE_INVALID_OPERATION, __FILE_NAME__, __LINE__, __VA_ARGS__)

inline btVector3 toBt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline NxVec3 fromBt(const btVector3& v) { return NxVec3(v.x(), v.y(), v.z()); }
btTransform toBt(const NxMat34& m);
NxMat34 fromBt(const btTransform& t);
bool isUnit(const NxVec3& v, NxReal tolerance = 1e-3f);
bool isRotation(const NxMat33& m, NxReal tolerance = 1e-3f);
// Why a pose, position or velocity handed to the SDK is refused, or nullptr.
const char* checkPose(const NxMat34& pose);
const char* checkPosition(const NxVec3& p);
const char* checkVelocity(const NxVec3& v);

// Set on every Bullet object this SDK makes, so callbacks never take someone else's for ours.
constexpr int OurUserIndex = 0x4e584931;

// ---- meshes -------------------------------------------------------------------------------------

struct CookedTriangleMesh {
   NxU32 flags = 0;
   NxU32 heightFieldAxis = NX_NOT_HEIGHTFIELD;
   NxReal heightFieldExtent = 0;
   NxReal convexEdgeThreshold = 0;
   NxVec3 boundsMin, boundsMax;
   std::vector<NxReal> vertices;   // 3 per vertex
   std::vector<NxU32> indices;     // 3 per triangle
};

struct CookedConvexMesh {
   struct Face {
      NxVec3 normal;
      NxReal d = 0;
      NxU32 first = 0;
      NxU32 count = 0;
   };
   std::vector<NxVec3> vertices;
   std::vector<Face> faces;
   std::vector<NxU32> indices;
   NxReal volume = 0;
   NxVec3 centerOfMass;
   NxMat33 inertia;   // at the centre of mass, density 1
};

// The cooked byte format (see nxCooking.h). The readers check everything and say why they refuse.
std::vector<NxU8> writeCooked(const CookedTriangleMesh& mesh);
std::vector<NxU8> writeCooked(const CookedConvexMesh& mesh);
bool readCooked(const NxU8* data, size_t size, CookedTriangleMesh& out, std::string& why);
bool readCooked(const NxU8* data, size_t size, CookedConvexMesh& out, std::string& why);
// Reads a whole cooked blob (header, body, checksum) from a stream into `bytes`.
bool readCookedBytes(NxStream& stream, std::vector<NxU8>& bytes, std::string& why);

// The hull of a point cloud, or why there is none (fewer than four points off one plane, more
// than NX_MAX_CONVEX_VERTICES corners). With `inflate`, flat and over-detailed clouds are made
// into a hull `inflation` thick (or kept to the outermost corners).
bool computeHull(const std::vector<NxVec3>& points, bool inflate, NxReal inflation, CookedConvexMesh& out,
                 std::string& why);

class TriangleMeshImpl : public NxTriangleMesh {
public:
   TriangleMeshImpl(SdkImpl& sdk, CookedTriangleMesh&& data);
   ~TriangleMeshImpl() override;
   NxU32 getNbVertices() const override { return static_cast<NxU32>(mData.vertices.size() / 3); }
   NxU32 getNbTriangles() const override { return static_cast<NxU32>(mData.indices.size() / 3); }
   NxU32 getReferenceCount() const override { return refs; }

   btBvhTriangleMeshShape* shape() const { return mShape.get(); }
   const CookedTriangleMesh& data() const { return mData; }
   NxU32 refs = 0;

private:
   CookedTriangleMesh mData;
   std::vector<int> mBtIndices;
   std::unique_ptr<btTriangleIndexVertexArray> mArray;
   std::unique_ptr<btBvhTriangleMeshShape> mShape;
};

class ConvexMeshImpl : public NxConvexMesh {
public:
   ConvexMeshImpl(SdkImpl& sdk, CookedConvexMesh&& data);
   ~ConvexMeshImpl() override;
   NxU32 getNbVertices() const override { return static_cast<NxU32>(mData.vertices.size()); }
   NxU32 getNbFaces() const override { return static_cast<NxU32>(mData.faces.size()); }
   NxVec3 getVertex(NxU32 i) const override { return i < mData.vertices.size() ? mData.vertices[i] : NxVec3(); }
   NxReal getVolume() const override { return mData.volume; }
   NxVec3 getCenterOfMass() const override { return mData.centerOfMass; }
   NxU32 getReferenceCount() const override { return refs; }

   // One Bullet hull for every shape of this mesh: the points drawn in by the collision margin,
   // which Bullet adds back around them, so the surface stays where the cooked hull has it.
   btConvexHullShape* shape() const { return mShape.get(); }
   const CookedConvexMesh& data() const { return mData; }
   NxU32 refs = 0;

private:
   CookedConvexMesh mData;
   std::unique_ptr<btConvexHullShape> mShape;
};

// ---- materials ------------------------------------------------------------------------------------

struct MaterialValues {
   NxReal restitution = 0;
   NxReal staticFriction = 0;
   NxReal dynamicFriction = 0;
   NxCombineMode frictionCombine = NX_CM_AVERAGE;
   NxCombineMode restitutionCombine = NX_CM_AVERAGE;
};

class MaterialImpl : public NxMaterial {
public:
   MaterialImpl(SceneImpl& scene, NxMaterialIndex index, const MaterialValues& v) : values(v), mScene(scene), mIndex(index) {}
   NxMaterialIndex getMaterialIndex() override { return mIndex; }
   NxScene& getScene() override;
   void setRestitution(NxReal rest) override;
   NxReal getRestitution() const override { return values.restitution; }
   void setStaticFriction(NxReal coef) override;
   NxReal getStaticFriction() const override { return values.staticFriction; }
   void setDynamicFriction(NxReal coef) override;
   NxReal getDynamicFriction() const override { return values.dynamicFriction; }
   void setFrictionCombineMode(NxCombineMode mode) override;
   NxCombineMode getFrictionCombineMode() const override { return values.frictionCombine; }
   void setRestitutionCombineMode(NxCombineMode mode) override;
   NxCombineMode getRestitutionCombineMode() const override { return values.restitutionCombine; }
   void saveToDesc(NxMaterialDesc& desc) const override;
   bool loadFromDesc(const NxMaterialDesc& desc) override;

   MaterialValues values;   // front

private:
   void changed();
   SceneImpl& mScene;
   NxMaterialIndex mIndex;
};

// Combines two values by the stronger of the two modes (inline: every contact point does it).
inline NxReal combine(NxReal a, NxReal b, NxCombineMode ma, NxCombineMode mb) {
   switch (ma > mb ? ma : mb) {
   case NX_CM_MIN:
      return a < b ? a : b;
   case NX_CM_MULTIPLY:
      return a * b;
   case NX_CM_MAX:
      return a > b ? a : b;
   case NX_CM_AVERAGE:
   default:
      return 0.5f * (a + b);
   }
}

// ---- shapes --------------------------------------------------------------------------------------

// What every shape holds, whatever its kind.
class ShapeCore {
public:
   ActorImpl* actor = nullptr;
   NxShapeType type = NX_SHAPE_BOX;
   NxMat34 localPose;
   NxMaterialIndex material = 0;      // front
   NxMaterialIndex simMaterial = 0;   // what the step reads
   NxReal density = 1;
   NxReal mass = -1;
   NxShape* owner = nullptr;          // the NxShape this core belongs to

   // Bullet's shape: owned (box, sphere, capsule) or borrowed from a mesh.
   std::unique_ptr<btCollisionShape> ownShape;
   btCollisionShape* btShape = nullptr;
   TriangleMeshImpl* triangleMesh = nullptr;
   ConvexMeshImpl* convexMesh = nullptr;

   // Volume, centre of mass (in shape space) and inertia at it for density 1.
   NxReal volume = 0;
   NxVec3 centerOfMass;
   NxMat33 inertia;
};

// Every NxShape made here is also one of these.
class ShapeCoreHolder {
public:
   ShapeCore core;
   virtual ~ShapeCoreHolder();
};
ShapeCore* coreOf(NxShape* shape);
// Shapes and joints are deleted through their holders (the interfaces keep their destructors from callers).
struct ShapeDeleter {
   void operator()(NxShape* shape) const;
};
typedef std::unique_ptr<NxShape, ShapeDeleter> ShapePtr;
// A shape of `actor` from a checked descriptor (meshes already known to be this SDK's).
ShapePtr makeShape(ActorImpl& actor, const NxShapeDesc& desc);
// Our shape behind one side of a contact, or nullptr for an object that is not ours.
const ShapeCore* shapeOf(const btCollisionObjectWrapper* w);

// ---- actors --------------------------------------------------------------------------------------

class ActorImpl : public NxActor {
public:
   ActorImpl(SceneImpl& scene);
   ~ActorImpl() override;

   NxScene& getScene() const override;
   const char* getName() const override { return name.c_str(); }
   void setGlobalPose(const NxMat34& pose) override;
   void setGlobalPosition(const NxVec3& pos) override;
   void setGlobalOrientation(const NxMat33& rot) override;
   void setGlobalOrientationQuat(const NxQuat& q) override;
   NxMat34 getGlobalPose() const override { return front.pose; }
   NxVec3 getGlobalPosition() const override { return front.pose.t; }
   NxMat33 getGlobalOrientation() const override { return front.pose.M; }
   NxQuat getGlobalOrientationQuat() const override;
   void moveGlobalPose(const NxMat34& pose) override;
   void moveGlobalPosition(const NxVec3& pos) override;
   void moveGlobalOrientation(const NxMat33& rot) override;
   void moveGlobalOrientationQuat(const NxQuat& q) override;
   NxU32 getNbShapes() const override { return static_cast<NxU32>(shapeList.size()); }
   NxShape* const* getShapes() const override { return shapeList.data(); }
   void setGroup(NxActorGroup g) override;
   NxActorGroup getGroup() const override { return group; }
   bool isDynamic() const override { return dynamic; }
   void raiseBodyFlag(NxBodyFlag flag) override;
   void clearBodyFlag(NxBodyFlag flag) override;
   bool readBodyFlag(NxBodyFlag flag) const override { return dynamic && (bodyFlags & flag); }
   void setLinearVelocity(const NxVec3& v) override;
   void setAngularVelocity(const NxVec3& w) override;
   NxVec3 getLinearVelocity() const override { return front.linVel; }
   NxVec3 getAngularVelocity() const override { return front.angVel; }
   void setLinearDamping(NxReal d) override;
   void setAngularDamping(NxReal d) override;
   NxReal getLinearDamping() const override { return linearDamping; }
   NxReal getAngularDamping() const override { return angularDamping; }
   void setMass(NxReal m) override;
   NxReal getMass() const override { return dynamic ? mass : 0; }
   void setMassSpaceInertiaTensor(const NxVec3& m) override;
   NxVec3 getMassSpaceInertiaTensor() const override { return dynamic ? inertia : NxVec3(); }
   NxMat34 getCMassLocalPose() const override { return comLocal; }
   bool updateMassFromShapes(NxReal density, NxReal totalMass) override;
   void wakeUp(NxReal wakeCounterValue) override;
   void putToSleep() override;
   bool isSleeping() const override { return dynamic && front.sleeping; }

   // Builds shapes and body from a checked descriptor; false (with why) when the descriptor's
   // shapes do not make a body (e.g. no volume to take a mass from).
   bool build(const NxActorDesc& desc, std::string& why);
   // Bullet's pose of the body from the actor's pose, and back.
   btTransform bodyTransform(const NxMat34& actorPose) const { return toBt(actorPose * comLocal); }
   NxMat34 actorPose(const btTransform& bodyT) const { return fromBt(bodyT) * comLocalInverse; }

   // Tells Bullet's body the material its contacts take (for the contact callback, which reads
   // nothing else of the actor when the actor has one shape).
   void syncBodyMaterial();
   // Applies the front state's pending parts to the body (main thread, no step running).
   void applyPending();
   // Takes the body's state after a step into the front state (the parts not pending).
   void refreshFront();
   void applyMassToBody();
   void applyKinematicFlag();
   void applyDamping();
   bool massFromShapes(NxReal density, NxReal totalMass, std::string& why);

   enum Pending : NxU32 {
      PendPose = 1 << 0,
      PendLinVel = 1 << 1,
      PendAngVel = 1 << 2,
      PendWake = 1 << 3,
      PendSleep = 1 << 4,
      PendMove = 1 << 5,
      PendMass = 1 << 6,
      PendFlags = 1 << 7,
      PendDamping = 1 << 8,
      PendGroup = 1 << 9,
      PendShapeMaterial = 1 << 10,
   };
   void markPending(NxU32 bits);

   SceneImpl& scene;
   std::string name;
   bool dynamic = false;
   NxU32 bodyFlags = 0;
   NxU32 actorFlags = 0;
   NxActorGroup group = 0;
   NxActorGroup simGroup = 0;
   NxReal mass = 0;
   NxVec3 inertia;
   NxMat34 comLocal;             // centre of mass and principal axes in the actor's frame
   NxMat34 comLocalInverse;      // kept with it: every fetched pose goes through it
   void setComLocal(const NxMat34& m) {
      comLocal = m;
      comLocalInverse = m.getInverseRT();
   }
   NxReal linearDamping = 0, angularDamping = 0;
   NxReal sleepLin = 0, sleepAng = 0;   // thresholds (not squared)
   NxU32 solverIterations = 4;

   struct Front {
      NxMat34 pose;
      NxVec3 linVel, angVel;
      bool sleeping = false;
   } front;
   NxU32 pending = 0;
   NxReal pendingWake = 0;
   NxMat34 moveTarget;           // kinematic: where the next step takes it
   bool hasMoveTarget = false;

   std::vector<ShapePtr> shapes;
   std::vector<NxShape*> shapeList;
   std::vector<ShapeCore*> cores;                // parallel to shapes (and the compound's children)
   std::unique_ptr<btCompoundShape> compound;   // when the shapes do not sit at the body's origin
   std::unique_ptr<btEmptyShape> emptyShape;    // a dynamic actor without shapes
   std::unique_ptr<btRigidBody> body;
   bool inWorld = false;
   bool released = false;
   btTransform lastGood;                   // the step's: the last body transform that was finite
   std::vector<class JointImpl*> joints;   // joints attached to it
   NxU32 serial = 0;                       // creation order in the scene: a stable pair order
};

// ---- joints --------------------------------------------------------------------------------------

class JointImpl {
public:
   JointImpl(SceneImpl& scene, NxJoint& iface) : scene(scene), iface(iface) {}
   // Builds the Bullet constraint from a checked descriptor; false with why.
   bool build(const NxJointDesc& desc, std::string& why);

   SceneImpl& scene;
   NxJoint& iface;
   NxJointType type = NX_JOINT_SPHERICAL;
   ActorImpl* actor[2] = {nullptr, nullptr};
   NxMat34 frame[2];                  // the joint's frame in each actor's frame (the world's for none)
   NxReal maxForce = NX_MAX_REAL, maxTorque = NX_MAX_REAL;
   std::unique_ptr<btTypedConstraint> constraint;
   btJointFeedback feedback;
   bool broken = false;      // front
   bool simBroken = false;   // set by the step
   bool inWorld = false;
   bool collide = false;
   bool released = false;

   // Breaks the joint now (an actor of it goes): the constraint leaves the world.
   void breakFor(ActorImpl* goingActor);
   NxMat34 worldFrame(int end) const;
   bool breakable() const { return maxForce < NX_MAX_REAL || maxTorque < NX_MAX_REAL; }
};

class JointHolder {
public:
   virtual ~JointHolder();
   virtual JointImpl& impl() = 0;
};
JointImpl* implOf(NxJoint* joint);
struct JointDeleter {
   void operator()(NxJoint* joint) const;
};
typedef std::unique_ptr<NxJoint, JointDeleter> JointPtr;
// A joint from a checked descriptor; nullptr with why.
JointPtr makeJoint(SceneImpl& scene, const NxJointDesc& desc, std::string& why);

// ---- scenes ---------------------------------------------------------------------------------------

class SceneImpl : public NxScene {
public:
   SceneImpl(SdkImpl& sdk, const NxSceneDesc& desc);
   ~SceneImpl() override;

   NxPhysicsSDK& getPhysicsSDK() override;
   bool isWritable() override { return true; }
   NxActor* createActor(const NxActorDesc& desc) override;
   void releaseActor(NxActor& actor) override;
   NxU32 getNbActors() const override { return static_cast<NxU32>(mActorList.size()); }
   NxActor** getActors() override { return mActorList.data(); }
   NxJoint* createJoint(const NxJointDesc& desc) override;
   void releaseJoint(NxJoint& joint) override;
   NxU32 getNbJoints() const override { return static_cast<NxU32>(mJoints.size()); }
   NxMaterial* createMaterial(const NxMaterialDesc& desc) override;
   void releaseMaterial(NxMaterial& material) override;
   NxMaterial* getMaterialFromIndex(NxMaterialIndex index) override;
   NxU32 getNbMaterials() const override;
   void setGravity(const NxVec3& g) override;
   void getGravity(NxVec3& g) const override { g = mGravity; }
   void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
   void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method) const override;
   void setActorPairFlags(NxActor& a, NxActor& b, NxU32 flags) override;
   NxU32 getActorPairFlags(NxActor& a, NxActor& b) const override;
   void setActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2, NxU32 flags) override;
   NxU32 getActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2) const override;
   void setUserContactReport(NxUserContactReport* report) override { mContactReport = report; }
   NxUserContactReport* getUserContactReport() const override { return mContactReport; }
   bool simulate(NxReal elapsedTime) override;
   bool flushStream() override;
   bool checkResults(NxSimulationStatus status, bool block) override;
   bool fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) override;
   NxU32 getSubstepCount() const override { return mSubsteps; }

   // Whether a step is in flight: writes must then wait for fetchResults.
   bool busy() const { return mState != State::Idle; }
   // Runs `work` now when no step runs, else once the step in flight has been fetched.
   void whenIdle(std::function<void()> work);
   void markDirty(ActorImpl* a);
   NxUserOutputStream* out() const;
   SdkImpl& sdk() { return mSdk; }
   btDiscreteDynamicsWorld& world() { return *mWorld; }
   // The world's end of joints fixed to nothing.
   btRigidBody& fixedBody() { return *mFixedBody; }
   // Material values as the step sees them (an index without a material: the default's).
   const MaterialValues& simMaterial(int index) const {
      // A released index holds a copy of the default's values.
      return static_cast<size_t>(index) < mSimMaterials.size() ? mSimMaterials[index] : mSimMaterials[0];
   }
   // Copies the materials' values to what the step reads (no step running).
   void syncMaterials();
   void addBodyToWorld(ActorImpl* a);
   void removeBodyFromWorld(ActorImpl* a);
   void addJointToWorld(JointImpl* j);
   void removeJointFromWorld(JointImpl* j);
   // Ends a step in flight and frees everything.
   void shutdown();

   // Called by the step (on the simulation thread).
   void afterSubstep();
   bool pairIgnored(const btCollisionObject* a, const btCollisionObject* b) const;
   NxU32 simPairFlags(const ActorImpl* a, const ActorImpl* b) const;

private:
   enum class State { Idle, Prepared, Running, Done };
   typedef std::pair<const ActorImpl*, const ActorImpl*> ActorPair;
   static ActorPair pairKey(const ActorImpl* a, const ActorImpl* b);
   void runStep();
   void workerLoop();
   void kick();
   bool waitDone(bool block);
   void finishStep();
   void collectContacts();
   void contactEvents();
   void checkBodies();
   void syncPairFlags();
   void refreshIterations();
   void forgetActor(const ActorImpl* a);
   void refreshProxy(ActorImpl* a);
   friend class ActorImpl;

   SdkImpl& mSdk;
   NxVec3 mGravity;
   NxUserContactReport* mContactReport = nullptr;
   NxReal mMaxTimestep;
   NxU32 mMaxIter;
   NxTimeStepMethod mMethod;
   bool mThreaded;

   std::unique_ptr<btDefaultCollisionConfiguration> mCollisionConfig;
   std::unique_ptr<btCollisionDispatcher> mDispatcher;
   std::unique_ptr<btBroadphaseInterface> mBroadphase;
   std::unique_ptr<btSequentialImpulseConstraintSolver> mSolver;
   std::unique_ptr<btDiscreteDynamicsWorld> mWorld;
   std::unique_ptr<btOverlapFilterCallback> mFilter;
   std::unique_ptr<btEmptyShape> mFixedShape;
   std::unique_ptr<btRigidBody> mFixedBody;

   std::vector<std::unique_ptr<ActorImpl>> mActors;
   std::vector<NxActor*> mActorList;
   NxU32 mNextSerial = 0;
   std::vector<JointPtr> mJoints;
   std::vector<std::unique_ptr<MaterialImpl>> mMaterials;   // by index; released slots are null
   std::vector<MaterialValues> mSimMaterials;                // by index: what the step reads
   std::vector<NxMaterialIndex> mFreeMaterialIndexes;
   std::map<ActorPair, NxU32> mPairFlags, mSimPairFlags;
   std::map<std::pair<NxActorGroup, NxActorGroup>, NxU32> mGroupFlags, mSimGroupFlags;
   bool mSimAnyIgnore = false;
   bool mSimAnyNotify = false;

   // Work kept while a step runs, applied in order by fetchResults.
   std::vector<std::function<void()>> mDeferred;
   std::vector<ActorImpl*> mDirty;
   std::vector<std::unique_ptr<ActorImpl>> mDoomedActors;   // released while the step ran
   std::vector<JointPtr> mDoomedJoints;
   NxU32 mIterationCounts[256] = {};

   // The step. Written by the simulation thread while it runs, read by fetchResults after.
   State mState = State::Idle;
   NxReal mStepTime = 0;
   NxU32 mSubsteps = 0;        // front
   NxU32 mSimSubsteps = 0;
   struct Touch {
      const ActorImpl* a = nullptr;
      const ActorImpl* b = nullptr;
      NxU32 flags = 0;
      btVector3 normalForce{0, 0, 0}, frictionForce{0, 0, 0};
   };
   // Keyed by the actors' serials, so reports come in the same order on every run.
   std::map<std::pair<NxU32, NxU32>, Touch> mTouching, mTouchingBefore;
   std::vector<std::pair<Touch, NxU32>> mEvents;   // of the step just ended
   std::vector<NxContactPair> mDelivering;         // being handed to the contact report
   std::vector<JointImpl*> mBreakable;             // in the world and breakable
   std::vector<std::string> mAsserts;
   bool mShuttingDown = false;
   struct Timing {
      NxReal maxTimestep;
      NxU32 maxIter;
      NxTimeStepMethod method;
   } mFrontTiming;

   std::mutex mMutex;
   std::condition_variable mCv;
   bool mWorkerHasStep = false;   // under mMutex
   bool mWorkerStop = false;      // under mMutex
   std::thread mWorker;           // last: started once everything it reads exists
};

// ---- SDK ------------------------------------------------------------------------------------------

class SdkImpl : public NxPhysicsSDK {
public:
   SdkImpl(NxUserOutputStream* out, const NxPhysicsSDKDesc& desc);
   ~SdkImpl() override;

   NxScene* createScene(const NxSceneDesc& desc) override;
   void releaseScene(NxScene& scene) override;
   NxU32 getNbScenes() const override { return static_cast<NxU32>(mScenes.size()); }
   bool setParameter(NxParameter param, NxReal value) override;
   NxReal getParameter(NxParameter param) const override;
   NxTriangleMesh* createTriangleMesh(NxStream& stream) override;
   NxConvexMesh* createConvexMesh(NxStream& stream) override;
   bool releaseTriangleMesh(NxTriangleMesh& mesh) override;
   bool releaseConvexMesh(NxConvexMesh& mesh) override;
   NxU32 getNbTriangleMeshes() const override { return static_cast<NxU32>(mTriangleMeshes.size()); }
   NxU32 getNbConvexMeshes() const override { return static_cast<NxU32>(mConvexMeshes.size()); }
   NxUserOutputStream* getFoundationOutputStream() const override { return mOut; }
   void release() override;

   NxUserOutputStream* out() const { return mOut; }
   bool ownsMesh(const NxTriangleMesh* m) const;
   bool ownsMesh(const NxConvexMesh* m) const;

private:
   NxUserOutputStream* mOut;
   NxReal mParams[NX_PARAMS_NUM_VALUES];
   std::vector<std::unique_ptr<SceneImpl>> mScenes;
   std::vector<std::unique_ptr<TriangleMeshImpl>> mTriangleMeshes;
   std::vector<std::unique_ptr<ConvexMeshImpl>> mConvexMeshes;
};

} // namespace nxi
