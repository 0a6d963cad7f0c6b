#include "source/main/gameMain.h"

#include "app/mainLoop.h"
#include "console/console.h"
#include "platform/platform.h"
#include "sdk/tuio/TuioClient.h"
#include "source/socket/socketConnection.h"
#include "source/tuio/torqueTuio.h"
#include "source/video/videoCapture.h"
#include "source/web/guiWebCore.h"
#include "source/wiimote/wiimoteListener.h"

#include <curl/curl.h>

#include <optional>

S32 gameMain(S32 argc, const char** argv) {
   // The web engine's thread starts first: Qt must own its thread before any engine state exists.
   GuiWebCore::create();

   StandardMainLoop::init();

   if (!StandardMainLoop::handleCommandLine(argc, argv)) {
      Platform::AlertOK("Error", "Failed to initialize game, shutting down.");
      // The web thread must not outlive gameMain: the statics it uses die with the process.
      GuiWebCore::destroy();
      return 1;
   }

   Con::printf("Initializing TUIO listener...\n");
   // The window procedure may have made the listener already, while the main script opened the window.
   TorqueTuio* touchListener = TorqueTuio::getInstance();
   // Lives until gameMain returns (or a restart lets go of its port); without the port (another
   // instance holds it) the game runs without touch.
   std::optional<TuioClient> tuioClient(std::in_place, TuioClient::DefaultPort);
   tuioClient->addTuioListener(touchListener);
   tuioClient->connect(false);

   if (Con::getBoolVariable("$pref::AutoExecute::EnableWiimote", false))
      WiimoteListener::get()->startThread();

   // Lives until gameMain returns: its destructor tells the client "0:99:" and joins its threads.
   std::optional<SocketConnection> socketConnection(std::in_place);
   if (Con::getBoolVariable("$pref::AutoExecute::v2OVServer", false))
      socketConnection->startServer();

   // SSL initialisation only; the library then stays initialised until the process ends.
   curl_global_init(CURL_GLOBAL_SSL);

   // The registry keeps it for the rest of the run; a failed registration leaves no object of that name.
   VideoCapture* capture = new VideoCapture();
   capture->registerObject("VideoCapture");

   while (StandardMainLoop::doMainLoop()) {
   }

   // Before the engine shuts down: the GUI controls deleted there find no core and do nothing.
   GuiWebCore::destroy();

   StandardMainLoop::shutdown();

   // The new instance binds UDP 3333 and TCP 1313 itself, so a restart lets go of both first, in
   // the order the locals would end in: the link (with its close notice), then the touch client.
   // No touch may reach the listener while the client goes; the engine's shutdown has released
   // any touch still waiting on the game window, so the disconnect cannot wait on the main thread.
   if (StandardMainLoop::requiresRestart()) {
      socketConnection.reset();
      tuioClient->disconnect();
      tuioClient.reset();
      Platform::restartInstance();
      return 0;
   }
   tuioClient->disconnect();
   return 0;
}
