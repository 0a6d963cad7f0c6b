// Demo recording and playback: a recorded game replays on a client with no server and shows the
// same ghost states, control object, slaves and moves at the same ticks; damaged or hostile
// files end the playback with a console error.
#include "shapeTestSupport.h"

#include "T3D/gameBase.h"
#include "console/console.h"
#include "sim/netDemo.h"
#include "sim/sim.h"

#include <cstdio>

namespace {

// What a client shows after a tick: each ghost's health and shape name, its control object's and
// slaves' ghost indexes, and its move numbers.
struct Sample {
   // One text per ghost in index order, as "index:health:name".
   std::vector<std::string> ghosts;
   // Objects are recorded by ghost index, because the live client and the playback hold different
   // objects and pointers could not be compared.
   S32 control = -1;
   std::vector<S32> slaves;
   U32 firstMove = 0;
   U32 readMove = 0;
   std::vector<U32> queues;
   // Compares each field, so a new field joins the comparison by itself, but describe needs it
   // added by hand to show it in a failure.
   bool operator==(const Sample&) const = default;
};

// Used only for failure messages; the tests compare the samples themselves.
std::string describe(const Sample& s) {
   std::string out;
   for (auto& g : s.ghosts)
      out += g + "; ";
   out += "control " + std::to_string(s.control) + " slaves";
   for (S32 i : s.slaves)
      out += " " + std::to_string(i);
   out += " moves " + std::to_string(s.firstMove) + "/" + std::to_string(s.readMove) + " [";
   for (U32 q : s.queues)
      out += std::to_string(q) + " ";
   return out + "]";
}

class DemoTest : public ShapeGameTest {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      MoveManager::init();
      // $c lets scripts reach the live client by its id. The callback counts its calls, so a test
      // can tell one call from two.
      run("datablock GameBaseData(TickerData) {}; $c = " + std::string(client->getIdString()) + ";"
          "function GameConnection::demoPlaybackComplete(%this) { $demoDone = $demoDone + 1; }");
      demo = dir + "/game.dem";
   }
   Sample sample(GameConnection* c) {
      Sample s;
      // Looks at the first 64 indexes only, which is ample for the handful of ships here. Empty
      // indexes and ghosts that are no ShapeBase are passed over.
      for (S32 i = 0; i < 64; ++i)
         if (auto* g = dynamic_cast<ShapeBase*>(c->resolveGhost(i)))
            s.ghosts.push_back(std::to_string(i) + ":" + std::to_string(g->health) + ":" + g->getShapeName());
      s.control = c->getGhostIndex(c->getControlObject());
      for (U32 k = 0; k < 7; ++k)
         s.slaves.push_back(c->getGhostIndex(c->getSlaveObject(k)));
      MoveList& m = c->getMoveList();
      s.firstMove = m.getFirstMoveIndex();
      s.readMove = m.getLastClientMove();
      for (U32 q = 0; q < 8; ++q)
         s.queues.push_back(m.getQueueLength(q));
      return s;
   }
   // A file of the given blocks, after the header.
   void writeDemo(const std::vector<std::pair<DemoBlock, std::vector<U8>>>& blocks) {
      // The file is an eight-byte header, then for each block a type byte, a four-byte length with
      // the lowest byte first, and the bytes themselves. The tests that write damaged files rely
      // on this layout.
      FILE* f = std::fopen(demo.c_str(), "wb");
      std::fwrite("TLDEMO1\n", 1, 8, f);
      for (auto& [type, bytes] : blocks) {
         U8 head[5] = {static_cast<U8>(type), 0, 0, 0, 0};
         U32 len = static_cast<U32>(bytes.size());
         // A block of 300 bytes, 0x12c, gets the length bytes 2c 01 00 00.
         for (int i = 0; i < 4; ++i)
            head[1 + i] = static_cast<U8>(len >> (8 * i));
         std::fwrite(head, 1, 5, f);
         // A Tick block has no payload, and data() of an empty vector may be null.
         if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
      }
      std::fclose(f);
   }
   // A block's payload for a stream: its bit count, then its bytes.
   static std::vector<U8> payload(const BitStream& s) {
      // The bit count, lowest byte first, tells a reader where the stream ends inside its last
      // byte. It is separate from the block's length, which counts whole bytes and includes these
      // four.
      std::vector<U8> out(4);
      U32 bits = s.getBitPosition();
      for (int i = 0; i < 4; ++i)
         out[i] = static_cast<U8>(bits >> (8 * i));
      out.insert(out.end(), s.getBuffer(), s.getBuffer() + s.getBytePosition());
      return out;
   }
   // The live game goes, so the client's ticks are the playback's.
   void endLiveGame() {
      if (server)
         server->deleteObject();
      if (client)
         client->deleteObject();
      // Both pointers would dangle after the deletes, and the null checks above let this run when
      // either is already gone.
      server = client = nullptr;
   }
   // The name is how tests see whether the connection still exists. A playback that runs to its
   // end deletes the connection; after a failed start the caller must delete it, or the name stays
   // taken for the next player.
   GameConnection* player() {
      auto* p = new GameConnection;
      EXPECT_TRUE(p->registerObject("Player"));
      return p;
   }
   std::string demo;
};

TEST_F(DemoTest, aRecordedGamePlaysBackTheSameStatesAtTheSameTicks) {
   std::vector<SpyShape*> ships;
   for (const char* n : {"A", "B", "C"})
      ships.push_back(makeShape(n));
   auto* recorder = new MoveRecorder;
   recorder->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("TickerData")));
   ASSERT_TRUE(recorder->registerObject());
   server->setControlObject(ships[0]);
   server->setSlaveObject(3, recorder);
   // The ghosts, the control object and the slave reach the client before recording starts, so the
   // recording has to carry a state that already exists and not just later changes.
   for (int i = 0; i < 4; ++i)
      pump();
   ASSERT_EQ(runText("echo($c.startRecording(\"" + demo + "\"));"), "1");

   std::vector<Sample> live;
   for (int t = 0; t < 40; ++t) {
      // The server changes something most ticks, a ship comes and one goes.
      run("A.setMaxHealth(100); A.setHealth(" + std::to_string(t) + "); B.setShapeName(\"b" + std::to_string(t % 7) + "\");");
      // The changes fall inside the recording on purpose: a ghost arrives at tick 10, one goes at
      // 25 and the slave is released at 30.
      if (t == 10)
         makeShape("D");
      if (t == 25)
         run("C.delete();");
      if (t == 30)
         server->setSlaveObject(3, nullptr);
      run("$mvYaw3 = " + std::to_string(t * 0.01) + ";");
      ProcessList::getServer()->advanceTime(ProcessList::TickMs);
      ProcessList::getClient()->advanceTime(ProcessList::TickMs);
      // Sampled after the client's tick and before the pump, so what the server sends in this
      // round shows first in the next sample. The playback loop samples at the same point, right
      // after its tick.
      live.push_back(sample(client));
      pump();
   }
   run("$c.stopRecording();");
   // If nothing had changed between the first and last tick, a playback stuck on one state could
   // pass.
   ASSERT_NE(live.front(), live.back());

   // No server now: the recording alone.
   endLiveGame();
   GameConnection* p = player();
   ASSERT_EQ(runText("echo(Player.playDemo(\"" + demo + "\"));"), "1");
   for (size_t t = 0; t < live.size(); ++t) {
      SCOPED_TRACE("tick " + std::to_string(t));
      ProcessList::getClient()->advanceTime(ProcessList::TickMs);
      // The playback may not end before each recorded tick has been shown.
      ASSERT_TRUE(p->isPlayingDemo());
      const Sample got = sample(p);
      // Stops at the first tick that differs, since the ticks after it would most likely differ
      // too.
      ASSERT_EQ(got, live[t]) << "live:     " << describe(live[t]) << "\nplayback: " << describe(got);
   }
   // The last packets, then the end: the callback, and the connection goes.
   ProcessList::getClient()->advanceTime(ProcessList::TickMs);
   // Simulation time has to move as well as the client's ticks before the connection is looked up
   // and expected gone.
   Sim::advanceTime(1);
   // Exactly one call; a callback run twice would give 2.
   EXPECT_EQ(Con::getIntVariable("$demoDone"), 1);
   EXPECT_EQ(Sim::findObject("Player"), nullptr);
}

TEST_F(DemoTest, damagedOrHostileFilesEndThePlaybackWithAConsoleError) {
   endLiveGame();
   // A start block saying nothing of datablocks, strings or ghosts, no control object, the given
   // slave indexes, and a move list whose first queue has `queue0` moves.
   auto start = [](S32 slave0, U32 queue0) {
      BitStream s;
      s.writeFlag(false);
      s.writeFlag(false);
      s.writeFlag(false);
      // The control object, then below it the seven slaves; -1 stands for none.
      s.writeS32(-1);
      s.writeS32(slave0);
      for (int i = 1; i < 7; ++i)
         s.writeS32(-1);
      s.writeU32(0);
      s.writeU32(0);
      s.writeU32(0);
      // Only the count is written, with no moves behind it, so a huge count has to be refused as a
      // number before anything is read or reserved for it.
      s.writeU32(queue0);
      for (int q = 1; q < 8; ++q)
         s.writeU32(0);
      return payload(s);
   };
   BitStream junk;
   // A fixed pattern, cut to a byte (7 * 37 = 259 gives 3), so that a failure repeats.
   for (int i = 0; i < 40; ++i)
      junk.writeU8(static_cast<U8>(i * 37));
   // A start block holds 3 flags and 19 numbers of 32 bits, 611 bits or 0x263, in 77 bytes. With
   // the low byte made 0xff the count reads 0x2ff, or 767 bits, where the bytes hold only 616.
   std::vector<U8> tooLong = start(-1, 0);
   tooLong[0] = 0xff;   // a bit count past the block
   struct Case {
      const char* name;
      std::vector<std::pair<DemoBlock, std::vector<U8>>> blocks;
      // Only part of the message, looked for anywhere in the captured log.
      const char* error;
      bool starts;   // the start block is good: the trouble comes later
   };
   const Case cases[] = {
      {"no blocks", {}, "the file does not begin with a start block", false},
      {"a packet first", {{DemoBlock::Packet, start(-1, 0)}}, "the file does not begin with a start block", false},
      {"a slave index past any ghost", {{DemoBlock::Start, start(5000, 0)}}, "the demo's slave names no game ghost (5000)", false},
      {"a slave index no ghost has", {{DemoBlock::Start, start(7, 0)}}, "the demo's slave names no game ghost (7)", false},
      {"a queue longer than any client holds", {{DemoBlock::Start, start(-1, 1000000000)}}, "a move queue longer than a client holds", false},
      {"a bit count that does not match", {{DemoBlock::Start, tooLong}}, "a bit count that does not match its block", false},
      {"a packet of nonsense", {{DemoBlock::Start, start(-1, 0)}, {DemoBlock::Packet, payload(junk)}}, "NetConnection: ", true},
      {"a second start block", {{DemoBlock::Start, start(-1, 0)}, {DemoBlock::Start, start(-1, 0)}}, "a second start block", true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      writeDemo(c.blocks);
      GameConnection* p = player();
      // Captures from here on, so the messages belong to this case's playback.
      LogCapture log;
      const bool started = p->replayDemoRecord(demo.c_str());
      EXPECT_EQ(started, c.starts);
      if (started) {
         // A few ticks are enough to reach the bad block, and the loop ends early once the
         // connection is gone.
         for (int i = 0; i < 4 && Sim::findObject("Player"); ++i)
            ProcessList::getClient()->advanceTime(ProcessList::TickMs);
         Sim::advanceTime(1);
         EXPECT_EQ(Sim::findObject("Player"), nullptr);
      } else {
         // A start that failed leaves the connection to the test; deleting it frees the name for
         // the next case.
         p->deleteObject();
      }
      EXPECT_TRUE(log.contains(c.error)) << log.text();
   }

   // A file with a block longer than what follows it.
   {
      FILE* f = std::fopen(demo.c_str(), "wb");
      // Eight bytes of header, a type byte of 1 and the length 0x0fffffff, about 268 million
      // bytes, with nothing after it.
      std::fwrite("TLDEMO1\n\x01\xff\xff\xff\x0f", 1, 13, f);
      std::fclose(f);
      GameConnection* p = player();
      LogCapture log;
      EXPECT_FALSE(p->replayDemoRecord(demo.c_str()));
      EXPECT_TRUE(log.contains("damaged demo file: a block of")) << log.text();
      p->deleteObject();
   }
   for (const char* bad : {"/nonexistent/file.dem", "TLDEMO"}) {
      GameConnection* p = player();
      LogCapture log;
      if (std::string(bad) == "TLDEMO") {
         // The second entry is only a marker: it is swapped for the path of a file that exists but
         // has the wrong contents.
         writeFile(demo, "not a demo at all");
         bad = demo.c_str();
      }
      EXPECT_FALSE(p->replayDemoRecord(bad));
      // One error for each bad file, neither silence nor a string of them.
      EXPECT_EQ(log.count(Con::Error), 1u) << log.text();
      p->deleteObject();
   }
}

TEST_F(DemoTest, aPlaybackRoutesTheEightMovesOfATickToTheirQueues) {
   endLiveGame();
   GameConnection* p = player();
   BitStream start;
   start.writeFlag(false);
   start.writeFlag(false);
   start.writeFlag(false);
   // The same layout as the start block of the test above: a control object and seven slaves, all
   // none, then three move numbers and eight empty queues.
   for (int i = 0; i < 8; ++i)
      start.writeS32(-1);
   for (int i = 0; i < 11; ++i)
      start.writeU32(0);
   std::vector<std::pair<DemoBlock, std::vector<U8>>> blocks = {{DemoBlock::Start, payload(start)}};
   for (int t = 0; t < 2; ++t) {
      // Each tick is a Tick block followed by eight Move blocks. No block names its queue, so a
      // move's place after the Tick has to decide it.
      blocks.push_back({DemoBlock::Tick, {}});
      for (U32 q = 0; q < 8; ++q) {
         Move m;
         // One step is a 65536th of a turn, so after clamp the 16-bit yaw is q + 1: queue 5 should
         // hold 6, and no queue's value is 0.
         m.yaw = static_cast<F32>((q + 1) * 6.283185307179586 / 65536.0);
         m.clamp();
         BitStream s;
         m.writeRecord(&s);
         blocks.push_back({DemoBlock::Move, payload(s)});
      }
   }
   writeDemo(blocks);
   ASSERT_TRUE(p->replayDemoRecord(demo.c_str()));
   ProcessList::getClient()->advanceTime(ProcessList::TickMs);
   ProcessList::getClient()->advanceTime(ProcessList::TickMs);
   for (U32 q = 0; q < 8; ++q) {
      SCOPED_TRACE(q);
      // An assert, since the next line reads the second move and must not reach past a shorter
      // queue.
      ASSERT_EQ(p->getMoveList().getQueueLength(q), 2u);
      EXPECT_EQ(p->getMoveList().getQueue(q)[1].pyaw, q + 1);
   }
}

} // namespace
