// GuiControl: the base of every GUI element. Controls form a tree (a control is a group of its
// children, positioned in its coordinates), and a control's name heads its method chain
// (Name -> class -> ...), so `function MainMenu::onWake(%this)` serves the control named MainMenu.
// A control is awake while its tree hangs under a canvas: it then receives input from the canvas
// (GuiCanvas) and draws itself each frame with its profile (GuiControlProfile).
//   new GuiControl(Screen) { profile = "ScreenProfile"; extent = "1024 768";
//      new GuiButtonCtrl(Ok) { position = "10 10"; extent = "80 24"; text = "OK"; command = "doOk();"; };
//   };
//   Canvas.setContent(Screen);
#pragma once

#include "gui/guiTypes.h"
#include "platform/event.h"
#include "sim/simSet.h"

#include <string>

class GuiCanvas;

class GuiControl : public SimGroup {
   typedef SimGroup Parent;

public:
   // How a control follows its parent's size change along each axis.
   enum HorizSizing {
      HorizResizeRight = 0,    // keeps its left edge and width
      HorizResizeWidth = 1,    // keeps both margins: the width changes
      HorizResizeLeft = 2,     // keeps its right margin
      HorizResizeCenter = 3,   // stays centred
      HorizResizeRelative = 4, // scales position and width with the parent
   };
   enum VertSizing {
      VertResizeBottom = 0,
      VertResizeHeight = 1,
      VertResizeTop = 2,
      VertResizeCenter = 3,
      VertResizeRelative = 4,
   };

   GuiControl();
   ~GuiControl() override;

   bool onAdd() override;
   void onRemove() override;

   // ---- the tree ----
   // A control added to an awake parent wakes; one taken out of it sleeps. Members that are not
   // controls are kept (the group owns them) but take no part in drawing or input.
   void addObject(SimObject* obj) override;
   using SimGroup::addObject;
   void removeObject(SimObject* obj) override;
   GuiControl* getParent() const;
   // The canvas at the top of the tree, or nullptr.
   GuiCanvas* getRoot() const;
   // The child controls (members that are controls), in drawing order.
   S32 getChildCount() const;
   GuiControl* getChild(S32 index) const;
   // The canvas layer of a dialog (0 for everything else).
   S32 getLayer() const { return mLayer; }
   void setLayer(S32 layer) { mLayer = layer; }

   // ---- position and size (in the parent's coordinates) ----
   const Point2I& getPosition() const { return mBounds.point; }
   const Point2I& getExtent() const { return mBounds.extent; }
   const Point2I& getMinExtent() const { return mMinExtent; }
   const RectI& getBounds() const { return mBounds; }
   S32 getLeft() const { return mBounds.point.x; }
   S32 getTop() const { return mBounds.point.y; }
   S32 getWidth() const { return mBounds.extent.x; }
   S32 getHeight() const { return mBounds.extent.y; }
   // Moves and sizes the control (the extent is kept at least minExtent); when the extent
   // changes, the children follow their sizing rules and the parent hears childResized.
   virtual void resize(const Point2I& newPosition, const Point2I& newExtent);
   void setPosition(const Point2I& p) { resize(p, mBounds.extent); }
   void setExtent(const Point2I& e) { resize(mBounds.point, e); }
   void setMinExtent(const Point2I& e) { mMinExtent = e; }
   // The parent's extent changed from `oldParentExtent`: applies horizSizing and vertSizing.
   virtual void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent);
   virtual void childResized(GuiControl* child) { (void)child; }
   // Canvas coordinates of a point given in this control's coordinates, and back.
   Point2I localToGlobalCoord(const Point2I& src) const;
   Point2I globalToLocalCoord(const Point2I& src) const;
   // True when a point in the parent's coordinates lies on the control.
   virtual bool pointInControl(const Point2I& parentCoordPoint);
   // The deepest visible control under `pt` (this control's coordinates) whose profile is modal,
   // searching the top child first; this control when no child is hit. Children above
   // `initialLayer` are skipped when it is 0 or more.
   virtual GuiControl* findHitControl(const Point2I& pt, S32 initialLayer = -1);

   // ---- state ----
   bool isVisible() const { return mVisible; }
   virtual void setVisible(bool value);
   bool isActive() const { return mActive; }
   virtual void setActive(bool value);
   bool isAwake() const { return mAwake; }
   // Never nullptr: a control without a profile uses GuiDefaultProfile.
   GuiControlProfile* getProfile();
   void setControlProfile(GuiControlProfile* profile);
   // By name or id; an unknown profile logs an error and gives the default profile.
   void setProfileByName(const char* name);
   const std::string& getTooltip() const { return mTooltip; }

   // ---- waking and sleeping ----
   // Wakes the children, then this control (onWake, then the script's onWake); sleeps them the
   // same way (onSleep, then the script's onSleep).
   void awaken();
   void sleep();
   // Sets the awake flag; false refuses to wake. Subclasses call the parent's first.
   virtual bool onWake();
   // Clears the awake flag.
   virtual void onSleep();

   // ---- drawing ----
   // Once per frame before drawing, on every awake control of the tree (this one first).
   void preRender();
   virtual void onPreRender() {}
   // Draws the control at `offset` (canvas pixels); `updateRect` is the visible part of it.
   // The base draws the profile's fill (when opaque) and border, then the children.
   virtual void onRender(Point2I offset, const RectI& updateRect);
   // Draws each visible child clipped to its own rect within `updateRect`.
   void renderChildControls(Point2I offset, const RectI& updateRect);
   // Text in the profile's font, aligned by its justify inside (offset, extent), centred vertically.
   void renderJustifiedText(Point2I offset, Point2I extent, const char* text, ColorI color);
   // The profile's border (borderThickness nested outlines) along the inside of `bounds`.
   void renderBorder(const RectI& bounds, ColorI color);
   // Every frame is drawn whole, so there is nothing to mark; kept for controls that ask.
   void setUpdate() {}

   // ---- input (mouse points are in canvas coordinates) ----
   // Every input event reaches the first responder here before the canvas routes it.
   virtual bool onInputEvent(const InputEventInfo& event);
   virtual void onMouseUp(const GuiEvent& event);
   virtual void onMouseDown(const GuiEvent& event);
   virtual void onMouseMove(const GuiEvent& event);
   virtual void onMouseDragged(const GuiEvent& event);
   virtual void onMouseEnter(const GuiEvent& event);
   virtual void onMouseLeave(const GuiEvent& event);
   // The left button held on the mouse-locked control: first after the canvas's initial delay,
   // then at its repeat rate.
   virtual void onMouseRepeat(const GuiEvent& event);
   // The wheel goes to the parent unless a control takes it; true when taken.
   virtual bool onMouseWheelUp(const GuiEvent& event);
   virtual bool onMouseWheelDown(const GuiEvent& event);
   virtual void onRightMouseDown(const GuiEvent& event);
   virtual void onRightMouseUp(const GuiEvent& event);
   virtual void onRightMouseDragged(const GuiEvent& event);
   virtual void onMiddleMouseDown(const GuiEvent& event);
   virtual void onMiddleMouseUp(const GuiEvent& event);
   virtual void onMiddleMouseDragged(const GuiEvent& event);
   // Keys go to the first responder; the base passes them to the parent. True when taken.
   virtual bool onKeyDown(const GuiEvent& event);
   virtual bool onKeyUp(const GuiEvent& event);
   virtual bool onKeyRepeat(const GuiEvent& event);
   virtual bool onGamepadButtonDown(const GuiEvent& event);
   virtual bool onGamepadButtonUp(const GuiEvent& event);

   // Sends the canvas's mouse events to this control only, until mouseUnlock.
   void mouseLock();
   void mouseUnlock();
   bool isMouseLocked();

   // ---- keyboard focus ----
   // Makes this control the first responder when it is awake, visible and its profile can take
   // key focus; then calls onGainFirstResponder.
   virtual void setFirstResponder();
   // Records `firstResponder` here and in every parent up to the canvas.
   virtual void setFirstResponder(GuiControl* firstResponder);
   void makeFirstResponder(bool value);
   void clearFirstResponder();
   bool isFirstResponder();
   GuiControl* getFirstResponder() const { return mFirstResponder; }
   // Script callbacks "onGainFirstResponder" / "onLoseFirstResponder".
   virtual void onGainFirstResponder();
   virtual void onLoseFirstResponder();
   // Tab order: depth first over awake, visible, active controls whose profile has "tab".
   GuiControl* findFirstTabable();
   // The tabable control after (or before) `from` in this tree, wrapping; nullptr if none.
   GuiControl* findNextTabable(GuiControl* from, bool forward);

   // ---- dialogs ----
   virtual void onDialogPush();   // script "onDialogPush"
   virtual void onDialogPop();    // script "onDialogPop"

   // ---- value, command and variable ----
   virtual const char* getScriptValue();
   virtual void setScriptValue(const char* value);
   // Runs the "command" (or "altCommand") text with $ThisControl set to this control.
   const char* execConsoleCallback();
   const char* execAltConsoleCallback();
   // The control's action: runs "command", or calls the script's onAction when there is none.
   virtual void onAction();
   const char* getConsoleCommand() const { return mConsoleCommand; }
   void setConsoleCommand(const char* command);
   // The global variable the control is tied to ("variable"), if any.
   void setVariable(const char* value);
   const char* getVariable();
   bool hasVariable() const { return mConsoleVariable && *mConsoleVariable; }

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiControl);

protected:
   void linkNamespaces() override;
   void unlinkNamespaces() override;

   SimObjectPtr<GuiControlProfile> mProfile;
   RectI mBounds;                    // position in the parent's coordinates and extent
   Point2I mMinExtent = Point2I(8, 2);
   S32 mHorizSizing = HorizResizeRight;
   S32 mVertSizing = VertResizeBottom;
   bool mVisible = true;
   bool mActive = true;
   bool mAwake = false;
   S32 mLayer = 0;
   StringTableEntry mConsoleVariable;   // "variable"
   StringTableEntry mConsoleCommand;    // "command"
   StringTableEntry mAltConsoleCommand; // "altCommand"
   std::string mTooltip;
   SimObjectPtr<GuiControl> mFirstResponder;   // within this control's tree

private:
   static bool setPositionField(void* obj, const char* data);
   static bool setExtentField(void* obj, const char* data);
   static bool setProfileField(void* obj, const char* data);
   static const char* getProfileField(void* obj, const char* data);
   static bool setVisibleField(void* obj, const char* data);
   static bool setActiveField(void* obj, const char* data);
   void collectTabable(std::vector<GuiControl*>& out);
};
