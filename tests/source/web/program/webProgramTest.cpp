// The real program with a web page on its screen: the fields and the JavaScript result as its
// scripts print them, the page's pixels in the screenshot of its last frame, the demo's page, and
// pages that fail in the ways pages fail.
#include "source/main/programRunner.h"

#include "gfx/bitmap/gBitmap.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace {

const std::string& sourceDir() {
   static const std::string dir = TAMBERLOCK_SOURCE_DIR;
   return dir;
}

std::string fixturePage(const std::string& name) { return readFile(sourceDir() + "/tests/source/web/ctrl/pages/" + name); }

std::string describe(const ColorI& c) {
   return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

// A screen with one web control at (100, 50), 400 x 300, showing `url`. Once the page has loaded
// and its getResult() gives `ready` (or the bounded wait is over), `onPageReady()` runs; `more`
// adds functions of the test's own.
std::string pageScript(const std::string& url, const std::string& ready, const std::string& onPageReady,
                       const std::string& more = "") {
   return R"(
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
new GuiControlProfile(PageScreenProfile) { opaque = true; fillColor = "20 30 60"; };
new GuiControl(Screen) {
   profile = "PageScreenProfile";
   position = "0 0";
   extent = "1024 768";
   new GuiWebCtrl(Page) { position = "100 50"; extent = "400 300"; url = ")" + url + R"("; };
};
Canvas.setContent(Screen);
$ready = ")" + ready + R"(";
$deadline = getRealTime() + 20000;
function waitForPage()
{
   if (Page.loadProgress >= 1 && Page.getJavaScriptValue() $= $ready)
   {
      onPageReady();
      return;
   }
   if (getRealTime() > $deadline)
   {
      echo("page timed out: progress=" @ Page.loadProgress @ " result=" @ Page.getJavaScriptValue());
      quit();
      return;
   }
   schedule(50, 0, "waitForPage");
}
function onPageReady()
{
)" + onPageReady + R"(
}
)" + more + R"(
waitForPage();
)";
}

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
   if (end == at + marker.size() || end == text.size())
      return std::string();
   return text.substr(at + marker.size(), end - at - marker.size());
}

// A python http.server on `dir` for the life of the object.
class PageServer {
public:
   explicit PageServer(const std::string& dir) {
      const std::string log = dir + "/server-log.txt";
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      std::vector<std::string> words{"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir};
      std::vector<char*> argv;
      for (std::string& w : words)
         argv.push_back(w.data());
      argv.push_back(nullptr);
      if (posix_spawnp(&mPid, "python3", &actions, nullptr, argv.data(), environ) != 0)
         mPid = -1;
      posix_spawn_file_actions_destroy(&actions);
      std::string port;
      if (mPid > 0 && waitFor([&] { return !(port = servedPort(readFile(log))).empty(); }))
         mUrl = "http://127.0.0.1:" + port + "/";
   }
   ~PageServer() {
      if (mPid > 0) {
         kill(mPid, SIGTERM);
         waitpid(mPid, nullptr, 0);
      }
   }
   const std::string& url() const { return mUrl; }

private:
   pid_t mPid = -1;
   std::string mUrl;
};

// A local TCP port that nothing listens on (free a moment ago).
int closedTcpPort() {
   int fd = ::socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   a.sin_port = 0;
   socklen_t len = sizeof(a);
   ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
   ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
   ::close(fd);
   return ntohs(a.sin_port);
}

bool has(const ProgramResult& r, const std::string& fragment) { return r.output.find(fragment) != std::string::npos; }

} // namespace

TEST(WebProgram, AServedPageReachesTheControlsFieldsAndItsResultTheScript) {
   std::string dir = makeTempDir();
   writeFile(dir + "/answer.html", fixturePage("result42.html"));
   PageServer server(dir);
   ASSERT_FALSE(server.url().empty());
   writeFile(dir + "/main.cs", pageScript(server.url() + "answer.html", "42",
                                           "   echo(\"title=\" @ Page.pageTitle);\n"
                                           "   echo(\"progress=\" @ Page.loadProgress);\n"
                                           "   echo(\"result=\" @ Page.getJavaScriptValue());\n"
                                           "   quit();"));
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_TRUE(has(r, "title=Grüße – 42\n")) << r.output;
   EXPECT_TRUE(has(r, "progress=1\n")) << r.output;
   EXPECT_TRUE(has(r, "result=42\n")) << r.output;
   EXPECT_FALSE(has(r, "timed out")) << r.output;
   // The page came from the server, not from a file.
   EXPECT_NE(readFile(dir + "/server-log.txt").find("GET /answer.html"), std::string::npos);
}

TEST(WebProgram, TheLastFrameShowsThePagesColouredBlocksAtTheirPlaces) {
   std::string dir = makeTempDir();
   std::string shot = dir + "/last.png";
   writeFile(dir + "/blocks.html", fixturePage("blocks.html"));
   // The page is in the texture two GUI frames after the web thread has rendered it, and it
   // renders at most every 50 ms (fps 20): a good half second of frames covers that.
   writeFile(dir + "/main.cs", pageScript("file:///blocks.html", "ready", "   schedule(600, 0, \"quit\");"));
   ProgramResult r = runProgram(dir, {"-screenshot", shot});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_FALSE(has(r, "timed out")) << r.output;

   std::unique_ptr<GBitmap> bmp = GBitmap::load(shot.c_str());
   ASSERT_NE(bmp, nullptr) << r.output;
   struct Probe {
      S32 x, y;   // on the screen
      const char* color;
   };
   const Probe probes[] = {
      {100, 50, "255 0 0"},      {139, 79, "255 0 0"},     {140, 60, "255 255 255"}, {490, 340, "32 64 192"},
      {499, 349, "32 64 192"},   {300, 200, "255 255 255"}, {500, 60, "20 30 60"},   {110, 350, "20 30 60"},
      {99, 50, "20 30 60"},
   };
   for (const Probe& p : probes) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      EXPECT_EQ(describe(bmp->getColor(p.x, p.y)), p.color);
   }
}

TEST(WebProgram, TheDemoShowsItsPageReadsItAndStillQuitsByItself) {
   std::string dir = makeTempDir();
   std::string shot = dir + "/demo.png";
   ProgramResult r = runProgram(dir, {"-project", sourceDir() + "/demo", "-screenshot", shot});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_TRUE(has(r, "Demo: web page loaded: Demo web page\n")) << r.output;
   EXPECT_TRUE(has(r, "Demo: web page says ready\n")) << r.output;
   EXPECT_TRUE(has(r, "Demo: time is up, quitting")) << r.output;

   std::unique_ptr<GBitmap> bmp = GBitmap::load(shot.c_str());
   ASSERT_NE(bmp, nullptr) << r.output;
   // The control stands at (580, 570): the page's banner, its button, and the control's border.
   EXPECT_EQ(describe(bmp->getColor(590, 580)), "0 150 136");
   EXPECT_EQ(describe(bmp->getColor(990, 595)), "0 150 136");
   EXPECT_EQ(describe(bmp->getColor(605, 625)), "255 136 0");
   EXPECT_EQ(describe(bmp->getColor(580, 650)), "255 255 255");
   // The rest of the screen is as it was.
   EXPECT_EQ(describe(bmp->getColor(500, 600)), "20 30 60");
}

TEST(WebProgram, PagesThatFailAreReportedAndTheGameGoesOn) {
   std::string dir = makeTempDir();
   writeFile(dir + "/white.html", fixturePage("white.html"));
   writeFile(dir + "/noresult.html", fixturePage("noresult.html"));
   writeFile(dir + "/throws.html", "<html><head><title>Throws</title><script>\n"
                                   "function getResult() { throw new Error(\"no answer\"); }\n"
                                   "</script></head><body>broken</body></html>\n");
   writeFile(dir + "/syntax.html", "<html><head><title>Syntax</title><script>\n"
                                   "function getResult() { return ; ) }\n"
                                   "</script></head><body>broken</body></html>\n");
   const std::string closed = "http://127.0.0.1:" + std::to_string(closedTcpPort()) + "/closed.html";
   // Each bad page in turn (once its title shows), then a good one: the same control must still
   // load and answer. A page that cannot be loaded leaves the one before it in place.
   struct Case {
      std::string url;
      const char* title;
      const char* result;
      std::string message;
   };
   const Case cases[] = {
      {"file:///missing.html", "White", "ready", "GuiWebPage: cannot load \"file://" + dir + "/missing.html\""},
      {closed, "White", "ready", "GuiWebPage: cannot load \"" + closed + "\""},
      {"file:///noresult.html", "No result", "", "has no function getResult()"},
      {"file:///throws.html", "Throws", "", "failed: Error: no answer"},
      {"file:///syntax.html", "Syntax", "", "SyntaxError"},
      {"file:///white.html", "White", "ready", ""},
   };
   std::string script;
   for (size_t i = 0; i < std::size(cases); ++i) {
      script += "   $page[" + std::to_string(i) + "] = \"" + cases[i].url + "\";\n";
      script += "   $title[" + std::to_string(i) + "] = \"" + cases[i].title + "\";\n";
   }
   script += "   $pages = " + std::to_string(std::size(cases)) + ";\n   $next = -1;\n   nextPage();";
   writeFile(dir + "/main.cs", pageScript("file:///white.html", "ready", script, R"(
function nextPage()
{
   $next++;
   if ($next >= $pages)
   {
      quit();
      return;
   }
   $deadline = getRealTime() + 10000;
   Page.loadURL($page[$next]);
   schedule(50, 0, "waitForTitle");
}
function waitForTitle()
{
   if (Page.pageTitle $= $title[$next] || getRealTime() > $deadline)
   {
      echo("page " @ $page[$next] @ " title=" @ Page.pageTitle @ " result=[" @ Page.getJavaScriptValue() @ "]");
      nextPage();
      return;
   }
   schedule(50, 0, "waitForTitle");
}
)"));
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      EXPECT_TRUE(has(r, "page " + c.url + " title=" + c.title + " result=[" + c.result + "]\n")) << r.output;
      EXPECT_TRUE(has(r, c.message)) << r.output;
   }
}

TEST(WebProgram, AnEndlessGetResultDoesNotHangTheGame) {
   std::string dir = makeTempDir();
   writeFile(dir + "/endless.html", "<html><head><title>Endless</title><script>\n"
                                    "function getResult() { for (;;) {} }\n"
                                    "</script></head><body>busy</body></html>\n");
   writeFile(dir + "/main.cs", R"(
new GuiCanvas(Canvas);
new GuiControl(Screen) {
   position = "0 0";
   extent = "1024 768";
   new GuiWebCtrl(Page) { position = "0 0"; extent = "200 200"; url = "file:///endless.html"; };
};
Canvas.setContent(Screen);
$deadline = getRealTime() + 20000;
function waitForTitle()
{
   if (Page.pageTitle $= "Endless" || getRealTime() > $deadline)
   {
      echo("result=[" @ Page.getJavaScriptValue() @ "]");
      echo("frames go on");
      schedule(200, 0, "quit");
      return;
   }
   schedule(50, 0, "waitForTitle");
}
waitForTitle();
)");
   ProgramResult r = runProgram(dir, {}, std::chrono::seconds(60));
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_TRUE(has(r, "result=[]\nframes go on\n")) << r.output;
}
