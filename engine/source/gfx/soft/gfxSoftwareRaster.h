// The software device's 3D rasteriser (internal to gfx). A pass runs in three steps: the draws
// are split among the worker threads, which transform and light their vertices and clip their
// triangles (in draw order within each share); the triangles are filed by the bands of rows
// they touch; then each band is filled by one thread at a time, triangles in draw order, so the
// picture does not depend on how many threads ran. Pixel centres and the top-left fill rule on
// a grid of 1/256 pixel decide which pixels a triangle covers, as GL rasterisers do.
#pragma once

#include "gfx/gfx3D.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class GFXSoftwareRaster {
public:
   GFXSoftwareRaster();
   ~GFXSoftwareRaster();
   GFXSoftwareRaster(const GFXSoftwareRaster&) = delete;
   GFXSoftwareRaster& operator=(const GFXSoftwareRaster&) = delete;

   // Draws `pass` into `target` (w x h, 0x00RRGGBB) inside `clip` and the pass's viewport.
   void render(const GFXRenderPass& pass, U32* target, S32 w, S32 h, const RectI& clip);

   U32 getThreadCount() const { return static_cast<U32>(mThreads.size()) + 1; }

   // A vertex after projection: screen position (pixels, y down), depth 0..1, and the
   // attributes divided by w for perspective-correct interpolation.
   struct ScreenVert {
      F32 x, y, z, invW;
      F32 attr[5];   // u, v, r, g, b, each over w
   };
   struct Triangle {
      ScreenVert v[3];
      const GFXTextureObject* texture;   // nullptr: white
      S32 minY, maxY;                    // rows it may cover
   };

private:
   // Runs job(i) for i in 0..count-1 on the workers and this thread; returns when all are done.
   void runParallel(U32 count, const std::function<void(U32)>& job);
   void workerLoop();

   std::vector<std::thread> mThreads;
   std::mutex mMutex;
   std::condition_variable mWake, mDone;
   const std::function<void(U32)>* mJob = nullptr;
   U32 mJobCount = 0, mNextJob = 0, mJobsDone = 0;
   U64 mRound = 0;
   bool mStop = false;

   std::vector<F32> mDepth;                          // per target pixel
   std::vector<std::vector<Triangle>> mShareTris;   // per share of the draws
   std::vector<std::vector<const Triangle*>> mBands;
};
