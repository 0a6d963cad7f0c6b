/*
 * Gives GUI profiles and cursors their script field names, and loads their fonts and textures only
 * when something asks for them. A script's write to a field reaches onStaticModified, which drops
 * the font, texture or rectangle list built from that field, and the next getter call builds it
 * again. The rectangle list is cut from the texture, so getBitmapArrayRects fetches that through
 * getTexture first. Controls refer to profiles through TypeGuiProfile, whose setter looks the
 * value up with find and falls back to getDefault.
 */
#include "gui/guiTypes.h"

#include "gfx/gFont.h"
#include "gfx/gfxTypes.h"
#include "math/mathTypes.h"
#include "sim/sim.h"
#include "sim/simSet.h"

#include <strings.h>

IMPLEMENT_CONOBJECT(GuiControlProfile);
IMPLEMENT_CONOBJECT(GuiCursor);

namespace {

constexpr const char* DefaultProfileName = "GuiDefaultProfile";
constexpr const char* DefaultFontType = "Arial";

// Entries are not in value order: "center" sits at index 1 but stands for the value 2.
const EnumTable::Enums gJustifyEnums[] = {
   {GuiControlProfile::LeftJustify, "left"},
   {GuiControlProfile::CenterJustify, "center"},
   {GuiControlProfile::RightJustify, "right"},
};
// The 3 must match the number of entries in gJustifyEnums.
const EnumTable gJustifyTable = {3, gJustifyEnums};

// The default profile made here when scripts declared none; cleared when it dies.
SimObjectPtr<GuiControlProfile>& madeDefaultProfile() {
   // Local to the function, so it is constructed on the first call and not during program start.
   static SimObjectPtr<GuiControlProfile> p;
   return p;
}

// Ignores case, so "FontSize" and "fontsize" both match; a null slot name matches nothing.
bool isSlot(const char* slotName, const char* name) { return slotName && strcasecmp(slotName, name) == 0; }

} // namespace

// ---- GuiControlProfile ----------------------------------------------------------------------------

GuiControlProfile::GuiControlProfile() : mFontType(StringTable->insert(DefaultFontType)), mBitmapName(StringTable->insert("")) {
   // Covers all ten slots, including 4 to 9, which scripts reach only by index. BaseColor keeps
   // this black.
   for (ColorI& c : mFontColors)
      c = ColorI(0, 0, 0);
   mFontColors[ColorHL] = ColorI(40, 40, 40);
   mFontColors[ColorNA] = ColorI(110, 110, 110);
   mFontColors[ColorSEL] = ColorI(255, 255, 255);
}

void GuiControlProfile::initPersistFields() {
   Parent::initPersistFields();
   addField("tab", TypeBool, Offset(mTabable, GuiControlProfile));
   addField("canKeyFocus", TypeBool, Offset(mCanKeyFocus, GuiControlProfile));
   addField("mouseOverSelected", TypeBool, Offset(mMouseOverSelected, GuiControlProfile));
   addField("modal", TypeBool, Offset(mModal, GuiControlProfile));
   addField("opaque", TypeBool, Offset(mOpaque, GuiControlProfile));
   addField("fillColor", TypeColorI, Offset(mFillColor, GuiControlProfile));
   addField("fillColorHL", TypeColorI, Offset(mFillColorHL, GuiControlProfile));
   addField("fillColorNA", TypeColorI, Offset(mFillColorNA, GuiControlProfile));
   addField("border", TypeS32, Offset(mBorder, GuiControlProfile));
   addField("borderThickness", TypeS32, Offset(mBorderThickness, GuiControlProfile));
   addField("borderColor", TypeColorI, Offset(mBorderColor, GuiControlProfile));
   addField("borderColorHL", TypeColorI, Offset(mBorderColorHL, GuiControlProfile));
   addField("borderColorNA", TypeColorI, Offset(mBorderColorNA, GuiControlProfile));
   addField("fontType", TypeString, Offset(mFontType, GuiControlProfile));
   addField("fontSize", TypeS32, Offset(mFontSize, GuiControlProfile));
   // Exposes the whole array; the four fields after it point into the same storage, so
   // fontColors[1] and fontColorHL change the same colour.
   addField("fontColors", TypeColorI, Offset(mFontColors, GuiControlProfile), NumFontColors);
   addField("fontColor", TypeColorI, Offset(mFontColors[BaseColor], GuiControlProfile));
   addField("fontColorHL", TypeColorI, Offset(mFontColors[ColorHL], GuiControlProfile));
   addField("fontColorNA", TypeColorI, Offset(mFontColors[ColorNA], GuiControlProfile));
   addField("fontColorSEL", TypeColorI, Offset(mFontColors[ColorSEL], GuiControlProfile));
   // Scripts use the words of the table while mAlignment holds the number, so "right" is stored as
   // 1.
   addField("justify", TypeEnum, Offset(mAlignment, GuiControlProfile), 1, &gJustifyTable);
   addField("textOffset", TypePoint2I, Offset(mTextOffset, GuiControlProfile));
   addField("cursorColor", TypeColorI, Offset(mCursorColor, GuiControlProfile));
   addField("autoSizeWidth", TypeBool, Offset(mAutoSizeWidth, GuiControlProfile));
   addField("autoSizeHeight", TypeBool, Offset(mAutoSizeHeight, GuiControlProfile));
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiControlProfile));
   addField("hasBitmapArray", TypeBool, Offset(mHasBitmapArray, GuiControlProfile));
}

GuiControlProfile* GuiControlProfile::getDefault() {
   if (auto* p = dynamic_cast<GuiControlProfile*>(Sim::findObject(DefaultProfileName)))
      return p;
   // Reached when no profile answers to the name. A fallback registered without a name cannot be
   // found by the lookup above, so without this pointer each call would make another one.
   SimObjectPtr<GuiControlProfile>& made = madeDefaultProfile();
   if (made)
      return made;
   auto* p = new GuiControlProfile;
   // Another kind of object may hold the name; the fallback then stays nameless.
   bool ok = Sim::findObject(DefaultProfileName) ? p->registerObject() : p->registerObject(DefaultProfileName);
   // Nothing else holds the unregistered object, so it is deleted here. This is the one path that
   // returns nullptr, and callers have to allow for it.
   if (!ok) {
      delete p;
      return nullptr;
   }
   Sim::getRootGroup()->addObject(p);
   made = p;
   return p;
}

// A null or empty name gives nullptr without an error. An object of another class under that name
// fails the cast and is reported as unknown.
GuiControlProfile* GuiControlProfile::find(const char* nameOrId, const char* who) {
   if (!nameOrId || !*nameOrId)
      return nullptr;
   auto* p = dynamic_cast<GuiControlProfile*>(Sim::findObject(nameOrId));
   if (!p)
      Con::scriptErrorf("%s: unknown GUI profile '%s'; using %s.", who ? who : "GuiControlProfile", nameOrId,
                        DefaultProfileName);
   return p;
}

// Only drops what was cached; loading waits for the next getter call. C++ code that writes the
// members directly does not pass through here and keeps the old font or texture.
void GuiControlProfile::onStaticModified(const char* slotName, const char* newValue) {
   if (isSlot(slotName, "fontType") || isSlot(slotName, "fontSize"))
      mFont.reset();
   // The rectangles were cut from the old picture, so they go with it. The script location is
   // saved now because the load happens later, when the script has moved on.
   if (isSlot(slotName, "bitmap")) {
      mTexture.free();
      mTextureLoaded = false;
      mBitmapArrayBuilt = false;
      mBitmapWhere = Con::getScriptLocation();
   }
   // The texture does not depend on this flag, so only the rectangle list is marked for
   // rebuilding.
   if (isSlot(slotName, "hasBitmapArray"))
      mBitmapArrayBuilt = false;
   Parent::onStaticModified(slotName, newValue);
}

GFont* GuiControlProfile::getFont() {
   // A size of 0 or below becomes 1, so -5 is not cast to a huge unsigned number. If create gives
   // nothing, mFont stays empty and the next call tries again. The profile keeps its own
   // reference, which a later font change drops.
   if (!mFont)
      mFont = GFont::create(mFontType ? mFontType : DefaultFontType, mFontSize > 0 ? static_cast<U32>(mFontSize) : 1u);
   return mFont.get();
}

GFXTexHandle& GuiControlProfile::getTexture() {
   if (!mTextureLoaded) {
      // Set before the load, so a bitmap that fails to load is tried once and not on every call. A
      // new "bitmap" value clears it.
      mTextureLoaded = true;
      if (mBitmapName && *mBitmapName) {
         Con::ScriptLocationScope at(mBitmapWhere);
         mTexture = GFXTexHandle(mBitmapName);
      }
   }
   return mTexture;
}

const std::vector<RectI>& GuiControlProfile::getBitmapArrayRects() {
   if (mBitmapArrayBuilt)
      return mBitmapArrayRects;
   // Set before the early return below, so an empty result is remembered too.
   mBitmapArrayBuilt = true;
   mBitmapArrayRects.clear();
   GFXTexHandle& tex = getTexture();
   if (!mHasBitmapArray || !tex.isValid())
      return mBitmapArrayRects;
   const GFXTextureObject* t = tex.getPointer();
   const S32 w = t->getWidth(), h = t->getHeight();
   // Pixel (0, 0) is itself a separator, so row 0 never starts a strip.
   const ColorI sep = t->getColor(0, 0);
   auto isSep = [&](S32 x, S32 y) { return t->getColor(x, y) == sep; };
   // A strip starts on a row whose first pixel is not the separator; within it, pieces run left
   // to right between separator columns, each as tall as its own first column.
   S32 y = 0;
   // Example: a bitmap 6 wide and 4 high, with rows 0 and 3 all separator and rows 1 and 2 reading
   // A A sep B B B. The strip starts at y = 1 and gives (0, 1, 2, 2) and (3, 1, 3, 2) as x, y,
   // width, height; y then moves to 3 and the scan ends.
   while (y < h) {
      if (isSep(0, y)) {
         ++y;
         continue;
      }
      S32 x = 0;
      while (x < w) {
         if (isSep(x, y)) {
            ++x;
            continue;
         }
         S32 x0 = x;
         while (x < w && !isSep(x, y))
            ++x;
         S32 y1 = y;
         while (y1 < h && !isSep(x0, y1))
            ++y1;
         mBitmapArrayRects.push_back(RectI(x0, y, x - x0, y1 - y));
      }
      // The strip ends where column 0 meets a separator, whatever the heights of its other pieces.
      while (y < h && !isSep(0, y))
         ++y;
   }
   return mBitmapArrayRects;
}

// ---- GuiCursor --------------------------------------------------------------------------------------

void GuiCursor::initPersistFields() {
   Parent::initPersistFields();
   addField("hotSpot", TypePoint2I, Offset(mHotSpot, GuiCursor));
   addField("renderOffset", TypePoint2F, Offset(mRenderOffset, GuiCursor));
   addField("bitmapName", TypeFilename, Offset(mBitmapName, GuiCursor));
}

// Works like the profile's version: drops the old texture, and remembers where the script named
// the new bitmap for the later load.
void GuiCursor::onStaticModified(const char* slotName, const char* newValue) {
   if (isSlot(slotName, "bitmapName")) {
      mTexture.free();
      mTextureLoaded = false;
      mBitmapWhere = Con::getScriptLocation();
   }
   Parent::onStaticModified(slotName, newValue);
}

GFXTexHandle& GuiCursor::getTexture() {
   if (!mTextureLoaded) {
      // One attempt per bitmap value, whether or not it succeeds. With no bitmap named, the handle
      // is returned as it stands.
      mTextureLoaded = true;
      if (mBitmapName && *mBitmapName) {
         Con::ScriptLocationScope at(mBitmapWhere);
         mTexture = GFXTexHandle(mBitmapName);
      }
   }
   return mTexture;
}

// ---- TypeGuiProfile ---------------------------------------------------------------------------------

ConsoleType(GuiProfile, TypeGuiProfile, sizeof(SimObjectPtr<GuiControlProfile>))
ConsoleGetType(TypeGuiProfile) {
   const GuiControlProfile* p = static_cast<const SimObjectPtr<GuiControlProfile>*>(dptr)->get();
   if (!p)
      return "";
   // A nameless profile reads as its id, which the setter also accepts, so the value can be
   // written back.
   return p->getName() ? p->getName() : p->getIdString();
}
ConsoleSetType(TypeGuiProfile) {
   // An empty value selects the default profile quietly, while an unknown one logs an error first.
   GuiControlProfile* p = GuiControlProfile::find(value, "TypeGuiProfile");
   *static_cast<SimObjectPtr<GuiControlProfile>*>(dptr) = p ? p : GuiControlProfile::getDefault();
}
