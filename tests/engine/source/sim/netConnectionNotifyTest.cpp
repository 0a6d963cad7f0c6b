// Delivery notices: two connections joined by a transport of the test's that loses, duplicates,
// reorders and delays packets as told. Whatever it does, the client's ghosts end up as the
// server's objects, datablocks arrive before the ghosts that need them, string texts are known,
// and guaranteed ordered events arrive once each and in order.
#include "netTestClasses.h"
#include "platform/platform.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netObject.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "support/engineTestSupport.h"
#include "support/netTestSupport.h"

#include <deque>
#include <functional>
#include <random>

// Where the events' numbers are logged as they arrive.
static std::vector<S32>* gArrivals = nullptr;

class SequenceEvent : public NetEvent {
   typedef NetEvent Parent;

public:
   S32 number = 0;
   void pack(NetConnection*, BitStream* s) override { s->writeS32(number); }
   void unpack(NetConnection*, BitStream* s) override { number = s->readS32(); }
   void process(NetConnection*) override {
      if (gArrivals)
         gArrivals->push_back(number);
   }
   DECLARE_CONOBJECT(SequenceEvent);
};

IMPLEMENT_CONOBJECT(SequenceEvent);

namespace {

// Packets in flight between two connections; `step` delivers those due.
class Wire {
public:
   struct Rules {
      double loss = 0, duplicate = 0;
      U32 maxDelaySteps = 0;   // each packet waits 0..max steps (so they reorder)
   };
   class End : public NetTransport {
   public:
      End(Wire* w, int dir) : mWire(w), mDir(dir) {}
      bool sendPacket(const std::vector<U8>& data, U32 bits) override {
         mWire->queue(mDir, data, bits);
         return true;
      }
      Wire* mWire;
      int mDir;
   };
   Wire(NetConnection* server, NetConnection* client, U32 seed) : mRng(seed) {
      mEnds[0] = client;   // direction 0 goes to the client
      mEnds[1] = server;
   }
   void queue(int dir, const std::vector<U8>& data, U32 bits) {
      // A rule for this one packet, else the random ones.
      if (mDropNext[dir] > 0) {
         --mDropNext[dir];
         ++dropped;
         return;
      }
      std::uniform_real_distribution<double> u(0, 1);
      if (u(mRng) < rules.loss) {
         ++dropped;
         return;
      }
      const int copies = u(mRng) < rules.duplicate ? 2 : 1;
      for (int c = 0; c < copies; ++c) {
         U32 delay = rules.maxDelaySteps ? mRng() % (rules.maxDelaySteps + 1) : 0;
         mInFlight.push_back({mStep + delay, dir, data, bits});
      }
   }
   // Drops the next `n` packets sent towards the client (dir 0) or the server (dir 1).
   void dropNext(int dir, int n) { mDropNext[dir] += n; }
   void step() {
      ++mStep;
      std::vector<Flight> due;
      for (auto it = mInFlight.begin(); it != mInFlight.end();)
         if (it->at <= mStep) {
            due.push_back(std::move(*it));
            it = mInFlight.erase(it);
         } else {
            ++it;
         }
      for (Flight& f : due)
         mEnds[f.dir]->receivePacket(f.data, f.bits);
   }
   bool idle() const { return mInFlight.empty(); }
   Rules rules;
   int dropped = 0;

private:
   struct Flight {
      U32 at;
      int dir;
      std::vector<U8> data;
      U32 bits;
   };
   std::mt19937 mRng;
   NetConnection* mEnds[2];
   std::deque<Flight> mInFlight;
   U32 mStep = 0;
   int mDropNext[2] = {0, 0};
};

class NotifyTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      server = new NetConnection;
      client = new NetConnection;
      ASSERT_TRUE(server->registerObject());
      ASSERT_TRUE(client->registerObject());
      wire = std::make_unique<Wire>(server, client, 1234u);
      client->setIsConnectionToServer(true);
      server->setTransport(std::make_unique<Wire::End>(wire.get(), 0));
      client->setTransport(std::make_unique<Wire::End>(wire.get(), 1));
      server->activateGhosting();
      gArrivals = &arrivals;
      Platform::installTestClock(1000);
   }
   void TearDown() override {
      Platform::removeTestClock();
      gArrivals = nullptr;
      client->deleteObject();
      server->deleteObject();
      wire.reset();
      EngineTest::TearDown();
   }
   // One round of 20 ms: both ends send, then what is due arrives.
   void round() {
      Platform::advanceTestClock(20);
      server->checkPacketSend();
      client->checkPacketSend();
      wire->step();
   }
   void rounds(int n) {
      for (int i = 0; i < n; ++i)
         round();
   }
   NetTestObject* make(S32 value) {
      auto* o = new NetTestObject;
      o->pos = value;
      EXPECT_TRUE(o->registerObject());
      return o;
   }
   NetTestObject* ghostOf(NetObject* o) {
      return dynamic_cast<NetTestObject*>(client->resolveGhost(server->getGhostIndex(o)));
   }

   NetConnection* server = nullptr;
   NetConnection* client = nullptr;
   std::unique_ptr<Wire> wire;
   std::vector<S32> arrivals;
};

TEST_F(NotifyTest, aLostUpdateIsSentAgainAndAnArrivedOneIsNot) {
   NetTestObject* a = make(1);
   rounds(3);
   ASSERT_NE(ghostOf(a), nullptr);
   ASSERT_EQ(ghostOf(a)->pos, 1);

   a->pos = 2;
   a->setMaskBits(NetTestObject::PosMask);
   wire->dropNext(0, 1);
   round();
   EXPECT_EQ(ghostOf(a)->pos, 1);   // that packet was lost
   const U32 packed = server->getUpdatesPacked();
   // The answer to the server's next packet says what the client missed; the value goes again.
   rounds(8);
   EXPECT_EQ(ghostOf(a)->pos, 2);
   EXPECT_EQ(server->getUpdatesPacked(), packed + 1);
   rounds(8);
   EXPECT_EQ(server->getUpdatesPacked(), packed + 1);   // delivered: nothing goes again
   EXPECT_EQ(server->getPacketsLost(), 1u);
}

TEST_F(NotifyTest, aLostInitialUpdateIsSentWholeAndNothingElseGoesBeforeItArrives) {
   NetTestObject* a = make(5);
   a->label = NetStringHandle("first");
   wire->dropNext(0, 1);
   round();
   EXPECT_EQ(client->getGhostCount(), 0u);
   // A change while the ghost is not made: it must not go as an update of a missing ghost.
   a->pos = 6;
   a->setMaskBits(NetTestObject::PosMask);
   LogCapture log;
   rounds(8);
   ASSERT_NE(ghostOf(a), nullptr);
   EXPECT_EQ(ghostOf(a)->pos, 6);
   EXPECT_STREQ(ghostOf(a)->label.getString(), "first");
   EXPECT_TRUE(client->isConnected()) << log.text();
}

TEST_F(NotifyTest, aGhostIndexIsFreeOnlyOnceItsRemovalArrived) {
   NetTestObject* a = make(1);
   rounds(3);
   const S32 oldIndex = server->getGhostIndex(a);
   ASSERT_NE(ghostOf(a), nullptr);
   const SimObjectId ghostId = ghostOf(a)->getId();
   a->deleteObject();
   wire->dropNext(0, 1);   // the removal is lost
   NetTestObject* b = make(2);
   round();
   EXPECT_NE(Sim::findObject(ghostId), nullptr);   // still there on the client
   // The new object cannot take the index the client still uses.
   EXPECT_NE(server->getGhostIndex(b), oldIndex);
   rounds(8);
   EXPECT_EQ(Sim::findObject(ghostId), nullptr);
   ASSERT_NE(ghostOf(b), nullptr);
   EXPECT_EQ(ghostOf(b)->pos, 2);
   // Now the index is free again for the next object.
   NetTestObject* c = make(3);
   rounds(3);
   EXPECT_EQ(server->getGhostIndex(c), oldIndex);
   EXPECT_EQ(ghostOf(c)->pos, 3);
}

TEST_F(NotifyTest, aStringTextGoesAgainUntilAPacketThatCarriedItArrived) {
   NetTestObject* a = make(1);
   rounds(3);
   a->label = NetStringHandle("blue team");
   a->setMaskBits(NetTestObject::NameMask);
   wire->dropNext(0, 1);
   round();
   EXPECT_STREQ(ghostOf(a)->label.getString(), "");
   rounds(8);
   EXPECT_STREQ(ghostOf(a)->label.getString(), "blue team");
   // Known now: the next update names it by id, and the client still reads it.
   a->setMaskBits(NetTestObject::NameMask);
   rounds(2);
   EXPECT_STREQ(ghostOf(a)->label.getString(), "blue team");
   EXPECT_TRUE(client->isConnected());
}

TEST_F(NotifyTest, lostDatablocksComeAgainInOrderBeforeAnyGhost) {
   std::vector<NetTestData*> blocks;
   for (int i = 0; i < 6; ++i) {
      auto* db = new NetTestData;
      db->speed = static_cast<F32>(i * 10);
      ASSERT_TRUE(db->registerObject());
      Sim::getDataBlockGroup()->addObject(db);
      blocks.push_back(db);
   }
   make(1);
   server->setMaxPacketBytes(64);   // about two datablocks a packet
   server->transmitDataBlocks();
   wire->dropNext(0, 2);
   round();
   round();
   EXPECT_EQ(client->getGhostCount(), 0u);   // ghosts wait for the datablocks
   rounds(12);
   EXPECT_TRUE(server->dataBlocksDone());
   EXPECT_EQ(client->getReceivedDataBlockCount(), 6u);
   for (NetTestData* db : blocks) {
      auto* copy = dynamic_cast<NetTestData*>(client->findReceivedDataBlock(db->getId()));
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->speed, db->speed);
   }
   EXPECT_EQ(client->getGhostCount(), 1u);
}

TEST_F(NotifyTest, orderedEventsArriveOnceEachAndInOrderWhateverTheWireDoes) {
   wire->rules.loss = 0.2;
   wire->rules.duplicate = 0.1;
   wire->rules.maxDelaySteps = 4;
   std::vector<S32> expected;
   for (int i = 0; i < 2000; ++i) {
      auto ev = std::make_unique<SequenceEvent>();
      ev->number = i;
      ASSERT_TRUE(server->postNetEvent(std::move(ev)));
      expected.push_back(i);
      if (i % 7 == 0)
         round();
   }
   for (int i = 0; i < 400 && arrivals.size() < expected.size(); ++i)
      round();
   EXPECT_EQ(arrivals, expected);
   EXPECT_GT(wire->dropped, 0);
   EXPECT_EQ(server->getEventsPending(), 0u);
}

TEST_F(NotifyTest, ghostsConvergeToTheServersObjectsWhateverTheWireDoes) {
   wire->rules.loss = 0.15;
   wire->rules.duplicate = 0.1;
   wire->rules.maxDelaySteps = 3;
   server->setMaxPacketBytes(200);
   std::mt19937 rng(99u);
   std::vector<NetTestObject*> objs;
   const char* names[] = {"red", "green", "blue", "gold"};
   for (int i = 0; i < 60; ++i)
      objs.push_back(make(i));
   for (int r = 0; r < 300; ++r) {
      // Changes, deaths and births all along.
      for (int k = 0; k < 5; ++k) {
         NetTestObject* o = objs[rng() % objs.size()];
         o->pos = static_cast<S32>(rng() % 1000);
         o->label = NetStringHandle(names[rng() % 4]);
         o->setMaskBits(NetTestObject::PosMask | NetTestObject::NameMask);
      }
      if (r % 20 == 0) {
         size_t victim = rng() % objs.size();
         objs[victim]->deleteObject();
         objs[victim] = make(-r);
      }
      round();
   }
   wire->rules = Wire::Rules();
   rounds(40);
   ASSERT_TRUE(client->isConnected()) << client->getLastError();
   EXPECT_EQ(client->getGhostCount(), objs.size());
   for (NetTestObject* o : objs) {
      NetTestObject* g = ghostOf(o);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->pos, o->pos);
      EXPECT_STREQ(g->label.getString(), o->label.getString());
   }
   EXPECT_GT(server->getPacketsLost(), 10u);
}

// The header: a packet read twice or after a later one is not read again, and one that claims
// to acknowledge packets never sent changes nothing.
TEST_F(NotifyTest, latePacketsAndForgedAcknowledgementsAreIgnored) {
   NetTestObject* a = make(1);
   rounds(3);
   // A packet the client reads, kept to be fed again.
   std::vector<U8> kept;
   U32 keptBits = 0;
   struct Keep : NetTransport {
      std::vector<U8>* out;
      U32* bits;
      NetConnection* to;
      bool sendPacket(const std::vector<U8>& d, U32 b) override {
         *out = d;
         *bits = b;
         to->receivePacket(d, b);
         return true;
      }
   };
   auto keep = std::make_unique<Keep>();
   keep->out = &kept;
   keep->bits = &keptBits;
   keep->to = client;
   server->setTransport(std::move(keep));
   a->pos = 2;
   a->setMaskBits(NetTestObject::PosMask);
   ASSERT_TRUE(server->checkPacketSend());
   ASSERT_EQ(ghostOf(a)->pos, 2);
   const U32 unpacked = client->getUpdatesUnpacked();
   client->receivePacket(kept, keptBits);   // the same packet again
   EXPECT_EQ(client->getUpdatesUnpacked(), unpacked);

   // An acknowledgement of packet 40000 from the client: the server has not sent it.
   BitStream forged;
   forged.writeU8(NetConnection::AckPacket);
   forged.writeInt(40000 & 0xffff, 16);
   forged.writeU32(0xffffffffu);
   const U32 lost = server->getPacketsLost();
   server->receivePacket(forged.copyBytes(), forged.getBitPosition());
   EXPECT_EQ(server->getPacketsLost(), lost);
   EXPECT_TRUE(server->isConnected());
}

} // namespace
