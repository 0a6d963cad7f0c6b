/*
 * Links two NetConnections in one process and checks what the client end holds after packets have
 * passed. A test changes an object on the server side, marks it with setMaskBits, runs
 * NetConnection::processAll and then reads the ghost that getClientObject returns. Both ends share
 * one Sim, so a server object and its ghost have different ids and pointers that can be compared
 * directly. The malformed packet tests bypass the server's writer and hand raw bits to the
 * client's receivePacket.
 */
#include "netTestClasses.h"
#include "sim/netConnection.h"
#include "sim/netObject.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "support/engineTestSupport.h"
#include "support/netTestSupport.h"

#include <cstring>

// These pair with DECLARE_CONOBJECT in the header. They stand in a source file because the header
// can be included from several, and the definitions may exist only once in the program.
IMPLEMENT_CONOBJECT(NetTestObject);
IMPLEMENT_CONOBJECT(NetTestData);

namespace {

class NetConnectionTest : public EngineTest {
protected:
   // Both ends are registered before they are linked, and ghosting starts last, once there is a
   // link to send over.
   void SetUp() override {
      EngineTest::SetUp();
      server = new NetConnection;
      client = new NetConnection;
      ASSERT_TRUE(server->registerObject());
      ASSERT_TRUE(client->registerObject());
      NetConnection::connectLoopback(server, client);
      server->activateGhosting();
   }
   void TearDown() override {
      // TearDown also runs when an ASSERT in SetUp stopped it early, so either end may be
      // unregistered here. A test that deletes an end itself must null the member, or this check
      // would read freed memory.
      if (client && client->isProperlyAdded())
         client->deleteObject();
      if (server && server->isProperlyAdded())
         server->deleteObject();
      EngineTest::TearDown();
   }
   // Sets the position before registration, so the first update already carries it. EXPECT is used
   // because the ASSERT macros need a function that returns void.
   NetTestObject* make(S32 pos) {
      auto* o = new NetTestObject;
      o->pos = pos;
      EXPECT_TRUE(o->registerObject());
      return o;
   }
   // Looks the ghost up across the fixture's own `server` link. The result is null if there is no
   // ghost there or it is of another class.
   NetTestObject* ghostOf(NetObject* o) { return dynamic_cast<NetTestObject*>(o->getClientObject(server)); }
   // Sends a packet carrying `bits` of `bytes` to the client, as a broken server would.
   void sendRaw(const std::vector<U8>& bytes, U32 bits) { client->receivePacket(bytes, bits); }

   NetConnection* server = nullptr;
   NetConnection* client = nullptr;
};

TEST_F(NetConnectionTest, ghostsFollowTheServerObjectAndGoWithIt) {
   NetTestObject* a = make(5);
   NetTestObject* b = make(9);
   NetConnection::processAll();
   NetTestObject* ga = ghostOf(a);
   NetTestObject* gb = ghostOf(b);
   ASSERT_NE(ga, nullptr);
   ASSERT_NE(gb, nullptr);
   EXPECT_TRUE(ga->isClientObject());
   EXPECT_EQ(ga->getServerObject(), a);
   EXPECT_EQ(ga->pos, 5);
   EXPECT_EQ(gb->pos, 9);

   // The field is a plain member, so writing it tells nobody. The mask bit is what makes the
   // connection pack the object again.
   a->pos = 42;
   a->setMaskBits(NetTestObject::PosMask);
   // The counter is cumulative, so the check compares the difference across one round.
   U32 before = server->getUpdatesPacked();
   NetConnection::processAll();
   EXPECT_EQ(ga->pos, 42);
   EXPECT_EQ(server->getUpdatesPacked(), before + 1);   // b was clean

   // The id is taken while the ghost still exists. After the next round gb dangles, so only the id
   // may be used to ask about it.
   SimObjectId ghostId = gb->getId();
   b->deleteObject();
   NetConnection::processAll();
   EXPECT_EQ(Sim::findObject(ghostId), nullptr);
   EXPECT_EQ(client->getGhostCount(), 1u);
}

TEST_F(NetConnectionTest, stateThatCannotGoAtOnceStaysDirtyUntilSent) {
   NetTestObject* a = make(1);
   NetConnection::processAll();
   // packUpdate sends one step per packet: the first round sends 1 and returns StepMask because 1
   // < 3, the second sends 2 and returns it again, the third sends 3 and returns no bit. The ghost
   // therefore shows 1 after one round and 3 after three.
   a->steps = 3;
   a->setMaskBits(NetTestObject::StepMask);
   NetConnection::processAll();
   EXPECT_EQ(ghostOf(a)->steps, 1);
   NetConnection::processAll();
   NetConnection::processAll();
   EXPECT_EQ(ghostOf(a)->steps, 3);
   // No bit is left by now, so a further round must pack nothing at all.
   U32 packed = server->getUpdatesPacked();
   NetConnection::processAll();
   EXPECT_EQ(server->getUpdatesPacked(), packed);
}

TEST_F(NetConnectionTest, updatesThatDoNotFitAPacketWaitForTheNext) {
   // Forty positions of 32 bits need 160 bytes even without flags and class names, so one packet
   // of 64 bytes cannot hold them.
   server->setMaxPacketBytes(64);
   std::vector<NetTestObject*> objs;
   for (int i = 0; i < 40; ++i)
      objs.push_back(make(i));
   NetConnection::processAll();
   EXPECT_LT(client->getGhostCount(), 40u);
   // Forty further rounds are enough even if each packet completes just one new ghost.
   for (int i = 0; i < 40; ++i)
      NetConnection::processAll();
   // This must stop the test on failure, since a missing ghost would be a null pointer in the loop
   // below.
   ASSERT_EQ(client->getGhostCount(), 40u);
   for (int i = 0; i < 40; ++i)
      EXPECT_EQ(ghostOf(objs[i])->pos, i);
}

TEST_F(NetConnectionTest, stringHandlesGoOnceThenByIdAndSurviveReuse) {
   NetTestObject* a = make(0);
   a->label = NetStringHandle("red team");
   NetConnection::processAll();
   EXPECT_STREQ(ghostOf(a)->label.getString(), "red team");

   // Once the packet that carried it arrived, the same text goes by id only: the next update
   // is smaller than one with the text by at least the text.
   U64 bits = server->getBitsSent();
   // The label is unchanged, so marking it again measures an update that carries the id without
   // the text.
   a->setMaskBits(NetTestObject::NameMask);
   NetConnection::processAll();
   const U64 byId = server->getBitsSent() - bits;
   a->label = NetStringHandle("gold team");
   a->setMaskBits(NetTestObject::NameMask);
   bits = server->getBitsSent();
   NetConnection::processAll();
   // "gold team" has 9 characters, hence at least 9 * 8 = 72 bits more than the update by id. Both
   // updates mark only NameMask, so the rest of them is alike.
   EXPECT_GE(server->getBitsSent() - bits, byId + 9 * 8);
   EXPECT_STREQ(ghostOf(a)->label.getString(), "gold team");

   // Dropped and its id reused for another text: the new text is sent.
   a->label = NetStringHandle();
   // The empty label needs a round of its own. Without it the server would go straight from one
   // text to the next and the null handle would never cross.
   a->setMaskBits(NetTestObject::NameMask);
   NetConnection::processAll();
   a->label = NetStringHandle("blue team");
   a->setMaskBits(NetTestObject::NameMask);
   NetConnection::processAll();
   EXPECT_STREQ(ghostOf(a)->label.getString(), "blue team");
}

TEST_F(NetConnectionTest, datablocksTravelBeforeGhosts) {
   auto* db = new NetTestData;
   db->speed = 2.5f;
   ASSERT_TRUE(db->registerObject("FastData"));
   Sim::getDataBlockGroup()->addObject(db);
   server->transmitDataBlocks();
   NetConnection::processAll();
   EXPECT_TRUE(server->dataBlocksDone());
   EXPECT_EQ(client->getReceivedDataBlockCount(), 1u);
   // The copy is asked for by the server's id through the client, because in the shared Sim that
   // id belongs to the original.
   auto* copy = dynamic_cast<NetTestData*>(client->findReceivedDataBlock(db->getId()));
   ASSERT_NE(copy, nullptr);
   EXPECT_NE(copy, db);   // the local game keeps the server's and shows the copy
   // 2.5 is exact in binary, so comparing for equality is sound, and it differs from the default
   // of 1.0, so a copy that was never unpacked fails.
   EXPECT_EQ(copy->speed, 2.5f);
}

TEST_F(NetConnectionTest, eitherEndMayGoFirst) {
   NetTestObject* a = make(3);
   NetConnection::processAll();
   ASSERT_NE(ghostOf(a), nullptr);
   server->deleteObject();
   // Keeps TearDown away from the deleted connection.
   server = nullptr;
   EXPECT_EQ(client->getGhostCount(), 0u);
   a->setMaskBits(NetTestObject::PosMask);   // no connection left to tell
   a->deleteObject();
}

// Packets a server of ours never writes (after the header: the events, the datablock list, then
// the ghost list): each drops the connection with its reason.
TEST_F(NetConnectionTest, nonsenseFromThePeerDropsTheConnection) {
   struct Case {
      const char* name;
      bool datablocks;   // the case writes the datablock list itself
      void (*write)(BitStream&);
      const char* reason;
   };
   // A ghost entry is a flag that an entry follows, a 12-bit ghost number, a removal flag and a
   // flag that a class name follows. So true, 7, false, false is a plain update of ghost 7. The
   // last case ends after 5 bits of a position that takes 32.
   const Case cases[] = {
      {"update of a ghost never made", false,
       [](BitStream& s) { s.writeFlag(true); s.writeInt(7, 12); s.writeFlag(false); s.writeFlag(false); },
       "an update of ghost 7, which does not exist"},
      {"removal of a ghost never made", false,
       [](BitStream& s) { s.writeFlag(true); s.writeInt(3, 12); s.writeFlag(true); },
       "removal of ghost 3, which does not exist"},
      {"ghost of a class that is not networked", false,
       [](BitStream& s) { s.writeFlag(true); s.writeInt(0, 12); s.writeFlag(false); s.writeFlag(true); s.writeString("SimGroup"); },
       "a ghost of class \"SimGroup\", which is not a network class"},
      {"ghost of an unknown class", false,
       [](BitStream& s) { s.writeFlag(true); s.writeInt(0, 12); s.writeFlag(false); s.writeFlag(true); s.writeString("NoSuchClass"); },
       "a ghost of class \"NoSuchClass\", which is not a network class"},
      {"datablock of a class that is no datablock", true,
       [](BitStream& s) { s.writeFlag(true); s.writeRangedU32(5, DataBlockObjectIdFirst, DataBlockObjectIdLast); s.writeString("NetTestObject"); },
       "a datablock of class \"NetTestObject\", which is not a datablock class"},
      {"string id that names no string", false,
       [](BitStream& s) { s.writeFlag(true); s.writeInt(0, 12); s.writeFlag(false); s.writeFlag(true); s.writeString("NetTestObject");
                          // No position, then a name given as id 77 in 16 bits. No text was ever
                          // sent for that id on this link.
                          s.writeFlag(false); s.writeFlag(true); s.writeFlag(true); s.writeInt(77, 16); s.writeFlag(false); },
       "a string id that names no string (77)"},
      {"truncated update", false,
       [](BitStream& s) { s.writeFlag(true); s.writeInt(0, 12); s.writeFlag(false); s.writeFlag(true); s.writeString("NetTestObject"); s.writeFlag(true); s.writeInt(1, 5); },
       "bad packet: read past the end of the stream"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The case before dropped the link, so each one starts from a fresh connection.
      NetConnection::connectLoopback(server, client);
      BitStream packet;
      beginServerPacket(packet, client, false, !c.datablocks);
      c.write(packet);
      LogCapture log;
      sendRaw(packet.copyBytes(), packet.getBitPosition());
      EXPECT_FALSE(client->isConnected());
      EXPECT_EQ(client->getLastError(), c.reason);
      EXPECT_TRUE(log.contains(std::string("NetConnection: ") + c.reason)) << log.text();
      // The string id and truncated cases fail after their class name was accepted, so a half-read
      // ghost must be gone too.
      EXPECT_EQ(client->getGhostCount(), 0u);
   }
}

TEST_F(NetConnectionTest, randomPacketsAreReadOrDropTheLinkWithTheirReason) {
   // A fixed seed repeats the same packets on a given C library. Another library may yield other
   // numbers, so the final check is only a lower bound.
   std::srand(11);
   int dropped = 0;
   for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(round);
      NetConnection::connectLoopback(server, client);
      // Half of them behind a header the client accepts, so their bytes are read as streams.
      BitStream s;
      if (round % 2)
         client->writePeerHeader(s);
      const int n = 1 + std::rand() % 64;
      for (int i = 0; i < n; ++i)
         s.writeU8(static_cast<U8>(std::rand()));
      LogCapture log;
      sendRaw(s.copyBytes(), s.getBitPosition());
      // Random bits may happen to form a readable packet, which is no failure. Only drops are
      // checked further.
      if (client->isConnected())
         continue;
      ++dropped;
      // A drop says why and leaves no ghost behind.
      ASSERT_FALSE(client->getLastError().empty());
      EXPECT_TRUE(log.contains("NetConnection: " + client->getLastError())) << log.text();
      EXPECT_EQ(client->getGhostCount(), 0u);
   }
   // Without this the loop could pass with its checks on dropped links hardly ever reached.
   EXPECT_GT(dropped, 30);
}

// A server end that scopes only objects below a position, or everything (the default query).
class PartialScopeConnection : public NetConnection {
   typedef NetConnection Parent;

public:
   S32 limit = -1;   // -1: the default query
   void doScopeQuery() override {
      if (limit < 0) {
         Parent::doScopeQuery();
         return;
      }
      // An object not passed to objectInScope is out of scope for this query. With a limit of 10,
      // position 1 is in and position 50 is out.
      for (NetObject* o : NetObject::getServerObjects())
         if (auto* t = dynamic_cast<NetTestObject*>(o); t && t->pos < limit)
            objectInScope(t);
   }
};

TEST_F(NetConnectionTest, objectsLeaveAndReenterScopeWhateverTheQueryBefore) {
   // This pair runs beside the fixture's own, which processAll serves as well. Ghosts are
   // therefore looked up through `scoped`, not with ghostOf.
   auto* scoped = new PartialScopeConnection;
   auto* viewer = new NetConnection;
   ASSERT_TRUE(scoped->registerObject());
   ASSERT_TRUE(viewer->registerObject());
   NetConnection::connectLoopback(scoped, viewer);
   scoped->activateGhosting();
   NetTestObject* near = make(1);
   NetTestObject* far = make(50);
   struct Step {
      S32 limit;
      U32 ghosts;
      bool farGhosted;
   };
   // Default, partial, default again (after a removal the default query must look again), and
   // an object made while the default query stands.
   for (const Step& st : {Step{-1, 2, true}, Step{10, 1, false}, Step{-1, 2, true}, Step{-1, 2, true}}) {
      SCOPED_TRACE(st.limit);
      scoped->limit = st.limit;
      NetConnection::processAll();
      NetConnection::processAll();
      EXPECT_EQ(viewer->getGhostCount(), st.ghosts);
      EXPECT_EQ(far->getClientObject(scoped) != nullptr, st.farGhosted);
      EXPECT_NE(near->getClientObject(scoped), nullptr);
   }
   NetTestObject* late = make(7);
   NetConnection::processAll();
   EXPECT_NE(late->getClientObject(scoped), nullptr);
   EXPECT_EQ(viewer->getGhostCount(), 3u);
   // TearDown knows only the fixture's two connections, so this pair is deleted here.
   viewer->deleteObject();
   scoped->deleteObject();
}

TEST_F(NetConnectionTest, whenMoreChangesThanAPacketHoldsEveryGhostGetsItsTurn) {
   std::vector<NetTestObject*> objs;
   for (int i = 0; i < 40; ++i)
      objs.push_back(make(i));
   server->setMaxPacketBytes(64);   // a handful of updates a packet
   for (int i = 0; i < 20; ++i)
      NetConnection::processAll();
   ASSERT_EQ(client->getGhostCount(), 40u);

   // The first ten change before every packet; the last one changes once.
   objs.back()->pos = 1000;
   // Marked once, before the busy objects. If the front of the list were always served first, ten
   // fresh changes a packet could keep this one waiting for good.
   objs.back()->setMaskBits(NetTestObject::PosMask);
   for (int packet = 0; packet < 10; ++packet) {
      for (int i = 0; i < 10; ++i) {
         objs[i]->pos += 1;
         objs[i]->setMaskBits(NetTestObject::PosMask);
      }
      NetConnection::processAll();
   }
   EXPECT_EQ(ghostOf(objs.back())->pos, 1000);
   // Once the changes stop, every ghost catches up.
   for (int packet = 0; packet < 5; ++packet)
      NetConnection::processAll();
   for (NetTestObject* o : objs)
      EXPECT_EQ(ghostOf(o)->pos, o->pos);
}

} // namespace
