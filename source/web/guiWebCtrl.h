// GuiWebCtrl: a GUI control that shows a web page. The page lives on the web thread (GuiWebCore);
// the control asks for it in onAdd, forwards the mouse and the keyboard to it, and every frame
// copies the page's title, hovered link and load progress into its fields. In "texture" mode the
// page is drawn into the GUI from two textures that the web thread fills in turn; in "native"
// and "popup" mode it is a window of its own.
//   new GuiWebCtrl(Page) { renderMode = "texture"; extent = "400 300"; url = "file:///web/page.html"; };
//   Page.loadURL("http://127.0.0.1:8000/");   echo(Page.getJavaScriptValue());   // page's getResult()
#pragma once

#include "gfx/gfxTextureHandle.h"
#include "gui/guiControl.h"

#include <string>

class GuiWebCtrl : public GuiControl {
   typedef GuiControl Parent;

public:
   // The values scripts give renderMode; the web core uses the same numbers.
   enum RenderMode : S32 {
      RenderTexture = 1,
      RenderNative = 2,
      RenderPopup = 3,
   };
   // texSize -1 means this; textures are texSize x texSize.
   static constexpr S32 DefaultTexSize = 512;
   // Six page-sized arrays of 32-bit pixels exist per texture-mode control (two textures, the
   // page image and two buffers on the web thread); beyond this side they no longer fit in memory.
   static constexpr S32 MaxTexSize = 4096;
   // fps beyond this all mean "no pause between renders" (1000 / fps is then 0 ms); it is worth a
   // warning, since such a number is more likely a mistake than a wish.
   static constexpr S32 MaxFps = 1000;
   // Addresses longer than this are loaded, with a warning: they are most likely a mistake (a
   // page's whole text in the address), and lines that name them show only their start.
   static constexpr size_t LongUrlBytes = 65536;

   GuiWebCtrl();
   ~GuiWebCtrl() override;

   bool onAdd() override;
   void onRemove() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;

   // Mouse points go to the page as the control's local pixels; every click is a left click.
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   // Also turns the canvas's keyboard translation on (and off again when the focus goes).
   void setFirstResponder() override;
   using GuiControl::setFirstResponder;
   void onLoseFirstResponder() override;
   // True when the key went to the page (a key with a Qt code or a character, while active).
   bool onKeyDown(const GuiEvent& event) override;
   bool onKeyUp(const GuiEvent& event) override;

   // Queues `url` for the view (loaded at once when it exists) and remembers it in `url`.
   void setURL(const char* url);
   // What the page's "getResult()" returns; "" without a view or a web core.
   std::string getJavaScriptValue() const;

   // A key as the page gets it: the Qt key (-1 for none), the Qt modifiers and the character it
   // types (0 for none). False when the key has neither a Qt key nor a character.
   struct PageKey {
      S32 qtKey = -1;
      S32 qtModifiers = 0;
      U16 character = 0;
   };
   // `character` is what the key types under the event's shift state.
   static bool makePageKey(U32 keyCode, U32 modifier, U16 character, PageKey& out);
   // The same with the character the engine's key table gives the key.
   static bool makePageKey(U32 keyCode, U32 modifier, PageKey& out);
   // The modulation alpha an opacity draws with: opacity x 255 truncated, limited to 255 as an
   // unsigned number (so a negative opacity below -1/255 draws opaque).
   static U8 opacityToAlpha(F32 opacity);

   S32 getViewId() const { return mViewId; }
   // The texture onRender draws (texture mode), and the one handed to the web thread, if any.
   GFXTexHandle* getDisplayedTexture() const { return mDisplayedTexture; }
   GFXTextureObject* getLockedTexture() const { return mLockedTexture; }
   // Page frames shown so far: how often a filled back texture became the displayed one.
   U32 getFramesShown() const { return mFramesShown; }

   static void initPersistFields();
   DECLARE_CONOBJECT(GuiWebCtrl);

private:
   // Once per onRender: the view follows the control, the status fields follow the view.
   void updateView();
   // The canvas frame signal: at the end of a frame drawn with this control, the back texture is
   // handed over (or, once filled, swapped in).
   void onCanvasFrame(bool frameBegins);
   // Key down and up share one road; `down` picks the queue operation.
   bool forwardKey(const GuiEvent& event, bool down);
   // A warning for an fps that means something other than it says, once per value.
   void checkFps();
   // The control as console lines name it.
   const char* who() const;

   S32 mRenderMode = RenderTexture;        // read by onAdd and every onRender
   S32 mViewId = -1;                       // the view at the web core; -1 none
   GFXTexHandle mTextureA;                 // texture mode: the two textures taken in turn
   GFXTexHandle mTextureB;
   GFXTexHandle* mDisplayedTexture = nullptr;       // &mTextureA or &mTextureB: what onRender draws
   GFXTextureObject* mLockedTexture = nullptr;      // the back texture while the web thread fills it
   S32 mTexSize = -1;                      // side of the textures and page image; -1 -> DefaultTexSize
   F32 mOpacity = 1.0f;                    // alpha of the drawn texture
   S32 mFps = 20;                          // refresh rate of the page image
   std::string mStatusBarMessage;          // the link under the pointer, every frame
   std::string mPageTitle;                 // every frame
   F32 mLoadProgress = 0.0f;               // 0 to 1, every frame
   std::string mUrl;                       // the last URL given to setURL; loaded by onAdd
   bool mFrameWanted = false;              // set by a texture-mode onRender, cleared at the frame's end
   bool mDisableScrollBars = false;
   U32 mFramesShown = 0;                   // back textures swapped in (read by diagnostics)
   S32 mCheckedFps = 20;                   // the fps value checkFps last looked at
};
