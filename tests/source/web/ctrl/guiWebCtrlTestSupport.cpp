/*
 * Drives GuiWebCtrl tests through a real canvas and web core, with pages read from disk or from a
 * local HTTP server. The fixture's set-up builds an engine, a canvas and a screen for each test,
 * while the web core and the server are shared by the process and end in a global test
 * environment. Tests add a control by script, run frames until its page has loaded, send input
 * events to the canvas, and then read back fields or window pixels. Loading and painting need
 * those frames, so a test has to keep calling them while it waits.
 */
#include "guiWebCtrlTestSupport.h"

#include "platform/platform.h"
#include "sim/sim.h"
#include "source/web/guiWebCore.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowInputGenerator.h"
#include "windowManager/windowSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace {

// The web core lives from the first test that needs it to the end of the process: Qt's
// application object (and WebKit's process-wide state) is made once per process.
class WebCoreEnvironment : public ::testing::Environment {
public:
   void TearDown() override {
      if (GuiWebCore::get())
         GuiWebCore::destroy();
      stopServer();
   }

   // Waiting after the signal reaps the child, so no zombie is left. Resetting the pid makes a
   // further call do nothing.
   static void stopServer() {
      if (sServerPid > 0) {
         kill(sServerPid, SIGTERM);
         waitpid(sServerPid, nullptr, 0);
         sServerPid = -1;
      }
   }

   static inline pid_t sServerPid = -1;
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const gWebEnvironment =
   ::testing::AddGlobalTestEnvironment(new WebCoreEnvironment);

// The port a python http.server names in its first line: "Serving HTTP on 127.0.0.1 port 41234 ...";
// "" until that line is complete.
std::string servedPort(const std::string& text) {
   const std::string marker = " port ";
   const size_t at = text.find(marker);
   if (at == std::string::npos)
      return std::string();
   size_t end = at + marker.size();
   while (end < text.size() && text[end] >= '0' && text[end] <= '9')
      ++end;
   // Digits that end the text may be cut short: " port 412" could still become " port 41234 ", so
   // a port counts only once another character follows it.
   if (end == at + marker.size() || end == text.size())
      return std::string();
   return text.substr(at + marker.size(), end - at - marker.size());
}

void ensureWebCore() {
   if (!GuiWebCore::get())
      GuiWebCore::create();
}

} // namespace

std::string webPagesDir() {
   return (std::filesystem::path(__FILE__).parent_path() / "pages").string();
}

std::string webServerUrl() {
   // The lambda runs once per process, so a failed start is remembered too: later calls return the
   // same "" without trying again.
   static std::string url = [] {
      const std::string log = makeTempDir() + "/server.txt";
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // The order matters: descriptor 1 has to be the log before it is duplicated onto 2, so that
      // both streams end up in that file.
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      std::string dir = webPagesDir();
      // Port 0 lets the system pick a free port, and -u stops Python from holding back the line
      // that names it.
      std::vector<std::string> words{"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir};
      std::vector<char*> argv;
      // These pointers go into the strings of `words`, which must stay alive and unchanged until
      // the spawn returns.
      for (std::string& w : words)
         argv.push_back(w.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      const bool spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ) == 0;
      posix_spawn_file_actions_destroy(&actions);
      if (!spawned)
         return std::string();
      // Stored before the wait, so a server that never names its port is still stopped at the end.
      WebCoreEnvironment::sServerPid = pid;
      std::string port;
      if (!waitFor([&] { return !(port = servedPort(readFile(log))).empty(); }))
         return std::string();
      return "http://127.0.0.1:" + port + "/";
   }();
   return url;
}

std::string rgbText(U32 rgb) {
   // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x141e3c gives "20 30 60".
   return std::to_string((rgb >> 16) & 0xFF) + " " + std::to_string((rgb >> 8) & 0xFF) + " " + std::to_string(rgb & 0xFF);
}

void WebCtrlTest::SetUp() {
   EngineTest::SetUp();
   ensureWebCore();
   savedDir = Platform::getCurrentDirectory();
   ASSERT_TRUE(Platform::setCurrentDirectory(webPagesDir().c_str()));
   // The screen below looks up WebScreenProfile by name, so the profiles have to be made first.
   Con::evaluate("new GuiControlProfile(WebScreenProfile) { opaque = true; fillColor = \"20 30 60\"; };\n"
                 "new GuiControlProfile(WebKeyProfile) { canKeyFocus = true; };\n"
                 "new GuiControlProfile(WebNoKeyProfile) { canKeyFocus = false; };\n"
                 "new GuiControlProfile(WebBorderProfile) { border = 1; borderColor = \"255 255 0\"; };\n",
                 false, "setup.cs");
   canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   Sim::getRootGroup()->addObject(canvas);
   // The pointer's picture would cover pixels the tests look at; it still moves and clicks.
   canvas->showCursor(false);
   screen = new GuiControl;
   screen->setProfileByName("WebScreenProfile");
   ASSERT_TRUE(screen->registerObject("WebScreen"));
   canvas->setContent(screen);
}

void WebCtrlTest::TearDown() {
   // The controls go with the engine, as at the end of a game; their views go with them.
   EngineTest::TearDown();
   Platform::setCurrentDirectory(savedDir.c_str());
}

GuiWebCtrl* WebCtrlTest::addWebCtrl(const std::string& fields, const char* name) {
   const std::string code = std::string("$webCtrl = new GuiWebCtrl(") + (name ? name : "") + ") {\n" + fields +
                            "\n};\nWebScreen.add($webCtrl);\nreturn $webCtrl;";
   const char* id = Con::evaluate(code.c_str(), false, "webCtrl.cs");
   // Gives nullptr when the script made no such control, so callers should check the result.
   return dynamic_cast<GuiWebCtrl*>(Sim::findObject(id));
}

void WebCtrlTest::frame() {
   Platform::processMainThreadQueue();
   WindowSystem::pumpMessages();
   GuiCanvas::renderAllCanvases();
}

bool WebCtrlTest::framesUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
   return waitFor(
      [&] {
         frame();
         return cond();
      },
      timeout);
}

bool WebCtrlTest::waitForPage(GuiWebCtrl* ctrl, const std::string& result) {
   // The field is tested first, so the page is queried only once loaded, and a null `ctrl`, whose
   // field reads "", is never dereferenced.
   return framesUntil([&] { return field(ctrl, "loadProgress") == "1" && ctrl->getJavaScriptValue() == result; });
}

// Each axis is an event of its own: after the first send only x is new, and y follows with the
// second.
void WebCtrlTest::moveTo(S32 x, S32 y) {
   InputEventInfo ev;
   ev.deviceType = MouseDeviceType;
   ev.objType = SI_AXIS;
   ev.action = SI_MAKE;
   ev.objInst = SI_XAXIS;
   ev.fValue = static_cast<F32>(x);
   send(ev);
   ev.objInst = SI_YAXIS;
   ev.fValue = static_cast<F32>(y);
   send(ev);
}

void WebCtrlTest::press(U32 button) {
   InputEventInfo ev;
   ev.deviceType = MouseDeviceType;
   ev.objType = SI_BUTTON;
   ev.objInst = button;
   ev.action = SI_MAKE;
   ev.fValue = 1.0f;
   send(ev);
}

void WebCtrlTest::release(U32 button) {
   InputEventInfo ev;
   ev.deviceType = MouseDeviceType;
   ev.objType = SI_BUTTON;
   ev.objInst = button;
   ev.action = SI_BREAK;
   ev.fValue = 0.0f;
   send(ev);
}

// The button events carry no position, so the move has to come first.
void WebCtrlTest::click(S32 x, S32 y, U32 button) {
   moveTo(x, y);
   press(button);
   release(button);
}

namespace {
InputEventInfo keyEvent(U32 keyCode, U32 action, U32 modifier) {
   InputEventInfo ev;
   ev.deviceType = KeyboardDeviceType;
   ev.objType = SI_KEY;
   ev.objInst = keyCode;
   ev.action = action;
   ev.modifier = modifier;
   // The character depends on the modifier as well as the key, so both go into the lookup.
   ev.ascii = WindowInputGenerator::asciiFromKeyCode(static_cast<U16>(keyCode), modifier);
   ev.fValue = action == SI_BREAK ? 0.0f : 1.0f;
   return ev;
}
} // namespace

bool WebCtrlTest::keyDown(U32 keyCode, U32 modifier) { return send(keyEvent(keyCode, SI_MAKE, modifier)); }

bool WebCtrlTest::keyUp(U32 keyCode, U32 modifier) { return send(keyEvent(keyCode, SI_BREAK, modifier)); }

bool WebCtrlTest::typeKey(U32 keyCode, U32 modifier) {
   const bool taken = keyDown(keyCode, modifier);
   // The release is sent even when the press was not taken, so no key stays down; its own result
   // is dropped.
   keyUp(keyCode, modifier);
   return taken;
}

std::string WebCtrlTest::windowColor(S32 x, S32 y) {
   auto fb = canvas->getPlatformWindow()->lockFramebuffer();
   // Checked before the row is read: in a window 640 pixels wide, x = 640 already gives "outside",
   // which no colour text can equal.
   if (!fb.isValid() || x < 0 || y < 0 || x >= fb.getWidth() || y >= fb.getHeight())
      return "outside";
   return rgbText(fb.getRow(y)[x]);
}

std::string field(SimObject* obj, const char* name) {
   const char* v = obj ? obj->getDataField(StringTable->insert(name), nullptr) : nullptr;
   return v ? v : "";
}
