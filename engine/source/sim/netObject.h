// NetObject: an object whose state the server sends to clients. The server's object raises dirty
// bits (setMaskBits) when its state changes; every connection that ghosts it then packs the
// dirty state (packUpdate) into its next packet, and the client's ghost reads it back in the
// same order (unpackUpdate). A writer and its reader must stay in step bit for bit. When a packet
// is lost, the bits it carried are raised again, so packUpdate always writes the current state.
// A client records a demo by asking each ghost for its full update (packUpdate on the ghost,
// with every bit set): a ghost must be able to write the state it holds.
//   U32 Door::packUpdate(NetConnection* c, U32 mask, BitStream* s) {
//      U32 retMask = Parent::packUpdate(c, mask, s);
//      if (s->writeFlag(mask & OpenMask)) s->writeFlag(mOpen);
//      return retMask;
//   }
//   void Door::unpackUpdate(NetConnection* c, BitStream* s) {
//      Parent::unpackUpdate(c, s);
//      if (s->readFlag()) mOpen = s->readFlag();
//   }
#pragma once

#include "core/bitStream.h"
#include "sim/simObject.h"

#include <vector>

class NetConnection;
struct GhostInfo;

class NetObject : public SimObject {
   typedef SimObject Parent;

public:
   enum NetFlags : U32 {
      IsGhost = 1 << 1,        // a client's copy
      ScopeAlways = 1 << 6,    // ghosted to every connection that ghosts
      ScopeLocal = 1 << 7,     // ghosted only to the connection of the local game
      Ghostable = 1 << 8,      // may be ghosted at all
   };

   NetObject();
   ~NetObject() override;

   bool onAdd() override;
   void onRemove() override;

   // Server side: state under `bits` changed; every ghost of the object gets them to send.
   void setMaskBits(U32 bits);
   // Drops bits from every ghost's pending mask (state that need not be sent after all).
   void clearMaskBits(U32 bits);

   // Writes the state under `mask` (all bits: a new ghost's initial update); returns the bits
   // that could not be sent now and stay dirty.
   virtual U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream);
   virtual void unpackUpdate(NetConnection* conn, BitStream* stream);
   // Client side: the ghost was made and its first update read; registers it. False drops it.
   virtual bool onGhostAdd(NetConnection* conn);
   // Client side: the ghost is about to be deleted (the server dropped it or the connection ended).
   virtual void onGhostRemove() {}
   // The connection decides what its peer sees: add objects with conn->objectInScope(obj).
   virtual void onCameraScopeQuery(NetConnection* conn);

   bool isServerObject() const { return !(mNetFlags & IsGhost); }
   bool isClientObject() const { return mNetFlags & IsGhost; }
   bool isGhost() const { return mNetFlags & IsGhost; }
   bool isGhostable() const { return mNetFlags & Ghostable; }
   bool isScopeAlways() const { return mNetFlags & ScopeAlways; }
   U32 getNetFlags() const { return mNetFlags; }
   // The server's object of a ghost in the same process (the local game), else nullptr.
   NetObject* getServerObject() const { return mServerObject; }
   // The ghost of this server object on `conn`, when it has one.
   NetObject* getClientObject(NetConnection* conn) const;

   // Every registered ghostable server object, in registration order.
   static const std::vector<NetObject*>& getServerObjects();
   // Changes whenever an object joins or leaves that list.
   static U32 getServerObjectsVersion();

   DECLARE_CONOBJECT(NetObject);

protected:
   U32 mNetFlags = 0;

private:
   friend class NetConnection;
   std::vector<GhostInfo*> mGhosts;   // one per connection that ghosts this object
   NetObject* mServerObject = nullptr;
   NetConnection* mOwnerConnection = nullptr;   // a ghost's connection
   S32 mNetIndex = -1;                          // a ghost's index on it
   bool mInServerList = false;
};
