// The TUIO client against real UDP datagrams: from the python tracker and oscsend (senders that
// share no code with the client) and from C++ for the corner cases.
#include "sdk/tuio/TuioClient.h"
#include "sdk/tuio/TuioCursor.h"

#include "support/engineTestSupport.h"
#include "tuioTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <cmath>
#include <random>
#include <thread>
#include <type_traits>
#include <variant>

namespace {

using Kind = TuioEvent::Kind;

// A UDP port held by the test, so a client cannot bind it.
class HeldPort {
public:
   // The port in the zeroed address stays 0, so the kernel picks a free one and getsockname reads
   // back which. Binding to every local address means a later bind to the same port collides
   // whatever address it names.
   HeldPort() : mFd(::socket(AF_INET, SOCK_DGRAM, 0)) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      ::bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      // An in-out argument: it goes in as the room available in `a` and comes back as the length
      // written.
      socklen_t len = sizeof(a);
      ::getsockname(mFd, reinterpret_cast<sockaddr*>(&a), &len);
      mPort = ntohs(a.sin_port);
   }
   // Closing the socket gives the port back, so a HeldPort has to outlive the client that is meant
   // to fail on it.
   ~HeldPort() { ::close(mFd); }
   int port() const { return mPort; }

private:
   int mFd;
   int mPort = 0;
};

// Runs a client on its own receive thread, with one recording listener and one sender aimed at its
// port. Tests send datagrams from the test thread, wait on the packet count or on the recorded
// events, then check what was recorded. Because delivery is asynchronous, a check that something
// did not happen needs a later event or packet to wait for first.
class TuioClientThreaded : public ::testing::Test {
protected:
   void SetUp() override {
      // Port 0 asks for any free port, so tests can run side by side. The sender has to be built
      // from getPort(), which gives the port actually bound.
      client = std::make_unique<TuioClient>(0);
      ASSERT_NE(client->getPort(), 0);
      client->addTuioListener(&listener);
      sender = std::make_unique<UdpSender>(client->getPort());
      // The listener is registered before the receive thread starts, so it hears events from the
      // first frame on.
      client->connect(false);
      ASSERT_TRUE(client->isConnected());
   }
   // Some tests disconnect in their own body, so this call also relies on a second disconnect
   // being harmless.
   void TearDown() override {
      client->disconnect();
      EXPECT_FALSE(client->isConnected());
   }

   // Waits until the client has taken `n` datagrams in all since the test began.
   bool waitForPackets(uint64_t n) {
      // Dropped datagrams count too: the late-frame test waits on this count after frames that
      // produce no event.
      return waitFor([&] { return client->getPacketCount() >= n; });
   }
   // A failed ASSERT here returns from this helper only. The test is marked failed but its body
   // carries on, so a wait that follows may run to its timeout.
   void sendCursors(const std::vector<int32_t>& alive, const std::vector<CursorRow>& sets, int32_t fseq) {
      ASSERT_TRUE(sender->send(cursorBundle(alive, sets, fseq)));
   }
   // The changes so far, once `n` of them have arrived.
   std::vector<TuioEvent> waitForChanges(size_t n) {
      // The result of the wait is not looked at. After a timeout the caller gets whatever has
      // arrived, which is why callers assert the size before they index. Refreshes are left out of
      // the count because a frame produces one even when nothing changed.
      listener.waitUntil([&](const std::vector<TuioEvent>& events) {
         size_t c = 0;
         for (const TuioEvent& e : events)
            c += e.kind != Kind::Refresh;
         return c >= n;
      });
      return listener.changes();
   }

   // Members are destroyed in reverse order, so the client goes before the listener it holds a
   // pointer to. Moving the listener below the client would turn that round.
   RecordingListener listener;
   std::unique_ptr<TuioClient> client;
   std::unique_ptr<UdpSender> sender;
};

} // namespace

TEST(TuioClientBind, ReportsTheBoundPortOnStandardOutput) {
   // The line is printed by the constructor, which does the binding, so the capture has to start
   // before the client exists. Connecting is a separate step, hence the client is not yet
   // connected below.
   testing::internal::CaptureStdout();
   TuioClient client(0);
   std::string out = testing::internal::GetCapturedStdout();
   ASSERT_NE(client.getPort(), 0);
   EXPECT_EQ(out, "listening to TUIO messages on UDP port " + std::to_string(client.getPort()) + "\n");
   EXPECT_FALSE(client.isConnected());
}

TEST(TuioClientBind, PortInUseIsReportedAndTheClientRunsWithoutASocket) {
   HeldPort held;
   struct Case {
      int port;
      std::string expected;
   };
   // Besides a port in use, the values just outside the 16-bit range must be refused rather than
   // cut down: 70000 would become 70000 - 65536 = 4464 and -1 would become 65535, both ports that
   // might well bind.
   const Case cases[] = {
      {held.port(), "could not bind to UDP port " + std::to_string(held.port()) + "\n"},
      {-1, "could not bind to UDP port -1\n"},
      {70000, "could not bind to UDP port 70000\n"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.port);
      // Standard output is captured as well, to show that the "listening" line is not printed when
      // the bind fails.
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      TuioClient client(c.port);
      std::string err = testing::internal::GetCapturedStderr();
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(err, c.expected);
      EXPECT_EQ(out, "");
      EXPECT_EQ(client.getPort(), 0);
      // Neither form of connect starts anything, and the blocking one returns at once.
      client.connect(false);
      EXPECT_FALSE(client.isConnected());
      // This runs on the test thread, so a blocking connect that waited for data without a socket
      // would hang the whole test program here.
      client.connect(true);
      EXPECT_FALSE(client.isConnected());
      // Disconnecting a client that never connected has to be harmless too.
      client.disconnect();
   }
}

TEST_F(TuioClientThreaded, PythonTrackerAddsMovesAndLiftsAFinger) {
   // A 2Dcur set row holds session id, x, y, x speed, y speed and motion acceleration. The second
   // frame moves finger 5, and the third has an empty alive list, which is how a lift is told.
   ASSERT_TRUE(runPythonSender(client->getPort(), R"([
      {"profile": "2Dcur", "source": "table@host", "alive": [5], "set": [[5, 0.5, 0.25, 0.3, 0.4, 1.5]], "fseq": 1},
      {"profile": "2Dcur", "alive": [5], "set": [[5, 0.625, 0.75, -0.5, 0.0, -2.0]], "fseq": 2},
      {"profile": "2Dcur", "alive": [], "fseq": 3}
   ])"));
   // A refresh closes each frame, so once the third is heard the changes of all three frames have
   // been recorded and the exact count below can be checked.
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 3));
   std::vector<TuioEvent> all = listener.events();
   ASSERT_EQ(all.size(), 6u) << describe(all);
   const Kind kinds[] = {Kind::AddCursor, Kind::Refresh, Kind::UpdateCursor, Kind::Refresh, Kind::RemoveCursor,
                         Kind::Refresh};
   for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(all[i].kind, kinds[i]) << i;
      EXPECT_NE(all[i].thread, std::this_thread::get_id()) << "callbacks run on the receive thread";
      EXPECT_EQ(all[i].thread, all[0].thread);
   }
   const TuioEvent& down = all[0];
   EXPECT_EQ(down.sessionId, 5);
   // This is the cursor id the client hands out, starting at 0, and not the tracker's session id
   // 5.
   EXPECT_EQ(down.id, 0);
   EXPECT_FLOAT_EQ(down.x, 0.5f);
   EXPECT_FLOAT_EQ(down.y, 0.25f);
   EXPECT_FLOAT_EQ(down.xSpeed, 0.3f);
   EXPECT_FLOAT_EQ(down.ySpeed, 0.4f);
   // The motion speed is worked out from the two components: sqrt(0.3² + 0.4²) = 0.5.
   EXPECT_FLOAT_EQ(down.motionSpeed, 0.5f);
   EXPECT_FLOAT_EQ(down.motionAccel, 1.5f);
   const TuioEvent& move = all[2];
   EXPECT_FLOAT_EQ(move.x, 0.625f);
   EXPECT_FLOAT_EQ(move.y, 0.75f);
   // The speed is a length without sign: components -0.5 and 0.0 also give 0.5. The acceleration
   // is passed on as sent and keeps its sign, as the next line shows.
   EXPECT_FLOAT_EQ(move.motionSpeed, 0.5f);
   EXPECT_FLOAT_EQ(move.motionAccel, -2.0f);
   // The lift reports the last position.
   EXPECT_EQ(all[4].sessionId, 5);
   EXPECT_FLOAT_EQ(all[4].x, 0.625f);
   EXPECT_EQ(client->getDroppedCount(), 0u);
}

TEST_F(TuioClientThreaded, PythonTrackerPlacesTurnsAndRemovesAnObject) {
   // A 2Dobj set row holds session id, symbol id, x, y, angle, x speed, y speed, rotation speed,
   // motion acceleration and rotation acceleration.
   ASSERT_TRUE(runPythonSender(client->getPort(), R"([
      {"profile": "2Dobj", "alive": [40], "set": [[40, 7, 0.2, 0.3, 1.25, 0.0, 0.0, 0.0, 0.0, 0.0]], "fseq": 10},
      {"profile": "2Dobj", "alive": [40], "set": [[40, 7, 0.3, 0.35, 1.5, 0.6, 0.8, 0.25, 0.5, -0.75]], "fseq": 11},
      {"profile": "2Dobj", "alive": [], "fseq": 12}
   ])"));
   std::vector<TuioEvent> c = waitForChanges(3);
   ASSERT_EQ(c.size(), 3u) << describe(c);
   EXPECT_EQ(c[0].kind, Kind::AddObject);
   // For an object the event's id is the symbol id from the tracker, 7 here, while a cursor's id
   // is handed out by the client.
   EXPECT_EQ(c[0].id, 7);
   EXPECT_EQ(c[0].sessionId, 40);
   EXPECT_FLOAT_EQ(c[0].angle, 1.25f);
   EXPECT_EQ(c[1].kind, Kind::UpdateObject);
   EXPECT_FLOAT_EQ(c[1].x, 0.3f);
   EXPECT_FLOAT_EQ(c[1].y, 0.35f);
   EXPECT_FLOAT_EQ(c[1].angle, 1.5f);
   EXPECT_FLOAT_EQ(c[1].xSpeed, 0.6f);
   EXPECT_FLOAT_EQ(c[1].ySpeed, 0.8f);
   // sqrt(0.6² + 0.8²) = 1.0, computed from the components as it is for cursors.
   EXPECT_FLOAT_EQ(c[1].motionSpeed, 1.0f);
   EXPECT_FLOAT_EQ(c[1].rotationSpeed, 0.25f);
   EXPECT_FLOAT_EQ(c[1].motionAccel, 0.5f);
   EXPECT_FLOAT_EQ(c[1].rotationAccel, -0.75f);
   EXPECT_EQ(c[2].kind, Kind::RemoveObject);
   EXPECT_EQ(c[2].id, 7);
   // Cursors and objects are tracked apart: no cursor callbacks at all.
   EXPECT_EQ(listener.count(Kind::AddCursor), 0u);
}

TEST_F(TuioClientThreaded, MessagesInSeparateDatagramsAndAnyOrderMakeOneFrame) {
   // oscsend sends each message on its own, unbundled; the frame is applied at its fseq.
   const std::string to = "oscsend 127.0.0.1 " + std::to_string(client->getPort()) + " /tuio/2Dcur ";
   // The set goes out before the alive that makes session 7 valid, so the client has to hold it
   // back and judge it at the end of the frame.
   ASSERT_EQ(runCommand(to + "sifffff set 7 0.25 0.75 0 0 0"), 0);
   ASSERT_EQ(runCommand(to + "si alive 7"), 0);
   // There is no event to wait for yet, so the wait is on the two datagrams instead.
   ASSERT_TRUE(waitForPackets(2));
   EXPECT_TRUE(listener.events().empty()) << "nothing is applied before the frame's fseq";
   ASSERT_EQ(runCommand(to + "si fseq 1"), 0);
   std::vector<TuioEvent> c = waitForChanges(1);
   ASSERT_EQ(c.size(), 1u);
   EXPECT_EQ(c[0].kind, Kind::AddCursor);
   EXPECT_EQ(c[0].sessionId, 7);
   EXPECT_FLOAT_EQ(c[0].x, 0.25f);
   EXPECT_FLOAT_EQ(c[0].y, 0.75f);

   // The python tracker with the set ahead of the alive, one datagram per message.
   ASSERT_TRUE(runPythonSender(client->getPort(), R"([
      {"profile": "2Dcur", "alive": [7, 8], "set": [[8, 0.9, 0.1, 0, 0, 0]], "fseq": 2,
       "order": ["set", "alive", "fseq"]}
   ])", true));
   // The count covers the whole test, so 2 means the add of session 7 plus the add of session 8.
   // Session 7 is alive without a set in this frame and therefore gives no change.
   c = waitForChanges(2);
   ASSERT_EQ(c.size(), 2u) << describe(c);
   EXPECT_EQ(c[1].kind, Kind::AddCursor);
   EXPECT_EQ(c[1].sessionId, 8);
   // Session 7 still holds cursor id 0, so the next finger gets 1.
   EXPECT_EQ(c[1].id, 1);
}

TEST_F(TuioClientThreaded, LateFramesAreDroppedAndRestartedTrackersAccepted) {
   struct Step {
      int32_t fseq;
      bool applied;
      const char* why;
   };
   // A number slightly behind the last one is late and dropped: 4950 and 4900 after 5000. One far
   // behind, 3 after 5000, is taken as a restart and becomes the new reference. The -1 is applied
   // without moving the reference, so 4 follows 3. INT_MIN after INT_MAX has to count as one step
   // ahead, which a plain signed comparison would get wrong.
   const Step steps[] = {
      {10, true, "first frame"},
      {9, false, "one behind"},
      {11, true, "next"},
      {11, true, "same number again (a repeat of the frame)"},
      {5000, true, "a jump ahead"},
      {4950, false, "late by 50"},
      {4900, false, "late by 100, still late"},
      {3, true, "far behind: the tracker restarted"},
      {-1, true, "unnumbered frame"},
      {4, true, "the count goes on from 3"},
      {INT_MAX, true, "the top of the count"},
      {INT_MIN, true, "wrapped around"},
   };
   // Each step moves the finger to a position of its own, so the updates show which were applied.
   uint64_t packets = client->getPacketCount();
   std::vector<std::pair<float, const char*>> expected;
   for (size_t i = 0; i < std::size(steps); ++i) {
      // Step 0 goes to 0.01, step 1 to 0.02 and so on. A position used twice would give no update
      // and the lists below would no longer line up.
      float x = 0.01f * static_cast<float>(i + 1);
      sendCursors({1}, {{1, x, 0.5f}}, steps[i].fseq);
      // Waiting for each datagram before sending the next keeps the steps in order and the socket
      // buffer nearly empty.
      ASSERT_TRUE(waitForPackets(++packets));
      if (steps[i].applied)
         expected.emplace_back(x, steps[i].why);
   }
   // Three of the twelve steps are dropped, so nine changes are expected: one add and then eight
   // updates, all compared by position alone.
   std::vector<TuioEvent> c = waitForChanges(expected.size());
   ASSERT_EQ(c.size(), expected.size()) << describe(c);
   for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_FLOAT_EQ(c[i].x, expected[i].first) << expected[i].second;
   // The dropped frames left no trace either: a refresh only for the applied ones.
   EXPECT_EQ(listener.count(Kind::Refresh), expected.size());
}

TEST_F(TuioClientThreaded, FingersGetTheLowestFreeCursorIds) {
   struct Frame {
      std::vector<int32_t> alive;
      std::vector<CursorRow> sets;
      std::vector<std::pair<Kind, std::pair<int32_t, int32_t>>> expected;   // kind, (session, cursor id)
   };
   // Ids are reused from the bottom. After the third frame, 11 holds 1 and 12 holds 0, so 13 gets
   // 2. When 11 lifts, 1 is free and 14 takes it, although 2 is the highest id in use. Frames
   // leave out the sets of fingers that did not move; being in the alive list is enough to keep
   // them. The last frame lifts everybody, and the lifts are expected in the order 12, 13, 14.
   const Frame frames[] = {
      {{10}, {{10, 0.1f, 0.1f}}, {{Kind::AddCursor, {10, 0}}}},
      {{10, 11}, {{10, 0.1f, 0.1f}, {11, 0.2f, 0.2f}}, {{Kind::AddCursor, {11, 1}}}},
      // The first finger lifts while a third comes down: the lift frees id 0 first.
      {{11, 12}, {{11, 0.2f, 0.2f}, {12, 0.3f, 0.3f}}, {{Kind::RemoveCursor, {10, 0}}, {Kind::AddCursor, {12, 0}}}},
      {{11, 12, 13}, {{13, 0.4f, 0.4f}}, {{Kind::AddCursor, {13, 2}}}},
      {{12, 13}, {}, {{Kind::RemoveCursor, {11, 1}}}},
      {{12, 13, 14}, {{14, 0.5f, 0.5f}}, {{Kind::AddCursor, {14, 1}}}},
      {{}, {}, {{Kind::RemoveCursor, {12, 0}}, {Kind::RemoveCursor, {13, 2}}, {Kind::RemoveCursor, {14, 1}}}},
   };
   size_t total = 0;
   int32_t fseq = 1;
   for (const Frame& f : frames) {
      // The numbers rise by one per frame so that none is taken for a late one.
      sendCursors(f.alive, f.sets, fseq++);
      total += f.expected.size();
   }
   std::vector<TuioEvent> c = waitForChanges(total);
   ASSERT_EQ(c.size(), total) << describe(c);
   // Runs on across the frames, because the recorded changes are one flat list: the expectations
   // of all frames are matched against it in order, ten in total.
   size_t i = 0;
   for (const Frame& f : frames)
      for (const auto& [kind, ids] : f.expected) {
         SCOPED_TRACE(i);
         EXPECT_EQ(c[i].kind, kind);
         EXPECT_EQ(c[i].sessionId, ids.first);
         EXPECT_EQ(c[i].id, ids.second);
         ++i;
      }
}

TEST_F(TuioClientThreaded, FrameContentsAreSortedOut) {
   // A set repeated in one frame: the last values win, one add.
   OscBuilder b;
   b.beginBundle();
   b.beginMessage("/tuio/2Dcur").add("alive").add(1).endMessage();
   b.beginMessage("/tuio/2Dcur").add("set").add(1).add(0.1f).add(0.1f).add(0.f).add(0.f).add(0.f).endMessage();
   b.beginMessage("/tuio/2Dcur").add("set").add(1).add(0.2f).add(0.3f).add(0.f).add(0.f).add(0.f).endMessage();
   // A set for a session that is not alive is stale and ignored.
   b.beginMessage("/tuio/2Dcur").add("set").add(2).add(0.9f).add(0.9f).add(0.f).add(0.f).add(0.f).endMessage();
   b.beginMessage("/tuio/2Dcur").add("alive").add(1).add(1).endMessage();   // duplicate ids are one finger
   b.beginMessage("/tuio/2Dcur").add("fseq").add(1).endMessage();
   b.endBundle();
   ASSERT_TRUE(sender->send(b.bytes()));
   // An unchanged repeat gives no update; a frame without alive keeps who is on the table.
   sendCursors({1}, {{1, 0.2f, 0.3f}}, 2);
   // Frame 3 has no alive message, so the alive list of frame 2, session 1 alone, still holds.
   // Session 1 moves to 0.4, and the set for session 3 is ignored because nothing has named it
   // alive.
   OscBuilder noAlive;
   noAlive.beginBundle();
   noAlive.beginMessage("/tuio/2Dcur").add("set").add(1).add(0.4f).add(0.3f).add(0.f).add(0.f).add(0.f).endMessage();
   noAlive.beginMessage("/tuio/2Dcur").add("set").add(3).add(0.5f).add(0.5f).add(0.f).add(0.f).add(0.f).endMessage();
   noAlive.beginMessage("/tuio/2Dcur").add("fseq").add(3).endMessage();
   noAlive.endBundle();
   ASSERT_TRUE(sender->send(noAlive.bytes()));
   // All three frames are applied, so three refreshes come, even though the second one changes
   // nothing.
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 3));
   std::vector<TuioEvent> c = listener.changes();
   // One add and one update. A third change would mean that the stale session 2, the unchanged
   // repeat or the unannounced session 3 had got through.
   ASSERT_EQ(c.size(), 2u) << describe(c);
   EXPECT_EQ(c[0].kind, Kind::AddCursor);
   EXPECT_FLOAT_EQ(c[0].x, 0.2f);
   EXPECT_FLOAT_EQ(c[0].y, 0.3f);
   EXPECT_EQ(c[1].kind, Kind::UpdateCursor);
   EXPECT_FLOAT_EQ(c[1].x, 0.4f);
}

namespace {

using OscArg = std::variant<int32_t, float, double, std::string>;

// The type held by each variant picks the overload of add() and with it the OSC type tag, so the
// caller controls tags through its literals. A std::string is handed over as a C string.
void writeMessage(OscBuilder& b, const char* address, const std::vector<OscArg>& args) {
   b.beginMessage(address);
   for (const OscArg& a : args)
      std::visit(
         [&b](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
               b.add(v.c_str());
            else
               b.add(v);
         },
         a);
   b.endMessage();
}

} // namespace

TEST_F(TuioClientThreaded, BadMessagesAreDroppedAndTheRestOfTheFrameApplied) {
   const float nan = std::nanf("");
   struct Case {
      const char* name;
      const char* address;
      std::vector<OscArg> args;
      const char* reason;   // part of the line on standard error
   };
   // The literals decide the tags: 0.5f is sent as a float, 0.5 as a double and 1 as an int32, so
   // dropping an `f` changes what a case tests. The reported tags leave out the command: "set", 9,
   // 0.5f, 0.5f goes out with tags s, i, f, f and is reported as "iff".
   const Case cases[] = {
      {"set with too few arguments", "/tuio/2Dcur", {"set", 9, 0.5f, 0.5f}, "got iff"},
      {"set with too many arguments", "/tuio/2Dcur", {"set", 9, 0.5f, 0.5f, 0.f, 0.f, 0.f, 0.f}, "got iffffff"},
      {"set with an int where a float goes", "/tuio/2Dcur", {"set", 9, 1, 0.5f, 0.f, 0.f, 0.f}, "got iiffff"},
      {"set with a text session id", "/tuio/2Dcur", {"set", "nine", 0.5f, 0.5f, 0.f, 0.f, 0.f}, "got sfffff"},
      {"set with a double", "/tuio/2Dcur", {"set", 9, 0.5, 0.5f, 0.f, 0.f, 0.f}, "argument type 'd' is not one TUIO sends"},
      {"set with a position that is not a number", "/tuio/2Dcur", {"set", 9, nan, 0.5f, 0.f, 0.f, 0.f},
       "not a finite number"},
      {"object set with cursor arguments", "/tuio/2Dobj", {"set", 9, 0.5f, 0.5f, 0.f, 0.f, 0.f},
       "/tuio/2Dobj set: expected session id, symbol id"},
      {"alive with a float", "/tuio/2Dcur", {"alive", 0.5f}, "session ids must be int32"},
      {"fseq without its number", "/tuio/2Dcur", {"fseq"}, "expected one int32 frame number"},
      {"fseq with a float", "/tuio/2Dcur", {"fseq", 2.0f}, "expected one int32 frame number"},
      {"source without its name", "/tuio/2Dcur", {"source"}, "expected one text argument"},
      {"an unknown command", "/tuio/2Dcur", {"jump", 1}, "/tuio/2Dcur jump: unknown command"},
      {"no command at all", "/tuio/2Dcur", {}, "message without a command"},
      {"a number for a command", "/tuio/2Dcur", {4}, "message without a command"},
   };
   int32_t session = 100;
   int32_t fseq = 1;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The wait below is for one refresh, so those of earlier cases have to be cleared away
      // first.
      listener.clear();
      const uint64_t dropped = client->getDroppedCount();
      // A new session per case makes the good set show up as an add. With the same session every
      // time, the unchanged position would give no event after the first case.
      ++session;
      testing::internal::CaptureStderr();
      // The bad message sits between the alive and a good set of the same frame.
      OscBuilder b;
      b.beginBundle();
      b.beginMessage("/tuio/2Dcur").add("alive").add(session).endMessage();
      writeMessage(b, c.address, c.args);
      // This good set comes after the bad message, so it is applied only if the client goes on
      // with the rest of the bundle.
      writeMessage(b, "/tuio/2Dcur", {"set", session, 0.25f, 0.5f, 0.f, 0.f, 0.f});
      // The frame still ends here in the cases whose bad message is itself an fseq, since a
      // malformed one does not count as a frame end.
      b.beginMessage("/tuio/2Dcur").add("fseq").add(fseq++).endMessage();
      b.endBundle();
      ASSERT_TRUE(sender->send(b.bytes()));
      ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 1));
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(client->getDroppedCount(), dropped + 1);
      EXPECT_NE(err.find("TUIO: dropped from 127.0.0.1:"), std::string::npos) << err;
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
      std::vector<TuioEvent> events = listener.changes();
      ASSERT_FALSE(events.empty());
      // From the second case on, the previous case's finger lifts in the same frame, and lifts are
      // reported before adds. The add is therefore the last change and not always the first.
      EXPECT_EQ(events.back().kind, Kind::AddCursor);
      EXPECT_EQ(events.back().sessionId, session);
      EXPECT_FLOAT_EQ(events.back().x, 0.25f);
   }
}

namespace {

// Writes the four bytes highest first, as OSC numbers are sent; each cast keeps the low eight bits
// of its shift. For example, 0xFFFFFFFC becomes FF FF FF FC.
std::string bigEndian(uint32_t v) {
   return std::string({static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)});
}

// Wraps one element in a bundle: the 8-byte "#bundle" tag with its NUL, an 8-byte time tag, the
// element's size and then the element. A 12-byte message becomes 32 bytes. The explicit length of
// 8 keeps the NUL, at which a plain C string conversion would stop.
std::string inBundle(const std::string& element) {
   return std::string("#bundle\0", 8) + std::string(8, '\0') + bigEndian(static_cast<uint32_t>(element.size())) +
          element;
}

} // namespace

// A message's argument sizes are the sender's word: a blob whose size is negative once made
// oscpack walk out of the datagram (SIGSEGV) while it indexed the arguments.
TEST_F(TuioClientThreaded, MessagesWhoseArgumentsLeaveTheMessageAreDroppedUnparsed) {
   // Address "/a" padded to four bytes, type tags ",bb" padded to four, and then just the size of
   // the first blob. Read as an int32, 0xFFFFFFFC is -4, so adding it to a read position would
   // move backwards.
   const std::string negativeBlobs = std::string("/a\0\0,bb\0", 8) + bigEndian(0xFFFFFFFCu);   // 12 bytes
   struct Case {
      const char* name;
      std::string datagram;
      const char* reason;
   };
   // The strings are built with explicit lengths because they contain NUL bytes. OSC pads strings
   // to a multiple of four, so "/tuio/2Dcur" with its NUL takes exactly 12 bytes. A case meant to
   // fail in its arguments needs a correct address and tags before them, or it would be refused
   // earlier and for another reason. The cut-off double, for instance, has valid tags but 4 of the
   // 8 bytes it needs.
   const Case cases[] = {
      {"12 bytes: two blobs, the first of size -4", negativeBlobs, "/a message: blob size -4 runs past its end"},
      {"the same inside a bundle", inBundle(negativeBlobs), "/a message: blob size -4 runs past its end"},
      {"a huge blob", std::string("/a\0\0,b\0\0", 8) + bigEndian(0x7FFFFFF0u), "blob size 2147483632 runs past"},
      {"a blob in a cursor message", std::string("/tuio/2Dcur\0", 12) + std::string(",sb\0", 4) +
                                         std::string("set\0", 4) + bigEndian(4) + std::string(4, 'x'),
       "argument type 'b' is not one TUIO sends"},
      {"a string without its end", std::string("/tuio/2Dcur\0", 12) + std::string(",s\0\0", 4) + "alive!!!",
       "/tuio/2Dcur message: arguments run past its end"},
      {"an int32 cut off", std::string("/tuio/2Dcur\0", 12) + std::string(",si\0", 4) + std::string("fseq\0\0\0\0", 8),
       "/tuio/2Dcur message: arguments run past its end"},
      {"a double cut off", std::string("/x\0\0,d\0\0", 8) + bigEndian(1), "/x message: arguments run past its end"},
      {"an unknown type", std::string("/x\0\0,q\0\0", 8), "/x message: unknown argument type 'q'"},
      {"no type tags", std::string("/tuio/2Dcur\0", 12), "/tuio/2Dcur message without its type tags"},
      {"an address without its end", std::string("/tuio/2Dcur!", 12), "message address is not an OSC address"},
      {"a size not a multiple of 4", std::string("/tuio/2Dcur\0,s\0", 15), "multiple of four"},
      {"bytes after the arguments", std::string("/tuio/2Dcur\0", 12) + std::string(",s\0\0", 4) +
                                        std::string("fseq\0\0\0\0", 8) + bigEndian(7),
       "bytes after its last argument"},
   };
   int32_t session = 300;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const uint64_t dropped = client->getDroppedCount();
      testing::internal::CaptureStderr();
      ASSERT_TRUE(sender->send(c.datagram));
      // Handled in order: once the good frame after it is heard, the bad one has been dropped.
      listener.clear();
      ++session;
      // The frame number -1 marks an unnumbered frame, which is applied whatever number came
      // before, so no counter is needed here.
      sendCursors({session}, {{session, 0.5f, 0.25f}}, -1);
      // The wait is for the add and not for a refresh: the refresh of the previous case's frame
      // may still arrive after the clear above and would end the wait too early.
      ASSERT_TRUE(listener.waitForCount(Kind::AddCursor, 1));
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(client->getDroppedCount(), dropped + 1);
      EXPECT_NE(err.find("TUIO: dropped from 127.0.0.1:"), std::string::npos) << err;
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
   }
}

namespace {

// The client's bound on the sessions one frame may name.
constexpr int32_t MaxSessions = 256;

// The resident memory of this process, read from the "VmRSS:" line. The six characters of the
// label are skipped, and stol passes over the blanks and stops at the unit, so "VmRSS:  5120 kB"
// gives 5120. Without that file or line the result is 0.
long residentKiB() {
   std::ifstream in("/proc/self/status");
   std::string line;
   while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0)
         return std::stol(line.substr(6));
   return 0;
}

} // namespace

TEST_F(TuioClientThreaded, FramesNamingMoreSessionsThanTheBoundAreDroppedWhole) {
   std::vector<int32_t> many(10000);
   for (int32_t i = 0; i < 10000; ++i)
      many[static_cast<size_t>(i)] = i;
   // Exactly 256 sessions, numbered from 20000 so that they cannot be mistaken for sessions of the
   // two oversized frames, which stay below 10000.
   std::vector<int32_t> full(MaxSessions);
   std::vector<CursorRow> fullSets;
   for (int32_t i = 0; i < MaxSessions; ++i) {
      full[static_cast<size_t>(i)] = 20000 + i;
      fullSets.push_back({20000 + i, 0.5f, 0.5f});
   }

   // An alive list of 10,000 fingers: one line, no finger comes down.
   testing::internal::CaptureStderr();
   // The 10,000 int32 ids take 40,000 bytes and their type tags about 10,000 more, so the whole
   // list still fits in one UDP datagram.
   OscBuilder b;
   b.beginBundle();
   b.beginMessage("/tuio/2Dcur").add("alive");
   for (int32_t id : many)
      b.add(id);
   b.endMessage();
   // Session 5 is in the oversized alive list, so a client that applied part of the frame would
   // put this finger down.
   b.beginMessage("/tuio/2Dcur").add("set").add(5).add(0.5f).add(0.5f).add(0.f).add(0.f).add(0.f).endMessage();
   b.beginMessage("/tuio/2Dcur").add("fseq").add(1).endMessage();
   b.endBundle();
   ASSERT_TRUE(sender->send(b.bytes()));
   // Sets for more sessions than the bound, each in a datagram of its own, then their fseq.
   for (int32_t i = 0; i < MaxSessions + 50; ++i) {
      OscBuilder one;
      one.beginMessage("/tuio/2Dcur").add("set").add(i).add(0.5f).add(0.5f).add(0.f).add(0.f).add(0.f).endMessage();
      ASSERT_TRUE(sender->send(one.bytes()));
   }
   OscBuilder seq;
   seq.beginMessage("/tuio/2Dcur").add("fseq").add(2).endMessage();
   ASSERT_TRUE(sender->send(seq.bytes()));
   // A frame at the bound is a frame like any other.
   sendCursors(full, fullSets, 3);
   // The two oversized frames give no refresh, so the first one heard belongs to frame 3 and all
   // its adds come before it.
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 1));
   const std::string err = testing::internal::GetCapturedStderr();
   EXPECT_EQ(listener.count(Kind::AddCursor), static_cast<size_t>(MaxSessions));
   EXPECT_EQ(listener.changes().front().sessionId, 20000);
   // One drop per oversized frame, however many messages go over the bound: the 50 sets too many
   // do not count one by one.
   EXPECT_EQ(client->getDroppedCount(), 2u);
   size_t lines = 0;
   // Counts how often the text occurs, searching again one character past each hit.
   for (size_t at = err.find("sessions; the whole frame is dropped"); at != std::string::npos;
        at = err.find("sessions; the whole frame is dropped", at + 1))
      ++lines;
   EXPECT_EQ(lines, 2u) << err;
   EXPECT_NE(err.find("cursor frame naming more than 256 sessions"), std::string::npos) << err;
}

TEST_F(TuioClientThreaded, OtherProfilesAndAddressesAreIgnoredQuietly) {
   OscBuilder b;
   b.beginBundle();
   b.beginMessage("/tuio/2Dblb").add("alive").add(3).endMessage();
   // A 2Dblb set this short would be reported as malformed if it were judged by the rules for
   // cursors. It has to be passed over before its arguments are checked.
   b.beginMessage("/tuio/2Dblb").add("set").add(3).add(0.5f).add(0.5f).endMessage();
   b.beginMessage("/tuio/2Dblb").add("fseq").add(1).endMessage();
   b.beginMessage("/some/other/app").add(1.0f).endMessage();
   // Begins with the cursor address but is longer, so an address matched by prefix alone would
   // wrongly accept it.
   b.beginMessage("/tuio/2Dcurx").add("alive").add(3).endMessage();
   b.endBundle();
   ASSERT_TRUE(sender->send(b.bytes()));
   sendCursors({4}, {{4, 0.5f, 0.5f}}, 1);
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 1));
   std::vector<TuioEvent> all = listener.events();
   // The add and the refresh of session 4. Had the other profiles been taken in, session 3 or
   // further refreshes would show up here.
   ASSERT_EQ(all.size(), 2u) << describe(all);
   EXPECT_EQ(all[0].sessionId, 4);
   EXPECT_EQ(client->getDroppedCount(), 0u);
}

namespace {

// A good frame after a storm of junk: the junk may have left any frame number behind, so two
// frames 200 apart make sure one of them counts as current.
void expectStillServing(RecordingListener& listener, UdpSender& sender, int32_t session) {
   // If the junk left the count at 1000050, say, this frame is 50 behind and dropped as late,
   // while the one numbered 1000200 is ahead and applied. The coordinates 0.125 and 0.875 are
   // exact in binary, and they travel as float, so the comparison below can use ==.
   const std::string a = cursorBundle({session}, {{session, 0.125f, 0.875f}}, 1000000);
   const std::string b = cursorBundle({session}, {{session, 0.125f, 0.875f}}, 1000200);
   bool seen = false;
   // A datagram can be lost to a full socket buffer after a flood; it is sent again until heard.
   for (int attempt = 0; attempt < 50 && !seen; ++attempt) {
      ASSERT_TRUE(sender.send(a));
      ASSERT_TRUE(sender.send(b));
      // The predicate looks through all the events recorded so far, so an answer that comes after
      // one attempt has timed out still counts in the next. That matters because a repeat of an
      // unchanged finger gives no new event. Fifty attempts of 200 ms allow about ten seconds.
      seen = listener.waitUntil(
         [&](const std::vector<TuioEvent>& events) {
            for (const TuioEvent& e : events)
               if (e.sessionId == session && (e.kind == Kind::AddCursor || e.kind == Kind::UpdateCursor) &&
                   e.x == 0.125f && e.y == 0.875f)
                  return true;
            return false;
         },
         std::chrono::milliseconds(200));
   }
   EXPECT_TRUE(seen) << "the client stopped serving good datagrams";
}

} // namespace

TEST_F(TuioClientThreaded, TruncatedRandomAndBrokenDatagramsLeaveTheClientServing) {
   testing::internal::CaptureStderr();
   const std::string good = cursorBundle({1, 2}, {{1, 0.5f, 0.5f}, {2, 0.25f, 0.75f}}, 5);
   const std::string goodObject = objectBundle({3}, {{3, 9, 0.5f, 0.5f, 1.0f}}, 5);
   uint64_t sent = 0;
   // Every prefix of good bundles.
   for (const std::string* g : {&good, &goodObject})
      for (size_t n = 0; n < g->size(); ++n) {
         // Starts with the empty datagram at n = 0 and stops one byte short of the whole bundle,
         // so every datagram here is incomplete.
         ASSERT_TRUE(sender->send(g->data(), n));
         ++sent;
      }
   // A fixed seed gives the same junk on each run, so a failure can be repeated.
   std::mt19937 rng(12345);
   // Random bytes of random lengths, some starting like a bundle.
   for (int i = 0; i < 2000; ++i) {
      std::string junk(rng() % 300, '\0');
      for (char& c : junk)
         c = static_cast<char>(rng());
      // The length check keeps replace() from making a shorter string longer than the length drawn
      // for it.
      if (i % 3 == 0 && junk.size() >= 8)
         junk.replace(0, 8, std::string("#bundle\0", 8));
      ASSERT_TRUE(sender->send(junk));
      ++sent;
   }
   // Good bundles with bytes flipped.
   for (int i = 0; i < 2000; ++i) {
      std::string bent = (i % 2) ? good : goodObject;
      // The limit is drawn anew on each pass, so between one and four flips are made, each of a
      // single bit at a random place.
      for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
         bent[rng() % bent.size()] ^= static_cast<char>(1u << (rng() % 8));
      ASSERT_TRUE(sender->send(bent));
      ++sent;
   }
   // Hand-made shapes: an element size past the end, huge and negative sizes, deep nesting, a
   // message whose type tags promise more than it holds, a biggest-possible datagram of junk.
   std::string pastEnd = std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\x00\x00\x01\x00", 4) +
                         std::string("/x\0\0,\0\0\0", 8);
   // A bundle whose element claims the size -4 and which ends right there.
   std::string negative = std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\xff\xff\xff\xfc", 4);
   // Each pass wraps what is there in another bundle, with its size written in front. The
   // innermost is 16 bytes and each further level adds 20, so 40 levels come to 796 bytes, and
   // every size in it is correct.
   std::string nested;
   for (int depth = 0; depth < 40; ++depth)
      nested = std::string("#bundle\0", 8) + std::string(8, '\0') +
               (nested.empty() ? std::string()
                               : std::string({static_cast<char>(nested.size() >> 24),
                                              static_cast<char>(nested.size() >> 16),
                                              static_cast<char>(nested.size() >> 8),
                                              static_cast<char>(nested.size())}) +
                                    nested);
   // The tags announce a command, a session id and five floats, but just the command is there.
   std::string promises = std::string("/tuio/2Dcur\0", 12) + std::string(",sifffff\0\0\0\0", 12) +
                          std::string("set\0", 4);
   // 65507 is the largest payload of a UDP datagram over IPv4: 65535 less 20 bytes of IP header
   // and 8 of UDP header.
   std::string biggest(65507, '\x7f');
   for (const std::string* s : {&pastEnd, &negative, &nested, &promises, &biggest}) {
      ASSERT_TRUE(sender->send(*s));
      ++sent;
   }
   // Datagrams are handled in order: once the good frame is heard, all of the above was read.
   expectStillServing(listener, *sender, 777);
   // Nothing here waits for the client while sending, so the socket buffer may overflow. Half is a
   // lower bound that leaves room for such losses.
   EXPECT_GE(client->getPacketCount(), sent / 2) << "most of the junk should have arrived on loopback";
   testing::internal::GetCapturedStderr();
   EXPECT_GT(client->getDroppedCount(), 1000u);
   EXPECT_TRUE(client->isConnected());
}

TEST_F(TuioClientThreaded, FloodOfGoodAndBadDatagramsIsSurvived) {
   testing::internal::CaptureStderr();
   std::thread flood([&] {
      // The thread has a sender of its own; the fixture's sender is used again after the join.
      UdpSender s(client->getPort());
      for (int32_t i = 0; i < 20000; ++i) {
         if (i % 2)
            s.send(cursorBundle({i % 7}, {{i % 7, (i % 100) / 100.0f, 0.5f}}, i));
         else
            s.send(std::string(static_cast<size_t>(4 + i % 60), static_cast<char>(i)));
      }
   });
   flood.join();
   // The flood's last number is 19999, so the frames sent here, numbered from 1000000, are far
   // ahead of it.
   expectStillServing(listener, *sender, 888);
   std::string err = testing::internal::GetCapturedStderr();
   // The 10000 bad datagrams are summarised (a few lines a second), not written out one by one.
   size_t lines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
   EXPECT_LT(lines, 1000u) << err.substr(0, 2000);
   EXPECT_GT(client->getPacketCount(), 1000u);
}

TEST_F(TuioClientThreaded, CallbacksComeOneAtATimeInPacketOrder) {
   std::atomic<int> inside{0};
   std::atomic<bool> overlapped{false};
   listener.setOnEvent([&](const TuioEvent&) {
      // fetch_add returns the value before the addition, so anything but 0 means that another
      // callback is still running.
      if (inside.fetch_add(1) != 0)
         overlapped = true;
      inside.fetch_sub(1);
   });
   const int frames = 300;
   // The x position grows with the frame number, up to 0.3 for frame 300, so the order of the
   // frames can be read from the positions alone.
   for (int32_t i = 1; i <= frames; ++i)
      sendCursors({1}, {{1, static_cast<float>(i) / 1000.0f, 0.5f}}, i);
   // Loopback UDP may drop under load; whatever arrived must be in order.
   waitForPackets(frames);
   // The result is not checked because lost datagrams would keep the count below 300. The wait
   // then just ends after two seconds.
   listener.waitForCount(Kind::Refresh, frames, std::chrono::seconds(2));
   std::vector<TuioEvent> c = listener.changes();
   ASSERT_FALSE(c.empty());
   // A lost frame leaves a gap, but the positions still have to rise strictly; a repeated or
   // swapped frame would break this.
   for (size_t i = 1; i < c.size(); ++i)
      EXPECT_LT(c[i - 1].x, c[i].x) << i;
   EXPECT_FALSE(overlapped.load());
}

TEST_F(TuioClientThreaded, ListenersCanBeAddedAndRemovedWhileRunning) {
   RecordingListener second;
   client->addTuioListener(&second);
   client->addTuioListener(&second);   // once only
   sendCursors({1}, {{1, 0.1f, 0.1f}}, 1);
   ASSERT_TRUE(second.waitForCount(Kind::Refresh, 1));
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 1));
   // One add and one refresh. Had the second registration counted, every event would have come
   // twice, making four.
   EXPECT_EQ(second.events().size(), 2u);
   client->removeTuioListener(&second);
   sendCursors({1}, {{1, 0.2f, 0.2f}}, 2);
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 2));
   EXPECT_EQ(second.events().size(), 2u);
   client->removeAllTuioListeners();
   client->addTuioListener(nullptr);   // ignored
   // This frame is applied while nobody listens, so the client's own state moves on and the next
   // frame is again an update of the same finger.
   sendCursors({1}, {{1, 0.3f, 0.3f}}, 3);
   ASSERT_TRUE(waitForPackets(3));
   client->addTuioListener(&listener);
   sendCursors({1}, {{1, 0.4f, 0.4f}}, 4);
   // The third refresh this listener hears is that of frame 4, as it was not registered for frame
   // 3.
   ASSERT_TRUE(listener.waitForCount(Kind::Refresh, 3));
   std::vector<TuioEvent> c = listener.changes();
   // The add at 0.1 and the updates to 0.2 and 0.4. The move to 0.3 is not delivered afterwards.
   ASSERT_EQ(c.size(), 3u);
   EXPECT_FLOAT_EQ(c[2].x, 0.4f);
   // `second` is a local of the test body and is destroyed before TearDown runs, so the receive
   // thread has to be stopped here.
   client->disconnect();   // before `second` goes
}

// Registers and removes listeners from the test thread while the receive thread is calling them.
// It checks no events; it passes if nothing crashes or hangs, which makes it most telling under a
// thread or address sanitizer.
TEST_F(TuioClientThreaded, ListenerChurnDuringTrafficIsSafe) {
   std::atomic<bool> done{false};
   std::thread traffic([&] {
      UdpSender s(client->getPort());
      // The flag ends the traffic as soon as the rounds below are done; the upper limit keeps the
      // thread finite in any case.
      for (int32_t i = 1; !done.load() && i < 100000; ++i)
         s.send(cursorBundle({1}, {{1, static_cast<float>(i % 1000) / 1000.0f, 0.5f}}, i));
   });
   RecordingListener others[4];
   for (int round = 0; round < 2000; ++round) {
      // The four listeners take turns, and every third round also removes the next one in line. So
      // listeners already registered are added again, and some that are not registered are
      // removed.
      RecordingListener& l = others[round % 4];
      client->addTuioListener(&l);
      if (round % 3 == 0)
         client->removeTuioListener(&others[(round + 1) % 4]);
   }
   done = true;
   traffic.join();
   client->disconnect();   // the listeners die after this; none may be called later
}

TEST_F(TuioClientThreaded, AThrowingListenerDoesNotStopTheOthers) {
   struct Thrower : RecordingListener {
      // Replaces the recording for this one callback, so the thrower records no add. Its other
      // callbacks come from the base class and still record.
      void addTuioCursor(TuioCursor*) override { throw std::runtime_error("listener broke"); }
   } thrower;
   client->removeAllTuioListeners();
   // The thrower is registered ahead of the recording listener, so that its exception has a
   // listener after it to affect.
   client->addTuioListener(&thrower);
   client->addTuioListener(&listener);
   testing::internal::CaptureStderr();
   sendCursors({1}, {{1, 0.1f, 0.1f}}, 1);
   ASSERT_TRUE(listener.waitForCount(Kind::AddCursor, 1));
   sendCursors({1}, {{1, 0.2f, 0.1f}}, 2);
   ASSERT_TRUE(listener.waitForCount(Kind::UpdateCursor, 1));
   std::string err = testing::internal::GetCapturedStderr();
   EXPECT_NE(err.find("TUIO: a listener failed: listener broke"), std::string::npos) << err;
   // A listener that threw stays registered and hears the next frame. The count is read as soon as
   // the other listener has its update, which relies on the thrower being called before it.
   EXPECT_EQ(thrower.count(Kind::UpdateCursor), 1u);
   client->disconnect();   // before the thrower goes: its frame's refresh may still be under way
}

TEST_F(TuioClientThreaded, DisconnectWaitsForARunningCallAndStartsNoOther) {
   std::mutex m;
   std::condition_variable cv;
   // Plain bools, because they are read and written with `m` held.
   bool entered = false, release = false;
   listener.setOnEvent([&](const TuioEvent& e) {
      if (e.kind != Kind::AddCursor)
         return;
      std::unique_lock<std::mutex> g(m);
      entered = true;
      cv.notify_all();
      // The wait gives up the mutex while it sleeps, so the test thread can look at `entered` and
      // later set `release`. The receive thread stays inside the callback until then.
      cv.wait(g, [&] { return release; });
   });
   sendCursors({1}, {{1, 0.1f, 0.1f}}, 1);
   {
      std::unique_lock<std::mutex> g(m);
      // Makes sure the callback is really running before disconnect is called; otherwise
      // disconnect might have nothing to wait for.
      ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return entered; }));
   }
   // More frames queue up behind the blocked call.
   for (int32_t i = 2; i < 10; ++i)
      sendCursors({1}, {{1, 0.1f * static_cast<float>(i), 0.1f}}, i);
   std::atomic<bool> started{false}, returned{false};
   std::thread stopper([&] {
      started = true;
      client->disconnect();
      returned = true;
   });
   // Without this, `returned` could be false just because the stopper thread had not been
   // scheduled yet.
   ASSERT_TRUE(waitFor([&] { return started.load(); }));
   EXPECT_FALSE(returned.load()) << "disconnect returned while a listener call was running";
   {
      // Setting the flag under the mutex keeps the change from falling between the callback's
      // check of it and its going to sleep, where the notification would be missed.
      std::lock_guard<std::mutex> g(m);
      release = true;
   }
   cv.notify_all();
   stopper.join();
   EXPECT_TRUE(returned.load());
   EXPECT_FALSE(client->isConnected());
   // After disconnect returned, nothing more is heard however much is sent.
   const size_t after = listener.events().size();
   for (int32_t i = 10; i < 20; ++i)
      sendCursors({1}, {{1, 0.05f * static_cast<float>(i), 0.1f}}, i);
   EXPECT_EQ(listener.events().size(), after);
}

TEST_F(TuioClientThreaded, DisconnectFromInsideAListenerStopsTheLoop) {
   // The callback runs on the receive thread, the very thread that disconnect would otherwise wait
   // for.
   listener.setOnEvent([&](const TuioEvent& e) {
      if (e.kind == Kind::AddCursor)
         client->disconnect();   // must neither deadlock nor join itself
   });
   sendCursors({1}, {{1, 0.1f, 0.1f}}, 1);
   sendCursors({1}, {{1, 0.15f, 0.1f}}, 2);
   // disconnect is called on another thread here, so the test has to wait to see its effect.
   ASSERT_TRUE(waitFor([&] { return !client->isConnected(); }));
   // Once the stop is asked for no call starts: not even the refresh of the add's own frame.
   EXPECT_EQ(listener.events().size(), 1u) << describe(listener.events());
   // Started again, it serves again (the ended thread is joined on the way).
   listener.setOnEvent(nullptr);
   client->connect(false);
   ASSERT_TRUE(client->isConnected());
   sendCursors({1}, {{1, 0.2f, 0.1f}}, 3);
   // Frame 2 may still have been waiting in the socket when the loop stopped, and could then be
   // heard after the restart. So the predicate looks for a closing refresh with the position of
   // frame 3 just before it. The index is in range because the add recorded earlier is still in
   // the list.
   ASSERT_TRUE(listener.waitUntil([&](const std::vector<TuioEvent>& events) {
      return !events.empty() && events.back().kind == Kind::Refresh && events[events.size() - 2].x == 0.2f;
   }));
   // The finger outlives the restart: frame 3 moves the one already on the table and does not add
   // it again.
   EXPECT_EQ(listener.count(Kind::AddCursor), 1u);
}

TEST_F(TuioClientThreaded, ConnectAndDisconnectRepeatedly) {
   client->connect(false);   // already connected: nothing happens
   EXPECT_TRUE(client->isConnected());
   int32_t fseq = 1;
   for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(round);
      client->disconnect();
      // The second call finds the client already stopped and must neither fail nor hang.
      client->disconnect();
      EXPECT_FALSE(client->isConnected());
      client->connect(false);
      ASSERT_TRUE(client->isConnected());
      // Each round has its own position, from 0.01 to 0.30, and a rising frame number, so the
      // frames cannot be taken for repeats or late ones.
      sendCursors({1}, {{1, 0.01f * static_cast<float>(round + 1), 0.5f}}, fseq++);
   }
   // Round 29 ends at 0.29 and round 30 at 0.30, so the limit of 0.295 is passed by the last round
   // alone. It shows that the client still receives after thirty restarts.
   ASSERT_TRUE(listener.waitUntil([&](const std::vector<TuioEvent>& events) {
      for (const TuioEvent& e : events)
         if (e.kind != Kind::Refresh && e.x > 0.295f)
            return true;
      return false;
   }));
   // A connected client going out of scope stops its thread itself.
   {
      // Declared before the client, so it is destroyed after it and is still there while the
      // client's destructor stops the thread.
      RecordingListener l;
      TuioClient scoped(0);
      scoped.addTuioListener(&l);
      scoped.connect(false);
      UdpSender(scoped.getPort()).send(cursorBundle({1}, {{1, 0.5f, 0.5f}}, 1));
      l.waitForCount(Kind::AddCursor, 1);
   }
}

TEST(TuioClientThreadedBlocking, BlockingConnectRunsOnTheCallerUntilDisconnect) {
   TuioClient client(0);
   RecordingListener listener;
   client.addTuioListener(&listener);
   std::thread::id runner;
   std::thread t([&] {
      // Written before the blocking connect and read by the test after the join, which orders the
      // two accesses without an atomic.
      runner = std::this_thread::get_id();
      client.connect(true);
   });
   ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
   UdpSender(client.getPort()).send(cursorBundle({1}, {{1, 0.5f, 0.5f}}, 1));
   ASSERT_TRUE(listener.waitForCount(Kind::AddCursor, 1));
   // Called from the test thread, this is what makes the blocking connect return; without it the
   // join below would never finish.
   client.disconnect();
   t.join();
   // The callback ran on the thread that called connect(true), so the blocking form starts no
   // receive thread of its own for them.
   EXPECT_EQ(listener.events()[0].thread, runner);
   EXPECT_FALSE(client.isConnected());
}

TEST_F(TuioClientThreaded, SetsWithoutAFrameEndDoNotGrowTheClient) {
   testing::internal::CaptureStderr();
   // Taken before the traffic, so the check at the end is on growth and not on total size. The
   // limit of 64 * 1024 is in KiB, which is 64 MiB.
   const long before = residentKiB();
   // 2,000 datagrams of 1,000 new fingers each and never an fseq: kept until a frame ends, they
   // took hundreds of megabytes.
   int32_t session = 0;
   for (int d = 0; d < 2000; ++d) {
      OscBuilder b;
      b.beginBundle();
      // Each message takes 52 bytes plus 4 for its size, so a thousand of them with the 16-byte
      // bundle header make 56,016 bytes and fit in one datagram. Session ids never repeat, two
      // million in all, so no set can simply replace an earlier one.
      for (int k = 0; k < 1000; ++k)
         b.beginMessage("/tuio/2Dcur").add("set").add(session++).add(0.5f).add(0.5f).add(0.f).add(0.f).add(0.f).endMessage();
      b.endBundle();
      // One at a time, so the socket buffer loses none of them.
      const uint64_t taken = client->getPacketCount();
      ASSERT_TRUE(sender->send(b.bytes()));
      ASSERT_TRUE(waitFor([&] { return client->getPacketCount() > taken; }));
   }
   // The oversized frame is still open at this point. The first good frame may close it and be
   // dropped along with it, in which case the second one starts afresh.
   expectStillServing(listener, *sender, 999);
   testing::internal::GetCapturedStderr();
#if !defined(__SANITIZE_ADDRESS__)
   // (The address sanitizer holds freed memory back for a while, so the figure means nothing there.)
   EXPECT_LT(residentKiB() - before, 64 * 1024) << "the client grew by " << (residentKiB() - before) << " KiB";
#else
   (void)before;
#endif
}
