// The real program on UDP port 3333 with touches from the python tracker on a web page: a tap on
// the page's button is a click at the control's coordinates, a finger on a link shows the link in
// the control's statusBarMessage, and the demo's page changes when its button is touched.
#include "source/main/programRunner.h"

#include "gfx/bitmap/gBitmap.h"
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

#include <cstring>
#include <memory>
#include <sstream>

extern char** environ;

namespace {

constexpr int TuioPort = 3333;
constexpr double ScreenWidth = 1024.0;
constexpr double ScreenHeight = 768.0;

const std::string& sourceDir() {
   static const std::string dir = TAMBERLOCK_SOURCE_DIR;
   return dir;
}

std::string describe(const ColorI& c) {
   return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

// One finger's frames as the tracker sends them; positions in screen pixels.
class Finger {
public:
   explicit Finger(int session) : mSession(session) {}
   Finger& at(double x, double y) {
      std::ostringstream f;
      f.precision(9);
      f << R"({"profile": "2Dcur", "alive": [)" << mSession << R"(], "set": [[)" << mSession << ", "
        << x / ScreenWidth << ", " << y / ScreenHeight << R"(, 0, 0, 0]], "fseq": )" << sFseq++ << "}";
      mFrames.push_back(f.str());
      return *this;
   }
   Finger& lift() {
      mFrames.push_back(R"({"profile": "2Dcur", "alive": [], "fseq": )" + std::to_string(sFseq++) + "}");
      return *this;
   }
   std::string json() const {
      std::string s = "[";
      for (size_t i = 0; i < mFrames.size(); ++i)
         s += (i ? ",\n" : "") + mFrames[i];
      return s + "]";
   }

private:
   int mSession;
   std::vector<std::string> mFrames;
   static inline int sFseq = 1;
};

// A UDP socket on port 3333, to see whether another program holds it.
bool portIsFree() {
   int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_ANY);
   a.sin_port = htons(TuioPort);
   const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
   ::close(fd);
   return bound;
}

// Other programs of the machine (other builds' tests) may hold the port for a moment; the lock
// of this test executable only keeps out tests of the same run.
bool waitForFreePort() { return waitFor(portIsFree, std::chrono::seconds(60)); }

// Starts the game and waits until it listens on the port. Programs outside this test run (other
// builds' tests) may take the port between the check and the game's bind: the game then runs
// without touch, so it is stopped and started again, a bounded number of times.
std::unique_ptr<RunningGame> startListeningGame(const std::string& dir, const std::vector<std::string>& args) {
   constexpr int Attempts = 5;
   for (int attempt = 0; attempt < Attempts; ++attempt) {
      if (!waitForFreePort())
         return nullptr;
      auto game = std::make_unique<RunningGame>(dir, args);
      if (!game->started())
         return nullptr;
      if (!waitFor([&] {
             const std::string out = game->output();
             return out.find("listening to TUIO messages on UDP port 3333") != std::string::npos ||
                    out.find("could not bind to UDP port 3333") != std::string::npos || game->hasExited();
          }, std::chrono::seconds(30)))
         return nullptr;
      if (game->output().find("listening to TUIO messages on UDP port 3333") != std::string::npos)
         return game;
      game->stop();
   }
   return nullptr;
}

// The click page at (100, 50) on the screen; every change of the page's result or of the
// control's statusBarMessage is printed.
const char* ClickPageScript = R"(
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
new GuiControlProfile(PageProfile) { canKeyFocus = true; };
new GuiControl(Screen) {
   position = "0 0";
   extent = "1024 768";
   new GuiWebCtrl(Page) { profile = "PageProfile"; position = "100 50"; extent = "400 300"; url = "file:///click.html"; };
};
Canvas.setContent(Screen);
function watchPage()
{
   if (Page.loadProgress >= 1)
   {
      %result = Page.getJavaScriptValue();
      if (%result !$= $lastResult)
      {
         $lastResult = %result;
         echo("result=" @ %result);
      }
      if (Page.statusBarMessage !$= $lastStatus)
      {
         $lastStatus = Page.statusBarMessage;
         echo("status=" @ $lastStatus);
      }
   }
   schedule(50, 0, "watchPage");
}
watchPage();
)";

} // namespace

TEST(WebProgramTouch, ATapOnThePageButtonIsAClickAtControlCoordinates) {
   std::string dir = makeTempDir();
   writeFile(dir + "/click.html", readFile(sourceDir() + "/tests/source/web/ctrl/pages/click.html"));
   writeFile(dir + "/main.cs", ClickPageScript);
   std::unique_ptr<RunningGame> running = startListeningGame(dir, {});
   ASSERT_NE(running, nullptr);
   RunningGame& game = *running;
   ASSERT_TRUE(game.waitForOutput("result=|none\n")) << game.output();

   // Page pixel (60, 40) lies on the button; it is screen pixel (160, 90).
   ASSERT_TRUE(runPythonSender(TuioPort, Finger(1).at(160, 90).lift().json()));
   EXPECT_TRUE(game.waitForOutput("result=down 0 60,40;up 0 60,40;pressed|move 0 60,40\n")) << game.output();
   EXPECT_EQ(game.stop(), 0) << game.output();
}

TEST(WebProgramTouch, AFingerOnALinkShowsItInTheStatusBarMessage) {
   std::string dir = makeTempDir();
   writeFile(dir + "/click.html", readFile(sourceDir() + "/tests/source/web/ctrl/pages/click.html"));
   writeFile(dir + "/main.cs", ClickPageScript);
   std::unique_ptr<RunningGame> running = startListeningGame(dir, {});
   ASSERT_NE(running, nullptr);
   RunningGame& game = *running;
   ASSERT_TRUE(game.waitForOutput("result=|none\n")) << game.output();

   // The link spans page (50..249, 150..179). The finger stays down while it is over the link.
   ASSERT_TRUE(runPythonSender(TuioPort, Finger(2).at(100 + 60, 50 + 160).json()));
   EXPECT_TRUE(game.waitForOutput("status=http://example.invalid/next\n")) << game.output();
   ASSERT_TRUE(runPythonSender(TuioPort, Finger(2).at(100 + 300, 50 + 260).lift().json()));
   ASSERT_TRUE(game.waitForOutput("\nstatus=\n")) << game.output();
   const std::string out = game.output();
   EXPECT_LT(out.find("status=http://example.invalid/next\n"), out.find("\nstatus=\n")) << out;
   EXPECT_EQ(game.stop(), 0) << game.output();
}

TEST(WebProgramTouch, TheDemosPageChangesWhenItsButtonIsTouched) {
   std::string dir = makeTempDir();
   std::string shot = dir + "/touched.png";
   // The demo as it ships, running until the test stops it.
   writeFile(dir + "/longDemo.cs", "$Demo::runSeconds = 60;\nexec(\"" + sourceDir() + "/demo/main.cs\");\n");
   std::unique_ptr<RunningGame> running =
      startListeningGame(dir, {dir + "/longDemo.cs", "-project", sourceDir() + "/demo", "-screenshot", shot});
   ASSERT_NE(running, nullptr);
   RunningGame& game = *running;
   ASSERT_TRUE(game.waitForOutput("Demo: web page says ready\n")) << game.output();

   // The page's button spans page (20..239, 50..159); the control stands at (580, 570).
   ASSERT_TRUE(runPythonSender(TuioPort, Finger(3).at(580 + 60, 570 + 80).lift().json()));
   ASSERT_TRUE(game.waitForOutput("Demo: web page says pressed 1\n")) << game.output();
   // The page has changed; its new pixels reach the screen within a few frames. Two clock
   // ticks later (half a second apart) they are certainly there.
   const std::string out = game.output();
   const size_t lastTick = out.rfind("Demo: tick ");
   ASSERT_NE(lastTick, std::string::npos) << out;
   const int tick = std::atoi(out.c_str() + lastTick + std::strlen("Demo: tick "));
   ASSERT_TRUE(game.waitForOutput("Demo: tick " + std::to_string(tick + 2) + " ")) << game.output();
   EXPECT_EQ(game.stop(), 0) << game.output();

   std::unique_ptr<GBitmap> bmp = GBitmap::load(shot.c_str());
   ASSERT_NE(bmp, nullptr) << game.output();
   EXPECT_EQ(describe(bmp->getColor(580 + 25, 570 + 55)), "0 176 80");    // the button, touched
   EXPECT_EQ(describe(bmp->getColor(580 + 10, 570 + 180)), "32 48 96");   // the page's new background
   EXPECT_EQ(describe(bmp->getColor(580 + 10, 570 + 10)), "0 150 136");   // the banner stays
}
