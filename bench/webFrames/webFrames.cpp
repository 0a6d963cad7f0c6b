// webFrames: how many page frames a web control gets, and what they cost the main thread. A
// 512 x 512 animated page is shown for a set time (10 s) by a GuiWebCtrl in texture mode
// (texture size 512, fps 2000, so that the control's rate caps nothing) on the canvas of a real
// headless engine, driven by a main loop that runs frames as fast as it can. It counts the new
// page frames the control shows (back textures swapped in that change what it draws) and times
// every main-thread frame and every hand-over call (the control's part of the canvas frame
// signal, i.e. GuiWebCore::fetchFrame). Before that, in the same run, the bare Qt program
// bareWebRender renders the same page into a QImage as fast as it can for the same time and
// counts the renders whose pixels changed.
//
// Goals: the control gets at least 90% of the bare rate, and the main thread never waits on the
// web thread for a frame (it never blocks in a hand-over call: no voluntary context switch).
//
// Then, in the same engine, many pages at once: 15 animated pages (the same page, 192 x 192
// controls) alone for the same time, and then the same 15 beside a page that never changes and a
// page whose load event runs away (added as the second run starts, so the web core's stop of its
// script falls inside it), and once more after that. For each run: the page frames each animated
// control showed (textures swapped in), the main thread's frame p99, and for the still page the
// renders it cost. Goal: the runaway page costs the others nothing (at least 95% of their frames,
// main-thread p99 within 10%), and the still page is not rendered while it stays still.
// The exit code is 0 when both sides ran, whether or not the goals were met.
//
//   webFrames [--seconds N] [--fps N] [--page file.html] [--bare path/to/bareWebRender]
#include "console/console.h"
#include "core/stringTable.h"
#include "gfx/gfxTextureHandle.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "sim/simSet.h"
#include "source/web/guiWebCore.h"
#include "source/web/guiWebCtrl.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

typedef std::chrono::steady_clock Clock;

constexpr S32 PageSize = 512;
constexpr double RatioGoal = 0.90;
// The many-pages runs: small controls, five to a row, so that all of them fit on the canvas.
constexpr S32 AnimatedViews = 15;
constexpr S32 SmallExtent = 192;
constexpr S32 SmallTexture = 256;
constexpr S32 Columns = 5;
constexpr double OthersGoal = 0.95;
constexpr double P99Slack = 1.10;
constexpr double WarmupSeconds = 0.5;      // both sides settle this long before the figures count
constexpr double LoadTimeoutSeconds = 20;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The figures bareWebRender prints as key=value words on its last line; empty when it failed.
std::map<std::string, double> runBare(const std::string& program, const std::string& page, double seconds) {
   std::map<std::string, double> figures;
   int out[2];
   if (pipe(out) != 0)
      return figures;
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   posix_spawn_file_actions_addclose(&actions, out[0]);
   posix_spawn_file_actions_addclose(&actions, out[1]);
   posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
   std::vector<std::string> words{program, "--page", page, "--seconds", std::to_string(seconds),
                                  "--size", std::to_string(PageSize)};
   std::vector<char*> argv;
   for (std::string& w : words)
      argv.push_back(w.data());
   argv.push_back(nullptr);
   pid_t pid = -1;
   const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
   posix_spawn_file_actions_destroy(&actions);
   close(out[1]);
   std::string text;
   char buffer[4096];
   ssize_t n;
   while (spawned && (n = read(out[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(n));
   close(out[0]);
   int status = 0;
   if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "webFrames: %s failed\n", program.c_str());
      return figures;
   }
   const size_t at = text.rfind("bareWebRender ");
   if (at == std::string::npos)
      return figures;
   const std::string line = text.substr(at, text.find('\n', at) - at);
   size_t pos = 0;
   while ((pos = line.find('=', pos)) != std::string::npos) {
      const size_t keyStart = line.rfind(' ', pos) + 1;
      figures[line.substr(keyStart, pos - keyStart)] = std::atof(line.c_str() + pos + 1);
      ++pos;
   }
   return figures;
}

// Times the calling thread gave up the processor because it had to wait (a lock, a semaphore,
// anything that blocks). Being preempted is counted apart by the kernel and not here.
long waitsOfThisThread() {
   struct rusage usage;
   return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// The control's share of the canvas frame signal (its hand-over call) lies between these two.
Clock::time_point gHandoverStart;
long gHandoverStartWaits = 0;
long gHandoverWaits = 0;
std::vector<double>* gHandoverTimes = nullptr;

void beforeHandover(bool frameBegins) {
   if (frameBegins)
      return;
   gHandoverStartWaits = waitsOfThisThread();
   gHandoverStart = Clock::now();
}

void afterHandover(bool frameBegins) {
   if (frameBegins || !gHandoverTimes)
      return;
   gHandoverTimes->push_back(microseconds(Clock::now() - gHandoverStart));
   gHandoverWaits += waitsOfThisThread() - gHandoverStartWaits;
}

// The value below which `fraction` of the sorted values lie.
double percentile(const std::vector<double>& sorted, double fraction) {
   if (sorted.empty())
      return 0;
   const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())));
   return sorted[i];
}

std::string field(SimObject* obj, const char* name) {
   const char* v = obj->getDataField(StringTable->insert(name), nullptr);
   return v ? v : "";
}

// What one run of the many-pages phase measured.
struct ManyRun {
   std::vector<U32> swaps;        // per animated control
   std::vector<double> frameTimes;
   double seconds = 0;
   double p99() const { return percentile(frameTimes, 0.99); }
   double meanRate() const {
      double sum = 0;
      for (U32 n : swaps)
         sum += n;
      return swaps.empty() || seconds <= 0 ? 0 : sum / swaps.size() / seconds;
   }
   double minRate() const {
      return swaps.empty() || seconds <= 0 ? 0 : *std::min_element(swaps.begin(), swaps.end()) / seconds;
   }
};

int usage() {
   std::fprintf(stderr, "usage: webFrames [--seconds N] [--fps N] [--page file.html] [--bare path/to/bareWebRender]\n");
   return 2;
}

} // namespace

int main(int argc, char** argv) {
   double runSeconds = 10;
   // Above 1000 the refresh interval is 0 ms, so the control's rate caps nothing: a render then
   // waits only for the clock's next millisecond. At 1000 (1 ms) a render needs 2 ms.
   S32 fps = 2000;
   std::string page = WEBFRAMES_PAGE;
   std::string bare = WEBFRAMES_BARE;
   for (int i = 1; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
         runSeconds = std::atof(argv[++i]);
      else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc)
         fps = std::atoi(argv[++i]);
      else if (!std::strcmp(argv[i], "--page") && i + 1 < argc)
         page = argv[++i];
      else if (!std::strcmp(argv[i], "--bare") && i + 1 < argc)
         bare = argv[++i];
      else
         return usage();
   }
   if (runSeconds <= 0 || fps < 1)
      return usage();
   std::error_code ec;
   const std::filesystem::path pagePath = std::filesystem::absolute(page, ec);
   if (ec || !std::filesystem::is_regular_file(pagePath)) {
      std::fprintf(stderr, "webFrames: no page %s\n", page.c_str());
      return 1;
   }

   std::printf("webFrames: the %dx%d page %s for %.1f s on each side\n", PageSize, PageSize,
               pagePath.filename().c_str(), runSeconds);
   std::fflush(stdout);

   // ---- the bare side: Qt alone, in a process of its own, before the engine starts ----
   std::map<std::string, double> bareFigures = runBare(bare, pagePath.string(), runSeconds);
   if (bareFigures.empty())
      return 1;

   // ---- the engine side ----
   // The web core first, as the game starts it; then the engine.
   GuiWebCore::create();
   Con::setStdoutEnabled(false);
   const U64 logMark = Con::getLogMark();
   Con::init();
   Sim::init();
   const std::string savedDir = Platform::getCurrentDirectory();
   // The web core goes after the main loop and before the engine, as in the game. What the engine
   // and Qt said on the console beyond the usual is shown, for a run that looks wrong.
   auto shutdown = [&savedDir, logMark]() {
      GuiWebCore::destroy();
      Sim::shutdown();
      Platform::setCurrentDirectory(savedDir.c_str());
      for (const Con::LogEntry& e : Con::getLog(logMark))
         if (e.level != Con::Normal && e.text.find("not created in the main() thread") == std::string::npos &&
             e.text.find("GuiWebCtrl: fps") == std::string::npos)
            std::fprintf(stderr, "  console: %s\n", e.text.c_str());
      Con::shutdown();
   };

   // The page is named relative to the working folder, as the game's pages are.
   Platform::setCurrentDirectory(pagePath.parent_path().c_str());
   GuiCanvas* canvas = new GuiCanvas;
   if (!canvas->registerObject("Canvas")) {
      std::fprintf(stderr, "webFrames: the canvas could not open its window\n");
      delete canvas;
      shutdown();
      return 1;
   }
   Sim::getRootGroup()->addObject(canvas);
   canvas->showCursor(false);
   Con::evaluate("new GuiControl(WebScreen);", false, "webFrames.cs");
   canvas->setContent(dynamic_cast<GuiControl*>(Sim::findObject("WebScreen")));
   const std::string script = "%page = new GuiWebCtrl(Page) { renderMode = \"texture\"; position = \"0 0\"; extent = \"" +
                              std::to_string(PageSize) + " " + std::to_string(PageSize) +
                              "\"; texSize = " + std::to_string(PageSize) + "; fps = " + std::to_string(fps) +
                              "; url = \"file:///" + pagePath.filename().string() +
                              "\"; };\nWebScreen.add(%page);\nreturn %page;";
   auto* ctrl = dynamic_cast<GuiWebCtrl*>(Sim::findObject(Con::evaluate(script.c_str(), false, "webFrames.cs")));
   if (!ctrl) {
      std::fprintf(stderr, "webFrames: no GuiWebCtrl\n");
      shutdown();
      return 1;
   }

   auto frame = [canvas]() {
      Platform::processMainThreadQueue();
      canvas->renderFrame();
   };

   // Loaded: full progress, the page's scripts answer, and a first frame has reached the control.
   Clock::time_point start = Clock::now();
   while (secondsSince(start) < LoadTimeoutSeconds &&
          !(field(ctrl, "loadProgress") == "1" && ctrl->getFramesShown() > 0 && ctrl->getJavaScriptValue() == "ready"))
      frame();
   if (ctrl->getFramesShown() == 0) {
      std::fprintf(stderr, "webFrames: the page did not reach the control within %.0f s\n", LoadTimeoutSeconds);
      shutdown();
      return 1;
   }
   start = Clock::now();
   while (secondsSince(start) < WarmupSeconds)
      frame();

   std::vector<double> frameTimes, handoverTimes;
   frameTimes.reserve(4000000);
   handoverTimes.reserve(4000000);
   gHandoverTimes = &handoverTimes;
   GuiCanvas::getStaticSignal().notify(&beforeHandover, 0.4f);
   GuiCanvas::getStaticSignal().notify(&afterHandover, 0.6f);
   const U32 shownBefore = ctrl->getFramesShown();
   const U32 passesBefore = GuiWebCore::getPassCount();
   // A swap shows the page as it was when that texture was last filled: a texture lags the other
   // by one frame, so after the page changed both get the change in turn, the second time with
   // nothing new. Only swaps that change what the control shows count as page frames.
   const size_t texels = static_cast<size_t>(PageSize) * static_cast<size_t>(PageSize);
   std::vector<U32> lastShownPixels(texels, 0);
   auto displayedPixels = [ctrl]() -> const U32* {
      GFXTexHandle* tex = ctrl->getDisplayedTexture();
      return tex && tex->getWidth() == PageSize && tex->getHeight() == PageSize ? tex->lockPixels() : nullptr;
   };
   if (const U32* p = displayedPixels())
      std::memcpy(lastShownPixels.data(), p, texels * sizeof(U32));
   U32 lastSwaps = ctrl->getFramesShown();
   U32 distinct = 0;
   gHandoverWaits = 0;
   const long waitsBefore = waitsOfThisThread();
   start = Clock::now();
   Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runSeconds));
   for (Clock::time_point t = start; t < end;) {
      frame();
      frameTimes.push_back(microseconds(Clock::now() - t));
      // The check is the benchmark's, not the frame's: it stays out of the frame times.
      if (ctrl->getFramesShown() != lastSwaps) {
         lastSwaps = ctrl->getFramesShown();
         const U32* p = displayedPixels();
         if (p && std::memcmp(p, lastShownPixels.data(), texels * sizeof(U32)) != 0) {
            ++distinct;
            std::memcpy(lastShownPixels.data(), p, texels * sizeof(U32));
         }
      }
      t = Clock::now();
   }
   const double engineSeconds = secondsSince(start);
   const long mainThreadWaits = waitsOfThisThread() - waitsBefore;
   const U32 shown = ctrl->getFramesShown() - shownBefore;
   const U32 passes = GuiWebCore::getPassCount() - passesBefore;
   GuiCanvas::getStaticSignal().remove(&beforeHandover);
   GuiCanvas::getStaticSignal().remove(&afterHandover);
   gHandoverTimes = nullptr;
   ctrl->deleteObject();

   // ---- many pages at once ----
   S32 slot = 0;
   auto addSmall = [&](const std::string& file) -> GuiWebCtrl* {
      const S32 x = (slot % Columns) * SmallExtent;
      const S32 y = (slot / Columns) * SmallExtent;
      ++slot;
      const std::string add = "%page = new GuiWebCtrl() { renderMode = \"texture\"; position = \"" + std::to_string(x) +
                              " " + std::to_string(y) + "\"; extent = \"" + std::to_string(SmallExtent) + " " +
                              std::to_string(SmallExtent) + "\"; texSize = " + std::to_string(SmallTexture) +
                              "; fps = " + std::to_string(fps) + "; url = \"file:///" + file +
                              "\"; };\nWebScreen.add(%page);\nreturn %page;";
      return dynamic_cast<GuiWebCtrl*>(Sim::findObject(Con::evaluate(add.c_str(), false, "webFrames.cs")));
   };
   auto loaded = [](GuiWebCtrl* c) {
      return field(c, "loadProgress") == "1" && c->getFramesShown() > 0 && c->getJavaScriptValue() == "ready";
   };
   auto waitLoaded = [&](const std::vector<GuiWebCtrl*>& ctrls) {
      const Clock::time_point begin = Clock::now();
      while (secondsSince(begin) < LoadTimeoutSeconds &&
             !std::all_of(ctrls.begin(), ctrls.end(), [&](GuiWebCtrl* c) { return c && loaded(c); }))
         frame();
      return std::all_of(ctrls.begin(), ctrls.end(), [&](GuiWebCtrl* c) { return c && loaded(c); });
   };
   // `atStart` runs once the clock of the run has started.
   auto measureMany = [&](const std::vector<GuiWebCtrl*>& animated, const std::function<void()>& atStart) {
      ManyRun run;
      std::vector<U32> before;
      for (GuiWebCtrl* c : animated)
         before.push_back(c->getFramesShown());
      run.frameTimes.reserve(4000000);
      const Clock::time_point begin = Clock::now();
      if (atStart)
         atStart();
      const Clock::time_point until =
         begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runSeconds));
      for (Clock::time_point t = Clock::now(); t < until; t = Clock::now()) {
         frame();
         run.frameTimes.push_back(microseconds(Clock::now() - t));
      }
      run.seconds = secondsSince(begin);
      for (size_t i = 0; i < animated.size(); ++i)
         run.swaps.push_back(animated[i]->getFramesShown() - before[i]);
      std::sort(run.frameTimes.begin(), run.frameTimes.end());
      return run;
   };

   std::vector<GuiWebCtrl*> animated;
   for (S32 i = 0; i < AnimatedViews; ++i)
      animated.push_back(addSmall(pagePath.filename().string()));
   if (!waitLoaded(animated)) {
      std::fprintf(stderr, "webFrames: the %d animated pages did not load within %.0f s\n", AnimatedViews,
                   LoadTimeoutSeconds);
      shutdown();
      return 1;
   }
   start = Clock::now();
   while (secondsSince(start) < WarmupSeconds)
      frame();
   const ManyRun alone = measureMany(animated, nullptr);

   GuiWebCtrl* still = addSmall("still.html");
   if (!waitLoaded({still})) {
      std::fprintf(stderr, "webFrames: the still page did not load\n");
      shutdown();
      return 1;
   }
   start = Clock::now();
   while (secondsSince(start) < WarmupSeconds)
      frame();
   const U32 stillRendersBefore = GuiWebCore::getRenderCount(still->getViewId());
   const U32 stillSwapsBefore = still->getFramesShown();
   const U64 stopsMark = Con::getLogMark();
   GuiWebCtrl* runaway = nullptr;
   const ManyRun beside = measureMany(animated, [&] { runaway = addSmall("runaway.html"); });
   const ManyRun after = measureMany(animated, nullptr);
   const U32 stillRenders = GuiWebCore::getRenderCount(still->getViewId()) - stillRendersBefore;
   const U32 stillSwaps = still->getFramesShown() - stillSwapsBefore;
   size_t stops = 0;
   for (const Con::LogEntry& e : Con::getLog(stopsMark))
      stops += e.text.find("runaway.html\" ran longer than") != std::string::npos;
   const bool runawayLoaded = runaway && field(runaway, "loadProgress") == "1";

   shutdown();

   // ---- figures ----
   std::sort(frameTimes.begin(), frameTimes.end());
   std::sort(handoverTimes.begin(), handoverTimes.end());
   const double controlRate = distinct / engineSeconds;
   const double bareRate = bareFigures["changed"] / bareFigures["seconds"];
   const double bareRenderRate = bareFigures["renders"] / bareFigures["seconds"];
   const double ratio = bareRate > 0 ? controlRate / bareRate : 0;
   const double quickestRenderUs = bareFigures["minFrameUs"];
   const double longestHandoverUs = handoverTimes.empty() ? 0 : handoverTimes.back();
   const bool rateMet = ratio >= RatioGoal;
   const bool noWaitMet = gHandoverWaits == 0;

   std::printf("  control (GuiWebCtrl, texture mode, fps %d): %u new page frames shown in %.2f s = %.1f frames/s "
               "(%u textures swapped in)\n",
               fps, distinct, engineSeconds, controlRate, shown);
   const double guiRate = frameTimes.size() / engineSeconds;
   std::printf("      main loop: %zu GUI frames (%.0f/s); web thread: %u passes (%.0f/s)\n", frameTimes.size(), guiRate,
               passes, passes / engineSeconds);
   // What the hand-over allows at most: a render only once more than the refresh interval
   // (1000 / fps ms) has passed on the millisecond clock, and a new frame only every second GUI
   // frame (one frame locks and fills the back texture, the next swaps it in).
   const S32 intervalMs = 1000 / fps;
   std::printf("      ceilings: a render at most every %d ms (refresh interval %d ms) = %.0f/s; a new frame at most every "
               "second GUI frame = %.0f/s\n",
               intervalMs + 1, intervalMs, 1000.0 / (intervalMs + 1), guiRate / 2);
   std::printf("  bare Qt (QWebView::render into a QImage): %.0f renders, %.0f changed, in %.2f s = %.1f frames/s "
               "(%.0f renders/s)\n",
               bareFigures["renders"], bareFigures["changed"], bareFigures["seconds"], bareRate, bareRenderRate);
   std::printf("  ratio control / bare: %.3f\n", ratio);
   std::printf("  main-thread frame: p50 %.1f us, p99 %.1f us, max %.1f us (the bare program's longest frame: %.1f us)\n",
               percentile(frameTimes, 0.50), percentile(frameTimes, 0.99), frameTimes.empty() ? 0 : frameTimes.back(),
               bareFigures["maxFrameUs"]);
   std::printf("  hand-over (fetchFrame) per frame: p50 %.1f us, p99 %.1f us, longest %.1f us; quickest bare frame "
               "(events + render + compare) %.1f us\n",
               percentile(handoverTimes, 0.50), percentile(handoverTimes, 0.99), longestHandoverUs, quickestRenderUs);
   std::printf("  main thread blocked (voluntary context switches): %ld in the hand-over calls, %ld in all %zu frames\n",
               gHandoverWaits, mainThreadWaits, frameTimes.size());
   std::printf("  goal: control >= %.0f%% of the bare rate: %s (%.1f%%)\n", RatioGoal * 100, rateMet ? "met" : "missed",
               ratio * 100);
   std::printf("  goal: the main thread never waits on the web thread for a frame (never blocked in a hand-over "
               "call): %s\n",
               noWaitMet ? "met" : "missed");

   std::printf("  many pages: %d animated %dx%d controls (texture %d, fps %d), %.1f s a run\n", AnimatedViews,
               SmallExtent, SmallExtent, SmallTexture, fps, runSeconds);
   auto printRun = [](const char* name, const ManyRun& r) {
      std::printf("    %-44s frames per animated page %.1f/s (fewest %.1f/s); main-thread frame p50 %.1f us, "
                  "p99 %.1f us\n",
                  name, r.meanRate(), r.minRate(), percentile(r.frameTimes, 0.50), r.p99());
   };
   printRun("alone:", alone);
   printRun("beside a still and a runaway page:", beside);
   printRun("the same, after the runaway was stopped:", after);
   std::printf("    the runaway page: its script stopped %zu time(s), loaded %s; the still page: %u renders, %u frames "
               "shown in %.1f s\n",
               stops, runawayLoaded ? "yes" : "no", stillRenders, stillSwaps, beside.seconds + after.seconds);
   const double othersRatio = alone.meanRate() > 0 ? beside.meanRate() / alone.meanRate() : 0;
   const double othersAfter = alone.meanRate() > 0 ? after.meanRate() / alone.meanRate() : 0;
   const double p99Ratio = alone.p99() > 0 ? beside.p99() / alone.p99() : 0;
   std::printf("    ratio beside / alone: frames %.3f (after the stop %.3f), main-thread p99 %.3f\n", othersRatio,
               othersAfter, p99Ratio);
   std::printf("  goal: the runaway page costs the others nothing (>= %.0f%% of their frames, p99 within %.0f%%): %s\n",
               OthersGoal * 100, (P99Slack - 1) * 100,
               othersRatio >= OthersGoal && p99Ratio <= P99Slack ? "met" : "missed");
   std::printf("  goal: the still page is not rendered while it stays still: %s\n", stillRenders == 0 ? "met" : "missed");
   // A missed goal is a figure like any other; only a run that could not measure fails.
   return 0;
}
