// The real program while its linked application sends without pause: the scripts drain the link
// as the demo does (read until "" every 100 ms), and the game must keep its frames, its touches
// and its shutdown. Also: a second application trying to link is refused at once.
#include "pythonPeer.h"
#include "tuioTestSupport.h"

#include "source/main/programRunner.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A touch pad over the whole window counts clicks; the link is drained as the demo drains it,
// checking that the lines come in order; a heartbeat every 100 ms says when it ran and how far
// the link has got.
const char* const FloodScript = R"CS(
$pref::AutoExecute::v2OVServer = 1;
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
$touches = 0;
new GuiControl(Screen) {
   position = "0 0";
   extent = "1024 768";
   new GuiButtonCtrl(Pad) { position = "0 0"; extent = "1024 768"; command = "$touches++; echo(\"touch \" @ $touches);"; };
};
Canvas.setContent(Screen);

$next = 0;
$bad = 0;
function heartbeat()
{
   echo("heartbeat " @ getRealTime() @ " lines " @ $next @ " bad " @ $bad);
   schedule(100, 0, "heartbeat");
}
function linkPoll()
{
   for (%text = SocketConnection.clientToServer(); %text !$= ""; %text = SocketConnection.clientToServer())
   {
      if (%text !$= ("line:" @ $next))
      {
         $bad++;
         if ($bad <= 3)
            echo("out of order: " @ %text @ " where line:" @ $next @ " was due");
      }
      $next++;
   }
   schedule(100, 0, "linkPoll");
}
schedule(0, 0, "heartbeat");
schedule(0, 0, "linkPoll");
echo("flood test ready");
)CS";

struct Heartbeat {
   long ms;
   long lines;
   long bad;
};

std::vector<Heartbeat> heartbeats(const std::string& out) {
   std::vector<Heartbeat> beats;
   std::istringstream in(out);
   for (std::string line; std::getline(in, line);) {
      Heartbeat h{};
      if (std::sscanf(line.c_str(), "heartbeat %ld lines %ld bad %ld", &h.ms, &h.lines, &h.bad) == 3)
         beats.push_back(h);
   }
   return beats;
}

long longestGap(const std::vector<Heartbeat>& beats) {
   long gap = 0;
   for (size_t i = 1; i < beats.size(); ++i)
      gap = std::max(gap, beats[i].ms - beats[i - 1].ms);
   return gap;
}

long parseFlooded(const std::string& reply) {
   long n = -1;
   return std::sscanf(reply.c_str(), "flooded %ld", &n) == 1 ? n : -1;
}

// Taps the middle of the table `count` times, one tap every `interval`, each with a finger of
// its own (down in one frame, up in the next).
void tap(int count, std::chrono::milliseconds interval) {
   UdpSender touch(3333);
   int fseq = 1;
   for (int i = 0; i < count; ++i) {
      const int32_t session = 100 + i;
      touch.send(cursorBundle({session}, {{session, 0.5f, 0.5f}}, fseq++));
      touch.send(cursorBundle({}, {}, fseq++));
      // Paces the sender, as a hand would; nothing waits on a result here.
      std::this_thread::sleep_for(interval);
   }
}

// The game in `dir` with its link on TCP 1313 and the python client connected to it; false
// (after a skip or a failure) when that could not be set up.
bool startLinkedGame(const std::string& dir, std::unique_ptr<RunningGame>& game, PythonPeer& peer) {
   game = startGameOwningTheTouchPort(dir);
   if (!game)
      return false;
   EXPECT_TRUE(game->waitForOutput("flood test ready")) << game->output();
   // The link comes up after the main script has run: listening, or why not.
   EXPECT_TRUE(game->waitForOutput("TCP port 1313")) << game->output();
   if (game->output().find("cannot listen on TCP port 1313") != std::string::npos) {
      // The lock keeps this run's tests apart, not other processes of the machine.
      return false;
   }
   EXPECT_NE(game->output().find("SocketConnection: listening on TCP port 1313."), std::string::npos)
       << game->output();
   EXPECT_EQ(peer.command("connect 1313 10"), "ok");
   return game->waitForOutput("SocketConnection: client connected from 127.0.0.1");
}

TEST(LinkUnderFlood, FloodingClientCannotFreezeTheGameItsTouchesOrItsShutdown) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", FloodScript);
   std::unique_ptr<RunningGame> game;
   PythonPeer peer;
   ASSERT_TRUE(peer.isRunning());
   if (!startLinkedGame(dir, game, peer)) {
      if (game && game->output().find("cannot listen on TCP port 1313") != std::string::npos)
         GTEST_SKIP() << "TCP port 1313 is held by another process";
      FAIL() << (game ? game->output() : "no game");
   }

   // Five seconds of lines as fast as the link takes them, and touches meanwhile.
   const int taps = 20;
   ASSERT_EQ(peer.command("floodfor 5 0"), "ok");
   tap(taps, std::chrono::milliseconds(200));
   const long sent = parseFlooded(peer.command("floodsent", std::chrono::seconds(30)));
   ASSERT_GT(sent, 0);
   // Every line arrives, once and in order, and every touch.
   EXPECT_TRUE(game->waitForOutput("lines " + std::to_string(sent) + " bad 0\n", std::chrono::seconds(30)))
       << game->output().substr(game->output().size() > 3000 ? game->output().size() - 3000 : 0);
   EXPECT_TRUE(game->waitForOutput("touch " + std::to_string(taps) + "\n", std::chrono::seconds(30)))
       << game->output().substr(game->output().size() > 3000 ? game->output().size() - 3000 : 0);

   // Flooding again, the game is asked to quit.
   ASSERT_EQ(peer.command("floodfor 20 " + std::to_string(sent)), "ok");
   ASSERT_TRUE(waitFor([&] {
      const std::vector<Heartbeat> beats = heartbeats(game->output());
      return !beats.empty() && beats.back().lines > sent + 10000;
   }, std::chrono::seconds(20)));
   const auto quitAt = std::chrono::steady_clock::now();
   EXPECT_EQ(game->stop(std::chrono::seconds(30)), 0);
   const auto exitMs =
       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quitAt).count();
   EXPECT_LT(exitMs, 1000);
   const long sentAgain = parseFlooded(peer.command("floodsent", std::chrono::seconds(30)));

   const std::string out = game->output();
   const std::vector<Heartbeat> beats = heartbeats(out);
   ASSERT_GT(beats.size(), 50u);
   const long gap = longestGap(beats);
   EXPECT_LE(gap, 500);
   EXPECT_EQ(beats.back().bad, 0);
   EXPECT_EQ(out.find("out of order"), std::string::npos);
   // The figures of the run, for the record.
   std::cout << "flood: " << sent << " lines sent in 5 s and " << sent << " received in order; " << sentAgain
             << " more sent before the quit, " << beats.back().lines - sent << " of them received; longest gap "
             << "between heartbeats " << gap << " ms; exit " << exitMs << " ms after SIGTERM\n";
   RecordProperty("lines_sent", static_cast<int>(sent));
   RecordProperty("longest_gap_ms", static_cast<int>(gap));
   RecordProperty("exit_ms", static_cast<int>(exitMs));
}

TEST(LinkUnderFlood, SecondApplicationIsRefusedAtOnce) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", FloodScript);
   std::unique_ptr<RunningGame> game;
   PythonPeer first, second;
   if (!startLinkedGame(dir, game, first)) {
      if (game && game->output().find("cannot listen on TCP port 1313") != std::string::npos)
         GTEST_SKIP() << "TCP port 1313 is held by another process";
      FAIL() << (game ? game->output() : "no game");
   }
   EXPECT_TRUE(game->waitForOutput("the port is closed to further clients")) << game->output();
   const std::string refused = second.command("connect 1313");
   EXPECT_EQ(refused.rfind("error ConnectionRefusedError", 0), 0u) << refused;
   // The first one is still served.
   ASSERT_TRUE(first.send("line:0\n"));
   EXPECT_TRUE(game->waitForOutput("lines 1 bad 0\n")) << game->output();
   ASSERT_TRUE(first.write("recveof"));
   EXPECT_EQ(game->stop(), 0);
   EXPECT_EQ(first.reply(), "eof " + PythonPeer::toHex("0:99:\n"));
}

} // namespace
