// GameConnection: connecting, the script callbacks, the control, selected and slave objects and
// their console methods. Packets are in gameConnectionPackets.cpp, remote commands in
// gameConnectionCommands.cpp.
#include "T3D/gameConnection.h"

#include "T3D/gameBase.h"
#include "T3D/shapeBase.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "sim/netInterface.h"
#include "sim/sim.h"

#include <algorithm>
#include <cstdlib>

// Joins the two ends of a game connection and tracks which objects a client drives. The connect
// request is written by one end and checked field by field by the other, either directly in this
// process through connectLocal or by way of NetInterface. Once accepted, the server's end starts
// ghosting and datablocks and runs the script's onConnect. The control and slave setters keep two
// records in step, the connection's pointer and the object's controlling client, and take an
// object from the connection that held it before. The console methods turn script text into
// objects and numbers for these methods.
IMPLEMENT_CONOBJECT(GameConnection);

namespace {
// Milliseconds without a packet from the server after which a client counts as lagging.
S32 gLagThresholdMs = 400;
} // namespace

// mMoveList receives `this` before the members declared after it are built, so the MoveList
// constructor must not touch those.
GameConnection::GameConnection() : mMoveList(this) {}

// Repeats the release made in onRemove for a connection destroyed without passing through it;
// after onRemove the map is already empty and nothing is released twice.
GameConnection::~GameConnection() {
   releaseReceivedTags();
}

// Objects can outlive the connection, so those still naming it as their controlling client are
// told to let go. The comparison with `this` leaves alone an object that another connection has
// since taken over.
void GameConnection::onRemove() {
   if (GameBase* obj = mControlObject)
      if (obj->getControllingClient() == this)
         obj->setControllingClient(nullptr);
   mControlObject = nullptr;
   for (auto& slave : mSlaveObjects) {
      if (GameBase* obj = slave)
         if (obj->getControllingClient() == this)
            obj->setControllingClient(nullptr);
      slave = nullptr;
   }
   mSelectedObject = nullptr;
   releaseReceivedTags();
   Parent::onRemove();
}

// ---- connecting ----------------------------------------------------------------------------------

void GameConnection::writeConnectRequest(BitStream* s) {
   // The order of fields here is the wire format: readConnectRequest must read the same fields in
   // the same order, after the parent's part.
   Parent::writeConnectRequest(s);
   s->writeString(GameString);
   s->writeU32(CurrentProtocolVersion);
   s->writeU32(MinRequiredProtocolVersion);
   s->writeString(mJoinPassword.c_str());
   // Arguments past the sixteenth are dropped: with 20 set, 16 are sent. A larger count would make
   // the server refuse the whole request with CHR_INVALID.
   U32 argc = std::min<U32>(static_cast<U32>(mConnectArgs.size()), MaxConnectArgs);
   s->writeU32(argc);
   for (U32 i = 0; i < argc; ++i)
      s->writeString(mConnectArgs[i].c_str());
}

bool GameConnection::readConnectRequest(BitStream* s, std::string& errorString) {
   // A refusal by the parent leaves errorString as the parent set it.
   if (!Parent::readConnectRequest(s, errorString))
      return false;
   std::string game = s->readString();
   if (game != GameString) {
      errorString = "CHR_GAME";
      return false;
   }
   U32 current = s->readU32();
   U32 minRequired = s->readU32();
   // Checked before the versions are compared, so a request that ends too early is reported as
   // invalid and not as a protocol mismatch.
   if (!s->isValid()) {
      errorString = "CHR_INVALID";
      return false;
   }
   // Each side's version must reach the other's minimum. With both constants at 12, a client at
   // version 11 fails the first test, one at 13 that accepts 12 passes, and one at 13 that
   // requires 13 fails the second.
   if (current < MinRequiredProtocolVersion || minRequired > CurrentProtocolVersion) {
      errorString = "CHR_PROTOCOL";
      return false;
   }
   // Read even when the server has no password, because the argument count follows it in the
   // stream. An empty server password lets in a client whatever it sent.
   std::string password = s->readString();
   const char* serverPassword = Con::getVariable("$Pref::Server::Password");
   if (serverPassword && *serverPassword && password != serverPassword) {
      errorString = "CHR_PASSWORD";
      return false;
   }
   U32 argc = s->readU32();
   // The count comes from the peer, so it is bounded before it drives the loop below.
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

namespace {
// "onConnect" on the server's end, with the client's connect arguments.
void callOnConnect(GameConnection* server) {
   const auto& args = server->getConnectArgs();
   // The empty second entry keeps the object's place, so the connect arguments start at argv[2],
   // where the console methods below also find their first argument.
   std::vector<const char*> argv = {"onConnect", ""};
   for (const std::string& a : args)
      argv.push_back(a.c_str());
   Con::execute(server, static_cast<S32>(argv.size()), argv.data());
}
} // namespace

// Runs the whole handshake in one call: the request is written to a memory stream and read back by
// a new server end, so a local game passes the same game, version and password checks as a remote
// one.
GameConnection* GameConnection::connectLocal() {
   if (!isProperlyAdded()) {
      Con::errorf("GameConnection::connectLocal - the connection is not registered");
      return nullptr;
   }
   auto* server = new GameConnection;
   // An object that failed to register is freed with plain delete; once registered, it has to go
   // through deleteObject, as in the refusal below.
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
   // Set before the two ends are linked, because this flag is what getConnectionToServer and the
   // callbacks use to tell the client's end from the server's.
   setIsConnectionToServer(true);
   NetConnection::connectLoopback(server, this);
   // The server's end joins the client group before onConnect runs, so the script already finds it
   // there. onConnectionEstablished keeps the same order.
   if (SimGroup* clients = Sim::getClientGroup())
      clients->addObject(server);
   server->activateGhosting();
   server->transmitDataBlocks();
   Con::executef(this, "onConnectionAccepted");
   callOnConnect(server);
   return server;
}

// True means only that the handshake was started. A null address is parsed as an empty one, and a
// parse failure is logged with its reason.
bool GameConnection::connect(const char* address) {
   std::string why;
   std::optional<NetAddress> a = NetAddress::parse(address ? address : "", why);
   if (!a) {
      Con::errorf("GameConnection::connect - %s", why.c_str());
      return false;
   }
   return NetInterface::get()->connect(this, *a);
}

std::string GameConnection::getAddressText() const {
   if (isLocalConnection())
      return "local";
   if (isNetworkConnection())
      return getNetAddress().toString();
   return "";
}

// Called on either end of a network connection: the client's end only tells its script, while the
// server's end does the setup that connectLocal does by hand.
void GameConnection::onConnectionEstablished() {
   if (isConnectionToServer()) {
      Con::executef(this, "onConnectionAccepted");
      return;
   }
   if (SimGroup* clients = Sim::getClientGroup())
      clients->addObject(this);
   activateGhosting();
   transmitDataBlocks();
   callOnConnect(this);
}

void GameConnection::onConnectionRejected(const char* reason) {
   // The script callback may delete this connection. The SimObjectPtr then becomes null, and the
   // test after the callback keeps the code from touching a destroyed object; the next two
   // handlers use the same guard.
   SimObjectPtr<GameConnection> self(this);
   Con::executef(this, "onConnectRequestRejected", reason);
   if (self)
      safeDeleteObject();
}

void GameConnection::onConnectRequestTimedOut() {
   SimObjectPtr<GameConnection> self(this);
   Con::executef(this, "onConnectRequestTimedOut");
   if (self)
      safeDeleteObject();
}

// The client's script hears of a timeout and a drop through separate callbacks, the server's
// through onDrop alone, with "timed out" in place of the reason.
void GameConnection::onConnectionDropped(const char* reason, bool timedOut) {
   SimObjectPtr<GameConnection> self(this);
   if (isConnectionToServer()) {
      if (timedOut)
         Con::executef(this, "onConnectionTimedOut");
      else
         Con::executef(this, "onConnectionDropped", reason);
   } else {
      Con::executef(this, "onDrop", timedOut ? "timed out" : reason);
   }
   if (self)
      Parent::onConnectionDropped(reason, timedOut);
}

GameConnection* GameConnection::getConnectionToServer() {
   for (NetConnection* c : NetConnection::getConnections())
      if (c->isConnectionToServer() && c->isConnected())
         if (auto* g = dynamic_cast<GameConnection*>(c))
            return g;
   return nullptr;
}

// The server's end of a local game, reached through the client's end. A null remote connection
// passes through the dynamic_cast as null.
GameConnection* GameConnection::getLocalClientConnection() {
   if (GameConnection* toServer = getConnectionToServer())
      return dynamic_cast<GameConnection*>(toServer->getRemoteConnection());
   return nullptr;
}

// ---- control, selected and slave objects ---------------------------------------------------------

void GameConnection::setControlObject(GameBase* obj) {
   if (GameBase* old = mControlObject)
      if (old != obj && old->getControllingClient() == this)
         old->setControllingClient(nullptr);
   if (obj) {
      // Another client may be driving it: that one lets go.
      if (GameConnection* other = obj->getControllingClient(); other && other != this) {
         // Letting go through the other connection's own setter clears the object's controlling
         // client as well, so this must happen before the object is given to this connection
         // below.
         if (other->getControlObject() == obj)
            other->setControlObject(nullptr);
         else if (S32 slot = other->findSlaveSlot(obj); slot >= 0)
            other->setSlaveObject(static_cast<U32>(slot), nullptr);
      }
      obj->setControllingClient(this);
   }
   // Compared before mControlObject is overwritten, so only a real change forces the object's data
   // into the next packet. Setting the same object again leaves the flag as it was.
   if (mControlObject.get() != obj)
      mControlForceData = true;
   mControlObject = obj;
}

// Unlike setControlObject, this neither takes the object from another connection nor sets
// mControlForceData, which belongs to the server's side.
void GameConnection::setClientControlObject(GameBase* obj) {
   if (mControlObject.get() == obj)
      return;
   if (GameBase* old = mControlObject)
      if (old->getControllingClient() == this)
         old->setControllingClient(nullptr);
   if (obj)
      obj->setControllingClient(this);
   mControlObject = obj;
}

// Ignores an object that is not the current control object, so a late notice about an earlier one
// cannot drop its successor.
void GameConnection::onControlledObjectRemoved(GameBase* obj) {
   if (mControlObject == obj)
      mControlObject = nullptr;
}

void GameConnection::setSelectedObject(ShapeBase* obj) {
   if (mSelectedObject.get() != obj)
      mSelectedObject = obj;
   // Raised even when the same shape is chosen again, so a repeated selection is also announced to
   // the client.
   mSelectedChanged = true;
}

ShapeBase* GameConnection::getSelectedObject() const {
   return mSelectedObject;
}

void GameConnection::clearSelectedObject() {
   mSelectedObject = nullptr;
   mSelectedChanged = true;
}

GameBase* GameConnection::getSlaveObject(U32 index) const {
   return index < SlaveCount ? mSlaveObjects[index].get() : nullptr;
}

GameBase* GameConnection::getControlObject() const {
   return mControlObject;
}

bool GameConnection::getControlCameraTransform(F32 dt, MatrixF* mat) const {
   GameBase* obj = mControlObject;
   if (!obj || !mat)
      return false;
   // getCameraTransform takes a pointer, so it gets a local copy of dt; anything it writes there
   // is discarded.
   F32 pos = dt;
   obj->getCameraTransform(&pos, mat);
   return true;
}

bool GameConnection::getControlCameraFov(F32* fov) const {
   GameBase* obj = mControlObject;
   if (!obj || !fov)
      return false;
   *fov = obj->getCameraFov();
   return true;
}

S32 GameConnection::findSlaveSlot(const GameBase* obj) const {
   // Without this test a null pointer would match the first empty slot and return its number
   // instead of -1.
   if (!obj)
      return -1;
   for (U32 i = 0; i < SlaveCount; ++i)
      if (mSlaveObjects[i].get() == obj)
         return static_cast<S32>(i);
   return -1;
}

void GameConnection::setSlaveObject(U32 index, GameBase* obj) {
   // An index that is too large lands in the last slot: 9 becomes 6 and replaces whatever sits
   // there. getSlaveObject returns null for such an index instead.
   if (index > SlaveCount - 1)
      index = SlaveCount - 1;
   if (mSlaveObjects[index].get() == obj)
      return;
   if (GameBase* old = mSlaveObjects[index])
      old->setControllingClient(nullptr);
   if (obj) {
      // An object driven by another object is detached from it first, so that the client becomes
      // its driver.
      if (obj->getControllingObject())
         obj->setControllingObject(nullptr);
      if (GameConnection* other = obj->getControllingClient(); other && other != this) {
         if (other->getControlObject() == obj)
            other->setControlObject(nullptr);
         else if (S32 slot = other->findSlaveSlot(obj); slot >= 0)
            other->mSlaveObjects[slot] = nullptr;
      }
      obj->setControllingClient(this);
   }
   mSlaveObjects[index] = obj;
}

// ---- console ---------------------------------------------------------------------------------------

namespace {
bool cSetSelectedObj(SimObject* object, S32, const char** argv) {
   auto* conn = static_cast<GameConnection*>(object);
   auto* shape = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   // A name that finds no shape leaves the current selection in place; DeselectObj is the way to
   // clear it.
   if (!shape)
      return false;
   conn->setSelectedObject(shape);
   return true;
}

S32 cGetSelectedObj(SimObject* object, S32, const char**) {
   ShapeBase* shape = static_cast<GameConnection*>(object)->getSelectedObject();
   return shape ? static_cast<S32>(shape->getId()) : 0;
}

bool cDeselectObj(SimObject* object, S32, const char**) {
   static_cast<GameConnection*>(object)->clearSelectedObject();
   return true;
}

// A decimal integer taken as unsigned, as the slot methods read their index.
U32 slotIndex(const char* text) {
   // A negative index wraps to a large unsigned one: "-1" becomes 4294967295, which the slot
   // methods then clamp to slot 6. Text without a leading number gives slot 0.
   return static_cast<U32>(static_cast<S32>(std::strtol(text, nullptr, 10)));
}
} // namespace

void GameConnection::consoleInit() {
   Con::addVariable("Pref::Net::LagThreshold", TypeS32, &gLagThresholdMs);
   Con::addCommand("GameConnection", "setSelectedObj", cSetSelectedObj, "conn.setSelectedObj(%obj)", 3, 3);
   Con::addCommand("GameConnection", "getSelectedObj", cGetSelectedObj, "conn.getSelectedObj()", 2, 2);
   Con::addCommand("GameConnection", "DeselectObj", cDeselectObj, "conn.DeselectObj()", 2, 2);
}

ConsoleMethod(GameConnection, setSlaveObject, bool, 4, 4, "(ShapeBase object, S32 index)") {
   // The script passes the object first and the index second, the reverse of the C++ method. An id
   // that finds no game object gives null, which empties the slot, and the result is still true.
   GameBase* obj = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   object->setSlaveObject(slotIndex(argv[3]), obj);
   return true;
}

ConsoleMethod(GameConnection, getSlaveObject, S32, 3, 3, "getSlaveObject(U32 index)") {
   // Clamped here so that the script reads index 9 from slot 6, the same slot setSlaveObject would
   // have written.
   U32 index = std::min<U32>(slotIndex(argv[2]), GameConnection::SlaveCount - 1);
   GameBase* obj = object->getSlaveObject(index);
   return obj ? static_cast<S32>(obj->getId()) : 0;
}

ConsoleMethod(GameConnection, connectLocal, bool, 2, 2, "() Connects to a server in this process.") {
   return object->connectLocal() != nullptr;
}

ConsoleMethod(GameConnection, connect, bool, 3, 3, "(address) Connects to the server at \"address:port\".") {
   return object->connect(argv[2]);
}

ConsoleMethod(GameConnection, setConnectArgs, void, 2, 2 + GameConnection::MaxConnectArgs,
              "(args...) What the server's onConnect receives after the connection.") {
   // Replaces the whole list, so a call without arguments clears it. It has to come before connect
   // or connectLocal, since the list is read when the request is written.
   std::vector<std::string> args(argv + 2, argv + argc);
   object->setConnectArgs(args);
}

ConsoleMethod(GameConnection, setJoinPassword, void, 3, 3, "(password) The password the server may ask for.") {
   object->setJoinPassword(argv[2]);
}

ConsoleMethod(GameConnection, delete, void, 2, 3, "([reason]) Ends the connection (the peer is told the reason) and deletes it.") {
   // The reason is stored and the connection ended before the object is deleted, while there is
   // still a connection to carry the reason.
   object->setDisconnectReason(argc > 2 ? argv[2] : "");
   object->disconnect(argc > 2 ? argv[2] : "");
   object->deleteObject();
}

ConsoleMethod(GameConnection, getAddress, const char*, 2, 2, "() The peer's address: \"a.b.c.d:port\", or \"local\".") {
   // The text is a temporary std::string, so it goes through Con::getReturnString and is not
   // returned as a pointer into it.
   return Con::getReturnString(object->getAddressText());
}

ConsoleMethod(GameConnection, getPing, S32, 2, 2, "() The round trip to the peer in ms.") {
   return static_cast<S32>(object->getRoundTripTime());
}

ConsoleMethod(GameConnection, setControlObject, bool, 3, 3, "(GameBase obj)") {
   GameBase* obj = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   // Unlike setSlaveObject, an id that finds nothing is refused, so a script cannot use this
   // method to leave the client without a control object.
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
   // An id that finds no NetObject gives -1 too, the same answer as an object without a ghost
   // here.
   return obj ? object->getGhostIndex(obj) : -1;
}

ConsoleMethod(GameConnection, resolveGhostID, S32, 3, 3, "(index) The client's ghost of that index, 0 if none.") {
   NetObject* obj = object->resolveGhost(dAtoi(argv[2]));
   return obj ? static_cast<S32>(obj->getId()) : 0;
}

ConsoleMethod(GameConnection, getGhostCount, S32, 2, 2, "() The ghosts this connection holds or sends.") {
   return static_cast<S32>(object->getGhostCount());
}

ConsoleMethod(GameConnection, startRecording, bool, 3, 3, "(file) Records what this client receives, to replay it with playDemo.") {
   return object->startDemoRecord(argv[2]);
}

ConsoleMethod(GameConnection, stopRecording, void, 2, 2, "() Ends the recording.") {
   object->stopDemoRecord();
}

ConsoleMethod(GameConnection, playDemo, bool, 3, 3, "(file) Plays a recording on this (unconnected) connection.") {
   return object->replayDemoRecord(argv[2]);
}

ConsoleMethod(GameConnection, isDemoPlaying, bool, 2, 2, "() True while a recording plays.") {
   return object->isPlayingDemo();
}
