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

// A text of a page (an address, a message) as a console line shows it: at most `maxChars`
// characters, and the length of the whole when it is cut.
std::string webLogText(const QString& text, int maxChars = 200);

// What the main thread and the web thread share of a view, under the core's mutex.
struct WebViewShared {
   WebViewStatus status;
   QString address;                // the page's address, or the one asked for while it loads
   U32 renders = 0;                // renders of the page so far (diagnostics)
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
   // What a page may say a second before the rest is refused (dialogs) or left out (console
   // messages), with one line, until it has been quieter for a while.
   static constexpr int DialogsPerSecond = 10;
   static constexpr int ConsoleMessagesPerSecond = 100;

   explicit GuiWebPage(QObject* parent = nullptr);

   // When the page last opened a dialog or wrote a console line (monotonic ms, -1: never).
   S64 lastMessageMs() const { return mLastMessageMs; }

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

private:
   // Counts what a page says in the current second.
   struct Budget {
      // A page that went over its budget is refused until it has stayed within it this long.
      static constexpr S64 CalmMs = 5000;
      S64 secondStartMs = -1;
      int used = 0;
      bool refusing = false;
      S64 lastOverMs = -1;     // when it last went over
      // True when one more fits; `startsRefusing` becomes true on the first refusal of a run.
      bool take(int perSecond, bool& startsRefusing);
   };
   // A dialog (true: answer it as usual) or a console message (true: log it).
   bool allowDialog();
   bool allowConsoleMessage();
   std::string address() const;

   Budget mDialogs;
   Budget mConsoleMessages;
   S64 mLastMessageMs = -1;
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
   // Before the view goes: its load stops and its page runs no more scripts (no unload handler,
   // no timer), so that letting it go costs nothing.
   void retire();
   // The page's address (or the one asked for while it loads); web thread.
   const QString& address() const { return mShared.address; }
   // When its page last opened a dialog or wrote a console line (-1: never); web thread.
   S64 lastPageMessageMs() const;

   // The address loadUrl asks the page for: an address that begins with "file:///" (in any case)
   // names a path relative to the current directory; one that begins with a scheme ("https://x",
   // "data:...") is complete; anything else ("host/page", "host:8000/page") gets "http://" in
   // front. Surrounding blanks are left out.
   static QUrl urlFor(const QString& url);
   // Why `url` cannot be loaded ("" when it can).
   static QString whyNotLoadable(const QUrl& url);
   // 1000 / fps, an fps below 1 counting as 1.
   static S32 refreshIntervalFor(S32 fps);

   // Read and written under the core's mutex only.
   WebViewShared& shared() { return mShared; }

protected:
   void mousePressEvent(QMouseEvent* event) override;
   void resizeEvent(QResizeEvent* event) override;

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
   // Renders the page into `image` and counts it.
   void renderInto(QImage& image);
   void sendMouse(S32 type, S32 x, S32 y, S32 button, S32 buttons);
   void sendFocusIn();

   GuiWebCore* mCore;                     // the core whose thread this view lives on
   S32 mViewId = -1;
   S32 mRenderMode = GuiWebCore::RenderNone;
   QImage mImage;                         // texture mode: texture size square, 32-bit RGB
   S32 mTextureSize = -1;
   S64 mLastRenderMs = -1;                // virtual clock of the last render, -1 = never
   // The page asked to be drawn again (or was resized, or shown) since the last render; a page
   // that did not looks as it did, and is not rendered.
   bool mNeedsRender = true;
   S32 mRefreshIntervalMs = DefaultRefreshIntervalMs;
   bool mScrollBarsOff = false;
   WindowHandle mWindow = 0;              // native and popup
   QImage mWindowImage;                   // the page as the window shows it
   WebViewShared mShared;
};
