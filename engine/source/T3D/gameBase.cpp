/*
 * Ties a game object to its datablock, its side's tick list and the network. A datablock named
 * before registration is only stored, and onAdd applies it; a later change, or one on a ghost,
 * goes through setDataBlock to onNewDataBlock at once. On the server that change sets
 * DataBlockMask, packUpdate sends the id, and unpackUpdate on the client looks it up and calls
 * setDataBlock there.
 */
#include "T3D/gameBase.h"

#include <algorithm>
#include <cmath>

#include "T3D/gameConnection.h"
#include "console/console.h"
#include "sim/dataBlockRefType.h"
#include "sim/netConnection.h"
#include "sim/sim.h"

IMPLEMENT_CONOBJECT(GameBaseData);
IMPLEMENT_CONOBJECT(GameBase);

S32 TypePhysXMaterialDataPtr;
static DataBlockRefType gPhysXMaterialDataPtrType(&TypePhysXMaterialDataPtr, "TypePhysXMaterialDataPtr",
                                                  "PhysXMaterialData");

bool GameBaseData::onAdd() {
   return Parent::onAdd();
}

bool GameBaseData::preload(bool server, std::string& errorStr) {
   return Parent::preload(server, errorStr);
}

void GameBaseData::packData(BitStream* stream) {
   Parent::packData(stream);
   // A null category goes out as an empty string, so unpackData has a string to read either way.
   stream->writeString(category ? category : "");
}

void GameBaseData::unpackData(BitStream* stream) {
   Parent::unpackData(stream);
   category = stream->readSTString();
   packed = true;
}

void GameBaseData::initPersistFields() {
   Parent::initPersistFields();
   addField("category", TypeCaseString, Offset(category, GameBaseData));
   addField("materialBlock", TypePhysXMaterialDataPtr, Offset(materialBlock, GameBaseData));
}

GameBase::GameBase() {
   mTypeMask |= GameBaseObjectType;
}

GameBase::~GameBase() = default;

// The datablock goes straight into mDataBlock, not into mPendingDataBlockId, whose offset the
// field is registered with. The result is false on success too, so it does not tell the outcome.
bool GameBase::setDataBlockField(void* obj, const char* data) {
   GameBase* gb = static_cast<GameBase*>(obj);
   GameBaseData* db = dynamic_cast<GameBaseData*>(Sim::findObject(data));
   if (!db) {
      Con::errorf("%s: \"%s\" is not a game datablock", gb->getClassName(), data ? data : "");
      return false;
   }
   if (gb->isProperlyAdded())
      gb->setDataBlock(db);
   else
      gb->mDataBlock = db;
   return false;
}

void GameBase::initPersistFields() {
   Parent::initPersistFields();
   addProtectedField("dataBlock", TypeS32, Offset(mPendingDataBlockId, GameBase), &setDataBlockField,
                     [](void* obj, const char*) -> const char* {
                        GameBaseData* db = static_cast<GameBase*>(obj)->getDataBlock();
                        return db ? (db->getName() ? db->getName() : db->getIdString()) : "";
                     });
}

bool GameBase::onAdd() {
   // Tested before Parent::onAdd, so this failure leaves nothing to undo.
   if (!mDataBlock) {
      Con::errorf("%s::onAdd - no datablock given", getClassName());
      return false;
   }
   if (!Parent::onAdd())
      return false;
   mProcessList = isServerObject() ? ProcessList::getServer() : ProcessList::getClient();
   mProcessList->addObject(this);
   // A ghost took its datablock while its first update was read.
   if (!mDataBlockApplied && !onNewDataBlock(mDataBlock)) {
      // A refusal undoes the steps above in reverse order; with mProcessList cleared, onRemove
      // cannot take the object off the list a second time.
      mProcessList->removeObject(this);
      mProcessList = nullptr;
      Parent::onRemove();
      return false;
   }
   return true;
}

void GameBase::onRemove() {
   if (mProcessList) {
      mProcessList->removeObject(this);
      mProcessList = nullptr;
   }
   if (mControllingClient)
      mControllingClient->onControlledObjectRemoved(this);
   Parent::onRemove();
}

bool GameBase::setDataBlock(GameBaseData* dptr) {
   if (!dptr)
      return false;
   // A ghost sets up for its datablock at once, so the rest of its first update finds the model.
   if (isProperlyAdded() || isGhost()) {
      // onNewDataBlock runs with the new pointer already in place, so a refusal has to put the old
      // one back.
      GameBaseData* old = mDataBlock;
      mDataBlock = dptr;
      if (!onNewDataBlock(dptr)) {
         mDataBlock = old;
         return false;
      }
      if (isServerObject())
         setMaskBits(DataBlockMask);
      return true;
   }
   mDataBlock = dptr;
   return true;
}

bool GameBase::onNewDataBlock(GameBaseData* dptr) {
   mDataBlock = dptr;
   // onAdd reads this flag so that a ghost already set up by its first update is not set up twice.
   mDataBlockApplied = dptr != nullptr;
   return dptr != nullptr;
}

void GameBase::processTick(const Move*) {}

void GameBase::interpolateTick(F32) {}

void GameBase::writePacketData(GameConnection*, BitStream*) {}

void GameBase::readPacketData(GameConnection*, BitStream*) {}

U32 GameBase::getPacketDataChecksum(GameConnection* conn) {
   BitStream s;
   writePacketData(conn, &s);
   // FNV-1a over the bits written.
   U32 h = 2166136261u;
   const U8* bytes = s.getBuffer();
   for (U32 i = 0; i < s.getBytePosition(); ++i)
      h = (h ^ bytes[i]) * 16777619u;
   // The bit count separates states whose bytes match: 3 zero bits and 5 zero bits can both leave
   // one zero byte, but end as h ^ 3 and h ^ 5.
   return h ^ s.getBitPosition();
}

void GameBase::advanceTime(F32) {}

void GameBase::scriptOnAdd() {
   if (isServerObject() && mDataBlock)
      Con::executef(mDataBlock, "onAdd", scriptThis());
}

void GameBase::scriptOnNewDataBlock() {
   if (isServerObject() && mDataBlock)
      Con::executef(mDataBlock, "onNewDataBlock", scriptThis());
}

void GameBase::scriptOnRemove() {
   if (isServerObject() && mDataBlock)
      Con::executef(mDataBlock, "onRemove", scriptThis());
}

// Walks the chain from `obj` before linking. If A ticks after B, B.processAfter(A) visits A, then
// B, finds itself and keeps its old link. A loop let in here would make a later walk endless. A
// null `obj` skips the walk and clears the link.
void GameBase::processAfter(GameBase* obj) {
   for (GameBase* o = obj; o; o = o->mAfterObject)
      if (o == this) {
         Con::errorf("%s::processAfter - %s would tick after itself", getClassName(), getIdString());
         return;
      }
   mAfterObject = obj;
   if (mProcessList)
      mProcessList->markDirty();
}

void GameBase::clearProcessAfter() {
   mAfterObject = nullptr;
   if (mProcessList)
      mProcessList->markDirty();
}

void GameBase::setControllingClient(GameConnection* client) {
   mControllingClient = client;
}

void GameBase::setControllingObject(GameBase* obj) {
   mControllingObject = obj;
}

U32 GameBase::packUpdate(NetConnection* conn, U32 mask, BitStream* stream) {
   U32 retMask = Parent::packUpdate(conn, mask, stream);
   // The flag is written even when no id follows, because unpackUpdate reads it every time. Both
   // sides must use the same id range, or the bits after it are misread.
   if (stream->writeFlag((mask & DataBlockMask) && mDataBlock))
      stream->writeRangedU32(mDataBlock->getId(), DataBlockObjectIdFirst, DataBlockObjectIdLast);
   return retMask;
}

void GameBase::unpackUpdate(NetConnection* conn, BitStream* stream) {
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   SimObjectId id = stream->readRangedU32(DataBlockObjectIdFirst, DataBlockObjectIdLast);
   if (!stream->isValid())
      return;
   // In the local game the server's own datablock serves the ghost (same id, same process); a
   // separate client has registered what it received under that id.
   GameBaseData* db = dynamic_cast<GameBaseData*>(Sim::findObject(id));
   if (!db)
      db = dynamic_cast<GameBaseData*>(conn->findReceivedDataBlock(id));
   if (!db) {
      stream->setError("a ghost names a datablock the client does not have");
      return;
   }
   if (db != mDataBlock && !setDataBlock(db))
      stream->setError("a ghost refused its datablock");
}

void GameBase::getEyeTransform(MatrixF* mat) {
   *mat = getTransform();
}

void GameBase::setCameraFov(F32 fov) {
   // std::clamp would let NaN through, so non-finite values become 90 first; 200 gives 179 and 0
   // gives 1.
   mCameraFov = std::isfinite(fov) ? std::clamp(fov, 1.0f, 179.0f) : 90.0f;
}

void GameBase::getCameraTransform(F32* pos, MatrixF* mat) {
   // `pos` may be null but `mat` may not, as the default getEyeTransform writes through it
   // unchecked. A subclass that overrides the eye moves this camera with it.
   if (pos)
      *pos = 0.0f;
   getEyeTransform(mat);
}
