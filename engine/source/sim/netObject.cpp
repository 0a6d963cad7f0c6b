/*
 * Keeps one shared list of registered ghostable server objects and ties each object to the
 * connections that ghost it. An object joins the list in onAdd and leaves it in onRemove, or in
 * the destructor if it is still listed. Each change raises a version number, so a reader can tell
 * that the list it saw earlier is out of date. State changes are spread as mask bits over the
 * object's GhostInfo records.
 */
#include "sim/netObject.h"

#include "sim/netConnection.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(NetObject);

namespace {
std::vector<NetObject*>& serverObjects() {
   static std::vector<NetObject*> list;
   return list;
}
U32 gServerObjectsVersion = 0;
}

NetObject::NetObject() = default;

NetObject::~NetObject() {
   // Objects freed without being registered must still leave every list.
   if (mInServerList) {
      auto& list = serverObjects();
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      ++gServerObjectsVersion;
   }
}

const std::vector<NetObject*>& NetObject::getServerObjects() {
   return serverObjects();
}

U32 NetObject::getServerObjectsVersion() {
   return gServerObjectsVersion;
}

bool NetObject::onAdd() {
   if (!Parent::onAdd())
      return false;
   // The flags decide this once, at registration, so they must be set before it; a ghost never
   // enters the list.
   if (isServerObject() && isGhostable()) {
      serverObjects().push_back(this);
      mInServerList = true;
      ++gServerObjectsVersion;
   }
   return true;
}

void NetObject::onRemove() {
   if (mInServerList) {
      auto& list = serverObjects();
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      mInServerList = false;
      ++gServerObjectsVersion;
   }
   // Every connection that ghosts this object tells its peer to drop the ghost.
   std::vector<GhostInfo*> ghosts;
   // Emptying mGhosts first lets the loop run over a private list, whatever detachGhost does to
   // the member.
   ghosts.swap(mGhosts);
   for (GhostInfo* g : ghosts)
      g->connection->detachGhost(g);
   if (mOwnerConnection) {
      mOwnerConnection->mClientGhosts[mNetIndex] = nullptr;
      mOwnerConnection = nullptr;
   }
   Parent::onRemove();
}

void NetObject::setMaskBits(U32 bits) {
   for (GhostInfo* g : mGhosts)
      g->updateMask |= bits;
}

void NetObject::clearMaskBits(U32 bits) {
   for (GhostInfo* g : mGhosts)
      g->updateMask &= ~bits;
}

U32 NetObject::packUpdate(NetConnection*, U32, BitStream*) {
   return 0;
}

void NetObject::unpackUpdate(NetConnection*, BitStream*) {}

bool NetObject::onGhostAdd(NetConnection*) {
   return registerObject();
}

void NetObject::onCameraScopeQuery(NetConnection*) {}

NetObject* NetObject::getClientObject(NetConnection* conn) const {
   NetConnection* peer = conn ? conn->getRemoteConnection() : nullptr;
   if (!peer)
      return nullptr;
   for (GhostInfo* g : mGhosts)
      if (g->connection == conn) {
         NetObject* ghost = peer->resolveGhost(static_cast<S32>(g->index));
         // The index alone does not prove a match, so the ghost must also point back to this
         // object.
         return ghost && ghost->mServerObject == this ? ghost : nullptr;
      }
   return nullptr;
}
