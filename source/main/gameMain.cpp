#include "source/main/gameMain.h"

#include "app/mainLoop.h"
#include "console/console.h"
#include "platform/platform.h"
#include "source/socket/socketConnection.h"
#include "source/video/videoCapture.h"
#include "source/wiimote/wiimoteListener.h"

#include <curl/curl.h>

S32 gameMain(S32 argc, const char** argv) {
   // The web engine's thread starts here, before any engine state exists.

   StandardMainLoop::init();

   if (!StandardMainLoop::handleCommandLine(argc, argv)) {
      // The web thread (when running) is left to end with the process.
      Platform::AlertOK("Error", "Failed to initialize game, shutting down.");
      return 1;
   }

   Con::printf("Initializing TUIO listener...\n");
   // The touch listener and its UDP client are created here.

   if (Con::getBoolVariable("$pref::AutoExecute::EnableWiimote", false))
      WiimoteListener::get()->startThread();

   // Lives until gameMain returns: its destructor tells the client "0:99:" and joins its threads.
   SocketConnection socketConnection;
   if (Con::getBoolVariable("$pref::AutoExecute::v2OVServer", false))
      socketConnection.startServer();

   // SSL initialisation only; the library then stays initialised until the process ends.
   curl_global_init(CURL_GLOBAL_SSL);

   // The registry keeps it for the rest of the run; a failed registration leaves no object of that name.
   VideoCapture* capture = new VideoCapture();
   capture->registerObject("VideoCapture");

   while (StandardMainLoop::doMainLoop()) {
   }

   // The web engine's thread stops here, before the engine shuts down.

   StandardMainLoop::shutdown();

   if (StandardMainLoop::requiresRestart())
      Platform::restartInstance();

   return 0;
}
