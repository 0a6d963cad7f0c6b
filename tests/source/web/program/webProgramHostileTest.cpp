// The real program against pages written to hurt it: a page whose script never ends among fifteen
// good ones, a page that opens dialogs without end, a page stuck in the web engine, and a quit
// while a page runs away. The game runs on, the good pages load and answer, and it quits at once.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace {

typedef std::chrono::steady_clock Clock;

bool has(const std::string& output, const std::string& fragment) { return output.find(fragment) != std::string::npos; }

size_t countOf(const std::string& output, const std::string& fragment) {
   size_t n = 0;
   for (size_t at = output.find(fragment); at != std::string::npos; at = output.find(fragment, at + 1))
      ++n;
   return n;
}

// Resident memory of a process in kB (0 when it cannot be read).
long residentKb(pid_t pid) {
   std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
   std::string line;
   while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0)
         return std::atol(line.c_str() + 6);
   return 0;
}

// A script function waitForTitle() that runs `then` once `ctrl` shows `title`, and its first call.
std::string whenTitle(const std::string& ctrl, const std::string& title, const std::string& then) {
   return R"(
function waitForTitle()
{
   if ()" + ctrl + R"(.pageTitle $= ")" + title + R"(")
   {
      )" + then + R"(
      return;
   }
   schedule(50, 0, waitForTitle);
}
waitForTitle();
)";
}

// A screen with one web control Page showing `file`.
std::string onePage(const std::string& file) {
   return R"(
new GuiCanvas(Canvas);
new GuiControl(Screen) { position = "0 0"; extent = "1024 768"; };
Canvas.setContent(Screen);
Screen.add(new GuiWebCtrl(Page) { position = "0 0"; extent = "200 200"; url = "file:///)" + file + R"("; });
)";
}

// Asks the game to quit: its exit code, and how long it took to end.
std::pair<int, double> quitAndTime(RunningGame& game) {
   const Clock::time_point asked = Clock::now();
   const int code = game.stop(std::chrono::seconds(20));
   return {code, std::chrono::duration<double>(Clock::now() - asked).count()};
}

const char* const GoodPage = "<html><head><title>Good %d</title><script>function getResult() { return 'good'; }"
                             "</script></head><body style='background:#208040'>good</body></html>";

// Sixteen web controls on the screen, number 7 showing `runaway`, the others good pages. Each
// frame of the scripts asks every page for its result; `more` is the rest of the game's script.
std::string sixteenPages(const std::string& dir, const std::string& runaway, const std::string& more) {
   for (int i = 0; i < 16; ++i) {
      char page[512];
      std::snprintf(page, sizeof page, GoodPage, i);
      writeFile(dir + "/good" + std::to_string(i) + ".html", page);
   }
   writeFile(dir + "/runaway.html", runaway);
   return R"(
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
new GuiControl(Screen) { position = "0 0"; extent = "1024 768"; };
Canvas.setContent(Screen);
for (%i = 0; %i < 16; %i++)
{
   %url = %i == 7 ? "file:///runaway.html" : "file:///good" @ %i @ ".html";
   %c = new GuiWebCtrl("Page" @ %i) { position = (%i % 4) * 256 SPC mFloor(%i / 4) * 192; extent = "256 192"; url = %url; };
   Screen.add(%c);
}
$start = getRealTime();
$last = $start;
$longestGap = 0;
function allGood()
{
   for (%i = 0; %i < 16; %i++)
   {
      if (%i == 7)
         continue;
      %p = "Page" @ %i;
      if (%p.pageTitle !$= "Good " @ %i || %p.getJavaScriptValue() !$= "good")
         return false;
   }
   return true;
}
// The game's own pace: the gap between two runs of a 20 ms schedule.
function pace()
{
   %now = getRealTime();
   if (%now - $last > $longestGap)
      $longestGap = %now - $last;
   $last = %now;
   schedule(20, 0, pace);
}
pace();
)" + more;
}

} // namespace

// One page's script never ends (from its load event); the fifteen others load and answer as if
// nothing happened, the game keeps its pace, and it quits at once with code 0.
TEST(WebProgramHostile, ARunawayPageAmongFifteenGoodOnesCostsThemNothing) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs",
             sixteenPages(dir, "<html><head><title>Runaway</title><script>function getResult() { return 'runaway'; }"
                               "</script></head><body onload='for (;;) {}'>runaway</body></html>",
                          R"(
function check()
{
   if (allGood() && Page7.getJavaScriptValue() $= "runaway")
   {
      for (%i = 0; %i < 16; %i++)
         echo(("Page" @ %i).pageTitle @ " says " @ ("Page" @ %i).getJavaScriptValue());
      echo("all answered after " @ (getRealTime() - $start) @ " ms; longest gap " @ $longestGap @ " ms");
      $quitAt = getRealTime();
      quit();
      return;
   }
   if (getRealTime() - $start > 30000)
   {
      echo("timed out");
      quit();
      return;
   }
   schedule(100, 0, check);
}
check();
)"));
   const Clock::time_point start = Clock::now();
   RunningGame game(dir);
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(game.waitForOutput("all answered after", std::chrono::seconds(40))) << game.output();
   const Clock::time_point asked = Clock::now();
   const auto [code, quitSeconds] = quitAndTime(game);
   EXPECT_EQ(code, 0) << game.output();
   const std::string out = game.output();
   for (int i = 0; i < 16; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(has(out, i == 7 ? "Runaway says runaway\n" : "Good " + std::to_string(i) + " says good\n")) << out;
   }
   EXPECT_TRUE(has(out, "GuiWebCore: a script of \"file://" + dir + "/runaway.html\" ran longer than 500 ms and was "
                        "stopped.\n"))
      << out;
   EXPECT_FALSE(has(out, "timed out")) << out;
   EXPECT_FALSE(has(out, "did not stop")) << out;
   EXPECT_FALSE(has(out, "killTimer")) << out;
   // The pace and the quit are measured in real time: the bounds are far from what a game that
   // waits on a stuck page shows (seconds), and far above what this one takes.
   const size_t at = out.find("longest gap ");
   ASSERT_NE(at, std::string::npos);
   EXPECT_LT(std::atoi(out.c_str() + at + 12), 1500) << out;
   EXPECT_LT(quitSeconds, 3.0);
   std::printf("  16 pages, one running away: %.1f s to all answers, quit in %.2f s\n",
               std::chrono::duration<double>(asked - start).count(), quitSeconds);
}

// The same sixteen pages for a minute, the runaway page's script running away again every second:
// the game asks every page for its result every 100 ms all along, and its memory stays where it
// was once the pages had loaded (before the bound and the merging queue it grew some 47 kB a
// second: a frame's commands piled up while the thread was held).
TEST(WebProgramHostile, AScriptThatRunsAwayAgainAndAgainLeavesMemoryFlatForAMinute) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs",
             sixteenPages(dir, "<html><head><title>Again</title><script>function getResult() { return 'again'; }"
                               "setInterval(function () { for (;;) {} }, 1000);</script></head><body>again</body></html>",
                          R"(
$rounds = 0;
$goodRounds = 0;
function ask()
{
   $rounds++;
   if (allGood())
      $goodRounds++;
   schedule(100, 0, ask);
}
function report()
{
   echo("rounds " @ $rounds @ " good " @ $goodRounds @ " longest gap " @ $longestGap);
   schedule(1000, 0, report);
}
)" + whenTitle("Page7", "Again", "echo(\"pages up\"); ask(); report();")));
   RunningGame game(dir);
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(game.waitForOutput("pages up", std::chrono::seconds(30))) << game.output();
   ASSERT_TRUE(game.waitForOutput("was stopped", std::chrono::seconds(30))) << game.output();
   // Under the address sanitizer freed memory is held back, so only the run itself is looked at.
#ifdef __SANITIZE_ADDRESS__
   const auto length = std::chrono::seconds(10);
#else
   const auto length = std::chrono::seconds(60);
#endif
   // The first seconds settle (the pages' caches, the script engine's code). Then the page's
   // collector swings the resident size by megabytes: what counts is its floor, the lowest size
   // of the first third of the run against that of the last third.
   const Clock::time_point begin = Clock::now();
   const auto settle = std::chrono::seconds(5);
   const auto third = (length - settle) / 3;
   long firstFloor = 0, lastFloor = 0, highest = 0;
   std::string samples;   // every ten seconds, for the record
   Clock::time_point nextSample = begin;
   waitFor(
      [&] {
         const long now = residentKb(game.pid());
         const Clock::time_point t = Clock::now();
         if (t >= nextSample) {
            samples += " " + std::to_string(now);
            nextSample += std::chrono::seconds(10);
         }
         if (t >= begin + settle && now > 0) {
            highest = std::max(highest, now);
            if (t < begin + settle + third)
               firstFloor = firstFloor ? std::min(firstFloor, now) : now;
            else if (t >= begin + settle + 2 * third)
               lastFloor = lastFloor ? std::min(lastFloor, now) : now;
         }
         return t >= begin + length;
      },
      length + std::chrono::seconds(10));
   const auto [code, quitSeconds] = quitAndTime(game);
   EXPECT_EQ(code, 0) << game.output();
   const std::string out = game.output();
   const size_t at = out.rfind("rounds ");
   ASSERT_NE(at, std::string::npos) << out;
   int rounds = 0, good = 0, gap = 0;
   ASSERT_EQ(std::sscanf(out.c_str() + at, "rounds %d good %d longest gap %d", &rounds, &good, &gap), 3) << out;
   EXPECT_GT(good, 0) << "no round in which every good page answered";
   EXPECT_LT(gap, 1500) << out;
   // Its timers fire with every page's: the line names it among them.
   EXPECT_TRUE(has(out, "ran longer than 500 ms and was stopped.\n")) << out;
   EXPECT_FALSE(has(out, "commands behind")) << "a busy page's frames made the queue drop commands";
   EXPECT_LT(quitSeconds, 3.0);
   ASSERT_GT(firstFloor, 0);
   ASSERT_GT(lastFloor, 0);
#ifndef __SANITIZE_ADDRESS__
   EXPECT_LT(lastFloor - firstFloor, 2 * 1024) << "kB every 10 s:" << samples;
#endif
   std::printf("  a script stopped again and again for %lld s: resident floor %ld kB, then %ld kB (at most %ld kB);"
               " %d of %d rounds every good page answered; longest gap %d ms; quit in %.2f s; kB every 10 s:%s\n",
               static_cast<long long>(length.count()), firstFloor, lastFloor, highest, good, rounds, gap, quitSeconds,
               samples.c_str());
}

// A page that opens dialogs without end, again and again: one line says they are refused, the
// memory stays where it was, and the game quits normally.
TEST(WebProgramHostile, ADialogLoopIsCutShortWithOneLineAndMemoryStaysFlat) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs",
             sixteenPages(dir, "<html><head><title>Dialogs</title><script>function getResult() { return 'dialogs'; }"
                               "setInterval(function () { for (;;) alert('x'); }, 50);"
                               "</script></head><body>dialogs</body></html>",
                          whenTitle("Page7", "Dialogs", "echo(\"dialogs running\");")));
   RunningGame game(dir);
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(game.waitForOutput("dialogs running", std::chrono::seconds(30))) << game.output();
   ASSERT_TRUE(game.waitForOutput("was stopped", std::chrono::seconds(30))) << game.output();
   // Settled: the pages are loaded and the loop has been stopped once.
   const long before = residentKb(game.pid());
   const Clock::time_point until = Clock::now() + std::chrono::seconds(6);
   // Six seconds of the loop (each run stopped at the bound): sampled, not slept through.
   long highest = before;
   waitFor(
      [&] {
         highest = std::max(highest, residentKb(game.pid()));
         return Clock::now() >= until;
      },
      std::chrono::seconds(10));
   EXPECT_EQ(game.stop(std::chrono::seconds(20)), 0) << game.output();
   const std::string out = game.output();
   EXPECT_EQ(countOf(out, "opens more than 10 dialogs a second; they are refused until it stops."), 1u) << out;
   EXPECT_LE(countOf(out, "GuiWebPage: alert: x"), 20u);
   // Its timers fire with every page's, but it is the one that kept opening dialogs.
   EXPECT_TRUE(has(out, "GuiWebCore: a script of \"file://" + dir + "/runaway.html\" ran longer than 500 ms and was "
                        "stopped.\n"))
      << out;
   EXPECT_GT(before, 0);
   // Before the bound the loop grew the process by some 34 MB a second. (The address sanitizer
   // holds freed memory back for a while, so there the figure shows allocations, not growth.)
#ifndef __SANITIZE_ADDRESS__
   EXPECT_LT(highest - before, 16 * 1024) << "kB: " << before << " -> " << highest;
#endif
   std::printf("  dialog loop: resident %ld kB, at most %ld kB over 6 s\n", before, highest);
}

// A page stuck inside the web engine (a synchronous request to a server that never answers) and a
// quit: the web thread is given up on after the stop time, and the process still ends at once,
// cleanly, with code 0.
TEST(WebProgramHostile, AQuitWhileAPageIsStuckInTheWebEngineEndsAtOnce) {
   const std::string dir = makeTempDir();
   const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
   ASSERT_GE(silent, 0);
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   socklen_t len = sizeof(a);
   ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
   ASSERT_EQ(::listen(silent, 8), 0);
   ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
   writeFile(dir + "/stuck.html",
             "<html><head><title>Stuck</title></head><body onload=\"var x = new XMLHttpRequest();"
             " x.open('GET', 'http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/never', false); x.send();\">"
             "stuck</body></html>");
   writeFile(dir + "/main.cs", onePage("stuck.html") +
                                  whenTitle("Page", "Stuck", "echo(\"page stuck: [\" @ Page.getJavaScriptValue() @ \"]\");"));
   RunningGame game(dir);
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(game.waitForOutput("page stuck: []", std::chrono::seconds(30))) << game.output();
   const auto [code, quitSeconds] = quitAndTime(game);
   EXPECT_EQ(code, 0) << game.output();
   ::close(silent);
   const std::string out = game.output();
   EXPECT_TRUE(has(out, "GuiWebCore::destroy - the web thread did not stop within 750 ms")) << out;
   EXPECT_FALSE(has(out, "killTimer")) << out;
   EXPECT_FALSE(has(out, "Timers cannot")) << out;
   EXPECT_LT(quitSeconds, 3.0);
   std::printf("  quit with a page stuck in the web engine: %.2f s\n", quitSeconds);
}

// A quit while a page's script runs away, again and again: the script in progress is stopped at
// its bound and the web thread ends in time.
TEST(WebProgramHostile, AQuitWhileAScriptRunsAwayEndsAtOnceAndCleanly) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/again.html", "<html><head><title>Again</title><script>"
                                  "setInterval(function () { for (;;) {} }, 0);</script></head><body>again</body></html>");
   writeFile(dir + "/main.cs", onePage("again.html") + whenTitle("Page", "Again", "echo(\"running away\");"));
   RunningGame game(dir);
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(game.waitForOutput("running away", std::chrono::seconds(30))) << game.output();
   ASSERT_TRUE(game.waitForOutput("was stopped", std::chrono::seconds(30))) << game.output();
   const auto [code, quitSeconds] = quitAndTime(game);
   EXPECT_EQ(code, 0) << game.output();
   const std::string out = game.output();
   EXPECT_FALSE(has(out, "did not stop")) << out;
   EXPECT_FALSE(has(out, "killTimer")) << out;
   EXPECT_LT(quitSeconds, 3.0);
   std::printf("  quit while a script runs away: %.2f s\n", quitSeconds);
}
