// GuiTextCtrl: one line of text in the profile's font, colour and justification. With a
// "variable" the text follows that global variable every frame.
//   new GuiTextCtrl(Score) { text = "Score: 0"; maxLength = 32; };
//   Score.setText("Score: 3");
#pragma once

#include "gui/guiControl.h"

#include <string>

class GuiTextCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   static constexpr S32 DefaultMaxLength = 1024;

   // Cut to maxLength bytes; with the profile's autoSizeWidth/Height the control fits the text.
   virtual void setText(const char* text);
   const char* getText() const { return mText.c_str(); }

   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   bool onWake() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiTextCtrl);

protected:
   void autoSize();

   std::string mText;
   S32 mMaxStrLen = DefaultMaxLength;   // "maxLength"

private:
   static bool setTextField(void* obj, const char* data);
};
