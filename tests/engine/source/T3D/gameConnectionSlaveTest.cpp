// A game connection's selected object, its seven slave objects and the eight move queues: the
// console methods, the slot rules, the bit layouts of the server's blocks and the client's move
// packet, round trips, credits, and which objects run which moves on each side.
#include "shapeTestSupport.h"

#include "T3D/gameBase.h"
#include "console/console.h"
#include "sim/sim.h"
#include "console/taggedStringTable.h"
#include "support/netTestSupport.h"
#include "ts/dynamicSkinLayer.h"

namespace {

constexpr double AngleStep = 6.283185307179586 / 65536.0;

// A move whose quantised yaw is `yaw` (and nothing else set).
Move yawMove(U32 yaw) {
   Move m;
   m.yaw = static_cast<F32>(yaw * AngleStep);
   m.clamp();
   return m;
}

// A move as the move packet packs it after one that differs only in yaw: the yaw, five clear
// flags, free look, keyboard-and-mouse, six triggers, then 16 bits of checksum.
std::string yawMoveBits(U32 yaw, U32 checksum = 0xffff) {
   return "1" + bitsOf(yaw, 16) + "00000" + "0" + "0" + "000000" + bitsOf(checksum, 16);
}

class SlaveTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      MoveManager::init();
      run("datablock GameBaseData(TickerData) {}; $s = " + std::string(server->getIdString()) + "; $c = " +
          client->getIdString() + ";");
   }
   MoveRecorder* makeRecorder() {
      auto* r = new MoveRecorder;
      r->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("TickerData")));
      EXPECT_TRUE(r->registerObject());
      return r;
   }
   template <class T> T* ghostOfObj(NetObject* o) { return dynamic_cast<T*>(o->getClientObject(server)); }
   // Enough rounds for an update and the notice of its arrival.
   void settle() {
      for (int i = 0; i < 3; ++i)
         pump();
   }
   // What the server's end writes in a packet now, as bits (the selection's flag is cleared).
   std::string serverPacket() {
      BitStream s;
      auto notify = server->allocNotify();
      server->setWritingNotify(notify.get());
      server->writePacket(&s, notify.get());
      server->setWritingNotify(nullptr);
      return streamBits(s);
   }
   // One tick of both sides: the client makes its moves, the packets go, the server runs them.
   void tick() {
      ProcessList::getClient()->advanceTime(ProcessList::TickMs);
      pump();
      ProcessList::getServer()->advanceTime(ProcessList::TickMs);
      pump();
   }
};

// ---- console methods --------------------------------------------------------------------------------

TEST_F(SlaveTest, theSelectionMethodsFollowTheirRules) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   run("new ScriptObject(NotAShape);");
   struct Case {
      const char* code;
      std::string result;
      SimObject* selected;
      bool changed;
   };
   const Case cases[] = {
      {"$s.setSelectedObj(NotAShape)", "0", nullptr, false},
      {"$s.setSelectedObj(NoSuchThing)", "0", nullptr, false},
      {"$s.setSelectedObj(Ship)", "1", ship, true},
      {"$s.setSelectedObj(NotAShape)", "0", ship, false},   // the selection stays
      {"$s.setSelectedObj(Ship)", "1", ship, true},         // the same again: flagged again
      {"$s.getSelectedObj()", ship->getIdString(), ship, false},
      {"$s.DeselectObj()", "1", nullptr, true},
      {"$s.getSelectedObj()", "0", nullptr, false},
      {"$s.DeselectObj()", "1", nullptr, true},   // nothing selected: flagged all the same
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      serverPacket();   // clears the flag
      EXPECT_EQ(runText(std::string("echo(") + c.code + ");"), c.result);
      EXPECT_EQ(server->getSelectedObject(), c.selected);
      EXPECT_EQ(server->isSelectedChanged(), c.changed);
   }
   // Counts outside theirs give the usage.
   for (const char* bad : {"$s.setSelectedObj();", "$s.getSelectedObj(1);", "$s.DeselectObj(1);"}) {
      SCOPED_TRACE(bad);
      LogCapture log;
      run(bad);
      EXPECT_TRUE(log.contains("wrong number of arguments")) << log.text();
   }
   LogCapture log;
   run("$s.setSelectedObj();");
   EXPECT_TRUE(log.contains("conn.setSelectedObj(%obj)")) << log.text();
}

TEST_F(SlaveTest, slaveSlotsTakeIndexesAboveSixAsSixAndOnlyGameObjects) {
   MoveRecorder* a = makeRecorder();
   MoveRecorder* b = makeRecorder();
   run("new ScriptObject(NotAGameObject);");
   const std::string aId = a->getIdString(), bId = b->getIdString();
   struct Case {
      std::string code;
      std::string result;
      U32 slot;
      GameBase* inSlot;
   };
   const Case cases[] = {
      {"$s.setSlaveObject(" + aId + ", 2)", "1", 2, a},
      {"$s.getSlaveObject(2)", aId, 2, a},
      {"$s.setSlaveObject(" + bId + ", 9)", "1", 6, b},
      {"$s.getSlaveObject(9)", bId, 6, b},
      {"$s.setSlaveObject(" + aId + ", -1)", "1", 6, a},   // -1 taken as unsigned: slot 6
      {"$s.getSlaveObject(6)", aId, 6, a},
      {"$s.setSlaveObject(NotAGameObject, 0)", "1", 0, nullptr},
      {"$s.setSlaveObject(NoSuchThing, 6)", "1", 6, nullptr},   // an unknown object empties the slot
      {"$s.getSlaveObject(3)", "0", 3, nullptr},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      EXPECT_EQ(runText("echo(" + c.code + ");"), c.result);
      EXPECT_EQ(server->getSlaveObject(c.slot), c.inSlot);
   }
   // The slot that let go of a released its claim: a is controlled by nobody now.
   EXPECT_EQ(a->getControllingClient(), nullptr);
   EXPECT_EQ(b->getControllingClient(), nullptr);
   LogCapture log;
   run("$s.setSlaveObject(1);");
   EXPECT_TRUE(log.contains("(ShapeBase object, S32 index)")) << log.text();
}

TEST_F(SlaveTest, anObjectHasOneControllingClientWhicheverWayItIsTaken) {
   GameConnection* other = connectAnotherClient();
   ASSERT_NE(other, nullptr);
   auto* otherServer = dynamic_cast<GameConnection*>(other->getRemoteConnection());
   MoveRecorder* r = makeRecorder();

   otherServer->setControlObject(r);
   server->setSlaveObject(1, r);   // taken from the other client's control
   EXPECT_EQ(otherServer->getControlObject(), nullptr);
   EXPECT_EQ(r->getControllingClient(), server);

   otherServer->setSlaveObject(4, r);   // and back, from this one's slave slot
   EXPECT_EQ(server->getSlaveObject(1), nullptr);
   EXPECT_EQ(otherServer->getSlaveObject(4), r);
   EXPECT_EQ(r->getControllingClient(), otherServer);

   server->setControlObject(r);   // the control object takes it out of the other's slot
   EXPECT_EQ(otherServer->getSlaveObject(4), nullptr);
   EXPECT_EQ(r->getControllingClient(), server);

   // A deleted slave simply leaves its slot.
   MoveRecorder* s = makeRecorder();
   server->setSlaveObject(0, s);
   s->deleteObject();
   EXPECT_EQ(server->getSlaveObject(0), nullptr);
}

// ---- bit layouts ------------------------------------------------------------------------------------

TEST_F(SlaveTest, theServersSelectedAndSlaveBlocksAreLaidOutAsDocumented) {
   SpyShape* ship = makeShape("Ship");
   MoveRecorder* slave2 = makeRecorder();
   MoveRecorder* slave5 = makeRecorder();
   server->setSlaveObject(2, slave2);
   server->setSlaveObject(5, slave5);
   settle();
   const S32 shipIndex = server->getGhostIndex(ship);
   const S32 index2 = server->getGhostIndex(slave2);
   const S32 index5 = server->getGhostIndex(slave5);
   ASSERT_GE(shipIndex, 0);
   ASSERT_GE(index5, 0);

   const std::string header;   // written by the connection around this part
   const std::string ack = anyBits(32);
   // Slots 0, 1, 3, 4 and 6 are empty; 2 and 5 carry their ghost index (their packet data is
   // empty for a plain game object).
   std::string slaves;
   for (int slot = 0; slot < 7; ++slot)
      slaves += slot == 2 ? "1" + bitsOf(static_cast<U32>(index2), 12)
                : slot == 5 ? "1" + bitsOf(static_cast<U32>(index5), 12)
                            : "0";
   const std::string control = "0";   // no control object
   const std::string rest = "0" + std::string("0") + "1";   // no events, no datablocks, ghosting
   struct Case {
      const char* name;
      const char* code;
      std::string selected;
   };
   const Case cases[] = {
      {"unchanged", "", "0"},
      {"selected and ghosted", "$s.setSelectedObj(Ship);", "111" + bitsOf(static_cast<U32>(shipIndex), 12)},
      {"deselected", "$s.DeselectObj();", "10"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      run(c.code);
      const std::string bits = serverPacket().substr(0, header.size() + ack.size() + c.selected.size() + control.size() +
                                                         slaves.size() + rest.size());
      EXPECT_TRUE(bitsMatch(header + ack + c.selected + control + slaves + rest, bits));
   }

   // A selected shape that has no ghost on this client goes as "no ghost index".
   auto* unghosted = new SpyShape;
   unghosted->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("ShipData")));
   ASSERT_TRUE(unghosted->registerObject());   // not ghosted until the next packet's scoping
   server->setSelectedObject(unghosted);
   const std::string bits = serverPacket();
   EXPECT_TRUE(bitsMatch(header + ack + "110" + control, bits.substr(0, header.size() + ack.size() + 4)));
}

TEST_F(SlaveTest, theEightQueueMovePacketIsLaidOutAsDocumentedAndReadBackWhole) {
   MoveList& list = client->getMoveList();
   // Two moves per queue: queue q holds yaws 2q+1 and 2q+2.
   for (U32 q = 0; q < 8; ++q)
      for (U32 i = 0; i < 2; ++i)
         list.pushMove(yawMove(2 * q + i + 1), q);
   BitStream s;
   U32 first = 0, count = 0;
   list.clientWriteMovePacket(&s, first, count);
   EXPECT_EQ(first, 0u);
   EXPECT_EQ(count, 2u);
   std::string expected = bitsOf(0, 32) + bitsOf(2, 5);
   // One packing chain through all queues: each move differs from the one before in yaw only.
   for (U32 q = 0; q < 8; ++q)
      for (U32 i = 0; i < 2; ++i)
         expected += yawMoveBits(2 * q + i + 1);
   EXPECT_TRUE(bitsMatch(expected, streamBits(s)));
   for (U32 q = 0; q < 8; ++q)
      EXPECT_EQ(list.getQueue(q)[0].sendCount, 1u);

   // The server reads the queues back, each in its place.
   BitStream in(s.getBuffer(), s.getBitPosition());
   MoveList& serverList = server->getMoveList();
   ASSERT_TRUE(serverList.serverReadMovePacket(&in));
   for (U32 q = 0; q < 8; ++q) {
      SCOPED_TRACE(q);
      ASSERT_EQ(serverList.getQueueLength(q), 2u);
      EXPECT_EQ(serverList.getQueue(q)[0].pyaw, 2 * q + 1);
      EXPECT_EQ(serverList.getQueue(q)[1].pyaw, 2 * q + 2);
   }
   EXPECT_EQ(serverList.getLastMoveAck(), 2u);
   // The same packet again (a duplicate): the moves are held already, nothing is added.
   BitStream again(s.getBuffer(), s.getBitPosition());
   ASSERT_TRUE(serverList.serverReadMovePacket(&again));
   EXPECT_EQ(serverList.getQueueLength(0), 2u);
   EXPECT_EQ(serverList.getLastMoveAck(), 2u);
}

TEST_F(SlaveTest, aPacketCarriesAtMostThirtyMovesAndAMoveGoesFourTimesUnlessItIsTheNewest) {
   MoveList& list = client->getMoveList();
   for (U32 i = 0; i < 40; ++i)
      for (U32 q = 0; q < 8; ++q)
         list.pushMove(yawMove(i + 1), q);
   auto write = [&](U32& first, U32& count) {
      BitStream s;
      list.clientWriteMovePacket(&s, first, count);
      return s.getBitPosition();
   };
   U32 first = 0, count = 0;
   write(first, count);
   EXPECT_EQ(count, 30u);
   for (int i = 0; i < 3; ++i)
      write(first, count);
   // The first 30 went four times: the next packet starts at move 30 with the last ten.
   write(first, count);
   EXPECT_EQ(first, 30u);
   EXPECT_EQ(count, 10u);
   for (int i = 0; i < 3; ++i)
      write(first, count);
   // Every move went four times: the newest still goes.
   write(first, count);
   EXPECT_EQ(first, 39u);
   EXPECT_EQ(count, 1u);
   // A packet known lost gives its moves back one send.
   list.movesDropped(0, 30);
   write(first, count);
   EXPECT_EQ(first, 0u);
   EXPECT_EQ(count, 30u);
}

TEST_F(SlaveTest, theServersAcknowledgementLetsTheClientDropMovesInEveryQueue) {
   MoveList& list = client->getMoveList();
   for (U32 i = 0; i < 5; ++i)
      for (U32 q = 0; q < 8; ++q)
         list.pushMove(yawMove(i + 1), q);
   BitStream ack;
   ack.writeU32(3);
   BitStream in(ack.getBuffer(), ack.getBitPosition());
   list.clientReadMovePacket(&in);
   EXPECT_EQ(list.getFirstMoveIndex(), 3u);
   EXPECT_EQ(list.getLastMoveAck(), 3u);
   EXPECT_EQ(list.getLastClientMove(), 3u);   // raised to what the server has run
   for (U32 q = 0; q < 8; ++q) {
      ASSERT_EQ(list.getQueueLength(q), 2u);
      EXPECT_EQ(list.getQueue(q)[0].pyaw, 4u);
   }
   // A value beyond every move held empties the queues and is taken whole.
   BitStream far;
   far.writeU32(1000000);
   BitStream in2(far.getBuffer(), far.getBitPosition());
   list.clientReadMovePacket(&in2);
   EXPECT_EQ(list.getFirstMoveIndex(), 1000000u);
   EXPECT_EQ(list.getQueueLength(0), 0u);
   list.pushMove(yawMove(1), 0);
   EXPECT_EQ(list.getQueue(0)[0].id, 1000000u);
}

// ---- the server's credits and queues ----------------------------------------------------------------

TEST_F(SlaveTest, creditsCapWhatATickRunsAndQueuesWithoutAnObjectEmpty) {
   MoveList& list = server->getMoveList();
   for (U32 i = 0; i < 40; ++i)
      for (U32 q = 0; q < 8; ++q)
         list.pushMove(yawMove(i + 1), q);
   U32 count = 0;
   list.takeMoves(1, count);
   EXPECT_EQ(count, 30u);   // the credit, not the 40 held
   EXPECT_EQ(list.getMoveCredit(1), 0u);
   EXPECT_EQ(list.getQueueLength(1), 30u);   // those beyond it are dropped
   list.clearMoves(30, 1);
   list.takeMoves(1, count);
   EXPECT_EQ(count, 0u);
   list.incMoveCredit(1);
   EXPECT_EQ(list.getMoveCredit(1), 1u);
   list.incMoveCredit(100);
   EXPECT_EQ(list.getMoveCredit(1), 30u);   // never above 30

   // The tick's credit step: no control object empties queue 0, an empty slave slot 3 queue 4.
   MoveRecorder* slave = makeRecorder();
   server->setSlaveObject(2, slave);
   server->serverTickDone();
   EXPECT_EQ(list.getQueueLength(0), 0u);
   EXPECT_EQ(list.getQueueLength(3), 40u);   // slot 2 holds an object
   EXPECT_EQ(list.getQueueLength(4), 0u);
}

TEST_F(SlaveTest, theLastMoveClearedDecidesTheControlMismatch) {
   MoveList& list = server->getMoveList();
   Move good = yawMove(1);
   good.checksum = 5;
   list.pushMove(good, 0);
   list.pushMove(yawMove(2), 0);   // the mismatch marker
   list.pushMove(good, 0);
   list.clearMoves(2, 0);
   EXPECT_TRUE(list.isMismatch());
   list.clearMoves(1, 0);
   EXPECT_FALSE(list.isMismatch());
}

// ---- moves of positions, end to end ------------------------------------------------------------------

TEST_F(SlaveTest, eachPositionsVariablesDriveItsObjectOnTheServer) {
   MoveRecorder* control = makeRecorder();
   std::vector<MoveRecorder*> slaves;
   server->setControlObject(control);
   for (U32 k = 0; k < 7; ++k) {
      slaves.push_back(makeRecorder());
      server->setSlaveObject(k, slaves.back());
   }
   settle();
   ASSERT_NE(client->getControlObject(), nullptr);
   ASSERT_NE(client->getSlaveObject(6), nullptr);
   // "mvForwardAction" and "mvForwardAction0" are one variable; position 3 drives slave slot 2.
   run("$mvForwardAction0 = 1; $mvForwardAction3 = 0.5; $mvTriggerCount2 = 1;");
   EXPECT_EQ(runText("echo($mvForwardAction);"), "1");
   EXPECT_EQ(runText("echo($mvTriggerCount2_0);"), "1");
   for (int i = 0; i < 4; ++i)
      tick();
   ASSERT_FALSE(control->moves.empty());
   EXPECT_EQ(control->moves.back().y, 1.0f);
   EXPECT_TRUE(control->moves.back().trigger[2]);
   ASSERT_FALSE(slaves[2]->moves.empty());
   EXPECT_EQ(slaves[2]->moves.back().y, 0.5f);
   EXPECT_FALSE(slaves[2]->moves.back().trigger[2]);
   EXPECT_EQ(slaves[1]->moves.back().y, 0.0f);
   run("$mvForwardAction = 0; $mvForwardAction3 = 0; $mvTriggerCount2 = 0;");
}

TEST_F(SlaveTest, aFullQueueGetsNoMoveAndAllEightFillTogether) {
   MoveList& list = client->getMoveList();
   for (int i = 0; i < 46; ++i)
      list.collectMove();
   for (U32 q = 0; q < 8; ++q)
      EXPECT_EQ(list.getQueueLength(q), 46u);
   list.collectMove();   // more than 45 held: nothing
   for (U32 q = 0; q < 8; ++q)
      EXPECT_EQ(list.getQueueLength(q), 46u);
   Move m;
   EXPECT_FALSE(list.getNextMove(m, 0));
}

TEST_F(SlaveTest, onTheClientASlaveTickedAfterTheControlObjectFindsNoMove) {
   MoveRecorder* control = makeRecorder();
   MoveRecorder* before = makeRecorder();
   server->setControlObject(control);
   server->setSlaveObject(0, before);
   settle();
   auto* controlGhost = dynamic_cast<MoveRecorder*>(client->getControlObject());
   auto* slaveGhost = dynamic_cast<MoveRecorder*>(client->getSlaveObject(0));
   ASSERT_NE(controlGhost, nullptr);
   ASSERT_NE(slaveGhost, nullptr);
   // The slave's ghost ticks after the control object's.
   slaveGhost->processAfter(controlGhost);
   const size_t controlRuns = controlGhost->clientMoves.size();
   ProcessList::getClient()->advanceTime(ProcessList::TickMs);
   EXPECT_EQ(controlGhost->clientMoves.size(), controlRuns + 1);
   EXPECT_TRUE(slaveGhost->clientMoves.empty());
   // Before it, the slave runs the move at the read position (and the read position stays).
   slaveGhost->clearProcessAfter();
   controlGhost->processAfter(slaveGhost);
   const U32 read = client->getMoveList().getLastClientMove();
   ProcessList::getClient()->advanceTime(ProcessList::TickMs);
   EXPECT_EQ(slaveGhost->clientMoves.size(), 1u);
   EXPECT_EQ(client->getMoveList().getLastClientMove(), read + 1);   // only the control object's tick
}

// ---- bad packets --------------------------------------------------------------------------------------

TEST_F(SlaveTest, namesTheClientCannotResolveDropTheConnection) {
   struct Case {
      const char* name;
      void (*write)(BitStream&);
      const char* reason;
   };
   const Case cases[] = {
      {"a selected shape that is not there",
       [](BitStream& s) {
          s.writeU32(0);
          s.writeFlag(true);
          s.writeFlag(true);
          s.writeFlag(true);
          s.writeInt(999, 12);
       },
       "a selected object that names no shape ghost (999)"},
      {"a control object that is not there",
       [](BitStream& s) {
          s.writeU32(0);
          s.writeFlag(false);
          s.writeFlag(true);
          s.writeInt(998, 12);
       },
       "a control object that names no game ghost (998)"},
      {"a slave that is not there",
       [](BitStream& s) {
          s.writeU32(0);
          s.writeFlag(false);
          s.writeFlag(false);
          s.writeFlag(false);
          s.writeFlag(true);
          s.writeInt(997, 12);
       },
       "slave 1 names no game ghost (997)"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      GameConnection* other = connectAnotherClient();
      ASSERT_NE(other, nullptr);
      BitStream s;
      other->writePeerHeader(s);
      c.write(s);
      LogCapture log;
      other->receivePacket(s.copyBytes(), s.getBitPosition());
      EXPECT_FALSE(other->isConnected());
      EXPECT_EQ(other->getLastError(), c.reason);
      EXPECT_TRUE(log.contains(std::string("NetConnection: ") + c.reason)) << log.text();
   }
}

} // namespace

namespace {

// What a peer sends does not stay in the process-wide tables once nothing holds it.
TEST_F(SlaveTest, textsFromThePeerDoNotStayInTheProcessWideTables) {
   SpyShape* ship = makeShape("Ship");
   ASSERT_NE(ship, nullptr);
   settle();
   // Layer names made here, never seen by the script compiler: the ghost reads them from a packet.
   const std::string tag = "slotNobodyHas" + std::to_string(reinterpret_cast<uintptr_t>(ship) & 0xffff);
   ASSERT_EQ(StringTable->lookup(tag), nullptr);
   ASSERT_TRUE(DynamicSkinLayers::reset(ship->dynamicSkinLayers, tag.c_str(), (tag + "Tex").c_str(), (tag + "Mat").c_str()));
   ship->setMaskBits(ShapeBase::DynamicSkinMask);
   settle();
   ASSERT_EQ(ghostOfObj<SpyShape>(ship)->dynamicSkinLayers.size(), 1u);
   EXPECT_EQ(ghostOfObj<SpyShape>(ship)->dynamicSkinLayers[0].skinTag, tag);
   EXPECT_EQ(StringTable->lookup(tag), nullptr);
   EXPECT_EQ(StringTable->lookup(tag + "Mat"), nullptr);

   // Tagged arguments of a remote command hold their tags only while the connection knows them.
   const size_t tagsBefore = TaggedStringTable::size();
   run("function serverCmdNote(%client, %t) { $note = detag(%t); }");
   {
      const std::string value = TaggedStringTable::makeValue(TaggedStringTable::addRef(tag + "Note"));
      const char* argv[] = {"commandToServer", "Note", value.c_str()};
      Con::execute(3, argv);
      TaggedStringTable::release(TaggedStringTable::parseValue(value));
   }
   settle();
   EXPECT_EQ(std::string(Con::getVariable("$note")), tag + "Note");
   EXPECT_GT(TaggedStringTable::size(), tagsBefore);
   server->deleteObject();   // the server's end held the tag it gave the text
   client->deleteObject();
   client = nullptr;
   server = nullptr;
   EXPECT_EQ(TaggedStringTable::size(), tagsBefore);
}

} // namespace
