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
      // Already complete.
      {"http://127.0.0.1:8000/x.html", "http://127.0.0.1:8000/x.html"},
      // A bare host gets "http://" in front.
      {"www.example.com", "http://www.example.com"},
      {"127.0.0.1:8000/p.html?q=1", "http://127.0.0.1:8000/p.html?q=1"},
      // A secure address is complete as it is.
      {"https://example.com/x", "https://example.com/x"},
      // Only these prefixes count, and only in small letters: everything else is taken for a
      // host name.
      {"ftp://example.com/x", "http://ftp://example.com/x"},
      {"HTTP://example.com/x", "http://HTTP://example.com/x"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      const QUrl url = GuiWebView::urlFor(QString::fromUtf8(c.text));
      EXPECT_EQ(url, QUrl(QString::fromStdString(c.url))) << url.toString().toStdString();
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

// Only the box of the changed pixels is locked and copied, into each texture in turn.
TEST_F(WebCoreTest, aSmallChangeLocksAndCopiesOnlyItsBox) {
   writePage("box.html", "<html><head><title>Box</title></head><body style='margin:0;overflow:hidden;background:#ff0000'>"
                         "<div id='box' style='position:absolute;left:20px;top:30px;width:10px;height:10px;"
                         "background:#ff0000'></div><script>"
                         "function getResult() { document.getElementById('box').style.background = '#00ff00';"
                         " return 'changed'; }</script></body></html>");
   const S32 id = makeView(GuiWebCore::RenderTexture, 64, 64, 64);
   ASSERT_TRUE(loadPage(id, "file:///box.html", "Box"));
   FramePump pump(id, 64);
   // Both textures get the page once; then nothing changes.
   ASSERT_TRUE(pump.until([&] { return pump.framesTaken == 2 && !pump.locked; }));
   ASSERT_EQ(pump.locks.size(), 2u);

   // Marks in both textures show what the hand-over writes.
   const U32 mark = 0x11223344;
   for (GFXTexHandle& t : pump.textures)
      std::fill(t.getPointer()->getPixels(), t.getPointer()->getPixels() + 64 * 64, mark);
   ASSERT_EQ(GuiWebCore::getJavaScriptValue(id), "changed");

   for (S32 round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(pump.until([&] { return pump.framesTaken == 2 + round; }));
      EXPECT_EQ(pump.locks.back(), RectI(20, 30, 10, 10));
      GFXTexHandle& shown = pump.displayed();
      for (S32 y = 0; y < 64; ++y)
         for (S32 x = 0; x < 64; ++x) {
            const bool inBox = x >= 20 && x < 30 && y >= 30 && y < 40;
            ASSERT_EQ(texel(shown, x, y), inBox ? pageWord(0x00ff00) : mark) << x << "," << y;
         }
   }
   EXPECT_EQ(pump.locks.size(), 4u);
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
      EXPECT_TRUE(waitFor([&] {
         GuiWebCore::placeView(id, 0, 0, 0, 0, false, 1000);
         return log.contains(c.message);
      })) << log.text();
   }
   EXPECT_TRUE(loadPage(id, "file:///after.html", "After"));
}
