// The web core: its thread's life, the command queue and its passes, the shared state, and the
// script query with its bounded wait.
#include "guiWebCoreTestSupport.h"

#include "gfx/gfxTextureHandle.h"
#include "platform/platform.h"
#include "source/web/webCommandQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The test body runs in a child process of its own (a death test), so it needs no fixture core.
class WebCoreChildTest : public EngineTest {};

// Lines that Qt itself printed, other than the one it always prints for a web thread.
std::vector<std::string> unexpectedQtLines(const LogCapture& log) {
   std::vector<std::string> out;
   for (const std::string& line : log.lines())
      if (line.rfind("Qt: ", 0) == 0 && line.find("was not created in the main() thread") == std::string::npos)
         out.push_back(line);
   return out;
}

// A page with a button filling its top left 100 x 50 pixels that counts its clicks; getResult()
// gives the count.
const char* const ClickPage =
   "<html><head><title>Clicks</title></head><body style='margin:0'>"
   "<button id='b' style='position:absolute;left:0;top:0;width:100px;height:50px'"
   " onclick='clicks++'>press</button>"
   "<script>var clicks = 0; function getResult() { return clicks; }</script></body></html>";

} // namespace

// ---- the core's own life ------------------------------------------------------------------------

TEST_F(WebCoreLifeTest, runsQtOnItsThreadAndStopsWithoutOtherQtMessages) {
   LogCapture log;
   GuiWebCore::create();
   ASSERT_NE(GuiWebCore::get(), nullptr);
   // The thread makes the application, passes once and sleeps.
   EXPECT_TRUE(waitFor([] { return GuiWebCore::isIdle(); }));
   EXPECT_GE(GuiWebCore::getPassCount(), 1u);
   GuiWebCore::destroy();
   EXPECT_EQ(GuiWebCore::get(), nullptr);
   EXPECT_EQ(unexpectedQtLines(log), std::vector<std::string>());
}

// What the web control calls during the engine's shutdown, after the core is gone: nothing
// happens and nothing waits.
TEST_F(WebCoreLifeTest, callsWithoutACoreDoNothing) {
   auto expectInert = [](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(GuiWebCore::createView(GuiWebCore::RenderTexture, 64, 64, 64), -1);
      EXPECT_EQ(GuiWebCore::destroyView(3), 3);
      GFXTexHandle back = GFXTexHandle::create(8, 8);
      GFXTextureObject* locked = back.getPointer();
      EXPECT_FALSE(GuiWebCore::fetchFrame(0, back, locked));
      EXPECT_EQ(locked, back.getPointer()) << "the out texture is left as it was";
      EXPECT_FALSE(back.getPointer()->isLocked());
      EXPECT_EQ(GuiWebCore::getJavaScriptValue(0), "");
      EXPECT_EQ(GuiWebCore::takeFocusedView(0), -1);
      WebViewStatus status;
      status.pageTitle = QStringLiteral("kept");
      status.loadProgress = 7;
      GuiWebCore::getViewStatus(0, status);
      EXPECT_EQ(utf8(status.pageTitle), "kept");
      EXPECT_EQ(status.loadProgress, 7);
      GuiWebCore::setViewVisible(0, true);
      GuiWebCore::placeView(0, 1, 2, 3, 4, true, 20);
      GuiWebCore::postMouseMove(0, 1, 1);
      GuiWebCore::postMouseDown(0, 1, 1, 0);
      GuiWebCore::postMouseUp(0, 1, 1, 0);
      GuiWebCore::postKeyDown(0, 0x41, 0, QStringLiteral("a"));
      GuiWebCore::postKeyUp(0, 0x41, 0, QStringLiteral("a"));
      GuiWebCore::postLoadUrl(0, QStringLiteral("file:///x.html"));
      GuiWebCore::setFocusedView(0);
      GuiWebCore::lock();
      GuiWebCore::unlock();
      EXPECT_FALSE(GuiWebCore::isIdle());
   };
   expectInert("before the core exists");
   GuiWebCore::create();
   ASSERT_NE(GuiWebCore::get(), nullptr);
   GuiWebCore::destroy();
   expectInert("after the core is gone");
}

// The remaining commands run before the thread ends: here the web thread's half of a frame,
// queued just before the stop, fills the texture the main thread locked for it.
TEST_F(WebCoreLifeTest, destroyExecutesWhatIsStillQueued) {
   writePage("red.html", solidPage("#ff0000", "Red"));
   GuiWebCore::create();
   const S32 id = GuiWebCore::createView(GuiWebCore::RenderTexture, 32, 32, 32);
   GuiWebCore::postLoadUrl(id, QStringLiteral("file:///red.html"));
   ASSERT_TRUE(pumpUntil(id, [&] { return viewStatus(id).loadProgress == 100; }));
   FramePump pump(id, 32);
   ASSERT_TRUE(pump.until([&] { return pump.locked != nullptr; })) << "no frame was ever locked";
   GFXTexHandle filled = pump.back();
   ASSERT_EQ(filled.getPointer(), pump.locked);
   GuiWebCore::destroy();
   ASSERT_EQ(GuiWebCore::get(), nullptr);
   EXPECT_EQ(filled.getPointer()->getPixels()[0], pageWord(0xff0000));
}

// One Qt application per process: a second core could not run, so the running one stays.
TEST_F(WebCoreLifeTest, aSecondCoreIsRefusedAndTheFirstKeepsRunning) {
   GuiWebCore::create();
   GuiWebCore* first = GuiWebCore::get();
   ASSERT_NE(first, nullptr);
   LogCapture log;
   GuiWebCore::create();
   EXPECT_TRUE(log.contains("Multiple Web Cores!"));
   EXPECT_EQ(GuiWebCore::get(), first);
   writePage("second.html", solidPage("#00ff00", "Still here"));
   const S32 id = GuiWebCore::createView(GuiWebCore::RenderTexture, 16, 16, 16);
   GuiWebCore::postLoadUrl(id, QStringLiteral("file:///second.html"));
   EXPECT_TRUE(pumpUntil(id, [&] { return utf8(viewStatus(id).pageTitle) == "Still here"; }));
}

// A page stuck outside its scripts holds the web thread until the web engine lets go: a
// synchronous request to a server that never answers takes the engine 30 s. The game's frame must
// not wait for it, and the shutdown must not: the thread is left running and the core goes. The
// thread stays stuck, so this runs in a child process that ends without running the statics' exit.
TEST_F(WebCoreChildTest, aPageStuckInTheWebEngineHoldsNeitherTheFrameNorTheShutdown) {
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   auto scenario = [] {
      auto fail = [](const char* why) {
         std::fprintf(stderr, "FAILED: %s\n", why);
         std::_Exit(1);
      };
      // A server that takes connections (the kernel does) and never answers.
      ListeningSocket silent;
      if (silent.port() == 0)
         fail("no listening socket");
      writePage("stuck.html", "<html><head><title>Stuck</title></head><body><script>"
                              "function getResult() { var x = new XMLHttpRequest();"
                              " x.open('GET', 'http://127.0.0.1:" + std::to_string(silent.port()) + "/never', false);"
                              " x.send(); return 'answered'; }</script></body></html>");
      if (!Platform::setCurrentDirectory(webFixtureDir().c_str()))
         fail("no fixture folder");
      GuiWebCore::create();
      const S32 id = GuiWebCore::createView(GuiWebCore::RenderTexture, 16, 16, 16);
      GuiWebCore::postLoadUrl(id, QStringLiteral("file:///stuck.html"));
      if (!pumpUntil(id, [&] { return utf8(viewStatus(id).pageTitle) == "Stuck"; }))
         fail("the page did not load");
      LogCapture log;
      if (GuiWebCore::getJavaScriptValue(id) != "")
         fail("the stuck query gave a value");
      if (!log.contains("did not answer within 250 ms"))
         fail("no warning about the unanswered query");
      // The thread is still inside the request: later queries are turned away at once.
      if (GuiWebCore::getJavaScriptValue(id) != "" || !log.contains("is busy with \"file://"))
         fail("a second query was not turned away");
      GuiWebCore::destroy();
      if (GuiWebCore::get() != nullptr)
         fail("the core is still there");
      if (!log.contains("did not stop within 750 ms") || !GuiWebCore::wasLeftRunning())
         fail("no error about the stuck thread");
      if (GuiWebCore::createView(GuiWebCore::RenderTexture, 8, 8, 8) != -1)
         fail("a view was made without a core");
      std::fprintf(stderr, "stuck page contained\n");
      std::_Exit(0);
   };
   EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "stuck page contained");
}

// ---- the queue and its passes -------------------------------------------------------------------

// Each command wakes the thread once; one pass executes all that are queued.
TEST_F(WebCoreTest, tenCommandsInOneFrameMakeTenFurtherPasses) {
   ASSERT_TRUE(waitIdle());
   const U32 before = GuiWebCore::getPassCount();
   for (S32 i = 0; i < 10; ++i)
      GuiWebCore::placeView(900000 + i, 0, 0, 10, 10, false, 20);
   ASSERT_TRUE(waitFor([&] { return GuiWebCore::getPassCount() >= before + 10 && GuiWebCore::isIdle(); }));
   EXPECT_EQ(GuiWebCore::getPassCount(), before + 10);
}

// While the web thread is busy (here in a page's press handler), a frame's commands merge instead
// of piling up: the newest place and copy per view and the last of a run of moves wait. What the
// page gets is every press and release, each move run's last move, in the order they were sent.
TEST_F(WebCoreTest, commandsMergeWhileTheThreadIsBusyAndThePageGetsWhatMatters) {
   writePage("moves.html",
             "<html><head><title>Moves</title><script>var log = []; function getResult() { return log.join(' '); }"
             "</script></head><body style='margin:0;width:200px;height:200px'"
             " onmousemove=\"log.push('m' + event.clientX + ',' + event.clientY)\""
             " onmousedown=\"if (event.clientX > 100) { var t = Date.now(); while (Date.now() - t < 300) {} }"
             " log.push('d' + event.clientX + ',' + event.clientY)\""
             " onmouseup=\"log.push('u' + event.clientX + ',' + event.clientY)\"></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 200, 200, 256);
   const S32 other = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   ASSERT_TRUE(loadPage(id, "file:///moves.html", "Moves"));
   ASSERT_TRUE(waitIdle());
   GFXTexHandle back = GFXTexHandle::create(32, 32);
   GFXTextureObject* locked = nullptr;

   const U64 merged = GuiWebCore::getCommandsMerged();
   GuiWebCore::postMouseDown(id, 150, 150, 0);   // keeps the thread 300 ms
   GuiWebCore::postMouseUp(id, 150, 150, 0);
   for (S32 frame = 0; frame < 50; ++frame) {
      GuiWebCore::postMouseMove(id, 10, 10 + frame);
      for (S32 view : {id, other}) {
         GuiWebCore::placeView(view, 0, 0, 0, 0, false, 1000);
         GuiWebCore::fetchFrame(view, back, locked);
      }
   }
   GuiWebCore::postMouseDown(id, 20, 20, 0);
   GuiWebCore::postMouseUp(id, 20, 20, 0);
   for (S32 i = 0; i < 50; ++i)
      GuiWebCore::postMouseMove(id, 30, 30 + i);
   // Two clicks, two move runs and a place and a copy per view, whatever the thread got to.
   EXPECT_LE(GuiWebCore::getCommandsWaiting(), 10u);
   EXPECT_GE(GuiWebCore::getCommandsMerged() - merged, 240u);
   ASSERT_TRUE(waitIdle());
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "d150,150 u150,150 m10,59 d20,20 u20,20 m30,79");
   if (locked)
      locked->unlock();
}

// Past the queue's bound, while the thread cannot keep up, commands a page can do without are
// dropped with one line; a view's creation is not, and works once the thread is back.
TEST_F(WebCoreTest, pastTheBoundWhatCanBeLostIsDroppedWithOneLine) {
   writePage("hold.html", "<html><head><title>Hold</title></head><body style='margin:0;width:64px;height:64px'"
                          " onmousedown=\"var t = Date.now(); while (Date.now() - t < 300) {}\"></body></html>");
   writePage("after-drop.html", solidPage("#00ff00", "After the drop"));
   const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
   ASSERT_TRUE(loadPage(id, "file:///hold.html", "Hold"));
   ASSERT_TRUE(waitIdle());
   LogCapture log;
   const U64 dropped = GuiWebCore::getCommandsDropped();
   GuiWebCore::postMouseDown(id, 10, 10, 0);
   for (U32 i = 0; i < WebCommandQueue::Capacity + 1000; ++i)
      GuiWebCore::postKeyDown(id, 0x41, 0, QStringLiteral("a"));
   const S32 late = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   EXPECT_GE(GuiWebCore::getCommandsDropped() - dropped, 1000u);
   EXPECT_LE(GuiWebCore::getCommandsWaiting(), WebCommandQueue::Capacity + 1);
   EXPECT_EQ(countLines(log, "commands behind"), 1u) << log.text();
   ASSERT_TRUE(waitIdle());
   EXPECT_TRUE(loadPage(late, "file:///after-drop.html", "After the drop"));
}

// A view that goes takes its load with it: the connection of a page still arriving is closed.
TEST_F(WebCoreTest, destroyingAViewEndsItsLoad) {
   const std::string dir = makeTempDir();
   const std::string script = dir + "/trickle.py";
   writeFile(script, R"(import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(4); s.settimeout(60)
print('port', s.getsockname()[1], flush=True)
c, _ = s.accept(); c.recv(65536)
c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>Trickle</title></head><body>')
print('serving', flush=True)
try:
    for i in range(3000):
        c.sendall(b'<div>more</div>\n'); time.sleep(0.02)
except OSError:
    print('closed', flush=True)
)");
   const std::string out = dir + "/trickle.txt";
   const std::string command = "python3 -u " + script + " > " + out + " 2>&1 &";
   ASSERT_EQ(std::system(command.c_str()), 0);
   std::string port;
   ASSERT_TRUE(waitFor([&] {
      const std::string text = readFile(out);
      const size_t at = text.find("port ");
      if (at == std::string::npos || text.find('\n', at) == std::string::npos)
         return false;
      port = text.substr(at + 5, text.find('\n', at) - at - 5);
      return true;
   }));
   const S32 id = GuiWebCore::createView(GuiWebCore::RenderTexture, 32, 32, 32);
   GuiWebCore::postLoadUrl(id, QString::fromStdString("http://127.0.0.1:" + port + "/"));
   ASSERT_TRUE(pumpUntil(id, [&] { return utf8(viewStatus(id).pageTitle) == "Trickle"; }));
   EXPECT_LT(viewStatus(id).loadProgress, 100) << "still loading";
   GuiWebCore::destroyView(id);
   EXPECT_TRUE(waitFor([&] { return readFile(out).find("closed") != std::string::npos; })) << readFile(out);
}

TEST_F(WebCoreTest, aNewViewIdServesAtOnce) {
   writePage("first.html", solidPage("#102030", "First"));
   const S32 a = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   const S32 b = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   EXPECT_EQ(b, a + 1);
   // Queued right behind the creation, before the thread has seen either.
   GuiWebCore::postLoadUrl(b, QStringLiteral("file:///first.html"));
   EXPECT_TRUE(pumpUntil(b, [&] { return utf8(viewStatus(b).pageTitle) == "First"; }));
   EXPECT_EQ(utf8(viewStatus(a).pageTitle), "");
}

// Commands that name no view, an unknown type or an unknown input are dropped; the view they
// might have hit is untouched and still takes good commands.
TEST_F(WebCoreTest, commandsForUnknownViewsTypesOrInputsAreDroppedWithoutEffect) {
   writePage("clicks.html", ClickPage);
   writePage("other.html", solidPage("#000000", "Other"));
   const S32 id = makeView(GuiWebCore::RenderTexture, 200, 100, 256);
   ASSERT_TRUE(loadPage(id, "file:///clicks.html", "Clicks"));
   ASSERT_EQ(GuiWebCore::getJavaScriptValue(id), "0");

   LogCapture log;
   auto command = [&](S32 type, S32 viewId) {
      auto c = std::make_unique<WebCommand>();
      c->type = type;
      c->args[0] = viewId;
      c->args[2] = 20;   // on the button, for the inputs
      c->args[3] = 20;
      c->text[1] = QStringLiteral("file:///other.html");
      return c;
   };
   const S32 unknown = 777777;
   for (S32 type = WebCommand::DestroyView; type <= WebCommand::LoadUrl; ++type) {
      auto c = command(type, unknown);
      c->args[1] = type == WebCommand::Input ? WebCommand::MouseDown : 1;
      GuiWebCore::postCommand(std::move(c));
   }
   for (S32 type : {-1, 7, 1000})
      GuiWebCore::postCommand(command(type, id));
   for (S32 input : {-1, 5, 99}) {
      auto c = command(WebCommand::Input, id);
      c->args[1] = input;
      GuiWebCore::postCommand(std::move(c));
   }
   ASSERT_TRUE(waitIdle());
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "0") << "no click reached the page";
   EXPECT_EQ(utf8(viewStatus(id).pageTitle), "Clicks") << "no other page was loaded";
   EXPECT_EQ(log.count(Con::Error) + log.count(Con::Warning), 0u) << log.text();

   GuiWebCore::postMouseDown(id, 20, 20, 0);
   GuiWebCore::postMouseUp(id, 20, 20, 0);
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "1");
}

TEST_F(WebCoreTest, destroyingAViewTwiceOrOneNeverMadeChangesNothing) {
   writePage("stay.html", ClickPage);
   const S32 gone = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   const S32 stays = makeView(GuiWebCore::RenderTexture, 200, 100, 256);
   ASSERT_TRUE(loadPage(stays, "file:///stay.html", "Clicks"));
   EXPECT_EQ(GuiWebCore::destroyView(gone), gone);
   EXPECT_EQ(GuiWebCore::destroyView(gone), gone);
   EXPECT_EQ(GuiWebCore::destroyView(123456), 123456);
   ASSERT_TRUE(waitIdle());
   WebViewStatus untouched;
   untouched.pageTitle = QStringLiteral("as before");
   GuiWebCore::getViewStatus(gone, untouched);
   EXPECT_EQ(utf8(untouched.pageTitle), "as before") << "a destroyed view has no status";
   EXPECT_EQ(utf8(viewStatus(stays).pageTitle), "Clicks");
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(stays), "0");
}

// ---- shared state -------------------------------------------------------------------------------

TEST_F(WebCoreTest, theFocusedViewIsTakenOnlyByItsOwnId) {
   GuiWebCore::setFocusedView(5);
   EXPECT_EQ(GuiWebCore::takeFocusedView(6), -1) << "another view's control takes nothing";
   EXPECT_EQ(GuiWebCore::takeFocusedView(5), 5) << "the focus stayed for its own control";
   EXPECT_EQ(GuiWebCore::takeFocusedView(5), -1) << "taken once";
}

// The page's getResult() as text, and the empty text with a clear warning when there is none.
TEST_F(WebCoreTest, theScriptValueIsWhatGetResultReturns) {
   struct Case {
      const char* name;
      const char* script;
      const char* expected;
      const char* warning;   // "" when none
   };
   const Case cases[] = {
      {"number", "function getResult() { return 42; }", "42", ""},
      {"fraction", "function getResult() { return 2.5; }", "2.5", ""},
      {"text", "function getResult() { return 'gr\\u00fc\\u00dfe'; }", "gr\xc3\xbc\xc3\x9f" "e", ""},
      {"truth", "function getResult() { return true; }", "true", ""},
      {"nothing", "function getResult() { }", "", ""},
      {"missing", "var x = 1;", "", "has no function getResult()"},
      {"throws", "function getResult() { throw new Error('broken'); }", "", "Error: broken"},
      {"bad call", "function getResult() { return undefinedThing.value; }", "", "ReferenceError"},
   };
   const S32 id = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string page = std::string("result-") + c.name + ".html";
      writePage(page, std::string("<html><head><title>") + c.name + "</title></head><body><script>" + c.script +
                         "</script></body></html>");
      ASSERT_TRUE(loadPage(id, "file:///" + page, c.name));
      LogCapture log;
      EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), c.expected);
      if (*c.warning)
         EXPECT_TRUE(log.contains(c.warning)) << log.text();
      else
         EXPECT_EQ(log.count(Con::Warning), 0u) << log.text();
   }
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(987654), "") << "an unknown view";
}

// A slow script costs the frame at most the bounded wait; the core answers again once the page
// is done with it.
TEST_F(WebCoreTest, aSlowScriptGivesNothingAfterTheBoundedWaitAndTheCoreRecovers) {
   // Slower than the wait, quicker than the bound on scripts.
   writePage("slow.html",
             "<html><head><title>Slow</title></head><body><script>"
             "var calls = 0;"
             "function getResult() {"
             "  if (++calls == 1) { var t = Date.now(); while (Date.now() - t < 400) {} }"
             "  return calls; }"
             "</script></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   ASSERT_TRUE(loadPage(id, "file:///slow.html", "Slow"));
   ASSERT_TRUE(waitIdle());
   LogCapture log;
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "");
   EXPECT_TRUE(log.contains("did not answer within 250 ms")) << log.text();
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "") << "turned away while the first still runs";
   EXPECT_TRUE(log.contains("the web thread is busy with \"file://" + webFixtureDir() + "/slow.html\"; no value for view " +
                            std::to_string(id) + "."))
      << log.text();
   // Once the script is done the thread sleeps again. The second question never reached the
   // page, so the next one is its second call.
   ASSERT_TRUE(waitIdle());
   EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "2");
   EXPECT_FALSE(log.contains("was stopped")) << "the script stayed within the bound";
}

// A page script that runs away is stopped at the bound, with a line naming its page, wherever it
// runs: while the page loads, at its load event, from a timer, in an event handler, or in the
// game's own query. Its view keeps working, and so does a view beside it.
TEST_F(WebCoreTest, aRunawayScriptIsStoppedAndNamedAndEveryViewGoesOn) {
   writePage("beside.html", "<html><head><title>Beside</title><script>function getResult() { return 'beside'; }"
                            "</script></head><body></body></html>");
   const S32 beside = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   ASSERT_TRUE(loadPage(beside, "file:///beside.html", "Beside"));
   struct Case {
      const char* name;
      const char* head;    // script in the head
      const char* body;    // the body's attributes and content
      bool click;          // a click at (10, 10) starts it
      bool query;          // the game's query starts it
      bool named;          // the line names the page alone (a timer's could be any page's)
   };
   const Case cases[] = {
      {"parse", "", "><script>for (;;) {}</script>", false, false, true},
      {"onload", "", " onload='for (;;) {}'>", false, false, true},
      {"timer", "setTimeout(function () { for (;;) {} }, 0);", ">", false, false, false},
      {"click", "", " style='margin:0'><div style='width:40px;height:40px' onmousedown='for (;;) {}'></div>", true, false,
       true},
      {"query", "var calls = 0; function getResult() { if (++calls == 1) for (;;) {} return 'alive'; }", ">", false, true,
       true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string page = std::string("runaway-") + c.name + ".html";
      const std::string getResult = c.query ? "" : "function getResult() { return 'alive'; }";
      writePage(page, std::string("<html><head><title>") + c.name + "</title><script>" + getResult + c.head +
                         "</script></head><body" + c.body + "</body></html>");
      const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
      LogCapture log;
      GuiWebCore::postLoadUrl(id, QString::fromStdString("file:///" + page));
      ASSERT_TRUE(pumpUntil(id, [&] { return utf8(viewStatus(id).pageTitle) == c.name; }));
      if (c.click) {
         GuiWebCore::postMouseDown(id, 10, 10, 0);
         GuiWebCore::postMouseUp(id, 10, 10, 0);
      }
      if (c.query) {
         EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "");
      }
      const std::string stopped = "ran longer than 500 ms and was stopped.";
      EXPECT_TRUE(pumpUntil(id, [&] { return log.contains(stopped); })) << log.text();
      const std::string address = "\"file://" + webFixtureDir() + "/" + page + "\"";
      if (c.named)
         EXPECT_TRUE(log.contains("GuiWebCore: a script of " + address + " " + stopped)) << log.text();
      else
         EXPECT_TRUE(log.contains("GuiWebCore: a script of a page (one of ")) << log.text();
      EXPECT_EQ(countLines(log, "was stopped"), 1u) << log.text();
      ASSERT_TRUE(waitIdle());
      EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "alive");
      EXPECT_EQ(GuiWebCore::getJavaScriptValue(beside), "beside");
      GuiWebCore::destroyView(id);
   }
}

// A page that opens dialogs or writes console lines without end: the first of each second are
// logged (and the dialogs answered as ever), the rest go without a line each, and one line says
// so; the loop itself is stopped at the bound.
TEST_F(WebCoreTest, aPageThatFloodsDialogsOrTheConsoleIsCutShortWithOneLine) {
   struct Case {
      const char* name;
      const char* loop;
      const char* line;        // each logged one
      size_t logged;           // how many are logged
      const char* refusal;     // the one line about the rest
   };
   const Case cases[] = {
      {"alerts", "alert('x')", "GuiWebPage: alert: x", 10, "opens more than 10 dialogs a second; they are refused"},
      {"mixed", "confirm('c'); prompt('p'); alert('a')", "GuiWebPage: ", 10,
       "opens more than 10 dialogs a second; they are refused"},
      {"console", "console.log('y')", "GuiWebPage: y (", 100,
       "writes more than 100 console messages a second; they are left out"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string page = std::string("flood-") + c.name + ".html";
      writePage(page, std::string("<html><head><title>") + c.name + "</title><script>function getResult() { " +
                         "return 'alive'; }</script></head><body onload=\"for (;;) { " + c.loop + "; }\"></body></html>");
      const S32 id = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
      LogCapture log;
      GuiWebCore::postLoadUrl(id, QString::fromStdString("file:///" + page));
      ASSERT_TRUE(pumpUntil(id, [&] { return log.contains("was stopped"); })) << log.text();
      const std::string address = "\"file://" + webFixtureDir() + "/" + page + "\"";
      EXPECT_EQ(countLines(log, std::string("GuiWebPage: ") + address + " " + c.refusal), 1u) << log.text();
      size_t logged = 0;
      for (const std::string& line : log.lines())
         if (line.rfind(c.line, 0) == 0 && line.find(address) == std::string::npos)
            ++logged;
      EXPECT_EQ(logged, c.logged) << log.text();
      ASSERT_TRUE(waitIdle());
      EXPECT_EQ(GuiWebCore::getJavaScriptValue(id), "alive");
      GuiWebCore::destroyView(id);
   }
}
