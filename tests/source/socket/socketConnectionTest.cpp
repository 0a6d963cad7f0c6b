// The TCP line link against a real client (a python3 socket peer): lines both ways, the field
// split, one client only, the close notice, and peers that misbehave (floods, garbage, huge lines,
// no newline, resets, a client that stops reading). Every link here listens on a free port.
#include "pythonPeer.h"

#include "source/socket/socketConnection.h"

#include "platform/platform.h"
#include "sim/sim.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class SocketConnectionThreaded : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      mThreadsBefore = countThreads();
   }
   // Tests that play the main loop's frames leave none behind.
   void TearDown() override {
      Platform::resetFrameNumber();
      EngineTest::TearDown();
   }

   // The link on a free port, accepting (its first poll starts the accept thread).
   std::unique_ptr<SocketConnection> startLink() {
      auto link = std::make_unique<SocketConnection>();
      link->startServer("0");
      EXPECT_NE(link->getPort(), 0);
      EXPECT_EQ(link->clientToServer(), "");
      return link;
   }

   // Polls until a text equal to `last` arrived; returns every text before it.
   static std::vector<std::string> pollUntil(SocketConnection& link, const std::string& last) {
      std::vector<std::string> got;
      bool seen = false;
      waitFor([&] {
         for (std::string t = link.clientToServer(); !t.empty(); t = link.clientToServer()) {
            if (t == last) {
               seen = true;
               return true;
            }
            got.push_back(t);
         }
         return false;
      });
      EXPECT_TRUE(seen) << "\"" << last << "\" never arrived";
      return got;
   }

   static std::string eval(const std::string& code) { return Con::evaluate(code.c_str(), false, "test.cs"); }

   // Every thread the link started has ended.
   void expectNoThreadLeft() {
      EXPECT_TRUE(waitFor([&] { return countThreads() == mThreadsBefore; })) << countThreads() << " threads, "
                                                                              << mThreadsBefore << " before";
   }

   int mThreadsBefore = 0;
};

TEST_F(SocketConnectionThreaded, LinesTravelBothWaysAndTheCloseNoticeEndsTheStream) {
   PythonPeer peer;
   ASSERT_TRUE(peer.isRunning());
   {
      auto link = startLink();
      ASSERT_TRUE(peer.connect(link->getPort()));
      ASSERT_TRUE(peer.send("STATE:3:ok\n"));

      // Through the scripts' own calls.
      std::string text;
      ASSERT_TRUE(waitFor([&] {
         text = eval("return SocketConnection.clientToServer();");
         return !text.empty();
      }));
      EXPECT_EQ(text, "STATE:3:ok");
      Con::setVariable("$text", text.c_str());
      EXPECT_EQ(eval("return SocketConnection.arrayAt($text, 0);"), "STATE");
      EXPECT_EQ(eval("return SocketConnection.arrayAt($text, 1);"), "3");
      EXPECT_EQ(eval("return SocketConnection.arrayAt($text, 2);"), "ok");
      EXPECT_EQ(eval("return SocketConnection.arrayAt($text, 3);"), "");
      EXPECT_EQ(eval("return SocketConnection.clientToServer();"), "");

      eval("SocketConnection.serverToClient(7, \"go\");");
      EXPECT_EQ(peer.command("recvline"), "line " + PythonPeer::toHex("7:go\n"));
      EXPECT_TRUE(link->isClientConnected());
      // The client reads on while the link goes, and hangs up when its stream ends.
      ASSERT_TRUE(peer.write("recveof"));
   }
   // The client got the notice, then the end of its stream.
   EXPECT_EQ(peer.reply(), "eof " + PythonPeer::toHex("0:99:\n"));
   expectNoThreadLeft();
}

TEST_F(SocketConnectionThreaded, ArrayAtSplitsAtColonsSkippingEmptyFields) {
   struct Case {
      const char* data;
      const char* index;
      const char* field;
   };
   const Case cases[] = {
       {"a:b:c", "0", "a"},      {"a:b:c", "2", "c"},     {"a:b:c", "3", ""},     {"::a::b:", "1", "b"},
       {":::", "0", ""},         {"", "0", ""},           {"a:b", "-1", ""},      {"a:b", "1x", "b"},
       {"a:b", "x", "a"},        {"a:b", "99999999999999999999", ""},            {"one", "0", "one"},
   };
   auto link = std::make_unique<SocketConnection>();
   link->startServer("0");
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.data) + " @ " + c.index);
      Con::setVariable("$data", c.data);
      Con::setVariable("$i", c.index);
      EXPECT_EQ(eval("return SocketConnection.arrayAt($data, $i);"), c.field);
   }
}

// What the client sends, in separate sends (the link must not care how TCP cuts it), and the
// texts the scripts get for it.
struct FramingCase {
   const char* name;
   std::vector<std::string> sends;
   bool endWithClose;   // the client hangs up after the sends instead of sending "end"
   std::vector<std::string> texts;
};

TEST_F(SocketConnectionThreaded, ReceivedBytesAreCutIntoLinesAcrossReads) {
   const std::string piece(SocketConnection::MaxLineLength, 'p');
   const FramingCase cases[] = {
       {"line feed", {"abc\n"}, false, {"abc"}},
       {"carriage return and line feed", {"abc\r\n"}, false, {"abc"}},
       {"two lines in one send", {"a\nb\n"}, false, {"a", "b"}},
       {"a line over three sends", {"ab", "c", "d\n"}, false, {"abcd"}},
       {"carriage return and line feed split", {"a:b\r", "\n"}, false, {"a:b"}},
       {"one byte without newline, then hang-up", {"x"}, true, {"x"}},
       {"a line cut by the hang-up", {"full\nhalf"}, true, {"full", "half"}},
       {"a line of exactly the limit", {piece + "\n"}, false, {piece}},
       {"a line past the limit", {piece + piece + "tail\n"}, false, {piece, piece, "tail"}},
       {"the limit, then its newline apart", {piece + "\r", "\n"}, false, {piece}},
       {"no newline at all, then hang-up", {piece + piece + "rest"}, true, {piece, piece, "rest"}},
       {"a zero byte", {std::string("ab\0cd\n", 6)}, false, {"ab"}},
       {"high bytes and colons", {"\xff\xfe:\x80:\x01\n"}, false, {"\xff\xfe:\x80:\x01"}},
   };
   for (const FramingCase& c : cases) {
      SCOPED_TRACE(c.name);
      PythonPeer peer;
      auto link = startLink();
      ASSERT_TRUE(peer.connect(link->getPort()));
      for (const std::string& s : c.sends)
         ASSERT_TRUE(peer.send(s));
      std::vector<std::string> got;
      if (c.endWithClose) {
         // Accepted before it hangs up, so "not connected" below means "ended".
         ASSERT_TRUE(waitFor([&] { return link->isClientConnected(); }));
         ASSERT_EQ(peer.command("close"), "ok");
         ASSERT_TRUE(waitFor([&] { return !link->isClientConnected(); }));
         for (std::string t = link->clientToServer(); !t.empty(); t = link->clientToServer())
            got.push_back(t);
      } else {
         ASSERT_TRUE(peer.send("end\n"));
         got = pollUntil(*link, "end");
         ASSERT_EQ(peer.command("close"), "ok");
      }
      EXPECT_EQ(got, c.texts);
   }
   expectNoThreadLeft();
}

TEST_F(SocketConnectionThreaded, OversizedLinesAndZeroBytesAreReported) {
   PythonPeer peer;
   auto link = startLink();
   ASSERT_TRUE(peer.connect(link->getPort()));
   LogCapture log;
   ASSERT_TRUE(peer.send(std::string(3 * SocketConnection::MaxLineLength, 'h') + "\n" + std::string("z\0z\n", 4) +
                         "end\n"));
   EXPECT_EQ(pollUntil(*link, "end").size(), 4u);
   EXPECT_TRUE(log.contains("a line from the client is longer than 4096 bytes; it is queued in pieces"))
       << log.text();
   EXPECT_TRUE(log.contains("holds a zero byte; it is cut there (1 of 3 byte(s) kept)")) << log.text();
   // One report per oversized line, not per piece.
   size_t reports = 0;
   for (const std::string& l : log.lines())
      reports += l.find("longer than") != std::string::npos;
   EXPECT_EQ(reports, 1u);
}

TEST_F(SocketConnectionThreaded, SecondClientIsRefusedAtOnce) {
   PythonPeer first, second, third;
   {
      LogCapture log;
      auto link = startLink();
      const unsigned port = link->getPort();
      ASSERT_TRUE(first.connect(port));
      ASSERT_TRUE(first.send("one\n"));
      EXPECT_TRUE(pollUntil(*link, "one").empty());
      EXPECT_TRUE(log.contains("client connected from 127.0.0.1")) << log.text();
      EXPECT_TRUE(log.contains("the port is closed to further clients")) << log.text();
      EXPECT_EQ(link->getPort(), 0);

      // Nobody listens any more: the second client learns it from its connect.
      EXPECT_EQ(second.command("connect " + std::to_string(port)).rfind("error ConnectionRefusedError", 0), 0u);
      ASSERT_TRUE(first.send("two\n"));
      EXPECT_TRUE(pollUntil(*link, "two").empty());
      // Once the first has gone too, the link still takes nobody.
      ASSERT_EQ(first.command("close"), "ok");
      ASSERT_TRUE(waitFor([&] { return !link->isClientConnected(); }));
      EXPECT_EQ(third.command("connect " + std::to_string(port)).rfind("error ConnectionRefusedError", 0), 0u);
      link->startServer("0");
      EXPECT_EQ(link->getPort(), 0);
      EXPECT_TRUE(log.contains("it does not listen again")) << log.text();
   }
   expectNoThreadLeft();
}

TEST_F(SocketConnectionThreaded, ClientWaitingInTheBacklogIsResetWhenTheFirstIsAccepted) {
   PythonPeer first, second;
   {
      auto link = std::make_unique<SocketConnection>();
      link->startServer("0");
      // Both handshakes complete in the kernel before the link accepts anybody.
      ASSERT_TRUE(first.connect(link->getPort()));
      ASSERT_TRUE(second.connect(link->getPort()));
      ASSERT_TRUE(first.send("from-first\n"));
      ASSERT_TRUE(second.send("from-second\n"));
      EXPECT_EQ(link->clientToServer(), "");
      ASSERT_TRUE(waitFor([&] { return link->isClientConnected(); }));
      // Whichever came first is served; the other is reset at once, not at the game's exit.
      std::string got;
      ASSERT_TRUE(waitFor([&] { return !(got = link->clientToServer()).empty(); }));
      EXPECT_EQ(got, "from-first");
      const std::string end = second.command("recveof");
      EXPECT_TRUE(end == "eof " || end.rfind("error ConnectionResetError", 0) == 0) << end;
      ASSERT_TRUE(first.write("recveof"));
   }
   EXPECT_EQ(first.reply(), "eof " + PythonPeer::toHex("0:99:\n"));
   expectNoThreadLeft();
}

TEST_F(SocketConnectionThreaded, PollsOfOneFrameHandOutOnlyWhatArrivedBeforeItBegan) {
   PythonPeer peer;
   auto link = startLink();
   ASSERT_TRUE(peer.connect(link->getPort()));
   ASSERT_TRUE(peer.send("a\nb\n"));
   // Frames begin until "a" is due; "b" came with it, so the same frame hands it out too.
   ASSERT_TRUE(waitFor([&] {
      Platform::beginFrame();
      return link->clientToServer() == "a";
   }));
   EXPECT_EQ(link->clientToServer(), "b");
   EXPECT_EQ(link->clientToServer(), "");

   // Arriving while the frame runs, it waits for the next frame.
   ASSERT_TRUE(peer.send("c\n"));
   ASSERT_TRUE(waitFor([&] { return link->getWaitingTextCount() == 1; }));
   EXPECT_EQ(link->clientToServer(), "");
   EXPECT_EQ(link->getWaitingTextCount(), 1u);
   Platform::beginFrame();
   EXPECT_EQ(link->clientToServer(), "c");
   EXPECT_EQ(link->clientToServer(), "");

   // A client sending without pause: every frame's read-until-empty loop ends, with no more than
   // was waiting when the frame began, and every line comes once and in order.
   const int count = 200000;
   ASSERT_EQ(peer.command("floodasync " + std::to_string(count)), "ok");
   int next = 0, frames = 0;
   bool inOrder = true, bounded = true;
   waitFor([&] {
      Platform::beginFrame();
      ++frames;
      const size_t waiting = link->getWaitingTextCount();
      size_t handed = 0;
      for (std::string t = link->clientToServer(); !t.empty(); t = link->clientToServer()) {
         inOrder = inOrder && t == "line:" + std::to_string(next);
         ++next;
         ++handed;
      }
      bounded = bounded && handed <= waiting;
      return next >= count;
   }, std::chrono::seconds(60));
   EXPECT_EQ(next, count);
   EXPECT_TRUE(inOrder);
   EXPECT_TRUE(bounded);
   EXPECT_GT(frames, 1);
   EXPECT_EQ(peer.command("waitflood " + std::to_string(count)), "flooded " + std::to_string(count));
}

TEST_F(SocketConnectionThreaded, FloodIsThrottledAndNothingIsLost) {
   // More texts than the queue holds: receiving must pause (TCP holds the rest) and go on as the
   // scripts fetch, every line arriving once and in order.
   const int count = static_cast<int>(SocketConnection::MaxQueuedTexts) * 3;
   PythonPeer peer;
   auto link = startLink();
   ASSERT_TRUE(peer.connect(link->getPort()));
   LogCapture log;
   ASSERT_EQ(peer.command("floodasync " + std::to_string(count)), "ok");
   ASSERT_TRUE(waitFor([&] { return log.contains("receiving pauses until the scripts fetch some"); }));

   int next = 0;
   bool inOrder = true;
   waitFor([&] {
      for (std::string t = link->clientToServer(); !t.empty(); t = link->clientToServer()) {
         inOrder = inOrder && t == "line:" + std::to_string(next);
         ++next;
      }
      return next >= count;
   }, std::chrono::seconds(60));
   EXPECT_EQ(next, count);
   EXPECT_TRUE(inOrder);
   EXPECT_EQ(peer.command("waitflood " + std::to_string(count)), "flooded " + std::to_string(count));
}

TEST_F(SocketConnectionThreaded, DestroyingAFullyQueuedLinkDoesNotHang) {
   PythonPeer peer;
   {
      auto link = startLink();
      ASSERT_TRUE(peer.connect(link->getPort()));
      LogCapture log;
      ASSERT_EQ(peer.command("floodasync " + std::to_string(SocketConnection::MaxQueuedTexts * 4)), "ok");
      ASSERT_TRUE(waitFor([&] { return log.contains("receiving pauses"); }));
      // Destroyed with its receive thread waiting for room and the client still sending.
   }
   expectNoThreadLeft();
   // The flood thread ends in an error or finishes; either way the peer answers.
   EXPECT_NE(peer.command("waitflood x", std::chrono::seconds(30)), "timeout");
}

TEST_F(SocketConnectionThreaded, ClientThatHangsUpOrResetsLeavesTheLinkQuiet) {
   for (const char* how : {"close", "reset"}) {
      SCOPED_TRACE(how);
      PythonPeer peer;
      LogCapture log;
      {
         auto link = startLink();
         ASSERT_TRUE(peer.connect(link->getPort()));
         ASSERT_TRUE(peer.send("kept\nhalf-line"));
         ASSERT_TRUE(waitFor([&] { return log.contains("client connected from 127.0.0.1"); }));
         ASSERT_EQ(peer.command(how), "ok");
         ASSERT_TRUE(waitFor([&] { return !link->isClientConnected(); }));
         // Texts queued before the end can still be fetched; sending now does nothing.
         if (std::string(how) == "close") {
            EXPECT_EQ(link->clientToServer(), "kept");
            EXPECT_EQ(link->clientToServer(), "half-line");
         }
         link->serverToClient("1", "nobody-listens");
         EXPECT_EQ(log.count(Con::Error), 0u) << log.text();
      }
      // No notice was due, and nothing was sent to a closed socket.
      EXPECT_FALSE(log.contains("sending to the client failed")) << log.text();
   }
   expectNoThreadLeft();
}

TEST_F(SocketConnectionThreaded, ClientThatStopsReadingIsGivenUpWithoutBlockingTheGame) {
   PythonPeer peer;
   auto link = startLink();
   ASSERT_TRUE(peer.connect(link->getPort()));
   ASSERT_EQ(peer.command("nonreading"), "ok");
   ASSERT_TRUE(peer.send("hello\n"));
   EXPECT_TRUE(pollUntil(*link, "hello").empty());

   LogCapture log;
   const std::string data(64 * 1024, 'd');
   // Each send waits at most the send timeout, so this ends once the socket buffers are full.
   for (int i = 0; i < 4096 && link->isClientConnected(); ++i)
      link->serverToClient("5", data.c_str());
   EXPECT_FALSE(link->isClientConnected());
   EXPECT_TRUE(log.contains("the client has not read for 2000 ms")) << log.text();
   // Further lines go nowhere, quietly.
   const size_t errors = log.count(Con::Error);
   link->serverToClient("5", "more");
   EXPECT_EQ(log.count(Con::Error), errors);
   link.reset();
   expectNoThreadLeft();
}

TEST_F(SocketConnectionThreaded, ShutsDownCleanlyInEveryState) {
   struct Case {
      const char* name;
      bool listen, poll, connect, hangUp;
   };
   const Case cases[] = {
       {"never started", false, false, false, false},
       {"listening, never polled", true, false, false, false},
       {"accepting, nobody came", true, true, false, false},
       {"client connected", true, true, true, false},
       {"client already gone", true, true, true, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      PythonPeer peer;
      {
         SocketConnection link;
         if (c.listen)
            link.startServer("0");
         EXPECT_EQ(Sim::findObject("SocketConnection") != nullptr, c.listen);
         if (c.poll) {
            EXPECT_EQ(link.clientToServer(), "");
         }
         if (c.connect) {
            ASSERT_TRUE(peer.connect(link.getPort()));
            ASSERT_TRUE(waitFor([&] { return link.isClientConnected(); }));
         }
         if (c.hangUp) {
            ASSERT_EQ(peer.command("close"), "ok");
            ASSERT_TRUE(waitFor([&] { return !link.isClientConnected(); }));
         } else if (c.connect) {
            ASSERT_TRUE(peer.write("recveof"));
         }
      }
      EXPECT_EQ(Sim::findObject("SocketConnection"), nullptr);
      if (c.connect && !c.hangUp) {
         EXPECT_EQ(peer.reply(), "eof " + PythonPeer::toHex("0:99:\n"));
      }
      expectNoThreadLeft();
   }
}

TEST_F(SocketConnectionThreaded, BusyPortIsReportedAndTheLinkStaysEmpty) {
   // Someone else holds the port.
   int holder = socket(AF_INET, SOCK_STREAM, 0);
   ASSERT_GE(holder, 0);
   sockaddr_in addr{};
   addr.sin_family = AF_INET;
   addr.sin_addr.s_addr = htonl(INADDR_ANY);
   ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
   ASSERT_EQ(listen(holder, 1), 0);
   socklen_t len = sizeof(addr);
   ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
   const std::string port = std::to_string(ntohs(addr.sin_port));

   LogCapture log;
   {
      SocketConnection link;
      link.startServer(port.c_str());
      EXPECT_TRUE(log.contains("cannot listen on TCP port " + port + " (bind: Address already in use)"))
          << log.text();
      // Registered all the same: the scripts poll a link that stays empty and starts no thread.
      EXPECT_EQ(eval("return SocketConnection.clientToServer();"), "");
      EXPECT_EQ(eval("SocketConnection.serverToClient(1, \"x\"); return isObject(SocketConnection);"), "1");
      EXPECT_EQ(countThreads(), mThreadsBefore);
      EXPECT_FALSE(link.isServerStopped());
   }
   close(holder);
}

TEST_F(SocketConnectionThreaded, WrongArgumentCountsPrintTheUsage) {
   SocketConnection link;
   link.startServer("0");
   const struct {
      const char* call;
      const char* usage;
   } cases[] = {
       {"SocketConnection.serverToClient(1);", "serverToClient(string clientID, string data)"},
       {"SocketConnection.clientToServer(1);", "clientToServer()"},
       {"SocketConnection.arrayAt(\"a:b\");", "arrayAt(string data, int i)"},
   };
   for (const auto& c : cases) {
      SCOPED_TRACE(c.call);
      LogCapture log;
      eval(c.call);
      EXPECT_TRUE(log.contains(c.usage)) << log.text();
   }
}

TEST_F(SocketConnectionThreaded, ScriptDeleteOnlyUnregistersTheOwnedObject) {
   PythonPeer peer;
   {
      SocketConnection link;
      link.startServer("0");
      EXPECT_EQ(link.clientToServer(), "");
      ASSERT_TRUE(peer.connect(link.getPort()));
      ASSERT_TRUE(waitFor([&] { return link.isClientConnected(); }));
      eval("SocketConnection.delete();");
      EXPECT_EQ(eval("return isObject(SocketConnection);"), "0");
      // Still alive and linked: its owner ends it.
      link.serverToClient("2", "still here");
      EXPECT_EQ(peer.command("recvline"), "line " + PythonPeer::toHex("2:still here\n"));
      ASSERT_TRUE(peer.write("recveof"));
   }
   EXPECT_EQ(peer.reply(), "eof " + PythonPeer::toHex("0:99:\n"));
}

// The program's own order: the engine shuts down (deleting every registered object) while the
// link lives on as a local, and the link's destructor runs last.
TEST(SocketConnectionShutdownThreaded, OutlivesTheEngineAndStillSendsTheNotice) {
   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
   const int threadsBefore = countThreads();
   PythonPeer peer;
   {
      SocketConnection link;
      link.startServer("0");
      EXPECT_EQ(link.clientToServer(), "");
      ASSERT_TRUE(peer.connect(link.getPort()));
      ASSERT_TRUE(peer.send("late\n"));
      ASSERT_TRUE(waitFor([&] { return link.isClientConnected(); }));
      Sim::shutdown();
      Con::shutdown();
      EXPECT_EQ(link.isRemoved(), true);
      ASSERT_TRUE(peer.write("recveof"));
   }
   EXPECT_EQ(peer.reply(), "eof " + PythonPeer::toHex("0:99:\n"));
   EXPECT_TRUE(waitFor([&] { return countThreads() == threadsBefore; }));
}

} // namespace
