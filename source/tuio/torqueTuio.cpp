#include "source/tuio/torqueTuio.h"

#include "console/console.h"
#include "sdk/tuio/TuioCursor.h"
#include "sdk/tuio/TuioObject.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowSystem.h"

#include <cmath>

namespace {

// The engine window procedure makes sure the listener exists on every message it handles, so
// the instance can come into being while the main script opens the window, before gameMain
// reaches its touch set-up. The hook goes in when this module is loaded, ahead of any window.
void ensureTorqueTuio() { TorqueTuio::getInstance(); }

struct DispatchHookInstaller {
   DispatchHookInstaller() { PlatformWindow::setDispatchHook(&ensureTorqueTuio); }
} gDispatchHookInstaller;

// The low 16 bits of a coordinate truncated toward zero, for any float: positions far off the
// table (a tracker's bad calibration) wrap as they would in a 16-bit word instead of
// overflowing the conversion. Not-a-number gives 0.
U32 lowWord(F32 v) {
   if (!std::isfinite(v))
      return 0;
   F64 m = std::fmod(std::trunc(static_cast<F64>(v)), 65536.0);
   if (m < 0)
      m += 65536.0;
   return static_cast<U32>(m) & 0xFFFFu;
}

} // namespace

intptr_t TorqueTuio::makePositionParam(F32 px, F32 py) {
   return static_cast<intptr_t>(static_cast<U32>(lowWord(px) | (lowWord(py) << 16)));
}

void TorqueTuio::scaleToPixels(const TuioCursor* tcur) {
   x = static_cast<F32>(static_cast<F64>(tcur->getX()) * TouchAreaWidth);
   y = static_cast<F32>(static_cast<F64>(tcur->getY()) * TouchAreaHeight);
}

void TorqueTuio::sendToGameWindow(U32 button) {
   // No window with the title (not retitled yet, or gone): every call below does nothing.
   WindowHandle window = WindowSystem::findWindow(nullptr, GameWindowTitle);
   // Once per run, so a game with another title learns why touches do nothing.
   if (!window && !mWarnedNoWindow.exchange(true))
      Con::warnf("Touch: no window titled \"%s\"; touches reach the game once its window has that title "
                 "(Canvas.setWindowTitle).",
                 GameWindowTitle);
   WindowSystem::showWindow(window, SW_SHOWDEFAULT);
   WindowSystem::setForegroundWindow(window);
   // Each send returns once the window's thread has handled it (or at once, with 0, when that
   // thread has stopped pumping for good), so touches reach the game one at a time, in order.
   WindowSystem::sendMessage(window, WM_MOUSEMOVE, 0, makePositionParam(x, y));
   // The engine takes a button's position from the move before it.
   if (button)
      WindowSystem::sendMessage(window, button, 0, 0);
}

void TorqueTuio::addTuioObject(TuioObject* tobj) {
   if (!tobj)
      return;
   Con::printf("add obj %d (%d) %f %f %f", tobj->getSymbolID(), tobj->getSessionID(), tobj->getX(), tobj->getY(),
               tobj->getAngle());
}

void TorqueTuio::updateTuioObject(TuioObject* tobj) {
   if (!tobj)
      return;
   Con::printf("set obj %d (%d) %f %f %f %f %f %f %f", tobj->getSymbolID(), tobj->getSessionID(), tobj->getX(),
               tobj->getY(), tobj->getAngle(), tobj->getMotionSpeed(), tobj->getRotationSpeed(),
               tobj->getMotionAccel(), tobj->getRotationAccel());
}

void TorqueTuio::removeTuioObject(TuioObject* tobj) {
   if (!tobj)
      return;
   Con::printf("del obj %d (%d)", tobj->getSymbolID(), tobj->getSessionID());
}

void TorqueTuio::addTuioCursor(TuioCursor* tcur) {
   if (!tcur)
      return;
   scaleToPixels(tcur);
   Con::printf("Touch down event: Cursor: %i, Session: %i, X: %f, Y: %f", tcur->getCursorID(), tcur->getSessionID(), x,
               y);
   sendToGameWindow(WM_LBUTTONDOWN);
}

void TorqueTuio::updateTuioCursor(TuioCursor* tcur) {
   if (!tcur)
      return;
   Con::printf("Cursor: %i, Session: %i, Move to new X: %f, Y: %f with Speed: %f and Acceleration: %f",
               tcur->getCursorID(), tcur->getSessionID(), tcur->getX(), tcur->getY(), tcur->getMotionSpeed(),
               tcur->getMotionAccel());
   scaleToPixels(tcur);
   sendToGameWindow(0);
}

void TorqueTuio::removeTuioCursor(TuioCursor* tcur) {
   if (!tcur)
      return;
   scaleToPixels(tcur);
   Con::printf("Touch up event: Cursor: %i, Session: %i", tcur->getCursorID(), tcur->getSessionID());
   sendToGameWindow(WM_LBUTTONUP);
}

void TorqueTuio::refresh(TuioTime) {}
