/*
 * Shows a web page as a GUI control by turning engine callbacks into commands for the web thread
 * and reading back what that thread shares. Registration creates the view and, in texture mode,
 * two textures; each render then posts the control's place and settings, copies the page status
 * into the script fields and draws the displayed texture. The swap between the two textures waits
 * for the end of the canvas frame, driven by a flag that rendering sets. Mouse and key events
 * become queue commands, so only the script value query can hold the caller. Removal undoes
 * registration: view, lock, textures, signal.
 */
#include "source/web/guiWebCtrl.h"

#include "console/consoleTypes.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "gui/guiCanvas.h"
#include "source/web/guiWebCore.h"
#include "windowManager/windowInputGenerator.h"

#include <Qt>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>

IMPLEMENT_CONOBJECT(GuiWebCtrl);

namespace {

// These numbers go to createView unchanged, so they must stay equal to GuiWebCore::RenderMode.
const EnumTable::Enums RenderModeEnums[] = {
   {GuiWebCtrl::RenderTexture, "texture"},
   {GuiWebCtrl::RenderNative, "native"},
   {GuiWebCtrl::RenderPopup, "popup"},
};
// The 3 is the row count of RenderModeEnums and has to change with it.
const EnumTable RenderModeTable = {3, RenderModeEnums};

// The order of the control among the canvas frame signal's listeners.
constexpr F32 CanvasFrameOrder = 0.5f;

// A texture is R8G8B8X8: its fourth byte is not alpha, so a texture the page has not filled yet
// shows black, not the screen behind it.
constexpr U32 UnfilledTexel = 0xFF000000u;

// Every texel is written before the handle is returned, because the control may draw this texture
// before the web thread has delivered a first frame. If the pixels cannot be locked, the fill is
// skipped and the texture is returned all the same.
GFXTexHandle makePageTexture(S32 size) {
   GFXTexHandle tex = GFXTexHandle::create(size, size);
   if (U32* texels = tex.lockPixels())
      std::fill(texels, texels + static_cast<size_t>(size) * static_cast<size_t>(size), UnfilledTexel);
   tex.unlockPixels();
   return tex;
}

// The length is passed explicitly, so text containing a zero character is not cut there.
std::string toEngineString(const QString& s) {
   const QByteArray utf8 = s.toUtf8();
   return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Puts the new fields ahead of the inherited ones, which the registry lists first.
void moveFieldsToFront(AbstractClassRep* rep, size_t inheritedCount) {
   AbstractClassRep::FieldList& fields = rep->mFieldList;
   // With 3 inherited fields and 9 new ones, the rotation starts at index 3: the new ones land at
   // 0 to 8 in their own order and the inherited ones follow at 9 to 11. When nothing was added
   // there is nothing to move.
   if (inheritedCount < fields.size())
      std::rotate(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(inheritedCount), fields.end());
}

} // namespace

GuiWebCtrl::GuiWebCtrl() = default;

// The view, the texture lock and the signal are given up in onRemove, not here.
GuiWebCtrl::~GuiWebCtrl() = default;

void GuiWebCtrl::initPersistFields() {
   AbstractClassRep* rep = getStaticClassRep();
   // Taken before the first addField, since this count marks where the new fields begin.
   const size_t inherited = rep->mFieldList.size();
   addField("renderMode", TypeEnum, Offset(mRenderMode, GuiWebCtrl), 1, &RenderModeTable);
   // Bound straight to the member; updateView sends the current value with every render, so a
   // change takes effect without a setter.
   addField("fps", TypeS32, Offset(mFps, GuiWebCtrl), "Refresh framerate for RENDER_TEXTURE mode, 20fps is the default");
   addField("texSize", TypeS32, Offset(mTexSize, GuiWebCtrl),
            "The size of the backing texture in pixels for RENDER_TEXTURE mode.  In this mode, the extent of the Gui "
            "is clamped to this value.  Immutable once set.");
   addField("url", TypeRealString, Offset(mUrl, GuiWebCtrl), "URL");
   addField("disableScrollBars", TypeBool, Offset(mDisableScrollBars, GuiWebCtrl), "Disable native web page scroll bars");
   addField("statusBarMessage", TypeRealString, Offset(mStatusBarMessage, GuiWebCtrl), "");
   addField("pageTitle", TypeRealString, Offset(mPageTitle, GuiWebCtrl), "");
   addField("loadProgress", TypeF32, Offset(mLoadProgress, GuiWebCtrl), "");
   addField("opacity", TypeF32, Offset(mOpacity, GuiWebCtrl), "");
   moveFieldsToFront(rep, inherited);
   Parent::initPersistFields();
}

// ---- lifetime --------------------------------------------------------------------------------------

bool GuiWebCtrl::onAdd() {
   const bool added = Parent::onAdd();

   // The default has to be filled in before the range check, or an unset texSize would be reported
   // as an error.
   if (mTexSize == -1)
      mTexSize = DefaultTexSize;
   if (mTexSize < 1 || mTexSize > MaxTexSize) {
      Con::errorf("GuiWebCtrl::onAdd - texSize %d is outside 1..%d; using %d.", mTexSize, MaxTexSize, DefaultTexSize);
      mTexSize = DefaultTexSize;
   }

   if (mViewId == -1) {
      const RectI bounds = getBounds();
      // In the window modes no textures are made and mDisplayedTexture stays null, which is what
      // keeps onRender and onCanvasFrame from touching them.
      if (mRenderMode == RenderTexture) {
         mTextureA = makePageTexture(mTexSize);
         mTextureB = makePageTexture(mTexSize);
         mDisplayedTexture = &mTextureA;
      }
      // The id is usable at once: the load queued below runs after the creation because commands
      // execute in order.
      mViewId = GuiWebCore::createView(mRenderMode, bounds.extent.x, bounds.extent.y, mTexSize);
      if (!mUrl.empty()) {
         // setURL stores its argument in mUrl, so it must not read from it while doing so.
         const std::string url = mUrl;
         setURL(url.c_str());
      }
   }

   // The signal is static, not tied to one canvas; mFrameWanted tells onCanvasFrame whether this
   // control was drawn.
   GuiCanvas::getStaticSignal().notify(this, &GuiWebCtrl::onCanvasFrame, CanvasFrameOrder);
   return added;
}

void GuiWebCtrl::onRemove() {
   Parent::onRemove();
   if (mViewId != -1) {
      GuiWebCore::destroyView(mViewId);
      // Back to -1, so a later onAdd would create a fresh view and later commands cannot name the
      // old one.
      mViewId = -1;
   }
   // The web core keeps its own hold on a texture it is filling, so the copy still under way
   // lands in a live texture even after ours are let go here.
   if (mLockedTexture) {
      // The lock is released while our handles still hold the texture, before they are freed
      // below.
      mLockedTexture->unlock();
      mLockedTexture = nullptr;
   }
   mDisplayedTexture = nullptr;
   // Both textures are made together in onAdd, so testing the first covers the second.
   if (mTextureA) {
      mTextureA.free();
      mTextureB.free();
   }
   // Must mirror the notify in onAdd, otherwise the signal would go on calling a control that has
   // been removed.
   GuiCanvas::getStaticSignal().remove(this, &GuiWebCtrl::onCanvasFrame);
}

bool GuiWebCtrl::onWake() {
   if (!Parent::onWake())
      return false;
   // forwardKey passes keys to the page only while the control is active.
   setActive(true);
   GuiWebCore::setViewVisible(mViewId, true);
   return true;
}

void GuiWebCtrl::onSleep() {
   GuiWebCore::setViewVisible(mViewId, false);
   Parent::onSleep();
}

// ---- drawing ---------------------------------------------------------------------------------------

U8 GuiWebCtrl::opacityToAlpha(F32 opacity) {
   // Truncated to 64 bits the way the processor converts: values it cannot hold (NaN, beyond
   // the range) become the "indefinite" integer, the lowest one.
   const F64 scaled = static_cast<F64>(opacity) * 255.0;
   // This start value remains for NaN, which fails both comparisons, and for numbers out of range.
   // Its low 32 bits are zero, so such opacities draw with alpha 0.
   S64 truncated = std::numeric_limits<S64>::min();
   if (scaled > static_cast<F64>(std::numeric_limits<S64>::min()) &&
       scaled < static_cast<F64>(std::numeric_limits<S64>::max()))
      truncated = static_cast<S64>(scaled);
   // Keeps the low 32 bits as an unsigned number. 0.5 gives 127.5, truncated to 127; 2.0 gives
   // 510, limited to 255; -0.5 gives -127, which wraps to 4294967169 and is limited to 255 as
   // well.
   const U32 alpha = static_cast<U32>(static_cast<U64>(truncated));
   return static_cast<U8>(std::min<U32>(alpha, 255));
}

void GuiWebCtrl::onRender(Point2I offset, const RectI& updateRect) {
   GuiControlProfile* profile = getProfile();
   // A click on the native page window: the page wants the keyboard. A control without a view
   // has nothing to take (and -1 is also what "nothing focused" reads as).
   if (mRenderMode == RenderNative && mViewId != -1 && GuiWebCore::takeFocusedView(mViewId) == mViewId &&
       profile->mCanKeyFocus)
      setFirstResponder();

   // Runs in every mode, since window views need their place and the script fields their status
   // too; in texture mode it also requests the next frame.
   updateView();

   const Point2I extent = getExtent();
   if (mRenderMode == RenderTexture && mDisplayedTexture && mDisplayedTexture->isValid()) {
      GFXDrawUtil* draw = GFX->getDrawUtil();
      draw->setBitmapModulation(ColorI(255, 255, 255, opacityToAlpha(mOpacity)));
      // Texels map one to one onto pixels; past the texture's edge it repeats. Only the copies
      // that reach the visible part are drawn, however large the extent.
      const S32 texW = mDisplayedTexture->getWidth();
      const S32 texH = mDisplayedTexture->getHeight();
      RectI visible(offset, extent);
      if (visible.intersect(updateRect)) {
         // Rounds down to the start of the copy that holds the first visible pixel: with a 512
         // texture and a visible part starting 700 pixels into the control, 700 / 512 * 512 is
         // 512. The intersection lies inside the control, so the difference is not negative.
         const S32 firstX = (visible.point.x - offset.x) / texW * texW;
         const S32 firstY = (visible.point.y - offset.y) / texH * texH;
         const S32 endX = visible.point.x + visible.extent.x - offset.x;
         const S32 endY = visible.point.y + visible.extent.y - offset.y;
         for (S32 y = firstY; y < endY; y += texH) {
            for (S32 x = firstX; x < endX; x += texW) {
               // The last copy is cut at the control's edge: at extent 600 and x 512 it is 88
               // pixels wide.
               const RectI src(0, 0, std::min(texW, extent.x - x), std::min(texH, extent.y - y));
               draw->drawBitmapSR(*mDisplayedTexture, offset + Point2I(x, y), src);
            }
         }
      }
      // Without this the page's opacity would carry over to whatever is drawn next.
      draw->clearBitmapModulation();
   }

   if (profile->mBorder)
      GFX->getDrawUtil()->drawRect(RectI(offset, extent), profile->mBorderColor);

   // Children come last, so they lie over the page image and the border.
   renderChildControls(offset, updateRect);
}

const char* GuiWebCtrl::who() const {
   return getName() ? getName() : getIdString();
}

void GuiWebCtrl::checkFps() {
   // Called on every render; remembering the last value keeps a bad fps from warning each frame.
   // The remembered value starts at the default of 20.
   if (mFps == mCheckedFps)
      return;
   mCheckedFps = mFps;
   if (mFps < 1)
      Con::warnf("GuiWebCtrl: fps %d of %s is below 1; its page is redrawn at most once a second.", mFps, who());
   else if (mFps > MaxFps)
      Con::warnf("GuiWebCtrl: fps %d of %s is above %d; its page is redrawn whenever it changes, without a pause.",
                 mFps, who(), MaxFps);
}

void GuiWebCtrl::updateView() {
   checkFps();
   const RectI bounds = getBounds();
   // Posting this each frame does not fill the queue, because a waiting place command of the same
   // view takes the newer values.
   GuiWebCore::placeView(mViewId, bounds.point.x, bounds.point.y, bounds.extent.x, bounds.extent.y, mDisableScrollBars,
                         mFps);

   // Starts empty on purpose: getViewStatus does not touch it for an unknown id, so the fields
   // then read as empty and 0 instead of keeping old values.
   WebViewStatus status;
   GuiWebCore::getViewStatus(mViewId, status);
   mStatusBarMessage = toEngineString(status.statusBarMessage);
   mPageTitle = toEngineString(status.pageTitle);
   mLoadProgress = static_cast<F32>(status.loadProgress) / 100.0f;

   if (mRenderMode == RenderTexture)
      mFrameWanted = true;
}

void GuiWebCtrl::onCanvasFrame(bool frameBegins) {
   if (frameBegins)
      return;
   if (mFrameWanted && mDisplayedTexture) {
      // The web thread is only ever given the texture that is not on display. Starting with A
      // shown, B is locked and handed over; on a later frame fetchFrame returns true, B becomes
      // the displayed one, and the next call hands over A.
      GFXTexHandle& back = mDisplayedTexture == &mTextureA ? mTextureB : mTextureA;
      if (GuiWebCore::fetchFrame(mViewId, back, mLockedTexture)) {
         mDisplayedTexture = &back;
         ++mFramesShown;
      }
   }
   // Cleared even when no new frame came, so a control that is no longer drawn stops asking for
   // frames.
   mFrameWanted = false;
}

// ---- page ------------------------------------------------------------------------------------------

void GuiWebCtrl::setURL(const char* url) {
   const char* text = url ? url : "";
   const size_t length = std::strlen(text);
   if (length > LongUrlBytes)
      Con::warnf("GuiWebCtrl::setURL - %s is given an address of %zu bytes; it is loaded as it is.", who(), length);
   // Script text is UTF-8; a URL naming a file or path outside ASCII must reach Qt as the same
   // characters.
   GuiWebCore::postLoadUrl(mViewId, QString::fromUtf8(text));
   // Kept even when there is no view yet: the load posted for id -1 has no effect, and onAdd loads
   // the remembered address later.
   mUrl = text;
}

std::string GuiWebCtrl::getJavaScriptValue() const {
   if (mViewId == -1)
      return std::string();
   // Waits for the web thread, up to GuiWebCore::JavaScriptTimeoutMs, so calling it every frame
   // can slow the game.
   return GuiWebCore::getJavaScriptValue(mViewId);
}

// ---- input -----------------------------------------------------------------------------------------

void GuiWebCtrl::onMouseDown(const GuiEvent& event) {
   // The profile decides only about the keyboard focus; the click reaches the page either way.
   if (getProfile()->mCanKeyFocus)
      setFirstResponder();
   const Point2I local = globalToLocalCoord(event.mousePoint);
   GuiWebCore::postMouseDown(mViewId, local.x, local.y, 0);
}

void GuiWebCtrl::onMouseUp(const GuiEvent& event) {
   const Point2I local = globalToLocalCoord(event.mousePoint);
   GuiWebCore::postMouseUp(mViewId, local.x, local.y, 0);
}

void GuiWebCtrl::onMouseMove(const GuiEvent& event) {
   const Point2I local = globalToLocalCoord(event.mousePoint);
   GuiWebCore::postMouseMove(mViewId, local.x, local.y);
}

// The queue has no separate drag event; the page sees a move between the press and the release.
void GuiWebCtrl::onMouseDragged(const GuiEvent& event) { onMouseMove(event); }

void GuiWebCtrl::setFirstResponder() {
   Parent::setFirstResponder();
   // A control outside a canvas has no root. Native accelerators go off while the page has the
   // focus, so that key combinations arrive as key events; onLoseFirstResponder reverses both
   // settings.
   if (GuiCanvas* root = getRoot()) {
      root->enableKeyboardTranslation();
      root->setNativeAcceleratorsEnabled(false);
   }
}

void GuiWebCtrl::onLoseFirstResponder() {
   if (GuiCanvas* root = getRoot()) {
      root->setNativeAcceleratorsEnabled(true);
      root->disableKeyboardTranslation();
   }
   Parent::onLoseFirstResponder();
}

bool GuiWebCtrl::makePageKey(U32 keyCode, U32 modifier, U16 character, PageKey& out) {
   out = PageKey();
   if (keyCode == 0)
      return false;
   const bool found = GuiWebCore::translateKey(keyCode, out.qtKey);
   // One of the two is enough: a character without a Qt key goes out with qtKey -1, and a key
   // without a character, such as an arrow, with character 0.
   if (!found && character == 0)
      return false;
   if (modifier & SI_CTRL)
      out.qtModifiers |= Qt::ControlModifier;
   if (modifier & SI_SHIFT)
      out.qtModifiers |= Qt::ShiftModifier;
   if (modifier & SI_ALT)
      out.qtModifiers |= Qt::AltModifier;
   out.character = character;
   return true;
}

bool GuiWebCtrl::makePageKey(U32 keyCode, U32 modifier, PageKey& out) {
   // The key table's character: upper case with a shift key held, lower case otherwise.
   const U32 shiftState = (modifier & SI_SHIFT) ? U32(SI_LSHIFT) : 0u;
   // Larger codes are excluded before the narrowing cast, which would turn 0x10041 into 0x41, a
   // different key.
   const U16 character = keyCode > 0xFFFF ? 0 : WindowInputGenerator::asciiFromKeyCode(static_cast<U16>(keyCode), shiftState);
   return makePageKey(keyCode, modifier, character, out);
}

bool GuiWebCtrl::forwardKey(const GuiEvent& event, bool down) {
   PageKey key;
   // Keys the page cannot use, and all keys while inactive, take the normal GUI route, whose
   // result is returned.
   if (!mActive || !makePageKey(event.keyCode, event.modifier, key))
      return down ? Parent::onKeyDown(event) : Parent::onKeyUp(event);
   // Character 0 must become an empty string; QString(QChar(0)) would be one character long.
   const QString text = key.character ? QString(QChar(key.character)) : QString();
   if (down)
      GuiWebCore::postKeyDown(mViewId, key.qtKey, key.qtModifiers, text);
   else
      GuiWebCore::postKeyUp(mViewId, key.qtKey, key.qtModifiers, text);
   return true;
}

bool GuiWebCtrl::onKeyDown(const GuiEvent& event) { return forwardKey(event, true); }

bool GuiWebCtrl::onKeyUp(const GuiEvent& event) { return forwardKey(event, false); }

// ---- console ---------------------------------------------------------------------------------------

ConsoleMethod(GuiWebCtrl, loadURL, void, 3, 3, "(URL)") { object->setURL(argv[2]); }

ConsoleMethod(GuiWebCtrl, getJavaScriptValue, const char*, 2, 2, "return value from javascript") {
   const std::string value = object->getJavaScriptValue();
   // The local string ends with this function, so the text is copied into the console's buffer;
   // the extra byte holds the terminating zero.
   char* buffer = Con::getReturnBuffer(static_cast<U32>(value.size() + 1));
   std::memcpy(buffer, value.c_str(), value.size() + 1);
   return buffer;
}
