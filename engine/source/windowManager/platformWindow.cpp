#include "windowManager/platformWindow.h"

#include "console/console.h"
#include "platform/event.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowInputGenerator.h"

#include <atomic>

namespace {

// Set by a module at start-up, read on the window thread for every message.
std::atomic<void (*)()> sDispatchHook{nullptr};

} // namespace

PlatformWindow::PlatformWindow() : mInputGenerator(std::make_unique<WindowInputGenerator>(this)) {}

PlatformWindow::~PlatformWindow() {
   if (mManager)
      mManager->removeWindow(this);
   destroy();
}

void PlatformWindow::setDispatchHook(void (*hook)()) {
   sDispatchHook.store(hook, std::memory_order_release);
}

bool PlatformWindow::isFocused() const {
   if (!mHandle)
      return false;
   WindowHandle top = mHandle;
   for (WindowHandle up = WindowSystem::getParent(top); up; up = WindowSystem::getParent(up))
      top = up;
   return WindowSystem::getForegroundWindow() == top;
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

void PlatformWindow::trackModifier(U32 virtualKey, bool down) {
   U32 bit = 0;
   switch (virtualKey) {
   // The plain codes do not tell the side; they count as the left key.
   case VK_SHIFT:
   case VK_LSHIFT: bit = SI_LSHIFT; break;
   case VK_RSHIFT: bit = SI_RSHIFT; break;
   case VK_CONTROL:
   case VK_LCONTROL: bit = SI_LCTRL; break;
   case VK_RCONTROL: bit = SI_RCTRL; break;
   case VK_MENU:
   case VK_LMENU: bit = SI_LALT; break;
   case VK_RMENU: bit = SI_RALT; break;
   default: return;
   }
   if (down)
      mModifierKeys |= bit;
   else
      mModifierKeys &= ~bit;
}

bool PlatformWindow::dispatchInput(U32 msg, uintptr_t wParam, intptr_t lParam) {
   const WindowId id = mHandle;
   switch (msg) {
   case WM_MOUSEMOVE:
      mouseEvent.trigger(id, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false);
      return true;
   // Buttons carry no position of their own here: the move before them set it.
   case WM_LBUTTONDOWN: buttonEvent.trigger(id, mModifierKeys, SI_MAKE, 0); return true;
   case WM_LBUTTONUP: buttonEvent.trigger(id, mModifierKeys, SI_BREAK, 0); return true;
   case WM_RBUTTONDOWN: buttonEvent.trigger(id, mModifierKeys, SI_MAKE, 1); return true;
   case WM_RBUTTONUP: buttonEvent.trigger(id, mModifierKeys, SI_BREAK, 1); return true;
   case WM_MBUTTONDOWN: buttonEvent.trigger(id, mModifierKeys, SI_MAKE, 2); return true;
   case WM_MBUTTONUP: buttonEvent.trigger(id, mModifierKeys, SI_BREAK, 2); return true;
   case WM_MOUSEWHEEL:
      wheelEvent.trigger(id, mModifierKeys, 0, static_cast<S16>(HIWORD(wParam)));
      return true;
   case WM_KEYDOWN:
   case WM_SYSKEYDOWN:
   case WM_KEYUP:
   case WM_SYSKEYUP: {
      const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
      const U32 vk = static_cast<U32>(wParam);
      // The modifier state an event carries includes the key it reports.
      trackModifier(vk, down);
      const U16 key = WindowInputGenerator::keyCodeFromVirtualKey(vk, (lParam & KF_EXTENDED_BIT) != 0);
      if (key == KEY_NULL)
         return true;
      const U32 action = !down ? SI_BREAK : ((lParam & KF_REPEAT_BIT) ? SI_REPEAT : SI_MAKE);
      keyEvent.trigger(id, mModifierKeys, action, key);
      return true;
   }
   case WM_CHAR:
      charEvent.trigger(id, mModifierKeys, static_cast<U16>(wParam));
      return true;
   case WM_SETFOCUS:
      focusEvent.trigger(id, true);
      return true;
   case WM_KILLFOCUS:
      // Keys let go while another window has focus never reach us.
      mModifierKeys = 0;
      focusEvent.trigger(id, false);
      return true;
   default:
      return false;
   }
}

intptr_t PlatformWindow::handleMessage(U32 msg, uintptr_t wParam, intptr_t lParam) {
   if (dispatchInput(msg, wParam, lParam))
      return 0;
   switch (msg) {
   case WM_SIZE:
      mMode.width = GET_X_LPARAM(lParam);
      mMode.height = GET_Y_LPARAM(lParam);
      resizeEvent.trigger(mHandle, mMode.width, mMode.height);
      return 0;
   case WM_MOVE:
      mMode.x = GET_X_LPARAM(lParam);
      mMode.y = GET_Y_LPARAM(lParam);
      return 0;
   case WM_CLOSE:
      if (closeEvent.isEmpty())
         return WindowSystem::defWindowProc(mHandle, msg, wParam, lParam);
      closeEvent.trigger(mHandle);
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
   if (void (*hook)() = sDispatchHook.load(std::memory_order_acquire))
      hook();
   PlatformWindow* self = static_cast<PlatformWindow*>(WindowSystem::getUserData(h));
   if (!self)
      return WindowSystem::defWindowProc(h, msg, wParam, lParam);
   // WM_CREATE comes before createWindow returns: the handle is known to handlers from there on.
   if (msg == WM_CREATE)
      self->mHandle = h;
   return self->handleMessage(msg, wParam, lParam);
}
