// Game connections over real UDP sockets: the handshake, its refusals, disconnects and time-outs,
// forged datagrams; and, through the tests' lossy relay process (10% loss, 5% duplicates, 100 ms
// of jitter), remote commands exactly once and in order, ghosts that end up as the server's
// objects, and moves of all eight queues reaching the server's objects in order. Both ends live
// in this process, each with a UDP socket of its own.
#include "shapeTestSupport.h"

#include "T3D/gameBase.h"
#include "console/console.h"
#include "platform/platform.h"
#include "sim/netInterface.h"
#include "sim/sim.h"
#include "support/relayProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <random>


// A client whose game is another: its request carries another game string.
class OtherGameConnection : public GameConnection {
   typedef GameConnection Parent;

public:
   // Calls NetConnection's version and passes over GameConnection's, so the string below stands
   // where the usual game string would and the server sees a well-formed request for another game.
   void writeConnectRequest(BitStream* s) override {
      NetConnection::writeConnectRequest(s);
      s->writeString("Tamberlock2");
      for (int i = 0; i < 4; ++i)
         s->writeU32(i == 3 ? 0 : 12);
   }
   DECLARE_CONOBJECT(OtherGameConnection);
};
// Registers the class by name, which is how newClient creates it.
IMPLEMENT_CONOBJECT(OtherGameConnection);

namespace {

// A plain UDP socket of the test's, for datagrams no client of ours would send.
class RawSocket {
public:
   // Binding to port 0 on the loopback address lets the system choose a free port, so each
   // RawSocket is a peer with an address of its own.
   RawSocket() {
      mFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
   }
   ~RawSocket() { close(mFd); }
   // The port is given in host order, and the datagram goes to this machine only.
   void sendTo(U16 port, const std::vector<U8>& bytes) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
   }
   // A datagram, if one is waiting.
   std::optional<std::vector<U8>> receive() {
      pollfd p{mFd, POLLIN, 0};
      // A zero timeout makes this a look and not a wait, so the caller can run frames between
      // tries.
      if (poll(&p, 1, 0) <= 0)
         return std::nullopt;
      // Large enough for the biggest UDP datagram, so nothing is cut off; it then shrinks to the
      // size received. An empty datagram comes back as an empty vector, not as nullopt.
      std::vector<U8> buf(65536);
      ssize_t n = recv(mFd, buf.data(), buf.size(), 0);
      if (n < 0)
         return std::nullopt;
      buf.resize(static_cast<size_t>(n));
      return buf;
   }

private:
   int mFd = -1;
};

// Takes whole bytes, so unused bits of the last one go out too.
std::vector<U8> bytesOf(const BitStream& s) {
   return std::vector<U8>(s.getBuffer(), s.getBuffer() + s.getBytePosition());
}

class GameConnectionNetTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      MoveManager::init();
      dir = makeTempDir();
      writeFile(dir + "/ship.tshape", kShipShape);
      // Each callback leaves its outcome in a global, and the tests run frames until that global
      // changes. The client's and the server's end have different callbacks: onConnectionDropped
      // and onConnectionTimedOut report to the client, onDrop to the server.
      run("datablock StaticShapeData(ShipData) { shapeFile = \"" + dir + "/ship.tshape\"; };"
          "datablock GameBaseData(RecorderData) {};"
          "$pref::Net::TimeoutMs = 3000;"
          "function GameConnection::onConnect(%this, %a, %b) { $server = %this; $connectArgs = %a @ \"/\" @ %b; }"
          "function GameConnection::onConnectionAccepted(%this) { $accepted = $accepted + 1; }"
          "function GameConnection::onConnectRequestRejected(%this, %r) { $rejected = %r; }"
          "function GameConnection::onConnectRequestTimedOut(%this) { $requestTimedOut = 1; }"
          "function GameConnection::onConnectionTimedOut(%this) { $timedOut = 1; }"
          "function GameConnection::onConnectionDropped(%this, %r) { $dropped = %r; }"
          "function GameConnection::onDrop(%this, %r) { $serverDrop = %r; }");
      // Port 0 lets the system pick a free port, so runs side by side do not collide; the number
      // chosen is read back below for the clients.
      ASSERT_TRUE(NetInterface::get()->bind(0));
      NetInterface::get()->setAllowConnections(true);
      serverPort = NetInterface::get()->getPort();
      ASSERT_TRUE(clientSide.bind(0));
      // Taken last, so the first frame does not count the time spent on setting up.
      mLast = Platform::getRealMilliseconds();
   }
   void TearDown() override {
      // The base fixture is taken down while both sockets are still open; they close after it.
      EngineTest::TearDown();
      clientSide.close();
      NetInterface::get()->close();
      Con::init();
      Con::shutdown();
   }
   // One frame of both sides, as the main loop runs it.
   void frame() {
      // Arrived packets are handled first, then time and ticks advance, and packets go out last,
      // so what this frame's ticks changed can leave in the same frame.
      NetInterface::processAllIncoming();
      const U32 now = Platform::getRealMilliseconds();
      // Unsigned subtraction gives the right step even when the millisecond clock wraps round to
      // 0. The step is real elapsed time, so a frame may hold no tick or several.
      const U32 dt = now - mLast;
      mLast = now;
      Sim::advanceTime(dt);
      ProcessList::getServer()->advanceTime(dt);
      ProcessList::getClient()->advanceTime(dt);
      NetConnection::processAll();
   }
   // Runs a frame before each look at the condition, so even a condition that already holds costs
   // one frame. The result must be checked, as running out of time gives false.
   bool frameUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
      return waitFor([&] {
         frame();
         return cond();
      }, timeout);
   }
   // `cls` must name a registered class derived from GameConnection. The caller gets an object
   // that is registered but not yet connected.
   GameConnection* newClient(const char* cls = "GameConnection") {
      auto* c = dynamic_cast<GameConnection*>(AbstractClassRep::create(cls));
      EXPECT_NE(c, nullptr);
      EXPECT_TRUE(c->registerObject());
      return c;
   }
   // A client connected (through `port`, the server's unless a relay's is given).
   GameConnection* connectClient(U16 port = 0) {
      GameConnection* c = newClient();
      // Compared with the count from before, since a test may connect several clients in turn and
      // an old acceptance must not count for the new one.
      const int before = Con::getIntVariable("$accepted");
      // 0x7f000001 is 127.0.0.1.
      EXPECT_TRUE(clientSide.connect(c, NetAddress::make(0x7f000001u, port ? port : serverPort)));
      EXPECT_TRUE(frameUntil([&] { return Con::getIntVariable("$accepted") > before; }));
      return c;
   }
   // The end made by the latest onConnect, or null once that connection is gone. An earlier
   // client's end has to be fetched before another client connects.
   GameConnection* serverEnd() { return dynamic_cast<GameConnection*>(Sim::findObject(Con::getVariable("$server"))); }

   std::string dir;
   U16 serverPort = 0;
   U32 mLast = 0;
   NetInterface clientSide;   // the clients' socket (the game's is the server's)
};

TEST_F(GameConnectionNetTest, aClientConnectsWithItsArgumentsAndBothEndsKnowEachOther) {
   GameConnection* c = newClient();
   // Set before connect, because the arguments travel in the connect request.
   run("$c = " + std::string(c->getIdString()) + "; $c.setConnectArgs(\"Ann\", \"pilot\");");
   EXPECT_TRUE(clientSide.connect(c, NetAddress::make(0x7f000001u, serverPort)));
   ASSERT_TRUE(frameUntil([] { return Con::getIntVariable("$accepted") == 1; }));
   GameConnection* s = serverEnd();
   ASSERT_NE(s, nullptr);
   EXPECT_STREQ(Con::getVariable("$connectArgs"), "Ann/pilot");
   EXPECT_TRUE(c->isConnectionToServer());
   EXPECT_FALSE(s->isConnectionToServer());
   EXPECT_EQ(Sim::getClientGroup()->size(), 1);
   EXPECT_EQ(runText("echo($c.getAddress());"), "127.0.0.1:" + std::to_string(serverPort));
   // Only the start is compared, as the system chose the client's port.
   EXPECT_EQ(s->getAddressText().rfind("127.0.0.1:", 0), 0u);
   // The ping is measured once packets have gone both ways.
   ASSERT_TRUE(frameUntil([&] { return c->getPacketsReceived() > 3 && s->getPacketsReceived() > 3; }));
   // A loose bound for two ends on one machine; it only catches a figure that makes no sense.
   EXPECT_LT(c->getRoundTripTime(), 1000u);
}

TEST_F(GameConnectionNetTest, refusalsReachTheClientsCallback) {
   struct Case {
      const char* name;
      const char* setup;
      const char* cls;
      const char* reason;
   };
   const Case cases[] = {
      {"another game", "", "OtherGameConnection", "CHR_GAME"},
      {"wrong password", "$Pref::Server::Password = \"tulip\";", "GameConnection", "CHR_PASSWORD"},
   };
   for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      // The reset comes first in the script, so a password set by the case's own setup wins and
      // the one before leaves nothing behind.
      run(std::string("$rejected = \"\"; $Pref::Server::Password = \"\";") + k.setup);
      GameConnection* c = newClient(k.cls);
      // The id is kept because the pointer dangles once the refused connection is deleted; a
      // lookup by id then simply finds nothing.
      SimObjectId id = c->getId();
      ASSERT_TRUE(clientSide.connect(c, NetAddress::make(0x7f000001u, serverPort)));
      // $rejected was emptied above, so any text in it is the answer to this request.
      ASSERT_TRUE(frameUntil([] { return *Con::getVariable("$rejected") != 0; }));
      EXPECT_STREQ(Con::getVariable("$rejected"), k.reason);
      // The refused connection goes; the server made none.
      EXPECT_TRUE(frameUntil([&] { return Sim::findObject(id) == nullptr; }));
      EXPECT_EQ(NetInterface::get()->getConnectionCount(), 0u);
   }
   run("$Pref::Server::Password = \"\";");

   // A full server says so; one that allows no connections does not answer at all.
   run("$pref::Server::MaxPlayers = 1; $rejected = \"\";");
   connectClient();
   GameConnection* second = newClient();
   // A socket of its own gives the second client another address, so the server cannot take it for
   // the first.
   NetInterface another;   // a second client program
   ASSERT_TRUE(another.bind(0));
   ASSERT_TRUE(another.connect(second, NetAddress::make(0x7f000001u, serverPort)));
   ASSERT_TRUE(frameUntil([] { return *Con::getVariable("$rejected") != 0; }));
   EXPECT_STREQ(Con::getVariable("$rejected"), "CR_SERVERFULL");
   // Lifting the player limit leaves the ban on connections as the only reason for silence, and
   // the short time-out keeps the wait for no answer brief.
   run("$pref::Server::MaxPlayers = \"\"; $pref::Net::TimeoutMs = 600;");
   NetInterface::get()->setAllowConnections(false);
   GameConnection* late = newClient();
   NetInterface third;
   ASSERT_TRUE(third.bind(0));
   ASSERT_TRUE(third.connect(late, NetAddress::make(0x7f000001u, serverPort)));
   // With no answer coming, only the client's own time-out can end the request.
   ASSERT_TRUE(frameUntil([] { return Con::getIntVariable("$requestTimedOut") == 1; }, std::chrono::seconds(5)));
}

TEST_F(GameConnectionNetTest, disconnectReasonsReachTheOtherEnd) {
   GameConnection* c = connectClient();
   // Taken while the connection exists; after the drop only the id can be used.
   SimObjectId serverId = serverEnd()->getId();
   // Deleted from the client's side, so the reason has to cross the network and arrive in the
   // server's onDrop.
   run("$c = " + std::string(c->getIdString()) + "; $c.delete(\"going home\");");
   ASSERT_TRUE(frameUntil([] { return *Con::getVariable("$serverDrop") != 0; }));
   EXPECT_STREQ(Con::getVariable("$serverDrop"), "going home");
   EXPECT_TRUE(frameUntil([&] { return Sim::findObject(serverId) == nullptr; }));

   c = connectClient();
   const SimObjectId clientId = c->getId();
   // Now the other way: $server names the new connection's server end, and the reason arrives in
   // the client's onConnectionDropped.
   run("$server.delete(\"the table closes\");");
   ASSERT_TRUE(frameUntil([] { return *Con::getVariable("$dropped") != 0; }));
   EXPECT_STREQ(Con::getVariable("$dropped"), "the table closes");
   EXPECT_TRUE(frameUntil([&] { return Sim::findObject(clientId) == nullptr; }));
}

TEST_F(GameConnectionNetTest, bothEndsTimeOutWhenNothingGetsThrough) {
   // Shortened before the connection is made, so the test waits under a second for the silence to
   // count.
   run("$pref::Net::TimeoutMs = 800;");
   std::optional<RelayProcess> relay(std::in_place, serverPort, RelayRules{}, TAMBERLOCK_UDP_RELAY);
   ASSERT_NE(relay->port(), 0u);
   connectClient(static_cast<U16>(relay->port()));
   relay->stop();   // the network between them goes away
   // Neither end can tell the other anything now, so each has to notice the silence by itself; the
   // test waits for both.
   ASSERT_TRUE(frameUntil([] { return Con::getIntVariable("$timedOut") == 1 && *Con::getVariable("$serverDrop") != 0; },
                          std::chrono::seconds(10)));
   EXPECT_STREQ(Con::getVariable("$serverDrop"), "timed out");
}

TEST_F(GameConnectionNetTest, forgedDatagramsGetNothingAndTheServerKeepsServing) {
   GameConnection* c = connectClient();
   GameConnection* s = serverEnd();
   ASSERT_NE(s, nullptr);
   RawSocket a, b;

   // A challenge answered to one address, and its request sent from another: no answer.
   BitStream challenge;
   challenge.writeU8(NetInterface::ChallengeRequest);
   // A number of the sender's choice, which the answer must repeat so that it can be matched to
   // its question.
   challenge.writeU32(77);
   a.sendTo(serverPort, bytesOf(challenge));
   std::optional<std::vector<U8>> response;
   ASSERT_TRUE(frameUntil([&] { return (response = a.receive()).has_value(); }));
   BitStream in(response->data(), static_cast<U32>(response->size() * 8));
   ASSERT_EQ(in.readU8(), NetInterface::ChallengeResponse);
   ASSERT_EQ(in.readU32(), 77u);
   // The cookie was handed to a's address, and the server has to refuse it from another one. The
   // request below is the same, byte for byte, whichever socket sends it.
   const U32 cookie = in.readU32();
   BitStream request;
   request.writeU8(NetInterface::ConnectRequest);
   request.writeU32(77);
   request.writeU32(cookie);
   request.writeString("GameConnection");
   // Never registered or connected; it only writes the body of the request as a real client would.
   GameConnection form;
   form.writeConnectRequest(&request);
   // Read before sending, so a rise shows that the server got the datagram and turned it away,
   // which mere silence would not.
   const U32 ignored = NetInterface::get()->getDatagramsIgnored();
   b.sendTo(serverPort, bytesOf(request));
   ASSERT_TRUE(frameUntil([&] { return NetInterface::get()->getDatagramsIgnored() > ignored; }));
   // More frames give a mistaken answer time to arrive before the test claims there is none.
   for (int i = 0; i < 20; ++i)
      frame();
   EXPECT_FALSE(b.receive().has_value());
   EXPECT_EQ(NetInterface::get()->getConnectionCount(), 1u);   // the real client's only

   // Random bytes of every leading type, and packets from an address with no connection.
   std::mt19937 rng(5u);
   for (int i = 0; i < 2000; ++i) {
      // Between 1 and 80 bytes, from a fixed seed, so every run sends the same junk. A length of
      // at least 1 is needed for the write to junk[0].
      std::vector<U8> junk(1 + rng() % 80);
      for (U8& x : junk)
         x = static_cast<U8>(rng());
      // The first byte goes through 0 to 23 in turn, about 83 datagrams for each value.
      junk[0] = static_cast<U8>(i % 24);
      b.sendTo(serverPort, junk);
   }
   for (int i = 0; i < 40; ++i)
      frame();
   EXPECT_TRUE(c->isConnected());
   EXPECT_TRUE(s->isConnected());

   // The request from the right address is accepted; then that peer's nonsense drops it alone.
   LogCapture log;
   // The same bytes that were ignored from b are taken from a, which shows that the address alone
   // decided.
   a.sendTo(serverPort, bytesOf(request));
   ASSERT_TRUE(frameUntil([] { return Sim::getClientGroup()->size() == 2; }));
   BitStream bad;
   bad.writeU8(NetConnection::DataPacket);
   bad.writeInt(1, 16);
   bad.writeInt(0, 16);
   bad.writeU32(0);
   bad.writeU32(0);          // moves from 0
   bad.writeInt(31, 5);      // 31 moves: more than a client may send
   a.sendTo(serverPort, bytesOf(bad));
   // Back from 2 to 1: only the connection that sent the bad packet is dropped.
   ASSERT_TRUE(frameUntil([] { return Sim::getClientGroup()->size() == 1; }));
   EXPECT_TRUE(log.contains("NetConnection: bad packet: more moves in a packet than a client may send")) << log.text();
   EXPECT_TRUE(c->isConnected());
   // The real client is still served.
   run("ShipData.getId();");
   auto* ship = new StaticShape;
   ship->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("ShipData")));
   ASSERT_TRUE(ship->registerObject());
   // A new object still reaches the first client as a ghost, so its connection works and is not
   // merely listed.
   EXPECT_TRUE(frameUntil([&] { return c->getGhostCount() == 1; }));
}

// ---- through the lossy relay ---------------------------------------------------------------------------

class LossyNetTest : public GameConnectionNetTest {
protected:
   void SetUp() override {
      GameConnectionNetTest::SetUp();
      // The loss, duplicates and jitter are those named at the top; the last number differs from
      // zero by choice of the test and stays the same in every run.
      relay.emplace(serverPort, RelayRules{0.10, 0.05, 100, 0, 7}, TAMBERLOCK_UDP_RELAY);
      ASSERT_NE(relay->port(), 0u);
      // The handshake goes through the relay as well, so it too has to survive lost and repeated
      // datagrams.
      client = connectClient(static_cast<U16>(relay->port()));
      server = serverEnd();
      ASSERT_NE(server, nullptr);
   }
   void TearDown() override {
      // The relay stops before the sockets behind it close. A test that has called stopRelay comes
      // through here again.
      if (relay)
         relay->stop();
      relay.reset();
      GameConnectionNetTest::TearDown();
   }
   // The relay's count of datagrams it dropped, once it stopped.
   unsigned stopRelay() {
      std::string counts = relay->stop();
      std::printf("%s", counts.c_str());
      // The number wanted follows " received, ", which is 11 characters long: from "900 received,
      // 92" it reads 92. If the text is missing the result is 0, which fails the callers' check.
      size_t at = counts.find(" received, ");
      return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(counts.substr(at + 11)));
   }
   // Optional because the relay needs the server's port, known only once SetUp has bound it.
   std::optional<RelayProcess> relay;
   GameConnection* client = nullptr;
   GameConnection* server = nullptr;
};

TEST_F(LossyNetTest, remoteCommandsArriveExactlyOnceAndInOrderBothWays) {
   // Each handler appends its number and text to one string, so a command that is lost, repeated
   // or out of turn leaves a visible difference.
   run("function serverCmdCount(%client, %n, %tag) { $toServer = $toServer @ %n @ detag(%tag) @ \" \"; }"
       "function clientCmdCount(%n, %text) { $toClient = $toClient @ %n @ %text @ \" \"; }");
   std::string expectServer, expectClient;
   const char* tags[] = {"a", "b", "c"};
   // Three tags taken in turn for 300 commands, so each tag is sent again and again after its
   // first use and must still be resolved to the right text.
   for (int i = 0; i < 300; ++i) {
      run("commandToServer('Count', " + std::to_string(i) + ", '" + tags[i % 3] + "');");
      run("commandToClient($server, 'Count', " + std::to_string(i) + ", \"x\");");
      expectServer += std::to_string(i) + tags[i % 3] + " ";
      expectClient += std::to_string(i) + "x ";
      // A packet or two of commands a frame, for a second or so.
      frame();
      // The condition never holds, so this is just a pause of about three milliseconds.
      waitFor([] { return false; }, std::chrono::milliseconds(3));
   }
   // Waits for the length and not for the right text, so that wrong contents are shown by the
   // comparison below and not hidden in a time-out. A repeated command makes the string too long
   // and fails there.
   ASSERT_TRUE(frameUntil([&] {
      return std::string(Con::getVariable("$toServer")).size() >= expectServer.size() &&
             std::string(Con::getVariable("$toClient")).size() >= expectClient.size();
   }, std::chrono::seconds(30)));
   EXPECT_EQ(Con::getVariable("$toServer"), expectServer);
   EXPECT_EQ(Con::getVariable("$toClient"), expectClient);
   // Proof that the relay really dropped datagrams; without losses the test would say little.
   EXPECT_GT(stopRelay(), 10u);   // what it lost, the commands survived
}

TEST_F(LossyNetTest, theClientsGhostsEndUpAsTheServersObjects) {
   std::vector<StaticShape*> shapes;
   for (int i = 0; i < 30; ++i) {
      run("new StaticShape(S" + std::to_string(i) + ") { dataBlock = ShipData; };");
      shapes.push_back(dynamic_cast<StaticShape*>(Sim::findObject(("S" + std::to_string(i)).c_str())));
      ASSERT_NE(shapes.back(), nullptr);
   }
   std::mt19937 rng(3u);
   const auto start = std::chrono::steady_clock::now();
   // Changes go on for three seconds of real time, so many updates for the same object are under
   // way at once and some are lost or overtaken.
   while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
      StaticShape* s = shapes[rng() % shapes.size()];
      const std::string n = s->getName();
      // The maximum is raised first, as the health drawn may be anything up to 999.
      run(n + ".setMaxHealth(1000); " + n + ".setHealth(" + std::to_string(rng() % 1000) + "); " + n +
          ".setShapeName(\"n" + std::to_string(rng() % 50) + "\");");
      frame();
   }
   auto matches = [&] {
      // Equal counts rule out extra ghosts; the loop then shows that each server object has its
      // own. Ghosts are paired through the server's ghost index, not through names.
      if (client->getGhostCount() != shapes.size())
         return false;
      for (StaticShape* s : shapes) {
         auto* g = dynamic_cast<StaticShape*>(client->resolveGhost(server->getGhostIndex(s)));
         if (!g || g->health != s->health || std::string(g->getShapeName()) != s->getShapeName())
            return false;
      }
      return true;
   };
   // Only the final state has to agree: values that were replaced on the way need never have
   // reached the client.
   ASSERT_TRUE(frameUntil(matches, std::chrono::seconds(20)));
}

TEST_F(LossyNetTest, movesOfAllEightQueuesReachTheServersObjectsInOrder) {
   std::vector<MoveRecorder*> recorders;
   for (int i = 0; i < 8; ++i) {
      auto* r = new MoveRecorder;
      r->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("RecorderData")));
      ASSERT_TRUE(r->registerObject());
      recorders.push_back(r);
   }
   // The control object takes queue 0 and slave k - 1 takes queue k, so the last recorder, 7, is
   // slave 6.
   server->setControlObject(recorders[0]);
   for (U32 k = 1; k < 8; ++k)
      server->setSlaveObject(k - 1, recorders[k]);
   // The client knows its objects once their ghosts arrived.
   ASSERT_TRUE(frameUntil([&] {
      return client->getControlObject() && client->getSlaveObject(6) && client->getSlaveObject(0);
   }));
   // Each position's move says its queue (pitch) and its number (yaw), in 16-bit steps.
   constexpr double Step = 6.283185307179586 / 65536.0;
   // The number the next move will get: with a first index of 40 and 3 moves queued it is 43. It
   // goes on rising when acknowledged moves leave the queue, because the first index moves up as
   // the length falls.
   auto nextMove = [&] { return client->getMoveList().getFirstMoveIndex() + client->getMoveList().getQueueLength(0); };
   const U32 first = nextMove();
   const auto start = std::chrono::steady_clock::now();
   while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
      const U32 next = nextMove();
      for (U32 k = 0; k < 8; ++k) {
         // Numbering starts at 1 so that yaw 0 can mean a move from outside the loop. While a
         // frame makes no move `next` stays the same, and the same values are simply set again.
         Con::setFloatVariable(("mvYaw" + std::to_string(k)).c_str(), static_cast<F32>((1 + next - first) * Step));
         Con::setFloatVariable(("mvPitch" + std::to_string(k)).c_str(), static_cast<F32>(k * Step));
      }
      frame();
   }
   const U32 made = nextMove() - first;
   // Back to 0 before any further frame, so that later moves are not taken for numbered ones.
   for (U32 k = 0; k < 8; ++k) {
      Con::setFloatVariable(("mvYaw" + std::to_string(k)).c_str(), 0);
      Con::setFloatVariable(("mvPitch" + std::to_string(k)).c_str(), 0);
   }
   // Guards against a loop that made hardly any moves, which would leave the checks below with
   // almost nothing to compare.
   ASSERT_GT(made, 60u);
   // Every move made in the loop (numbered from 1 in its yaw) reaches its object, once and in
   // order; the ones made before and after carry yaw 0.
   auto numbered = [](const std::vector<Move>& moves) {
      std::vector<U32> n;
      for (const Move& m : moves)
         if (m.pyaw)
            n.push_back(m.pyaw);
      return n;
   };
   // At least `made` is enough to stop waiting; the exact size is asserted below, where a move
   // applied twice shows up as one too many.
   ASSERT_TRUE(frameUntil([&] {
      for (MoveRecorder* r : recorders)
         if (numbered(r->moves).size() < made)
            return false;
      return true;
   }, std::chrono::seconds(20)));
   for (U32 k = 0; k < 8; ++k) {
      SCOPED_TRACE("queue " + std::to_string(k));
      const std::vector<U32> got = numbered(recorders[k]->moves);
      ASSERT_EQ(got.size(), made);
      // The numbers must run 1, 2, 3 and so on, so a gap, a repeat or a swap fails at its first
      // position.
      for (U32 i = 0; i < made; ++i)
         ASSERT_EQ(got[i], i + 1) << "move " << i;
      for (const Move& m : recorders[k]->moves) {
         if (m.pyaw) {
            // The pitch carries the queue's number, so a move that reached the wrong object is
            // caught even when its yaw fits the order.
            ASSERT_EQ(m.ppitch, k);
         }
      }
   }
   EXPECT_GT(stopRelay(), 10u);
}

} // namespace
