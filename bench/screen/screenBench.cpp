// The game window on a real screen, measured on an X server of its own (Xvfb, 1024 x 768):
//  1. presented frames per second: the presenter showing the canvas's 1024 x 768 frame, against a
//     bare SDL2 loop putting the same pixels in a streaming texture and presenting it;
//  2. full frames per second: the main loop's frame (input, canvas drawing, presenting) unpaced;
//  3. click to callback: an XTest click on a button, timed to its script callback while the main
//     loop runs at its own pace, against the same click timed to SDL's button event in a bare loop.
//
//   screenBench [seconds]      (5 by default, for each frame-rate figure)
#include "app/mainLoop.h"
#include "console/console.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowPresenter.h"
#include "windowManager/windowSystem.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Width = 1024;
constexpr int Height = 768;
constexpr int Clicks = 200;
// The button of the benchmark's screen, in game window pixels.
constexpr int ButtonX = 300, ButtonY = 300;

std::atomic<int64_t> gClickedNs{0};

int64_t nowNs() {
   return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double percentileMs(std::vector<int64_t> v, double p) {
   if (v.empty())
      return 0;
   std::sort(v.begin(), v.end());
   const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
   return static_cast<double>(v[i]) / 1e6;
}

// Xvfb on a display number it picks itself; its number once it accepts clients.
pid_t startXvfb(std::string& display) {
   int fds[2];
   if (pipe(fds) != 0)
      return -1;
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
   const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
   const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
   pid_t pid = -1;
   const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
   posix_spawn_file_actions_destroy(&actions);
   close(fds[1]);
   std::string number;
   pollfd p{fds[0], POLLIN, 0};
   while (rc == 0 && number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n <= 0)
         break;
      number.append(buf, static_cast<size_t>(n));
   }
   close(fds[0]);
   if (rc != 0 || number.find('\n') == std::string::npos)
      return -1;
   display = ":" + number.substr(0, number.find('\n'));
   return pid;
}

// The same picture the game shows: its canvas frame, taken from the game window.
std::vector<U32> gameFrame() {
   std::vector<U32> pixels(static_cast<size_t>(Width) * Height);
   PlatformWindow* w = PlatformWindowManager::get()->getFirstWindow();
   if (w)
      WindowSystem::grabWindow(w->getHandle(), pixels.data(), Width * 4, Width, Height);
   return pixels;
}

double barePresentRate(const std::vector<U32>& pixels, double seconds) {
   SDL_Window* window = SDL_CreateWindow("bare", 0, 0, Width, Height, SDL_WINDOW_SHOWN);
   SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
   SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
   int frames = 0;
   const auto end = Clock::now() + std::chrono::duration<double>(seconds);
   const auto start = Clock::now();
   while (Clock::now() < end) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      void* dst = nullptr;
      int pitch = 0;
      SDL_LockTexture(texture, nullptr, &dst, &pitch);
      for (int y = 0; y < Height; ++y)
         std::memcpy(static_cast<U8*>(dst) + static_cast<size_t>(y) * pitch, pixels.data() + static_cast<size_t>(y) * Width,
                     Width * 4);
      SDL_UnlockTexture(texture);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      ++frames;
   }
   const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
   SDL_DestroyTexture(texture);
   SDL_DestroyRenderer(renderer);
   SDL_DestroyWindow(window);
   return frames / elapsed;
}

void clickAt(Display* x, int screenX, int screenY) {
   XTestFakeMotionEvent(x, -1, screenX, screenY, CurrentTime);
   XTestFakeButtonEvent(x, 1, True, CurrentTime);
   XTestFakeButtonEvent(x, 1, False, CurrentTime);
   XFlush(x);
}

std::vector<int64_t> bareClickLatencies() {
   SDL_Window* window = SDL_CreateWindow("bare", 0, 0, Width, Height, SDL_WINDOW_SHOWN);
   SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
   SDL_RenderPresent(renderer);
   Display* x = XOpenDisplay(nullptr);
   std::vector<int64_t> out;
   for (int i = 0; i < Clicks && x; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      const int64_t sent = nowNs();
      clickAt(x, ButtonX + 50, ButtonY + 25);
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      while (Clock::now() < deadline) {
         if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_MOUSEBUTTONDOWN) {
            out.push_back(nowNs() - sent);
            break;
         }
      }
   }
   if (x)
      XCloseDisplay(x);
   SDL_DestroyRenderer(renderer);
   SDL_DestroyWindow(window);
   return out;
}

const char* BenchScreen = R"(
new GuiCanvas(Canvas);
Canvas.setWindowTitle("Quillmark - Velmora");
new GuiControlProfile(BenchFill) { opaque = true; fillColor = "20 30 60"; };
new GuiControlProfile(BenchButtonProfile) { opaque = true; fillColor = "255 0 0"; border = 1; borderColor = "255 255 255"; fontType = "Arial"; fontSize = 24; fontColor = "255 255 255"; justify = "center"; };
new GuiControl(BenchScreen) {
   profile = "BenchFill"; position = "0 0"; extent = "1024 768";
   new GuiButtonCtrl(BenchButton) { profile = "BenchButtonProfile"; position = "300 300"; extent = "200 100"; text = "Click"; command = "benchClicked();"; };
   new GuiTextCtrl() { profile = "BenchButtonProfile"; position = "0 0"; extent = "1024 40"; text = "A screen of the benchmark"; };
};
Canvas.setContent(BenchScreen);
)";

} // namespace

ConsoleFunction(benchClicked, void, 1, 1, "benchClicked() - the benchmark's button callback.") {
   gClickedNs.store(nowNs());
}

int main(int argc, char** argv) {
   const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
   std::string display;
   const pid_t xvfb = startXvfb(display);
   if (xvfb <= 0) {
      std::fprintf(stderr, "screenBench: Xvfb did not start\n");
      return 1;
   }
   setenv("DISPLAY", display.c_str(), 1);
   unsetenv("WAYLAND_DISPLAY");
   char dir[] = "/tmp/screenBenchXXXXXX";
   if (!mkdtemp(dir) || chdir(dir) != 0)
      return 1;
   {
      std::ofstream main("main.cs");
      main << BenchScreen;
   }

   StandardMainLoop::init();
   Con::setStdoutEnabled(false);
   const char* args[] = {"screenBench", "main.cs", "-onscreen"};
   if (!StandardMainLoop::handleCommandLine(3, args))
      return 1;
   StandardMainLoop::doMainLoop();
   if (!WindowPresenter::isShowing()) {
      std::fprintf(stderr, "screenBench: the presenter did not open its window\n");
      return 1;
   }

   // 1. Presenting only: the same canvas frame, shown again and again.
   int frames = 0;
   auto start = Clock::now();
   const auto presentEnd = start + std::chrono::duration<double>(seconds);
   while (Clock::now() < presentEnd) {
      WindowPresenter::pumpEvents();
      WindowPresenter::presentFrame();
      ++frames;
   }
   const double oursPresent = frames / std::chrono::duration<double>(Clock::now() - start).count();

   // 2. Whole frames of the main loop without its pacing.
   Platform::installTestClock(Platform::getRealMilliseconds());
   frames = 0;
   start = Clock::now();
   const auto loopEnd = start + std::chrono::duration<double>(seconds);
   while (Clock::now() < loopEnd) {
      Platform::advanceTestClock(16);
      StandardMainLoop::doMainLoop();
      ++frames;
   }
   const double oursLoop = frames / std::chrono::duration<double>(Clock::now() - start).count();
   Platform::removeTestClock();

   // 3. Clicks on the button while the main loop runs at its own pace, on a thread of the test's.
   std::vector<int64_t> ours;
   {
      std::atomic<bool> done{false};
      std::atomic<int64_t> sentNs{0};
      std::atomic<int> pending{0};
      std::thread clicker([&] {
         Display* x = XOpenDisplay(display.c_str());
         for (int i = 0; i < Clicks && x; ++i) {
            const int64_t before = gClickedNs.load();
            sentNs.store(nowNs());
            pending.store(1);
            clickAt(x, ButtonX + 100, ButtonY + 50);
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            while (gClickedNs.load() == before && Clock::now() < deadline)
               std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (gClickedNs.load() != before)
               ours.push_back(gClickedNs.load() - sentNs.load());
            // A click lands at a random point of the frame, as a person's would.
            std::this_thread::sleep_for(std::chrono::microseconds(3000 + (i * 7919) % 13000));
         }
         if (x)
            XCloseDisplay(x);
         done.store(true);
      });
      while (!done.load())
         StandardMainLoop::doMainLoop();
      clicker.join();
   }
   const std::vector<U32> pixels = gameFrame();
   StandardMainLoop::shutdown();

   // The bare program: SDL alone, the same pixels and the same clicks.
   SDL_InitSubSystem(SDL_INIT_VIDEO);
   const double barePresent = barePresentRate(pixels, seconds);
   const std::vector<int64_t> bare = bareClickLatencies();
   SDL_QuitSubSystem(SDL_INIT_VIDEO);

   kill(xvfb, SIGTERM);
   waitpid(xvfb, nullptr, 0);

   std::printf("screenBench on Xvfb %dx%d (%.0f s a rate)\n", Width, Height, seconds);
   std::printf("  presented frames/s: ours %.0f, bare SDL2 %.0f: ratio %.2f (goal >= 0.90)\n", oursPresent,
               barePresent, barePresent > 0 ? oursPresent / barePresent : 0);
   std::printf("  main-loop frames/s unpaced (input, drawing, presenting): %.0f\n", oursLoop);
   std::printf("  click to callback: ours p50 %.2f ms p99 %.2f ms (%zu of %d), bare SDL2 event p50 %.2f ms p99 %.2f ms "
               "(%zu of %d); goal p99 < 16 ms\n",
               percentileMs(ours, 0.5), percentileMs(ours, 0.99), ours.size(), Clicks, percentileMs(bare, 0.5),
               percentileMs(bare, 0.99), bare.size(), Clicks);
   return 0;
}
