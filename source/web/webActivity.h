// What the web thread is busy with, step by step, readable from any thread. A step is one thing
// the thread does on behalf of one view (a command, the script query, a render) or one event that
// Qt delivers while it pumps (a network reply of a page, a timer shared by all pages). Steps nest;
// only the outermost counts. The main thread reads the step under way to see that the web thread is
// busy (and for how long); the web thread learns of every long step when it ends.
//   web:  activity.begin(viewId); ...; WebActivity::Step s; if (activity.end(s) && s.lengthMs() > 500) ...
//   main: WebActivity::Step s; if (activity.current(s) && WebActivity::nowMs() - s.startMs > 50) ...
#pragma once

#include "platform/types.h"

#include <atomic>

class WebActivity {
public:
   struct Step {
      U32 serial = 0;                // which step (one more for every outermost step)
      S32 viewId = -1;               // -1: not one view's
      S64 startMs = 0;
      S64 endMs = 0;                 // end() only
      S64 scriptBoundFiredMs = -1;   // end() only: when the script engine's time limit last fired
                                     // during it (-1: it did not)
      S64 lengthMs() const { return endMs - startMs; }
   };

   // Milliseconds of a monotonic clock (the real one: steps are real time, whatever the game's
   // clock does).
   static S64 nowMs();

   // Web thread only.
   void begin(S32 viewId);
   // True when this ended an outermost step, which `out` then describes.
   bool end(Step& out);
   bool isOutermost() const { return mDepth == 0; }

   // Any thread: the outermost step under way; false while the web thread is between steps.
   bool current(Step& out) const;
   // Any thread: the script engine's time limit fired now (it stops the script that runs, if any).
   void noteScriptBoundFired();

private:
   S32 mDepth = 0;                          // web thread only
   std::atomic<S64> mStartMs{-1};           // -1: between steps
   std::atomic<S32> mViewId{-1};
   std::atomic<U32> mSerial{0};
   std::atomic<S64> mBoundFiredMs{-1};
};
