// Animation threads and the pose they make (TSShapeInstance's animation half).
#include "ts/tsShapeInstance.h"

#include <algorithm>
#include <cmath>

F32 TSThread::getTime() const {
   if (mSequence < 0)
      return 0.0f;
   return mPos * mShape->sequences[mSequence].duration;
}

TSThread* TSShapeInstance::addThread() {
   // A thread per running animation: a handful. Far more means a caller leaks them.
   if (mThreads.size() >= 64)
      return nullptr;
   mThreads.push_back(std::unique_ptr<TSThread>(new TSThread(mShape.get())));
   mThreads.back()->mOrder = mNextThreadOrder++;
   return mThreads.back().get();
}

void TSShapeInstance::destroyThread(TSThread* thread) {
   auto it = std::find_if(mThreads.begin(), mThreads.end(), [thread](const auto& t) { return t.get() == thread; });
   if (it == mThreads.end())
      return;
   mThreads.erase(it);
   mNodesDirty = true;
}

bool TSShapeInstance::setSequence(TSThread* thread, S32 sequence, F32 pos) {
   if (!thread || sequence < -1 || sequence >= static_cast<S32>(mShape->sequences.size()))
      return false;
   thread->mSequence = sequence;
   thread->mAtEnd = false;
   setPos(thread, pos);
   return true;
}

void TSShapeInstance::setPos(TSThread* thread, F32 pos) {
   if (!thread)
      return;
   if (!std::isfinite(pos))
      pos = 0.0f;
   const bool cyclic = thread->mSequence >= 0 && mShape->sequences[thread->mSequence].cyclic;
   if (cyclic) {
      pos -= std::floor(pos);
      thread->mAtEnd = false;
   } else {
      thread->mAtEnd = thread->mSequence >= 0 && ((pos >= 1.0f && thread->mTimeScale >= 0.0f) ||
                                                  (pos <= 0.0f && thread->mTimeScale < 0.0f));
      pos = std::clamp(pos, 0.0f, 1.0f);
   }
   thread->mPos = pos;
   mNodesDirty = true;
}

void TSShapeInstance::setTimeScale(TSThread* thread, F32 scale) {
   if (thread && std::isfinite(scale))
      thread->mTimeScale = scale;
}

void TSShapeInstance::advanceTime(F32 seconds, TSThread* thread) {
   if (!thread || thread->mSequence < 0 || !std::isfinite(seconds))
      return;
   const F32 duration = mShape->sequences[thread->mSequence].duration;
   if (duration <= 0.0f)
      return;
   setPos(thread, thread->mPos + seconds * thread->mTimeScale / duration);
}

void TSShapeInstance::advanceTime(F32 seconds) {
   for (auto& t : mThreads)
      advanceTime(seconds, t.get());
}

const std::vector<MatrixF>& TSShapeInstance::getNodeTransforms() const {
   if (mNodesDirty)
      animate();
   return mNodeTransforms;
}

const MatrixF& TSShapeInstance::getNodeTransform(S32 node) const {
   static const MatrixF identity;
   const std::vector<MatrixF>& all = getNodeTransforms();
   return node >= 0 && static_cast<size_t>(node) < all.size() ? all[node] : identity;
}

void TSShapeInstance::animate() const {
   const TSShape& s = *mShape;
   const size_t n = s.nodes.size();
   std::vector<Point3F> t(n), sc(n);
   std::vector<QuatF> r(n);
   for (size_t i = 0; i < n; ++i) {
      t[i] = s.nodes[i].translation;
      r[i] = s.nodes[i].rotation;
      sc[i] = s.nodes[i].scale;
   }
   // Lowest priority first, so the pose of the one that counts is written last.
   std::vector<const TSThread*> order;
   for (const auto& th : mThreads)
      if (th->mSequence >= 0)
         order.push_back(th.get());
   std::stable_sort(order.begin(), order.end(), [&](const TSThread* a, const TSThread* b) {
      S32 pa = s.sequences[a->mSequence].priority, pb = s.sequences[b->mSequence].priority;
      return pa != pb ? pa < pb : a->mOrder < b->mOrder;
   });
   for (const TSThread* th : order) {
      const TSShape::Sequence& seq = s.sequences[th->mSequence];
      const F32 time = th->mPos * seq.duration;
      for (const TSShape::NodeTrack& track : seq.tracks) {
         const size_t i = static_cast<size_t>(track.nodeIndex);
         s.sampleTrack(track, time, t[i], r[i], sc[i]);
      }
   }
   mNodeTransforms.resize(n);
   for (size_t i = 0; i < n; ++i) {
      MatrixF local = r[i].toMatrix();
      local.scale(sc[i]);
      local.setPosition(t[i]);
      S32 p = s.nodes[i].parentIndex;
      mNodeTransforms[i] = p >= 0 ? mNodeTransforms[p] * local : local;
   }
   mNodesDirty = false;
   for (PosedMesh& p : mPosed)
      p.valid = false;
}
