/*
 * Follows a press from mouse or keyboard to its click and keeps the on/off state of toggle and
 * radio buttons. Both inputs set mDepressed on the way down and call onAction on the way up if it
 * is still set; performClick enters at onAction directly. Script callbacks may delete the button,
 * so code that goes on using it after one checks a SimObjectPtr first, or the callback comes last.
 */
#include "gui/controls/guiButtonBaseCtrl.h"

IMPLEMENT_CONOBJECT(GuiButtonBaseCtrl);

namespace {
const EnumTable::Enums gButtonTypeEnums[] = {
   {GuiButtonBaseCtrl::ButtonTypePush, "PushButton"},
   {GuiButtonBaseCtrl::ButtonTypeCheck, "ToggleButton"},
   {GuiButtonBaseCtrl::ButtonTypeRadio, "RadioButton"},
};
// The 3 is the number of entries above and must change with them.
const EnumTable gButtonTypeTable = {3, gButtonTypeEnums};
} // namespace

void GuiButtonBaseCtrl::initPersistFields() {
   Parent::initPersistFields();
   addField("text", TypeRealString, Offset(mButtonText, GuiButtonBaseCtrl));
   addField("groupNum", TypeS32, Offset(mRadioGroup, GuiButtonBaseCtrl));
   addField("buttonType", TypeEnum, Offset(mButtonType, GuiButtonBaseCtrl), 1, &gButtonTypeTable);
   addField("useMouseEvents", TypeBool, Offset(mUseMouseEvents, GuiButtonBaseCtrl));
}

// Changes the state without touching the variable or calling onClick, unlike a click. An inactive
// button ignores it, also when it comes through setScriptValue.
void GuiButtonBaseCtrl::setStateOn(bool on) {
   if (!mActive || mButtonType == ButtonTypePush)
      return;
   mStateOn = on;
   if (on && mButtonType == ButtonTypeRadio)
      messageSiblings();
}

// Writes mStateOn directly instead of calling setStateOn, so inactive siblings are turned off too.
// Only children of the same parent are reached, and radio buttons left at the default group of -1
// form one group together.
void GuiButtonBaseCtrl::messageSiblings() {
   GuiControl* parent = getParent();
   if (!parent)
      return;
   for (S32 i = 0; i < parent->getChildCount(); ++i) {
      auto* other = dynamic_cast<GuiButtonBaseCtrl*>(parent->getChild(i));
      if (other && other != this && other->mButtonType == ButtonTypeRadio && other->mRadioGroup == mRadioGroup)
         other->mStateOn = false;
   }
}

void GuiButtonBaseCtrl::onAction() {
   if (!mActive)
      return;
   if (mButtonType == ButtonTypeCheck) {
      mStateOn = !mStateOn;
   } else if (mButtonType == ButtonTypeRadio) {
      mStateOn = true;
      messageSiblings();
   }
   // Set before onClick, so the script already reads the new value there.
   if (mButtonType != ButtonTypePush && hasVariable())
      setVariable(mStateOn ? "1" : "0");
   // The script may delete the button (a click often changes the screen).
   SimObjectPtr<GuiButtonBaseCtrl> self(this);
   Con::executef(this, "onClick");
   if (self)
      Parent::onAction();
}

const char* GuiButtonBaseCtrl::getScriptValue() { return mStateOn ? "1" : "0"; }

void GuiButtonBaseCtrl::setScriptValue(const char* value) { setStateOn(dAtob(value)); }

void GuiButtonBaseCtrl::onSleep() {
   mDepressed = false;
   mMouseOver = false;
   Parent::onSleep();
}

void GuiButtonBaseCtrl::onMouseDown(const GuiEvent& event) {
   if (!mActive)
      return;
   SimObjectPtr<GuiButtonBaseCtrl> self(this);
   if (getProfile()->mCanKeyFocus)
      setFirstResponder();
   if (!self)
      return;
   mouseLock();
   mDepressed = true;
   if (mUseMouseEvents)
      Con::executef(this, "onMouseDown");
   // Exactly 2, so a third quick press does not open again. This happens on the press; the release
   // that follows can still make a normal click.
   if (self && event.mouseClickCount == 2) {
      Con::executef(this, "onDoubleClick");
      if (self)
         execAltConsoleCallback();
   }
}

void GuiButtonBaseCtrl::onMouseUp(const GuiEvent& event) {
   (void)event;
   // Comes before the active test, so a button that was disabled while held still gives the mouse
   // back.
   mouseUnlock();
   if (!mActive) {
      mDepressed = false;
      return;
   }
   SimObjectPtr<GuiButtonBaseCtrl> self(this);
   if (mUseMouseEvents)
      Con::executef(this, "onMouseUp");
   if (!self)
      return;
   // Released over the button (it stays depressed only while the mouse is on it): a click.
   const bool clicked = mDepressed;
   // Cleared before onAction, since the button may be gone when that returns.
   mDepressed = false;
   if (clicked)
      onAction();
}

void GuiButtonBaseCtrl::onMouseEnter(const GuiEvent& event) {
   (void)event;
   // While this button holds the mouse, coming back over it presses it again. So press, drag off
   // and release does nothing, but press, drag off, drag back and release is a click.
   if (isMouseLocked())
      mDepressed = true;
   mMouseOver = true;
   if (mUseMouseEvents)
      Con::executef(this, "onMouseEnter");
}

void GuiButtonBaseCtrl::onMouseLeave(const GuiEvent& event) {
   (void)event;
   if (isMouseLocked())
      mDepressed = false;
   mMouseOver = false;
   if (mUseMouseEvents)
      Con::executef(this, "onMouseLeave");
}

void GuiButtonBaseCtrl::onMouseDragged(const GuiEvent& event) {
   (void)event;
   if (mUseMouseEvents)
      Con::executef(this, "onMouseDragged");
}

void GuiButtonBaseCtrl::onRightMouseUp(const GuiEvent& event) {
   (void)event;
   if (mActive)
      Con::executef(this, "onRightClick");
}

bool GuiButtonBaseCtrl::onKeyDown(const GuiEvent& event) {
   if (mActive && (event.keyCode == KEY_SPACE || event.keyCode == KEY_RETURN) && isFirstResponder()) {
      mDepressed = true;
      return true;
   }
   return Parent::onKeyDown(event);
}

bool GuiButtonBaseCtrl::onKeyUp(const GuiEvent& event) {
   // Needs mDepressed, so a key that went down while another control had the keyboard does not
   // click this one when it comes up.
   if (mActive && mDepressed && (event.keyCode == KEY_SPACE || event.keyCode == KEY_RETURN)) {
      mDepressed = false;
      onAction();
      return true;
   }
   return Parent::onKeyUp(event);
}

// Sends no onMouseDown or onMouseUp to the script, and does nothing while the button is inactive.
ConsoleMethod(GuiButtonBaseCtrl, performClick, void, 2, 2, "button.performClick() - clicks the button from a script.") {
   object->performClick();
}

ConsoleMethod(GuiButtonBaseCtrl, setText, void, 3, 3, "button.setText(text) - changes the button's title.") {
   object->setText(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, getText, const char*, 2, 2, "button.getText() - the button's title.") {
   return Con::getReturnString(object->getText());
}

ConsoleMethod(GuiButtonBaseCtrl, setStateOn, void, 3, 3, "button.setStateOn(bool) - turns a toggle or radio button on or off.") {
   object->setStateOn(dAtob(argv[2]));
}

ConsoleMethod(GuiButtonBaseCtrl, getStateOn, bool, 2, 2, "button.getStateOn() - 1 when a toggle or radio button is on.") {
   return object->getStateOn();
}
