// The ghost stream of NetConnection: scoping, ghost indexes, the updates in each packet and what a
// delivery notice does to them.
//
// In a packet, after the datablocks:
//   1   ghosting is on (else nothing more)
//   4   the server's ghosting epoch (a reset raises it; the client then drops every ghost)
//   then per ghost: 1 (more), 12 index, 1 removal; unless a removal: 1 new, [class name], update
//   1   0 (the end)
// A ghost's initial update is in flight until its packet is known to have arrived; until then the
// ghost gets nothing more (a later packet could otherwise update a ghost the client never made),
// and a lost initial update is sent again whole. A removal frees the index once it arrived.
#include "sim/netConnection.h"

#include "console/console.h"
#include "sim/netObject.h"

#include <algorithm>

namespace {
constexpr U32 EpochBits = 4;
constexpr U32 EpochMask = (1u << EpochBits) - 1;
} // namespace

void NetConnection::activateGhosting() {
   if (mToServer) {
      Con::errorf("NetConnection::activateGhosting - only a server's connection ghosts");
      return;
   }
   mGhosting = true;
}

void NetConnection::resetGhosting() {
   clearServerGhosts();
   ++mGhostEpoch;   // the client drops its ghosts when it sees the new epoch
}

GhostInfo* NetConnection::addGhost(NetObject* obj) {
   U32 index;
   if (!mFreeGhostIndexes.empty()) {
      // The lowest free index first, so indexes stay small.
      index = *mFreeGhostIndexes.begin();
      mFreeGhostIndexes.erase(mFreeGhostIndexes.begin());
   } else if (mGhostSlots.size() < MaxGhostCount) {
      index = static_cast<U32>(mGhostSlots.size());
      mGhostSlots.emplace_back();
   } else {
      Con::errorf("NetConnection: no free ghost index for %s (%u ghosts at most)", obj->getIdString(), MaxGhostCount);
      return nullptr;
   }
   auto g = std::make_unique<GhostInfo>();
   g->obj = obj;
   g->connection = this;
   g->index = index;
   g->updateMask = 0xFFFFFFFFu;
   GhostInfo* raw = g.get();
   mGhostSlots[index] = std::move(g);
   obj->mGhosts.push_back(raw);
   return raw;
}

void NetConnection::freeGhost(GhostInfo* g) {
   if (g->obj) {
      auto& list = g->obj->mGhosts;
      list.erase(std::remove(list.begin(), list.end(), g), list.end());
   }
   const U32 index = g->index;
   mGhostSlots[index].reset();
   mFreeGhostIndexes.insert(index);
}

// The object is going (or leaving scope): the peer learns it in a coming packet, unless it never
// heard of the ghost.
void NetConnection::detachGhost(GhostInfo* g) {
   mAllGhosted = false;   // the next scope query looks at every object again
   if (g->obj) {
      auto& list = g->obj->mGhosts;
      list.erase(std::remove(list.begin(), list.end(), g), list.end());
      g->obj = nullptr;
   }
   switch (g->state) {
      case GhostInfo::NotYetGhosted: freeGhost(g); break;
      case GhostInfo::Ghosting: g->killAfterGhost = true; break;
      case GhostInfo::Active: g->state = GhostInfo::KillPending; break;
      case GhostInfo::KillPending:
      case GhostInfo::Killing: break;
   }
}

void NetConnection::clearServerGhosts() {
   for (auto& slot : mGhostSlots) {
      if (slot && slot->obj) {
         auto& list = slot->obj->mGhosts;
         list.erase(std::remove(list.begin(), list.end(), slot.get()), list.end());
      }
   }
   mGhostSlots.clear();
   mFreeGhostIndexes.clear();
   mAllGhosted = false;
   mNextGhostSlot = 0;
   ++mGhostEpoch;   // notices of packets written before this no longer name live ghosts
}

void NetConnection::dropClientGhost(U32 index) {
   NetObject* ghost = index < mClientGhosts.size() ? mClientGhosts[index] : nullptr;
   if (!ghost)
      return;
   mClientGhosts[index] = nullptr;
   ghost->mOwnerConnection = nullptr;
   ghost->onGhostRemove();
   if (ghost->isProperlyAdded())
      ghost->deleteObject();
   else
      delete ghost;
}

void NetConnection::clearClientGhosts() {
   std::vector<NetObject*> ghosts;
   ghosts.swap(mClientGhosts);
   for (NetObject* g : ghosts) {
      if (!g)
         continue;
      g->mOwnerConnection = nullptr;
      g->onGhostRemove();
      if (g->isProperlyAdded())
         g->deleteObject();
      else
         delete g;
   }
}

void NetConnection::objectInScope(NetObject* obj) {
   if (!obj || !obj->isGhostable() || obj->isGhost() || !obj->isProperlyAdded() || obj->isRemoved())
      return;
   for (GhostInfo* g : obj->mGhosts)
      if (g->connection == this) {
         g->scopeStamp = mScopeStamp;
         return;
      }
   if (GhostInfo* g = addGhost(obj))
      g->scopeStamp = mScopeStamp;
}

void NetConnection::doScopeQuery() {
   const U32 version = NetObject::getServerObjectsVersion();
   if (mAllGhosted && mAllGhostedVersion == version) {
      // The same objects as when each of them got its ghost: all of those ghosts are in scope.
      mAllInScopeStamp = mScopeStamp;
   } else {
      const auto& objects = NetObject::getServerObjects();
      for (NetObject* obj : objects)
         objectInScope(obj);
      size_t ghosted = 0;
      for (auto& slot : mGhostSlots)
         ghosted += slot && slot->obj && slot->scopeStamp == mScopeStamp;
      mAllGhosted = ghosted == objects.size();
      mAllGhostedVersion = version;
   }
   if (mScopeObject)
      mScopeObject->onCameraScopeQuery(this);
}

void NetConnection::scopeObjects() {
   ++mScopeStamp;
   doScopeQuery();
   if (mAllInScopeStamp == mScopeStamp)
      return;
   for (auto& slot : mGhostSlots)
      if (slot && slot->obj && slot->scopeStamp != mScopeStamp && !slot->obj->isScopeAlways())
         detachGhost(slot.get());
}

S32 NetConnection::getGhostIndex(NetObject* obj) const {
   if (!obj)
      return -1;
   if (obj->isGhost())
      return obj->mOwnerConnection == this ? obj->mNetIndex : -1;
   for (GhostInfo* g : obj->mGhosts)
      if (g->connection == this)
         return static_cast<S32>(g->index);
   return -1;
}

S32 NetConnection::getAckedGhostIndex(NetObject* obj) const {
   if (!obj || obj->isGhost())
      return -1;
   for (GhostInfo* g : obj->mGhosts)
      if (g->connection == this)
         return g->state == GhostInfo::Active ? static_cast<S32>(g->index) : -1;
   return -1;
}

U32 NetConnection::getGhostCount() const {
   U32 n = 0;
   for (auto& slot : mGhostSlots)
      n += slot && slot->obj ? 1 : 0;
   for (NetObject* g : mClientGhosts)
      n += g ? 1 : 0;
   return n;
}

NetObject* NetConnection::resolveGhost(S32 index) const {
   if (index < 0 || static_cast<size_t>(index) >= mClientGhosts.size())
      return nullptr;
   return mClientGhosts[index];
}

NetObject* NetConnection::resolveObjectFromGhostIndex(S32 index) const {
   if (index < 0 || static_cast<size_t>(index) >= mGhostSlots.size() || !mGhostSlots[index])
      return nullptr;
   return mGhostSlots[index]->obj;
}

// ---- writing --------------------------------------------------------------------------------------

void NetConnection::writeGhosts(BitStream& s, PacketNotify* notify) {
   if (!s.writeFlag(mGhosting && !mToServer))
      return;
   s.writeInt(mGhostEpoch & EpochMask, EpochBits);
   // Ghosts name datablocks: they wait until every datablock has arrived or goes in this packet.
   const bool dataBlocksSettled = mDataBlocksPending.empty() &&
                                  mDataBlocksInFlight == static_cast<U32>(notify->dataBlocks.size());
   if (!dataBlocksSettled) {
      s.writeFlag(false);
      return;
   }
   scopeObjects();
   const U32 maxBits = mMaxPacketBytes * 8;
   // Each packet goes on where the last one stopped, so when more changes than a packet holds,
   // every ghost gets its turn (and no packet walks the ghosts it cannot reach).
   const U32 slots = static_cast<U32>(mGhostSlots.size());
   const U32 first = mNextGhostSlot < slots ? mNextGhostSlot : 0;
   for (U32 k = 0; k < slots; ++k) {
      const U32 i = (first + k) % slots;
      GhostInfo* g = mGhostSlots[i].get();
      if (!g)
         continue;
      const U32 start = s.getBitPosition();
      const size_t stringsBefore = notify->strings.size();
      if (g->state == GhostInfo::KillPending) {
         s.writeFlag(true);
         s.writeInt(g->index, GhostIdBitSize);
         s.writeFlag(true);
         if (notify->hasContent && s.getBitPosition() > maxBits) {
            s.setBitPosition(start);
            mNextGhostSlot = i;
            break;
         }
         g->state = GhostInfo::Killing;
         notify->ghosts.push_back({g, 0, 2});
         notify->hasContent = true;
         continue;
      }
      const bool isNew = g->state == GhostInfo::NotYetGhosted;
      if (!g->obj || !(isNew || (g->state == GhostInfo::Active && g->updateMask)))
         continue;
      s.writeFlag(true);
      s.writeInt(g->index, GhostIdBitSize);
      s.writeFlag(false);
      const U32 mask = isNew ? 0xFFFFFFFFu : g->updateMask;
      if (s.writeFlag(isNew))
         s.writeString(g->obj->getClassName());
      const U32 retMask = g->obj->packUpdate(this, mask, &s);
      if (notify->hasContent && s.getBitPosition() > maxBits) {
         // Does not fit: the whole update waits for the next packet, and the texts it would have
         // sent are not counted as sent.
         s.setBitPosition(start);
         notify->strings.resize(stringsBefore);
         mNextGhostSlot = i;
         break;
      }
      const U32 sent = mask & ~retMask;
      g->updateMask = retMask | (isNew ? 0 : (g->updateMask & ~mask));
      if (isNew) {
         g->state = GhostInfo::Ghosting;
         notify->ghosts.push_back({g, 0xFFFFFFFFu, 1});
      } else {
         g->inFlight.emplace_back(notify->sequence, sent);
         notify->ghosts.push_back({g, sent, 0});
      }
      notify->hasContent = true;
      ++mUpdatesPacked;
   }
   s.writeFlag(false);
}

// ---- delivery notices -----------------------------------------------------------------------------

void NetConnection::ghostsReceived(PacketNotify* n) {
   if (n->ghostEpoch != mGhostEpoch)
      return;   // the ghosts it named are gone
   for (const PacketNotify::GhostRef& ref : n->ghosts) {
      GhostInfo* g = ref.ghost;
      switch (ref.kind) {
         case 0:
            if (!g->inFlight.empty())
               g->inFlight.erase(g->inFlight.begin());
            break;
         case 1:
            g->state = g->killAfterGhost ? GhostInfo::KillPending : GhostInfo::Active;
            break;
         case 2:
            freeGhost(g);
            break;
      }
   }
}

void NetConnection::ghostsDropped(PacketNotify* n) {
   if (n->ghostEpoch != mGhostEpoch)
      return;
   for (const PacketNotify::GhostRef& ref : n->ghosts) {
      GhostInfo* g = ref.ghost;
      switch (ref.kind) {
         case 0: {
            if (!g->inFlight.empty())
               g->inFlight.erase(g->inFlight.begin());
            // What a later packet in flight also carries need not go again.
            U32 later = 0;
            for (auto& [seq, bits] : g->inFlight)
               later |= bits;
            if (g->obj && g->state == GhostInfo::Active)
               g->updateMask |= ref.mask & ~later;
            break;
         }
         case 1:
            if (g->killAfterGhost) {
               freeGhost(g);
            } else {
               g->state = GhostInfo::NotYetGhosted;
               g->updateMask = 0xFFFFFFFFu;
            }
            break;
         case 2:
            g->state = GhostInfo::KillPending;
            break;
      }
   }
}

// ---- reading --------------------------------------------------------------------------------------

bool NetConnection::readGhostUpdate(BitStream& s, U32 index, bool isNew) {
   static AbstractClassRep* netObjectRep = AbstractClassRep::findClassRep("NetObject");
   if (index >= mClientGhosts.size())
      mClientGhosts.resize(index + 1, nullptr);
   if (!isNew) {
      NetObject* ghost = mClientGhosts[index];
      if (!ghost) {
         readError(s, "an update of ghost " + std::to_string(index) + ", which does not exist");
         return false;
      }
      ghost->unpackUpdate(this, &s);
      ++mUpdatesUnpacked;
      return s.isValid();
   }
   std::string className = s.readString();
   if (!s.isValid())
      return false;
   if (mClientGhosts[index]) {
      readError(s, "ghost " + std::to_string(index) + " made twice");
      return false;
   }
   AbstractClassRep* rep = AbstractClassRep::findClassRep(className.c_str());
   if (!rep || !netObjectRep || !rep->isClass(netObjectRep)) {
      readError(s, "a ghost of class \"" + className + "\", which is not a network class");
      return false;
   }
   NetObject* ghost = dynamic_cast<NetObject*>(rep->create());
   if (!ghost) {
      readError(s, "a ghost of class \"" + className + "\" cannot be made");
      return false;
   }
   ghost->mNetFlags |= NetObject::IsGhost;
   if (mRemote)
      ghost->mServerObject = mRemote->resolveObjectFromGhostIndex(static_cast<S32>(index));
   ghost->unpackUpdate(this, &s);
   if (!s.isValid()) {
      delete ghost;
      return false;
   }
   if (!ghost->onGhostAdd(this)) {
      delete ghost;
      readError(s, "the ghost of class \"" + className + "\" was refused");
      return false;
   }
   ghost->mOwnerConnection = this;
   ghost->mNetIndex = static_cast<S32>(index);
   mClientGhosts[index] = ghost;
   addObject(ghost);
   ++mUpdatesUnpacked;
   onGhostAdded(ghost);
   return true;
}

void NetConnection::readGhosts(BitStream& s) {
   if (!s.readFlag())
      return;
   const U32 epoch = s.readInt(EpochBits);
   if (!s.isValid())
      return;
   if (mClientGhostEpoch != 0 && (mClientGhostEpoch & EpochMask) != epoch)
      clearClientGhosts();   // the server reset its ghosting
   mClientGhostEpoch = epoch | 0x100;   // "an epoch was seen", whatever its value
   while (s.isValid() && s.readFlag()) {
      const U32 index = s.readInt(GhostIdBitSize);
      const bool kill = s.readFlag();
      if (!s.isValid())
         return;
      if (kill) {
         if (index >= mClientGhosts.size() || !mClientGhosts[index]) {
            readError(s, "removal of ghost " + std::to_string(index) + ", which does not exist");
            return;
         }
         dropClientGhost(index);
         continue;
      }
      const bool isNew = s.readFlag();
      if (!s.isValid() || !readGhostUpdate(s, index, isNew))
         return;
   }
}
