/*
 * Acts as the root of the GUI tree: it owns the game window, routes input to controls and draws
 * each frame. Input enters through processInputEvent, goes first to the focused control, then by
 * device; mouse events update mCursorPt and mLastEvent before a root handler picks the capturing
 * control or the one under the pointer. Children are listed bottom to top, content first, then
 * dialogs by layer, and both drawing order and hit tests depend on that. Control callbacks may run
 * scripts that delete objects, so SimObjectPtr guards are tested again after such calls. onAdd
 * must have opened the window before frames or mouse input do anything.
 */
#include "gui/guiCanvas.h"

#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "windowManager/platformWindow.h"
#include "windowManager/platformWindowManager.h"
#include "windowManager/windowPresenter.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiCanvas);

namespace {

// Raw pointers to the canvases that finished onAdd. onRemove has to take each one out before the
// object dies, because renderAllCanvases calls through them.
std::vector<GuiCanvas*> gCanvases;

// A repeat time of "never".
constexpr U32 NoMouseRepeat = 0xFFFFFFFFu;
// The built-in pointer when no cursor object is set: a wedge this many rows tall.
constexpr S32 ArrowRows = 12;
// The tooltip box hangs this far below the cursor, with this much room around its text.
constexpr S32 TooltipCursorGap = 20;
constexpr S32 TooltipPadding = 4;

// Cuts the fraction off toward zero, so 12.9 becomes 12. Cursor coordinates are clamped to 0 or
// more, which makes this the pixel the pointer is in.
Point2I truncPoint(const Point2F& p) { return Point2I(static_cast<S32>(p.x), static_cast<S32>(p.y)); }

} // namespace

GuiCanvas::GuiCanvas() = default;

// After onRemove the window pointer is already null and this does nothing; it matters for a canvas
// destroyed with its window still open.
GuiCanvas::~GuiCanvas() {
   closeWindow();
}

void GuiCanvas::initPersistFields() {
   Parent::initPersistFields();
   addField("alwaysHandleMouseButtons", TypeBool, Offset(mAlwaysHandleMouseButtons, GuiCanvas));
}

void GuiCanvas::closeWindow() {
   // The generator is reached through the window, so it must let go of this canvas before the
   // window is deleted. A different controller installed in the meantime is left in place.
   if (mPlatformWindow && mPlatformWindow->getInputGenerator() &&
       mPlatformWindow->getInputGenerator()->getInputController() == this)
      mPlatformWindow->getInputGenerator()->setInputController(nullptr);
   delete mPlatformWindow;
   mPlatformWindow = nullptr;
}

bool GuiCanvas::onAdd() {
   // The window exists before the scripts' onAdd runs, so they may retitle it there.
   const VideoMode mode = WindowPresenter::getStartupVideoMode();
   // The game's scripts have set their preferences by now: the drawing device follows them.
   GFXDevice::chooseDevice();
   // The device must be chosen before this call, since the window is created for whatever
   // GFXDevice::get() returns.
   mPlatformWindow = PlatformWindowManager::get()->createWindow(GFXDevice::get(), mode);
   if (!mPlatformWindow) {
      Con::errorf("GuiCanvas::onAdd - could not open the game window.");
      return false;
   }
   // The size comes from the window that was actually opened, not from the mode that was
   // requested.
   mBounds = RectI(0, 0, mPlatformWindow->getWidth(), mPlatformWindow->getHeight());
   if (mPlatformWindow->getInputGenerator())
      mPlatformWindow->getInputGenerator()->setInputController(this);
   // The window's close button ends the game, through the same road as a script's quit().
   mPlatformWindow->closeEvent.notify(this, &GuiCanvas::onWindowClose);
   // A failed registration closes the window again, so a canvas that was refused leaves no window
   // behind and no input controller set.
   if (!Parent::onAdd()) {
      closeWindow();
      return false;
   }
   // Listed only once nothing can fail any more, so the error exits above have no list entry to
   // undo.
   gCanvases.push_back(this);
   // The canvas is the root of every awake tree: it is awake as long as it exists.
   awaken();
   return true;
}

void GuiCanvas::onRemove() {
   // Leaves the list first, so no later pass of renderAllCanvases reaches a canvas being torn
   // down. The window stays open through Parent::onRemove, and code run from there can still use
   // it.
   gCanvases.erase(std::remove(gCanvases.begin(), gCanvases.end(), this), gCanvases.end());
   Parent::onRemove();
   closeWindow();
}

void GuiCanvas::onWindowClose(WindowId) {
   Con::printf("GuiCanvas: the game window was closed; quitting.");
   // The window is not deleted here: this runs inside the window's own event, and the script's
   // quit decides what follows.
   Con::executef("quit");
}

void GuiCanvas::setVideoMode(const VideoMode& mode) {
   if (!mPlatformWindow)
      return;
   // Starts from the window's current mode and overwrites five fields, so whatever else VideoMode
   // holds keeps its present value.
   VideoMode m = mPlatformWindow->getVideoMode();
   m.width = mode.width;
   m.height = mode.height;
   m.fullScreen = mode.fullScreen;
   m.bitDepth = mode.bitDepth;
   m.refreshRate = mode.refreshRate;
   mPlatformWindow->setVideoMode(m);
   // Resizes the canvas at once; otherwise its bounds would lag behind the window until the next
   // frame.
   syncToWindow();
}

bool GuiCanvas::isFullScreen() const {
   return mPlatformWindow && mPlatformWindow->getVideoMode().fullScreen;
}

void GuiCanvas::setWindowTitle(const char* title) {
   if (mPlatformWindow)
      mPlatformWindow->setTitle(title ? title : "");
}

const char* GuiCanvas::getWindowTitle() const {
   return mPlatformWindow ? Con::getReturnString(mPlatformWindow->getTitle()) : "";
}

// ---- content and dialogs ------------------------------------------------------------------------------

void GuiCanvas::setContent(GuiControl* gui) {
   if (!gui) {
      Con::errorf("GuiCanvas::setContent: no control given.");
      return;
   }
   // Setting the same content again changes nothing: the screen is not put to sleep and woken, and
   // its dialogs stay up.
   if (gui == getContent())
      return;
   if (gui == this) {
      Con::errorf("GuiCanvas::setContent: a canvas cannot be its own content.");
      return;
   }
   // Both the canvas and the new screen can be deleted by scripts that run while controls leave or
   // wake, so every later step tests these two first.
   SimObjectPtr<GuiCanvas> self(this);
   SimObjectPtr<GuiControl> newContent(gui);

   // The old content and the dialogs of layer 0 belong to the screen being left.
   std::vector<SimObjectPtr<GuiControl>> leaving;
   // The leaving controls are gathered before any is moved, because moving one changes mObjectList
   // under the loop. The new content is excluded here even if it is now a layer 0 dialog; it is
   // handled separately below.
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj); c && c != gui && (c == mContent.get() || c->getLayer() == 0))
         leaving.emplace_back(c);
   // Cleared before the moves, so scripts that run meanwhile get no content from getContent
   // instead of the screen on its way out.
   mContent = nullptr;
   // Each control is tested again at its turn, since a script run for an earlier one may have
   // deleted it or moved it elsewhere. Dialogs on layers other than 0 stay on the canvas.
   for (auto& c : leaving)
      if (c && self && c->getGroup() == this)
         Sim::getRootGroup()->addObject(c);
   if (!self || !newContent)
      return;

   if (newContent->getGroup() == this)
      removeObject(newContent);   // it was a dialog here: it comes back as the content
   if (!self || !newContent)
      return;
   newContent->setLayer(0);
   // Sized before it is added, so the control already has the full canvas extent when it wakes.
   newContent->resize(Point2I(0, 0), getExtent());
   // Stored before addObject, so code that runs on waking can already find it through getContent.
   // The check after the add clears it again if the control did not stay.
   mContent = newContent.get();
   addObject(newContent);   // wakes it
   if (!self || !newContent || newContent->getGroup() != this) {
      if (self)
         mContent = nullptr;
      return;
   }
   // The content lies below every dialog.
   auto it = std::find(mObjectList.begin(), mObjectList.end(), static_cast<SimObject*>(newContent.get()));
   // Moves the new entry to the front and keeps the order of the rest: [A, B, New] becomes [New,
   // A, B]. Being first means being drawn first and hit last.
   if (it != mObjectList.end())
      std::rotate(mObjectList.begin(), it, it + 1);

   // Focus moves once the screen is in place. The mouse is then looked up again, because another
   // control may now lie under a pointer that has not moved.
   if (GuiControl* responder = newContent->findFirstTabable())
      responder->setFirstResponder();
   if (self)
      refreshMouseControl();
}

GuiControl* GuiCanvas::getContent() const {
   // A script may have moved the content elsewhere; then the canvas has none.
   GuiControl* c = mContent;
   return c && c->getGroup() == this ? c : nullptr;
}

void GuiCanvas::pushDialog(GuiControl* gui, S32 layer) {
   if (!gui) {
      Con::errorf("GuiCanvas::pushDialog: no control given.");
      return;
   }
   if (gui == this || gui == getContent()) {
      Con::errorf("GuiCanvas::pushDialog: %s is the canvas or its content.", gui->getName() ? gui->getName() : gui->getIdString());
      return;
   }
   // Adding the dialog and calling its handlers can run scripts that delete the dialog or the
   // canvas, hence the two guarded pointers.
   SimObjectPtr<GuiCanvas> self(this);
   SimObjectPtr<GuiControl> dialog(gui);
   gui->setLayer(layer);
   // A dialog that is already on the canvas is not added or woken again; it just changes layer and
   // place in the list. onDialogPush is called in both cases.
   if (gui->getGroup() != this) {
      gui->resize(Point2I(0, 0), getExtent());
      addObject(gui);   // wakes it
      if (!self || !dialog || dialog->getGroup() != this)
         return;
   }
   // Above every dialog of its layer, below those of higher layers.
   auto it = std::find(mObjectList.begin(), mObjectList.end(), static_cast<SimObject*>(gui));
   // Reorders the list directly, so the dialog does not sleep and wake. It is erased first because
   // erasing would invalidate a position found earlier. With layers 0, 0, 5 above the content, a
   // dialog pushed at layer 0 goes just before the 5; if no higher layer exists it goes to the
   // end, on top.
   if (it != mObjectList.end()) {
      mObjectList.erase(it);
      auto pos = mObjectList.end();
      for (auto j = mObjectList.begin(); j != mObjectList.end(); ++j) {
         auto* c = dynamic_cast<GuiControl*>(*j);
         if (c && c != mContent.get() && c->getLayer() > layer) {
            pos = j;
            break;
         }
      }
      mObjectList.insert(pos, gui);
   }
   gui->onDialogPush();
   if (!self || !dialog)
      return;
   if (GuiControl* responder = dialog->findFirstTabable())
      responder->setFirstResponder();
   if (self)
      refreshMouseControl();
}

void GuiCanvas::popDialog(GuiControl* gui) {
   if (!gui)
      gui = getTopDialog();
   // The content cannot be popped this way, and a control that is not a direct child of this
   // canvas is ignored.
   if (!gui || gui == mContent.get() || gui->getGroup() != this)
      return;
   SimObjectPtr<GuiCanvas> self(this);
   SimObjectPtr<GuiControl> dialog(gui);
   // Called while the dialog is still on the canvas, so its handler can inspect it in place. The
   // handler may also remove or delete it, which is why its group is tested again before the move.
   gui->onDialogPop();
   if (!self)
      return;
   if (dialog && dialog->getGroup() == this)
      Sim::getRootGroup()->addObject(dialog);   // leaves the canvas and sleeps
   if (!self)
      return;
   // Focus returns to the next dialog down, or to the content when none is left. If that screen
   // has no tabable control, the first responder is not changed here.
   GuiControl* top = getTopDialog();
   if (!top)
      top = mContent;
   if (top)
      if (GuiControl* responder = top->findFirstTabable())
         responder->setFirstResponder();
   if (self)
      refreshMouseControl();
}

void GuiCanvas::popLayer(S32 layer) {
   // The dialogs are collected first, since popDialog changes mObjectList. Only an exact layer
   // match counts; higher layers stay.
   std::vector<SimObjectPtr<GuiControl>> dialogs;
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj); c && c != mContent.get() && c->getLayer() == layer)
         dialogs.emplace_back(c);
   SimObjectPtr<GuiCanvas> self(this);
   // Pops from the top down: dialogs pushed as A, B, C leave as C, B, A. One that an earlier
   // handler deleted is skipped.
   for (auto it = dialogs.rbegin(); it != dialogs.rend() && self; ++it)
      if (*it)
         popDialog(*it);
}

// The last control in the list that is not the content is the topmost, thanks to the order
// pushDialog keeps. The result is null when there is only content, or nothing at all.
GuiControl* GuiCanvas::getTopDialog() const {
   for (auto it = mObjectList.rbegin(); it != mObjectList.rend(); ++it)
      if (auto* c = dynamic_cast<GuiControl*>(*it); c && c != mContent.get())
         return c;
   return nullptr;
}

// ---- cursor, capture, mouse-over ----------------------------------------------------------------------------

void GuiCanvas::setCursorOn(bool on) {
   mCursorOn = on;
   if (!on) {
      // A hidden pointer is over nothing.
      SimObjectPtr<GuiControl> old = mMouseControl;
      // Cleared before the callback, so a handler that asks which control is under the pointer
      // already gets none.
      mMouseControl = nullptr;
      if (old)
         old->onMouseLeave(mLastEvent);
   }
}

// Keeps the pointer on the last pixel at most: a width of 800 allows 0 to 799. The inner max makes
// the upper limit 0 for an empty canvas, because std::clamp requires low not to exceed high. No
// enter or leave event is sent from here.
void GuiCanvas::setCursorPos(const Point2F& pt) {
   mCursorPt.x = std::clamp(pt.x, 0.0f, static_cast<F32>(std::max(0, getWidth() - 1)));
   mCursorPt.y = std::clamp(pt.y, 0.0f, static_cast<F32>(std::max(0, getHeight() - 1)));
}

void GuiCanvas::mouseLock(GuiControl* lockingControl) {
   // The first lock holds until it is released; a second control asking in the meantime is
   // ignored.
   if (!lockingControl || mMouseCapturedControl)
      return;
   mMouseCapturedControl = lockingControl;
   // The control under the pointer is told it lost the mouse, but mMouseControl still names it,
   // because checkLockMouseMove compares that pointer with the captured control.
   if (mMouseControl && mMouseControl.get() != lockingControl) {
      GuiEvent evt;
      evt.mousePoint = truncPoint(mCursorPt);
      mMouseControl->onMouseLeave(evt);
   }
}

void GuiCanvas::mouseUnlock(GuiControl* lockingControl) {
   // Only the holder can release the capture, so a control that never got the lock cannot break
   // someone else's.
   if (!lockingControl || mMouseCapturedControl.get() != lockingControl)
      return;
   GuiEvent evt;
   evt.mousePoint = truncPoint(mCursorPt);
   GuiControl* hit = findHitControl(evt.mousePoint);
   mMouseCapturedControl = nullptr;
   // The pointer may be over another control than before, and that one now gets its enter event.
   // Leave events during a capture are sent by mouseLock and checkLockMouseMove instead.
   if (hit != mMouseControl.get()) {
      mMouseControl = hit;
      if (mMouseControl)
         mMouseControl->onMouseEnter(evt);
   }
}

// Finds the target of a left press by asking the children from the top down, with the point
// converted to each child's own coordinates. The result is null when every child is hidden or lets
// the click through.
GuiControl* GuiCanvas::findRootHit(const Point2I& pt) {
   for (auto it = mObjectList.rbegin(); it != mObjectList.rend(); ++it) {
      auto* ctrl = dynamic_cast<GuiControl*>(*it);
      if (!ctrl || !ctrl->isVisible())
         continue;
      GuiControl* hit = ctrl->findHitControl(pt - ctrl->getPosition());
      // An inactive, non-modal dialog lets clicks through to what lies below it.
      if (!hit->isActive() && !hit->getProfile()->mModal)
         continue;
      return hit;
   }
   return nullptr;
}

void GuiCanvas::findMouseControl(const GuiEvent& event) {
   // With no children the pointer counts as over nothing, not over the canvas itself.
   if (getChildCount() == 0) {
      mMouseControl = nullptr;
      return;
   }
   GuiControl* hit = findHitControl(event.mousePoint);
   if (hit == mMouseControl.get())
      return;
   // The old control is kept in a guarded pointer and mMouseControl is switched before any
   // callback, so handlers see the new state. Leave is sent before enter, and the tooltip delay
   // starts over for the new control.
   SimObjectPtr<GuiControl> old = mMouseControl;
   mMouseControl = hit;
   mHoverStartTime = Platform::getVirtualMilliseconds();
   if (old)
      old->onMouseLeave(event);
   if (mMouseControl)
      mMouseControl->onMouseEnter(event);
}

// Tracks the pointer during a capture. With C captured, moving from C to B sends C a leave, moving
// on from B to D sends nothing, and moving from D back to C sends C an enter. B and D hear none of
// it.
void GuiCanvas::checkLockMouseMove(const GuiEvent& event) {
   GuiControl* hit = findHitControl(event.mousePoint);
   if (hit == mMouseControl.get())
      return;
   // While captured, only the captured control hears the mouse leave or come back.
   SimObjectPtr<GuiControl> captured = mMouseCapturedControl;
   const bool wasOverCaptured = mMouseControl.get() == captured.get();
   mMouseControl = hit;
   if (!captured)
      return;
   if (wasOverCaptured)
      captured->onMouseLeave(event);
   else if (hit == captured.get())
      captured->onMouseEnter(event);
}

// Looks up the control under a pointer that has not moved, for use after the screen or its dialogs
// change. The event it sends carries just the position, with no modifiers or click count from
// earlier input.
void GuiCanvas::refreshMouseControl() {
   if (!mCursorOn)
      return;
   GuiEvent evt;
   evt.mousePoint = truncPoint(mCursorPt);
   findMouseControl(evt);
}

// ---- keyboard focus -------------------------------------------------------------------------------------------

void GuiCanvas::setFirstResponder(GuiControl* firstResponder) {
   // The old responder has to be read before the parent call replaces it. It is told of the loss
   // afterwards, and not at all when the focus stayed where it was.
   SimObjectPtr<GuiControl> old = mFirstResponder;
   Parent::setFirstResponder(firstResponder);
   if (old && old.get() != mFirstResponder.get())
      old->onLoseFirstResponder();
}

// Tabbing stays inside the top dialog, or inside the content when no dialog is up, so focus cannot
// wander to a screen underneath. False tells processKeyboardEvent that focus did not move, and the
// Tab key then goes to the focused control.
bool GuiCanvas::tabNext() {
   GuiControl* top = getTopDialog() ? getTopDialog() : mContent.get();
   if (!top)
      return false;
   GuiControl* next = top->findNextTabable(mFirstResponder, true);
   if (!next)
      return false;
   next->setFirstResponder();
   return true;
}

bool GuiCanvas::tabPrev() {
   GuiControl* top = getTopDialog() ? getTopDialog() : mContent.get();
   if (!top)
      return false;
   GuiControl* prev = top->findNextTabable(mFirstResponder, false);
   if (!prev)
      return false;
   prev->setFirstResponder();
   return true;
}

// ---- input routing ------------------------------------------------------------------------------------------------

bool GuiCanvas::processInputEvent(InputEventInfo& inputEvent) {
   SimObjectPtr<GuiCanvas> self(this);
   if (mFirstResponder && mFirstResponder->onInputEvent(inputEvent))
      return true;
   if (!self)
      return true;   // a script took the canvas down while handling the event
   // Mouse buttons reach the GUI without a cursor only when the game asked for it.
   const bool mouseAllowed = mCursorOn || mAlwaysHandleMouseButtons;
   switch (inputEvent.deviceType) {
   case MouseDeviceType: return mouseAllowed && processMouseEvent(inputEvent);
   case KeyboardDeviceType: return processKeyboardEvent(inputEvent);
   case GamepadDeviceType: return processGamepadEvent(inputEvent);
   case MultitouchDeviceType: return mouseAllowed && processTouchEvent(inputEvent);
   case BluetoothDeviceType: return processBluetoothEvent(inputEvent);
   case WiimoteDeviceType: return processWiimoteEvent(inputEvent);
   default: return false;
   }
}

// Counts presses of one button in a row, each measured from the press just before it. If the
// double-click time were 500 ms, presses at 1000, 1300 and 2000 would count 1, 2 and 1. It also
// sets when checkMouseRepeat may first fire for a held button.
U8 GuiCanvas::countClick(MouseButton button) {
   const U32 now = Platform::getVirtualMilliseconds();
   mNextMouseTime = now + mInitialMouseDelay;
   if (mLastButton == button) {
      // The unsigned subtraction gives the right gap even after the millisecond clock wraps. The
      // limit of 255 keeps the U8 counter from rolling over to 0.
      if (now - mLastMouseDownTime > Platform::getDoubleClickTime())
         mLastMouseClickCount = 1;
      else if (mLastMouseClickCount < 255)
         ++mLastMouseClickCount;
   } else {
      mLastButton = button;
      mLastMouseClickCount = 1;
   }
   mLastMouseDownTime = now;
   return mLastMouseClickCount;
}

bool GuiCanvas::processMouseEvent(InputEventInfo& inputEvent) {
   if (!mPlatformWindow) {
      Con::errorf("GuiCanvas::processMouseEvent - no window present!");
      return false;
   }
   // mLastEvent lives on between events, so a button release still carries the click count of its
   // press. checkMouseRepeat and setCursorOn also send it later, when no new input has arrived.
   mLastEvent.modifier = inputEvent.modifier;

   if (inputEvent.objType == SI_AXIS && (inputEvent.objInst == SI_XAXIS || inputEvent.objInst == SI_YAXIS)) {
      // Each axis arrives as its own event, so a diagonal move passes through here twice. SI_MAKE
      // gives an absolute position and SI_MOVE a distance to add.
      Point2F pt = mCursorPt;
      F32& coord = inputEvent.objInst == SI_XAXIS ? pt.x : pt.y;
      if (inputEvent.action == SI_MAKE)
         coord = inputEvent.fValue;
      else if (inputEvent.action == SI_MOVE)
         coord += inputEvent.fValue;
      else
         return false;
      pt.x = std::clamp(pt.x, 0.0f, static_cast<F32>(std::max(0, getWidth() - 1)));
      pt.y = std::clamp(pt.y, 0.0f, static_cast<F32>(std::max(0, getHeight() - 1)));
      // Compared after clamping: pushing right by 5 from 799 on an 800 wide canvas stays at 799,
      // so the event counts as used but no handler hears of it.
      if (pt == mCursorPt)
         return true;
      mCursorPt = pt;
      mLastEvent.mousePoint = truncPoint(mCursorPt);
      // With several buttons held, one kind of drag is sent, left before right before middle.
      if (mMouseButtonDown)
         rootMouseDragged(mLastEvent);
      else if (mMouseRightButtonDown)
         rootRightMouseDragged(mLastEvent);
      else if (mMouseMiddleButtonDown)
         rootMiddleMouseDragged(mLastEvent);
      else
         rootMouseMove(mLastEvent);
      return true;
   }

   if (inputEvent.objType == SI_AXIS && inputEvent.objInst == SI_ZAXIS) {
      mLastEvent.mousePoint = truncPoint(mCursorPt);
      // The wheel result is passed on from the control, so an unused turn can go elsewhere,
      // whereas moves that reach a handler are reported as used. A turn of 0 is not used.
      if (inputEvent.fValue < 0.0f)
         return rootMouseWheelDown(mLastEvent);
      if (inputEvent.fValue > 0.0f)
         return rootMouseWheelUp(mLastEvent);
      return false;
   }

   if (inputEvent.objType == SI_BUTTON) {
      // A button takes its position from the moves before it.
      mLastEvent.mousePoint = truncPoint(mCursorPt);
      MouseButton button;
      switch (inputEvent.objInst) {
      case KEY_BUTTON0: button = MouseButton::Left; break;
      case KEY_BUTTON1: button = MouseButton::Right; break;
      case KEY_BUTTON2: button = MouseButton::Middle; break;
      default: return false;
      }
      if (inputEvent.action == SI_MAKE) {
         // Counted before the dispatch, so the handler already sees 2 on the second press of a
         // double click.
         mLastEvent.mouseClickCount = countClick(button);
         if (button == MouseButton::Left)
            rootMouseDown(mLastEvent);
         else if (button == MouseButton::Right)
            rootRightMouseDown(mLastEvent);
         else
            rootMiddleMouseDown(mLastEvent);
         return true;
      }
      if (inputEvent.action == SI_BREAK) {
         if (button == MouseButton::Left) {
            // Stops the repeat before the release handler runs. The right and middle buttons leave
            // it alone, because checkMouseRepeat depends on the left one.
            mNextMouseTime = NoMouseRepeat;
            rootMouseUp(mLastEvent);
         } else if (button == MouseButton::Right) {
            rootRightMouseUp(mLastEvent);
         } else {
            rootMiddleMouseUp(mLastEvent);
         }
         return true;
      }
      return false;
   }
   return false;
}

bool GuiCanvas::processTouchEvent(InputEventInfo& inputEvent) {
   if (!mPlatformWindow) {
      Con::errorf("GuiCanvas::processTouchEvent - no window present!");
      return false;
   }
   if (inputEvent.objType != SI_TOUCH)
      return false;
   // The touch point arrived as the mouse moves just before this event.
   mLastEvent.mousePoint = truncPoint(mCursorPt);
   if (inputEvent.objInst != TouchEventObject)
      return false;
   if (inputEvent.action == SI_TOUCHPRESS) {
      // A touch counts as a left press, so it shares the double-click count, the repeat and the
      // drag handling with the mouse.
      mLastEvent.mouseClickCount = countClick(MouseButton::Left);
      rootMouseDown(mLastEvent);
      return true;
   }
   // Any action other than a press is treated as lifting the finger.
   mNextMouseTime = NoMouseRepeat;
   rootMouseUp(mLastEvent);
   return true;
}

bool GuiCanvas::processBluetoothEvent(InputEventInfo& inputEvent) {
   (void)inputEvent;
   return false;
}

bool GuiCanvas::processWiimoteEvent(InputEventInfo& inputEvent) {
   (void)inputEvent;
   return false;
}

// Gamepad buttons have no position, so the focused control is their sole target, and without one
// they go unused. The button number travels in keyCode.
bool GuiCanvas::processGamepadEvent(InputEventInfo& inputEvent) {
   if (!mFirstResponder || inputEvent.objType != SI_BUTTON)
      return false;
   mLastEvent.keyCode = inputEvent.objInst;
   mLastEvent.modifier = inputEvent.modifier;
   if (inputEvent.action == SI_MAKE)
      return mFirstResponder->onGamepadButtonDown(mLastEvent);
   if (inputEvent.action == SI_BREAK)
      return mFirstResponder->onGamepadButtonUp(mLastEvent);
   return false;
}

bool GuiCanvas::processKeyboardEvent(InputEventInfo& inputEvent) {
   mLastEvent.ascii = inputEvent.ascii;
   mLastEvent.modifier = inputEvent.modifier;
   mLastEvent.keyCode = inputEvent.objInst;
   // Tab walks the focus through the top screen's controls, shift-tab backwards.
   if (mCursorOn && inputEvent.objInst == KEY_TAB && (inputEvent.action == SI_MAKE || inputEvent.action == SI_REPEAT)) {
      // Shift is tested as a bit, so Ctrl+Shift+Tab also walks backwards, while walking forwards
      // needs no modifier at all. When no other control can take the focus, Tab falls through to
      // the focused control as an ordinary key.
      if (inputEvent.modifier & SI_SHIFT) {
         if (tabPrev())
            return true;
      } else if (inputEvent.modifier == 0) {
         if (tabNext())
            return true;
      }
   }
   if (!mFirstResponder)
      return false;
   switch (inputEvent.action) {
   case SI_MAKE: return mFirstResponder->onKeyDown(mLastEvent);
   case SI_BREAK: return mFirstResponder->onKeyUp(mLastEvent);
   case SI_REPEAT: return mFirstResponder->onKeyRepeat(mLastEvent);
   default: return false;
   }
}

// ---- root mouse handlers ---------------------------------------------------------------------------------------------

void GuiCanvas::rootMouseDown(const GuiEvent& event) {
   // Set before the handler runs; it turns later moves into drags and suppresses the tooltip. The
   // target comes from findRootHit, which leaves mMouseControl as it was.
   mMouseButtonDown = true;
   if (mMouseCapturedControl) {
      mMouseCapturedControl->onMouseDown(event);
   } else if (GuiControl* hit = findRootHit(event.mousePoint)) {
      hit->onMouseDown(event);
   }
}

// Without a capture the release goes to whatever is under the pointer now, which need not be the
// control that was pressed. A control that must see its own release has to lock the mouse.
void GuiCanvas::rootMouseUp(const GuiEvent& event) {
   mMouseButtonDown = false;
   if (mMouseCapturedControl) {
      mMouseCapturedControl->onMouseUp(event);
      return;
   }
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onMouseUp(event);
}

void GuiCanvas::rootMouseMove(const GuiEvent& event) {
   // Every move restarts the tooltip delay, so the tip appears only after the pointer has rested.
   mHoverStartTime = Platform::getVirtualMilliseconds();
   mHoverPoint = event.mousePoint;
   if (mMouseCapturedControl) {
      SimObjectPtr<GuiCanvas> self(this);
      checkLockMouseMove(event);
      // The capture is tested again because the enter or leave handler just called may have
      // released it.
      if (self && mMouseCapturedControl)
         mMouseCapturedControl->onMouseMove(event);
      return;
   }
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onMouseMove(event);
}

// Follows the same path as a plain move, except that the hover time is not restarted here; no
// tooltip is drawn while the left button is down.
void GuiCanvas::rootMouseDragged(const GuiEvent& event) {
   SimObjectPtr<GuiCanvas> self(this);
   if (mMouseCapturedControl) {
      checkLockMouseMove(event);
      if (self && mMouseCapturedControl)
         mMouseCapturedControl->onMouseDragged(event);
      return;
   }
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onMouseDragged(event);
}

// Unlike a left press, this finds its target through findMouseControl, so the enter and leave
// events of a changed hover come before the press.
void GuiCanvas::rootRightMouseDown(const GuiEvent& event) {
   mMouseRightButtonDown = true;
   if (mMouseCapturedControl) {
      mMouseCapturedControl->onRightMouseDown(event);
      return;
   }
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onRightMouseDown(event);
}

// Goes to the capturing control if there is one, otherwise to the control now under the pointer,
// as for the left button.
void GuiCanvas::rootRightMouseUp(const GuiEvent& event) {
   mMouseRightButtonDown = false;
   if (mMouseCapturedControl) {
      mMouseCapturedControl->onRightMouseUp(event);
      return;
   }
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onRightMouseUp(event);
}

void GuiCanvas::rootRightMouseDragged(const GuiEvent& event) {
   SimObjectPtr<GuiCanvas> self(this);
   if (mMouseCapturedControl) {
      checkLockMouseMove(event);
      if (self && mMouseCapturedControl)
         mMouseCapturedControl->onRightMouseDragged(event);
      return;
   }
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onRightMouseDragged(event);
}

// Middle presses follow the right button's path, including the hover update before the press.
void GuiCanvas::rootMiddleMouseDown(const GuiEvent& event) {
   mMouseMiddleButtonDown = true;
   if (mMouseCapturedControl) {
      mMouseCapturedControl->onMiddleMouseDown(event);
      return;
   }
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onMiddleMouseDown(event);
}

void GuiCanvas::rootMiddleMouseUp(const GuiEvent& event) {
   mMouseMiddleButtonDown = false;
   if (mMouseCapturedControl) {
      mMouseCapturedControl->onMiddleMouseUp(event);
      return;
   }
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onMiddleMouseUp(event);
}

// Reached only while neither the left nor the right button is down, because processMouseEvent
// tests those first.
void GuiCanvas::rootMiddleMouseDragged(const GuiEvent& event) {
   SimObjectPtr<GuiCanvas> self(this);
   if (mMouseCapturedControl) {
      checkLockMouseMove(event);
      if (self && mMouseCapturedControl)
         mMouseCapturedControl->onMiddleMouseDragged(event);
      return;
   }
   findMouseControl(event);
   if (self && mMouseControl)
      mMouseControl->onMiddleMouseDragged(event);
}

// Returns the control's own answer, and false when nothing is under the pointer or the canvas was
// deleted on the way.
bool GuiCanvas::rootMouseWheelUp(const GuiEvent& event) {
   if (mMouseCapturedControl)
      return mMouseCapturedControl->onMouseWheelUp(event);
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   return self && mMouseControl && mMouseControl->onMouseWheelUp(event);
}

bool GuiCanvas::rootMouseWheelDown(const GuiEvent& event) {
   if (mMouseCapturedControl)
      return mMouseCapturedControl->onMouseWheelDown(event);
   SimObjectPtr<GuiCanvas> self(this);
   findMouseControl(event);
   return self && mMouseControl && mMouseControl->onMouseWheelDown(event);
}

// Sends repeats to a control that has the mouse locked while the left button is held; without a
// lock there are none. The time test works across the clock's wrap: with now = 5 and a due time of
// 0xFFFFFFF0 the difference is 21, so the repeat is due.
void GuiCanvas::checkMouseRepeat() {
   if (!mMouseButtonDown || !mMouseCapturedControl || mNextMouseTime == NoMouseRepeat)
      return;
   const U32 now = Platform::getVirtualMilliseconds();
   // Wrap-safe: due once `now` has reached the repeat time.
   if (static_cast<S32>(now - mNextMouseTime) < 0)
      return;
   // Counted from now, not from the missed due time, so a slow frame gives one repeat instead of a
   // burst.
   mNextMouseTime = now + MouseRepeatIntervalMs;
   mMouseCapturedControl->onMouseRepeat(mLastEvent);
}

// ---- geometry and drawing ------------------------------------------------------------------------------------------------

void GuiCanvas::resize(const Point2I& newPosition, const Point2I& newExtent) {
   // Negative sizes become 0. The cursor is clamped again straight away, since a smaller canvas
   // could leave it outside.
   mBounds = RectI(newPosition, Point2I(std::max(0, newExtent.x), std::max(0, newExtent.y)));
   setCursorPos(mCursorPt);
   maintainSizing();
}

void GuiCanvas::maintainSizing() {
   // Every child covers the canvas, so hit tests and dialogs see the whole screen.
   const RectI screen(0, 0, getWidth(), getHeight());
   // Works on a guarded copy, because a control's resize may run code that adds, removes or
   // deletes children. Those that already have the right bounds are skipped.
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* obj : mObjectList)
      if (auto* c = dynamic_cast<GuiControl*>(obj))
         children.emplace_back(c);
   for (auto& c : children)
      if (c && c->getBounds() != screen)
         c->resize(screen.point, screen.extent);
}

// Lets the canvas follow its window. renderFrame calls it every frame, so a window resized by the
// user is picked up at the next one.
void GuiCanvas::syncToWindow() {
   if (!mPlatformWindow)
      return;
   Point2I size(mPlatformWindow->getWidth(), mPlatformWindow->getHeight());
   if (size != getExtent())
      resize(Point2I(0, 0), size);
}

void GuiCanvas::renderFrame() {
   if (!mPlatformWindow)
      return;
   SimObjectPtr<GuiCanvas> self(this);
   // The size is settled before anything else, so held-button repeats and preRender work with the
   // layout that will be drawn.
   syncToWindow();
   checkMouseRepeat();
   if (!self)
      return;
   preRender();
   // preRender can run scripts that delete the canvas or close its window, and beginFrame needs
   // both.
   if (!self || !mPlatformWindow)
      return;
   // When the device refuses the frame, nothing has been started, so there is no endFrame and no
   // signal.
   if (!GFX->beginFrame(mPlatformWindow))
      return;
   getStaticSignal().trigger(true);
   // A listener may have deleted the canvas. The frame is already open by then and must still be
   // ended.
   if (!self) {
      GFX->endFrame();
      return;
   }
   const RectI screen = GFX->getTargetRect();
   GFX->clear(ColorI(0, 0, 0));
   GFX->setClipRect(screen);
   onRender(Point2I(0, 0), screen);
   // Drawing the controls may have narrowed the clip rectangle; without this reset the tooltip and
   // the pointer could be cut off. They come last so that they lie on top, the pointer above the
   // tooltip.
   GFX->setClipRect(screen);
   renderTooltip();
   if (mCursorOn && mShowCursor)
      renderCursor();
   GFX->endFrame();
   getStaticSignal().trigger(false);
}

void GuiCanvas::renderTooltip() {
   GuiControl* ctrl = mMouseControl;
   // No tip for a control without text, with the cursor off, or during a press or capture, when it
   // would get in the way.
   if (!ctrl || ctrl->getTooltip().empty() || !mCursorOn || mMouseButtonDown || mMouseCapturedControl)
      return;
   if (Platform::getVirtualMilliseconds() - mHoverStartTime < TooltipDelayMs)
      return;
   GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiToolTipProfile"));
   // Without a GuiToolTipProfile object the default profile supplies just the font, and fixed
   // colours are used: black on pale yellow.
   const bool own = profile != nullptr;
   if (!profile)
      profile = GuiControlProfile::getDefault();
   if (!profile)
      return;
   GFont* font = profile->getFont();
   const char* text = ctrl->getTooltip().c_str();
   // For text 80 wide and a font 14 high the box is 88 by 18: 4 pixels of room left and right, 2
   // above and below.
   Point2I size(font->getStrWidth(text) + 2 * TooltipPadding, font->getHeight() + TooltipPadding);
   Point2I pos = truncPoint(mCursorPt) + Point2I(0, TooltipCursorGap);
   // Pulls the box back onto the screen: on an 800 wide canvas an 88 wide box at 780 moves to 712.
   // The outer max wins when the box is wider than the canvas, so the start of the text stays
   // visible.
   pos.x = std::max(0, std::min(pos.x, getWidth() - size.x));
   pos.y = std::max(0, std::min(pos.y, getHeight() - size.y));
   RectI box(pos, size);
   GFXDrawUtil* d = GFX->getDrawUtil();
   d->drawRectFill(box, own ? profile->mFillColor : ColorI(255, 255, 225));
   d->drawRect(box, own ? profile->mBorderColor : ColorI(0, 0, 0));
   d->drawText(font, pos + Point2I(TooltipPadding, TooltipPadding / 2), text,
               own ? profile->mFontColors[GuiControlProfile::BaseColor] : ColorI(0, 0, 0));
}

void GuiCanvas::renderCursor() {
   const Point2I pos = truncPoint(mCursorPt);
   GFXDrawUtil* d = GFX->getDrawUtil();
   if (mDefaultCursor) {
      GFXTexHandle& tex = mDefaultCursor->getTexture();
      // A cursor object whose texture did not load falls through to the built-in pointer, so the
      // pointer does not vanish.
      if (tex.isValid()) {
         Point2I at = pos - mDefaultCursor->getHotSpot();
         // The render offset is a fraction of the texture size: 0.5 on a 32 pixel texture shifts
         // the picture by 16, in addition to the hot spot.
         at.x -= static_cast<S32>(mDefaultCursor->mRenderOffset.x * static_cast<F32>(tex.getWidth()));
         at.y -= static_cast<S32>(mDefaultCursor->mRenderOffset.y * static_cast<F32>(tex.getHeight()));
         // Clears any tint left by earlier drawing, which would otherwise colour the cursor.
         d->clearBitmapModulation();
         d->drawBitmap(tex, at);
         return;
      }
   }
   // The built-in pointer: a white wedge with a black edge, its tip on the cursor point.
   for (S32 row = 0; row < ArrowRows; ++row) {
      // Integer division widens the wedge by two pixels every three rows: row 0 gives 0, row 5
      // gives 3 and row 11 gives 7.
      const S32 width = row * 2 / 3;
      // The first two rows and the last are solid black and close the outline; the rows between
      // are white with a black pixel at each end.
      if (row == ArrowRows - 1 || row < 2) {
         d->drawLine(pos.x, pos.y + row, pos.x + width, pos.y + row, ColorI(0, 0, 0));
         continue;
      }
      d->drawLine(pos.x, pos.y + row, pos.x + width, pos.y + row, ColorI(255, 255, 255));
      d->drawLine(pos.x, pos.y + row, pos.x, pos.y + row, ColorI(0, 0, 0));
      d->drawLine(pos.x + width, pos.y + row, pos.x + width, pos.y + row, ColorI(0, 0, 0));
   }
}

// One signal shared by all canvases: true once a frame has begun, false after it has ended. As a
// local static it is built on first use, so listeners may connect during static initialisation in
// any order.
Signal<void(bool)>& GuiCanvas::getStaticSignal() {
   static Signal<void(bool)> signal;
   return signal;
}

const std::vector<GuiCanvas*>& GuiCanvas::getCanvases() {
   return gCanvases;
}

void GuiCanvas::renderAllCanvases() {
   // By index: a canvas deleted during another's frame leaves the list at once.
   for (size_t i = 0; i < gCanvases.size(); ++i)
      gCanvases[i]->renderFrame();
}

// ---- console methods -----------------------------------------------------------------------------------------------------

namespace {
// Takes whatever Sim::findObject accepts and logs the method name on failure. The callers below do
// nothing when it returns null.
GuiControl* findControlArg(const char* method, const char* arg) {
   auto* ctrl = dynamic_cast<GuiControl*>(Sim::findObject(arg));
   if (!ctrl)
      Con::errorf("Canvas.%s: '%s' is not a GUI control.", method, arg);
   return ctrl;
}
} // namespace

// The two numbers are the least and greatest argument counts, including the method name and the
// object, so the script's own first argument is argv[2].
ConsoleMethod(GuiCanvas, setWindowTitle, void, 3, 3, "canvas.setWindowTitle(title) - sets the game window's title.") {
   object->setWindowTitle(argv[2]);
}

ConsoleMethod(GuiCanvas, getWindowTitle, const char*, 2, 2, "canvas.getWindowTitle() - the game window's title.") {
   return object->getWindowTitle();
}

ConsoleMethod(GuiCanvas, setContent, void, 3, 3, "canvas.setContent(ctrl) - shows ctrl as the screen.") {
   if (GuiControl* ctrl = findControlArg("setContent", argv[2]))
      object->setContent(ctrl);
}

ConsoleMethod(GuiCanvas, getContent, S32, 2, 2, "canvas.getContent() - the id of the screen shown, or -1.") {
   GuiControl* c = object->getContent();
   return c ? static_cast<S32>(c->getId()) : -1;
}

ConsoleMethod(GuiCanvas, pushDialog, void, 3, 4, "canvas.pushDialog(ctrl[, layer]) - shows ctrl above the screen.") {
   if (GuiControl* ctrl = findControlArg("pushDialog", argv[2]))
      object->pushDialog(ctrl, argc > 3 ? dAtoi(argv[3]) : 0);
}

ConsoleMethod(GuiCanvas, popDialog, void, 2, 3, "canvas.popDialog([ctrl]) - takes ctrl (or the top dialog) off the canvas.") {
   if (argc < 3) {
      object->popDialog(nullptr);
      return;
   }
   // A wrong name must stop here: passing null on to popDialog would take the top dialog off
   // instead.
   if (GuiControl* ctrl = findControlArg("popDialog", argv[2]))
      object->popDialog(ctrl);
}

ConsoleMethod(GuiCanvas, popLayer, void, 2, 3, "canvas.popLayer([layer]) - takes every dialog of the layer (0) off the canvas.") {
   object->popLayer(argc > 2 ? dAtoi(argv[2]) : 0);
}

ConsoleMethod(GuiCanvas, cursorOn, void, 2, 2, "canvas.cursorOn() - the pointer shows and the GUI takes the mouse.") {
   object->cursorOn();
}

ConsoleMethod(GuiCanvas, cursorOff, void, 2, 2, "canvas.cursorOff() - the pointer goes and the mouse passes to the game.") {
   object->cursorOff();
}

ConsoleMethod(GuiCanvas, isCursorOn, bool, 2, 2, "canvas.isCursorOn() - 1 while the cursor is on.") {
   return object->isCursorOn();
}

ConsoleMethod(GuiCanvas, showCursor, void, 2, 2, "canvas.showCursor() - draws the pointer.") {
   object->showCursor(true);
}

ConsoleMethod(GuiCanvas, hideCursor, void, 2, 2, "canvas.hideCursor() - stops drawing the pointer (it still works).") {
   object->showCursor(false);
}

ConsoleMethod(GuiCanvas, isCursorShown, bool, 2, 2, "canvas.isCursorShown() - 1 while the pointer is drawn.") {
   return object->isCursorShown();
}

ConsoleMethod(GuiCanvas, setCursor, void, 3, 3, "canvas.setCursor(cursor) - draws the pointer with a GuiCursor.") {
   // The cast rejects an object of another class, and the current cursor then stays in use.
   auto* cursor = dynamic_cast<GuiCursor*>(Sim::findObject(argv[2]));
   if (!cursor) {
      Con::errorf("Canvas.setCursor: '%s' is not a GuiCursor.", argv[2]);
      return;
   }
   object->setCursor(cursor);
}

ConsoleMethod(GuiCanvas, getCursorPos, const char*, 2, 2, "canvas.getCursorPos() - \"x y\" of the pointer.") {
   // Fractions are cut off as in the canvas's own hit tests, so scripts get the pixel that events
   // report.
   Point2I p(static_cast<S32>(object->getCursorPos().x), static_cast<S32>(object->getCursorPos().y));
   ConsoleBaseType* t = ConsoleBaseType::getType(TypePoint2I);
   return t ? t->getData(&p, nullptr) : "";
}

ConsoleMethod(GuiCanvas, setCursorPos, void, 3, 4, "canvas.setCursorPos(\"x y\") or (x, y) - moves the pointer.") {
   Point2F p;
   // Two arguments are read as separate numbers, a single one as an "x y" string through the
   // console's point type. Positions off the canvas are clamped by the call below.
   if (argc > 3) {
      p = Point2F(static_cast<F32>(dAtof(argv[2])), static_cast<F32>(dAtof(argv[3])));
   } else if (ConsoleBaseType* t = ConsoleBaseType::getType(TypePoint2F)) {
      t->setData(&p, argv[2], nullptr);
   }
   object->setCursorPos(p);
}

ConsoleMethod(GuiCanvas, getMouseControl, S32, 2, 2, "canvas.getMouseControl() - the id of the control under the pointer, or 0.") {
   GuiControl* c = object->getMouseControl();
   // Nothing under the pointer is reported as 0, while getContent reports no content as -1;
   // scripts have to test for each accordingly.
   return c ? static_cast<S32>(c->getId()) : 0;
}

ConsoleMethod(GuiCanvas, repaint, void, 2, 2, "canvas.repaint() - draws a frame now.") {
   object->renderFrame();
}

ConsoleMethod(GuiCanvas, setVideoMode, void, 4, 7,
              "canvas.setVideoMode(width, height[, fullScreen[, bitDepth[, refreshRate]]]) - changes the game window's mode.") {
   if (!object->getPlatformWindow())
      return;
   // The parser receives the current mode as its starting value, and the window is touched only if
   // the whole text parses.
   VideoMode mode = object->getPlatformWindow()->getVideoMode();
   std::string text;
   // Joins the arguments with single spaces, so 1280, 720 and true become "1280 720 true", the
   // text form that parseVideoMode reads.
   for (S32 i = 2; i < argc; ++i)
      text += std::string(i > 2 ? " " : "") + argv[i];
   std::string why;
   if (!WindowPresenter::parseVideoMode(text.c_str(), mode, &why)) {
      Con::errorf("Canvas.setVideoMode: \"%s\" is not a video mode (%s).", text.c_str(), why.c_str());
      return;
   }
   object->setVideoMode(mode);
}

ConsoleMethod(GuiCanvas, toggleFullScreen, void, 2, 2, "canvas.toggleFullScreen() - switches the game window between full screen and a window.") {
   if (!object->getPlatformWindow())
      return;
   VideoMode mode = object->getPlatformWindow()->getVideoMode();
   // Just the flag is flipped in a copy of the current mode, so the size, bit depth and refresh
   // rate asked for stay the same.
   mode.fullScreen = !mode.fullScreen;
   object->setVideoMode(mode);
}

ConsoleMethod(GuiCanvas, isFullscreen, bool, 2, 2, "canvas.isFullscreen() - 1 while the game window is full screen.") {
   return object->isFullScreen();
}
