// Scenes: Bullet's dynamics world behind the SDK's scene, the step on the simulation thread, and
// the writes kept while a step runs (see nxInternal.h for who may touch what when).
#include "sdk/physics/nxInternal.h"

#include <algorithm>
#include <mutex>

namespace nxi {
namespace {

// Under this tangential speed a contact holds with static friction, over it slides with dynamic.
// It is above what gravity gives a body in one substep, so a body set down on a slope is held.
constexpr btScalar kSlidingSpeed = 0.1f;
// Contact points closer than this count as touching for the contact report.
constexpr btScalar kTouchDistance = 0.005f;
// Set at construction, and again by refreshIterations when no counted body in the world asks for a
// number.
constexpr NxU32 kDefaultSolverIterations = 4;

// Velocity of the object at world point p: the linear part plus the spin crossed with the arm from
// the centre of mass. At 2 rad/s, a point 0.5 m out from the axis adds 1 m/s. An object that is no
// rigid body counts as standing still.
btVector3 velocityAt(const btCollisionObject* o, const btVector3& p) {
   const btRigidBody* b = btRigidBody::upcast(o);
   if (!b)
      return btVector3(0, 0, 0);
   return b->getLinearVelocity() + b->getAngularVelocity().cross(p - b->getCenterOfMassPosition());
}

// The scene whose step runs on this thread: contacts find their materials through it.
thread_local const SceneImpl* tStepping = nullptr;

// The material index of one side of a contact: a one-shape body carries it with it; a body of
// several shapes is searched for the shape that touches.
inline int contactMaterial(const btCollisionObjectWrapper* w, const btCollisionObject* o) {
   // Read from the body's second user index without a search; a negative value means the body has
   // no single material to give. If the search finds no shape, index 0, the default material, is
   // used.
   const int index = o->getUserIndex2();
   if (index >= 0)
      return index;
   const ShapeCore* s = shapeOf(w);
   return s ? s->simMaterial : 0;
}

// Every contact point, each time the narrow phase makes or refreshes it (every substep, for every
// point of every touching pair: it must stay cheap, touching nothing but the two bodies and the
// material table): friction and restitution from the two shapes' materials, static friction while
// the contact holds, dynamic while it slides.
bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                    int, int) {
   const btCollisionObject* o0 = w0->getCollisionObject();
   const btCollisionObject* o1 = w1->getCollisionObject();
   const SceneImpl* scene = tStepping;
   // With no scene stepping on this thread, or with an object that is not the SDK's, the point
   // keeps the friction and restitution Bullet gave it.
   if (!scene || o0->getUserIndex() != OurUserIndex || o1->getUserIndex() != OurUserIndex)
      return false;
   const MaterialValues& m0 = scene->simMaterial(contactMaterial(w0, o0));
   const MaterialValues& m1 = scene->simMaterial(contactMaterial(w1, o1));
   const NxReal dyn = combine(m0.dynamicFriction, m1.dynamicFriction, m0.frictionCombine, m1.frictionCombine);
   // Static friction is raised to at least the dynamic one. If the combined values are 0.5 dynamic
   // and 0.3 static, both end up 0.5 and the velocity work below is skipped.
   const NxReal sta =
      std::max(dyn, combine(m0.staticFriction, m1.staticFriction, m0.frictionCombine, m1.frictionCombine));
   NxReal friction = dyn;
   if (sta != dyn) {
      const btVector3 p = cp.getPositionWorldOnA();
      const btVector3 v = velocityAt(o0, p) - velocityAt(o1, p);
      const btVector3& n = cp.m_normalWorldOnB;
      // Removing the part along the normal leaves the sliding velocity, so a hard head-on hit does
      // not count as sliding. Squares are compared to save a root: 0.06 and 0.09 m/s along two
      // tangents give 0.0117, over 0.01, so dynamic friction applies.
      const btVector3 vt = v - n * n.dot(v);
      friction = vt.length2() > kSlidingSpeed * kSlidingSpeed ? dyn : sta;
   }
   cp.m_combinedFriction = friction;
   cp.m_combinedRestitution = combine(m0.restitution, m1.restitution, m0.restitutionCombine, m1.restitutionCombine);
   return true;
}

// The cast relies on the constructor passing the scene itself as the tick callback's user info.
void onSubstep(btDynamicsWorld* world, btScalar) {
   static_cast<SceneImpl*>(world->getWorldUserInfo())->afterSubstep();
}

// Bullet asks an installed filter instead of making its own group and mask test, so that test has
// to be repeated here before the pair flags are looked up. syncPairFlags installs the filter while
// some flag ignores a pair and takes it out otherwise.
class PairFilter : public btOverlapFilterCallback {
public:
   explicit PairFilter(const SceneImpl& scene) : mScene(scene) {}
   bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
         return false;
      return !mScene.pairIgnored(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                 static_cast<const btCollisionObject*>(p1->m_clientObject));
   }

private:
   const SceneImpl& mScene;
};

std::once_flag gCallbackOnce;

} // namespace

// The parts are built in the order they need each other: the world keeps plain pointers to the
// dispatcher, broadphase, solver and configuration, so all four must outlive it. The worker thread
// starts last, when everything runStep touches exists.
SceneImpl::SceneImpl(SdkImpl& sdk, const NxSceneDesc& desc)
   : mSdk(sdk), mGravity(desc.gravity), mContactReport(desc.userContactReport), mMaxTimestep(desc.maxTimestep),
     mMaxIter(desc.maxIter), mMethod(desc.timeStepMethod), mThreaded(desc.flags & NX_SF_SIMULATE_SEPARATE_THREAD) {
   userData = desc.userData;
   // Timing is held twice: this copy answers getTiming at once, while mMaxTimestep, mMaxIter and
   // mMethod belong to the step and change through whenIdle.
   mFrontTiming = {mMaxTimestep, mMaxIter, mMethod};
   // Set once, before any scene steps: Bullet has one such hook for the process.
   std::call_once(gCallbackOnce, [] { gContactAddedCallback = &onContactAdded; });
   mCollisionConfig = std::make_unique<btDefaultCollisionConfiguration>();
   mDispatcher = std::make_unique<btCollisionDispatcher>(mCollisionConfig.get());
   mBroadphase = std::make_unique<btDbvtBroadphase>();
   mSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
   mWorld = std::make_unique<btDiscreteDynamicsWorld>(mDispatcher.get(), mBroadphase.get(), mSolver.get(),
                                                      mCollisionConfig.get());
   mWorld->setGravity(toBt(mGravity));
   // The last argument, false, asks for the call after a substep, when the impulses and joint
   // feedback that afterSubstep reads have been solved.
   mWorld->setInternalTickCallback(&onSubstep, this, false);
   mWorld->getSolverInfo().m_numIterations = kDefaultSolverIterations;
   mFixedShape = std::make_unique<btEmptyShape>();
   mFixedBody = std::make_unique<btRigidBody>(0, nullptr, mFixedShape.get());

   // Index 0: the default material, always there.
   mMaterials.push_back(std::make_unique<MaterialImpl>(*this, 0, MaterialValues()));
   NxMaterialDesc defaults;
   // The values come from an untouched descriptor, so the default material equals what
   // createMaterial would make from one.
   mMaterials[0]->values = {defaults.restitution, defaults.staticFriction, defaults.dynamicFriction,
                            defaults.frictionCombineMode, defaults.restitutionCombineMode};
   syncMaterials();
   if (mThreaded)
      mWorker = std::thread([this] { workerLoop(); });
}

SceneImpl::~SceneImpl() {
   shutdown();
}

NxPhysicsSDK& SceneImpl::getPhysicsSDK() {
   return mSdk;
}

NxUserOutputStream* SceneImpl::out() const {
   return mSdk.out();
}

// Work that touches the Bullet world or the step's own copies goes through here. It runs at once
// when no step is busy, otherwise finishStep runs it later in the order queued. Queued work must
// therefore capture values, or pointers to objects that stay alive until then.
void SceneImpl::whenIdle(std::function<void()> work) {
   if (busy())
      mDeferred.push_back(std::move(work));
   else
      work();
}

void SceneImpl::markDirty(ActorImpl* a) {
   mDirty.push_back(a);
}

// Ordering by serial makes (a, b) and (b, a) the same key, so one entry in mPairFlags serves both
// ways of naming the pair.
SceneImpl::ActorPair SceneImpl::pairKey(const ActorImpl* a, const ActorImpl* b) {
   return a->serial < b->serial ? ActorPair(a, b) : ActorPair(b, a);
}

// ---- actors -------------------------------------------------------------------------------------

NxActor* SceneImpl::createActor(const NxActorDesc& desc) {
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(out(), "createActor%s%s: %s", desc.name ? " " : "", desc.name ? desc.name : "", why);
      return nullptr;
   }
   // A descriptor can be valid in itself and still name a mesh from elsewhere; this is caught
   // before an actor exists, so nothing has to be undone.
   for (const NxShapeDesc* s : desc.shapes) {
      bool foreign = false;
      if (s->type == NX_SHAPE_CONVEX)
         foreign = !mSdk.ownsMesh(static_cast<const NxConvexShapeDesc*>(s)->meshData);
      else if (s->type == NX_SHAPE_MESH)
         foreign = !mSdk.ownsMesh(static_cast<const NxTriangleMeshShapeDesc*>(s)->meshData);
      if (foreign) {
         NXI_ERROR(out(), "createActor: a shape's mesh is not one of this SDK's");
         return nullptr;
      }
   }
   auto a = std::make_unique<ActorImpl>(*this);
   // Serials only grow and one is used up even if build fails. Pair keys and the choice of a
   // contact's first actor rest on them being distinct.
   a->serial = mNextSerial++;
   std::string why;
   if (!a->build(desc, why)) {
      NXI_ERROR(out(), "createActor%s%s: %s", desc.name ? " " : "", desc.name ? desc.name : "", why.c_str());
      return nullptr;
   }
   ActorImpl* p = a.get();
   mActors.push_back(std::move(a));
   mActorList.push_back(p);
   // The actor is listed and returned at once, but its body may join the world only after the
   // running step. If it is released before that, addBodyToWorld sees the released flag and does
   // nothing.
   whenIdle([this, p] { addBodyToWorld(p); });
   return p;
}

// The caller's view changes at once: the actor leaves the lists, its joints are told, and its pair
// flags go. The body may still be in use by a step, so when busy the object moves to mDoomedActors
// and the removal is queued; finishStep frees it after the queue has run.
void SceneImpl::releaseActor(NxActor& actor) {
   auto it = std::find_if(mActors.begin(), mActors.end(), [&](const auto& a) { return a.get() == &actor; });
   if (it == mActors.end()) {
      NXI_BAD_OP(out(), "releaseActor: the actor is not in this scene (released already?)");
      return;
   }
   std::unique_ptr<ActorImpl> owned = std::move(*it);
   mActors.erase(it);
   ActorImpl* a = owned.get();
   a->released = true;
   mActorList.erase(std::find(mActorList.begin(), mActorList.end(), a));
   for (JointImpl* j : a->joints)
      j->breakFor(a);
   a->joints.clear();
   bool flagsChanged = false;
   for (auto f = mPairFlags.begin(); f != mPairFlags.end();)
      if (f->first.first == a || f->first.second == a) {
         f = mPairFlags.erase(f);
         flagsChanged = true;
      } else {
         ++f;
      }
   // When called from inside the contact report, pairs still waiting for delivery must not hand
   // out this actor: the pointer is cleared and the side is marked as deleted.
   for (NxContactPair& pair : mDelivering)
      for (int i = 0; i < 2; ++i)
         if (pair.actors[i] == a) {
            pair.actors[i] = nullptr;
            pair.isDeletedActor[i] = true;
         }
   // When idle the body is taken out now, and the actor is destroyed as owned goes out of scope,
   // so the removal has to come first.
   if (!busy()) {
      removeBodyFromWorld(a);
      if (flagsChanged)
         syncPairFlags();
      return;
   }
   mDoomedActors.push_back(std::move(owned));
   mDeferred.push_back([this, a, flagsChanged] {
      removeBodyFromWorld(a);
      if (flagsChanged)
         syncPairFlags();
   });
}

// Puts the body in the Bullet world and must not run during a step. Doing nothing for an actor
// already in the world or already released makes a late queued call harmless.
void SceneImpl::addBodyToWorld(ActorImpl* a) {
   if (a->inWorld || a->released)
      return;
   int group = a->dynamic ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
   // Static bodies leave the static group out of their mask, so two of them do not form a pair.
   // Bullet's test needs both sides to agree, so a mask of 0 on one body is enough to turn off its
   // collisions.
   int mask = a->dynamic ? btBroadphaseProxy::AllFilter : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
   if (a->actorFlags & NX_AF_DISABLE_COLLISION)
      mask = 0;
   mWorld->addRigidBody(a->body.get(), group, mask);
   a->inWorld = true;
   // Gives checkBodies a pose to go back to even if the very first step goes wrong.
   a->lastGood = a->body->getWorldTransform();
   // Set after addRigidBody, which can itself write the world's gravity into the body.
   if (a->dynamic && !(a->bodyFlags & NX_BF_DISABLE_GRAVITY))
      a->body->setGravity(toBt(mGravity));
   if (a->dynamic) {
      // mIterationCounts holds how many dynamic bodies in the world ask for each iteration count.
      // removeBodyFromWorld takes one off the same slot, so solverIterations must not change in
      // between without moving the count too.
      ++mIterationCounts[a->solverIterations];
      refreshIterations();
   }
}

void SceneImpl::removeBodyFromWorld(ActorImpl* a) {
   if (!a->inWorld)
      return;
   mWorld->removeRigidBody(a->body.get());
   a->inWorld = false;
   if (a->dynamic) {
      --mIterationCounts[a->solverIterations];
      refreshIterations();
   }
   // Touch records hold plain actor pointers. Left in place, the next step could report the end of
   // a touch with an actor that is gone.
   forgetActor(a);
}

void SceneImpl::forgetActor(const ActorImpl* a) {
   for (auto* map : {&mTouching, &mTouchingBefore})
      for (auto t = map->begin(); t != map->end();)
         t = (t->second.a == a || t->second.b == a) ? map->erase(t) : std::next(t);
}

void SceneImpl::refreshIterations() {
   // The solver runs one count for the whole world: the most any body asks for.
   NxU32 most = 0;
   // Searched from the top, so the first slot in use is the largest request. With two bodies
   // asking for 4 and one for 10 the world runs 10; once that one leaves, it runs 4.
   for (NxU32 i = 255; i > 0; --i)
      if (mIterationCounts[i]) {
         most = i;
         break;
      }
   mWorld->getSolverInfo().m_numIterations = static_cast<int>(most ? most : kDefaultSolverIterations);
}

// Bullet keeps the pairs it has already accepted, so a flag change alone does not reach them.
// Renewing the proxy has the body's pairs found and filtered again.
void SceneImpl::refreshProxy(ActorImpl* a) {
   if (a->inWorld && a->body->getBroadphaseHandle())
      mWorld->refreshBroadphaseProxy(a->body.get());
}

// ---- joints -------------------------------------------------------------------------------------

NxJoint* SceneImpl::createJoint(const NxJointDesc& desc) {
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(out(), "createJoint%s%s: %s", desc.name ? " " : "", desc.name ? desc.name : "", why);
      return nullptr;
   }
   std::string why;
   JointPtr joint = makeJoint(*this, desc, why);
   if (!joint) {
      NXI_ERROR(out(), "createJoint%s%s: %s", desc.name ? " " : "", desc.name ? desc.name : "", why.c_str());
      return nullptr;
   }
   JointImpl* j = implOf(joint.get());
   // Either end may be null. The actors learn of the joint at once, even while a step runs, so
   // that releaseActor can break it before it has reached the world.
   for (ActorImpl* a : j->actor)
      if (a)
         a->joints.push_back(j);
   mJoints.push_back(std::move(joint));
   whenIdle([this, j] { addJointToWorld(j); });
   return mJoints.back().get();
}

void SceneImpl::releaseJoint(NxJoint& joint) {
   auto it = std::find_if(mJoints.begin(), mJoints.end(), [&](const auto& p) { return p.get() == &joint; });
   if (it == mJoints.end()) {
      NXI_BAD_OP(out(), "releaseJoint: the joint is not in this scene (released already?)");
      return;
   }
   // Taken out of mJoints but kept alive: a running step may still be solving this constraint, and
   // the queued removal needs the object.
   JointPtr owned = std::move(*it);
   mJoints.erase(it);
   JointImpl* j = implOf(owned.get());
   j->released = true;
   for (ActorImpl* a : j->actor)
      if (a)
         a->joints.erase(std::remove(a->joints.begin(), a->joints.end(), j), a->joints.end());
   if (!busy()) {
      removeJointFromWorld(j);
      return;
   }
   mDoomedJoints.push_back(std::move(owned));
   mDeferred.push_back([this, j] { removeJointFromWorld(j); });
}

void SceneImpl::addJointToWorld(JointImpl* j) {
   if (j->inWorld || j->broken || j->released)
      return;
   // Bullet's flag says whether to disable collision between the linked bodies, the reverse of
   // collide.
   mWorld->addConstraint(j->constraint.get(), !j->collide);
   if (j->breakable()) {
      // Bullet writes the forces it applied into the joint's own feedback record, which
      // afterSubstep compares with the limits. The record has to stay valid as long as the
      // constraint is in the world.
      j->constraint->setJointFeedback(&j->feedback);
      j->constraint->enableFeedback(true);
      mBreakable.push_back(j);
   }
   // A sleeping body would ignore the new constraint until something else woke it.
   // removeJointFromWorld wakes the ends for the same reason, so a body that hung from the joint
   // starts to fall.
   for (ActorImpl* a : j->actor)
      if (a && a->dynamic)
         a->body->activate(true);
   j->inWorld = true;
}

void SceneImpl::removeJointFromWorld(JointImpl* j) {
   if (!j->inWorld)
      return;
   mWorld->removeConstraint(j->constraint.get());
   // The joint may not be breakable, in which case this finds nothing.
   mBreakable.erase(std::remove(mBreakable.begin(), mBreakable.end(), j), mBreakable.end());
   j->inWorld = false;
   for (ActorImpl* a : j->actor)
      if (a && a->dynamic && a->inWorld)
         a->body->activate(true);
}

// ---- materials ----------------------------------------------------------------------------------

NxMaterial* SceneImpl::createMaterial(const NxMaterialDesc& desc) {
   if (const char* why = desc.checkValid()) {
      NXI_ERROR(out(), "createMaterial: %s", why);
      return nullptr;
   }
   NxMaterialIndex index;
   // The index freed last is reused first. Otherwise the table grows, up to 65536 entries: at size
   // 65535 the new material gets index 65535, and after that only freed indexes are left.
   if (!mFreeMaterialIndexes.empty()) {
      index = mFreeMaterialIndexes.back();
      mFreeMaterialIndexes.pop_back();
   } else if (mMaterials.size() <= 0xFFFF) {
      index = static_cast<NxMaterialIndex>(mMaterials.size());
      mMaterials.emplace_back();
   } else {
      NXI_BAD_OP(out(), "createMaterial: every material index is taken");
      return nullptr;
   }
   mMaterials[index] = std::make_unique<MaterialImpl>(
      *this, index,
      MaterialValues{desc.restitution, desc.staticFriction, desc.dynamicFriction, desc.frictionCombineMode,
                     desc.restitutionCombineMode});
   whenIdle([this] { syncMaterials(); });
   return mMaterials[index].get();
}

void SceneImpl::releaseMaterial(NxMaterial& material) {
   NxMaterialIndex index = material.getMaterialIndex();
   if (index >= mMaterials.size() || mMaterials[index].get() != &material) {
      NXI_BAD_OP(out(), "releaseMaterial: the material is not in this scene");
      return;
   }
   if (index == 0) {
      NXI_BAD_OP(out(), "releaseMaterial: the default material stays");
      return;
   }
   // The slot is emptied rather than erased, so the other materials keep their indexes. Shapes
   // still holding this index get the default material's values from syncMaterials, or those of a
   // new material once the index is handed out again.
   mMaterials[index].reset();
   mFreeMaterialIndexes.push_back(index);
   whenIdle([this] { syncMaterials(); });
}

NxMaterial* SceneImpl::getMaterialFromIndex(NxMaterialIndex index) {
   return index < mMaterials.size() ? mMaterials[index].get() : nullptr;
}

NxU32 SceneImpl::getNbMaterials() const {
   // Released slots stay in the table as null, so its size is not the count.
   return static_cast<NxU32>(std::count_if(mMaterials.begin(), mMaterials.end(), [](const auto& m) { return m != nullptr; }));
}

// Fills the plain table that onContactAdded reads during a step. Slots without a material take the
// values of index 0, which releaseMaterial refuses to remove, so each index in the table has
// usable values.
void SceneImpl::syncMaterials() {
   mSimMaterials.resize(mMaterials.size());
   for (size_t i = 0; i < mMaterials.size(); ++i)
      mSimMaterials[i] = mMaterials[i] ? mMaterials[i]->values : mMaterials[0]->values;
}

// ---- settings -----------------------------------------------------------------------------------

void SceneImpl::setGravity(const NxVec3& g) {
   if (!g.isFinite() || g.magnitude() > 1.0e4f) {
      NXI_ERROR(out(), "setGravity: the gravity is not a number or too strong");
      return;
   }
   // The front value changes now; the world gets g by value later. Two calls during one step are
   // both queued and the last one wins.
   mGravity = g;
   whenIdle([this, g] {
      mWorld->setGravity(toBt(g));
      // Bullet gives the new gravity to awake bodies only; sleeping ones need it when they wake.
      for (auto& a : mActors)
         if (a->dynamic && !(a->bodyFlags & NX_BF_DISABLE_GRAVITY))
            a->body->setGravity(toBt(g));
   });
}

void SceneImpl::setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) {
   // Infinity and NaN are refused first. The step length must be above zero because runStep
   // divides by it, and at least one iteration is needed because maxIter is the upper bound of a
   // clamp that starts at 1.
   if (!std::isfinite(maxTimestep) || !(maxTimestep > 0) || maxTimestep > 10 || maxIter < 1 || maxIter > 1024 ||
       (method != NX_TIMESTEP_FIXED && method != NX_TIMESTEP_VARIABLE)) {
      NXI_ERROR(out(), "setTiming: maxTimestep must be above 0 (at most 10 s), maxIter 1..1024, and the method known");
      return;
   }
   mFrontTiming = {maxTimestep, maxIter, method};
   whenIdle([this, maxTimestep, maxIter, method] {
      mMaxTimestep = maxTimestep;
      mMaxIter = maxIter;
      mMethod = method;
   });
}

void SceneImpl::getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method) const {
   maxTimestep = mFrontTiming.maxTimestep;
   maxIter = mFrontTiming.maxIter;
   method = mFrontTiming.method;
}

// Flags replace what the pair had; they are not added to it. Zero erases the entry, which reads
// back as zero from getActorPairFlags.
void SceneImpl::setActorPairFlags(NxActor& a, NxActor& b, NxU32 flags) {
   ActorImpl* pa = dynamic_cast<ActorImpl*>(&a);
   ActorImpl* pb = dynamic_cast<ActorImpl*>(&b);
   if (!pa || !pb || &pa->scene != this || &pb->scene != this || pa->released || pb->released || pa == pb) {
      NXI_BAD_OP(out(), "setActorPairFlags: two different actors of this scene are needed");
      return;
   }
   if (flags & ~NxU32(NX_IGNORE_PAIR | NX_NOTIFY_ALL)) {
      NXI_ERROR(out(), "setActorPairFlags: unknown flags");
      return;
   }
   if (flags)
      mPairFlags[pairKey(pa, pb)] = flags;
   else
      mPairFlags.erase(pairKey(pa, pb));
   // The order matters: the copies and the filter must be up to date before the proxies are
   // refreshed, or the pairs would be judged by the old flags.
   whenIdle([this, pa, pb] {
      syncPairFlags();
      refreshProxy(pa);
      refreshProxy(pb);
   });
}

NxU32 SceneImpl::getActorPairFlags(NxActor& a, NxActor& b) const {
   ActorImpl* pa = dynamic_cast<ActorImpl*>(&a);
   ActorImpl* pb = dynamic_cast<ActorImpl*>(&b);
   if (!pa || !pb)
      return 0;
   auto it = mPairFlags.find(pairKey(pa, pb));
   return it == mPairFlags.end() ? 0 : it->second;
}

void SceneImpl::setActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2, NxU32 flags) {
   if (flags & ~NxU32(NX_IGNORE_PAIR | NX_NOTIFY_ALL)) {
      NXI_ERROR(out(), "setActorGroupPairFlags: unknown flags");
      return;
   }
   // The smaller group goes first, so (3, 1) and (1, 3) share the key (1, 3).
   auto key = std::make_pair(std::min(g1, g2), std::max(g1, g2));
   if (flags)
      mGroupFlags[key] = flags;
   else
      mGroupFlags.erase(key);
   whenIdle([this] {
      syncPairFlags();
      for (auto& a : mActors)
         refreshProxy(a.get());
   });
}

NxU32 SceneImpl::getActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2) const {
   auto it = mGroupFlags.find(std::make_pair(std::min(g1, g2), std::max(g1, g2)));
   return it == mGroupFlags.end() ? 0 : it->second;
}

// Copies the caller's flags for the step to read, so that later calls to the setters cannot
// disturb it. It also works out whether any flag ignores or notifies, which lets a scene without
// such flags skip the filter and the contact collection.
void SceneImpl::syncPairFlags() {
   mSimPairFlags = mPairFlags;
   mSimGroupFlags = mGroupFlags;
   mSimAnyIgnore = mSimAnyNotify = false;
   for (const auto* map : {&mSimPairFlags})
      for (const auto& [k, f] : *map) {
         mSimAnyIgnore |= (f & NX_IGNORE_PAIR) != 0;
         mSimAnyNotify |= (f & NX_NOTIFY_ALL) != 0;
      }
   for (const auto& [k, f] : mSimGroupFlags) {
      mSimAnyIgnore |= (f & NX_IGNORE_PAIR) != 0;
      mSimAnyNotify |= (f & NX_NOTIFY_ALL) != 0;
   }
   if (mSimAnyIgnore && !mFilter)
      mFilter = std::make_unique<PairFilter>(*this);
   // With null Bullet goes back to its own group and mask test, which saves a lookup per pair.
   // mFilter is kept once made and used again when an ignore flag returns.
   mWorld->getPairCache()->setOverlapFilterCallback(mSimAnyIgnore ? mFilter.get() : nullptr);
}

// Flags of the actor pair and of their groups are joined with OR. A pair whose groups say ignore
// stays ignored, whatever its own entry says. Reads the step's copies, simGroup included, not the
// caller's.
NxU32 SceneImpl::simPairFlags(const ActorImpl* a, const ActorImpl* b) const {
   NxU32 flags = 0;
   if (!mSimPairFlags.empty()) {
      auto it = mSimPairFlags.find(pairKey(a, b));
      if (it != mSimPairFlags.end())
         flags |= it->second;
   }
   if (!mSimGroupFlags.empty()) {
      auto it = mSimGroupFlags.find(std::make_pair(std::min(a->simGroup, b->simGroup), std::max(a->simGroup, b->simGroup)));
      if (it != mSimGroupFlags.end())
         flags |= it->second;
   }
   return flags;
}

bool SceneImpl::pairIgnored(const btCollisionObject* a, const btCollisionObject* b) const {
   if (a->getUserIndex() != OurUserIndex || b->getUserIndex() != OurUserIndex)
      return false;
   return simPairFlags(static_cast<const ActorImpl*>(a->getUserPointer()),
                       static_cast<const ActorImpl*>(b->getUserPointer())) &
          NX_IGNORE_PAIR;
}

// ---- stepping -----------------------------------------------------------------------------------

bool SceneImpl::simulate(NxReal elapsedTime) {
   if (mState != State::Idle) {
      NXI_BAD_OP(out(), "simulate: a step is in flight (fetchResults ends it)");
      return false;
   }
   if (!std::isfinite(elapsedTime) || elapsedTime < 0 || elapsedTime > 1000) {
      NXI_ERROR(out(), "simulate: the elapsed time must be 0..1000 s");
      return false;
   }
   mStepTime = elapsedTime;
   btContactSolverInfo& info = mWorld->getSolverInfo();
   // The SDK parameter is a negative speed and Bullet wants a positive one, so -2 becomes 2.
   info.m_restitutionVelocityThreshold = -mSdk.getParameter(NX_BOUNCE_THRESHOLD);
   mState = State::Prepared;
   return true;
}

// Starts a prepared step once; in any other state it does nothing, so callers need not check.
// Without a worker the whole step runs here, on the caller's thread.
void SceneImpl::kick() {
   if (mState != State::Prepared)
      return;
   if (!mThreaded) {
      runStep();
      mState = State::Done;
      return;
   }
   {
      // The flag is set under the lock the worker waits with, so the wake-up cannot slip in
      // between its check and its wait. mState is not guarded by this lock: the worker does not
      // touch it, so it belongs to the calling thread.
      std::lock_guard<std::mutex> lock(mMutex);
      mWorkerHasStep = true;
   }
   mCv.notify_all();
   mState = State::Running;
}

// Moves Running to Done once the worker has cleared its flag. Taking the lock to see that also
// makes the worker's writes visible here. Without block it only looks, and returns false while the
// step goes on.
bool SceneImpl::waitDone(bool block) {
   if (mState != State::Running)
      return mState == State::Done;
   std::unique_lock<std::mutex> lock(mMutex);
   if (block)
      mCv.wait(lock, [this] { return !mWorkerHasStep; });
   if (mWorkerHasStep)
      return false;
   mState = State::Done;
   return true;
}

bool SceneImpl::flushStream() {
   kick();
   return true;
}

bool SceneImpl::checkResults(NxSimulationStatus, bool block) {
   if (mState == State::Idle)
      return true;
   // A step that was prepared but not flushed is started here, otherwise a blocking call would
   // have nothing to wait for.
   kick();
   return waitDone(block);
}

// Ends the step: true means the results are in place, or that there was no step. False comes back
// for an unfinished step when not blocking, and the caller has to ask again.
bool SceneImpl::fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) {
   if (errorState)
      *errorState = 0;
   if (mState == State::Idle)
      return true;
   if (!checkResults(status, block))
      return false;
   finishStep();
   return true;
}

void SceneImpl::workerLoop() {
   std::unique_lock<std::mutex> lock(mMutex);
   for (;;) {
      // One condition variable serves both directions, so each side tests its own condition. A
      // waiting step is looked at before the stop request, so it is finished before the thread
      // ends.
      mCv.wait(lock, [this] { return mWorkerHasStep || mWorkerStop; });
      if (mWorkerHasStep) {
         // The lock is let go for the length of the step so waitDone can look without blocking.
         // mWorkerHasStep stays true until the step is over, which is what waitDone tests.
         lock.unlock();
         runStep();
         lock.lock();
         mWorkerHasStep = false;
         mCv.notify_all();
         continue;
      }
      return;
   }
}

// The whole step, on the worker or on the caller's thread. It writes only the step's side: events,
// messages, touches and Bullet's state. finishStep carries the results over to what the caller
// reads.
void SceneImpl::runStep() {
   // Names the scene for onContactAdded and clears the name on leaving, by whatever way.
   struct Stepping {
      explicit Stepping(const SceneImpl* s) { tStepping = s; }
      ~Stepping() { tStepping = nullptr; }
   } stepping(this);
   mEvents.clear();
   mAsserts.clear();
   // The last step's touches become the ones before, and the new set starts empty, so
   // contactEvents can compare the two.
   mTouchingBefore.swap(mTouching);
   mTouching.clear();
   if (mStepTime > 0) {
      if (mMethod == NX_TIMESTEP_FIXED) {
         // Bullet runs whole substeps and carries the rest over. With 0.05 s and a timestep of
         // 0.02 s it makes 2 substeps and keeps 0.01 s for the next call. Time beyond maxIter
         // substeps is dropped.
         mWorld->stepSimulation(mStepTime, static_cast<int>(mMaxIter), mMaxTimestep);
      } else {
         // Splits the time evenly with nothing left over. For 0.05 s and at most 0.02 s, n is 3
         // and dt about 0.0167 s. If maxIter is 2, n is cut to 2 and dt grows to 0.025 s, above
         // the maximum: the time is kept and the precision given up.
         NxU32 n = static_cast<NxU32>(std::ceil(mStepTime / mMaxTimestep));
         n = std::clamp<NxU32>(n, 1, mMaxIter);
         const NxReal dt = mStepTime / static_cast<NxReal>(n);
         // Zero substeps tells Bullet to take dt as one step, without its own clock.
         for (NxU32 i = 0; i < n; ++i)
            mWorld->stepSimulation(dt, 0, dt);
      }
   }
   checkBodies();
   if (mSimAnyNotify)
      contactEvents();
}

void SceneImpl::afterSubstep() {
   ++mSimSubsteps;
   // Per substep: a bounce touches and leaves within one step.
   if (mSimAnyNotify)
      collectContacts();
   for (JointImpl* j : mBreakable) {
      // A joint that broke in an earlier substep is no longer solved, so its feedback is not
      // judged again.
      if (j->simBroken)
         continue;
      const btJointFeedback& f = j->feedback;
      const btScalar force = std::max(f.m_appliedForceBodyA.length(), f.m_appliedForceBodyB.length());
      const btScalar torque = std::max(f.m_appliedTorqueBodyA.length(), f.m_appliedTorqueBodyB.length());
      if (force > j->maxForce || torque > j->maxTorque) {
         // Switching the constraint off stops it for the remaining substeps. Taking it out of the
         // world would change Bullet's lists in the middle of a step, so finishStep does that.
         j->simBroken = true;
         j->constraint->setEnabled(false);
      }
   }
}

void SceneImpl::checkBodies() {
   const btCollisionObjectArray& objects = mWorld->getCollisionObjectArray();
   for (int i = 0; i < objects.size(); ++i) {
      btCollisionObject* o = objects[i];
      if (o->getUserIndex() != OurUserIndex || o->isStaticObject())
         continue;
      btRigidBody* b = btRigidBody::upcast(o);
      ActorImpl* a = static_cast<ActorImpl*>(o->getUserPointer());
      const btTransform& t = b->getWorldTransform();
      // NaN or infinity in one term survives the sum, so a single test covers several numbers.
      const bool finite = std::isfinite(t.getOrigin().x() + t.getOrigin().y() + t.getOrigin().z()) &&
                          std::isfinite(t.getBasis()[0].length2() + t.getBasis()[1].length2() + t.getBasis()[2].length2()) &&
                          std::isfinite(b->getLinearVelocity().length2() + b->getAngularVelocity().length2());
      if (finite) {
         a->lastGood = t;
         continue;
      }
      b->setWorldTransform(a->lastGood);
      // Bullet keeps a second pose for interpolation, which must be put back too or the bad
      // numbers would return through it. The velocities are zeroed because they may be what
      // spoiled the pose.
      b->setInterpolationWorldTransform(a->lastGood);
      b->setLinearVelocity(btVector3(0, 0, 0));
      b->setAngularVelocity(btVector3(0, 0, 0));
      mAsserts.push_back("the step gave actor '" + a->name + "' a pose that is not a number; it was put back");
   }
}

void SceneImpl::collectContacts() {
   // Impulses summed over the step's substeps, divided by the step: the step's mean force.
   const btScalar perSecond = mStepTime > 0 ? 1 / mStepTime : 0;
   const int count = mDispatcher->getNumManifolds();
   for (int i = 0; i < count; ++i) {
      const btPersistentManifold* m = mDispatcher->getManifoldByIndexInternal(i);
      const btCollisionObject* o0 = m->getBody0();
      const btCollisionObject* o1 = m->getBody1();
      if (o0->getUserIndex() != OurUserIndex || o1->getUserIndex() != OurUserIndex)
         continue;
      const ActorImpl* a = static_cast<const ActorImpl*>(o0->getUserPointer());
      const ActorImpl* b = static_cast<const ActorImpl*>(o1->getUserPointer());
      const NxU32 flags = simPairFlags(a, b) & NX_NOTIFY_ALL;
      if (!flags)
         continue;
      bool touching = false;
      btVector3 normal(0, 0, 0), friction(0, 0, 0);
      for (int k = 0; k < m->getNumContacts(); ++k) {
         const btManifoldPoint& p = m->getContactPoint(k);
         // One point close enough makes the pair touch. Bullet also keeps points that are slightly
         // apart, and without this test a near miss would be reported.
         touching |= p.getDistance() < kTouchDistance;
         normal += p.m_normalWorldOnB * p.m_appliedImpulse;
         friction += p.m_lateralFrictionDir1 * p.m_appliedImpulseLateral1 + p.m_lateralFrictionDir2 * p.m_appliedImpulseLateral2;
      }
      if (!touching)
         continue;
      // Forces on the pair's first actor (the one made first).
      const bool inOrder = a->serial < b->serial;
      // Bullet's normal points from its second body towards its first, so the sums are the force
      // on body 0. If body 0 was made later, the sign turns them into the force on the other.
      const btScalar sign = inOrder ? 1 : -1;
      // Adds to one record for the pair, whether the points come from several manifolds or several
      // substeps. The flags are those of the latest substep that touched.
      Touch& t = mTouching[std::make_pair(std::min(a->serial, b->serial), std::max(a->serial, b->serial))];
      t.a = inOrder ? a : b;
      t.b = inOrder ? b : a;
      t.flags = flags;
      t.normalForce += normal * (sign * perSecond);
      t.frictionForce += friction * (sign * perSecond);
   }
}

// Compares this step's touches with the last step's: a pair only in the new set has started, a
// pair only in the old one has ended. A pair that asks for both start and touch gets one event
// with both bits.
void SceneImpl::contactEvents() {
   for (const auto& [key, t] : mTouching) {
      NxU32 events = t.flags & NX_NOTIFY_ON_TOUCH;
      if ((t.flags & NX_NOTIFY_ON_START_TOUCH) && !mTouchingBefore.count(key))
         events |= NX_NOTIFY_ON_START_TOUCH;
      if (events)
         mEvents.emplace_back(t, events);
   }
   // The record is the one from the step before, so an end event carries the forces and flags of
   // the last step in which the pair touched.
   for (const auto& [key, t] : mTouchingBefore)
      if ((t.flags & NX_NOTIFY_ON_END_TOUCH) && !mTouching.count(key))
         mEvents.emplace_back(t, NX_NOTIFY_ON_END_TOUCH);
}

// Runs on the caller's thread once the step is over, and its order matters: results first, then
// the caller's pending writes, then the freeing of released objects, and the reports last, when
// the scene can be changed again.
void SceneImpl::finishStep() {
   mState = State::Idle;
   mSubsteps = mSimSubsteps;
   // The step's results become what reads see...
   for (auto& a : mActors)
      if (a->inWorld)
         a->refreshFront();
   // Loops over a copy because removeJointFromWorld erases from mBreakable.
   for (JointImpl* j : std::vector<JointImpl*>(mBreakable))
      if (j->simBroken && !j->broken) {
         j->broken = true;
         removeJointFromWorld(j);
      }
   // ...then what was written meanwhile is applied over them, in the order it was written.
   std::vector<ActorImpl*> dirty;
   // Swapped out first, so an actor marked dirty during the loop goes to the fresh list and does
   // not upset this one. The same holds for the deferred work below.
   dirty.swap(mDirty);
   for (ActorImpl* a : dirty)
      if (!a->released)
         a->applyPending();
   std::vector<std::function<void()>> deferred;
   deferred.swap(mDeferred);
   for (auto& work : deferred)
      work();

   std::vector<std::pair<Touch, NxU32>> events;
   events.swap(mEvents);
   // The pairs are built before the doomed actors are freed, because the touch records still point
   // to them and their released flag is read here. mDelivering keeps the same order as events,
   // which the delivery loop relies on.
   if (mContactReport && !mShuttingDown) {
      mDelivering.clear();
      for (const auto& [t, flags] : events) {
         NxContactPair pair;
         const ActorImpl* ends[2] = {t.a, t.b};
         for (int i = 0; i < 2; ++i) {
            pair.isDeletedActor[i] = ends[i]->released;
            pair.actors[i] = ends[i]->released ? nullptr : const_cast<ActorImpl*>(ends[i]);
         }
         pair.sumNormalForce = fromBt(t.normalForce);
         pair.sumFrictionForce = fromBt(t.frictionForce);
         mDelivering.push_back(pair);
      }
   }
   // Safe to free only now: the dirty list, the queued work and the touch records above all used
   // plain pointers to these objects.
   mDoomedActors.clear();
   mDoomedJoints.clear();
   if (!mShuttingDown) {
      for (const std::string& msg : mAsserts)
         if (NxUserOutputStream* o = out())
            o->reportAssertViolation(msg.c_str(), __FILE_NAME__, __LINE__);
      // By index: the report may release actors, which clears them from the pairs still to come.
      for (size_t i = 0; i < mDelivering.size(); ++i) {
         // A copy, so the report works on its own pair while releaseActor may be changing the
         // stored ones.
         NxContactPair pair = mDelivering[i];
         NxU32 flags = events[i].second;
         if (mContactReport)
            mContactReport->onContactNotify(pair, flags);
      }
   }
   mDelivering.clear();
   mAsserts.clear();
}

// Ends any step, stops the worker, then takes the world apart. The flag at the top makes a second
// call, such as the destructor's, do nothing, and it keeps finishStep from calling the user's
// report or output during the teardown.
void SceneImpl::shutdown() {
   if (mShuttingDown)
      return;
   mShuttingDown = true;
   // Treated as done without running, so that finishStep still applies the queued work and frees
   // the released objects.
   if (mState == State::Prepared)
      mState = State::Done;   // never started
   waitDone(true);
   if (mState == State::Done)
      finishStep();
   if (mWorker.joinable()) {
      {
         // Set under the lock so the worker cannot miss it between its check and its wait.
         std::lock_guard<std::mutex> lock(mMutex);
         mWorkerStop = true;
      }
      mCv.notify_all();
      mWorker.join();
   }
   // Constraints before the bodies they hold, bodies before the world.
   for (auto& j : mJoints)
      removeJointFromWorld(implOf(j.get()));
   mJoints.clear();
   for (auto& a : mActors)
      removeBodyFromWorld(a.get());
   mActors.clear();
   mActorList.clear();
   // The pair cache holds a plain pointer to mFilter, so it is cleared before the members are
   // destroyed.
   if (mWorld)
      mWorld->getPairCache()->setOverlapFilterCallback(nullptr);
}

} // namespace nxi
