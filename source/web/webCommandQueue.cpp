#include "source/web/webCommandQueue.h"

#include "console/console.h"

namespace {

// Once dropping has begun it goes on until the queue is down to this, so that a queue hovering at
// its bound gives one line, not one per frame.
constexpr U32 CaughtUp = WebCommandQueue::Capacity / 2;

// What a merge takes from the newer command: the arguments its handler reads. An input's type
// (argument 1) is what made it mergeable and stays as it is: the web thread reads it unlocked.
void takeArguments(WebCommand& waiting, const WebCommand& newer) {
   const S32 first = waiting.type == WebCommand::Input ? 2 : 1;
   for (S32 i = first; i < WebCommand::ArgCount; ++i)
      waiting.args[i] = newer.args[i];
}

} // namespace

WebCommandQueue::~WebCommandQueue() {
   WebCommand* command = nullptr;
   while (mQueue.popFront(command))
      delete command;
}

WebCommand* WebCommandQueue::Mergeable::*WebCommandQueue::slotFor(const WebCommand& c) {
   switch (c.type) {
   case WebCommand::PlaceView:
      return &Mergeable::place;
   case WebCommand::ShowView:
      return &Mergeable::show;
   case WebCommand::CopyFrame:
      return &Mergeable::copy;
   case WebCommand::Input:
      return c.args[1] == WebCommand::MouseMove ? &Mergeable::move : nullptr;
   default:
      return nullptr;
   }
}

bool WebCommandQueue::mayDrop(const WebCommand& c) {
   // A view must be made and let go whatever happens; the mergeable commands are bounded per view
   // already. The rest is what a person or a script asked of a page that is not listening.
   switch (c.type) {
   case WebCommand::CreateView:
   case WebCommand::DestroyView:
      return false;
   default:
      return slotFor(c) == nullptr;
   }
}

bool WebCommandQueue::push(std::unique_ptr<WebCommand> command) {
   if (!command)
      return false;
   const S32 viewId = command->args[0];
   WebCommand* Mergeable::*slot = slotFor(*command);
   {
      std::lock_guard<std::mutex> lock(mMutex);
      if (slot) {
         auto it = mMergeable.find(viewId);
         if (it != mMergeable.end() && it->second.*slot) {
            takeArguments(*(it->second.*slot), *command);
            mMerged.fetch_add(1, std::memory_order_relaxed);
            return false;
         }
      } else if (command->type == WebCommand::Input) {
         // A click or a key between two moves: the later move must come after it, so it starts a
         // run of its own.
         auto it = mMergeable.find(viewId);
         if (it != mMergeable.end()) {
            it->second.move = nullptr;
            if (it->second.empty())
               mMergeable.erase(it);
         }
      }

      const U32 waiting = mWaiting.load(std::memory_order_acquire);
      if (mDropping && waiting <= CaughtUp)
         mDropping = false;
      if (waiting >= Capacity && mayDrop(*command)) {
         mDropped.fetch_add(1, std::memory_order_relaxed);
         if (!mDropping) {
            mDropping = true;
            Con::warnf("GuiWebCore: the web thread is %u commands behind; page loads, keys and clicks are dropped "
                       "until it catches up.",
                       waiting);
         }
         return false;
      }
      if (slot)
         mMergeable[viewId].*slot = command.get();
      // Counted before it can be popped, so the count never goes below zero.
      mWaiting.fetch_add(1, std::memory_order_acq_rel);
   }
   mQueue.pushBack(command.release());
   return true;
}

std::unique_ptr<WebCommand> WebCommandQueue::pop() {
   WebCommand* raw = nullptr;
   if (!mQueue.popFront(raw))
      return nullptr;
   std::unique_ptr<WebCommand> command(raw);
   mWaiting.fetch_sub(1, std::memory_order_acq_rel);
   if (WebCommand* Mergeable::*slot = slotFor(*command)) {
      // After this nothing merges into it any more; what merged before is in its arguments.
      std::lock_guard<std::mutex> lock(mMutex);
      auto it = mMergeable.find(command->args[0]);
      if (it != mMergeable.end() && it->second.*slot == raw) {
         it->second.*slot = nullptr;
         if (it->second.empty())
            mMergeable.erase(it);
      }
   }
   return command;
}
