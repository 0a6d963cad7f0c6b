// The window system of the process: it stands in for the desktop's windows, so that engine code
// and device threads can find a window by title, raise it, send it input synchronously and read
// its pixels, all inside the program and without a display.
//
//   WindowHandle w = WindowSystem::createWindow("TamberlockWindow", "Quillmark", WS_OVERLAPPEDWINDOW,
//                                               0, 0, 1024, 768, 0, &myProc, this);
//   // another thread:
//   WindowHandle g = WindowSystem::findWindow(nullptr, "Quillmark");
//   WindowSystem::sendMessage(g, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));   // waits for the owner
//   // the owner thread, once per frame:
//   WindowSystem::pumpMessages();
//
// Rules:
// - Handles are never reused during a run; 0 is no window. Every call accepts a stale handle and
//   does nothing (0, false, empty) for it.
// - A window belongs to the thread that created it. Its procedure runs only on that thread:
//   directly for calls made there, else from that thread's pumpMessages / peekMessage /
//   waitForMessages, or while that thread is itself blocked in a sendMessage.
// - Messages sent from other threads are handled before posted ones, in the order they arrived.
// - Shutdown never hangs a sender: destroying a window, closing its thread's queue (or the thread
//   ending) completes every send waiting on it with 0, and later sends return 0 at once.
// - Geometry has no decorations: the client area is the whole window. Positions of top-level
//   windows are on the display; a child's are relative to its parent's client area.
// - Pixels are 32-bit 0x00RRGGBB (the top byte is ignored: windows are opaque).
// - Z-order: findWindow and enumWindows go from the topmost window down. New windows, shown
//   windows (other than SW_SHOWNA / SW_SHOWNOACTIVATE) and the foreground window go on top.
#pragma once

#include "platform/types.h"
#include "windowManager/windowMessages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef U32 WindowHandle;
typedef intptr_t (*WindowProc)(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam);

struct WindowRect {
   S32 left = 0, top = 0, right = 0, bottom = 0;
   S32 width() const { return right - left; }
   S32 height() const { return bottom - top; }
   bool operator==(const WindowRect&) const = default;
};

struct WindowMessage {
   WindowHandle window = 0;   // 0 for a thread message (WM_QUIT)
   U32 message = 0;
   uintptr_t wParam = 0;
   intptr_t lParam = 0;
};

namespace WindowSystem {

// ---- windows ----------------------------------------------------------------------------------
// Creates a window owned by the calling thread and sends it WM_CREATE (userData is already set).
// Fails (0, with a console error) for a parent that is not a window, a negative size, or a
// WM_CREATE result of -1. WS_VISIBLE in `style` shows it at once. `proc` nullptr means
// defWindowProc.
WindowHandle createWindow(const char* className, const char* title, U32 style, S32 x, S32 y, S32 width,
                          S32 height, WindowHandle parent, WindowProc proc, void* userData);
WindowHandle createWindowEx(U32 exStyle, const char* className, const char* title, U32 style, S32 x, S32 y,
                            S32 width, S32 height, WindowHandle parent, WindowProc proc, void* userData);
// Sends WM_DESTROY, destroys the window's children of the same thread first-to-last, and removes
// the window. Only the owner thread may destroy (false with a console error otherwise).
bool destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);
std::thread::id getWindowThread(WindowHandle window);

// The topmost top-level window (no parent) whose title is exactly `title` (byte for byte, case
// counts) and, when `className` is not nullptr, whose class is exactly `className`; a nullptr
// title matches any. Hidden windows are found too.
WindowHandle findWindow(const char* className, const char* title);
// Calls `callback` for each top-level window, topmost first, until it returns false. The set is
// taken before the first call, so the callback may create or destroy windows.
void enumWindows(const std::function<bool(WindowHandle)>& callback);

// ---- text and class ----
bool setWindowText(WindowHandle window, const char* text);
std::string getWindowText(WindowHandle window);
// Copies at most size-1 bytes and a terminator into `buffer`; returns the bytes copied.
S32 getWindowText(WindowHandle window, char* buffer, S32 size);
std::string getClassName(WindowHandle window);
S32 getClassName(WindowHandle window, char* buffer, S32 size);

// ---- visibility, activation, z-order ----
// SW_HIDE hides (a hidden foreground window stops being foreground); the SW_SHOW* commands show.
// Returns whether the window was visible before.
bool showWindow(WindowHandle window, S32 cmd);
// Visible when it and every parent are shown.
bool isWindowVisible(WindowHandle window);
// Makes the top-level window of `window` the foreground window and puts it on top; the old and
// new ones get WM_KILLFOCUS / WM_SETFOCUS (directly on their own thread, else posted).
bool setForegroundWindow(WindowHandle window);
WindowHandle getForegroundWindow();

// ---- geometry ----
// Moves and resizes; the framebuffer follows the new size (the overlapping pixels are kept, new
// ones are black). The window gets WM_MOVE and WM_SIZE as setForegroundWindow sends focus.
bool moveWindow(WindowHandle window, S32 x, S32 y, S32 width, S32 height);
// (0, 0, width, height)
bool getClientRect(WindowHandle window, WindowRect& out);
// On the display (a child's includes its parents' offsets).
bool getWindowRect(WindowHandle window, WindowRect& out);

// ---- parents ----
// Makes `window` a child of `newParent` (0: top-level), keeping its position numbers. Refuses a
// parent that is not a window or is the window itself or one of its children. Returns the old
// parent, 0 on failure.
WindowHandle setParent(WindowHandle window, WindowHandle newParent);
WindowHandle getParent(WindowHandle window);

// ---- window data ----
// GWL_STYLE, GWL_EXSTYLE, GWLP_USERDATA (a pointer), GWLP_WNDPROC (the procedure); other indices
// give 0. setWindowLong returns the previous value. Changing WS_VISIBLE through GWL_STYLE shows
// or hides.
intptr_t getWindowLong(WindowHandle window, S32 index);
intptr_t setWindowLong(WindowHandle window, S32 index, intptr_t value);
void* getUserData(WindowHandle window);

// ---- framebuffer ----
// Exclusive access to a window's pixels while the lock lives (the drawing device writes, the
// capture reads). An invalid handle gives an empty lock (isValid() false). Do not call back into
// the window system for the same window's framebuffer while holding it.
class FramebufferLock {
public:
   FramebufferLock() = default;
   explicit FramebufferLock(WindowHandle window);
   ~FramebufferLock();
   FramebufferLock(FramebufferLock&& other) noexcept;
   FramebufferLock& operator=(FramebufferLock&& other) noexcept;
   FramebufferLock(const FramebufferLock&) = delete;
   FramebufferLock& operator=(const FramebufferLock&) = delete;

   bool isValid() const { return mState != nullptr; }
   U32* getPixels() const { return mPixels; }
   S32 getWidth() const { return mWidth; }
   S32 getHeight() const { return mHeight; }
   S32 getPitch() const { return mWidth * 4; }   // bytes from one row to the next
   U32* getRow(S32 y) const { return mPixels + static_cast<size_t>(y) * static_cast<size_t>(mWidth); }
   void fill(U32 color);
   void release();

private:
   std::shared_ptr<void> mState;   // keeps the window's record alive while locked
   std::mutex* mMutex = nullptr;   // the record's framebuffer mutex, held while valid
   U32* mPixels = nullptr;
   S32 mWidth = 0;
   S32 mHeight = 0;
};
FramebufferLock lockFramebuffer(WindowHandle window);

// ---- virtual display ----
// The display the top-level windows stand on (1024 x 768 at start).
void setDisplaySize(S32 width, S32 height);
void getDisplaySize(S32& width, S32& height);
// What a screen grab of the display rectangle (x, y, width, height) sees: the background (black)
// with every visible window drawn back to front, children over their parent and clipped to it.
// Parts outside the display are black. `pitch` is in bytes. False for a bad size or buffer.
bool grabDisplay(U32* dst, S32 pitch, S32 x, S32 y, S32 width, S32 height);
// A window's own picture: it and its visible children (not what covers it), from its top-left
// corner; pixels outside the window are black. Works for hidden windows too.
bool grabWindow(WindowHandle window, U32* dst, S32 pitch, S32 width, S32 height);

// ---- messages ---------------------------------------------------------------------------------
// Queues the message for the window's thread and returns at once. Window 0 posts a thread
// message to the calling thread. False for a stale window or a closed queue.
bool postMessage(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam);
// Posts WM_QUIT (wParam = exitCode) to the calling thread.
void postQuitMessage(S32 exitCode);
// Runs the window's procedure and returns its result: directly on the owner thread; from another
// thread the message is queued and this call blocks until the owner has handled it, handling
// messages sent to its own thread's windows meanwhile. 0 for a stale window, a closed queue, or a
// send cut short by the window's destruction or its thread's queue closing.
intptr_t sendMessage(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam);
// As sendMessage, waiting at most `timeoutMs` for another thread. False when the window is stale,
// the queue closed, the send was cut short, or the time ran out (the owner may still handle the
// message later, if it had taken it already); `result` gets the procedure's result on success.
bool sendMessageTimeout(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam, U32 timeoutMs,
                        intptr_t* result);

// Handles the sent messages waiting for the calling thread, then takes the next posted message
// (filtered to `window` and its children when not 0). False when no posted message is waiting.
// With `remove` false the message stays queued.
bool peekMessage(WindowMessage& out, WindowHandle window = 0, bool remove = true);
// Handles sent messages as they arrive until a posted one is waiting or `timeoutMs` passes
// (negative: no limit); true when a posted message is waiting. The main loop sleeps out the rest
// of a frame in here, so sends from device threads are handled without waiting for the frame.
bool waitForMessages(S32 timeoutMs);
// Calls the procedure of msg.window with the message (0 for a thread message or stale window).
intptr_t dispatchMessage(const WindowMessage& msg);
// Handles everything pending for the calling thread: the sent messages first, then each posted
// message that was waiting when the call began (taking new sent ones between them), and returns
// the number handled. A WM_QUIT sets *quitCode (when given) and is counted. Messages sent or
// posted by the handlers themselves wait for the next call, so one call always ends.
U32 pumpMessages(S32* quitCode = nullptr);
// Sent messages from other threads that wait for the owner of `window` (all its windows).
U32 getPendingSendCount(WindowHandle window);

// For a thread that will pump no more (the main loop at shutdown, a device thread at its end):
// completes every send waiting on its windows with 0, drops their posted messages, and makes
// later sends and posts to those windows return at once. Windows the thread creates afterwards
// get a new, open queue. A thread's queue closes by itself when the thread ends.
void closeThreadQueue();

// The procedure for messages a window does not handle itself: WM_CLOSE destroys the window,
// WM_SETTEXT sets the title from lParam (a const char*); everything else gives 0.
intptr_t defWindowProc(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam);

// Destroys every window of the calling thread (tests and shutdown) and returns how many.
U32 destroyThreadWindows();

} // namespace WindowSystem
