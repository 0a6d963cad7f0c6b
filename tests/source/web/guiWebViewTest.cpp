// The web view: the addresses it loads, the status it reports, the frame hand-over into real
// textures, native and popup windows of the window system, and pages that fail.
#include "guiWebCoreTestSupport.h"

#include "source/web/guiWebView.h"
#include "windowManager/platformWindow.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowSystem.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The page colour at (x, y) of a texture, as the page had it.
U32 texel(GFXTexHandle& tex, S32 x, S32 y) {
   return tex.getPointer()->getPixels()[static_cast<size_t>(y) * static_cast<size_t>(tex.getWidth()) +
                                        static_cast<size_t>(x)];
}

U32 displayPixel(S32 x, S32 y) {
   U32 px = 0;
   WindowSystem::grabDisplay(&px, 4, x, y, 1, 1);
   return px & 0xffffffu;
}

} // namespace

// ---- addresses ----------------------------------------------------------------------------------

TEST(GuiWebViewUrl, addressesAreCompletedByTheirPrefix) {
   const QString saved = QDir::currentPath();
   const std::string dir = makeTempDir();
   ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir)));
   const std::string here = "file://" + dir + "/";
   struct Case {
      const char* text;
      std::string url;
   };
   const Case cases[] = {
      // A path after "file:///" is relative to the current folder, however the prefix is written.
      {"file:///page.html", here + "page.html"},
      {"FILE:///web/page.html", here + "web/page.html"},
      {"File:///a b.html", here + "a b.html"},
      {"  file:///page.html\n", here + "page.html"},
      // Already complete: an address that begins with its scheme keeps it, in any case.
      {"http://127.0.0.1:8000/x.html", "http://127.0.0.1:8000/x.html"},
      {"https://example.com/x", "https://example.com/x"},
      {"ftp://example.com/x", "ftp://example.com/x"},
      {"HTTP://example.com/x", "http://example.com/x"},
      {"data:text/html,<b>hi</b>", "data:text/html,<b>hi</b>"},
      {"about:blank", "about:blank"},
      // "file:///" further on is part of the address, not a local path.
      {"http://example.com/?u=file:///etc/x", "http://example.com/?u=file:///etc/x"},
      // A bare host, with or without a port, gets "http://" in front.
      {"www.example.com", "http://www.example.com"},
      {"localhost:8000/p.html", "http://localhost:8000/p.html"},
      {"127.0.0.1:8000/p.html?q=1", "http://127.0.0.1:8000/p.html?q=1"},
      {"127.0.0.1:8000/p.html?next=http://x", "http://127.0.0.1:8000/p.html?next=http://x"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      const QUrl url = GuiWebView::urlFor(QString::fromUtf8(c.text));
      EXPECT_EQ(url, QUrl(QString::fromStdString(c.url))) << url.toString().toStdString();
      EXPECT_EQ(GuiWebView::whyNotLoadable(url), QString());
   }
   QDir::setCurrent(saved);
}

TEST(GuiWebViewUrl, theRefreshIntervalFollowsTheFrameRate) {
   const std::pair<S32, S32> cases[] = {{-5, 1000}, {0, 1000}, {1, 1000}, {20, 50}, {30, 33}, {1000, 1}, {5000, 0}};
   for (const auto& [fps, interval] : cases) {
      SCOPED_TRACE(fps);
      EXPECT_EQ(GuiWebView::refreshIntervalFor(fps), interval);
   }
}

// The same rules, end to end: what the view loads is the page the address names.
TEST_F(WebCoreTest, addressesLoadTheirPages) {
   writePage("local.html", solidPage("#123456", "Local page"));
   const std::string host = webServerHost();
   ASSERT_FALSE(host.empty()) << "no http server";
   const S32 id = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   EXPECT_TRUE(loadPage(id, "file:///local.html", "Local page"));
   writePage("capital.html", solidPage("#123456", "Capital prefix"));
   EXPECT_TRUE(loadPage(id, "FILE:///capital.html", "Capital prefix"));
   writePage("served.html", solidPage("#654321", "Served page"));
   EXPECT_TRUE(loadPage(id, host + "/served.html", "Served page"));
}

// What is loaded and what is said about it, line for line. An address that cannot be loaded
// leaves the page as it was; a very long one is named by its start.
TEST_F(WebCoreTest, addressesAreLoadedOrRefusedWithTheirExactConsoleLines) {
   const std::string host = webServerHost();
   ASSERT_FALSE(host.empty()) << "no http server";
   writePage("before.html", solidPage("#101010", "Before"));
   writePage("served-table.html", solidPage("#202020", "Served table"));
   const std::string longTail(5000, 'x');
   int closed = 0;
   {
      ListeningSocket free;   // a free port, closed again at once
      closed = free.port();
   }
   ASSERT_NE(closed, 0);
   const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed) + "/" + longTail;
   struct Case {
      std::string url;
      std::string title;     // the title afterwards ("Before": the page stayed)
      std::string line;      // the console line it gives, "" for none
   };
   const Case cases[] = {
      {"", "Before", "GuiWebView: \"\" is not an address that can be loaded (it names no host); the page stays as it is."},
      {"http://", "Before",
       "GuiWebView: \"http://\" is not an address that can be loaded (it names no host); the page stays as it is."},
      {"https:///x", "Before",
       "GuiWebView: \"https:///x\" is not an address that can be loaded (it names no host); the page stays as it is."},
      {"http://exa mple.com/", "Before",
       "GuiWebView: \"http://exa mple.com/\" is not an address that can be loaded (Invalid hostname (contains invalid "
       "characters)); the page stays as it is."},
      {"example.com:99999/x", "Before",
       "GuiWebView: \"example.com:99999/x\" is not an address that can be loaded (Invalid port or port number out of "
       "range); the page stays as it is."},
      {"data:text/html,<title>Data page</title>", "Data page", ""},
      // The web engine runs no script addresses given to load; it says so.
      {"javascript:document.title='Scripted'", "Before",
       "GuiWebPage: cannot load \"javascript:document.title='Scripted'\": Protocol \"javascript\" is unknown"},
      {"HTTP://" + host + "/served-table.html", "Served table", ""},
      {host + "/served-table.html?u=file:///etc/passwd", "Served table", ""},
      {unreachable, "Before",
       "GuiWebPage: cannot load \"" + unreachable.substr(0, 200) + "... (" + std::to_string(unreachable.size()) +
          " characters)\": Connection refused"},
   };
   const S32 id = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.url.substr(0, 80));
      ASSERT_TRUE(loadPage(id, "file:///before.html", "Before"));
      LogCapture log;
      GuiWebCore::postLoadUrl(id, QString::fromStdString(c.url));
      if (c.title != "Before") {
         EXPECT_TRUE(pumpUntil(id, [&] { return utf8(viewStatus(id).pageTitle) == c.title; })) << utf8(viewStatus(id).pageTitle);
      }
      if (!c.line.empty()) {
         EXPECT_TRUE(pumpUntil(id, [&] { return log.contains(c.line); })) << log.text();
      }
      ASSERT_TRUE(waitIdle());
      EXPECT_EQ(utf8(viewStatus(id).pageTitle), c.title);
      std::vector<std::string> said;
      for (const std::string& line : log.lines())
         if (line.rfind("GuiWebView", 0) == 0 || line.rfind("GuiWebPage", 0) == 0)
            said.push_back(line);
      EXPECT_EQ(said, c.line.empty() ? std::vector<std::string>() : std::vector<std::string>{c.line});
   }
}

// ---- status -------------------------------------------------------------------------------------

TEST_F(WebCoreTest, titleProgressAndTheHoveredLinkReachTheStatus) {
   const std::string host = webServerHost();
   ASSERT_FALSE(host.empty()) << "no http server";
   writePage("status.html", "<html><head><title>Status page</title></head><body style='margin:0'>"
                            "<a href='target.html' style='position:absolute;left:0;top:0;width:100px;height:40px;"
                            "display:block'>go</a></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 200, 200, 256);
   EXPECT_EQ(viewStatus(id).loadProgress, 0);
   ASSERT_TRUE(loadPage(id, host + "/status.html", "Status page"));
   EXPECT_EQ(viewStatus(id).loadProgress, 100);
   EXPECT_EQ(utf8(viewStatus(id).statusBarMessage), "");

   GuiWebCore::postMouseMove(id, 20, 20);
   EXPECT_TRUE(waitFor([&] { return utf8(viewStatus(id).statusBarMessage) == "http://" + host + "/target.html"; }))
      << utf8(viewStatus(id).statusBarMessage);
   GuiWebCore::postMouseMove(id, 150, 150);
   EXPECT_TRUE(waitFor([&] { return viewStatus(id).statusBarMessage.isEmpty(); }))
      << utf8(viewStatus(id).statusBarMessage);
}

// ---- frame hand-over ----------------------------------------------------------------------------

TEST_F(WebCoreTest, theFirstFrameBringsTheWholePageIntoTheTexture) {
   writePage("whole.html", solidPage("#ff0000", "Whole"));
   const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
   ASSERT_TRUE(loadPage(id, "file:///whole.html", "Whole"));
   FramePump pump(id, 64);
   GFXTextureObject* first = pump.back().getPointer();
   ASSERT_TRUE(pump.until([&] { return pump.framesTaken == 1; }));
   ASSERT_FALSE(pump.locks.empty());
   EXPECT_EQ(pump.locks.front(), RectI(0, 0, 64, 64));
   EXPECT_EQ(pump.displayed().getPointer(), first) << "the filled back texture is shown";
   EXPECT_FALSE(first->isLocked());
   EXPECT_EQ(pump.locked, nullptr);
   for (S32 y : {0, 31, 63})
      for (S32 x : {0, 31, 63})
         EXPECT_EQ(texel(pump.displayed(), x, y), pageWord(0xff0000)) << x << "," << y;
}

// Only the box of the changed pixels is locked and copied, into each texture in turn. A texture
// gets what changed since it was last filled: the second one never had the page, so its first
// fill is the whole page; from then on each gets just the box.
TEST_F(WebCoreTest, aSmallChangeLocksAndCopiesOnlyItsBox) {
   writePage("box.html", "<html><head><title>Box</title></head><body style='margin:0;overflow:hidden;background:#ff0000'>"
                         "<div id='box' style='position:absolute;left:20px;top:30px;width:10px;height:10px;"
                         "background:#ff0000'></div><script>"
                         "var colours = ['#00ff00', '#0000ff', '#ffff00', '#00ffff'], next = 0;"
                         "function getResult() { document.getElementById('box').style.background = colours[next];"
                         " return colours[next++]; }</script></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
   ASSERT_TRUE(loadPage(id, "file:///box.html", "Box"));
   FramePump pump(id, 64);
   ASSERT_TRUE(pump.settle());
   ASSERT_GE(pump.framesTaken, 1);
   // Either texture may hold the page by now; the shown one has it whole.
   const S32 taken = pump.framesTaken;
   const size_t locks = pump.locks.size();
   const bool bothFilled = taken >= 2;

   const U32 rgb[] = {0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
   for (S32 round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      // Marks in both textures show what the hand-over writes.
      const U32 mark = 0x11223344;
      for (GFXTexHandle& t : pump.textures)
         std::fill(t.getPointer()->getPixels(), t.getPointer()->getPixels() + 64 * 64, mark);
      ASSERT_NE(GuiWebCore::getJavaScriptValue(id), "");
      ASSERT_TRUE(pump.until([&] { return pump.framesTaken == taken + 1 + round && !pump.locked; }));
      const bool wholePage = round == 0 && !bothFilled;
      EXPECT_EQ(pump.locks.back(), wholePage ? RectI(0, 0, 64, 64) : RectI(20, 30, 10, 10));
      GFXTexHandle& shown = pump.displayed();
      for (S32 y = 0; y < 64; ++y)
         for (S32 x = 0; x < 64; ++x) {
            const bool inBox = x >= 20 && x < 30 && y >= 30 && y < 40;
            const U32 expected = inBox ? pageWord(rgb[round]) : (wholePage ? pageWord(0xff0000) : mark);
            ASSERT_EQ(texel(shown, x, y), expected) << x << "," << y;
         }
   }
   EXPECT_EQ(pump.locks.size(), locks + 4);
}

// A page that does not change is rendered once, not once per frame; a change is rendered once more.
TEST_F(WebCoreTest, aStaticPageIsNotRenderedAgainUntilItChanges) {
   writePage("still.html", "<html><head><title>Still</title></head><body style='margin:0;background:#204060'>"
                           "<div id='d'>still</div><script>function getResult() {"
                           " document.getElementById('d').style.background = '#ffffff'; return 'changed'; }"
                           "</script></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
   ASSERT_TRUE(loadPage(id, "file:///still.html", "Still"));
   FramePump pump(id, 64);
   ASSERT_TRUE(pump.settle());
   const U32 rendered = GuiWebCore::getRenderCount(id);
   const S32 taken = pump.framesTaken;
   EXPECT_GE(rendered, 1u);
   // Far more frames than renders would be due at this fps: a render is due every frame.
   for (S32 i = 0; i < 300; ++i) {
      pump.frame();
      if (i % 50 == 0) {
         ASSERT_TRUE(waitIdle());
      }
   }
   ASSERT_TRUE(waitIdle());
   EXPECT_EQ(GuiWebCore::getRenderCount(id), rendered) << "renders while nothing changed";
   EXPECT_EQ(pump.framesTaken, taken);

   ASSERT_EQ(GuiWebCore::getJavaScriptValue(id), "changed");
   ASSERT_TRUE(pump.until([&] { return pump.framesTaken == taken + 1; }));
   EXPECT_EQ(texel(pump.displayed(), 2, 2), pageWord(0xffffff));
   ASSERT_TRUE(waitIdle());
   for (S32 i = 0; i < 100; ++i)
      pump.frame();
   ASSERT_TRUE(waitIdle());
   EXPECT_LE(GuiWebCore::getRenderCount(id), rendered + 2) << "one change, a render or two";
}

// A widget larger than the texture: only the texture's square at its top left counts.
TEST_F(WebCoreTest, aWidgetLargerThanTheTextureFillsOnlyItsTopLeftSquare) {
   writePage("wide.html", "<html><head><title>Wide</title></head><body style='margin:0;overflow:hidden;background:#ff0000'>"
                          "<div style='position:absolute;left:60px;top:0;width:60px;height:100px;background:#0000ff'>"
                          "</div></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 120, 100, 64);
   ASSERT_TRUE(loadPage(id, "file:///wide.html", "Wide"));
   FramePump pump(id, 64);
   ASSERT_TRUE(pump.until([&] { return pump.framesTaken == 1; }));
   EXPECT_EQ(pump.locks.front(), RectI(0, 0, 64, 64));
   EXPECT_EQ(texel(pump.displayed(), 59, 10), pageWord(0xff0000));
   EXPECT_EQ(texel(pump.displayed(), 60, 10), pageWord(0x0000ff));
   EXPECT_EQ(texel(pump.displayed(), 63, 63), pageWord(0x0000ff));
}

// The control may let its texture go while the web thread still fills it (a control removed
// mid-frame): the hand-over keeps the texture alive until it is done.
TEST_F(WebCoreTest, aTextureReleasedWhileLockedIsNotWrittenAfterItsEnd) {
   writePage("release.html", solidPage("#00ffff", "Release"));
   const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
   ASSERT_TRUE(loadPage(id, "file:///release.html", "Release"));
   auto pump = std::make_unique<FramePump>(id, 64);
   ASSERT_TRUE(pump->until([&] { return pump->locked != nullptr; }));
   // What the control's removal does: destroy the view, unlock, let the textures go.
   GuiWebCore::destroyView(id);
   pump->locked->unlock();
   pump.reset();
   EXPECT_TRUE(waitIdle());
}

// ---- native and popup windows -------------------------------------------------------------------

TEST_F(WebCoreTest, aNativePageIsAChildWindowAtTheControlsPlace) {
   writePage("native.html", solidPage("#00ff00", "Native"));
   VideoMode mode;
   mode.width = 320;
   mode.height = 240;
   mode.x = 100;
   mode.y = 50;
   std::unique_ptr<PlatformWindow> game(PlatformWindowManager::get()->createWindow(nullptr, mode));
   ASSERT_TRUE(game);
   game->lockFramebuffer().fill(0x000000);

   const S32 id = makeView(GuiWebCore::RenderNative, 100, 80, 0);
   GuiWebCore::setViewVisible(id, true);
   GuiWebCore::postLoadUrl(id, QStringLiteral("file:///native.html"));
   auto frameAt = [&](S32 x, S32 y) {
      WindowSystem::pumpMessages();
      GuiWebCore::placeView(id, x, y, 100, 80, false, 1000);
   };
   EXPECT_TRUE(waitFor([&] {
      frameAt(40, 30);
      return displayPixel(100 + 40 + 50, 50 + 30 + 40) == 0x00ff00;
   })) << "the page's colour at the control's place";
   EXPECT_EQ(displayPixel(100 + 40 + 101, 50 + 30 + 40), 0x000000u) << "the game window beside it";
   EXPECT_EQ(displayPixel(100 + 10, 50 + 10), 0x000000u);

   // The window follows the control.
   EXPECT_TRUE(waitFor([&] {
      frameAt(150, 100);
      return displayPixel(100 + 150 + 50, 50 + 100 + 40) == 0x00ff00 && displayPixel(100 + 40 + 10, 50 + 30 + 10) == 0;
   }));

   // A press on the page makes its control take the keyboard.
   GuiWebCore::postMouseDown(id, 10, 10, 0);
   GuiWebCore::postMouseUp(id, 10, 10, 0);
   EXPECT_TRUE(waitFor([&] { return GuiWebCore::takeFocusedView(id) == id; }));

   GuiWebCore::setViewVisible(id, false);
   EXPECT_TRUE(waitFor([&] {
      frameAt(150, 100);
      return displayPixel(100 + 150 + 50, 50 + 100 + 40) == 0;
   })) << "hidden with its control";
   GuiWebCore::destroyView(id);
   views.clear();
   EXPECT_TRUE(waitIdle());
}

TEST_F(WebCoreTest, aPopupPageIsATopLevelWindowShowingThePage) {
   writePage("popup.html", solidPage("#0000ff", "Popup page"));
   const S32 id = makeView(GuiWebCore::RenderPopup, 120, 90, 0);
   GuiWebCore::setViewVisible(id, true);
   GuiWebCore::postLoadUrl(id, QStringLiteral("file:///popup.html"));
   WindowHandle popup = 0;
   ASSERT_TRUE(waitFor([&] {
      GuiWebCore::placeView(id, 0, 0, 120, 90, false, 1000);
      popup = WindowSystem::findWindow("GuiWebView", "Popup page");
      return popup != 0;
   })) << "the window takes the page's title";
   EXPECT_EQ(WindowSystem::getParent(popup), 0u);
   WindowRect r;
   ASSERT_TRUE(WindowSystem::getWindowRect(popup, r));
   EXPECT_EQ(r.width(), 120);
   EXPECT_EQ(r.height(), 90);
   EXPECT_TRUE(waitFor([&] {
      GuiWebCore::placeView(id, 0, 0, 120, 90, false, 1000);
      return displayPixel(r.left + 60, r.top + 45) == 0x0000ff;
   }));
   GuiWebCore::destroyView(id);
   views.clear();
   EXPECT_TRUE(waitFor([&] { return !WindowSystem::isWindow(popup); })) << "the window goes with its view";
}

// ---- pages that fail ----------------------------------------------------------------------------

// A page that cannot load or whose script fails gives a clear console line, and the web thread
// goes on; a page's dialog is answered at once instead of waiting for a person.
TEST_F(WebCoreTest, failingPagesAreReportedAndHoldNothing) {
   writePage("broken.html", "<html><head><title>Broken</title></head><body>"
                            "<script>alert('hello there'); noSuchFunction();</script></body></html>");
   writePage("after.html", solidPage("#ffffff", "After"));
   const S32 id = makeView(GuiWebCore::RenderTexture, 32, 32, 32);
   struct Case {
      std::string url;
      const char* message;
   };
   const Case cases[] = {
      {"file:///no-such-page.html", "cannot load"},
      {"127.0.0.1:1/nothing.html", "cannot load"},
      {"file:///broken.html", "ReferenceError: Can't find variable: noSuchFunction"},
      {"file:///broken.html", "GuiWebPage: alert: hello there"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      LogCapture log;
      GuiWebCore::postLoadUrl(id, QString::fromStdString(c.url));
      EXPECT_TRUE(pumpUntil(id, [&] { return log.contains(c.message); })) << log.text();
   }
   EXPECT_TRUE(loadPage(id, "file:///after.html", "After"));
}
