// Helpers for the world's tests (terrain, Atlas, interiors): height map and file fixtures, and a
// fixture with a loopback connection that ghosts server objects to a client.
#pragma once

#include "math/mBox.h"
#include "math/mPlane.h"
#include "sim/netConnection.h"
#include "support/engineTestSupport.h"

#include <functional>
#include <string>

// A 16-bit grayscale PNG of `w` x `h` samples, sample (x, y) = height(x, y).
void writeHeightPng(const std::string& path, U32 w, U32 h, const std::function<U16(U32, U32)>& height);
// A terrain header "<dir>/<name>.terrain" beside "<name>.png" made from `height`, with
// `extra` statements after "heightMap" (e.g. "squareSize 8\nheightScale 0.01\n").
std::string writeTerrain(const std::string& dir, const std::string& name, const std::string& extra,
                         const std::function<U16(U32, U32)>& height);

// One face of a brush (interiorResource.h): the plane through `p` facing `n`, as three points
// clockwise seen from outside, then the material and texture numbers.
std::string brushFace(const Point3F& n, const Point3F& p, const char* material = "stone");

struct SweepHit;
// What a moving object does each tick: the polygons of the server's objects of `mask` in the
// space `box` sweeps moving by `move` (those facing against the move), then the sweep through them.
bool sweepThroughWorld(const Box3F& box, const Point3F& move, U32 mask, SweepHit* hit);

class WorldTest : public EngineTest {
protected:
   void SetUp() override;
   void TearDown() override;
   // Sends packets both ways until nothing is left to send.
   void pump();
   // The client's ghost of a server object, or nullptr.
   template <class T> T* ghostOf(T* obj) const { return dynamic_cast<T*>(obj->getClientObject(mServer)); }

   std::string mDir;
   NetConnection* mServer = nullptr;
   NetConnection* mClient = nullptr;
};
