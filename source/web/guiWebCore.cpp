#include "source/web/guiWebCore.h"

#include "console/console.h"
#include "gfx/gfxTextureHandle.h"
#include "gui/guiCanvas.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/threadSafeDeque.h"
#include "source/web/guiWebView.h"
#include "source/web/qtEnvironment.h"
#include "windowManager/platformWindow.h"
#include "windowManager/platformWindowManager.h"

#include <QApplication>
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
   // Guards the view table, the views' shared state, the focused view and the setting of the stop
   // flag. Never held while a thread waits, while Qt runs or while pixels are copied.
   Mutex mutex;
   // One unit per queued command (and one for the stop, one per script query); one pass of the
   // loop per unit. Its ceiling must not swallow units, so it has none to speak of.
   Semaphore wake{1, INT_MAX};
   // Released once by the web thread, as its last action.
   Semaphore done{0, 1};

   QApplication* app = nullptr;   // web thread; null before it exists and after it is deleted
   // QApplication keeps references to these for its whole life.
   int argc = 0;
   char* argv[1] = {nullptr};

   S32 nextViewId = 0;                                  // main thread only
   std::unordered_map<S32, GuiWebView*> views;          // written by the web thread, under the mutex
   ThreadSafeDeque<WebCommand*> queue;                  // main thread pushes, web thread pops
   S32 focusedViewId = -1;

   std::atomic<U32> passes{0};
   std::atomic<bool> sleeping{false};

   // The script query: the main thread asks (asked + 1) and waits, bounded, for `answered` to
   // reach its ticket. An answer that comes after the asker gave up is dropped; until it comes,
   // new questions are turned away at once, since the web thread is still busy with the last.
   struct Query {
      std::mutex mutex;
      std::condition_variable answeredCond;
      U32 asked = 0;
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

// Qt's messages go to the console like everything else the program says.
void qtMessageToConsole(QtMsgType type, const QMessageLogContext&, const QString& message) {
   // The web thread owns Qt by design, so Qt's note that the application was not made on the
   // process's first thread comes with every run and tells nobody anything.
   if (type == QtWarningMsg && message.contains(QLatin1String("was not created in the main() thread")))
      return;
   const QByteArray text = message.toUtf8();
   switch (type) {
   case QtDebugMsg:
   case QtInfoMsg:
      Con::printf("Qt: %s", text.constData());
      break;
   case QtWarningMsg:
      Con::warnf("Qt: %s", text.constData());
      break;
   default:
      Con::errorf("Qt: %s", text.constData());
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

GuiWebCore::GuiWebCore() : Thread(&GuiWebCore::threadEntry, this, false), d(std::make_unique<Private>()) {}

GuiWebCore::~GuiWebCore() {
   // The web thread uses everything below; it goes first.
   join();
   WebCommand* command = nullptr;
   while (d->queue.popFront(command))
      delete command;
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
      // Only a page script that never returns keeps the thread: it cannot be stopped from outside,
      // so it is left running with its core, and the engine shuts down without it.
      Con::errorf("GuiWebCore::destroy - the web thread did not stop within %u ms (a page script that never "
                  "ends?); it is left running.",
                  StopTimeoutMs);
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

   d->app = new QApplication(d->argc, d->argv);
   // The global settings need the application (its fonts) in this Qt, so they come second.
   QWebSettings* settings = QWebSettings::globalSettings();
   settings->setAttribute(QWebSettings::PluginsEnabled, true);
   settings->setAttribute(QWebSettings::JavascriptEnabled, true);
   settings->setAttribute(QWebSettings::DnsPrefetchEnabled, true);

   auto executeQueued = [this]() {
      WebCommand* command = nullptr;
      while (d->queue.popFront(command)) {
         execute(*command);
         delete command;
      }
   };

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
         entry.second->updateWindow();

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
   }
   GuiWebView* view = nullptr;
   {
      MutexHandle lock(d->mutex);
      view = findView(viewId);
   }
   // Only this thread deletes views, so the view outlives the script, which runs unlocked.
   std::string answer = view ? view->getResult() : std::string();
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
   // Pushed before the wake, so the pass that the unit starts finds it.
   core->d->queue.pushBack(command.release());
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

std::string GuiWebCore::getJavaScriptValue(S32 viewId) {
   GuiWebCore* core = get();
   if (!core)
      return std::string();
   Private::Query& q = core->d->query;
   std::unique_lock<std::mutex> lock(q.mutex);
   if (q.asked != q.answered) {
      Con::warnf("GuiWebCore::getJavaScriptValue - the web thread is still busy with an earlier page script; "
                 "no value for view %d.",
                 viewId);
      return std::string();
   }
   const U32 ticket = ++q.asked;
   q.viewId = viewId;
   lock.unlock();
   core->d->wake.release();
   lock.lock();
   // The wait gives the mutex up; a page must not hold the game's frame for longer than this.
   if (!q.answeredCond.wait_for(lock, std::chrono::milliseconds(JavaScriptTimeoutMs),
                                [&]() { return q.answered == ticket; })) {
      Con::warnf("GuiWebCore::getJavaScriptValue - the page of view %d did not answer within %u ms; no value.",
                 viewId, JavaScriptTimeoutMs);
      return std::string();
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
