#include "windowManager/platformWindow.h"

#include "console/console.h"
#include "windowManager/platformWindowManager.h"

PlatformWindow::~PlatformWindow() {
   if (mManager)
      mManager->removeWindow(this);
   destroy();
}

bool PlatformWindow::create(const char* className, const char* title, U32 exStyle, U32 style, const VideoMode& mode,
                            WindowHandle parent) {
   if (mHandle) {
      Con::errorf("PlatformWindow::create - the window is already open");
      return false;
   }
   mMode = mode;
   mHandle = WindowSystem::createWindowEx(exStyle, className, title, style, mode.x, mode.y, mode.width, mode.height,
                                          parent, &PlatformWindow::windowProc, this);
   return mHandle != 0;
}

void PlatformWindow::destroy() {
   if (!mHandle)
      return;
   WindowHandle h = mHandle;
   bool gone = WindowSystem::destroyWindow(h);
   mHandle = 0;
   // A window that cannot go now (another thread's) must at least stop reaching this object.
   if (!gone)
      WindowSystem::setWindowLong(h, GWLP_USERDATA, 0);
}

std::string PlatformWindow::getTitle() const {
   return WindowSystem::getWindowText(mHandle);
}

void PlatformWindow::setTitle(const char* title) {
   WindowSystem::setWindowText(mHandle, title);
}

S32 PlatformWindow::getWidth() const {
   WindowRect r;
   return WindowSystem::getClientRect(mHandle, r) ? r.width() : 0;
}

S32 PlatformWindow::getHeight() const {
   WindowRect r;
   return WindowSystem::getClientRect(mHandle, r) ? r.height() : 0;
}

void PlatformWindow::setSize(S32 width, S32 height) {
   VideoMode m = mMode;
   m.width = width;
   m.height = height;
   setVideoMode(m);
}

void PlatformWindow::setPosition(S32 x, S32 y) {
   VideoMode m = mMode;
   m.x = x;
   m.y = y;
   setVideoMode(m);
}

void PlatformWindow::setVideoMode(const VideoMode& mode) {
   if (mode.width < 0 || mode.height < 0) {
      Con::errorf("PlatformWindow::setVideoMode - bad size %d x %d", mode.width, mode.height);
      return;
   }
   mMode = mode;
   WindowSystem::moveWindow(mHandle, mode.x, mode.y, mode.width, mode.height);
}

bool PlatformWindow::isVisible() const {
   return WindowSystem::isWindowVisible(mHandle);
}

void PlatformWindow::setVisible(bool visible) {
   WindowSystem::showWindow(mHandle, visible ? SW_SHOW : SW_HIDE);
}

bool PlatformWindow::isForeground() const {
   return mHandle && WindowSystem::getForegroundWindow() == mHandle;
}

void PlatformWindow::setForeground() {
   WindowSystem::setForegroundWindow(mHandle);
}

WindowSystem::FramebufferLock PlatformWindow::lockFramebuffer() const {
   return WindowSystem::FramebufferLock(mHandle);
}

PlatformWindow* PlatformWindow::fromHandle(WindowHandle h) {
   if (WindowSystem::getWindowLong(h, GWLP_WNDPROC) != reinterpret_cast<intptr_t>(&PlatformWindow::windowProc))
      return nullptr;
   return static_cast<PlatformWindow*>(WindowSystem::getUserData(h));
}

intptr_t PlatformWindow::handleMessage(U32 msg, uintptr_t wParam, intptr_t lParam) {
   switch (msg) {
   case WM_SIZE:
      mMode.width = GET_X_LPARAM(lParam);
      mMode.height = GET_Y_LPARAM(lParam);
      return 0;
   case WM_MOVE:
      mMode.x = GET_X_LPARAM(lParam);
      mMode.y = GET_Y_LPARAM(lParam);
      return 0;
   case WM_DESTROY:
      // Destroyed from outside (WM_CLOSE, a parent going): the object stays, without a window.
      mHandle = 0;
      return 0;
   default:
      return WindowSystem::defWindowProc(mHandle, msg, wParam, lParam);
   }
}

intptr_t PlatformWindow::windowProc(WindowHandle h, U32 msg, uintptr_t wParam, intptr_t lParam) {
   PlatformWindow* self = static_cast<PlatformWindow*>(WindowSystem::getUserData(h));
   if (!self)
      return WindowSystem::defWindowProc(h, msg, wParam, lParam);
   // WM_CREATE comes before createWindow returns: the handle is known to handlers from there on.
   if (msg == WM_CREATE)
      self->mHandle = h;
   return self->handleMessage(msg, wParam, lParam);
}
