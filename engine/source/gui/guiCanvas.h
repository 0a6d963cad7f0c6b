// GuiCanvas: the root of the GUI and owner of the game window. `new GuiCanvas(Canvas);` in a
// script opens the window; `Canvas.setWindowTitle("...")` retitles it, which is the title other
// threads find the window by. The canvas is its window's input controller: it moves the cursor,
// finds the control under it, tracks mouse capture, mouse-over and double clicks, and hands keys
// to the first responder. Its children are the content (Canvas.setContent) followed by the
// dialogs (Canvas.pushDialog) in layer order; all of them are kept the canvas's size.
//   Canvas.setContent(MainScreen);  Canvas.pushDialog(MessageBox, 1);  Canvas.popDialog(MessageBox);
#pragma once

#include "core/tSignal.h"
#include "gui/guiControl.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowInputGenerator.h"

#include <vector>

class PlatformWindow;

class GuiCanvas : public GuiControl, public IProcessInput {
   typedef GuiControl Parent;

public:
   // The canvas waits this long after a press before the first mouse repeat, then repeats at
   // MouseRepeatIntervalMs while the button is held on a mouse-locked control.
   static constexpr U32 DefaultInitialMouseDelayMs = 300;
   static constexpr U32 MouseRepeatIntervalMs = 50;
   // A still mouse over a control with a tooltip shows it after this long.
   static constexpr U32 TooltipDelayMs = 1000;

   GuiCanvas();
   ~GuiCanvas() override;

   bool onAdd() override;
   void onRemove() override;

   PlatformWindow* getPlatformWindow() const { return mPlatformWindow; }
   void setWindowTitle(const char* title);
   const char* getWindowTitle() const;
   // Size, full screen and depth of the game window (a real window on the screen follows it).
   void setVideoMode(const VideoMode& mode);
   bool isFullScreen() const;

   // ---- content and dialogs ----
   // Replaces the content (the old content and the dialogs of layer 0 go back to the root group,
   // asleep). The same content again does nothing.
   void setContent(GuiControl* gui);
   GuiControl* getContent() const;
   // Adds a dialog above every dialog of its layer and below those of higher layers.
   void pushDialog(GuiControl* gui, S32 layer = 0);
   // Takes a dialog off the canvas; nullptr takes the topmost dialog.
   void popDialog(GuiControl* gui = nullptr);
   // Takes every dialog of `layer` off the canvas.
   void popLayer(S32 layer);
   // The topmost dialog of the canvas, or nullptr.
   GuiControl* getTopDialog() const;

   // ---- cursor ----
   void setCursorOn(bool on);
   void cursorOn() { setCursorOn(true); }
   void cursorOff() { setCursorOn(false); }
   bool isCursorOn() const { return mCursorOn; }
   // Drawing only: a hidden cursor still moves and clicks.
   void showCursor(bool show) { mShowCursor = show; }
   bool isCursorShown() const { return mShowCursor; }
   void setCursor(GuiCursor* cursor) { mDefaultCursor = cursor; }
   GuiCursor* getCursor() const { return mDefaultCursor; }
   Point2F getCursorPos() const { return mCursorPt; }
   // Moves the cursor (clamped to the canvas) without sending mouse events.
   void setCursorPos(const Point2F& pt);
   // Mouse events are handled even with the cursor off (see processInputEvent).
   void setAlwaysHandleMouseButtons(bool on) { mAlwaysHandleMouseButtons = on; }
   bool getAlwaysHandleMouseButtons() const { return mAlwaysHandleMouseButtons; }
   void setInitialMouseDelay(U32 ms) { mInitialMouseDelay = ms; }

   // ---- mouse capture and mouse-over ----
   void mouseLock(GuiControl* lockingControl);
   void mouseUnlock(GuiControl* lockingControl);
   GuiControl* getMouseLockedControl() const { return mMouseCapturedControl; }
   GuiControl* getMouseControl() const { return mMouseControl; }
   // The event the last mouse, touch or key input left (mouse point, click count, key).
   const GuiEvent& getLastEvent() const { return mLastEvent; }

   // ---- keyboard focus ----
   // Records the new first responder and tells the old one it lost the keyboard.
   void setFirstResponder(GuiControl* firstResponder) override;
   using GuiControl::setFirstResponder;
   bool tabNext();
   bool tabPrev();
   // Keyboard translation and native accelerators of the window (used by controls that take
   // text for another toolkit); only recorded here, the window system has no accelerators.
   void enableKeyboardTranslation() { mKeyboardTranslation = true; }
   void disableKeyboardTranslation() { mKeyboardTranslation = false; }
   bool isKeyboardTranslationEnabled() const { return mKeyboardTranslation; }
   void setNativeAcceleratorsEnabled(bool enabled) { mNativeAccelerators = enabled; }
   bool getNativeAcceleratorsEnabled() const { return mNativeAccelerators; }

   // ---- input ----
   // Routing: the first responder's onInputEvent first; then by device: mouse and multitouch
   // only while the cursor is on or alwaysHandleMouseButtons is set, keyboard, gamepad, and the
   // bluetooth and wiimote hooks. Any other device: false.
   bool processInputEvent(InputEventInfo& inputEvent) override;
   virtual bool processMouseEvent(InputEventInfo& inputEvent);
   // A touch press or release acts as the left mouse button at the cursor position.
   virtual bool processTouchEvent(InputEventInfo& inputEvent);
   // Hooks for derived canvases; the canvas itself takes none of these.
   virtual bool processBluetoothEvent(InputEventInfo& inputEvent);
   virtual bool processWiimoteEvent(InputEventInfo& inputEvent);
   virtual bool processGamepadEvent(InputEventInfo& inputEvent);
   virtual bool processKeyboardEvent(InputEventInfo& inputEvent);

   void rootMouseDown(const GuiEvent& event);
   void rootMouseUp(const GuiEvent& event);
   void rootMouseMove(const GuiEvent& event);
   void rootMouseDragged(const GuiEvent& event);
   void rootRightMouseDown(const GuiEvent& event);
   void rootRightMouseUp(const GuiEvent& event);
   void rootRightMouseDragged(const GuiEvent& event);
   void rootMiddleMouseDown(const GuiEvent& event);
   void rootMiddleMouseUp(const GuiEvent& event);
   void rootMiddleMouseDragged(const GuiEvent& event);
   bool rootMouseWheelUp(const GuiEvent& event);
   bool rootMouseWheelDown(const GuiEvent& event);

   // ---- geometry and drawing ----
   // The canvas is its window's client size; its children are kept that size too.
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void maintainSizing();
   // Draws one frame of the canvas into its window: the content, the dialogs, a tooltip and the
   // cursor. Also sends mouse repeats and follows the window's size.
   virtual void renderFrame();
   // Triggered with true as a canvas starts drawing a frame and with false once it is presented.
   static Signal<void(bool)>& getStaticSignal();
   // Every canvas that has a window, in creation order (the main loop renders them each frame).
   static const std::vector<GuiCanvas*>& getCanvases();
   static void renderAllCanvases();

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiCanvas);

private:
   enum class MouseButton { None, Left, Right, Middle };

   void closeWindow();
   void onWindowClose(WindowId window);
   // Click counting shared by the mouse buttons and touches: the count grows while presses of
   // the same button come within the platform's double-click time.
   U8 countClick(MouseButton button);
   // Hit test from the top child down (the content is below every dialog).
   GuiControl* findRootHit(const Point2I& pt);
   void findMouseControl(const GuiEvent& event);
   void checkLockMouseMove(const GuiEvent& event);
   void refreshMouseControl();
   void checkMouseRepeat();
   void syncToWindow();
   void renderTooltip();
   void renderCursor();

   PlatformWindow* mPlatformWindow = nullptr;   // owned; deleting it closes the window

   SimObjectPtr<GuiControl> mContent;
   SimObjectPtr<GuiControl> mMouseCapturedControl;   // gets every mouse event while set
   SimObjectPtr<GuiControl> mMouseControl;           // the control under the cursor
   SimObjectPtr<GuiCursor> mDefaultCursor;

   // Cursor and mouse state.
   Point2F mCursorPt;
   bool mCursorOn = true;
   bool mShowCursor = true;
   bool mAlwaysHandleMouseButtons = false;
   bool mMouseButtonDown = false;
   bool mMouseRightButtonDown = false;
   bool mMouseMiddleButtonDown = false;
   GuiEvent mLastEvent;

   // Clicks and repeats.
   MouseButton mLastButton = MouseButton::None;
   U8 mLastMouseClickCount = 0;
   U32 mLastMouseDownTime = 0;
   U32 mInitialMouseDelay = DefaultInitialMouseDelayMs;
   U32 mNextMouseTime = 0xFFFFFFFFu;

   // Tooltip: when the mouse came to rest over the current mouse control.
   U32 mHoverStartTime = 0;
   Point2I mHoverPoint;

   bool mKeyboardTranslation = false;
   bool mNativeAccelerators = true;
};
