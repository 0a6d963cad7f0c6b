/*
 * Builds the fixtures the world tests run on. Height functions become PNGs with a terrain header
 * beside them, and planes become brush text. The fixture joins two connections in loopback, and
 * its server end then ghosts objects to its client end as packets are pumped.
 */
#include "engine/source/worldTestSupport.h"

#include "atlas/atlasTOC.h"
#include "collision/boxSweep.h"
#include "collision/clippedPolyList.h"
#include "interior/interiorResource.h"
#include "scene/sceneContainer.h"
#include "terrain/heightMap.h"
#include "terrain/terrainFile.h"

#include <cmath>
#include <sstream>

void writeHeightPng(const std::string& path, U32 w, U32 h, const std::function<U16(U32, U32)>& height) {
   HeightMap map(w, h);
   for (U32 y = 0; y < h; ++y)
      for (U32 x = 0; x < w; ++x)
         map.set(x, y, height(x, y));
   std::string error;
   // ASSERT_TRUE returns from this function alone, so callers carry on after a failed write.
   ASSERT_TRUE(map.writePng(path, &error)) << error;
}

std::string writeTerrain(const std::string& dir, const std::string& name, const std::string& extra,
                         const std::function<U16(U32, U32)>& height) {
   writeHeightPng(dir + "/" + name + ".png", 256, 256, height);
   std::string path = dir + "/" + name + ".terrain";
   writeFile(path, "terrain 1\nheightMap " + name + ".png\n" + extra);
   return path;
}

std::string brushFace(const Point3F& n, const Point3F& p, const char* material) {
   // The axis must not be near parallel to n, or the cross product would shrink towards zero.
   Point3F axis = std::fabs(n.z) < 0.9f ? Point3F(0, 0, 1) : Point3F(1, 0, 0);
   Point3F u = mNormalized(n.cross(axis)) * 4.0f;
   Point3F v = mNormalized(n).cross(u);
   std::ostringstream s;
   // n, u and v are right-handed, so v goes before u for clockwise order: n = (0,0,1) gives
   // offsets (-4,0,0), then (0,4,0).
   for (const Point3F& q : {p, p + v, p + u})
      s << "( " << q.x << " " << q.y << " " << q.z << " ) ";
   s << material << " 0 0 0 1 1\n";
   return s.str();
}

void WorldTest::SetUp() {
   EngineTest::SetUp();
   mDir = makeTempDir();
   mServer = new NetConnection;
   mClient = new NetConnection;
   ASSERT_TRUE(mServer->registerObject());
   ASSERT_TRUE(mClient->registerObject());
   NetConnection::connectLoopback(mServer, mClient);
   mServer->activateGhosting();
}

void WorldTest::TearDown() {
   // SetUp may have stopped early, so only registered connections are deleted.
   if (mClient && mClient->isProperlyAdded())
      mClient->deleteObject();
   if (mServer && mServer->isProperlyAdded())
      mServer->deleteObject();
   EngineTest::TearDown();
   TerrainFile::purgeCache();
   AtlasTOC::purgeCache();
   InteriorResource::purgeCache();
}

void WorldTest::pump() {
   // A fixed 50 rounds, with no test for packets still waiting.
   for (S32 i = 0; i < 50; ++i)
      NetConnection::processAll();
}

bool sweepThroughWorld(const Box3F& box, const Point3F& move, U32 mask, SweepHit* hit) {
   Box3F space = box;
   // Adding both moved corners covers start and end: x 0..1 moved by 5 gives 0..6.
   space.extend(box.minExtents + move);
   space.extend(box.maxExtents + move);
   ClippedPolyList list(space);
   list.setInterestNormal(move * -1.0f);
   gServerContainer.buildPolyList(space, mask, &list);
   return sweepBox(box, move, list, hit);
}
