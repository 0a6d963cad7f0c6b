// GameConnection: the game's connection between a client and the server, in one process (the
// local game) or across the network. It carries the connect request (the game's name, checked
// exactly; protocol versions; the join password; arguments), the client's moves for its control
// object and its seven slave objects, the server's word on which ghosts those are and which
// object is selected, remote commands (commandToServer / commandToClient), and demo recordings.
//   %conn = new GameConnection(ServerConnection);
//   %conn.setConnectArgs("Ann");
//   %conn.connect("127.0.0.1:28000");   // or %conn.connectLocal();
//
// Its part of each packet comes first (before events, datablocks and ghosts):
//   client -> server: the move packet (MoveList).
//   server -> client: the move acknowledgement (32 bits); the selected block: 1 changed,
//     [1 exists, [1 ghosted, [12 ghost index]]]; the control block: 1 present, [12 ghost index,
//     1 packet data follows, [the object's writePacketData]]; then per slave slot 0 to 6:
//     1 present, [12 ghost index, the object's writePacketData].
// An object is named only once its ghost is known to exist on the client.
#pragma once

#include "T3D/moveList.h"
#include "sim/netConnection.h"
#include "sim/simObjectPtr.h"

#include <map>
#include <string>
#include <vector>

class GameBase;
class ShapeBase;

class GameConnection : public NetConnection {
   typedef NetConnection Parent;

public:
   static constexpr const char* GameString = "Tamberlock";
   static constexpr U32 CurrentProtocolVersion = 12;
   static constexpr U32 MinRequiredProtocolVersion = 12;
   static constexpr U32 MaxConnectArgs = 16;
   static constexpr U32 SlaveCount = 7;

   GameConnection();
   ~GameConnection() override;
   void onRemove() override;
   static void consoleInit();

   // ---- connecting ----
   // The connect request a client sends, and the server's reading of it: false with the
   // refusal reason ("CHR_GAME" first of all, then "CHR_PROTOCOL", "CHR_PASSWORD", "CHR_INVALID").
   void writeConnectRequest(BitStream* stream) override;
   bool readConnectRequest(BitStream* stream, std::string& errorString) override;
   void setConnectArgs(const std::vector<std::string>& args) { mConnectArgs = args; }
   const std::vector<std::string>& getConnectArgs() const { return mConnectArgs; }
   void setJoinPassword(const char* password) { mJoinPassword = password ? password : ""; }

   // Client: makes the server's end in this process, sends the request through it and, when
   // accepted, links the two and starts ghosting and the datablocks. The server's end is returned
   // (nullptr when refused, after "onConnectRequestRejected" on this connection).
   GameConnection* connectLocal();
   // Client: starts the handshake with the server at "address:port"; the outcome arrives as
   // "onConnectionAccepted", "onConnectRequestRejected" or "onConnectRequestTimedOut".
   bool connect(const char* address);
   // The peer's address ("local" for the local game, "" when not connected).
   std::string getAddressText() const;

   void onConnectionEstablished() override;
   void onConnectionRejected(const char* reason) override;
   void onConnectRequestTimedOut() override;
   void onConnectionDropped(const char* reason, bool timedOut) override;

   // ---- what the client drives ----
   // Server: the object this client's moves drive (nullptr: none). Client: its ghost.
   void setControlObject(GameBase* obj);
   GameBase* getControlObject() const;
   // The camera the client sees through: its control object's camera transform (camera to world)
   // and field of view in degrees. False without a control object. `dt` is how far past the last
   // tick to look (0: as of now).
   bool getControlCameraTransform(F32 dt, MatrixF* mat) const;
   bool getControlCameraFov(F32* fov) const;
   void onControlledObjectRemoved(GameBase* obj);
   // The shape chosen for this client; the changed flag makes the next packet say so.
   void setSelectedObject(ShapeBase* obj);
   ShapeBase* getSelectedObject() const;
   bool isSelectedChanged() const { return mSelectedChanged; }
   void clearSelectedObject();
   // Slots 0 to 6; an index above 6 means slot 6.
   void setSlaveObject(U32 index, GameBase* obj);
   GameBase* getSlaveObject(U32 index) const;
   // The slot `obj` sits in, or -1.
   S32 findSlaveSlot(const GameBase* obj) const;

   MoveList& getMoveList() { return mMoveList; }
   // Client, once a tick: one move per position (recorded when a demo is recorded).
   void collectMove();
   // Server, once a tick after the objects ran: credits rise; queues without an object empty.
   void serverTickDone();
   // Client: replays the moves not yet acknowledged on the control object (after the server
   // corrected it).
   void catchUp();
   void recordDemoMove(const Move& m);

   // The script tag of a string the peer sent under `id`; held while the id names that text.
   U32 tagForReceivedString(U32 id, const NetStringHandle& h);

   static GameConnection* getConnectionToServer();
   static GameConnection* getLocalClientConnection();

   // ---- packets ----
   std::unique_ptr<PacketNotify> allocNotify() override;
   void writePacket(BitStream* stream, PacketNotify* notify) override;
   void readPacket(BitStream* stream) override;
   void packetReceived(PacketNotify* notify) override;
   void packetDropped(PacketNotify* notify) override;

   // ---- demos ----
   void writeDemoStartBlock(BitStream* stream) override;
   bool readDemoStartBlock(BitStream* stream) override;
   void onDemoMove(BitStream* stream) override;
   void onDemoPlaybackDone() override;
   // One tick of playback: the recorded packets and moves; false once it has ended.
   bool playDemoTick();

   DECLARE_CONOBJECT(GameConnection);

private:
   struct GamePacketNotify : PacketNotify {
      U32 firstMove = 0;   // client: moves [firstMove, firstMove + moveCount) went
      U32 moveCount = 0;
      bool selectedSent = false;   // server: the selection went (changed flag set)
   };
   void writeServerPacket(BitStream* s, GamePacketNotify* notify);
   void readServerPacket(BitStream* s);
   // The ghost index of `obj` once the client is known to hold its ghost, else -1.
   S32 getKnownGhostIndex(GameBase* obj) const;
   // Client: the control ghost the server named.
   void setClientControlObject(GameBase* obj);

   std::vector<std::string> mConnectArgs;
   std::string mJoinPassword;
   MoveList mMoveList;
   SimObjectPtr<GameBase> mControlObject;   // server: the object; client: its ghost
   bool mControlForceData = false;          // server: send the control object's data next packet
   SimObjectPtr<ShapeBase> mSelectedObject;
   bool mSelectedChanged = false;
   SimObjectPtr<GameBase> mSlaveObjects[SlaveCount];
   U32 mLastAckWritten = ~0u;               // server: the acknowledgement last sent
   U32 mDemoMoveIndex = 0;                  // playback: the next move block's queue
   std::map<U32, std::pair<U32, U32>> mReceivedTags;   // peer's string id -> (handle index, tag)
   void releaseReceivedTags();
};
