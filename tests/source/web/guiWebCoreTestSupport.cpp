/*
 * Sets up the process-wide state that the web tests run on and the loops that keep their pages
 * moving. sQtUser records which kind of fixture claimed the web core first, and the other kind
 * skips itself on that basis. Pages go into one temporary folder, which is also the current
 * directory during a test and the root of the python server. Waiting is done by polling: pumpUntil
 * and FramePump place the view again before each check of their condition, so the web thread keeps
 * getting work. A global test environment stops the server after the last test.
 */
#include "guiWebCoreTestSupport.h"

#include "platform/platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


extern char** environ;

namespace {

// Process-wide and never set back to None: the first fixture that gets past its skip check decides
// for all later tests.
enum class QtUser { None, Shared, Life };
QtUser sQtUser = QtUser::None;
pid_t sServerPid = -1;

// Stops what the shared tests started, once all tests have run.
class WebCoreEnvironment : public ::testing::Environment {
public:
   void TearDown() override {
      if (sQtUser == QtUser::Shared)
         GuiWebCore::destroy();
      if (sServerPid > 0) {
         // waitpid reaps the child after the signal, so no zombie is left and the server is gone
         // before the process goes on.
         kill(sServerPid, SIGTERM);
         waitpid(sServerPid, nullptr, 0);
         sServerPid = -1;
      }
   }
};

// googletest takes ownership of the environment. Registering it from a static initializer puts it
// in place before the tests run.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
   ::testing::AddGlobalTestEnvironment(new WebCoreEnvironment);

} // namespace

std::string webFixtureDir() {
   static const std::string dir = makeTempDir();
   return dir;
}

void writePage(const std::string& name, const std::string& html) {
   writeFile(webFixtureDir() + "/" + name, html);
}

std::string solidPage(const std::string& color, const std::string& title) {
   return "<html><head><title>" + title + "</title></head><body style='margin:0;overflow:hidden;background:" + color +
          "'></body></html>";
}

std::string webServerHost() {
   // The lambda runs once per process, so a failed start is remembered too: later calls get the
   // same empty string and do not try again.
   static const std::string host = [] {
      const std::string log = makeTempDir() + "/server.txt";
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      // Must follow the open of descriptor 1, because stderr becomes a copy of it and both streams
      // land in the log.
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      // "-u" turns off python's output buffering, so the line with the port reaches the log at
      // once; port "0" lets the kernel pick a free one. argv points into these strings, so they
      // must outlive the spawn.
      std::vector<std::string> words{"python3", "-u",        "-m",        "http.server",  "0",
                                     "--bind",  "127.0.0.1", "--directory", webFixtureDir()};
      std::vector<char*> argv;
      for (std::string& w : words)
         argv.push_back(w.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      const bool spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ) == 0;
      posix_spawn_file_actions_destroy(&actions);
      if (!spawned)
         return std::string();
      // Stored before the wait for the port, so the server is stopped at the end even if that wait
      // times out.
      sServerPid = pid;
      // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
      std::string port;
      if (!waitFor([&] {
             const std::string text = readFile(log);
             const size_t at = text.find(" port ");
             if (at == std::string::npos)
                return false;
             const size_t digits = at + 6;
             const size_t end = text.find_first_not_of("0123456789", digits);
             // Digits that run to the end of the text may be a half-written number, so a character
             // after them is required. With " port 41234 (", at + 6 skips " port " and the space
             // after the 4 ends the number, giving "41234".
             if (end == std::string::npos || end == digits)
                return false;
             port = text.substr(digits, end - digits);
             return true;
          }))
         return std::string();
      return "127.0.0.1:" + port;
   }();
   return host;
}

U32 pageWord(U32 rgb) {
   // Drops whatever is in the top byte and makes it opaque: 0x00ff00 becomes 0xff00ff00.
   return 0xff000000u | (rgb & 0xffffffu);
}

WebViewStatus viewStatus(S32 viewId) {
   WebViewStatus s;
   GuiWebCore::getViewStatus(viewId, s);
   return s;
}

std::string utf8(const QString& s) {
   return s.toStdString();
}

size_t countLines(const LogCapture& log, const std::string& fragment) {
   size_t n = 0;
   for (const std::string& line : log.lines())
      if (line.find(fragment) != std::string::npos)
         ++n;
   return n;
}

ListeningSocket::ListeningSocket() {
   mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
   if (mFd < 0)
      return;
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   socklen_t len = sizeof(a);
   // sin_port is still 0 here, so bind takes a free port and getsockname reads back which. If a
   // step fails, mPort stays 0 and the destructor still closes the descriptor.
   if (::bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(mFd, 64) != 0 ||
       ::getsockname(mFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
   mPort = ntohs(a.sin_port);
}

ListeningSocket::~ListeningSocket() {
   if (mFd >= 0)
      ::close(mFd);
}

// ---- WebCoreTest --------------------------------------------------------------------------------

void WebCoreTest::SetUp() {
   EngineTest::SetUp();
   if (sQtUser == QtUser::Life)
      GTEST_SKIP() << "a web core of its own ran in this process before; run this test alone (ctest does)";
   if (sQtUser == QtUser::None) {
      sQtUser = QtUser::Shared;
      GuiWebCore::create();
   }
   ASSERT_NE(GuiWebCore::get(), nullptr);
   savedDir = Platform::getCurrentDirectory();
   ASSERT_TRUE(Platform::setCurrentDirectory(webFixtureDir().c_str()));
}

void WebCoreTest::TearDown() {
   for (S32 id : views)
      GuiWebCore::destroyView(id);
   views.clear();
   // googletest runs TearDown after a skipped SetUp as well, when there may be no core and
   // savedDir is empty. The wait comes before the directory change so that queued work finishes
   // while the page folder is still current.
   if (GuiWebCore::get())
      waitIdle();
   if (!savedDir.empty())
      Platform::setCurrentDirectory(savedDir.c_str());
   EngineTest::TearDown();
}

S32 WebCoreTest::makeView(S32 mode, S32 width, S32 height, S32 texSize) {
   const S32 id = GuiWebCore::createView(mode, width, height, texSize);
   views.push_back(id);
   return id;
}

bool WebCoreTest::loadPage(S32 viewId, const std::string& url, const std::string& title) {
   GuiWebCore::postLoadUrl(viewId, QString::fromStdString(url));
   return pumpUntil(viewId, [&] {
      const WebViewStatus s = viewStatus(viewId);
      // A progress of 100 can still belong to the page before, so the title is what tells the new
      // page apart.
      return s.loadProgress == 100 && utf8(s.pageTitle) == title;
   });
}

bool pumpUntil(S32 viewId, const std::function<bool()>& cond) {
   return waitFor([&] {
      GuiWebCore::placeView(viewId, 0, 0, 0, 0, false, 1000);
      return cond();
   });
}

bool WebCoreTest::waitIdle() {
   return waitFor([] { return GuiWebCore::isIdle(); });
}

// ---- WebCoreLifeTest ----------------------------------------------------------------------------

void WebCoreLifeTest::SetUp() {
   EngineTest::SetUp();
   // Alone, or not at all: the shared core of the other tests must be the process's only one.
   if (sQtUser != QtUser::None || ::testing::UnitTest::GetInstance()->test_to_run_count() > 1)
      GTEST_SKIP() << "needs a process of its own; run it alone (ctest does)";
   sQtUser = QtUser::Life;
   savedDir = Platform::getCurrentDirectory();
   ASSERT_TRUE(Platform::setCurrentDirectory(webFixtureDir().c_str()));
}

void WebCoreLifeTest::TearDown() {
   GuiWebCore::destroy();
   if (!savedDir.empty())
      Platform::setCurrentDirectory(savedDir.c_str());
   EngineTest::TearDown();
}

// ---- FramePump ----------------------------------------------------------------------------------

FramePump::FramePump(S32 id, S32 texSize) : viewId(id) {
   textures[0] = GFXTexHandle::create(texSize, texSize);
   textures[1] = GFXTexHandle::create(texSize, texSize);
}

bool FramePump::frame() {
   GuiWebCore::placeView(viewId, 0, 0, 0, 0, false, fps);
   GFXTextureObject* before = locked;
   const bool taken = GuiWebCore::fetchFrame(viewId, back(), locked);
   // A lock can last over several frames; comparing with the previous pointer records its region
   // once, when it appears.
   if (locked && locked != before)
      locks.push_back(locked->getLockedRect());
   if (taken) {
      // Swaps the roles of the textures: with shown at 0, back() was textures[1], which is now
      // displayed, and textures[0] is filled next.
      shown ^= 1;
      ++framesTaken;
   }
   return taken;
}

bool FramePump::until(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
   return waitFor(
      [&] {
         frame();
         return cond();
      },
      timeout);
}

bool FramePump::settle() {
   S32 quiet = 0;
   return waitFor([&] {
      GFXTextureObject* before = locked;
      const bool taken = frame();
      if (!waitFor([] { return GuiWebCore::isIdle(); }))
         return false;
      // A lock held before or after the frame counts as activity, as does a taken frame. After
      // four quiet frames, one new lock sets the count to 0 and five more are needed.
      quiet = taken || locked || before ? 0 : quiet + 1;
      return quiet >= 5;
   });
}
