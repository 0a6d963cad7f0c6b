// The Qt web view behind one web control, and its page. A view lives on the web thread and is
// driven by the web core's commands; the main thread touches only its shared state (status,
// frame hand-over), always under the core's mutex. In texture mode the page is rendered into an
// image and only the pixels that changed are handed to the control's textures; in native and
// popup mode the page has a window of the window system (a child of the game window, or a
// top-level one) whose pixels the web thread keeps in step with the page.
#pragma once

#include "gfx/gfxTextureHandle.h"
#include "platform/types.h"
#include "source/web/guiWebCore.h"
#include "windowManager/windowSystem.h"

#include <QImage>
#include <QUrl>
#include <QWebPage>
#include <QWebView>

#include <string>
#include <vector>

// One of the two page images that mirror the control's two textures: the pixels as that texture
// has them once the dirty rectangle is copied in. While dirty, the web thread leaves it alone and
// the main thread reads its rectangle; the flag moves the buffer from one thread to the other.
struct WebFrameBuffer {
   static constexpr S32 NoChange = 65535;   // the rectangle's origin when nothing changed

   bool dirty = false;
   std::vector<U32> pixels;                 // texture size squared, 0xffRRGGBB
   S32 x = NoChange, y = NoChange, width = -1, height = -1;

   void resetRect() {
      x = y = NoChange;
      width = height = -1;
   }
};

// What the main thread and the web thread share of a view, under the core's mutex.
struct WebViewShared {
   WebViewStatus status;
   WebFrameBuffer buffers[2];
   S32 current = 0;                // the buffer of the texture the main thread fills next
   bool copied = false;            // the current buffer's rectangle is in the locked texture
   // The texture region the main thread locked for the current buffer (texels == nullptr: none).
   struct Lock {
      U32* texels = nullptr;       // the region's first texel
      S32 pitchBytes = 0;
      S32 width = 0;               // the region as the texture granted it
      S32 height = 0;
   } pendingLock;
   // The locked texture, held from the lock until the frame is taken, so that it outlives the
   // web thread's writes even when its control lets it go first.
   GFXTexHandle lockedHandle;
};

class GuiWebPage : public QWebPage {
   Q_OBJECT
public:
   explicit GuiWebPage(QObject* parent = nullptr);

public slots:
   // Nobody is there to answer a dialog: a long script is stopped and the page's dialogs are
   // logged and answered at once, so a page can never hold the web thread.
   bool shouldInterruptJavaScript() override;

protected:
   void javaScriptAlert(QWebFrame* frame, const QString& msg) override;
   bool javaScriptConfirm(QWebFrame* frame, const QString& msg) override;
   bool javaScriptPrompt(QWebFrame* frame, const QString& msg, const QString& defaultValue, QString* result) override;
   void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;
   QString chooseFile(QWebFrame* frame, const QString& oldFile) override;
   // A page that cannot be loaded is reported on the console and left as Qt leaves it.
   bool supportsExtension(Extension extension) const override;
   bool extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output) override;
};

class GuiWebView : public QWebView {
   Q_OBJECT
public:
   // Refresh interval at construction, before the control gives its frame rate.
   static constexpr S32 DefaultRefreshIntervalMs = 50;

   explicit GuiWebView(GuiWebCore* core);
   ~GuiWebView() override;

   S32 getViewId() const { return mViewId; }
   void setViewId(S32 id) { mViewId = id; }
   S32 getRenderMode() const { return mRenderMode; }
   S32 getTextureSize() const { return mTextureSize; }
   S32 getRefreshInterval() const { return mRefreshIntervalMs; }
   // The window of a native or popup view (0: none).
   WindowHandle getWindow() const { return mWindow; }

   // A view takes its mode once; later requests change nothing (false). A native view becomes a
   // child window of `gameWindow` (a top-level window when there is none).
   bool setRenderMode(S32 mode, S32 textureSize, WindowHandle gameWindow);
   // Every frame of the control: scroll bars and refresh rate; a native window also follows the
   // control's bounds (relative to its parent, as game-window client coordinates).
   void place(S32 x, S32 y, S32 width, S32 height, bool scrollBarsOff, S32 fps);
   // Only native and popup views are ever shown.
   void show();
   void hide();
   void loadUrl(const QString& url);
   // The web thread's half of the texture hand-over: fill a pending lock, then render when due.
   void copyFrame();
   void updateFrame();
   // Native and popup: copies the page into the window when a refresh is due.
   void updateWindow();
   // Synthesises the Qt events of an Input command.
   void handleInput(const WebCommand& command);
   // What the page's "getResult()" returns, as UTF-8; "" when it fails (with a console warning).
   std::string getResult();

   // The address loadUrl asks the page for: "file:///" + a path is taken relative to the current
   // directory (the prefix in any case); an address without "file:///" or "http://" gets
   // "http://" in front.
   static QUrl urlFor(const QString& url);
   // 1000 / fps, an fps below 1 counting as 1.
   static S32 refreshIntervalFor(S32 fps);

   // Read and written under the core's mutex only.
   WebViewShared& shared() { return mShared; }

protected:
   void mousePressEvent(QMouseEvent* event) override;

private slots:
   void loadStartedSlot();
   void loadProgressSlot(int progress);
   void loadFinishedSlot(bool ok);
   void statusBarMessageSlot(const QString& text);
   void titleChangedSlot(const QString& title);
   void urlChangedSlot(const QUrl& url);
   void linkHovered(const QString& link, const QString& title, const QString& textContent);

private:
   static intptr_t windowProc(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam);
   bool renderDue(U32 now) const;
   void sendMouse(S32 type, S32 x, S32 y, S32 button, S32 buttons);
   void sendFocusIn();

   GuiWebCore* mCore;                     // the core whose thread this view lives on
   S32 mViewId = -1;
   S32 mRenderMode = GuiWebCore::RenderNone;
   QImage mImage;                         // texture mode: texture size square, 32-bit RGB
   S32 mTextureSize = -1;
   S64 mLastRenderMs = -1;                // virtual clock of the last render, -1 = never
   S32 mRefreshIntervalMs = DefaultRefreshIntervalMs;
   bool mScrollBarsOff = false;
   WindowHandle mWindow = 0;              // native and popup
   QImage mWindowImage;                   // the page as the window shows it
   WebViewShared mShared;
};
