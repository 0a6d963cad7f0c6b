// GuiButtonBaseCtrl: what every button shares. A press on the button captures the mouse; the
// release over it is a click: the button toggles (ToggleButton) or selects itself in its radio
// group (RadioButton), sets its "variable", calls the script's onClick and runs its "command".
// A double press also calls onDoubleClick and runs "altCommand". With useMouseEvents the script
// also hears onMouseDown, onMouseUp, onMouseEnter, onMouseLeave and onMouseDragged.
//   new GuiButtonCtrl(Play) { text = "Play"; command = "startGame();"; };
//   function Play::onClick(%this) { echo("play"); }
#pragma once

#include "gui/guiControl.h"

#include <string>

class GuiButtonBaseCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   enum ButtonType { ButtonTypePush = 0, ButtonTypeCheck = 1, ButtonTypeRadio = 2 };

   void setText(const char* text) { mButtonText = text ? text : ""; }
   const char* getText() const { return mButtonText.c_str(); }
   bool getStateOn() const { return mStateOn; }
   // Toggle and radio buttons only; a radio button turned on turns its group's others off.
   void setStateOn(bool on);
   bool isDepressed() const { return mDepressed; }
   bool isMouseOver() const { return mMouseOver; }
   S32 getButtonType() const { return mButtonType; }
   // What a press and release on the button does, without the mouse.
   void performClick() { onAction(); }

   void onAction() override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   void onSleep() override;

   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   // Space and return press the button that has the keyboard.
   bool onKeyDown(const GuiEvent& event) override;
   bool onKeyUp(const GuiEvent& event) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiButtonBaseCtrl);

protected:
   // Turns off the other radio buttons of this button's group among its siblings.
   void messageSiblings();

   std::string mButtonText;    // "text"
   S32 mButtonType = ButtonTypePush;
   S32 mRadioGroup = -1;       // "groupNum"
   bool mUseMouseEvents = false;
   bool mDepressed = false;    // pressed and the mouse is still over it
   bool mMouseOver = false;
   bool mStateOn = false;      // toggle and radio buttons
};
