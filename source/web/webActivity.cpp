/*
 * Tracks nested steps with a plain depth counter and publishes the outermost one through atomics,
 * its start time doubling as the flag that readers test first.
 */
#include "source/web/webActivity.h"

#include <chrono>

S64 WebActivity::nowMs() {
   return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WebActivity::begin(S32 viewId) {
   if (mDepth++ > 0)
      return;
   mViewId.store(viewId, std::memory_order_relaxed);
   mSerial.fetch_add(1, std::memory_order_relaxed);
   // Published last: a reader that sees the start sees the view and serial of this step.
   mStartMs.store(nowMs(), std::memory_order_release);
}

bool WebActivity::end(Step& out) {
   // With depth 2, the first end leaves 1 and reports nothing, the second reports; an unmatched
   // end leaves the depth at 0.
   if (mDepth <= 0 || --mDepth > 0)
      return false;
   out.startMs = mStartMs.load(std::memory_order_relaxed);
   out.endMs = nowMs();
   out.viewId = mViewId.load(std::memory_order_relaxed);
   out.serial = mSerial.load(std::memory_order_relaxed);
   const S64 fired = mBoundFiredMs.load(std::memory_order_acquire);
   // For a step from 100 to 700, a firing at 650 is kept, while one at 90 belongs to earlier work
   // and gives -1.
   out.scriptBoundFiredMs = fired >= out.startMs && fired <= out.endMs ? fired : -1;
   mStartMs.store(-1, std::memory_order_release);
   return true;
}

bool WebActivity::current(Step& out) const {
   const S64 start = mStartMs.load(std::memory_order_acquire);
   if (start < 0)
      return false;
   out.startMs = start;
   out.viewId = mViewId.load(std::memory_order_relaxed);
   out.serial = mSerial.load(std::memory_order_relaxed);
   return true;
}

void WebActivity::noteScriptBoundFired() {
   mBoundFiredMs.store(nowMs(), std::memory_order_release);
}
