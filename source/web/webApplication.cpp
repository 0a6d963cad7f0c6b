#include "source/web/webApplication.h"

#include "source/web/guiWebView.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>

#include <cstring>

// Events reach objects of the web engine's own classes, whose type information the engine keeps
// to itself; the undefined-behaviour checker cannot see their types and takes every call on them
// (parent(), metaObject()) for a call on a wrong object. They are Qt objects all the same.
#define WEB_ENGINE_OBJECTS __attribute__((no_sanitize("vptr")))

namespace {

// The class of the script engine's queue items (its timers are started on the thread that asks,
// then handed to the queue's own thread).
const char* const ScriptTimerClass = "WTF::WorkQueue::WorkItemQt";
// How much later than asked the engine's timers fire: its own clock must have passed the limit by
// then, or it takes the timer for a stale one. The engine asks for whole milliseconds, cut down
// from what it means, so a timer on time is up to a millisecond early.
constexpr int ScriptTimerLateMs = 2;

// Counts a step of the web core's activity for the life of one delivery.
class StepScope {
public:
   StepScope(WebActivity& activity, WebApplication::Host& host, S32 viewId) : mActivity(activity), mHost(host) {
      mActivity.begin(viewId);
   }
   ~StepScope() {
      WebActivity::Step step;
      if (mActivity.end(step))
         mHost.stepEnded(step);
   }
   StepScope(const StepScope&) = delete;
   StepScope& operator=(const StepScope&) = delete;

private:
   WebActivity& mActivity;
   WebApplication::Host& mHost;
};

} // namespace

WebApplication::WebApplication(int& argc, char** argv, WebActivity& activity, Host& host)
   : QApplication(argc, argv), mActivity(activity), mHost(host) {}

WEB_ENGINE_OBJECTS S32 WebApplication::viewOf(const QObject* object) {
   // A page's widgets, its page object, its network manager and the replies of that manager all
   // hang below its view.
   for (const QObject* o = object; o; o = o->parent())
      if (const auto* view = qobject_cast<const GuiWebView*>(o))
         return view->getViewId();
   return -1;
}

WEB_ENGINE_OBJECTS bool WebApplication::isScriptTimer(const QObject* object) const {
   return object && std::strcmp(object->metaObject()->className(), ScriptTimerClass) == 0;
}

WEB_ENGINE_OBJECTS bool WebApplication::makeTimersPrecise(QObject* item) {
   QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(item->thread());
   if (!dispatcher)
      return false;
   // The item is still on this thread: its timers may be changed here, and the move that follows
   // takes them along with their new type and interval.
   const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(item);
   for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
      item->killTimer(timer.timerId);
      item->startTimer(timer.interval + ScriptTimerLateMs, Qt::PreciseTimer);
   }
   return !timers.isEmpty();
}

WEB_ENGINE_OBJECTS bool WebApplication::notify(QObject* receiver, QEvent* event) {
   const QEvent::Type type = event->type();
   if ((type == QEvent::ThreadChange || type == QEvent::Timer) && isScriptTimer(receiver)) {
      if (type == QEvent::ThreadChange) {
         // Items without a timer are plain work handed over; they never fire as timers.
         if (makeTimersPrecise(receiver) && receiver->thread() == thread()) {
            std::lock_guard<std::mutex> lock(mArmedMutex);
            mArmed.insert(receiver);
         }
      } else {
         // On the engine's queue thread: one of the web thread's script timers fires now.
         std::lock_guard<std::mutex> lock(mArmedMutex);
         if (mArmed.erase(receiver))
            mActivity.noteScriptBoundFired();
      }
   }
   // Every thread's events come here; only the web thread's are its steps.
   if (QThread::currentThread() != thread())
      return QApplication::notify(receiver, event);
   if (!mActivity.isOutermost()) {
      StepScope step(mActivity, mHost, -1);
      return QApplication::notify(receiver, event);
   }
   if (mHost.workWaiting()) {
      // Nothing of the web engine's is under way here, as between two passes; the work may even
      // delete the receiver (its view went), whose event then has nobody left to reach.
      QPointer<QObject> alive(receiver);
      mHost.doWaitingWork();
      if (!alive)
         return true;
   }
   StepScope step(mActivity, mHost, viewOf(receiver));
   return QApplication::notify(receiver, event);
}
