#include "windowManager/windowPresenter.h"

#include "console/console.h"
#include "platform/platform.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowSystem.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// While the real window is up the main loop waits in slices this long, looking at real input
// between them, so a click reaches its control within a slice rather than at the next frame.
constexpr S32 InputPollSliceMs = 1;
// One notch of a wheel, as window messages count it.
constexpr S32 WheelNotch = 120;

// ---- the X connection -----------------------------------------------------------------------
// Xlib ends the process when its connection breaks (the X server quit, the display went away).
// The game must go on headless instead: the connection's I/O error is recorded and Xlib is told
// not to exit; from then on no SDL call is made and X errors are ignored.
std::atomic<bool> gDisplayLost{false};
XErrorHandler gPreviousErrorHandler = nullptr;

int onXIOError(Display*) {
   gDisplayLost.store(true);
   return 0;
}

void onXIOErrorExit(Display*, void*) {
   gDisplayLost.store(true);
}

int onXError(Display* display, XErrorEvent* event) {
   if (gDisplayLost.load() || !gPreviousErrorHandler)
      return 0;
   return gPreviousErrorHandler(display, event);
}

struct Presenter {
   bool requested = false;
   bool gaveUp = false;          // opening failed or the display went away: headless from then on
   bool videoStarted = false;    // SDL's video subsystem is initialised
   SDL_Window* window = nullptr;
   SDL_Renderer* renderer = nullptr;
   SDL_Texture* texture = nullptr;
   S32 textureWidth = 0;
   S32 textureHeight = 0;

   WindowHandle gameWindow = 0;   // the window of the window system being mirrored
   std::string title;             // what the real window shows now
   bool visible = false;
   bool fullScreen = false;
   // Without a window manager nobody honours a full-screen request: the window then covers the
   // display itself, and goes back to where it was afterwards.
   bool windowManager = true;
   S32 display = 0;
   SDL_Rect windowedRect{0, 0, 0, 0};
   S32 gameWidth = 0;             // the game window's client size the last time it was mirrored
   S32 gameHeight = 0;
   S32 lastMouseX = -1;
   S32 lastMouseY = -1;
   U32 presentedFrames = 0;
   std::vector<U32> pixels;       // the composed picture of one frame
};

Presenter gPresenter;

bool hasDisplayVariable() {
   const char* x = std::getenv("DISPLAY");
   const char* wayland = std::getenv("WAYLAND_DISPLAY");
   return (x && *x) || (wayland && *wayland);
}

PlatformWindow* findGameWindow() {
   return PlatformWindowManager::get()->getFirstWindow();
}

void destroyRealWindow() {
   Presenter& p = gPresenter;
   if (p.texture)
      SDL_DestroyTexture(p.texture);
   if (p.renderer)
      SDL_DestroyRenderer(p.renderer);
   if (p.window)
      SDL_DestroyWindow(p.window);
   p.texture = nullptr;
   p.renderer = nullptr;
   p.window = nullptr;
   p.textureWidth = p.textureHeight = 0;
   p.gameWindow = 0;
   p.title.clear();
   p.lastMouseX = p.lastMouseY = -1;
}

// After the connection broke no SDL call may run again: taking the window down waits for the
// server to confirm it, which a lost server never does. The real window's records are dropped
// (they are freed with the process) and the rest of the run is headless.
bool checkDisplayLost() {
   Presenter& p = gPresenter;
   if (!gDisplayLost.load() || p.gaveUp)
      return p.gaveUp;
   Con::errorf("WindowPresenter: the display went away; the game goes on headless.");
   p.texture = nullptr;
   p.renderer = nullptr;
   p.window = nullptr;
   p.gameWindow = 0;
   p.gaveUp = true;
   return true;
}

void giveUp(const char* why) {
   Con::printf("No display: %s; the game runs headless.", why);
   destroyRealWindow();
   if (gPresenter.videoStarted)
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
   gPresenter.videoStarted = false;
   gPresenter.gaveUp = true;
}

// A window manager announces itself on the root window (the freedesktop check window).
bool hasX11WindowManager(Display* display) {
   const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
   if (check == None)
      return false;
   Atom type = None;
   int format = 0;
   unsigned long count = 0, after = 0;
   unsigned char* data = nullptr;
   const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                         &type, &format, &count, &after, &data);
   const bool found = status == Success && data && count > 0;
   if (data)
      XFree(data);
   return found;
}

void guardX11Connection(SDL_Window* window) {
   SDL_SysWMinfo info;
   SDL_VERSION(&info.version);
   if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
      return;
   gPresenter.windowManager = hasX11WindowManager(info.info.x11.display);
   XSetIOErrorHandler(&onXIOError);
   XSetIOErrorExitHandler(info.info.x11.display, &onXIOErrorExit, nullptr);
   XErrorHandler previous = XSetErrorHandler(&onXError);
   if (previous != &onXError)
      gPreviousErrorHandler = previous;
}

// The display the window goes full screen on: $pref::Video::displayDevice names it by number or
// by the name SDL reports; anything else is the first display.
S32 chooseDisplay() {
   const char* wanted = Con::getVariable("pref::Video::displayDevice");
   const S32 count = SDL_GetNumVideoDisplays();
   if (!wanted || !*wanted || count <= 0)
      return 0;
   char* end = nullptr;
   errno = 0;
   long index = std::strtol(wanted, &end, 10);
   if (end != wanted && *end == '\0' && errno == 0 && index >= 0 && index < count)
      return static_cast<S32>(index);
   for (S32 i = 0; i < count; ++i)
      if (const char* name = SDL_GetDisplayName(i); name && strcasecmp(name, wanted) == 0)
         return i;
   Con::warnf("WindowPresenter: $pref::Video::displayDevice \"%s\" is not a display here (%d found); using "
              "display 0.",
              wanted, count);
   return 0;
}

// A windowed mode larger than the display it opens on is cut to the display's usable area.
void fitModeToDisplay(PlatformWindow* game, S32 display) {
   SDL_Rect usable;
   if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
      return;
   VideoMode mode = game->getVideoMode();
   if (mode.fullScreen || (mode.width <= usable.w && mode.height <= usable.h))
      return;
   const S32 width = std::min(mode.width, usable.w);
   const S32 height = std::min(mode.height, usable.h);
   Con::warnf("WindowPresenter: the mode %d x %d is larger than the screen (%d x %d); using %d x %d.", mode.width,
              mode.height, usable.w, usable.h, width, height);
   mode.width = width;
   mode.height = height;
   game->setVideoMode(mode);
}

bool openRealWindow(PlatformWindow* game) {
   Presenter& p = gPresenter;
   if (!hasDisplayVariable()) {
      giveUp("neither DISPLAY nor WAYLAND_DISPLAY is set");
      return false;
   }
   // The game paces its own frames; a vsynced present would halve a 60 Hz loop.
   SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
   // The picture is copied to the screen as it is (shared memory on X): no GL context, whose
   // threads would outlive a display that goes away.
   SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
   SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
   // The table's screen stays on while the game runs.
   SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
   // Without a window manager focus goes nowhere; the window takes it when shown.
   SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
   if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      const std::string why = std::string("SDL could not start video (") + SDL_GetError() + ")";
      giveUp(why.c_str());
      return false;
   }
   p.videoStarted = true;

   const S32 display = chooseDisplay();
   fitModeToDisplay(game, display);
   const S32 width = std::max(game->getWidth(), 1);
   const S32 height = std::max(game->getHeight(), 1);
   const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
   const std::string title = game->getTitle();
   p.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                               SDL_WINDOWPOS_CENTERED_DISPLAY(display), width, height, flags);
   if (!p.window) {
      const std::string why = std::string("SDL could not open a window (") + SDL_GetError() + ")";
      giveUp(why.c_str());
      return false;
   }
   guardX11Connection(p.window);
   // The picture is already drawn: all the renderer does is copy it to the screen, which SDL's
   // software renderer does as fast as a GL context on a display without a GPU, and without the
   // cost of starting one.
   p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
   if (!p.renderer)
      p.renderer = SDL_CreateRenderer(p.window, -1, 0);
   if (!p.renderer) {
      const std::string why = std::string("SDL could not draw in its window (") + SDL_GetError() + ")";
      giveUp(why.c_str());
      return false;
   }
   p.gameWindow = game->getHandle();
   p.title = title;
   p.visible = false;
   p.display = display;
   // Mirrored like any later switch, on the first frame.
   p.fullScreen = false;
   p.gameWidth = game->getWidth();
   p.gameHeight = game->getHeight();
   SDL_StartTextInput();
   SDL_Rect bounds;
   SDL_GetDisplayBounds(display, &bounds);
   Con::printf("WindowPresenter: showing \"%s\" on display %d (%s, %d x %d) through %s.", title.c_str(), display,
               SDL_GetDisplayName(display) ? SDL_GetDisplayName(display) : "?", bounds.w, bounds.h,
               SDL_GetCurrentVideoDriver());
   return !checkDisplayLost();
}

// The real window, opened on first use; nullptr while there is none (headless).
PlatformWindow* activeGameWindow() {
   Presenter& p = gPresenter;
   if (!p.requested || p.gaveUp || checkDisplayLost())
      return nullptr;
   PlatformWindow* game = findGameWindow();
   if (p.window && (!game || game->getHandle() != p.gameWindow)) {
      // The game window went (or another took its place): so does its mirror.
      destroyRealWindow();
   }
   if (!game || !game->isOpen())
      return nullptr;
   if (!p.window && !openRealWindow(game))
      return nullptr;
   return game;
}

// ---- input --------------------------------------------------------------------------------

// A point of the real window in the game window's client pixels (they differ while SDL scales).
void toGamePoint(PlatformWindow* game, S32 x, S32 y, S32& outX, S32& outY) {
   S32 realW = 0, realH = 0;
   SDL_GetWindowSize(gPresenter.window, &realW, &realH);
   const S32 gameW = game->getWidth();
   const S32 gameH = game->getHeight();
   outX = realW > 0 && gameW > 0 ? static_cast<S32>(static_cast<S64>(x) * gameW / realW) : x;
   outY = realH > 0 && gameH > 0 ? static_cast<S32>(static_cast<S64>(y) * gameH / realH) : y;
}

void send(PlatformWindow* game, U32 msg, uintptr_t wParam, intptr_t lParam) {
   WindowSystem::sendMessage(game->getHandle(), msg, wParam, lParam);
}

void moveMouse(PlatformWindow* game, S32 x, S32 y) {
   Presenter& p = gPresenter;
   S32 gx, gy;
   toGamePoint(game, x, y, gx, gy);
   if (gx == p.lastMouseX && gy == p.lastMouseY)
      return;
   p.lastMouseX = gx;
   p.lastMouseY = gy;
   send(game, WM_MOUSEMOVE, 0, MAKELPARAM(gx, gy));
}

void sendButton(PlatformWindow* game, const SDL_MouseButtonEvent& b) {
   // Buttons carry no position in the window messages: the move before them sets it.
   moveMouse(game, b.x, b.y);
   const bool down = b.type == SDL_MOUSEBUTTONDOWN;
   switch (b.button) {
   case SDL_BUTTON_LEFT: send(game, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, 0); break;
   case SDL_BUTTON_RIGHT: send(game, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, 0); break;
   case SDL_BUTTON_MIDDLE: send(game, down ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, 0); break;
   default: break;
   }
}

void sendKey(PlatformWindow* game, const SDL_KeyboardEvent& k) {
   U32 vk = 0;
   bool extended = false;
   if (!WindowPresenter::virtualKeyFromScancode(k.keysym.scancode, vk, extended))
      return;
   const bool down = k.type == SDL_KEYDOWN;
   const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
   U32 msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
   intptr_t lParam = (extended ? KF_EXTENDED_BIT : 0) | (down && k.repeat ? KF_REPEAT_BIT : 0);
   send(game, msg, vk, lParam);
}

// Typed text arrives as UTF-8; the window's character messages carry UTF-16 units.
void sendText(PlatformWindow* game, const char* text) {
   const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
   while (*s) {
      U32 cp = 0;
      S32 extra = 0;
      if (*s < 0x80) {
         cp = *s;
      } else if ((*s & 0xE0) == 0xC0) {
         cp = *s & 0x1F;
         extra = 1;
      } else if ((*s & 0xF0) == 0xE0) {
         cp = *s & 0x0F;
         extra = 2;
      } else if ((*s & 0xF8) == 0xF0) {
         cp = *s & 0x07;
         extra = 3;
      } else {
         ++s;   // not a lead byte
         continue;
      }
      ++s;
      bool ok = true;
      for (S32 i = 0; i < extra; ++i) {
         if ((*s & 0xC0) != 0x80) {
            ok = false;
            break;
         }
         cp = (cp << 6) | (*s++ & 0x3F);
      }
      if (!ok)
         continue;
      if (cp >= 0x10000) {
         cp -= 0x10000;
         send(game, WM_CHAR, 0xD800 + (cp >> 10), 0);
         send(game, WM_CHAR, 0xDC00 + (cp & 0x3FF), 0);
      } else {
         send(game, WM_CHAR, cp, 0);
      }
   }
}

void handleWindowEvent(PlatformWindow* game, const SDL_WindowEvent& w) {
   Presenter& p = gPresenter;
   switch (w.event) {
   case SDL_WINDOWEVENT_CLOSE:
      // The close button asks the game to quit, as the window's own close message does.
      send(game, WM_CLOSE, 0, 0);
      break;
   case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Raising a window that is already in front would put it over the popups standing on it.
      if (WindowSystem::getForegroundWindow() == game->getHandle())
         send(game, WM_SETFOCUS, 0, 0);
      else
         WindowSystem::setForegroundWindow(game->getHandle());
      break;
   case SDL_WINDOWEVENT_FOCUS_LOST:
      // Keys let go in another window never reach us: the window forgets what it held.
      send(game, WM_KILLFOCUS, 0, 0);
      break;
   case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // The user (or a full-screen switch) resized the real window: the game window follows, and
      // the canvas lays out again at the new size.
      const S32 width = std::max(w.data1, 1);
      const S32 height = std::max(w.data2, 1);
      if (width == game->getWidth() && height == game->getHeight())
         break;
      game->setSize(width, height);
      p.gameWidth = game->getWidth();
      p.gameHeight = game->getHeight();
      break;
   }
   default: break;
   }
}

void handleEvent(PlatformWindow* game, const SDL_Event& e) {
   Presenter& p = gPresenter;
   const Uint32 ourId = SDL_GetWindowID(p.window);
   switch (e.type) {
   case SDL_QUIT: send(game, WM_CLOSE, 0, 0); break;
   case SDL_WINDOWEVENT:
      if (e.window.windowID == ourId)
         handleWindowEvent(game, e.window);
      break;
   case SDL_MOUSEMOTION:
      if (e.motion.windowID == ourId)
         moveMouse(game, e.motion.x, e.motion.y);
      break;
   case SDL_MOUSEBUTTONDOWN:
   case SDL_MOUSEBUTTONUP:
      if (e.button.windowID == ourId)
         sendButton(game, e.button);
      break;
   case SDL_MOUSEWHEEL:
      if (e.wheel.windowID == ourId && e.wheel.y != 0) {
         const S32 delta = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * WheelNotch;
         send(game, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.lastMouseX, p.lastMouseY));
      }
      break;
   case SDL_KEYDOWN:
   case SDL_KEYUP:
      if (e.key.windowID == ourId)
         sendKey(game, e.key);
      break;
   case SDL_TEXTINPUT:
      if (e.text.windowID == ourId)
         sendText(game, e.text.text);
      break;
   default: break;
   }
}

// ---- mirroring ------------------------------------------------------------------------------

void switchFullScreen(bool on) {
   Presenter& p = gPresenter;
   if (p.windowManager) {
      if (SDL_SetWindowFullscreen(p.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
         Con::warnf("WindowPresenter: could not %s full screen (%s).", on ? "go" : "leave", SDL_GetError());
      return;
   }
   if (on) {
      SDL_GetWindowPosition(p.window, &p.windowedRect.x, &p.windowedRect.y);
      SDL_GetWindowSize(p.window, &p.windowedRect.w, &p.windowedRect.h);
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(p.display, &bounds) != 0) {
         Con::warnf("WindowPresenter: could not go full screen (%s).", SDL_GetError());
         return;
      }
      SDL_SetWindowBordered(p.window, SDL_FALSE);
      SDL_SetWindowPosition(p.window, bounds.x, bounds.y);
      SDL_SetWindowSize(p.window, bounds.w, bounds.h);
      SDL_RaiseWindow(p.window);
   } else if (p.windowedRect.w > 0 && p.windowedRect.h > 0) {
      SDL_SetWindowBordered(p.window, SDL_TRUE);
      SDL_SetWindowPosition(p.window, p.windowedRect.x, p.windowedRect.y);
      SDL_SetWindowSize(p.window, p.windowedRect.w, p.windowedRect.h);
   }
}

void mirrorWindowState(PlatformWindow* game) {
   Presenter& p = gPresenter;
   const std::string title = game->getTitle();
   if (title != p.title) {
      SDL_SetWindowTitle(p.window, title.c_str());
      p.title = title;
   }
   const bool fullScreen = game->getVideoMode().fullScreen;
   if (fullScreen != p.fullScreen) {
      switchFullScreen(fullScreen);
      p.fullScreen = fullScreen;
   }
   // A size the game set (a mode change) goes to the real window; in full screen the screen's
   // size rules and comes back as a size event.
   const S32 width = game->getWidth();
   const S32 height = game->getHeight();
   if ((width != p.gameWidth || height != p.gameHeight) && width > 0 && height > 0) {
      if (!fullScreen)
         SDL_SetWindowSize(p.window, width, height);
      p.gameWidth = width;
      p.gameHeight = height;
   }
   const bool visible = game->isVisible();
   if (visible != p.visible) {
      if (visible) {
         SDL_ShowWindow(p.window);
         SDL_RaiseWindow(p.window);
      } else {
         SDL_HideWindow(p.window);
      }
      p.visible = visible;
   }
}

bool ensureTexture(S32 width, S32 height) {
   Presenter& p = gPresenter;
   if (p.texture && p.textureWidth == width && p.textureHeight == height)
      return true;
   if (p.texture)
      SDL_DestroyTexture(p.texture);
   // 0x00RRGGBB words, the window system's own pixel format.
   p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
   p.textureWidth = p.texture ? width : 0;
   p.textureHeight = p.texture ? height : 0;
   if (!p.texture)
      Con::errorf("WindowPresenter: no %d x %d picture for the window (%s).", width, height, SDL_GetError());
   return p.texture != nullptr;
}

// What stands on the display over the game window: the window, its children and any window
// above it (a popup web view), as a screen grab of that place would see it.
bool composeFrame(PlatformWindow* game, S32 width, S32 height) {
   Presenter& p = gPresenter;
   WindowRect rect;
   if (!WindowSystem::getWindowRect(game->getHandle(), rect))
      return false;
   S32 displayW = 0, displayH = 0;
   WindowSystem::getDisplaySize(displayW, displayH);
   if (rect.right > displayW || rect.bottom > displayH)
      WindowSystem::setDisplaySize(std::max(displayW, rect.right), std::max(displayH, rect.bottom));
   p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
   return WindowSystem::grabDisplay(p.pixels.data(), width * 4, rect.left, rect.top, width, height);
}

} // namespace

namespace WindowPresenter {

void setRequested(bool requested) {
   gPresenter.requested = requested;
}

bool isRequested() {
   return gPresenter.requested;
}

bool isShowing() {
   return gPresenter.window != nullptr && !gDisplayLost.load();
}

U32 getPresentedFrameCount() {
   return gPresenter.presentedFrames;
}

void pumpEvents() {
   PlatformWindow* game = activeGameWindow();
   if (!game)
      return;
   SDL_Event e;
   while (!checkDisplayLost() && SDL_PollEvent(&e)) {
      // A handler may have closed the game window (a script's quit, a canvas deleted).
      if (!game->isOpen() || findGameWindow() != game)
         break;
      handleEvent(game, e);
   }
}

void presentFrame() {
   PlatformWindow* game = activeGameWindow();
   if (!game)
      return;
   Presenter& p = gPresenter;
   mirrorWindowState(game);
   if (checkDisplayLost())
      return;
   const S32 width = game->getWidth();
   const S32 height = game->getHeight();
   if (width <= 0 || height <= 0 || !p.visible || !ensureTexture(width, height) || !composeFrame(game, width, height))
      return;
   void* dst = nullptr;
   int pitch = 0;
   if (SDL_LockTexture(p.texture, nullptr, &dst, &pitch) != 0)
      return;
   for (S32 y = 0; y < height; ++y)
      std::memcpy(static_cast<U8*>(dst) + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  p.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                  static_cast<size_t>(width) * 4);
   SDL_UnlockTexture(p.texture);
   SDL_RenderClear(p.renderer);
   SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
   SDL_RenderPresent(p.renderer);
   if (!checkDisplayLost())
      ++p.presentedFrames;
}

void waitForInput(S32 timeoutMs) {
   if (!isShowing()) {
      WindowSystem::waitForMessages(timeoutMs);
      return;
   }
   const U32 start = Platform::getRealMilliseconds();
   for (;;) {
      const S32 spent = static_cast<S32>(Platform::getRealMilliseconds() - start);
      if (spent >= timeoutMs)
         return;
      if (WindowSystem::waitForMessages(std::min(InputPollSliceMs, timeoutMs - spent)))
         return;
      if (checkDisplayLost())
         continue;
      SDL_PumpEvents();
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
         pumpEvents();
         return;
      }
   }
}

void shutdown() {
   Presenter& p = gPresenter;
   // SDL's video stays up until the process ends: its clean-up unloads the libraries it opened
   // while blocks of theirs are still held by the system's session bus client, and a later run in
   // the same process opens its window on the same connection.
   if (!gDisplayLost.load())
      destroyRealWindow();
   p.window = nullptr;
   p.renderer = nullptr;
   p.texture = nullptr;
   p.gameWindow = 0;
   p.pixels.clear();
   p.pixels.shrink_to_fit();
   // A later run in the same process may try again (a lost X connection stays lost).
   p.gaveUp = gDisplayLost.load();
   p.presentedFrames = 0;
}

} // namespace WindowPresenter
