// Helpers for the tests of the web core and its views against real pages: the web core of the
// test process, pages written by the tests into a folder of their own (the current folder while a
// test runs, so "file:///page.html" names them), a local python http.server on that folder, and
// the control's half of the texture hand-over with real textures.
//
// WebKit stays bound to the first thread that ran it, so a process has one working web thread:
// WebCoreTest shares one core from its first test to the end of the process, and tests of the
// core's own life (WebCoreLifeTest: create, destroy) need a process of their own. ctest gives
// every test one; in a run of several tests in one process the life tests skip.
#pragma once

#include "gfx/gfxTextureHandle.h"
#include "source/web/guiWebCore.h"
#include "support/engineTestSupport.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Rectangles in test messages.
inline void PrintTo(const RectI& r, std::ostream* os) {
   *os << "(" << r.point.x << ", " << r.point.y << ", " << r.extent.x << " x " << r.extent.y << ")";
}

// The folder of the pages; writePage puts one there.
std::string webFixtureDir();
void writePage(const std::string& name, const std::string& html);
// A page of one colour filling the view, with the title `title` ("" for none).
std::string solidPage(const std::string& color, const std::string& title = "");
// "127.0.0.1:<port>" of a python http.server on webFixtureDir(), started on first use and stopped
// at exit; "" when it could not be started.
std::string webServerHost();

// The pixel word a page colour "#rrggbb" becomes (0xffRRGGBB).
U32 pageWord(U32 rgb);

// A view's status now.
WebViewStatus viewStatus(S32 viewId);
std::string utf8(const QString& s);

// Until `cond` holds (bounded), keeping the web thread passing: pages progress only while it
// passes, and it passes once per command, so the view is placed again and again meanwhile.
bool pumpUntil(S32 viewId, const std::function<bool()>& cond);

// Captured lines that contain `fragment`.
size_t countLines(const LogCapture& log, const std::string& fragment);

// A TCP socket listening on a free local port that never takes a connection up: the kernel
// completes the connections, nothing ever answers. Closed with the object.
class ListeningSocket {
public:
   ListeningSocket();
   ~ListeningSocket();
   ListeningSocket(const ListeningSocket&) = delete;
   ListeningSocket& operator=(const ListeningSocket&) = delete;
   int port() const { return mPort; }   // 0 when it could not listen

private:
   int mFd = -1;
   int mPort = 0;
};

// Tests on the process's shared web core.
class WebCoreTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;

   // A view that TearDown destroys.
   S32 makeView(S32 mode, S32 width, S32 height, S32 texSize = 64);
   // Loads `url` into the view and waits for the title `title` with the load complete.
   bool loadPage(S32 viewId, const std::string& url, const std::string& title);

   // Until the web thread sleeps with nothing queued.
   bool waitIdle();

   std::vector<S32> views;
   std::string savedDir;
};

// Tests that create and destroy a core of their own.
class WebCoreLifeTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;
   std::string savedDir;
};

// GuiWebCtrl's part of the hand-over: two textures, the displayed one and the back one, and one
// fetchFrame per frame with the back one.
struct FramePump {
   FramePump(S32 viewId, S32 texSize);

   // One frame; true when a new frame was taken (the back texture is displayed from now on).
   bool frame();
   // Frames until `cond` holds, at most `timeout`.
   bool until(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(20));
   // Frames until the page is shown as it is now: the web thread idle between frames and several
   // frames in a row with nothing new to take or lock.
   bool settle();
   GFXTexHandle& displayed() { return textures[shown]; }
   GFXTexHandle& back() { return textures[shown ^ 1]; }

   S32 viewId;
   GFXTexHandle textures[2];
   S32 shown = 0;
   GFXTextureObject* locked = nullptr;
   std::vector<RectI> locks;   // the region of every lock, in order
   S32 framesTaken = 0;
   S32 fps = 1000;             // so a render is due at every frame
};
