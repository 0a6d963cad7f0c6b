/*
 * Holds a picture that comes either from a file name or from a ready texture handle, and draws it
 * once stretched or repeated as tiles. The name decides the lifetime: a named texture is loaded in
 * onWake or setBitmap and released in onSleep, while an empty name marks a handle that sleeping
 * and waking leave alone.
 */
#include "gui/controls/guiBitmapCtrl.h"

#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"

IMPLEMENT_CONOBJECT(GuiBitmapCtrl);

void GuiBitmapCtrl::initPersistFields() {
   Parent::initPersistFields();
   addProtectedField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapCtrl), &setBitmapField, nullptr);
   addField("wrap", TypeBool, Offset(mWrap, GuiBitmapCtrl));
}

bool GuiBitmapCtrl::setBitmapField(void* obj, const char* data) {
   if (auto* ctrl = dynamic_cast<GuiBitmapCtrl*>(static_cast<SimObject*>(obj)))
      ctrl->setBitmap(data);
   // setBitmap has already stored the cleaned name; false keeps the field system from writing the
   // raw string over it.
   return false;
}

void GuiBitmapCtrl::setBitmap(const char* name, bool resize) {
   std::string path = name ? name : "";
   for (char& c : path)
      if (c == '\\')
         c = '/';
   mBitmapName = StringTable->insert(path, true);
   mBitmapWhere = Con::getScriptLocation();
   if (!mAwake)
      return;
   // An empty name replaces the old texture with an empty handle, which takes the picture away.
   mTextureObject = *mBitmapName ? GFXTexHandle(mBitmapName) : GFXTexHandle();
   if (resize && mTextureObject.isValid())
      setExtent(Point2I(mTextureObject.getWidth(), mTextureObject.getHeight()));
}

void GuiBitmapCtrl::setBitmapHandle(const GFXTexHandle& handle, bool resize) {
   mTextureObject = handle;
   // Clearing the name matters: with the old one left in place, onSleep would free this handle and
   // onWake would load the old file instead.
   mBitmapName = StringTable->insert("");
   if (resize && mTextureObject.isValid())
      setExtent(Point2I(mTextureObject.getWidth(), mTextureObject.getHeight()));
}

void GuiBitmapCtrl::setValue(S32 x, S32 y) {
   const S32 w = mTextureObject.isValid() ? mTextureObject.getWidth() : 0;
   const S32 h = mTextureObject.isValid() ? mTextureObject.getHeight() : 0;
   // Kept within one tile, so any offset draws the same as its remainder.
   mStartPoint.x = w > 0 ? ((x % w) + w) % w : x;
   mStartPoint.y = h > 0 ? ((y % h) + h) % h : y;
}

bool GuiBitmapCtrl::onWake() {
   if (!Parent::onWake())
      return false;
   if (mBitmapName && *mBitmapName) {
      Con::ScriptLocationScope at(mBitmapWhere);
      mTextureObject = GFXTexHandle(mBitmapName);
   }
   return true;
}

void GuiBitmapCtrl::onSleep() {
   // A picture set by name is loaded again on waking; one handed in as a handle is kept.
   if (mBitmapName && *mBitmapName)
      mTextureObject.free();
   Parent::onSleep();
}

void GuiBitmapCtrl::onRender(Point2I offset, const RectI& updateRect) {
   GFXDrawUtil* d = GFX->getDrawUtil();
   const RectI rect(offset, getExtent());
   if (mTextureObject.isValid()) {
      if (!mKeepBitmapModulation)
         d->clearBitmapModulation();
      if (mWrap) {
         // With a start of 54, a tile width of 64 and a control 100 wide, columns are drawn at
         // -54, 10 and 74.
         const S32 w = mTextureObject.getWidth();
         const S32 h = mTextureObject.getHeight();
         // Tiles from one before the start point to past the far edge; the clip does the rest.
         for (S32 y = -mStartPoint.y; y < getHeight(); y += h)
            for (S32 x = -mStartPoint.x; x < getWidth(); x += w)
               d->drawBitmap(mTextureObject, Point2I(offset.x + x, offset.y + y));
      } else {
         d->drawBitmapStretch(mTextureObject, rect);
      }
      // Leaves no tint behind for whatever draws next, unless the subclass manages the modulation
      // itself.
      if (!mKeepBitmapModulation)
         d->clearBitmapModulation();
   }
   GuiControlProfile* profile = getProfile();
   if (profile->mBorder || !mTextureObject.isValid())
      d->drawRect(rect, profile->mBorderColor);
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiBitmapCtrl, setBitmap, void, 3, 4, "ctrl.setBitmap(name[, resize]) - shows another picture; resize takes its size.") {
   object->setBitmap(argv[2], argc > 3 && dAtob(argv[3]));
}

ConsoleMethod(GuiBitmapCtrl, setValue, void, 4, 4, "ctrl.setValue(x, y) - scrolls a wrapped picture.") {
   object->setValue(dAtoi(argv[2]), dAtoi(argv[3]));
}
