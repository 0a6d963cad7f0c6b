// The Qt application of the web thread. Every event Qt delivers in the process passes through
// notify, which this class uses for two things beyond QApplication's own:
//  - the web thread's events become steps of the web core's activity, each named after the view
//    it was for (found through the receiver's parents), so a page that holds the thread can be
//    named and the main thread can see the thread is busy;
//  - between two of the web thread's events, the host's waiting work is done (the web core's
//    commands and script query): Qt hands over everything that waits in one go, which for pages
//    that load heavily can be many seconds of work;
//  - the script engine's time limit is made reliable. The engine bounds every page script by a
//    timer on a queue thread of its own, and treats a timer that fires before the limit as a stale
//    one and never arms it again, so a timer that fires a little early (a coarse Qt timer, or a
//    limit cut down to whole milliseconds) lets a runaway script run for ever. Its timers are made
//    precise, and a little late, as they are handed to that thread.
#pragma once

#include "platform/types.h"
#include "source/web/webActivity.h"

#include <QApplication>

#include <mutex>
#include <unordered_set>

class WebApplication : public QApplication {
public:
   // What the application asks of its owner, on the web thread.
   class Host {
   public:
      virtual ~Host() = default;
      // At the end of every outermost step.
      virtual void stepEnded(const WebActivity::Step& step) = 0;
      // Between events: true when work waits, which doWaitingWork then does.
      virtual bool workWaiting() = 0;
      virtual void doWaitingWork() = 0;
   };

   // `argc` must outlive the application (Qt keeps a reference to it).
   WebApplication(int& argc, char** argv, WebActivity& activity, Host& host);

   bool notify(QObject* receiver, QEvent* event) override;

   // The view id of the page `object` belongs to (-1: none; a timer shared by all pages, say).
   static S32 viewOf(const QObject* object);

private:
   bool isScriptTimer(const QObject* object) const;
   // True when the item had timers (a timed item, not plain work).
   bool makeTimersPrecise(QObject* item);

   WebActivity& mActivity;
   Host& mHost;
   // The script engine's timer items handed on from the web thread and not fired yet; they fire
   // on the engine's queue thread.
   std::mutex mArmedMutex;
   std::unordered_set<const QObject*> mArmed;
};
