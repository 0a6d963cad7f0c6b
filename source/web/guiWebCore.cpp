#include "source/web/guiWebCore.h"

#include "console/console.h"
#include "gfx/gfxTextureHandle.h"
#include "gui/guiCanvas.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "source/web/guiWebView.h"
#include "source/web/qtEnvironment.h"
#include "source/web/webApplication.h"
#include "source/web/webCommandQueue.h"
#include "windowManager/platformWindow.h"
#include "windowManager/platformWindowManager.h"

#include <QThreadPool>
#include <QWebSettings>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

// ---- shared state -------------------------------------------------------------------------------

struct GuiWebCore::Private {
   // The core as its Qt application sees it.
   struct Host : WebApplication::Host {
      explicit Host(GuiWebCore& core) : core(core) {}
      void stepEnded(const WebActivity::Step& step) override { core.stepEnded(step); }
      bool workWaiting() override { return core.workWaiting(); }
      void doWaitingWork() override {
         core.executeQueued();
         core.answerJavaScriptQuery();
      }
      GuiWebCore& core;
   };
   explicit Private(GuiWebCore& core) : host(core) {}
   Host host;

   // Guards the view table, the views' shared state, the focused view and the setting of the stop
   // flag. Never held while a thread waits, while Qt runs or while pixels are copied.
   Mutex mutex;
   // One unit per queued command (and one for the stop, one per script query); one pass of the
   // loop per unit. Its ceiling must not swallow units, so it has none to speak of.
   Semaphore wake{1, INT_MAX};
   // Released once by the web thread, as its last action.
   Semaphore done{0, 1};

   WebApplication* app = nullptr;   // web thread; null before it exists and after it is deleted
   // QApplication keeps references to these for its whole life.
   int argc = 0;
   char* argv[1] = {nullptr};

   S32 nextViewId = 0;                                  // main thread only
   std::unordered_map<S32, GuiWebView*> views;          // written by the web thread, under the mutex
   WebCommandQueue queue;                               // main thread pushes, web thread pops
   S32 focusedViewId = -1;

   std::atomic<U32> passes{0};
   std::atomic<bool> sleeping{false};

   // What the web thread is doing; its long steps are reported (web thread: when each view, or -1
   // for the shared timers, last had a line, so that a page that keeps at it does not flood).
   WebActivity activity;
   std::unordered_map<S32, S64> lastStepLineMs;
   // Main thread: the last busy step, and the last unanswered query, a script query warned about.
   U32 busyWarnedSerial = 0;
   U32 stillBusyWarnedTicket = 0;

   // The script query: the main thread asks (asked + 1) and waits, bounded, for `answered` to
   // reach its ticket; the web thread marks it `started` when it takes it up. A question the web
   // thread has not taken up yet can be withdrawn (answered without an answer); one it is working
   // on cannot, and until its answer comes (and is dropped) new questions are turned away at once.
   struct Query {
      std::mutex mutex;
      std::condition_variable answeredCond;
      U32 asked = 0;
      U32 started = 0;
      U32 answered = 0;
      S32 viewId = -1;
      std::string answer;
   } query;
};

namespace {

std::atomic<GuiWebCore*> sCore{nullptr};
// WebKit binds itself to the first thread that runs it; a later web thread in the same process
// gets no working pages.
std::atomic<bool> sWebThreadRan{false};
// A web thread destroy gave up on.
std::atomic<bool> sLeftRunning{false};

// The script engine reads its settings from the environment once, when the first page script
// runs; its watchdog setting bounds every script by that many milliseconds. One given from outside
// (an operator's) stays.
const char* const ScriptLimitVariable = "JSC_watchdog";

// The bound in force, in milliseconds (0: none), as create found it.
std::atomic<U32> sScriptLimitMs{0};

U32 scriptTimeLimitMs() {
   return sScriptLimitMs.load(std::memory_order_relaxed);
}

// A long step gets a line at most this often per page: a script stopped again and again, and a
// page that keeps the thread busy in other ways.
constexpr S64 StoppedLineIntervalMs = 1000;
constexpr S64 BusyLineIntervalMs = 10000;
// A script stopped at its bound gives up the thread at once.
constexpr S64 StopToEndMs = 100;
// A step that could have been any page's names this many of them.
constexpr size_t NamedCandidates = 3;

// Qt's messages go to the console like everything else the program says (cut to a line's
// length: they may quote a page's address or data whole).
constexpr int QtMessageChars = 1000;

void qtMessageToConsole(QtMsgType type, const QMessageLogContext&, const QString& message) {
   // The web thread owns Qt by design, so Qt's note that the application was not made on the
   // process's first thread comes with every run and tells nobody anything.
   if (type == QtWarningMsg && message.contains(QLatin1String("was not created in the main() thread")))
      return;
   const std::string text = webLogText(message, QtMessageChars);
   switch (type) {
   case QtDebugMsg:
   case QtInfoMsg:
      Con::printf("Qt: %s", text.c_str());
      break;
   case QtWarningMsg:
      Con::warnf("Qt: %s", text.c_str());
      break;
   default:
      Con::errorf("Qt: %s", text.c_str());
      break;
   }
}

WindowHandle findGameWindow() {
   for (GuiCanvas* canvas : GuiCanvas::getCanvases())
      if (canvas && canvas->getPlatformWindow() && canvas->getPlatformWindow()->isOpen())
         return canvas->getPlatformWindow()->getHandle();
   PlatformWindow* first = PlatformWindowManager::get()->getFirstWindow();
   return first ? first->getHandle() : 0;
}

std::unique_ptr<WebCommand> makeCommand(WebCommandType type, S32 viewId) {
   auto command = std::make_unique<WebCommand>();
   command->type = type;
   command->args[0] = viewId;
   return command;
}

std::unique_ptr<WebCommand> makeInput(WebInputType input, S32 viewId, S32 a2, S32 a3, S32 a4) {
   auto command = makeCommand(WebCommand::Input, viewId);
   command->args[1] = input;
   command->args[2] = a2;
   command->args[3] = a3;
   command->args[4] = a4;
   return command;
}

} // namespace

// ---- lifetime -----------------------------------------------------------------------------------

GuiWebCore::GuiWebCore() : Thread(&GuiWebCore::threadEntry, this, false), d(std::make_unique<Private>(*this)) {}

GuiWebCore::~GuiWebCore() {
   // The web thread uses everything below; it goes first. The queue frees what is still in it.
   join();
}

void GuiWebCore::create() {
   if (sCore.load(std::memory_order_acquire)) {
      // One Qt application per process: a second core could not run, so the first one stays.
      Con::errorf("Fatal: (source/web/guiWebCore) Multiple Web Cores!");
      return;
   }
   if (sWebThreadRan.load(std::memory_order_acquire))
      Con::warnf("GuiWebCore::create - a web thread ran in this process before; WebKit stays bound to that "
                 "one, so pages may not load on this one.");
   QtEnvironment::prepare();
   // Before the web thread exists, so no thread reads the environment while it changes.
   if (!std::getenv(ScriptLimitVariable))
      setenv(ScriptLimitVariable, std::to_string(ScriptTimeLimitMs).c_str(), 1);
   sScriptLimitMs.store(static_cast<U32>(std::strtoul(std::getenv(ScriptLimitVariable), nullptr, 10)),
                        std::memory_order_relaxed);
   GuiWebCore* core = new GuiWebCore();
   sCore.store(core, std::memory_order_release);
   if (!core->start())
      Con::errorf("GuiWebCore::create - the web thread could not be started; web pages stay empty.");
}

void GuiWebCore::destroy() {
   GuiWebCore* core = sCore.load(std::memory_order_acquire);
   if (!core)
      return;
   {
      MutexHandle lock(core->d->mutex);
      core->requestStop();
   }
   core->d->wake.release();
   if (core->wasStarted() && !core->d->done.acquire(true, static_cast<S32>(StopTimeoutMs))) {
      // Scripts are stopped long before this; a page stuck elsewhere (inside the web engine) keeps
      // the thread, which nothing can stop from outside. It is left running with its core, the
      // engine shuts down without it, and the process ends without waiting for it.
      Con::errorf("GuiWebCore::destroy - the web thread did not stop within %u ms (a page stuck in the web "
                  "engine?); it is left running.",
                  StopTimeoutMs);
      sLeftRunning.store(true, std::memory_order_release);
      sCore.store(nullptr, std::memory_order_release);
      return;
   }
   sCore.store(nullptr, std::memory_order_release);
   delete core;
}

GuiWebCore* GuiWebCore::get() {
   return sCore.load(std::memory_order_acquire);
}

void GuiWebCore::threadEntry(void* core) {
   static_cast<GuiWebCore*>(core)->run();
}

// ---- the web thread -----------------------------------------------------------------------------

void GuiWebCore::run() {
   sWebThreadRan.store(true, std::memory_order_release);
   QtMessageHandler previousHandler = qInstallMessageHandler(&qtMessageToConsole);

   d->app = new WebApplication(d->argc, d->argv, d->activity, d->host);
   // The global settings need the application (its fonts) in this Qt, so they come second.
   QWebSettings* settings = QWebSettings::globalSettings();
   settings->setAttribute(QWebSettings::PluginsEnabled, true);
   settings->setAttribute(QWebSettings::JavascriptEnabled, true);
   settings->setAttribute(QWebSettings::DnsPrefetchEnabled, true);

   for (;;) {
      d->passes.fetch_add(1, std::memory_order_acq_rel);
      executeQueued();
      answerJavaScriptQuery();
      if (shouldStop()) {
         // The stop is set after the last push, so what was queued before it is visible now.
         executeQueued();
         break;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      // There is no event loop above us to delete what Qt scheduled for deletion.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // The windows of native and popup views belong to this thread.
      WindowSystem::pumpMessages();
      for (auto& entry : d->views)
         runStep(entry.first, [&] { entry.second->updateWindow(); });

      d->sleeping.store(true, std::memory_order_release);
      d->wake.acquire();
      d->sleeping.store(false, std::memory_order_release);
   }

   stopViews();
   // The pool goes with the application in this Qt, so it is drained first.
   if (QThreadPool* pool = QThreadPool::globalInstance())
      pool->waitForDone();
   delete d->app;
   d->app = nullptr;
   qInstallMessageHandler(previousHandler);
   d->done.release();
}

template <typename Work> void GuiWebCore::runStep(S32 viewId, Work&& work) {
   d->activity.begin(viewId);
   work();
   WebActivity::Step step;
   if (d->activity.end(step))
      stepEnded(step);
}

bool GuiWebCore::workWaiting() {
   if (d->queue.getWaitingCount() > 0)
      return true;
   std::lock_guard<std::mutex> lock(d->query.mutex);
   return d->query.asked != d->query.answered && d->query.started != d->query.asked;
}

void GuiWebCore::executeQueued() {
   while (std::unique_ptr<WebCommand> command = d->queue.pop())
      runStep(command->args[0], [&] { execute(*command); });
}

void GuiWebCore::stepEnded(const WebActivity::Step& step) {
   const S64 length = step.lengthMs();
   const U32 limit = scriptTimeLimitMs();
   // Without a script bound, a step as long as the usual bound still deserves a line.
   if (length < static_cast<S64>(limit ? limit : ScriptTimeLimitMs))
      return;
   // The bound fired in the step and the step ended right after: what a stopped script looks like.
   // (A bound that fires for a script long over, in the middle of other work, is followed by more
   // of it; and the step is as long as the bound, so the fire came at its end.)
   const bool stopped = limit && step.scriptBoundFiredMs >= 0 && step.endMs - step.scriptBoundFiredMs <= StopToEndMs;
   auto last = d->lastStepLineMs.find(step.viewId);
   if (last != d->lastStepLineMs.end() &&
       step.endMs - last->second < (stopped ? StoppedLineIntervalMs : BusyLineIntervalMs))
      return;
   d->lastStepLineMs[step.viewId] = step.endMs;
   const std::string where = step.viewId >= 0 ? describeView(step.viewId) : describeAnyView(step);
   if (stopped)
      Con::warnf("GuiWebCore: a script of %s ran longer than %u ms and was stopped.", where.c_str(), limit);
   else
      Con::warnf("GuiWebCore: %s kept the web thread busy for %lld ms.", where.c_str(), static_cast<long long>(length));
}

std::string GuiWebCore::describeView(S32 viewId) {
   GuiWebView* view = nullptr;
   {
      MutexHandle lock(d->mutex);
      view = findView(viewId);
   }
   // Only this thread deletes views; one destroyed during the step has no page to name.
   return view ? "\"" + webLogText(view->address()) + "\"" : "view " + std::to_string(viewId);
}

std::string GuiWebCore::describeAnyView(const WebActivity::Step& step) {
   // Timers of every page fire together; which page's script ran cannot be told apart, unless
   // only some pages spoke (a dialog, a console line) during the step.
   std::vector<std::string> names, spoke;
   {
      MutexHandle lock(d->mutex);
      for (const auto& entry : d->views) {
         names.push_back(webLogText(entry.second->shared().address));
         const S64 said = entry.second->lastPageMessageMs();
         if (said >= step.startMs && said <= step.endMs)
            spoke.push_back(names.back());
      }
   }
   if (!spoke.empty())
      names.swap(spoke);
   std::sort(names.begin(), names.end());
   names.erase(std::unique(names.begin(), names.end()), names.end());
   if (names.empty())
      return "a page";
   if (names.size() == 1)
      return "\"" + names.front() + "\"";
   std::string text = "a page (one of";
   for (size_t i = 0; i < names.size() && i < NamedCandidates; ++i)
      text += (i ? ", \"" : " \"") + names[i] + "\"";
   if (names.size() > NamedCandidates)
      text += " and " + std::to_string(names.size() - NamedCandidates) + " more";
   return text + ")";
}

void GuiWebCore::execute(WebCommand& c) {
   const S32 id = c.args[0];
   if (c.type == WebCommand::CreateView) {
      {
         MutexHandle lock(d->mutex);
         if (d->views.count(id))
            return;
      }
      GuiWebView* view = new GuiWebView(this);
      view->setViewId(id);
      view->resize(std::max(c.args[2], 0), std::max(c.args[3], 0));
      view->setRenderMode(c.args[1], c.args[4], static_cast<WindowHandle>(c.args[5]));
      MutexHandle lock(d->mutex);
      d->views[id] = view;
      return;
   }

   GuiWebView* view = nullptr;
   {
      MutexHandle lock(d->mutex);
      view = findView(id);
   }
   if (!view)
      return;

   switch (c.type) {
   case WebCommand::DestroyView: {
      {
         MutexHandle lock(d->mutex);
         d->views.erase(id);
      }
      // Its load and its scripts end here, not whenever the web engine gets round to it.
      view->retire();
      delete view;
      break;
   }
   case WebCommand::CopyFrame:
      view->copyFrame();
      break;
   case WebCommand::ShowView:
      if (c.args[1] != 0)
         view->show();
      else
         view->hide();
      break;
   case WebCommand::PlaceView:
      view->place(c.args[1], c.args[2], c.args[3], c.args[4], c.args[5] != 0, c.args[6]);
      break;
   case WebCommand::Input:
      if (c.args[1] >= WebCommand::MouseMove && c.args[1] <= WebCommand::KeyUp)
         view->handleInput(c);
      break;
   case WebCommand::LoadUrl:
      view->loadUrl(c.text[1]);
      break;
   default:
      break;
   }
}

void GuiWebCore::answerJavaScriptQuery() {
   Private::Query& q = d->query;
   U32 ticket = 0;
   S32 viewId = -1;
   {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.asked == q.answered)
         return;
      ticket = q.asked;
      viewId = q.viewId;
      q.started = ticket;
   }
   GuiWebView* view = nullptr;
   {
      MutexHandle lock(d->mutex);
      view = findView(viewId);
   }
   // Only this thread deletes views, so the view outlives the script, which runs unlocked.
   std::string answer;
   if (view)
      runStep(viewId, [&] { answer = view->getResult(); });
   {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.answer = std::move(answer);
      q.answered = ticket;
   }
   q.answeredCond.notify_all();
}

void GuiWebCore::stopViews() {
   // Widgets must go before the application that made them.
   std::unordered_map<S32, GuiWebView*> views;
   {
      MutexHandle lock(d->mutex);
      views.swap(d->views);
   }
   // No page may start a script (an unload handler, a timer) on the way out.
   for (auto& entry : views)
      entry.second->retire();
   for (auto& entry : views)
      delete entry.second;
}

GuiWebView* GuiWebCore::findView(S32 viewId) {
   auto it = d->views.find(viewId);
   return it == d->views.end() ? nullptr : it->second;
}

void GuiWebCore::lockShared() {
   d->mutex.lock();
}

void GuiWebCore::unlockShared() {
   d->mutex.unlock();
}

void GuiWebCore::focusView(S32 viewId) {
   MutexHandle lock(d->mutex);
   d->focusedViewId = viewId;
}

// ---- commands (main thread) ---------------------------------------------------------------------

void GuiWebCore::postCommand(std::unique_ptr<WebCommand> command) {
   GuiWebCore* core = get();
   if (!core || !command)
      return;
   // Pushed before the wake, so the pass that the unit starts finds it. A command that merged
   // into a waiting one (or was dropped) needs no pass of its own.
   if (core->d->queue.push(std::move(command)))
      core->d->wake.release();
}

S32 GuiWebCore::createView(S32 renderMode, S32 width, S32 height, S32 texSize) {
   GuiWebCore* core = get();
   if (!core)
      return -1;
   const S32 id = core->d->nextViewId++;
   auto command = makeCommand(WebCommand::CreateView, id);
   command->args[1] = renderMode;
   command->args[2] = width;
   command->args[3] = height;
   command->args[4] = texSize;
   // The game window is the main thread's to look up; a native view becomes its child.
   command->args[5] = renderMode == RenderNative ? static_cast<S32>(findGameWindow()) : 0;
   postCommand(std::move(command));
   return id;
}

S32 GuiWebCore::destroyView(S32 viewId) {
   postCommand(makeCommand(WebCommand::DestroyView, viewId));
   return viewId;
}

void GuiWebCore::setViewVisible(S32 viewId, bool visible) {
   auto command = makeCommand(WebCommand::ShowView, viewId);
   command->args[1] = visible ? 1 : 0;
   postCommand(std::move(command));
}

void GuiWebCore::placeView(S32 viewId, S32 x, S32 y, S32 width, S32 height, bool scrollBarsOff, S32 fps) {
   auto command = makeCommand(WebCommand::PlaceView, viewId);
   command->args[1] = x;
   command->args[2] = y;
   command->args[3] = width;
   command->args[4] = height;
   command->args[5] = scrollBarsOff ? 1 : 0;
   command->args[6] = fps;
   postCommand(std::move(command));
}

void GuiWebCore::postMouseMove(S32 viewId, S32 x, S32 y) {
   postCommand(makeInput(WebCommand::MouseMove, viewId, x, y, 0));
}

void GuiWebCore::postMouseDown(S32 viewId, S32 x, S32 y, S32 button) {
   postCommand(makeInput(WebCommand::MouseDown, viewId, x, y, button));
}

void GuiWebCore::postMouseUp(S32 viewId, S32 x, S32 y, S32 button) {
   postCommand(makeInput(WebCommand::MouseUp, viewId, x, y, button));
}

void GuiWebCore::postKeyDown(S32 viewId, S32 qtKey, S32 qtModifiers, const QString& text) {
   auto command = makeInput(WebCommand::KeyDown, viewId, qtKey, qtModifiers, 0);
   command->text[4] = text;
   postCommand(std::move(command));
}

void GuiWebCore::postKeyUp(S32 viewId, S32 qtKey, S32 qtModifiers, const QString& text) {
   auto command = makeInput(WebCommand::KeyUp, viewId, qtKey, qtModifiers, 0);
   command->text[4] = text;
   postCommand(std::move(command));
}

void GuiWebCore::postLoadUrl(S32 viewId, const QString& url) {
   auto command = makeCommand(WebCommand::LoadUrl, viewId);
   command->text[1] = url;
   postCommand(std::move(command));
}

// The main thread's half of the hand-over. The two textures of a control and the view's two
// buffers alternate in step: the back texture is locked over the current buffer's changes, the
// web thread fills it, and the next call finds it complete and swaps.
bool GuiWebCore::fetchFrame(S32 viewId, GFXTexHandle& back, GFXTextureObject*& lockedTexture) {
   GuiWebCore* core = get();
   if (!core)
      return false;
   bool complete = false;
   {
      MutexHandle lock(core->d->mutex);
      if (GuiWebView* view = core->findView(viewId)) {
         WebViewShared& s = view->shared();
         WebFrameBuffer& cur = s.buffers[s.current];
         if (s.copied) {
            if (s.lockedHandle.getPointer())
               s.lockedHandle.getPointer()->unlock();
            s.lockedHandle.free();
            lockedTexture = nullptr;
            cur.resetRect();
            cur.dirty = false;
            s.copied = false;
            s.current ^= 1;
            complete = true;
         } else if (cur.dirty && !s.pendingLock.texels && back.getPointer()) {
            const RectI region(cur.x, cur.y, cur.width, cur.height);
            S32 pitch = 0;
            if (U32* texels = back.getPointer()->lock(&region, pitch)) {
               const RectI& granted = back.getPointer()->getLockedRect();
               s.pendingLock.texels = texels;
               s.pendingLock.pitchBytes = pitch;
               s.pendingLock.width = granted.extent.x;
               s.pendingLock.height = granted.extent.y;
               // Held until the frame is taken: the control may let its texture go meanwhile
               // (removed while the web thread still writes into it).
               s.lockedHandle = back;
               lockedTexture = back.getPointer();
            }
         }
      }
   }
   postCommand(makeCommand(WebCommand::CopyFrame, viewId));
   return complete;
}

// ---- shared state -------------------------------------------------------------------------------

void GuiWebCore::getViewStatus(S32 viewId, WebViewStatus& out) {
   GuiWebCore* core = get();
   if (!core)
      return;
   MutexHandle lock(core->d->mutex);
   if (GuiWebView* view = core->findView(viewId))
      out = view->shared().status;
}

bool GuiWebCore::webThreadBusy(WebActivity::Step& step) const {
   return d->activity.current(step) && WebActivity::nowMs() - step.startMs >= static_cast<S64>(BusyMs);
}

std::string GuiWebCore::getJavaScriptValue(S32 viewId) {
   GuiWebCore* core = get();
   if (!core)
      return std::string();
   Private& d = *core->d;
   // Once per busy step, however often the game asks meanwhile.
   auto busy = [&](const WebActivity::Step& step) {
      if (step.serial != d.busyWarnedSerial) {
         d.busyWarnedSerial = step.serial;
         std::string with = "the pages' timers";
         if (step.viewId >= 0) {
            MutexHandle lock(d.mutex);
            GuiWebView* view = core->findView(step.viewId);
            with = view ? "\"" + webLogText(view->shared().address) + "\"" : "view " + std::to_string(step.viewId);
         }
         Con::warnf("GuiWebCore::getJavaScriptValue - the web thread is busy with %s; no value for view %d.",
                    with.c_str(), viewId);
      }
      return std::string();
   };
   WebActivity::Step step;
   if (core->webThreadBusy(step))
      return busy(step);

   Private::Query& q = d.query;
   std::unique_lock<std::mutex> lock(q.mutex);
   if (q.asked != q.answered) {
      if (q.asked != d.stillBusyWarnedTicket) {
         d.stillBusyWarnedTicket = q.asked;
         Con::warnf("GuiWebCore::getJavaScriptValue - the web thread is still busy with an earlier page script; "
                    "no value for view %d.",
                    viewId);
      }
      return std::string();
   }
   const U32 ticket = ++q.asked;
   q.viewId = viewId;
   lock.unlock();
   d.wake.release();
   lock.lock();
   // The waits give the mutex up; a page must not hold the game's frame for longer than this.
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(JavaScriptTimeoutMs);
   constexpr auto Slice = std::chrono::milliseconds(5);
   while (!q.answeredCond.wait_for(lock, Slice, [&]() { return q.answered == ticket; })) {
      const bool started = q.started == ticket;
      if (!started && core->webThreadBusy(step)) {
         // Withdrawn before the web thread got to it: nothing of it is left behind.
         q.answered = ticket;
         lock.unlock();
         return busy(step);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
         if (!started)
            q.answered = ticket;
         Con::warnf("GuiWebCore::getJavaScriptValue - the page of view %d did not answer within %u ms; no value.",
                    viewId, JavaScriptTimeoutMs);
         return std::string();
      }
   }
   return std::move(q.answer);
}

void GuiWebCore::setFocusedView(S32 viewId) {
   if (GuiWebCore* core = get())
      core->focusView(viewId);
}

S32 GuiWebCore::takeFocusedView(S32 viewId) {
   GuiWebCore* core = get();
   if (!core)
      return -1;
   MutexHandle lock(core->d->mutex);
   if (core->d->focusedViewId != viewId)
      return -1;
   core->d->focusedViewId = -1;
   return viewId;
}

void GuiWebCore::lock() {
   if (GuiWebCore* core = get())
      core->lockShared();
}

void GuiWebCore::unlock() {
   if (GuiWebCore* core = get())
      core->unlockShared();
}

U32 GuiWebCore::getPassCount() {
   GuiWebCore* core = get();
   return core ? core->d->passes.load(std::memory_order_acquire) : 0;
}

bool GuiWebCore::isIdle() {
   GuiWebCore* core = get();
   return core && core->d->sleeping.load(std::memory_order_acquire) && core->d->wake.getCount() == 0;
}

U32 GuiWebCore::getCommandsWaiting() {
   GuiWebCore* core = get();
   return core ? core->d->queue.getWaitingCount() : 0;
}

U64 GuiWebCore::getCommandsMerged() {
   GuiWebCore* core = get();
   return core ? core->d->queue.getMergedCount() : 0;
}

U64 GuiWebCore::getCommandsDropped() {
   GuiWebCore* core = get();
   return core ? core->d->queue.getDroppedCount() : 0;
}

U32 GuiWebCore::getRenderCount(S32 viewId) {
   GuiWebCore* core = get();
   if (!core)
      return 0;
   MutexHandle lock(core->d->mutex);
   GuiWebView* view = core->findView(viewId);
   return view ? view->shared().renders : 0;
}

bool GuiWebCore::wasLeftRunning() {
   return sLeftRunning.load(std::memory_order_acquire);
}
