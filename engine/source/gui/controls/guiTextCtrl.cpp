/*
 * Shows a single line of text and can size itself to fit. The script field, the script value and a
 * bound console variable all lead to setText, which stores, cuts and then measures the text, so
 * the stored string and the control's size stay in step. A bound variable is polled before
 * drawing, and waking measures again.
 */
#include "gui/controls/guiTextCtrl.h"

#include "gfx/gFont.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiTextCtrl);

void GuiTextCtrl::initPersistFields() {
   Parent::initPersistFields();
   addProtectedField("text", TypeRealString, Offset(mText, GuiTextCtrl), &setTextField, nullptr);
   addField("maxLength", TypeS32, Offset(mMaxStrLen, GuiTextCtrl));
}

bool GuiTextCtrl::setTextField(void* obj, const char* data) {
   if (auto* ctrl = dynamic_cast<GuiTextCtrl*>(static_cast<SimObject*>(obj)))
      ctrl->setText(data);
   // setText has already stored the cut text, so false tells the console not to write the raw
   // value into mText as well.
   return false;
}

void GuiTextCtrl::setText(const char* text) {
   mText = text ? text : "";
   // A negative maxLength counts as 0; cast straight to size_t it would become a huge limit and
   // cut nothing.
   const size_t maxLen = static_cast<size_t>(std::max(0, mMaxStrLen));
   if (mText.size() > maxLen)
      mText.resize(maxLen);
   autoSize();
}

void GuiTextCtrl::autoSize() {
   GuiControlProfile* profile = getProfile();
   if (!profile->mAutoSizeWidth && !profile->mAutoSizeHeight)
      return;
   GFont* font = profile->getFont();
   Point2I extent = getExtent();
   // The offset is counted on both sides: text 50 wide with an offset of 4 gives 50 + 2 * 4 = 58.
   if (profile->mAutoSizeWidth)
      extent.x = font->getStrWidth(mText.c_str()) + 2 * profile->mTextOffset.x;
   if (profile->mAutoSizeHeight)
      extent.y = font->getHeight() + 2 * profile->mTextOffset.y;
   if (extent != getExtent())
      setExtent(extent);
}

const char* GuiTextCtrl::getScriptValue() { return getText(); }

void GuiTextCtrl::setScriptValue(const char* value) { setText(value); }

bool GuiTextCtrl::onWake() {
   if (!Parent::onWake())
      return false;
   // The profile (and so the font) may have changed while asleep.
   autoSize();
   return true;
}

void GuiTextCtrl::onPreRender() {
   if (!hasVariable())
      return;
   const char* value = getVariable();
   // Skips the measuring when the variable still matches the stored text.
   if (mText != value)
      setText(value);
}

void GuiTextCtrl::onRender(Point2I offset, const RectI& updateRect) {
   GuiControlProfile* profile = getProfile();
   const RectI rect(offset, getExtent());
   if (profile->mOpaque)
      GFX->getDrawUtil()->drawRectFill(rect, profile->mFillColor);
   if (profile->mBorder)
      renderBorder(rect, profile->mBorderColor);
   const ColorI color = mActive ? profile->mFontColors[GuiControlProfile::BaseColor]
                                : profile->mFontColors[GuiControlProfile::ColorNA];
   renderJustifiedText(offset + profile->mTextOffset, getExtent(), mText.c_str(), color);
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiTextCtrl, setText, void, 3, 3, "ctrl.setText(text) - shows another text.") {
   object->setText(argv[2]);
}

ConsoleMethod(GuiTextCtrl, getText, const char*, 2, 2, "ctrl.getText() - the text shown.") {
   return Con::getReturnString(object->getText());
}
