// GameConnection: the game's connection between a client and the server. It carries the connect
// request (the game's name, checked exactly; protocol versions; the join password; arguments),
// the client's moves to the server, and the server's word on which ghost the client controls.
// The local game links a client and a server connection in one process:
//   %client = new GameConnection(ServerConnection);
//   %client.connectLocal();           // makes the server's end, accepts, starts ghosting
#pragma once

#include "T3D/moveManager.h"
#include "sim/netConnection.h"
#include "sim/simObjectPtr.h"

#include <string>
#include <vector>

class GameBase;

class GameConnection : public NetConnection {
   typedef NetConnection Parent;

public:
   static constexpr const char* GameString = "Tamberlock";
   static constexpr U32 CurrentProtocolVersion = 12;
   static constexpr U32 MinRequiredProtocolVersion = 12;
   static constexpr U32 MaxConnectArgs = 16;

   GameConnection();
   ~GameConnection() override;
   void onRemove() override;

   // The connect request a client sends, and the server's reading of it: false with the
   // refusal reason ("CHR_GAME", "CHR_PROTOCOL", "CHR_PASSWORD", "CHR_INVALID").
   virtual void writeConnectRequest(BitStream* stream);
   virtual bool readConnectRequest(BitStream* stream, std::string& errorString);
   void setConnectArgs(const std::vector<std::string>& args) { mConnectArgs = args; }
   const std::vector<std::string>& getConnectArgs() const { return mConnectArgs; }
   void setJoinPassword(const char* password) { mJoinPassword = password ? password : ""; }

   // Client: makes the server's end in this process, sends the request through it and, when
   // accepted, links the two and starts ghosting and the datablocks. The server's end is returned
   // (nullptr when refused, after "onConnectRequestRejected" on this connection).
   GameConnection* connectLocal();

   // Server: the object this client's moves drive (nullptr: none).
   void setControlObject(GameBase* obj);
   GameBase* getControlObject() const;
   void onControlledObjectRemoved(GameBase* obj);

   MoveList& getMoveList() { return mMoveList; }
   // Client: one move from the input variables into the queue (once a tick).
   void collectMove();
   static GameConnection* getConnectionToServer();
   static GameConnection* getLocalClientConnection();

   void writePacketData(BitStream* stream) override;
   void readPacketData(BitStream* stream) override;

   DECLARE_CONOBJECT(GameConnection);

private:
   std::vector<std::string> mConnectArgs;
   std::string mJoinPassword;
   MoveList mMoveList;
   SimObjectPtr<GameBase> mControlObject;   // server: the object; client: resolved from the index
   S32 mControlGhostIndex = -1;             // client: what the server said
   bool mControlChanged = false;
};
