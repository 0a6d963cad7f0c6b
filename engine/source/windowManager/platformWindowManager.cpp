#include "windowManager/platformWindowManager.h"

#include "console/console.h"

#include <algorithm>
#include <memory>

PlatformWindowManager* PlatformWindowManager::get() {
   static PlatformWindowManager manager;
   return &manager;
}

PlatformWindowManager::~PlatformWindowManager() {
   destroyAllWindows();
}

PlatformWindow* PlatformWindowManager::createWindow(void* device, const VideoMode& mode) {
   const bool child = mParentWindow != 0;
   const U32 style = child ? (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)
                           : (WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
   auto window = std::make_unique<PlatformWindow>();
   window->setDevice(device);
   // The two messages keep the wording the game's logs have always shown.
   if (!window->create(WindowClassName, InitialTitle, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, style, mode, mParentWindow)) {
      Con::errorf("Win32WindowManager::createWindow - Could not create window!");
      return nullptr;
   }
   if (!device)
      Con::warnf("Win32WindowManager::createWindow - created a window with no device!");
   WindowSystem::showWindow(window->getHandle(), SW_SHOWDEFAULT);
   window->mManager = this;
   mWindows.push_back(window.get());
   return window.release();
}

PlatformWindow* PlatformWindowManager::findWindow(WindowHandle h) const {
   for (PlatformWindow* w : mWindows)
      if (h && w->getHandle() == h)
         return w;
   return nullptr;
}

void PlatformWindowManager::removeWindow(PlatformWindow* window) {
   mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
}

void PlatformWindowManager::destroyAllWindows() {
   // Each deletion takes the window out of the list.
   while (!mWindows.empty())
      delete mWindows.back();
   mParentWindow = 0;
}
