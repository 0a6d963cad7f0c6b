// Demo files through a game connection's playback (GameConnection::replayDemoBytes, what
// playDemo reads a file with, then one tick at a time as the client's process list plays it).
// Whatever the file holds, the playback starts or refuses with a message, ends at the end of the
// file or at damage, and the connection and what it made go.
#include "T3D/gameConnection.h"
#include "T3D/moveManager.h"
#include "sim/sim.h"

#include "fuzz/fuzzEngine.h"
#include "fuzz/fuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
   fuzz::initEngine();
   MoveManager::init();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   auto* conn = new GameConnection;
   if (!conn->registerObject()) {
      delete conn;
      return 0;
   }
   SimObjectPtr<GameConnection> live(conn);
   if (conn->replayDemoBytes(data, size)) {
      // A file holds at most as many ticks as its size allows; the bound only guards the loop.
      for (size_t tick = 0; tick <= size && live && conn->isPlayingDemo(); ++tick)
         conn->playDemoTick();
      fuzz::check(!live || !conn->isPlayingDemo(), "demoFile", "a playback that did not end");
   }
   Sim::advanceTime(1);   // the deferred delete of an ended playback
   if (GameConnection* c = live)
      c->deleteObject();
   return 0;
}
