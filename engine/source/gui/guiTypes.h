// What GUI controls share: the event a control is handed (GuiEvent), the look a control is drawn
// with (GuiControlProfile, a named object scripts declare once and controls refer to by name), and
// the canvas cursor (GuiCursor).
//   new GuiControlProfile(RedButton) { opaque = true; fillColor = "255 0 0"; fontColor = "255 255 255"; };
//   %ctrl.profile = "RedButton";      // an unknown name logs an error and gives GuiDefaultProfile
#pragma once

#include "core/color.h"
#include "gfx/gfxTextureHandle.h"
#include "math/mPoint.h"
#include "sim/simObject.h"
#include "sim/simObjectPtr.h"

#include <memory>
#include <string>
#include <vector>

class GFont;

// One input event as the canvas hands it to a control: the mouse point is in canvas pixels.
struct GuiEvent {
   U16 ascii = 0;            // character of a key, 0 for none
   U32 modifier = 0;         // SI_* modifier bits held
   U32 keyCode = 0;          // KEY_* of a key event
   Point2I mousePoint;       // cursor position on the canvas
   U8 mouseClickCount = 0;   // 1 single press, 2 double press, ...
};

class GuiControlProfile : public SimObject {
   typedef SimObject Parent;

public:
   enum Justification { LeftJustify = 0, RightJustify = 1, CenterJustify = 2 };
   // Order of the font colours in mFontColors ("fontColors[i]").
   enum FontColorIndex { BaseColor = 0, ColorHL = 1, ColorNA = 2, ColorSEL = 3, NumFontColors = 10 };

   GuiControlProfile();

   // The profile named GuiDefaultProfile; made (and put in the root group) when there is none.
   static GuiControlProfile* getDefault();
   // A profile by name or id. nullptr, with a console error naming `who` and the name, when there
   // is no such profile.
   static GuiControlProfile* find(const char* nameOrId, const char* who);

   // The font of fontType / fontSize (loaded on first use, reloaded after either changes).
   GFont* getFont();
   // The texture of `bitmap`; invalid when there is none or it does not load.
   GFXTexHandle& getTexture();
   // With hasBitmapArray, the pieces of the bitmap: rectangles separated by the colour of its
   // top-left pixel, row by row. Empty otherwise.
   const std::vector<RectI>& getBitmapArrayRects();

   void onStaticModified(const char* slotName, const char* newValue) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiControlProfile);

   // ---- behaviour ----
   bool mTabable = false;           // "tab": reached by tab / shift-tab
   bool mCanKeyFocus = false;       // may become the first responder (keyboard focus)
   bool mMouseOverSelected = false; // lists select the row under the mouse
   bool mModal = true;              // controls take mouse hits (false: clicks pass to the parent)

   // ---- fill and border ----
   bool mOpaque = false;            // fill the control's rect with fillColor
   ColorI mFillColor = ColorI(200, 200, 200);
   ColorI mFillColorHL = ColorI(225, 225, 235);   // pressed / selected
   ColorI mFillColorNA = ColorI(160, 160, 160);   // inactive
   S32 mBorder = 0;                 // 0 none; otherwise an outline is drawn
   S32 mBorderThickness = 1;
   ColorI mBorderColor = ColorI(0, 0, 0);
   ColorI mBorderColorHL = ColorI(60, 60, 200);
   ColorI mBorderColorNA = ColorI(100, 100, 100);

   // ---- text ----
   StringTableEntry mFontType;
   S32 mFontSize = 12;
   // "fontColor", "fontColorHL", "fontColorNA", "fontColorSEL" are the first four; the rest
   // are reached as "fontColors[i]".
   ColorI mFontColors[NumFontColors];
   S32 mAlignment = LeftJustify;    // "justify"
   Point2I mTextOffset;
   ColorI mCursorColor = ColorI(0, 0, 0);   // text cursor of editable controls
   bool mAutoSizeWidth = false;     // text controls size themselves to their text
   bool mAutoSizeHeight = false;

   // ---- bitmap ----
   StringTableEntry mBitmapName;    // "bitmap"
   bool mHasBitmapArray = false;

private:
   std::shared_ptr<GFont> mFont;    // loaded from mFontType / mFontSize on demand
   GFXTexHandle mTexture;
   bool mTextureLoaded = false;     // mTexture was loaded from the current mBitmapName
   std::string mBitmapWhere;        // the script line that named the bitmap, for a missing file
   std::vector<RectI> mBitmapArrayRects;
   bool mBitmapArrayBuilt = false;
};

// The canvas's mouse pointer picture: the bitmap drawn with its hot spot at the cursor position.
class GuiCursor : public SimObject {
   typedef SimObject Parent;

public:
   GFXTexHandle& getTexture();
   const Point2I& getHotSpot() const { return mHotSpot; }
   void onStaticModified(const char* slotName, const char* newValue) override;

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiCursor);

   Point2I mHotSpot;
   Point2F mRenderOffset;           // fraction of the bitmap's size subtracted from the position
   StringTableEntry mBitmapName = nullptr;

private:
   GFXTexHandle mTexture;
   bool mTextureLoaded = false;
   std::string mBitmapWhere;        // the script line that named the bitmap
};

// TypeGuiProfile: a SimObjectPtr<GuiControlProfile> set by profile name or id and read as the name.
DefineConsoleType(TypeGuiProfile)
