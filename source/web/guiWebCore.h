// The web thread: every Qt object (the application, the views, their pages) lives on it, and
// the main thread reaches the views only through the static operations below, which queue a
// command and wake the thread; results come back through state shared under the core's mutex.
//   GuiWebCore::create();                                  // first thing, before the engine
//   S32 id = GuiWebCore::createView(GuiWebCore::RenderTexture, 400, 300, 512);
//   GuiWebCore::postLoadUrl(id, QStringLiteral("file:///web/page.html"));
//   GuiWebCore::destroy();                                 // after the main loop
// Once the core is gone every operation does nothing (createView -1, fetchFrame false,
// getJavaScriptValue "", takeFocusedView -1): the GUI controls die after it, in the engine's
// shutdown, and still ask for their views to go. Qt's own messages reach the console as lines
// that begin "Qt: ".
// Whatever a page does, the game and the other pages go on: a page script is stopped once it has
// run ScriptTimeLimitMs (the console names the page), the commands of a frame merge while the web
// thread is busy instead of piling up, getJavaScriptValue holds the caller at most
// JavaScriptTimeoutMs, and destroy gives up on the web thread after StopTimeoutMs.
#pragma once

#include "platform/threads.h"
#include "platform/types.h"
#include "source/web/webActivity.h"

#include <QString>

#include <memory>
#include <string>

class GFXTexHandle;
class GFXTextureObject;
class GuiWebView;

// A copy of a view's status for the main thread.
struct WebViewStatus {
   QString statusBarMessage;   // the link under the pointer, empty when there is none
   QString pageTitle;
   S32 loadProgress = 0;       // 0 to 100
};

// One queued command; integer argument 0 is always the view id. Owned by the queue from the push
// until the web thread has executed it. A command for an unknown view, of an unknown type or with
// an unknown input type is freed without effect.
struct WebCommand {
   // What the web thread does with it.
   enum Type : S32 {
      CreateView = 0,    // ints: 1 render mode, 2 width, 3 height, 4 texture size
      DestroyView = 1,
      CopyFrame = 2,     // the web thread's half of fetchFrame
      ShowView = 3,      // ints: 1 visible (0 or 1)
      PlaceView = 4,     // ints: 1 x, 2 y, 3 width, 4 height, 5 scroll bars off, 6 frames per second
      Input = 5,         // ints: 1 InputType, then by input type
      LoadUrl = 6,       // text 1: the URL
   };
   // The events an Input command makes.
   enum InputType : S32 {
      MouseMove = 0,     // ints: 2 x, 3 y
      MouseDown = 1,     // ints: 2 x, 3 y, 4 button (1 right, else left)
      MouseUp = 2,
      KeyDown = 3,       // ints: 2 Qt key, 3 Qt modifiers; text 4: the typed text
      KeyUp = 4,
   };
   static constexpr S32 ArgCount = 16;

   S32 type = -1;
   QString text[ArgCount];
   S32 args[ArgCount] = {};
};
typedef WebCommand::Type WebCommandType;
typedef WebCommand::InputType WebInputType;

class GuiWebCore : public Thread {
public:
   enum RenderMode : S32 {
      RenderNone = 0,      // a view before its mode is set
      RenderTexture = 1,   // drawn off screen, handed to the GUI as texture updates
      RenderNative = 2,    // a borderless child window of the game window
      RenderPopup = 3,     // a top-level window of its own
   };

   // Lifetime, main thread. create() starts the web thread; destroy() lets it execute what is
   // still queued, stops it, waits for it and deletes the core.
   static void create();
   static void destroy();
   // The core, or nullptr when there is none.
   static GuiWebCore* get();

   // Commands, main thread only (the queue has one producer): each is queued and wakes the web
   // thread; none waits for it.
   // createView returns the new view's id at once (usable immediately: commands run in order).
   static S32 createView(S32 renderMode, S32 width, S32 height, S32 texSize);
   static S32 destroyView(S32 viewId);
   static void setViewVisible(S32 viewId, bool visible);
   static void placeView(S32 viewId, S32 x, S32 y, S32 width, S32 height, bool scrollBarsOff, S32 fps);
   // Positions are the view's pixels; button 1 is the right button, anything else the left.
   static void postMouseMove(S32 viewId, S32 x, S32 y);
   static void postMouseDown(S32 viewId, S32 x, S32 y, S32 button);
   static void postMouseUp(S32 viewId, S32 x, S32 y, S32 button);
   // A Qt key code (-1 = none), Qt keyboard modifiers and the typed text (at most a character).
   static void postKeyDown(S32 viewId, S32 qtKey, S32 qtModifiers, const QString& text);
   static void postKeyUp(S32 viewId, S32 qtKey, S32 qtModifiers, const QString& text);
   static void postLoadUrl(S32 viewId, const QString& url);
   // Queues a command as it is and wakes the thread (the operations above use it). Without a
   // core the command is freed at once. While a command of the same view waits, a place, a
   // visibility or a frame copy merges into it (the newest values win), and so does a mouse move
   // into the move right before it; with WebCommandQueue::Capacity commands waiting, loads, keys
   // and clicks are dropped (one console line says so).
   static void postCommand(std::unique_ptr<WebCommand> command);

   // The main thread's half of the texture hand-over, once per GUI frame of a texture-mode
   // control: true when a complete new frame now lies in `back` (which is then unlocked and may
   // be shown). `lockedTexture` becomes `back` when it is locked for the web thread to fill, and
   // nullptr once the frame is taken; otherwise it is left as it was. Always queues the web
   // thread's half.
   static bool fetchFrame(S32 viewId, GFXTexHandle& back, GFXTextureObject*& lockedTexture);

   // Shared state. getViewStatus leaves `out` alone for an unknown id.
   static void getViewStatus(S32 viewId, WebViewStatus& out);
   // What the page's "getResult()" returns, as text; "" for an unknown id, a page without the
   // function, a script error, or a page that does not answer in time (the frame must not hang):
   // it waits at most JavaScriptTimeoutMs, and returns "" at once (with a warning) while the web
   // thread is busy with something that has already taken BusyMs, or still with an earlier query.
   static std::string getJavaScriptValue(S32 viewId);
   // Web thread: the native view the user clicked. Main thread: takes it when it is `viewId`
   // (returns the id and clears it), else returns -1 and leaves it for its own control.
   static void setFocusedView(S32 viewId);
   static S32 takeFocusedView(S32 viewId);
   // The core's mutex (recursive), for the views' status writes.
   static void lock();
   static void unlock();

   // Engine key code to Qt key code; false (qtKey -1) for a key without a translation.
   static bool translateKey(U32 engineKey, S32& qtKey);

   // Diagnostics: passes of the web thread's loop so far (each pass executes the queue and
   // pumps Qt's events once), and whether the thread is asleep with nothing to wake it.
   static U32 getPassCount();
   static bool isIdle();
   // Commands waiting now, merged into waiting ones and dropped, since the core started.
   static U32 getCommandsWaiting();
   static U64 getCommandsMerged();
   static U64 getCommandsDropped();
   // How often the view's page was rendered (texture mode, or into its window); 0 for an unknown id.
   static U32 getRenderCount(S32 viewId);
   // True once destroy gave up on a web thread that did not stop: it still runs, so the process
   // must end without running its static destructors (Qt's and WebKit's globals are in use).
   static bool wasLeftRunning();

   // The longest a page script may run at one go before the script engine stops it. A page that
   // holds the web thread holds every page, and the game's script queries.
   static constexpr U32 ScriptTimeLimitMs = 500;
   // The longest getJavaScriptValue holds its caller (the game's frame).
   static constexpr U32 JavaScriptTimeoutMs = 250;
   // A step of the web thread that has run this long means it is busy: a script query does not
   // wait for it.
   static constexpr U32 BusyMs = 100;
   // How long destroy waits for the web thread. A script that runs away is stopped well before;
   // only a page stuck outside its scripts keeps the thread longer (it is then left running, and
   // the core with it).
   static constexpr U32 StopTimeoutMs = 750;

   ~GuiWebCore() override;

private:
   struct Private;
   friend class GuiWebView;   // a view reaches its own core (mutex, focus) from the web thread

   GuiWebCore();
   static void threadEntry(void* core);
   void run();
   using Thread::run;
   void executeQueued();
   // Web thread: commands or a script query wait.
   bool workWaiting();
   void execute(WebCommand& command);
   void answerJavaScriptQuery();
   void stopViews();
   // Runs `work` as one step of the web thread's activity, on behalf of `viewId`.
   template <typename Work> void runStep(S32 viewId, Work&& work);
   // At the end of every step: a step that held the thread is reported, naming its page.
   void stepEnded(const WebActivity::Step& step);
   std::string describeView(S32 viewId);
   std::string describeAnyView(const WebActivity::Step& step);
   // Main thread: true (with the step) when the web thread is in a step that has run BusyMs.
   bool webThreadBusy(WebActivity::Step& step) const;
   // The view side of the shared state, for the views of this core.
   void lockShared();
   void unlockShared();
   void focusView(S32 viewId);
   GuiWebView* findView(S32 viewId);   // under the mutex

   std::unique_ptr<Private> d;   // the queue, the shared state and the Qt side
};
