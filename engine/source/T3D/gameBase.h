// GameBase: a scene object that takes part in the game: it has a datablock (shared settings),
// ticks every 32 ms on its side's process list, can be controlled by a client's moves, and
// sends its datablock to clients. GameBaseData is the datablock base of every game class.
#pragma once

#include "T3D/gameProcess.h"
#include "T3D/moveManager.h"
#include "scene/sceneObject.h"
#include "sim/simDataBlock.h"
#include "sim/simObjectPtr.h"

class GameConnection;

// A field holding a PhysXMaterialData datablock (the physics material of an object's shapes).
DefineConsoleType(TypePhysXMaterialDataPtr)

class GameBaseData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   bool onAdd() override;
   bool preload(bool server, std::string& errorStr) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   StringTableEntry category = nullptr;   // the editor's folder for the datablock
   // The physics material of the shapes of objects with this datablock (a PhysXMaterialData);
   // not sent to clients: a client that received the datablock keeps it empty.
   SimObjectPtr<SimDataBlock> materialBlock;
   bool packed = false;                   // true on a copy that came over a connection

   static void initPersistFields();
   DECLARE_CONOBJECT(GameBaseData);
};

class GameBase : public SceneObject {
   typedef SceneObject Parent;

public:
   enum GameBaseMasks : U32 {
      InitialUpdateMask = 1u << 0,
      DataBlockMask = 1u << 1,
      ExtendedInfoMask = 1u << 2,
      // Bits up to 0x20 stay free for the engine's scene-level state.
      NextFreeMask = 1u << 6,
   };

   GameBase();
   ~GameBase() override;

   bool onAdd() override;
   void onRemove() override;

   GameBaseData* getDataBlock() const { return mDataBlock; }
   // Takes `dptr` as the datablock (server and client); false (and unchanged) when it is no
   // datablock of this class or onNewDataBlock refuses it.
   bool setDataBlock(GameBaseData* dptr);
   virtual bool onNewDataBlock(GameBaseData* dptr);

   // One tick: `move` is the controlling client's move, or nullptr. Only while tick processing
   // is on (as it is from construction); interpolation and time go on either way.
   virtual void processTick(const Move* move);
   void setProcessTick(bool on) { mProcessTick = on; }
   bool isProcessingTick() const { return mProcessTick; }
   // Client: a move just made for this control object, before it is quantised and queued.
   virtual void preprocessMove(Move* move) { (void)move; }

   // The state a client needs to run this object's moves itself (its control object and its
   // slaves): written by the server into the connection's packet, read by the client's ghost.
   // The same writer runs on both sides for the checksum a client returns with each move, so the
   // server knows when the client's result differs from its own.
   virtual void writePacketData(GameConnection* conn, BitStream* stream);
   virtual void readPacketData(GameConnection* conn, BitStream* stream);
   U32 getPacketDataChecksum(GameConnection* conn);
   // Client side: where the object stands `delta` (0..1) of a tick before the last tick's end.
   virtual void interpolateTick(F32 delta);
   // Animation time, in seconds, every frame.
   virtual void advanceTime(F32 dt);

   // This object ticks after `obj` each tick (e.g. a rider after its mount).
   void processAfter(GameBase* obj);
   void clearProcessAfter();
   GameBase* getProcessAfter() const { return mAfterObject; }

   GameConnection* getControllingClient() const { return mControllingClient; }
   virtual void setControllingClient(GameConnection* client);
   GameBase* getControllingObject() const { return mControllingObject; }
   virtual void setControllingObject(GameBase* obj);

   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   // The camera's view from this object (its eye): the transform by default.
   virtual void getEyeTransform(MatrixF* mat);
   virtual void getCameraTransform(F32* pos, MatrixF* mat);
   // The camera's horizontal field of view in degrees (90 unless set; kept within 1..179).
   virtual F32 getCameraFov() const { return mCameraFov; }
   virtual void setCameraFov(F32 fov);

   ProcessList* getProcessList() const { return mProcessList; }
   // The datablock's script callbacks of the object's life (server objects only).
   void scriptOnAdd();
   void scriptOnNewDataBlock();
   void scriptOnRemove();
   U32 getTicksProcessed() const { return mTicksProcessed; }

   static void initPersistFields();
   DECLARE_CONOBJECT(GameBase);

protected:
   GameBaseData* mDataBlock = nullptr;
   ProcessList* mProcessList = nullptr;
   F32 mCameraFov = 90.0f;

private:
   static bool setDataBlockField(void* obj, const char* data);
   friend class ProcessList;
   SimObjectPtr<GameBase> mAfterObject;
   GameConnection* mControllingClient = nullptr;
   SimObjectPtr<GameBase> mControllingObject;
   U32 mTicksProcessed = 0;
   bool mProcessTick = true;
   SimObjectId mPendingDataBlockId = 0;
   bool mDataBlockApplied = false;   // onNewDataBlock ran for the current datablock
};
