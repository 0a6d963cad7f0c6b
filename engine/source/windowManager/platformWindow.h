// The engine's object for one window of the window system: its title (what other threads find
// it by), size, visibility and pixels. Messages for the window arrive in handleMessage on the
// thread that made it, which turns input messages into the signals below; the window's
// WindowInputGenerator listens to them and feeds the canvas and the action maps.
//   PlatformWindow* w = PlatformWindowManager::get()->createWindow(device, mode);
//   w->setTitle("Quillmark - Velmora");
//   { auto fb = w->lockFramebuffer(); fb.fill(0x00203040); }
//   w->getInputGenerator()->setInputController(canvas);
#pragma once

#include "core/tSignal.h"
#include "platform/types.h"
#include "windowManager/windowSystem.h"

#include <memory>
#include <string>

// What the drawing device is asked for: the client size (and where the window stands).
struct VideoMode {
   S32 width = 1024;
   S32 height = 768;
   S32 x = 0;               // window position: on the display, or in the parent window
   S32 y = 0;
   U32 bitDepth = 32;
   U32 refreshRate = 60;
   bool fullScreen = false;
};

class PlatformWindowManager;
class WindowInputGenerator;

// The id a window's signals carry: the window handle's value.
typedef U32 WindowId;

class PlatformWindow {
public:
   // Makes the window's input generator, which connects to the signals below.
   PlatformWindow();
   // Destroys the window (on its own thread; see WindowSystem::destroyWindow) and leaves the
   // manager's list.
   virtual ~PlatformWindow();
   PlatformWindow(const PlatformWindow&) = delete;
   PlatformWindow& operator=(const PlatformWindow&) = delete;

   // Makes the window. The object is the window's user data from the start, so WM_CREATE
   // already reaches handleMessage. False when the window system refused.
   bool create(const char* className, const char* title, U32 exStyle, U32 style, const VideoMode& mode,
               WindowHandle parent);
   void destroy();

   WindowHandle getHandle() const { return mHandle; }
   bool isOpen() const { return mHandle != 0; }

   std::string getTitle() const;
   // Look-ups by title (findWindow) see the new title at once, from any thread.
   void setTitle(const char* title);

   S32 getWidth() const;
   S32 getHeight() const;
   // Changes the client size, keeping the position; the framebuffer follows.
   void setSize(S32 width, S32 height);
   void setPosition(S32 x, S32 y);
   const VideoMode& getVideoMode() const { return mMode; }
   void setVideoMode(const VideoMode& mode);

   bool isVisible() const;
   void setVisible(bool visible);
   bool isForeground() const;
   void setForeground();

   WindowSystem::FramebufferLock lockFramebuffer() const;

   // The drawing device the window was made for (nullptr when none).
   void* getDevice() const { return mDevice; }
   void setDevice(void* device) { mDevice = device; }

   // The object whose window `h` is, when it is one of ours.
   static PlatformWindow* fromHandle(WindowHandle h);

   // ---- input ----
   WindowId getWindowId() const { return mHandle; }
   // The window has focus while its top-level window (itself, or its outermost parent) is the
   // window system's foreground window. Asked of the window system each time, so a window that
   // was shown (and so made foreground) has focus before any WM_SETFOCUS is handled.
   bool isFocused() const;
   // The modifier keys (SI_LSHIFT, SI_RCTRL, ...) held now, as the window's key messages tell.
   U32 getModifierKeys() const { return mModifierKeys; }
   WindowInputGenerator* getInputGenerator() const { return mInputGenerator.get(); }

   // Called at the start of every message the window procedure of any engine window handles,
   // before the window's own handling (a module makes sure of its state there). nullptr clears
   // it. Safe to set from any thread.
   static void setDispatchHook(void (*hook)());

   // Signals of the window's input, raised on the window's thread from its messages. The device
   // signals come first; a state of 1 is a press, any other a release.
   Signal<void(WindowId, S32, S32, U32)> touchEvent;       // (id, x, y, state)
   Signal<void(WindowId, S32, S32, U32)> bluetoothEvent;   // (id, ignored, state, value)
   Signal<void(WindowId, S32, S32, U32)> wiimoteEvent;     // (id, ignored, state, value)
   Signal<void(WindowId, S32, S32, bool)> mouseEvent;      // (id, x, y, isRelative): client pixels
   Signal<void(WindowId, U32, U32, U16)> buttonEvent;      // (id, modifier, SI_MAKE/SI_BREAK, button)
   Signal<void(WindowId, U32, U32, U16)> keyEvent;         // (id, modifier, SI_MAKE/BREAK/REPEAT, KEY_*)
   Signal<void(WindowId, U32, U16)> charEvent;             // (id, modifier, UTF-16 character)
   Signal<void(WindowId, U32, S32, S32)> wheelEvent;       // (id, modifier, dx, dy): 120 a notch
   Signal<void(WindowId, bool)> focusEvent;                // (id, gained)
   Signal<void(WindowId, S32, S32)> resizeEvent;           // (id, client width, client height)
   // A request to close the window (its close button). With a listener the window stays and the
   // listener decides; without one the window is destroyed, as the window system does by default.
   Signal<void(WindowId)> closeEvent;

protected:
   // Every message of the window, on its thread. The default keeps the object in step with
   // the window (size, destruction) and leaves the rest to defWindowProc.
   virtual intptr_t handleMessage(U32 msg, uintptr_t wParam, intptr_t lParam);

private:
   static intptr_t windowProc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam);

   friend class PlatformWindowManager;

   // Turns input messages into the signals; false for messages that are not input.
   bool dispatchInput(U32 msg, uintptr_t wParam, intptr_t lParam);
   void trackModifier(U32 virtualKey, bool down);

   WindowHandle mHandle = 0;
   VideoMode mMode;
   void* mDevice = nullptr;
   PlatformWindowManager* mManager = nullptr;   // the manager listing this window, if any
   U32 mModifierKeys = 0;                       // SI_* modifier bits held now
   // Declared after the signals: it goes first, disconnecting from signals that still exist.
   std::unique_ptr<WindowInputGenerator> mInputGenerator;
};
