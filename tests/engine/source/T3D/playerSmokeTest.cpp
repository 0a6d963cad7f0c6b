/*
 * Walks a player over flat ground and then up a 20 and a 60 degree slope, one tick at a time,
 * printing position, velocity, surface state and action name. The motion is printed for reading,
 * not asserted. The fixture supplies the world, and each slope builds its own terrain and player.
 */
#include "playerTestSupport.h"
#include <cstdio>

class PlayerSmoke : public PlayerWorldTest {};

TEST_F(PlayerSmoke, walk) {
   addFlatGround(0);
   Player* p = makePlayer("P", Point3F(0, 0, 1));
   ASSERT_NE(p, nullptr);
   for (int i = 0; i < 60; ++i) {
      // Ten ticks without input let the player drop from its start height before it walks forward.
      run(p, walkMove(0, i < 10 ? 0 : 1), 1);
      Point3F pos = p->getPosition(), v = p->getVelocity();
      std::printf("%d pos %g %g %g v %g %g %g run %d fall %d act %s\n", i, pos.x, pos.y, pos.z, v.x, v.y, v.z,
                  p->isOnRunSurface(), p->isFalling(), p->getActionName());
   }
}
#include "engine/source/worldTestSupport.h"
#include "sim/sim.h"
#include <sstream>
TEST_F(PlayerSmoke, slope) {
   for (F32 deg : {20.0f, 60.0f}) {
      const F32 rise = std::tan(deg * 3.14159265f / 180) * 8;   // per sample
      const F32 scale = 0.05f;
      // Truncated to whole height units: 58 for 20 degrees, 277 for 60.
      const U16 units = U16(rise / scale);
      std::string t = writeTerrain(dir, deg < 30 ? "slopeA" : "slopeB", "squareSize 8\nheightScale 0.05\n", [units](U32, U32 y) { return U16(y * units); });
      std::ostringstream s;
      // Sample 128 lies at world y 0, so lowering the block by that sample's height (371.2 at 20
      // degrees) puts the slope through z 0 there.
      s << "new TerrainBlock(G" << int(deg) << ") { terrainFile = \"" << t << "\"; position = \"-1024 -1024 " << -(128.0f * units * scale) << "\"; };";
      run(s.str());
      Player* p = makePlayer(deg < 30 ? "A" : "B", Point3F(0, 0, 2));
      F32 maxz = -100;
      for (int i = 0; i < 150; ++i) {
         run(p, walkMove(0, i < 10 ? 0 : 1), 1);
         Point3F pos = p->getPosition(), v = p->getVelocity();
         maxz = std::max(maxz, pos.z);
         if (i % 10 == 0) std::printf("%g: %d pos %g %g %g v %g %g %g |v| %g run %d fall %d act %s\n", deg, i, pos.x, pos.y, pos.z, v.x, v.y, v.z, v.len(),
                     p->isOnRunSurface(), p->isFalling(), p->getActionName());
      }
      std::printf("maxz %g\n", maxz);
      // Both slopes cover the same area, so this one must go before the next is built.
      p->deleteObject();
      Sim::findObject((std::string("G") + std::to_string(int(deg))).c_str())->deleteObject();
   }
}
