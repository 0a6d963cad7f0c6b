// The road of the web core's commands from the main thread (the one producer) to the web thread
// (the one consumer): a lock-free first-in first-out queue, bounded, that does not grow while the
// web thread is busy. Commands that only state where a view stands or what it should do next merge
// per view while they wait: the newest place, the newest visibility and one frame copy per view,
// and a run of mouse moves becomes its last move. Everything else keeps its place in the order; once
// Capacity commands wait, those that can be lost (loads, keys, clicks) are dropped, and one console
// line says so.
//   main:  if (queue.push(std::move(command))) wake.release();   // one wake per queued command
//   web:   while (auto c = queue.pop()) execute(*c);
#pragma once

#include "platform/threadSafeDeque.h"
#include "platform/types.h"
#include "source/web/guiWebCore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

class WebCommandQueue {
public:
   // Commands waiting beyond this are dropped when they can be (see push).
   static constexpr U32 Capacity = 4096;

   WebCommandQueue() = default;
   ~WebCommandQueue();
   WebCommandQueue(const WebCommandQueue&) = delete;
   WebCommandQueue& operator=(const WebCommandQueue&) = delete;

   // Main thread. True when the command now waits in the queue as a command of its own (its
   // consumer gets one more command to pop); false when it merged into one that waits or was
   // dropped. Views' creation and destruction are never dropped.
   bool push(std::unique_ptr<WebCommand> command);
   // Web thread (or either thread once the other is gone): the next command, carrying the newest
   // values of everything merged into it; nullptr when nothing waits.
   std::unique_ptr<WebCommand> pop();

   // Diagnostics, any thread.
   U32 getWaitingCount() const { return mWaiting.load(std::memory_order_acquire); }
   U64 getMergedCount() const { return mMerged.load(std::memory_order_relaxed); }
   U64 getDroppedCount() const { return mDropped.load(std::memory_order_relaxed); }

private:
   // The commands of one view that later ones may still merge into (null: none waits).
   struct Mergeable {
      WebCommand* place = nullptr;
      WebCommand* show = nullptr;
      WebCommand* copy = nullptr;
      WebCommand* move = nullptr;   // the last input command of the view, while it is a move
      bool empty() const { return !place && !show && !copy && !move; }
   };
   // The slot a command merges through, or null for a command that never merges.
   static WebCommand* Mergeable::*slotFor(const WebCommand& command);
   static bool mayDrop(const WebCommand& command);

   ThreadSafeDeque<WebCommand*> mQueue;
   // Guards mMergeable and the arguments of the commands it points at: the main thread writes
   // newer values into a waiting command only while it is listed, and the web thread unlists it
   // before it reads them.
   std::mutex mMutex;
   std::unordered_map<S32, Mergeable> mMergeable;
   std::atomic<U32> mWaiting{0};
   std::atomic<U64> mMerged{0};
   std::atomic<U64> mDropped{0};
   bool mDropping = false;   // main thread: dropping was reported and the queue has not caught up since
};
