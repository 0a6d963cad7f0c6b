// The engine's object for one window of the window system: its title (what other threads find
// it by), size, visibility and pixels. Messages for the window arrive in handleMessage on the
// thread that made it; subclasses and later input code hook in there.
//   PlatformWindow* w = PlatformWindowManager::get()->createWindow(device, mode);
//   w->setTitle("Quillmark - Velmora");
//   { auto fb = w->lockFramebuffer(); fb.fill(0x00203040); }
#pragma once

#include "platform/types.h"
#include "windowManager/windowSystem.h"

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

class PlatformWindow {
public:
   PlatformWindow() = default;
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

protected:
   // Every message of the window, on its thread. The default keeps the object in step with
   // the window (size, destruction) and leaves the rest to defWindowProc.
   virtual intptr_t handleMessage(U32 msg, uintptr_t wParam, intptr_t lParam);

private:
   static intptr_t windowProc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam);

   friend class PlatformWindowManager;

   WindowHandle mHandle = 0;
   VideoMode mMode;
   void* mDevice = nullptr;
   PlatformWindowManager* mManager = nullptr;   // the manager listing this window, if any
};
