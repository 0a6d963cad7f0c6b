#include "T3D/gameConnection.h"

#include "T3D/gameBase.h"
#include "console/console.h"
#include "sim/sim.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GameConnection);

GameConnection::GameConnection() = default;

GameConnection::~GameConnection() = default;

void GameConnection::onRemove() {
   if (GameBase* obj = mControlObject)
      if (obj->getControllingClient() == this)
         obj->setControllingClient(nullptr);
   mControlObject = nullptr;
   Parent::onRemove();
}

void GameConnection::writeConnectRequest(BitStream* s) {
   s->writeString(GameString);
   s->writeU32(CurrentProtocolVersion);
   s->writeU32(MinRequiredProtocolVersion);
   s->writeString(mJoinPassword.c_str());
   U32 argc = std::min<U32>(static_cast<U32>(mConnectArgs.size()), MaxConnectArgs);
   s->writeU32(argc);
   for (U32 i = 0; i < argc; ++i)
      s->writeString(mConnectArgs[i].c_str());
}

bool GameConnection::readConnectRequest(BitStream* s, std::string& errorString) {
   std::string game = s->readString();
   if (game != GameString) {
      errorString = "CHR_GAME";
      return false;
   }
   U32 current = s->readU32();
   U32 minRequired = s->readU32();
   if (!s->isValid()) {
      errorString = "CHR_INVALID";
      return false;
   }
   if (current < MinRequiredProtocolVersion || minRequired > CurrentProtocolVersion) {
      errorString = "CHR_PROTOCOL";
      return false;
   }
   std::string password = s->readString();
   const char* serverPassword = Con::getVariable("$Pref::Server::Password");
   if (serverPassword && *serverPassword && password != serverPassword) {
      errorString = "CHR_PASSWORD";
      return false;
   }
   U32 argc = s->readU32();
   if (argc > MaxConnectArgs || !s->isValid()) {
      errorString = "CHR_INVALID";
      return false;
   }
   mConnectArgs.clear();
   for (U32 i = 0; i < argc; ++i)
      mConnectArgs.push_back(s->readString());
   if (!s->isValid()) {
      errorString = "CHR_INVALID";
      return false;
   }
   return true;
}

GameConnection* GameConnection::connectLocal() {
   if (!isProperlyAdded()) {
      Con::errorf("GameConnection::connectLocal - the connection is not registered");
      return nullptr;
   }
   auto* server = new GameConnection;
   if (!server->registerObject()) {
      delete server;
      return nullptr;
   }
   BitStream request;
   writeConnectRequest(&request);
   BitStream in(request.getBuffer(), request.getBitPosition());
   std::string reason;
   if (!server->readConnectRequest(&in, reason)) {
      server->deleteObject();
      Con::executef(this, "onConnectRequestRejected", reason.c_str());
      return nullptr;
   }
   setIsConnectionToServer(true);
   NetConnection::connectLoopback(server, this);
   server->activateGhosting();
   server->transmitDataBlocks();
   Con::executef(this, "onConnectionAccepted");
   Con::executef(server, "onConnect");
   return server;
}

void GameConnection::setControlObject(GameBase* obj) {
   if (GameBase* old = mControlObject)
      if (old != obj && old->getControllingClient() == this)
         old->setControllingClient(nullptr);
   if (obj) {
      // Another client may be driving it: that one lets go.
      if (GameConnection* other = obj->getControllingClient(); other && other != this)
         other->setControlObject(nullptr);
      obj->setControllingClient(this);
   }
   mControlObject = obj;
   mControlChanged = true;
}

GameBase* GameConnection::getControlObject() const {
   if (isConnectionToServer() && mControlGhostIndex >= 0)
      return dynamic_cast<GameBase*>(resolveGhost(mControlGhostIndex));
   return mControlObject;
}

void GameConnection::onControlledObjectRemoved(GameBase* obj) {
   if (mControlObject == obj)
      mControlObject = nullptr;
}

void GameConnection::collectMove() {
   mMoveList.pushMove(MoveManager::collect());
}

GameConnection* GameConnection::getConnectionToServer() {
   for (NetConnection* c : NetConnection::getConnections())
      if (c->isConnectionToServer() && c->isConnected())
         if (auto* g = dynamic_cast<GameConnection*>(c))
            return g;
   return nullptr;
}

GameConnection* GameConnection::getLocalClientConnection() {
   if (GameConnection* toServer = getConnectionToServer())
      return dynamic_cast<GameConnection*>(toServer->getRemoteConnection());
   return nullptr;
}

void GameConnection::writePacketData(BitStream* s) {
   Parent::writePacketData(s);
   if (isConnectionToServer()) {
      mMoveList.writeMoves(s);
      return;
   }
   // The control object, by its ghost index here, whenever it is ghosted.
   S32 index = getGhostIndex(mControlObject);
   if (s->writeFlag(index >= 0))
      s->writeInt(static_cast<U32>(index), GhostIdBitSize);
   mControlChanged = false;
}

void GameConnection::readPacketData(BitStream* s) {
   Parent::readPacketData(s);
   if (!isConnectionToServer()) {
      mMoveList.readMoves(s);
      return;
   }
   mControlGhostIndex = s->readFlag() ? static_cast<S32>(s->readInt(GhostIdBitSize)) : -1;
}

ConsoleMethod(GameConnection, connectLocal, bool, 2, 2, "() Connects to a server in this process.") {
   return object->connectLocal() != nullptr;
}

ConsoleMethod(GameConnection, setControlObject, bool, 3, 3, "(GameBase obj)") {
   GameBase* obj = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   if (!obj) {
      Con::errorf("GameConnection::setControlObject - \"%s\" is not a game object", argv[2]);
      return false;
   }
   object->setControlObject(obj);
   return true;
}

ConsoleMethod(GameConnection, getControlObject, S32, 2, 2, "()") {
   GameBase* obj = object->getControlObject();
   return obj ? static_cast<S32>(obj->getId()) : 0;
}

ConsoleMethod(GameConnection, isLocal, bool, 2, 2, "() True for a connection inside this process.") {
   return object->isLocalConnection();
}

ConsoleMethod(GameConnection, getGhostID, S32, 3, 3, "(obj) The object's ghost index on this connection, -1 if none.") {
   NetObject* obj = dynamic_cast<NetObject*>(Sim::findObject(argv[2]));
   return obj ? object->getGhostIndex(obj) : -1;
}

ConsoleMethod(GameConnection, resolveGhostID, S32, 3, 3, "(index) The client's ghost of that index, 0 if none.") {
   NetObject* obj = object->resolveGhost(dAtoi(argv[2]));
   return obj ? static_cast<S32>(obj->getId()) : 0;
}
