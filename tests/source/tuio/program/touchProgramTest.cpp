// The real program on UDP port 3333 with touches from the python tracker: the listening and
// port-busy messages, buttons of a script's GUI clicked by touches at the right pixels, and a
// shutdown while touches keep coming.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"
#include "tuioTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

// Runs the program on a main.cs written to a fresh temporary directory and judges it by its
// console output and exit code. Finger sequences become JSON frames in Touches, which a python
// sender puts on the wire; tests that need raw bytes or an endless stream send datagrams directly
// instead. The port is fixed, so each test first gets it free, holds it itself, or starts a game
// that owns it. Output is also the only clock: a test waits for a line such as "screen ready"
// before it sends, and for the effect of its last touch before it checks that something did not
// happen.
extern char** environ;

namespace {

// The expected console messages spell this number out as text, so a change here has to be made in
// those strings too.
constexpr int TuioPort = 3333;

// A 1024 x 768 screen with buttons at known places; each click prints its button's name. The
// sentinel in the top-right corner counts its clicks, so the test knows when the touches sent
// before it have all been handled.
const char* ButtonScript = R"(
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
$sentinel = 0;
new GuiControl(Screen) {
   position = "0 0";
   extent = "1024 768";
   new GuiButtonCtrl(TopLeft) { position = "0 0"; extent = "256 192"; command = "echo(\"clicked TopLeft\");"; };
   new GuiButtonCtrl(Middle) { position = "448 352"; extent = "128 64"; command = "echo(\"clicked Middle\");"; };
   new GuiButtonCtrl(BottomRight) {
      position = "768 576"; extent = "256 192"; command = "echo(\"clicked BottomRight\");";
   };
   new GuiButtonCtrl(Sentinel) {
      position = "992 0"; extent = "32 32"; command = "$sentinel++; echo(\"sentinel \" @ $sentinel);";
   };
};
Canvas.setContent(Screen);
echo("screen ready");
)";

// Builds the tracker's frames for a sequence of touches, keeping every finger on the table in
// each frame as trackers do.
class Touches {
public:
   // Pressing and moving are the same operation: a session not yet in mFingers makes the frame a
   // press, a known one makes it a move.
   Touches& down(int session, double x, double y) { return put(session, x, y); }
   Touches& move(int session, double x, double y) { return put(session, x, y); }
   // Lifting a finger has no message of its own. The session is simply absent from the next
   // frame's alive list. An unknown session changes nothing but still adds a frame.
   Touches& up(int session) {
      for (auto it = mFingers.begin(); it != mFingers.end(); ++it)
         if (it->first == session) {
            mFingers.erase(it);
            break;
         }
      return frame();
   }
   // Adds two frames, one with the finger present and one without it.
   Touches& tap(int session, double x, double y) { return down(session, x, y).up(session); }
   // Adds a frame holding one tagged object or none at all. With present false both lists are
   // empty, which is how the object is taken away, and row and session are ignored.
   Touches& object(const std::string& row, bool present, int session) {
      std::ostringstream f;
      f << R"({"profile": "2Dobj", "alive": [)" << (present ? std::to_string(session) : "") << "], "
        << R"("set": [)" << (present ? row : "") << "], " << R"("fseq": )" << sObjectFseq++ << "}";
      mFrames.push_back(f.str());
      return *this;
   }
   std::string json() const {
      std::string s = "[";
      for (size_t i = 0; i < mFrames.size(); ++i)
         s += (i ? ",\n" : "") + mFrames[i];
      return s + "]";
   }

private:
   // Updates a finger in place or appends it, so fingers keep the order in which they were put
   // down, and then records the whole table as a new frame.
   Touches& put(int session, double x, double y) {
      for (auto& f : mFingers)
         if (f.first == session) {
            f.second = {x, y};
            return frame();
         }
      mFingers.push_back({session, {x, y}});
      return frame();
   }
   Touches& frame() {
      std::ostringstream f;
      // Nine significant digits are enough to identify a 32-bit float. With the stream's default
      // of six, positions chosen to lie beside a pixel edge would be rounded before they are sent.
      f.precision(9);
      f << R"({"profile": "2Dcur", "alive": [)";
      for (size_t i = 0; i < mFingers.size(); ++i)
         f << (i ? ", " : "") << mFingers[i].first;
      f << R"(], "set": [)";
      for (size_t i = 0; i < mFingers.size(); ++i)
         f << (i ? ", " : "") << "[" << mFingers[i].first << ", " << mFingers[i].second.first << ", "
           << mFingers[i].second.second << ", 0, 0, 0]";
      f << R"(], "fseq": )" << sFseq++ << "}";
      mFrames.push_back(f.str());
      return *this;
   }
   std::vector<std::pair<int, std::pair<double, double>>> mFingers;
   std::vector<std::string> mFrames;
   // Shared by all Touches objects, because one running game receives the frames of many of them:
   // numbers must go on rising from case to case, or a later case would look like old frames.
   // Objects are counted apart, being a profile of their own.
   static inline int sFseq = 1;
   static inline int sObjectFseq = 1;
};

// The "clicked ..." lines between two sentinel lines of the output.
std::vector<std::string> clicksBetween(const std::string& out, int fromSentinel, int toSentinel) {
   // Marker 0 stands for the start of the output, as the script's first click prints 1. The
   // newline in the search text keeps "sentinel 1" from matching "sentinel 10".
   size_t begin = fromSentinel == 0 ? 0 : out.find("sentinel " + std::to_string(fromSentinel) + "\n");
   size_t end = out.find("sentinel " + std::to_string(toSentinel) + "\n");
   std::vector<std::string> clicks;
   // A missing marker gives an empty list, the same as no clicks, so callers wait for the closing
   // marker before they ask.
   if (begin == std::string::npos || end == std::string::npos)
      return clicks;
   std::istringstream in(out.substr(begin, end - begin));
   for (std::string line; std::getline(in, line);)
      if (line.rfind("clicked ", 0) == 0)
         clicks.push_back(line.substr(8));
   return clicks;
}

} // namespace

TEST(TouchProgram, ListensOnUdpPort3333) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", "echo(\"main ran\"); quit();\n");
   ProgramResult r;
   // The port can be taken between the check and the program's own bind. Only that outcome is
   // retried, at most 20 times; if every attempt loses the race, the checks below fail on the last
   // run.
   for (int attempt = 0; attempt < 20; ++attempt) {
      ASSERT_TRUE(waitForFreeTouchPort());
      r = runProgram(dir, {});
      if (r.output.find("could not bind") == std::string::npos)
         break;   // else another program took the port in between: try again
   }
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("Initializing TUIO listener...\nlistening to TUIO messages on UDP port 3333\n"),
             std::string::npos)
      << r.output;
   EXPECT_EQ(r.output.find("could not bind"), std::string::npos) << r.output;
}

TEST(TouchProgram, PortHeldElsewhereTheGameRunsWithoutTouch) {
   std::unique_ptr<TouchPortHolder> holder;
   // Each poll makes a new holder until one is bound. That one lives to the end of the test, so
   // the port stays taken for the program's whole run.
   ASSERT_TRUE(waitFor([&] {
      holder = std::make_unique<TouchPortHolder>();
      return holder->bound();
   }, std::chrono::seconds(60)));
   std::string dir = makeTempDir();
   // The echo is due 100 ms before the quit, so seeing it shows that the main loop went on turning
   // after the failed bind.
   writeFile(dir + "/main.cs", std::string(ButtonScript) + "schedule(300, 0, \"echo\", \"still running\");\n"
                                                           "schedule(400, 0, \"quit\");\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("could not bind to UDP port 3333\n"), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("listening to TUIO messages"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("still running"), std::string::npos) << r.output;
}

TEST(TouchProgram, TouchesClickTheButtonUnderTheFinger) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", ButtonScript);
   std::unique_ptr<RunningGame> started = startGameOwningTheTouchPort(dir);
   ASSERT_TRUE(started);
   RunningGame& game = *started;
   ASSERT_TRUE(game.waitForOutput("screen ready")) << game.output();

   // Pixel = normalised position x 1024 (x 768), truncated; Middle spans x 448..575, y 352..415.
   struct Case {
      const char* name;
      std::function<void(Touches&)> touches;
      std::vector<std::string> clicks;
   };
   const Case cases[] = {
      {"a tap at the centre", [](Touches& t) { t.tap(1, 0.5, 0.5); }, {"Middle"}},
      {"a tap on Middle's left edge (x 448)", [](Touches& t) { t.tap(2, 448.0 / 1024, 0.5); }, {"Middle"}},
      {"a tap that truncates to x 447, just left of Middle", [](Touches& t) { t.tap(3, 447.9 / 1024, 0.5); }, {}},
      {"a tap on Middle's last row (y 415)", [](Touches& t) { t.tap(4, 0.5, 415.5 / 768); }, {"Middle"}},
      {"a tap on the row below Middle (y 416)", [](Touches& t) { t.tap(5, 0.5, 416.0 / 768); }, {}},
      {"a tap at (0.1, 0.1)", [](Touches& t) { t.tap(6, 0.1, 0.1); }, {"TopLeft"}},
      {"a tap at (0.9, 0.9), pixel (921, 691)", [](Touches& t) { t.tap(7, 0.9, 0.9); }, {"BottomRight"}},
      {"a tap on empty screen", [](Touches& t) { t.tap(8, 0.5, 0.1); }, {}},
      {"a drag inside TopLeft", [](Touches& t) { t.down(9, 0.05, 0.05).move(9, 0.1, 0.15).move(9, 0.2, 0.2).up(9); },
       {"TopLeft"}},
      {"a drag from TopLeft to (0.9, 0.9), lifted on BottomRight",
       [](Touches& t) {
          // Only the press at (0.1, 0.1) and the lift matter for a click: the press lands on
          // TopLeft and the lift on BottomRight, so neither button runs its command.
          t.down(10, 0.1, 0.1);
          for (double v : {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9})
             t.move(10, v, v);
          t.up(10);
       },
       {}},
      {"a drag off TopLeft and back before the lift",
       [](Touches& t) { t.down(11, 0.1, 0.1).move(11, 0.5, 0.1).move(11, 0.15, 0.1).up(11); }, {"TopLeft"}},
      {"two fingers, the first lifted first: one pointer, so the first press is the click",
       [](Touches& t) { t.down(12, 0.1, 0.1).down(13, 0.9, 0.9).up(12).up(13); }, {"TopLeft"}},
      {"two fingers, the second lifted first: the second press and the release go to the button holding the pointer",
       [](Touches& t) { t.down(14, 0.1, 0.1).down(15, 0.9, 0.9).up(15).up(14); }, {"TopLeft"}},
      {"a tagged object put down on Middle and taken away",
       [](Touches& t) {
          // The row starts with the session and then the symbol, 50 and 3, which the log prints
          // the other way round as "3 (50)".
          t.object("[50, 3, 0.5, 0.5, 0.0, 0, 0, 0, 0, 0]", true, 50).object("", false, 50);
       },
       {}},
   };
   int sentinel = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Touches t;
      c.touches(t);
      // Lands on pixel (1000, 10), inside the sentinel's x 992..1023 and y 0..31. The session
      // starts at 1000 to stay clear of the cases' own numbers. Being last in the same sequence,
      // its click comes after any click of the case.
      t.tap(1000 + sentinel, 1000.0 / 1024, 10.0 / 768);
      ASSERT_TRUE(runPythonSender(TuioPort, t.json())) << t.json();
      ++sentinel;
      ASSERT_TRUE(game.waitForOutput("sentinel " + std::to_string(sentinel) + "\n")) << game.output();
      // Looks only at the output since the previous sentinel, so a click from one case cannot
      // count for another. For the first case that is everything from the start.
      EXPECT_EQ(clicksBetween(game.output(), sentinel - 1, sentinel), c.clicks) << t.json();
   }
   const std::string out = game.output();
   // The object did arrive, so its empty click list above means it gives no mouse input, not that
   // it was lost.
   EXPECT_NE(out.find("add obj 3 (50) 0.500000 0.500000 0.000000"), std::string::npos);
   EXPECT_NE(out.find("del obj 3 (50)"), std::string::npos);
   EXPECT_NE(out.find("Touch down event: Cursor: 0, Session: 1, X: 512.000000, Y: 384.000000"), std::string::npos);
   // The digits are those of a 32-bit 0.9 scaled up: 0.9 x 1024 gives 921.599976 and 0.9 x 768
   // gives 691.199951. Session 12 is still down at that moment and holds cursor 0.
   EXPECT_NE(out.find("Touch down event: Cursor: 1, Session: 13, X: 921.599976, Y: 691.199951"), std::string::npos)
      << "the second finger gets the next cursor id";
   EXPECT_EQ(game.stop(), 0) << game.output();
}

TEST(TouchProgram, NoTouchesBeforeTheWindowIsRetitled) {
   std::string dir = makeTempDir();
   // The window keeps its creation title: the script never retitles it.
   writeFile(dir + "/main.cs", R"(
new GuiCanvas(Canvas);
new GuiControl(Screen) {
   position = "0 0";
   extent = "1024 768";
   new GuiButtonCtrl(Middle) { position = "448 352"; extent = "128 64"; command = "echo(\"clicked Middle\");"; };
};
Canvas.setContent(Screen);
echo("title is " @ Canvas.getWindowTitle());
)");
   std::unique_ptr<RunningGame> started = startGameOwningTheTouchPort(dir);
   ASSERT_TRUE(started);
   RunningGame& game = *started;
   ASSERT_TRUE(game.waitForOutput("title is Quillmark\n")) << game.output();
   ASSERT_TRUE(runPythonSender(TuioPort, Touches().tap(1, 0.5, 0.5).json()));
   // A sentinel button cannot be used here, since no click is expected to get through. The log
   // line for the lift shows instead that the whole tap was handled, which gives the missing click
   // its meaning.
   ASSERT_TRUE(game.waitForOutput("Touch up event: Cursor: 0, Session: 1")) << game.output();
   EXPECT_EQ(game.output().find("clicked Middle"), std::string::npos) << game.output();
   EXPECT_EQ(game.stop(), 0);
}

TEST(TouchProgram, QuittingWhileTouchesPourInDoesNotHang) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", ButtonScript);
   for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      std::unique_ptr<RunningGame> started = startGameOwningTheTouchPort(dir);
      ASSERT_TRUE(started);
      RunningGame& game = *started;
      ASSERT_TRUE(game.waitForOutput("screen ready")) << game.output();
      std::atomic<bool> done{false};
      // Moves without end from a C++ tracker, so the receive thread is waiting on the game
      // window whenever the main loop stops pumping it.
      std::thread tracker([&] {
         UdpSender s(TuioPort);
         // Finger 1 never lifts; x sweeps from 0 to 0.999 and starts over, while i also serves as
         // the rising frame number.
         for (int32_t i = 1; !done.load(); ++i)
            s.send(cursorBundle({1}, {{1, static_cast<float>(i % 1000) / 1000.0f, 0.5f}}, i));
      });
      // Stopping before any move has been handled would test an idle shutdown.
      ASSERT_TRUE(game.waitForOutput("Move to new X")) << game.output().substr(0, 2000);
      // The game is stopped while the tracker is still sending; setting done first would end the
      // stream and remove the situation under test.
      int code = game.stop();
      done = true;
      tracker.join();
      EXPECT_EQ(code, 0) << "the game did not end cleanly while touches were waiting";
   }
}

// Anyone who reaches the touch port may send anything: the datagram class that once killed the
// game (a blob of negative size), thousands of random datagrams, an alive list of 10,000
// fingers. The game keeps running its scripts and serving touches, and quits normally.
TEST(TouchProgram, HostileDatagramsLeaveTheGameRunningItsScripts) {
   std::string dir = makeTempDir();
   // The added tick function reschedules itself every 10 ms until the sentinel has been clicked,
   // then reports and quits. It relies on ButtonScript coming first, which sets $sentinel to 0.
   writeFile(dir + "/main.cs", std::string(ButtonScript) + R"(
$ticks = 0;
function tick() { $ticks++; if ($sentinel > 0) { echo("ticks still running after the junk: " @ $ticks); quit(); return; } schedule(10, 0, "tick"); }
tick();
)");
   std::unique_ptr<RunningGame> started = startGameOwningTheTouchPort(dir);
   ASSERT_TRUE(started);
   RunningGame& game = *started;
   ASSERT_TRUE(game.waitForOutput("screen ready")) << game.output();

   UdpSender sender(TuioPort);
   // The length is passed explicitly because the text contains zero bytes. It is 4 bytes of
   // address, 4 of type tags and a big-endian blob size of 0xfffffffc, which is -4 as a signed
   // number.
   const std::string negativeBlob = std::string("/a\0\0,bb\0\xff\xff\xff\xfc", 12);
   ASSERT_TRUE(sender.send(negativeBlob));
   // The same message as a bundle element: 8 bytes of header, 8 of time tag, then the element size
   // 0x0c, the 12 bytes of the message.
   ASSERT_TRUE(sender.send(std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\0\0\0\x0c", 4) + negativeBlob));
   // A cursor message whose blob size, 0xfffffff0, reads as -16, placed after a valid "set"
   // string.
   ASSERT_TRUE(sender.send(std::string("/tuio/2Dcur\0,sb\0set\0\xff\xff\xff\xf0", 24)));
   ASSERT_TRUE(game.waitForOutput("/a message: blob size -4 runs past its end")) << game.output().substr(0, 3000);
   std::vector<int32_t> many(10000);
   std::vector<CursorRow> sets;
   for (int32_t i = 0; i < 10000; ++i) {
      many[static_cast<size_t>(i)] = i + 1;
      if (i < 300)
         sets.push_back({i + 1, 0.5f, 0.5f});
   }
   OscBuilder b;
   b.beginBundle();
   // At one tag byte and four data bytes per id, 10,000 ids take about 50,000 bytes, which still
   // fits in a single UDP datagram.
   b.beginMessage("/tuio/2Dcur").add("alive");
   for (int32_t id : many)
      b.add(id);
   b.endMessage();
   b.beginMessage("/tuio/2Dcur").add("fseq").add(-1).endMessage();
   b.endBundle();
   ASSERT_TRUE(sender.send(b.bytes()));
   // Names 300 sessions, this time with a position for each, so it too is over the limit of 256.
   ASSERT_TRUE(sender.send(cursorBundle(std::vector<int32_t>(many.begin(), many.begin() + 300), sets, -1)));

   ASSERT_TRUE(game.waitForOutput("cursor frame naming more than 256 sessions; the whole frame is dropped"))
      << game.output().substr(0, 3000);
   // The fixed seed gives the same datagrams on every run, so a failure can be repeated.
   std::mt19937 rng(3333);
   for (int i = 0; i < 5000; ++i) {
      // Lengths run from 4 to 256 bytes in steps of four, the alignment OSC uses.
      std::string junk(4 * (1 + rng() % 64), '\0');
      for (char& c : junk)
         c = static_cast<char>(rng());
      // A third of the datagrams get a real cursor address and another third, if at least 16 bytes
      // long, a bundle header, so that random bytes also reach the code behind those first checks.
      // Replacing 12 bytes of a shorter string makes it grow to 12.
      if (i % 3 == 0)
         junk.replace(0, 12, std::string("/tuio/2Dcur\0", 12));
      else if (i % 3 == 1 && junk.size() >= 16)
         junk.replace(0, 8, std::string("#bundle\0", 8));
      sender.send(junk);   // some are lost to a full socket buffer: that is the sender's risk
   }
   // A tap on the sentinel, unnumbered so that no frame number the junk left counts against it;
   // sent again until heard, as a datagram may be lost after the flood.
   bool heard = false;
   for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
      // An empty frame first lifts any finger left over from the junk or from an attempt whose
      // last frame was lost, so the next frame is a fresh press.
      ASSERT_TRUE(sender.send(cursorBundle({}, {}, -1)));
      ASSERT_TRUE(sender.send(cursorBundle({9999}, {{9999, 1000.0f / 1024, 10.0f / 768}}, -1)));
      ASSERT_TRUE(sender.send(cursorBundle({}, {}, -1)));
      heard = game.waitForOutput("sentinel 1", std::chrono::milliseconds(300));
   }
   ASSERT_TRUE(heard) << game.output().substr(0, 3000);
   // The script's own tick sees the click and quits the game.
   EXPECT_TRUE(game.waitForOutput("ticks still running after the junk: ")) << game.output().substr(0, 3000);
   // The exit is awaited before stop is called, so it is the script's own quit that ends the game.
   EXPECT_TRUE(waitFor([&] { return game.hasExited(); }, std::chrono::seconds(30)));
   EXPECT_EQ(game.stop(), 0) << game.output().substr(0, 3000);
}
