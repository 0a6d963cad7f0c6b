// The in-process window system. Locks: one system mutex over the window table, z-order and
// geometry; one mutex per thread queue over its messages (and the "destroyed" mark of the
// queue's windows, so no send can slip in after a window's pending sends were released); one
// mutex per framebuffer. No code path holds two of them at once, and no window procedure runs
// under any of them, so procedures may call back into the system freely.
#include "windowManager/windowSystem.h"

#include "console/console.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace WindowSystem {

namespace {

struct ThreadQueue;

// A message sent from one thread to a window of another; the sender waits for `done`.
struct SentMessage {
   // Carries the window's handle, not its record, so the receiver looks the window up again when
   // it handles the message and gets 0 if the window has gone meanwhile.
   WindowMessage msg;
   // Shared, so the receiver can still lock and signal this queue after the sender has timed out
   // or its thread has ended.
   std::shared_ptr<ThreadQueue> sender;
   bool done = false;       // guarded by sender->mutex
   intptr_t result = 0;     // guarded by sender->mutex
};

struct PostedMessage {
   WindowMessage msg;
   // Taken from nextSequence in the same critical section that appends the message, so the values
   // rise along the deque and pumpMessages can tell old messages from new by the front one.
   U64 sequence;
};

// Held jointly by its thread's QueueHolder, by the records of that thread's windows and by the
// sends the thread has under way, so it can outlive the thread. Other threads push and notify;
// just the thread itself waits on `cond`, in sendAcross and waitForMessages.
struct ThreadQueue {
   std::mutex mutex;
   std::condition_variable cond;     // a message arrived, or one of our sends completed
   std::deque<std::shared_ptr<SentMessage>> sent;
   std::deque<PostedMessage> posted;
   U64 nextSequence = 0;
   // Goes from false to true once and stays there. A thread that carries on after closing its
   // queue gets a new one from currentQueue, while its older windows keep pointing at the closed
   // one.
   bool closed = false;
};

struct WindowRecord {
   // Fixed at creation.
   WindowHandle handle = 0;
   std::string className;
   std::thread::id owner;
   // The queue the owner had at creation. It is not swapped when the thread later opens another,
   // which is how windows made before closeThreadQueue stay closed to sends and posts.
   std::shared_ptr<ThreadQueue> queue;

   // Guarded by the system mutex.
   std::string title;
   U32 style = 0;
   U32 exStyle = 0;
   WindowHandle parent = 0;
   std::vector<WindowHandle> children;   // bottom to top
   S32 x = 0, y = 0, width = 0, height = 0;
   WindowProc proc = nullptr;
   void* userData = nullptr;
   // Set by destroyWindow while the record is still in the table. It turns a repeated
   // destroyWindow, for example from the WM_DESTROY handler, into a plain false, and hides the
   // window from findWindow.
   bool destroying = false;

   // Guarded by queue->mutex.
   bool closedForMessages = false;

   // Guarded by fbMutex.
   std::mutex fbMutex;
   // Holds exactly fbWidth * fbHeight pixels, rows packed without padding. The size is kept apart
   // from width and height because moveWindow updates those first, under the other mutex, so the
   // two can differ for a moment.
   std::vector<U32> pixels;
   S32 fbWidth = 0, fbHeight = 0;
};
typedef std::shared_ptr<WindowRecord> RecordPtr;

struct System {
   std::mutex mutex;
   std::unordered_map<WindowHandle, RecordPtr> windows;
   // A window with a parent stands in that parent's `children` instead; setParent moves the handle
   // from one list to the other.
   std::vector<WindowHandle> zOrder;   // top-level windows, bottom to top
   // A top-level window or 0: setForegroundWindow stores what topLevelOfLocked found, and hiding
   // the window with showWindow, destroying it or giving it a parent resets this to 0.
   WindowHandle foreground = 0;
   // Counts up from 1, which leaves 0 free to mean "no window" and makes handle order creation
   // order; destroyThreadWindows sorts by it.
   WindowHandle nextHandle = 1;
   S32 displayWidth = 1024;
   S32 displayHeight = 768;
};

// Never destroyed: threads may still look up windows while the process exits.
System& sys() {
   // The initialization of a function-local static is thread-safe, so the first callers may race
   // here without a lock.
   static System* s = new System;
   return *s;
}

// Hands the result to the waiting sender. `done` changes under the mutex the sender tests it with,
// so the wake-up cannot fall between its test and its sleep. The caller must hold no queue mutex,
// because this takes the sender's. If the sender has already timed out, the values are written to
// a message nobody reads.
void completeSend(SentMessage& m, intptr_t result) {
   std::lock_guard<std::mutex> lock(m.sender->mutex);
   m.done = true;
   m.result = result;
   m.sender->cond.notify_all();
}

// Closes a queue for good: every waiting sender is released with 0.
void closeQueue(ThreadQueue& q) {
   std::deque<std::shared_ptr<SentMessage>> pending;
   {
      std::lock_guard<std::mutex> lock(q.mutex);
      // Set in the same critical section that takes the pending sends: a send either got in
      // earlier and is in `pending`, or finds the queue closed and is refused. None can be left
      // behind waiting.
      q.closed = true;
      pending.swap(q.sent);
      q.posted.clear();
   }
   // Done after q.mutex is released, since completeSend locks the sender's queue and two queue
   // mutexes must not be held together.
   for (auto& m : pending)
      completeSend(*m, 0);
}

// A thread's queue is made on first use and closed when the thread ends, so a send to a window
// of a finished thread returns instead of waiting forever.
struct QueueHolder {
   std::shared_ptr<ThreadQueue> queue;
   ~QueueHolder() {
      if (queue)
         closeQueue(*queue);
   }
};
thread_local QueueHolder tQueue;

// Needs no lock: the holder is thread-local, so no other thread sees the pointer being set.
// Callers keep the returned shared pointer, which keeps the queue alive even if a handler calls
// closeThreadQueue while they run.
std::shared_ptr<ThreadQueue> currentQueue() {
   if (!tQueue.queue)
      tQueue.queue = std::make_shared<ThreadQueue>();
   return tQueue.queue;
}

// The caller must hold the system mutex, as for the other functions named "Locked". The shared
// pointer it returns keeps the record's memory valid after the window is erased from the table, so
// holding a record does not prove that the window still exists.
RecordPtr findRecordLocked(WindowHandle h) {
   if (!h)
      return nullptr;
   auto& s = sys();
   auto it = s.windows.find(h);
   return it == s.windows.end() ? nullptr : it->second;
}

RecordPtr findRecord(WindowHandle h) {
   if (!h)
      return nullptr;
   std::lock_guard<std::mutex> lock(sys().mutex);
   return findRecordLocked(h);
}

// Compares thread ids and not queues, so a thread still owns its windows, and calls them directly,
// after it has closed its queue.
bool isOwner(const WindowRecord& r) {
   return r.owner == std::this_thread::get_id();
}

// Runs the procedure on the calling thread; 0 for a window that is gone.
intptr_t callProc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   WindowProc proc;
   {
      std::lock_guard<std::mutex> lock(sys().mutex);
      RecordPtr r = findRecordLocked(h);
      if (!r)
         return 0;
      // The pointer is copied here and called after the mutex is released. A procedure replaced
      // through setWindowLong thus takes effect from the next message, and the procedure may
      // itself lock the system, which std::mutex would not allow on a thread already holding it.
      proc = r->proc ? r->proc : &defWindowProc;
   }
   return proc(h, msg, wParam, lParam);
}

// Completes the send even when the window is gone, because callProc then gives 0; a message taken
// off a queue must reach this point or its sender would keep waiting.
void handleSent(SentMessage& m) {
   completeSend(m, callProc(m.msg.window, m.msg.message, m.msg.wParam, m.msg.lParam));
}

// Handles the sent messages waiting now (not ones that arrive meanwhile); returns how many.
U32 drainSent(ThreadQueue& q) {
   std::deque<std::shared_ptr<SentMessage>> batch;
   {
      std::lock_guard<std::mutex> lock(q.mutex);
      // Swapping the deque out lets the procedures run without the queue mutex and bounds the
      // work: what arrives during the batch goes into the now empty `sent`. Messages in the batch
      // are out of reach for closeQueue and for a sender that times out, so they are still
      // handled.
      batch.swap(q.sent);
   }
   for (auto& m : batch)
      handleSent(*m);
   return static_cast<U32>(batch.size());
}

bool postToRecord(WindowRecord& r, const WindowMessage& msg) {
   ThreadQueue& q = *r.queue;
   {
      std::lock_guard<std::mutex> lock(q.mutex);
      // Both marks are read under the mutex that guards them, together with the push. A caller may
      // have found the record just before the window was destroyed, and this test is what then
      // refuses the message.
      if (q.closed || r.closedForMessages)
         return false;
      q.posted.push_back({msg, q.nextSequence++});
   }
   q.cond.notify_all();
   return true;
}

// A notification from the system itself: run at once on the owner thread, else queued, so a
// device thread raising the window never waits for the main loop.
void notifyWindow(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   RecordPtr r = findRecord(h);
   if (!r)
      return;
   if (isOwner(*r))
      callProc(h, msg, wParam, lParam);
   else
      postToRecord(*r, {h, msg, wParam, lParam});
}

// Climbs the parent links to the window without a parent. A parent missing from the table ends the
// climb at the last window found; an unknown handle gives 0.
WindowHandle topLevelOfLocked(WindowHandle h) {
   RecordPtr r = findRecordLocked(h);
   while (r && r->parent) {
      RecordPtr p = findRecordLocked(r->parent);
      if (!p)
         break;
      r = p;
   }
   return r ? r->handle : 0;
}

// Works on top-level windows; a handle that is not in the z-order, such as a child's, changes
// nothing.
void raiseLocked(WindowHandle h) {
   auto& z = sys().zOrder;
   auto it = std::find(z.begin(), z.end(), h);
   if (it != z.end()) {
      z.erase(it);
      z.push_back(h);
   }
}

// Strict: a window is not its own descendant, so setParent and peekMessage treat that case
// separately. The walk ends because setParent refuses links that would form a cycle.
bool isDescendantLocked(WindowHandle h, WindowHandle ancestor) {
   RecordPtr r = findRecordLocked(h);
   while (r && r->parent) {
      if (r->parent == ancestor)
         return true;
      r = findRecordLocked(r->parent);
   }
   return false;
}

void copyText(const std::string& text, char* buffer, S32 size, S32& copied) {
   copied = 0;
   if (!buffer || size <= 0)
      return;
   // One byte is kept for the terminator: "Quillmark" (9 bytes) into a buffer of 5 copies "Quil",
   // sets buffer[4] to 0 and reports 4. With size 1 just the terminator is written.
   copied = static_cast<S32>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
   std::memcpy(buffer, text.data(), static_cast<size_t>(copied));
   buffer[copied] = '\0';
}

void resizeFramebuffer(WindowRecord& r, S32 w, S32 h) {
   std::lock_guard<std::mutex> lock(r.fbMutex);
   if (w == r.fbWidth && h == r.fbHeight)
      return;
   // The new buffer starts black and receives the common top-left part. Going from 4 x 3 to 2 x 5
   // gives cw = 2 and ch = 3, so three rows of 2 pixels (8 bytes) are copied and rows 3 and 4 stay
   // black. Rows are copied one by one because the row length differs between the buffers.
   std::vector<U32> next(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
   S32 cw = std::min(w, r.fbWidth), ch = std::min(h, r.fbHeight);
   // With no overlap one side may be empty, and an empty buffer has no first pixel to point at.
   if (cw <= 0)
      ch = 0;
   for (S32 row = 0; row < ch; ++row)
      std::memcpy(&next[static_cast<size_t>(row) * w], &r.pixels[static_cast<size_t>(row) * r.fbWidth],
                  static_cast<size_t>(cw) * 4);
   r.pixels.swap(next);
   r.fbWidth = w;
   r.fbHeight = h;
}

// ---- composition ----

struct Clip {
   // Half-open: right and bottom are the first column and row outside. Rectangles that do not meet
   // intersect to one with right <= left or bottom <= top, which empty() recognizes.
   S32 left, top, right, bottom;
   bool empty() const { return right <= left || bottom <= top; }
   Clip intersect(const Clip& o) const {
      return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
   }
};

struct DrawItem {
   // The shared pointer lets blitItems read the pixels after the system mutex is released, even if
   // the window is destroyed in between.
   RecordPtr record;
   S32 originX, originY;   // where the framebuffer's (0, 0) lands in the target
   Clip clip;              // in target coordinates
};

// Appends `r` and its visible children, children over their parent and clipped to it.
void collectLocked(const RecordPtr& r, S32 originX, S32 originY, const Clip& parentClip, std::vector<DrawItem>& out) {
   // For a parent at (100, 50) of 200 x 100 with a child at (150, 80) of 100 x 100, the child's
   // origin is (250, 130) and its own rectangle ends at (350, 230). The parent's ends at (300,
   // 150), so the child's clip is (250, 130) to (300, 150), a piece of 50 x 20.
   Clip own{originX, originY, originX + r->width, originY + r->height};
   Clip clip = own.intersect(parentClip);
   // Children are clipped to this same rectangle, so with nothing left here none of them could
   // show and the whole subtree is skipped.
   if (clip.empty())
      return;
   // The order of `out` is the painting order. The parent goes in before its children, and
   // children go bottom to top, so later items overwrite earlier ones.
   out.push_back({r, originX, originY, clip});
   for (WindowHandle c : r->children) {
      RecordPtr child = findRecordLocked(c);
      if (child && (child->style & WS_VISIBLE))
         collectLocked(child, originX + child->x, originY + child->y, clip, out);
   }
}

// Expects no mutex held, as it locks each framebuffer in turn. Each window's pixels are therefore
// consistent in themselves, while the picture as a whole may mix moments if other threads draw
// meanwhile.
void blitItems(const std::vector<DrawItem>& items, U32* dst, S32 pitch) {
   for (const auto& item : items) {
      WindowRecord& r = *item.record;
      std::lock_guard<std::mutex> lock(r.fbMutex);
      // The framebuffer may have been resized since the snapshot; never read past it.
      Clip src{item.originX, item.originY, item.originX + r.fbWidth, item.originY + r.fbHeight};
      Clip c = item.clip.intersect(src);
      if (c.empty())
         continue;
      for (S32 y = c.top; y < c.bottom; ++y) {
         // The clip is in target coordinates, so the origin is subtracted to index the
         // framebuffer. With originX = -20 and c.left = 0 the copy starts at source column 20,
         // which is how a window hanging over the left edge is cut.
         const U32* from = &r.pixels[static_cast<size_t>(y - item.originY) * r.fbWidth + (c.left - item.originX)];
         // `pitch` counts bytes, so the row is found through a byte pointer before the column is
         // added in pixels.
         U32* to = reinterpret_cast<U32*>(reinterpret_cast<U8*>(dst) + static_cast<size_t>(y) * pitch) + c.left;
         std::memcpy(to, from, static_cast<size_t>(c.right - c.left) * 4);
      }
   }
}

// Clears width * 4 bytes per row and leaves any padding up to `pitch` untouched.
void clearTarget(U32* dst, S32 pitch, S32 width, S32 height) {
   for (S32 y = 0; y < height; ++y)
      std::memset(reinterpret_cast<U8*>(dst) + static_cast<size_t>(y) * pitch, 0, static_cast<size_t>(width) * 4);
}

} // namespace

// ---- windows ----------------------------------------------------------------------------------

WindowHandle createWindow(const char* className, const char* title, U32 style, S32 x, S32 y, S32 width, S32 height,
                          WindowHandle parent, WindowProc proc, void* userData) {
   return createWindowEx(0, className, title, style, x, y, width, height, parent, proc, userData);
}

WindowHandle createWindowEx(U32 exStyle, const char* className, const char* title, U32 style, S32 x, S32 y,
                            S32 width, S32 height, WindowHandle parent, WindowProc proc, void* userData) {
   if (width < 0 || height < 0) {
      Con::errorf("WindowSystem::createWindow - bad size %d x %d", width, height);
      return 0;
   }
   if ((style & WS_CHILD) && !parent) {
      Con::errorf("WindowSystem::createWindow - a child window needs a parent");
      return 0;
   }
   auto r = std::make_shared<WindowRecord>();
   r->className = className ? className : "";
   r->title = title ? title : "";
   // Holding the bit back lets the WM_CREATE handler run on a window that is not yet shown, and
   // leaves activation to showWindow.
   r->style = style & ~WS_VISIBLE;   // shown below, after WM_CREATE
   r->exStyle = exStyle;
   r->x = x;
   r->y = y;
   r->width = width;
   r->height = height;
   r->proc = proc;
   r->userData = userData;
   r->owner = std::this_thread::get_id();
   r->queue = currentQueue();
   r->fbWidth = width;
   r->fbHeight = height;
   // The record is filled in before it enters the table, while no other thread can reach it, so
   // none of these writes need a lock.
   r->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
   WindowHandle h = 0;
   {
      auto& s = sys();
      std::lock_guard<std::mutex> lock(s.mutex);
      RecordPtr p = findRecordLocked(parent);
      // The parent is looked up in the same critical section that links the child, so it cannot be
      // removed between the check and the link. A given parent that is not found leaves h at 0.
      if (!parent || p) {
         h = s.nextHandle++;
         r->handle = h;
         r->parent = parent;
         s.windows.emplace(h, r);
         if (p)
            p->children.push_back(h);
         else
            s.zOrder.push_back(h);
      }
   }
   if (!h) {
      Con::errorf("WindowSystem::createWindow - the parent %u is not a window", parent);
      return 0;
   }
   // The window is already in the table here, so the handler can use its handle, and other threads
   // can find it too. On -1 destroyWindow takes it out again, which sends WM_DESTROY as well.
   if (callProc(h, WM_CREATE, 0, 0) == -1) {
      Con::errorf("WindowSystem::createWindow - the window \"%s\" refused to be created", r->title.c_str());
      destroyWindow(h);
      return 0;
   }
   if (style & WS_VISIBLE)
      showWindow(h, SW_SHOW);
   return h;
}

bool destroyWindow(WindowHandle h) {
   RecordPtr r = findRecord(h);
   if (!r)
      return false;
   if (!isOwner(*r)) {
      // A thread that pumps no more cannot destroy its windows; anyone may then clean them up.
      bool ownerGone;
      {
         std::lock_guard<std::mutex> lock(r->queue->mutex);
         ownerGone = r->queue->closed;
      }
      if (!ownerGone) {
         Con::errorf("WindowSystem::destroyWindow - window %u belongs to another thread", h);
         return false;
      }
   }
   {
      std::lock_guard<std::mutex> lock(sys().mutex);
      if (r->destroying)
         return false;
      // Tested and set under one lock, so of several callers just one goes on to send WM_DESTROY.
      // The window stays in the table for now, so its handler can still query it and its children.
      r->destroying = true;
   }
   callProc(h, WM_DESTROY, 0, 0);

   std::vector<WindowHandle> kids;
   {
      std::lock_guard<std::mutex> lock(sys().mutex);
      // A copy, because destroying or reparenting a child edits r->children. Each handle is looked
      // up again below, as an earlier child's handlers may have removed it.
      kids = r->children;
   }
   for (WindowHandle k : kids) {
      RecordPtr kr = findRecord(k);
      if (!kr)
         continue;
      if (kr->owner == r->owner)
         destroyWindow(k);
      else
         setParent(k, 0);   // another thread's child outlives us as a top-level window
   }

   {
      auto& s = sys();
      std::lock_guard<std::mutex> lock(s.mutex);
      // From here on lookups by handle fail. Removing the window from its parent, the z-order and
      // the foreground in the same critical section keeps those lists from naming a window that is
      // gone.
      s.windows.erase(h);
      if (RecordPtr p = findRecordLocked(r->parent)) {
         auto& c = p->children;
         c.erase(std::remove(c.begin(), c.end(), h), c.end());
      }
      s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), h), s.zOrder.end());
      if (s.foreground == h)
         s.foreground = 0;
   }

   // Release every sender still waiting on this window, and drop what was posted to it.
   std::deque<std::shared_ptr<SentMessage>> released;
   {
      ThreadQueue& q = *r->queue;
      std::lock_guard<std::mutex> lock(q.mutex);
      // Stops threads that fetched the record before it left the table. The flag is set under the
      // mutex that sendAcross and postToRecord push with, so a message is either already in the
      // queue and removed below, or refused.
      r->closedForMessages = true;
      for (auto it = q.sent.begin(); it != q.sent.end();) {
         if ((*it)->msg.window == h) {
            // The queue serves all windows of the thread, so just the messages for this one are
            // taken. They are completed after the mutex is released, because completeSend locks
            // the senders' queues.
            released.push_back(*it);
            it = q.sent.erase(it);
         } else {
            ++it;
         }
      }
      q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                    [h](const PostedMessage& p) { return p.msg.window == h; }),
                     q.posted.end());
   }
   for (auto& m : released)
      completeSend(*m, 0);
   return true;
}

bool isWindow(WindowHandle h) {
   return findRecord(h) != nullptr;
}

std::thread::id getWindowThread(WindowHandle h) {
   RecordPtr r = findRecord(h);
   return r ? r->owner : std::thread::id();
}

WindowHandle findWindow(const char* className, const char* title) {
   auto& s = sys();
   std::lock_guard<std::mutex> lock(s.mutex);
   for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
      RecordPtr r = findRecordLocked(*it);
      if (!r || r->destroying)
         continue;
      if (title && r->title != title)
         continue;
      if (className && r->className != className)
         continue;
      return r->handle;
   }
   return 0;
}

void enumWindows(const std::function<bool(WindowHandle)>& callback) {
   if (!callback)
      return;
   std::vector<WindowHandle> list;
   {
      std::lock_guard<std::mutex> lock(sys().mutex);
      list.assign(sys().zOrder.rbegin(), sys().zOrder.rend());
   }
   // The snapshot can go stale while callbacks run without the mutex, so each handle is checked
   // again before it is passed on.
   for (WindowHandle h : list) {
      if (isWindow(h) && !callback(h))
         break;
   }
}

// ---- text and class ----

bool setWindowText(WindowHandle h, const char* text) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return false;
   r->title = text ? text : "";
   return true;
}

std::string getWindowText(WindowHandle h) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   return r ? r->title : std::string();
}

S32 getWindowText(WindowHandle h, char* buffer, S32 size) {
   S32 copied;
   copyText(getWindowText(h), buffer, size, copied);
   return copied;
}

std::string getClassName(WindowHandle h) {
   RecordPtr r = findRecord(h);
   return r ? r->className : std::string();
}

S32 getClassName(WindowHandle h, char* buffer, S32 size) {
   S32 copied;
   copyText(getClassName(h), buffer, size, copied);
   return copied;
}

// ---- visibility, activation, z-order ----

bool showWindow(WindowHandle h, S32 cmd) {
   bool wasVisible;
   bool activate = false;
   {
      auto& s = sys();
      std::lock_guard<std::mutex> lock(s.mutex);
      RecordPtr r = findRecordLocked(h);
      if (!r)
         return false;
      // Looks at the window's own bit alone; isWindowVisible also asks for the parents.
      wasVisible = (r->style & WS_VISIBLE) != 0;
      if (cmd == SW_HIDE) {
         r->style &= ~WS_VISIBLE;
         if (s.foreground == h)
            s.foreground = 0;
      } else {
         r->style |= WS_VISIBLE;
         // Showing a top-level window activates it; a child just appears inside its parent.
         activate = !r->parent && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
      }
   }
   // Called after the block ends, since setForegroundWindow takes the system mutex itself.
   if (activate)
      setForegroundWindow(h);
   return wasVisible;
}

bool isWindowVisible(WindowHandle h) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return false;
   while (r) {
      if (!(r->style & WS_VISIBLE))
         return false;
      r = r->parent ? findRecordLocked(r->parent) : nullptr;
   }
   return true;
}

// Accepts a child too and acts on its top-level window. If that one is already foreground it is
// raised again without focus messages. Otherwise each message carries the other window in wParam:
// the old one learns who takes over, the new one who had the focus (0 for nobody).
bool setForegroundWindow(WindowHandle h) {
   WindowHandle old, top;
   {
      auto& s = sys();
      std::lock_guard<std::mutex> lock(s.mutex);
      top = topLevelOfLocked(h);
      if (!top)
         return false;
      raiseLocked(top);
      old = s.foreground;
      s.foreground = top;
   }
   if (old != top) {
      if (old)
         notifyWindow(old, WM_KILLFOCUS, top, 0);
      notifyWindow(top, WM_SETFOCUS, old, 0);
   }
   return true;
}

WindowHandle getForegroundWindow() {
   std::lock_guard<std::mutex> lock(sys().mutex);
   return sys().foreground;
}

// ---- geometry ----

bool moveWindow(WindowHandle h, S32 x, S32 y, S32 width, S32 height) {
   if (width < 0 || height < 0) {
      Con::errorf("WindowSystem::moveWindow - bad size %d x %d", width, height);
      return false;
   }
   RecordPtr r;
   bool moved, sized;
   {
      std::lock_guard<std::mutex> lock(sys().mutex);
      r = findRecordLocked(h);
      if (!r)
         return false;
      moved = r->x != x || r->y != y;
      sized = r->width != width || r->height != height;
      r->x = x;
      r->y = y;
      r->width = width;
      r->height = height;
   }
   // Runs on the record kept from the block above, after the system mutex is released, because it
   // takes the framebuffer mutex and waits for any FramebufferLock on this window. Notifications
   // follow it, so a WM_SIZE handler can already lock the resized pixels.
   resizeFramebuffer(*r, width, height);
   if (moved)
      notifyWindow(h, WM_MOVE, 0, MAKELPARAM(x, y));
   if (sized)
      notifyWindow(h, WM_SIZE, 0, MAKELPARAM(width, height));
   return true;
}

bool getClientRect(WindowHandle h, WindowRect& out) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return false;
   out = {0, 0, r->width, r->height};
   return true;
}

bool getWindowRect(WindowHandle h, WindowRect& out) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return false;
   // Adds up the offsets of the parents: a child at (10, 20) of 30 x 40 inside a top-level window
   // at (100, 50) gives (110, 70, 140, 110).
   S32 x = r->x, y = r->y;
   for (RecordPtr p = findRecordLocked(r->parent); p; p = findRecordLocked(p->parent)) {
      x += p->x;
      y += p->y;
   }
   out = {x, y, x + r->width, y + r->height};
   return true;
}

// ---- parents ----

WindowHandle setParent(WindowHandle h, WindowHandle newParent) {
   auto& s = sys();
   std::lock_guard<std::mutex> lock(s.mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return 0;
   RecordPtr np;
   if (newParent) {
      np = findRecordLocked(newParent);
      // Taking a descendant as parent would close a loop in the parent links, and the walks in
      // isDescendantLocked, topLevelOfLocked and getWindowRect would not end.
      if (!np || newParent == h || isDescendantLocked(newParent, h)) {
         Con::errorf("WindowSystem::setParent - %u cannot become the parent of %u", newParent, h);
         return 0;
      }
   }
   // The handle leaves its old list before it joins the new one, so it stands in one place at a
   // time. Naming the current parent again therefore just moves the window to the top of its
   // siblings. A return of 0 can also mean success for a window that was top-level.
   WindowHandle old = r->parent;
   if (RecordPtr op = findRecordLocked(old)) {
      auto& c = op->children;
      c.erase(std::remove(c.begin(), c.end(), h), c.end());
   } else {
      s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), h), s.zOrder.end());
   }
   r->parent = newParent;
   if (np) {
      np->children.push_back(h);
      // Foreground is kept for top-level windows, and this one has just become a child.
      if (s.foreground == h)
         s.foreground = 0;
   } else {
      s.zOrder.push_back(h);
   }
   return old;
}

WindowHandle getParent(WindowHandle h) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   return r ? r->parent : 0;
}

// ---- window data ----

intptr_t getWindowLong(WindowHandle h, S32 index) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return 0;
   switch (index) {
   case GWL_STYLE: return static_cast<intptr_t>(r->style);
   case GWL_EXSTYLE: return static_cast<intptr_t>(r->exStyle);
   case GWLP_USERDATA: return reinterpret_cast<intptr_t>(r->userData);
   case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(r->proc);
   default: return 0;
   }
}

// Swaps the value under the system mutex and returns the old one; an index not listed changes
// nothing and gives 0.
intptr_t setWindowLong(WindowHandle h, S32 index, intptr_t value) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   RecordPtr r = findRecordLocked(h);
   if (!r)
      return 0;
   intptr_t old = 0;
   switch (index) {
   case GWL_STYLE:
      old = static_cast<intptr_t>(r->style);
      // Replaces the whole word, so a caller that wants to change one bit must start from the
      // value getWindowLong returns.
      r->style = static_cast<U32>(value);
      break;
   case GWL_EXSTYLE:
      old = static_cast<intptr_t>(r->exStyle);
      r->exStyle = static_cast<U32>(value);
      break;
   case GWLP_USERDATA:
      old = reinterpret_cast<intptr_t>(r->userData);
      r->userData = reinterpret_cast<void*>(value);
      break;
   case GWLP_WNDPROC:
      old = reinterpret_cast<intptr_t>(r->proc);
      // A value of 0 makes callProc fall back to defWindowProc. The returned old value can
      // likewise be 0, if the window was created without a procedure.
      r->proc = reinterpret_cast<WindowProc>(value);
      break;
   default:
      break;
   }
   return old;
}

void* getUserData(WindowHandle h) {
   return reinterpret_cast<void*>(getWindowLong(h, GWLP_USERDATA));
}

// ---- framebuffer ----

FramebufferLock::FramebufferLock(WindowHandle h) {
   RecordPtr r = findRecord(h);
   if (!r)
      return;
   // Waits while another thread holds the pixels. The record is kept in mState, so if the window
   // is destroyed meanwhile the mutex and pixels remain valid until release().
   r->fbMutex.lock();
   mMutex = &r->fbMutex;
   // A window with zero width or height gives a valid lock with null pixels, which fill() checks
   // for.
   mPixels = r->pixels.empty() ? nullptr : r->pixels.data();
   mWidth = r->fbWidth;
   mHeight = r->fbHeight;
   mState = std::move(r);
}

FramebufferLock::~FramebufferLock() {
   release();
}

// Emptying the source's mutex pointer keeps its destructor from unlocking a second time. The mutex
// still belongs to the thread that locked it, so a moved lock must be released on that same
// thread.
FramebufferLock::FramebufferLock(FramebufferLock&& o) noexcept
   : mState(std::move(o.mState)), mMutex(std::exchange(o.mMutex, nullptr)), mPixels(std::exchange(o.mPixels, nullptr)),
     mWidth(std::exchange(o.mWidth, 0)), mHeight(std::exchange(o.mHeight, 0)) {}

FramebufferLock& FramebufferLock::operator=(FramebufferLock&& o) noexcept {
   if (this != &o) {
      // The mutex already held is given back before the other's is taken over; otherwise it would
      // stay locked for good.
      release();
      mState = std::move(o.mState);
      mMutex = std::exchange(o.mMutex, nullptr);
      mPixels = std::exchange(o.mPixels, nullptr);
      mWidth = std::exchange(o.mWidth, 0);
      mHeight = std::exchange(o.mHeight, 0);
   }
   return *this;
}

void FramebufferLock::fill(U32 color) {
   if (mPixels)
      std::fill(mPixels, mPixels + static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), color);
}

void FramebufferLock::release() {
   // The order matters: mState may be the last owner of the record that contains the mutex, so the
   // unlock has to come before the reset. A second call finds nothing to do.
   if (mMutex) {
      mMutex->unlock();
      mMutex = nullptr;
   }
   mState.reset();
   mPixels = nullptr;
   mWidth = mHeight = 0;
}

FramebufferLock lockFramebuffer(WindowHandle h) {
   return FramebufferLock(h);
}

// ---- virtual display ----

void setDisplaySize(S32 width, S32 height) {
   if (width <= 0 || height <= 0) {
      Con::errorf("WindowSystem::setDisplaySize - bad size %d x %d", width, height);
      return;
   }
   std::lock_guard<std::mutex> lock(sys().mutex);
   sys().displayWidth = width;
   sys().displayHeight = height;
}

void getDisplaySize(S32& width, S32& height) {
   std::lock_guard<std::mutex> lock(sys().mutex);
   width = sys().displayWidth;
   height = sys().displayHeight;
}

bool grabDisplay(U32* dst, S32 pitch, S32 x, S32 y, S32 width, S32 height) {
   if (!dst || width <= 0 || height <= 0 || pitch < width * 4) {
      Con::errorf("WindowSystem::grabDisplay - bad target (%d x %d, pitch %d)", width, height, pitch);
      return false;
   }
   clearTarget(dst, pitch, width, height);
   std::vector<DrawItem> items;
   {
      auto& s = sys();
      std::lock_guard<std::mutex> lock(s.mutex);
      // Target coordinates: display minus the grab origin; only the display itself has pixels.
      Clip display{-x, -y, s.displayWidth - x, s.displayHeight - y};
      Clip target = Clip{0, 0, width, height}.intersect(display);
      for (WindowHandle h : s.zOrder) {
         RecordPtr r = findRecordLocked(h);
         if (r && (r->style & WS_VISIBLE))
            collectLocked(r, r->x - x, r->y - y, target, items);
      }
   }
   blitItems(items, dst, pitch);
   return true;
}

bool grabWindow(WindowHandle h, U32* dst, S32 pitch, S32 width, S32 height) {
   if (!dst || width <= 0 || height <= 0 || pitch < width * 4) {
      Con::errorf("WindowSystem::grabWindow - bad target (%d x %d, pitch %d)", width, height, pitch);
      return false;
   }
   std::vector<DrawItem> items;
   {
      std::lock_guard<std::mutex> lock(sys().mutex);
      RecordPtr r = findRecordLocked(h);
      if (!r)
         return false;
      // Starts at origin (0, 0) instead of the window's position, and without testing WS_VISIBLE
      // on the window itself; collectLocked tests it for the children.
      collectLocked(r, 0, 0, Clip{0, 0, width, height}, items);
   }
   // Cleared after the lookup, so a stale handle leaves the caller's buffer as it was.
   clearTarget(dst, pitch, width, height);
   blitItems(items, dst, pitch);
   return true;
}

// ---- messages ---------------------------------------------------------------------------------

bool postMessage(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   if (!h) {
      auto q = currentQueue();
      std::lock_guard<std::mutex> lock(q->mutex);
      // No notify is needed: the queue is the caller's own, and nobody else waits on it.
      q->posted.push_back({{0, msg, wParam, lParam}, q->nextSequence++});
      return true;
   }
   RecordPtr r = findRecord(h);
   return r && postToRecord(*r, {h, msg, wParam, lParam});
}

void postQuitMessage(S32 exitCode) {
   postMessage(0, WM_QUIT, static_cast<uintptr_t>(exitCode), 0);
}

namespace {

// The cross-thread half of sendMessage. `timeoutMs` negative waits without a limit.
bool sendAcross(const RecordPtr& r, const WindowMessage& msg, S32 timeoutMs, intptr_t& result) {
   auto me = currentQueue();
   auto m = std::make_shared<SentMessage>();
   m->msg = msg;
   m->sender = me;
   ThreadQueue& target = *r->queue;
   {
      std::lock_guard<std::mutex> lock(target.mutex);
      // A record found earlier may belong to a window destroyed since. Checking under the same
      // lock as the push ensures that a message which gets in is seen by destroyWindow or
      // closeQueue and completed there.
      if (target.closed || r->closedForMessages)
         return false;
      target.sent.push_back(m);
   }
   target.cond.notify_all();

   // Fixed once, so wake-ups for other messages do not extend the wait. It limits the sleeping,
   // not the time spent in procedures handled below.
   auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
   std::unique_lock<std::mutex> lock(me->mutex);
   while (!m->done) {
      // Handling what is sent to us while we wait is what keeps two threads that send to each
      // other from waiting on each other forever.
      if (!me->sent.empty()) {
         auto incoming = me->sent.front();
         me->sent.pop_front();
         // The procedure runs without our mutex: it may send messages itself, and handleSent locks
         // another queue. The loop tests `done` again afterwards, as the answer may have come
         // meanwhile.
         lock.unlock();
         handleSent(*incoming);
         lock.lock();
         continue;
      }
      if (timeoutMs < 0) {
         me->cond.wait(lock);
      } else if (me->cond.wait_until(lock, deadline) == std::cv_status::timeout && !m->done && me->sent.empty()) {
         // Our own mutex is released before the target's is taken. If the message is still queued
         // it is withdrawn and will not be handled; if the owner has taken it, the shared pointer
         // keeps it valid until the owner completes it.
         lock.unlock();
         std::lock_guard<std::mutex> targetLock(target.mutex);
         auto it = std::find(target.sent.begin(), target.sent.end(), m);
         if (it != target.sent.end())
            target.sent.erase(it);
         return false;
      }
   }
   result = m->result;
   return true;
}

} // namespace

intptr_t sendMessage(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   RecordPtr r = findRecord(h);
   if (!r)
      return 0;
   // The owner must call directly: a message put into its own queue would wait for the very thread
   // that is blocked here.
   if (isOwner(*r))
      return callProc(h, msg, wParam, lParam);
   intptr_t result = 0;
   return sendAcross(r, {h, msg, wParam, lParam}, -1, result) ? result : 0;
}

bool sendMessageTimeout(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam, U32 timeoutMs, intptr_t* result) {
   RecordPtr r = findRecord(h);
   if (!r)
      return false;
   intptr_t value = 0;
   bool ok;
   if (isOwner(*r)) {
      value = callProc(h, msg, wParam, lParam);
      ok = true;
   } else {
      // sendAcross reads a negative limit as "forever", so values above 0x7FFFFFFF are capped to
      // stay positive after the cast.
      S32 limit = static_cast<S32>(std::min<U32>(timeoutMs, 0x7FFFFFFFu));
      ok = sendAcross(r, {h, msg, wParam, lParam}, limit, value);
   }
   if (ok && result)
      *result = value;
   return ok;
}

bool peekMessage(WindowMessage& out, WindowHandle filter, bool remove) {
   auto me = currentQueue();
   drainSent(*me);
   // The accepted handles are gathered under the system mutex before the queue mutex is taken, so
   // the two are not held together. Thread messages, with window 0, do not match a filter.
   std::vector<WindowHandle> accepted;
   if (filter) {
      std::lock_guard<std::mutex> lock(sys().mutex);
      accepted.push_back(filter);
      for (auto& [h, r] : sys().windows)
         if (isDescendantLocked(h, filter))
            accepted.push_back(h);
   }
   std::lock_guard<std::mutex> lock(me->mutex);
   for (auto it = me->posted.begin(); it != me->posted.end(); ++it) {
      if (filter && std::find(accepted.begin(), accepted.end(), it->msg.window) == accepted.end())
         continue;
      out = it->msg;
      if (remove)
         me->posted.erase(it);
      return true;
   }
   return false;
}

bool waitForMessages(S32 timeoutMs) {
   auto me = currentQueue();
   auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
   for (;;) {
      drainSent(*me);
      std::unique_lock<std::mutex> lock(me->mutex);
      if (!me->posted.empty())
         return true;
      // A send arrived between drainSent and the lock. Sleeping now would leave its sender
      // waiting, as its notification has already passed.
      if (!me->sent.empty())
         continue;
      if (timeoutMs < 0)
         me->cond.wait(lock);
      else if (me->cond.wait_until(lock, deadline) == std::cv_status::timeout)
         return !me->posted.empty();
   }
}

intptr_t dispatchMessage(const WindowMessage& msg) {
   if (!msg.window)
      return 0;
   RecordPtr r = findRecord(msg.window);
   if (!r)
      return 0;
   // Messages taken by peekMessage may be handed on to another thread; the procedure is not run
   // there.
   if (!isOwner(*r)) {
      Con::errorf("WindowSystem::dispatchMessage - window %u belongs to another thread", msg.window);
      return 0;
   }
   return callProc(msg.window, msg.message, msg.wParam, msg.lParam);
}

U32 pumpMessages(S32* quitCode) {
   auto me = currentQueue();
   U64 end;
   {
      std::lock_guard<std::mutex> lock(me->mutex);
      // Marks where this call stops. With messages 5 and 6 waiting, `end` is 7; if the handler of
      // 5 posts another, it gets number 7 and stays for the next call after 6 is handled.
      end = me->nextSequence;
   }
   U32 count = drainSent(*me);
   for (;;) {
      PostedMessage p;
      {
         std::lock_guard<std::mutex> lock(me->mutex);
         // Looked up afresh each round, because a handler may have destroyed a window and dropped
         // its messages, or pumped some itself.
         if (me->posted.empty() || me->posted.front().sequence >= end)
            break;
         p = me->posted.front();
         me->posted.pop_front();
      }
      // Does not end the loop: the remaining messages are still handled, and a later WM_QUIT in
      // the same call overwrites the code.
      if (p.msg.window == 0 && p.msg.message == WM_QUIT) {
         if (quitCode)
            *quitCode = static_cast<S32>(p.msg.wParam);
      } else {
         dispatchMessage(p.msg);
      }
      ++count;
      count += drainSent(*me);
   }
   return count;
}

U32 getPendingSendCount(WindowHandle h) {
   RecordPtr r = findRecord(h);
   if (!r)
      return 0;
   std::lock_guard<std::mutex> lock(r->queue->mutex);
   // Counts what is still in the queue; messages already taken by drainSent or by a waiting
   // sendAcross are no longer included.
   return static_cast<U32>(r->queue->sent.size());
}

void closeThreadQueue() {
   if (tQueue.queue) {
      closeQueue(*tQueue.queue);
      // Dropping the closed queue lets currentQueue make an open one the next time this thread
      // needs it.
      tQueue.queue.reset();
   }
}

intptr_t defWindowProc(WindowHandle h, U32 msg, uintptr_t, intptr_t lParam) {
   switch (msg) {
   case WM_CLOSE:
      destroyWindow(h);
      return 0;
   case WM_SETTEXT:
      return setWindowText(h, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
   default:
      return 0;
   }
}

U32 destroyThreadWindows() {
   std::vector<WindowHandle> mine;
   {
      // Handles are collected first because destroyWindow locks the system mutex and erases from
      // the map being walked.
      auto& s = sys();
      std::lock_guard<std::mutex> lock(s.mutex);
      for (auto& [h, r] : s.windows)
         if (isOwner(*r))
            mine.push_back(h);
   }
   // Oldest first, so parents usually take their children with them.
   std::sort(mine.begin(), mine.end());
   for (WindowHandle h : mine)
      if (isWindow(h))
         destroyWindow(h);
   U32 n = 0;
   // Counts the windows that are really gone, including those destroyed along with a parent,
   // instead of adding up the results of destroyWindow.
   for (WindowHandle h : mine)
      n += !isWindow(h);
   return n;
}

} // namespace WindowSystem
