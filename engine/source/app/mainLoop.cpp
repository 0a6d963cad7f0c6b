#include "app/mainLoop.h"

#include "T3D/gameFunctions.h"
#include "T3D/gameProcess.h"
#include "T3D/moveManager.h"
#include "console/console.h"
#include "core/iTickable.h"
#include "gfx/gfxDevice.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"
#include "sfx/sfxSystem.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "sim/sim.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowPresenter.h"
#include "windowManager/windowSystem.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Frames are paced so an idle headless game does not spin a core; ~60 per second.
constexpr U32 FrameIntervalMs = 16;
// A long stall (a debugger, a slow disk) is not replayed as one huge jump of simulation time.
constexpr U32 MaxFrameAdvanceMs = 1000;
// Sound starts at the first frame, once the scripts have set the preferences.
bool gSoundStarted = false;

void startSound() {
   gSoundStarted = true;
   // "" is the system's default output; a headless run mixes into memory unless a device is named.
   const char* device = Con::getVariable("$pref::SFX::device");
   if (!*device && !WindowPresenter::isRequested())
      device = "loopback";
   SFXSystem::init(device);
}

std::atomic<bool> gQuitRequested{false};
std::atomic<bool> gRestart{false};
U32 gFrameCount = 0;
U32 gLastFrameTime = 0;
bool gInitialized = false;
// "-screenshot <file>": where the last frame goes at shutdown ("" for nowhere).
std::string gShutdownScreenShot;

// A stop from outside (a terminal's Ctrl+C, a service manager's SIGTERM): quit at the end of the
// frame, and stop a script that would keep the frame from ending. Only lock-free atomics here.
extern "C" void onTerminateSignal(int) {
   gQuitRequested.store(true);
   Con::requestInterrupt();
}

bool isReadableFile(const char* path) {
   if (!path || !*path || !Platform::isFile(path))
      return false;
   FILE* f = std::fopen(path, "rb");
   if (!f)
      return false;
   std::fclose(f);
   return true;
}

// A first argument meant as the main script: a ".cs" name, or something that is there but cannot
// be read (a folder, a file without read permission). Options and other words are the game's.
bool namesAScript(const char* arg) {
   if (!arg || !*arg || arg[0] == '-')
      return false;
   size_t n = std::strlen(arg);
   if (n > 3 && strcasecmp(arg + n - 3, ".cs") == 0)
      return true;
   struct stat st;
   return ::stat(arg, &st) == 0;
}

} // namespace

void StandardMainLoop::init() {
   // The program draws with the device its preferences choose when its canvas opens.
   GFXDevice::allowDeviceChoice(true);
   Platform::setMainThread();
   Con::setLogFile("console.log");
   Con::init();
   Sim::init();
   MoveManager::init();
   gQuitRequested.store(false);
   gRestart.store(false);
   gFrameCount = 0;
   Platform::resetFrameNumber();
   gLastFrameTime = Platform::getVirtualMilliseconds();
   gShutdownScreenShot.clear();
   gSoundStarted = false;
   WindowPresenter::setRequested(false);
   // Installed for the rest of the process: a second request while the program shuts down, or
   // while the threads that outlive the loop are joined, must not end it half-way.
   std::signal(SIGINT, onTerminateSignal);
   std::signal(SIGTERM, onTerminateSignal);
   // A reader that went away (a closed output pipe, a peer's socket), or a file that may grow
   // no further, is an error to report where it happens, not a reason to kill the game.
   std::signal(SIGPIPE, SIG_IGN);
   std::signal(SIGXFSZ, SIG_IGN);
   gInitialized = true;
}

bool StandardMainLoop::handleCommandLine(S32 argc, const char** argv) {
   Con::setIntVariable("Game::argc", argc);
   for (S32 i = 0; i < argc; ++i)
      Con::setVariable(("Game::argv" + std::to_string(i)).c_str(), argv[i]);

   // The first argument names the main script when it is a readable file (seen from the folder
   // the program was started in, before -project moves it).
   std::string script = "main.cs";
   if (argc > 1 && isReadableFile(argv[1]))
      script = argv[1];
   else if (argc > 1 && namesAScript(argv[1]))
      Con::warnf("Cannot read \"%s\"; starting \"main.cs\" instead.", argv[1]);

   const std::string startFolder = Platform::getCurrentDirectory();
   for (S32 i = 1; i < argc; ++i) {
      if (strcasecmp(argv[i], "-screenshot") == 0) {
         if (i + 1 >= argc) {
            Con::errorf("-screenshot: missing file name.");
            continue;
         }
         // Seen from the folder the program was started in, wherever -project moves it.
         gShutdownScreenShot = argv[i + 1];
         if (gShutdownScreenShot[0] != '/')
            gShutdownScreenShot = startFolder + "/" + gShutdownScreenShot;
         ++i;
         continue;
      }
      if (strcasecmp(argv[i], "-onscreen") == 0) {
         // Show the game window on the real screen (when there is one).
         WindowPresenter::setRequested(true);
         continue;
      }
      if (strcasecmp(argv[i], "-project") == 0) {
         if (i + 1 >= argc) {
            Con::errorf("-project: missing folder name.");
            continue;
         }
         if (script != "main.cs" && script[0] != '/')
            script = Platform::getCurrentDirectory() + "/" + script;
         if (!Platform::setCurrentDirectory(argv[i + 1]))
            Con::errorf("-project: cannot enter folder \"%s\".", argv[i + 1]);
         ++i;
      }
   }

   if (!isReadableFile(script.c_str())) {
      std::string msg = "Failed to open \"" + script + "\".";
      Platform::AlertOK("Error", msg.c_str());
      return false;
   }
   // A script with errors is reported by the compiler; the game still runs what it can.
   Con::executeFile(script.c_str());
   // Game time starts with the loop: what the main script took (opening the window and its
   // drawing device, loading a mission) is not played back as time passed in the first frame.
   gLastFrameTime = Platform::getVirtualMilliseconds();
   return true;
}

bool StandardMainLoop::doMainLoop() {
   if (!gInitialized)
      return false;
   U32 frameStart = Platform::getVirtualMilliseconds();
   Platform::beginFrame();

   Platform::processMainThreadQueue();
   // Real input first, so it is handled with the window messages of this frame.
   WindowPresenter::pumpEvents();
   WindowSystem::pumpMessages();

   U32 now = Platform::getVirtualMilliseconds();
   U32 elapsed = now - gLastFrameTime;
   gLastFrameTime = now;
   if (elapsed > MaxFrameAdvanceMs)
      elapsed = MaxFrameAdvanceMs;
   // What arrived from other processes first, so this frame's ticks see it.
   NetInterface::processAllIncoming();
   if (!gSoundStarted)
      startSound();
   Sim::advanceTime(elapsed);
   // What ticks beside the game objects (a physics world) goes first, so its tick's work is
   // there when they tick.
   ITickable::advanceTickables(elapsed);
   // The game: both sides tick, then every connection sends what changed (the local game's
   // client reads its packets at once).
   ProcessList::getServer()->advanceTime(elapsed);
   ProcessList::getClient()->advanceTime(elapsed);
   clientProcess(elapsed);
   NetConnection::processAll();

   GuiCanvas::renderAllCanvases();
   WindowPresenter::presentFrame();
   ++gFrameCount;

   if (gQuitRequested.load())
      return false;

   // Sleep out the rest of the frame, waking early for window messages sent by other threads.
   U32 spent = Platform::getVirtualMilliseconds() - frameStart;
   if (spent < FrameIntervalMs && !Platform::hasTestClock())
      WindowPresenter::waitForInput(static_cast<S32>(FrameIntervalMs - spent));
   return true;
}

void StandardMainLoop::shutdown() {
   if (!gInitialized)
      return;
   // Nothing is pumped from here on: senders still waiting on our windows are let go first, so
   // objects deleted below can join device threads that were sending to the game window.
   WindowSystem::closeThreadQueue();
   // A request that found no script to stop is spent: onExit runs as on a normal quit (and a
   // request that arrives while it runs stops it).
   Con::clearInterrupt();
   Con::executef("onExit");
   // Before the canvases and their windows go: the picture of how the run ended.
   if (!gShutdownScreenShot.empty())
      GFX->screenShot(gShutdownScreenShot.c_str());
   Sim::shutdown();   // connections to other processes tell their peers they are going
   SFXSystem::destroy();   // after the ghosts and profiles that held voices and sounds
   NetInterface::get()->close();
   WindowPresenter::shutdown();
   PlatformWindowManager::get()->destroyAllWindows();
   Con::shutdown();
   Con::setLogFile(nullptr);
   gInitialized = false;
}

bool StandardMainLoop::requiresRestart() { return gRestart.load(); }
void StandardMainLoop::requestQuit() { gQuitRequested.store(true); }
void StandardMainLoop::setRestart(bool restart) { gRestart.store(restart); }
bool StandardMainLoop::isQuitRequested() { return gQuitRequested.load(); }
U32 StandardMainLoop::getFrameCount() { return gFrameCount; }

ConsoleFunction(quit, void, 1, 1, "quit() - shuts the program down at the end of the current frame.") {
   StandardMainLoop::requestQuit();
}

ConsoleFunction(restartInstance, void, 1, 1,
                "restartInstance() - after the program has shut down, starts it again once.") {
   StandardMainLoop::setRestart(true);
   StandardMainLoop::requestQuit();
}
