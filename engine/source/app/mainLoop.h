// The engine's main loop, in the steps the program's main function drives:
//   StandardMainLoop::init();
//   if (!StandardMainLoop::handleCommandLine(argc, argv)) { ...fail... }
//   while (StandardMainLoop::doMainLoop()) {}
//   StandardMainLoop::shutdown();
//   if (StandardMainLoop::requiresRestart()) Platform::restartInstance();
#pragma once

#include "platform/types.h"

class StandardMainLoop {
public:
   // Brings up the platform, console, simulation and window system.
   static void init();
   // Publishes the arguments to scripts ($Game::argc, $Game::argv0...), handles "-project <dir>"
   // (the game's folder: the working folder from then on), "-screenshot <file>" and "-onscreen"
   // (the game window on the real screen), then opens and runs the main script:
   // the first argument when it names a readable file, else "main.cs". False, after an alert
   // naming the script, when it could not be opened.
   static bool handleCommandLine(S32 argc, const char** argv);
   // One frame: main-thread calls, window messages, due timed events, canvas rendering. False
   // once the program has been asked to quit (the frame that saw the request still completes).
   static bool doMainLoop();
   // Calls the scripts' onExit, then takes down the windows, the objects and the console.
   static void shutdown();
   static bool requiresRestart();

   // The requests scripts make through quit() and restartInstance(). quit() lets the script that
   // called it finish; SIGINT and SIGTERM also interrupt a script that is running (see
   // Con::requestInterrupt), so a runaway script cannot keep the game from quitting.
   static void requestQuit();
   static void setRestart(bool restart);
   static bool isQuitRequested();
   // Frames run since init (for tests and diagnostics).
   static U32 getFrameCount();
};
