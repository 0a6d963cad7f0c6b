// netBench: the game connection against ENet, and a server with 64 clients.
//
// Part 1: ordered guaranteed messages of 100 bytes at 1000 a second for --seconds over loopback
// UDP through the tests' lossy relay (5% loss each way), once with our connection (guaranteed
// ordered events) and once with ENet's reliable channel, in the same run: delivery latency p50
// and p99, and UDP payload bytes sent (both directions) per message delivered; ours / ENet's.
//
// Part 2: a server with 64 clients (each its own UDP socket, on loopback), each controlling a
// shape with 7 slave shapes, for --seconds at 32 ticks a second: the p99 of the server's tick
// (reading the clients' packets, running the objects with their moves, sending every client its
// packet) against the same world with no clients, and the bytes per client per second.
#include "T3D/gameConnection.h"
#include "T3D/gameProcess.h"
#include "T3D/staticShape.h"
#include "console/console.h"
#include "platform/platform.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netInterface.h"
#include "sim/sim.h"
#include "support/relayProcess.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both libraries carry exactly this payload, so their bytes per message can be compared. The first
// 12 bytes hold the number (4) and the send time (8); the other 88 are filler.
constexpr U32 MessageBytes = 100;

// Sender and receiver share one process and one steady clock, so a latency is a plain difference
// of two of these readings.
double nowUs() {
   return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();
}

// What one run's receiving end has seen; there is one latency entry per message taken, duplicates
// included.
struct Received {
   std::vector<double> latencyUs;
   U32 next = 0;        // the number expected next
   U32 outOfOrder = 0;  // messages that came early, late or twice
   // After a mismatch the count resumes from the number that came, so one lost message adds one to
   // outOfOrder, but a swap adds three: for 0, 1, 3, 2, 4 the 3, the 2 and the 4 each differ from
   // what was expected.
   void take(U32 number, double sentUs) {
      if (number != next)
         ++outOfOrder;
      next = number + 1;
      latencyUs.push_back(nowUs() - sentUs);
   }
};

// Where readMessage puts its results, since an event's process() has no other way to reach the
// run's local Received. It is set only while a run measures; while it is null, messages are read
// and dropped.
Received* gReceived = nullptr;

// Takes a copy because it sorts. The index is rounded down, without interpolation: for 10,000
// values and p = 0.99 it is 0.99 * 9999 = 9899.01, so element 9899. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
   if (v.empty())
      return 0;
   std::sort(v.begin(), v.end());
   size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
   return v[i];
}

// A message: its number and send time, then filler up to 100 bytes.
void fillMessage(U8* out, U32 number) {
   // The stamp is taken before the message is queued, so the latency includes waiting for a packet
   // as well as any resending.
   const double t = nowUs();
   std::memset(out, 0x5a, MessageBytes);
   std::memcpy(out, &number, sizeof(number));
   // The time sits at offset 4, which is not aligned for a double, so it is copied bytewise here
   // and in readMessage.
   std::memcpy(out + 4, &t, sizeof(t));
}

void readMessage(const U8* in) {
   U32 number;
   double t;
   std::memcpy(&number, in, sizeof(number));
   std::memcpy(&t, in + 4, sizeof(t));
   if (gReceived)
      gReceived->take(number, t);
}

} // namespace

// Carries one message over our connection. pack and unpack must move the same number of bits, 800,
// as no length is sent; process then hands the bytes to the same readMessage that the ENet run
// uses.
class BenchMessageEvent : public NetEvent {
   typedef NetEvent Parent;

public:
   U8 data[MessageBytes];
   void pack(NetConnection*, BitStream* s) override { s->writeBits(MessageBytes * 8, data); }
   void unpack(NetConnection*, BitStream* s) override { s->readBits(MessageBytes * 8, data); }
   void process(NetConnection*) override { readMessage(data); }
   DECLARE_CONOBJECT(BenchMessageEvent);
};
IMPLEMENT_CONOBJECT(BenchMessageEvent);

// A client that sees only what it drives: its control object and its slaves.
class BenchGameConnection : public GameConnection {
   typedef GameConnection Parent;

public:
   // The parent's query is not called, so nothing it would scope is added here. Empty control and
   // slave slots are skipped.
   void doScopeQuery() override {
      if (GameBase* c = getControlObject())
         objectInScope(c);
      for (U32 i = 0; i < SlaveCount; ++i)
         if (GameBase* s = getSlaveObject(i))
            objectInScope(s);
   }
   DECLARE_CONOBJECT(BenchGameConnection);
};
IMPLEMENT_CONOBJECT(BenchGameConnection);

namespace {

// ok starts false, so each early return from a run reports a failure without further work.
struct MessageResult {
   double p50 = 0, p99 = 0, bytesPerMessage = 0;
   U32 delivered = 0, outOfOrder = 0;
   bool ok = false;
};

// Keeps the polling loops from spinning. Both message runs use the same sleep, so its share of the
// latency falls on both sides alike.
void pace() {
   std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Runs both ends of our connection from this one thread: every pass posts the messages now due,
// then lets the server, the client and the connections do their work.
MessageResult runOurs(double seconds, const std::string& relayBinary) {
   MessageResult r;
   NetInterface server, client;
   if (!server.bind(0) || !client.bind(0))
      return r;
   server.setAllowConnections(true);
   // The rules must stay identical to those in runEnet, or the two results no longer compare.
   RelayProcess relay(server.getPort(), RelayRules{0.05, 0, 0, 0, 11}, relayBinary);
   if (!relay.port())
      return r;
   Con::setVariable("$pref::Net::PacketRateToServer", "1000");
   Con::setVariable("$pref::Net::PacketRateToClient", "1000");
   Con::setVariable("$pref::Net::PacketSize", "1400");
   auto* conn = new NetConnection;
   conn->registerObject();
   // The client connects to the relay's port, not the server's; that is what puts the loss on the
   // path.
   client.connect(conn, NetAddress::make(0x7f000001u, static_cast<U16>(relay.port())));
   // The handshake crosses the lossy relay too, so both ends are pumped until it succeeds or ten
   // seconds pass.
   const auto deadline = Clock::now() + std::chrono::seconds(10);
   while (!conn->isConnected() && Clock::now() < deadline) {
      server.processIncoming();
      client.processIncoming();
      NetConnection::processAll();
      pace();
   }
   if (!conn->isConnected())
      return r;
   Received received;
   gReceived = &received;
   const U32 total = static_cast<U32>(seconds * 1000);
   // Read after the handshake, so that connecting is not charged to the messages.
   const U64 sentBefore = server.getBytesSent() + client.getBytesSent();
   const auto start = Clock::now();
   U32 posted = 0;
   // Ten seconds beyond the sending time let the last messages be resent and arrive.
   const auto end = start + std::chrono::duration<double>(seconds + 10);
   while (received.latencyUs.size() < total && Clock::now() < end) {
      // At 1000 a second, elapsed milliseconds equal the messages due. A late pass catches up: at
      // 3.4 ms with one posted, numbers 1 and 2 go out together.
      const U32 due = std::min<U32>(total, static_cast<U32>(std::chrono::duration<double, std::milli>(Clock::now() - start).count()));
      for (; posted < due; ++posted) {
         auto ev = std::make_unique<BenchMessageEvent>();
         fillMessage(ev->data, posted);
         conn->postNetEvent(std::move(ev));
      }
      server.processIncoming();
      client.processIncoming();
      NetConnection::processAll();
      pace();
   }
   // Cleared before `received` goes out of scope, so that a late message cannot write through a
   // dangling pointer.
   gReceived = nullptr;
   r.delivered = static_cast<U32>(received.latencyUs.size());
   r.outOfOrder = received.outOfOrder;
   r.p50 = percentile(received.latencyUs, 0.50);
   r.p99 = percentile(received.latencyUs, 0.99);
   // Adds up what both ends sent, so acknowledgements and resends count as well. The max keeps a
   // run that delivered nothing from dividing by zero.
   r.bytesPerMessage = static_cast<double>(server.getBytesSent() + client.getBytesSent() - sentBefore) / std::max<U32>(1, r.delivered);
   // With no number out of place and the full count, every message from 0 to total - 1 arrived
   // exactly once.
   r.ok = r.delivered == total && r.outOfOrder == 0;
   std::printf("  relay: %s", relay.stop().c_str());
   conn->deleteObject();
   return r;
}

// The same procedure as runOurs with ENet's hosts in place of ours; the schedule, deadlines and
// sums must stay the same in both.
MessageResult runEnet(double seconds, const std::string& relayBinary) {
   MessageResult r;
   ENetAddress any{};
   any.host = ENET_HOST_ANY;
   any.port = 0;
   ENetHost* server = enet_host_create(&any, 4, 1, 0, 0);
   ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
   if (!server || !client)
      return r;
   ENetAddress bound{};
   // Port 0 let the system choose, so the real port is read back for the relay.
   enet_socket_get_address(server->socket, &bound);
   RelayProcess relay(bound.port, RelayRules{0.05, 0, 0, 0, 11}, relayBinary);
   ENetAddress to{};
   enet_address_set_host(&to, "127.0.0.1");
   to.port = static_cast<enet_uint16>(relay.port());
   ENetPeer* peer = enet_host_connect(client, &to, 1, 0);
   Received received;
   bool connected = false;
   // A timeout of 0 makes each call return at once, and the loops empty both event queues. These
   // calls also do ENet's acknowledging and resending, so they must run even when nothing is
   // posted.
   auto service = [&] {
      ENetEvent ev;
      while (enet_host_service(client, &ev, 0) > 0)
         if (ev.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
      while (enet_host_service(server, &ev, 0) > 0) {
         if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            if (ev.packet->dataLength == MessageBytes)
               readMessage(ev.packet->data);
            // A received packet belongs to the receiver, which has to destroy it after reading.
            enet_packet_destroy(ev.packet);
         }
      }
   };
   const auto deadline = Clock::now() + std::chrono::seconds(10);
   while (!connected && Clock::now() < deadline) {
      service();
      pace();
   }
   if (!connected)
      return r;
   gReceived = &received;
   const U32 total = static_cast<U32>(seconds * 1000);
   // The cast comes first so that the two 32-bit counters are added in 64 bits.
   const U64 sentBefore = static_cast<U64>(server->totalSentData) + client->totalSentData;
   const auto start = Clock::now();
   U32 posted = 0;
   const auto end = start + std::chrono::duration<double>(seconds + 10);
   while (received.latencyUs.size() < total && Clock::now() < end) {
      const U32 due = std::min<U32>(total, static_cast<U32>(std::chrono::duration<double, std::milli>(Clock::now() - start).count()));
      for (; posted < due; ++posted) {
         U8 data[MessageBytes];
         fillMessage(data, posted);
         // Without the no-allocate flag ENet copies the data, so the stack buffer can be reused
         // for the next message.
         enet_peer_send(peer, 0, enet_packet_create(data, MessageBytes, ENET_PACKET_FLAG_RELIABLE));
      }
      // Sends what was just queued now, before the hosts are serviced.
      enet_host_flush(client);
      service();
      pace();
   }
   gReceived = nullptr;
   r.delivered = static_cast<U32>(received.latencyUs.size());
   r.outOfOrder = received.outOfOrder;
   r.p50 = percentile(received.latencyUs, 0.50);
   r.p99 = percentile(received.latencyUs, 0.99);
   r.bytesPerMessage = static_cast<double>(static_cast<U64>(server->totalSentData) + client->totalSentData - sentBefore) /
                       std::max<U32>(1, r.delivered);
   r.ok = r.delivered == total && r.outOfOrder == 0;
   std::printf("  relay: %s", relay.stop().c_str());
   // The relay has already been stopped, so a normal disconnect would get no answer; this one does
   // not wait for it.
   enet_peer_disconnect_now(peer, 0);
   enet_host_destroy(client);
   enet_host_destroy(server);
   return r;
}

// ---- part 2 -------------------------------------------------------------------------------------------

const char* const kShape = "tshape 1\nnode root -1 0 0 0\nmaterial base\nobject Body 0\nmesh 0 0 -0.5 -0.5 0 0.5 0.5 1.8\n";

// Here ok starts true; runWorld clears it only when the clients do not all join in time.
struct TickResult {
   double p50 = 0, p99 = 0;
   double bytesPerClientSecond = 0;
   bool ok = true;
};

// Needs the BenchShapeData datablock, which main evaluates first. A shape that fails to register
// is still owned here and is deleted; registered ones are left to the caller to remove with
// deleteObject.
std::vector<StaticShape*> makeWorld(U32 count) {
   std::vector<StaticShape*> shapes;
   auto* db = dynamic_cast<GameBaseData*>(Sim::findObject("BenchShapeData"));
   for (U32 i = 0; i < count; ++i) {
      auto* s = new StaticShape;
      s->setDataBlock(db);
      if (!s->registerObject()) {
         delete s;
         continue;
      }
      shapes.push_back(s);
   }
   return shapes;
}

TickResult runWorld(U32 clients, double seconds) {
   TickResult r;
   // The world has 512 shapes whether or not there are clients, so the difference between two runs
   // is the clients' cost.
   std::vector<StaticShape*> world = makeWorld(64 * 8);
   NetInterface& server = *NetInterface::get();
   std::vector<std::unique_ptr<NetInterface>> sockets;
   std::vector<GameConnection*> conns;
   if (clients) {
      server.bind(0);
      server.setAllowConnections(true);
      Con::setVariable("$pref::Server::MaxPlayers", "200");
      Con::setVariable("$pref::Net::PacketRateToServer", "32");
      Con::setVariable("$pref::Net::PacketRateToClient", "32");
      for (U32 i = 0; i < clients; ++i) {
         sockets.push_back(std::make_unique<NetInterface>());
         sockets.back()->bind(0);
         auto* c = new BenchGameConnection;
         c->registerObject();
         sockets.back()->connect(c, NetAddress::make(0x7f000001u, server.getPort()));
         conns.push_back(c);
      }
      const auto deadline = Clock::now() + std::chrono::seconds(20);
      // A client counts as joined once its server-side connection is in the client group.
      while (Sim::getClientGroup()->size() < static_cast<S32>(clients) && Clock::now() < deadline) {
         NetInterface::processAllIncoming();
         NetConnection::processAll();
         pace();
      }
      if (Sim::getClientGroup()->size() < static_cast<S32>(clients)) {
         r.ok = false;
         return r;
      }
      // Each client drives a shape and seven slaves.
      for (S32 i = 0; i < Sim::getClientGroup()->size(); ++i) {
         auto* s = dynamic_cast<GameConnection*>(Sim::getClientGroup()->at(i));
         // These are the server's connections. Number i gets eight neighbouring shapes: for i = 2,
         // shape 16 to control and 17 to 23 as slaves.
         s->setControlObject(world[static_cast<size_t>(i) * 8]);
         for (U32 k = 0; k < 7; ++k)
            s->setSlaveObject(k, world[static_cast<size_t>(i) * 8 + 1 + k]);
      }
   }
   // Every position moves forward and presses a trigger now and then.
   for (U32 k = 0; k < 8; ++k)
      Con::setFloatVariable(("mvForwardAction" + std::to_string(k)).c_str(), 1.0f);
   std::vector<double> tickUs;
   U64 serverBytes = 0;
   // Ten seconds make 320 measured ticks; the loop adds 32 before them that are run but not
   // recorded. The p99 of 320 is element 315, the fifth slowest.
   const U32 ticks = static_cast<U32>(seconds * 32);
   auto next = Clock::now();
   for (U32 t = 0; t < ticks + 32; ++t) {
      // Goes up by one every 8 ticks, so four times a second.
      Con::setIntVariable("mvTriggerCount1", static_cast<S32>(t / 8));
      // The clients' own work is done outside the timed part, here and after it, so the figure is
      // the server's alone.
      for (GameConnection* c : conns)
         if (c->isConnected()) {
            c->collectMove();
            c->checkPacketSend();
         }
      const U64 before = server.getBytesSent() + server.getBytesReceived();
      const double t0 = nowUs();
      // The server's tick: what arrived, the objects, a packet to every client.
      server.processIncoming();
      // The order matters: packets are read before the objects run, so that they have the newest
      // moves, and the sends come last, so that they carry this tick's results.
      Sim::advanceTime(ProcessList::TickMs);
      ProcessList::getServer()->advanceTime(ProcessList::TickMs);
      for (S32 i = 0; i < Sim::getClientGroup()->size(); ++i)
         if (auto* s = dynamic_cast<NetConnection*>(Sim::getClientGroup()->at(i)))
            s->checkPacketSend();
      const double t1 = nowUs();
      if (t >= 32) {   // the first second settles the ghosts
         tickUs.push_back(t1 - t0);
         serverBytes += server.getBytesSent() + server.getBytesReceived() - before;
      }
      for (auto& sock : sockets)
         sock->processIncoming();
      // The deadline advances by a fixed step instead of sleeping a fixed time, so the work done
      // in a tick does not stretch the schedule.
      next += std::chrono::milliseconds(ProcessList::TickMs);
      std::this_thread::sleep_until(next);
   }
   r.p50 = percentile(tickUs, 0.50);
   r.p99 = percentile(tickUs, 0.99);
   if (clients)
      r.bytesPerClientSecond = static_cast<double>(serverBytes) / clients / seconds;
   // Clients go first, while their sockets still exist, then the server gets time to notice, and
   // only then are the shapes removed.
   for (GameConnection* c : conns)
      c->deleteObject();
   for (int i = 0; i < 40; ++i) {   // the server hears the disconnects
      server.processIncoming();
      Sim::advanceTime(1);
   }
   for (StaticShape* s : world)
      s->deleteObject();
   server.close();
   return r;
}

} // namespace

int main(int argc, char** argv) {
   double seconds = 10;
   U32 clients = 64;
   std::string relay = TAMBERLOCK_UDP_RELAY;
   // Options come in pairs; an unknown pair or a last option without a value is ignored.
   for (int i = 1; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--seconds"))
         seconds = std::atof(argv[i + 1]);
      else if (!std::strcmp(argv[i], "--clients"))
         clients = static_cast<U32>(std::atoi(argv[i + 1]));
   }
   // Keeps the engine's console output out of the printed tables.
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
   MoveManager::init();
   if (enet_initialize() != 0) {
      std::printf("netBench: ENet did not start\n");
      return 1;
   }
   // Cleared by lost or misordered messages or by clients that did not join. Missing a goal does
   // not change the exit code.
   bool ok = true;

   std::printf("Guaranteed ordered messages: %u bytes, 1000 a second for %.0f s, 5%% loss each way\n", MessageBytes, seconds);
   MessageResult ours = runOurs(seconds, relay);
   MessageResult enet = runEnet(seconds, relay);
   std::printf("  %-6s %8s %8s %14s %10s\n", "", "p50 ms", "p99 ms", "bytes/message", "delivered");
   std::printf("  %-6s %8.2f %8.2f %14.1f %10u%s\n", "ours", ours.p50 / 1000, ours.p99 / 1000, ours.bytesPerMessage, ours.delivered,
               ours.ok ? "" : " (lost or out of order!)");
   std::printf("  %-6s %8.2f %8.2f %14.1f %10u%s\n", "ENet", enet.p50 / 1000, enet.p99 / 1000, enet.bytesPerMessage, enet.delivered,
               enet.ok ? "" : " (lost or out of order!)");
   // A failed ENet run leaves zeros, which cannot be divided by.
   if (enet.p50 > 0 && enet.p99 > 0 && enet.bytesPerMessage > 0)
      std::printf("  ours/ENet: p50 %.2fx, p99 %.2fx, bytes %.2fx (goal: at most 1.2x each)\n", ours.p50 / enet.p50,
                  ours.p99 / enet.p99, ours.bytesPerMessage / enet.bytesPerMessage);
   ok = ok && ours.ok && enet.ok;

   // Part 2.
   const std::string dir = "/tmp/netBenchShape";
   std::system(("mkdir -p " + dir).c_str());
   // The shape file has to be on disk before the datablock that names it is evaluated.
   std::ofstream(dir + "/body.tshape") << kShape;
   Con::evaluate(("datablock StaticShapeData(BenchShapeData) { shapeFile = \"" + dir + "/body.tshape\"; };").c_str());
   std::printf("\nA server with %u clients, each driving a shape and 7 slaves, %.0f s at 32 ticks a second\n", clients, seconds);
   TickResult alone = runWorld(0, seconds);
   TickResult busy = runWorld(clients, seconds);
   std::printf("  server tick, no clients:  p50 %.1f us, p99 %.1f us\n", alone.p50, alone.p99);
   // The last figure spreads the extra p99 over the clients: 1000 us against 360 us with 64
   // clients is 10 us each.
   std::printf("  server tick, %u clients:  p50 %.1f us, p99 %.1f us (%.1f us a client)\n", clients, busy.p50, busy.p99,
               (busy.p99 - alone.p99) / std::max<U32>(clients, 1));
   std::printf("  bytes per client per second (both ways): %.0f\n", busy.bytesPerClientSecond);
   if (alone.p99 > 0)
      std::printf("  tick p99 with clients / without: %.2fx (goal: at most 1.5x)\n", busy.p99 / alone.p99);
   ok = ok && busy.ok;

   enet_deinitialize();
   Sim::shutdown();
   Con::shutdown();
   return ok ? 0 : 1;
}
