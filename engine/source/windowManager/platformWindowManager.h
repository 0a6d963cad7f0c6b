// The process's window manager: makes the engine's windows (class "TamberlockWindow", title
// "Quillmark") and keeps track of them. The caller of createWindow owns the window and deletes it
// when done; whatever is still open at engine shutdown is deleted by destroyAllWindows.
//   PlatformWindowManager::get()->setParentWindow(handleFromCommandLine);   // optional "-window"
//   PlatformWindow* w = PlatformWindowManager::get()->createWindow(device, mode);
#pragma once

#include "windowManager/platformWindow.h"

#include <vector>

class PlatformWindowManager {
public:
   static PlatformWindowManager* get();

   // A window for `device` (nullptr allowed: it only draws in software then), placed and sized by
   // `mode`, shown and in the foreground. As a child of the parent window when one was set.
   // nullptr (with a console error) when the window system refused it.
   PlatformWindow* createWindow(void* device, const VideoMode& mode);

   // The window to create inside (0: none, a top-level window).
   void setParentWindow(WindowHandle parent) { mParentWindow = parent; }
   WindowHandle getParentWindow() const { return mParentWindow; }

   // The windows alive now, in creation order.
   const std::vector<PlatformWindow*>& getWindows() const { return mWindows; }
   PlatformWindow* getFirstWindow() const { return mWindows.empty() ? nullptr : mWindows.front(); }
   PlatformWindow* findWindow(WindowHandle h) const;

   // Deletes every window still alive, newest first (engine shutdown), and forgets the parent
   // window.
   void destroyAllWindows();

   static constexpr const char* WindowClassName = "TamberlockWindow";
   static constexpr const char* InitialTitle = "Quillmark";

private:
   friend class PlatformWindow;   // windows leave the list as they are deleted
   void removeWindow(PlatformWindow* window);

   PlatformWindowManager() = default;
   ~PlatformWindowManager();

   std::vector<PlatformWindow*> mWindows;   // not owned: see the note at the top
   WindowHandle mParentWindow = 0;
};
