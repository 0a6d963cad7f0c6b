#include "source/web/guiWebView.h"

#include "console/console.h"
#include "platform/platform.h"
#include "windowManager/windowMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QVariantMap>
#include <QWebFrame>
#include <QWebSettings>

#include <algorithm>
#include <cstring>

namespace {

// Extended styles of a page window embedded in the game window: clicking it must not take the
// activation from the game window, and its coming and going is no business of the parent's.
constexpr U32 WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr U32 WS_EX_NOACTIVATE = 0x08000000;
constexpr U32 MK_LBUTTON = 0x0001;
constexpr U32 MK_RBUTTON = 0x0002;

constexpr const char* PageWindowClass = "GuiWebView";
// Texture sizes beyond this would ask for gigabytes of page images.
constexpr S32 MaxTextureSize = 4096;

// The page's answer, or why there is none. Asked through a wrapper so that a missing function
// and a failing one can be told apart from an empty answer; the value is the same as calling
// "getResult()" directly.
const char* const GetResultScript =
   "(function() {"
   "  if (typeof getResult !== 'function') return { missing: true };"
   "  try { return { value: getResult() }; } catch (e) { return { error: String(e) }; }"
   "})()";

// Schemes whose addresses name a host and a path after "//"; without a host they lead nowhere.
bool needsHost(const QString& scheme) {
   return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

// True when `text` begins with a scheme and its colon ("https://x", "data:text/html,...",
// "about:blank"). A host and port ("localhost:8000/x") is not one: what follows the colon is a
// digit.
bool beginsWithScheme(const QString& text) {
   if (text.isEmpty() || !text[0].isLetter() || text[0].unicode() > 0x7f)
      return false;
   for (int i = 1; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == QLatin1Char(':'))
         return i + 1 < text.size() && !text[i + 1].isDigit();
      const bool schemeChar = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('+') ||
                                                      c == QLatin1Char('-') || c == QLatin1Char('.'));
      if (!schemeChar)
         return false;
   }
   return false;
}

} // namespace

std::string webLogText(const QString& text, int maxChars) {
   if (text.size() <= maxChars)
      return text.toStdString();
   // Not in the middle of a surrogate pair.
   int cut = maxChars;
   if (cut > 0 && text[cut - 1].isHighSurrogate())
      --cut;
   return text.left(cut).toStdString() + "... (" + std::to_string(text.size()) + " characters)";
}

// ---- GuiWebPage ---------------------------------------------------------------------------------

GuiWebPage::GuiWebPage(QObject* parent) : QWebPage(parent) {}

bool GuiWebPage::Budget::take(int perSecond, bool& startsRefusing) {
   startsRefusing = false;
   const S64 now = WebActivity::nowMs();
   if (secondStartMs < 0 || now - secondStartMs >= 1000) {
      secondStartMs = now;
      used = 0;
   }
   if (refusing && now - lastOverMs >= CalmMs)
      refusing = false;
   if (++used > perSecond) {
      lastOverMs = now;
      if (!refusing) {
         refusing = true;
         startsRefusing = true;
      }
   }
   return !refusing;
}

std::string GuiWebPage::address() const {
   return webLogText(mainFrame() ? mainFrame()->url().toString() : QString());
}

bool GuiWebPage::allowDialog() {
   mLastMessageMs = WebActivity::nowMs();
   bool starts = false;
   const bool allowed = mDialogs.take(DialogsPerSecond, starts);
   if (starts)
      Con::warnf("GuiWebPage: \"%s\" opens more than %d dialogs a second; they are refused until it stops.",
                 address().c_str(), DialogsPerSecond);
   return allowed;
}

bool GuiWebPage::allowConsoleMessage() {
   mLastMessageMs = WebActivity::nowMs();
   bool starts = false;
   const bool allowed = mConsoleMessages.take(ConsoleMessagesPerSecond, starts);
   if (starts)
      Con::warnf("GuiWebPage: \"%s\" writes more than %d console messages a second; they are left out until it "
                 "stops.",
                 address().c_str(), ConsoleMessagesPerSecond);
   return allowed;
}

bool GuiWebPage::shouldInterruptJavaScript() {
   Con::warnf("GuiWebPage: a script of \"%s\" runs too long; it is stopped.", address().c_str());
   return true;
}

// Refused dialogs get the same answers as the others, only without a line each.
void GuiWebPage::javaScriptAlert(QWebFrame*, const QString& msg) {
   if (allowDialog())
      Con::printf("GuiWebPage: alert: %s", webLogText(msg).c_str());
}

bool GuiWebPage::javaScriptConfirm(QWebFrame*, const QString& msg) {
   if (allowDialog())
      Con::printf("GuiWebPage: confirm (answered no): %s", webLogText(msg).c_str());
   return false;
}

bool GuiWebPage::javaScriptPrompt(QWebFrame*, const QString& msg, const QString&, QString*) {
   if (allowDialog())
      Con::printf("GuiWebPage: prompt (cancelled): %s", webLogText(msg).c_str());
   return false;
}

void GuiWebPage::javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) {
   if (!allowConsoleMessage())
      return;
   if (sourceID.isEmpty())
      Con::warnf("GuiWebPage: %s (line %d)", webLogText(message).c_str(), lineNumber);
   else
      Con::warnf("GuiWebPage: %s (%s, line %d)", webLogText(message).c_str(), webLogText(sourceID).c_str(), lineNumber);
}

QString GuiWebPage::chooseFile(QWebFrame*, const QString&) {
   allowDialog();
   return QString();
}

bool GuiWebPage::supportsExtension(Extension extension) const {
   return extension == ErrorPageExtension || QWebPage::supportsExtension(extension);
}

bool GuiWebPage::extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output) {
   if (extension == ErrorPageExtension && option) {
      const auto* error = static_cast<const ErrorPageExtensionOption*>(option);
      // A load cut short by the next one is no failure.
      if (!(error->domain == QtNetwork && error->error == QNetworkReply::OperationCanceledError))
         Con::warnf("GuiWebPage: cannot load \"%s\": %s", webLogText(error->url.toString()).c_str(),
                    webLogText(error->errorString).c_str());
      // No error page of our own: the page stays as Qt leaves it.
      return false;
   }
   return QWebPage::extension(extension, option, output);
}

// ---- GuiWebView ---------------------------------------------------------------------------------

GuiWebView::GuiWebView(GuiWebCore* core) : QWebView(nullptr), mCore(core) {
   // Every window a page shows is one of the window system's; Qt's own never reaches a display.
   setAttribute(Qt::WA_DontShowOnScreen, true);
   GuiWebPage* page = new GuiWebPage(this);
   setPage(page);
   connect(this, &QWebView::loadStarted, this, &GuiWebView::loadStartedSlot);
   connect(this, &QWebView::loadProgress, this, &GuiWebView::loadProgressSlot);
   connect(this, &QWebView::loadFinished, this, &GuiWebView::loadFinishedSlot);
   connect(this, &QWebView::statusBarMessage, this, &GuiWebView::statusBarMessageSlot);
   connect(this, &QWebView::titleChanged, this, &GuiWebView::titleChangedSlot);
   connect(this, &QWebView::urlChanged, this, &GuiWebView::urlChangedSlot);
   connect(page, &QWebPage::linkHovered, this, &GuiWebView::linkHovered);
   // What the page shows changed: the next render is worth doing. (Rendering does not ask for one.)
   connect(page, &QWebPage::repaintRequested, this, [this](const QRect&) { mNeedsRender = true; });
   connect(page, &QWebPage::scrollRequested, this, [this](int, int, const QRect&) { mNeedsRender = true; });
}

GuiWebView::~GuiWebView() {
   if (mWindow) {
      WindowHandle window = mWindow;
      mWindow = 0;
      WindowSystem::destroyWindow(window);
   }
}

bool GuiWebView::setRenderMode(S32 mode, S32 textureSize, WindowHandle gameWindow) {
   if (mode == mRenderMode)
      return true;
   if (mRenderMode != GuiWebCore::RenderNone)
      return false;

   switch (mode) {
   case GuiWebCore::RenderTexture: {
      if (textureSize < 1 || textureSize > MaxTextureSize) {
         Con::errorf("GuiWebView: a texture size of %d is outside 1 to %d; the page is not drawn.", textureSize,
                     MaxTextureSize);
         return false;
      }
      mImage = QImage(textureSize, textureSize, QImage::Format_RGB32);
      if (mImage.isNull())
         return false;
      mImage.fill(0);
      mRenderMode = mode;
      mTextureSize = textureSize;
      const size_t count = static_cast<size_t>(textureSize) * static_cast<size_t>(textureSize);
      for (WebFrameBuffer& b : mShared.buffers) {
         b.pixels.assign(count, 0);
         b.resetRect();
      }
      return true;
   }
   case GuiWebCore::RenderPopup:
      mRenderMode = mode;
      mWindow = WindowSystem::createWindow(PageWindowClass, "", WS_POPUP, 0, 0, width(), height(), 0,
                                           &GuiWebView::windowProc, this);
      return true;
   case GuiWebCore::RenderNative:
      mRenderMode = mode;
      setWindowFlags(Qt::FramelessWindowHint);
      if (!WindowSystem::isWindow(gameWindow)) {
         Con::warnf("GuiWebView: there is no game window for a native page; it gets a window of its own.");
         gameWindow = 0;
      }
      mWindow = WindowSystem::createWindowEx(WS_EX_NOACTIVATE | WS_EX_NOPARENTNOTIFY, PageWindowClass, "",
                                             gameWindow ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP, 0, 0, width(),
                                             height(), gameWindow, &GuiWebView::windowProc, this);
      return true;
   default:
      return false;
   }
}

S32 GuiWebView::refreshIntervalFor(S32 fps) {
   return 1000 / std::max(fps, 1);
}

void GuiWebView::place(S32 x, S32 y, S32 w, S32 h, bool scrollBarsOff, S32 fps) {
   if (scrollBarsOff != mScrollBarsOff && page() && page()->mainFrame()) {
      mScrollBarsOff = scrollBarsOff;
      const Qt::ScrollBarPolicy policy = scrollBarsOff ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
      page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, policy);
      page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, policy);
   }
   mRefreshIntervalMs = refreshIntervalFor(fps);
   if (mRenderMode != GuiWebCore::RenderNative)
      return;
   w = std::max(w, 0);
   h = std::max(h, 0);
   if (width() != w || height() != h)
      resize(w, h);
   WindowRect r;
   WindowSystem::getWindowRect(mWindow, r);
   WindowRect parentRect;
   if (WindowSystem::getWindowRect(WindowSystem::getParent(mWindow), parentRect)) {
      r.left -= parentRect.left;
      r.top -= parentRect.top;
   }
   if (r.left != x || r.top != y || r.width() != w || r.height() != h)
      WindowSystem::moveWindow(mWindow, x, y, w, h);
}

void GuiWebView::show() {
   if (mRenderMode != GuiWebCore::RenderNative && mRenderMode != GuiWebCore::RenderPopup)
      return;
   QWebView::show();
   WindowSystem::showWindow(mWindow, SW_SHOWNA);
   mLastRenderMs = -1;   // the window gets the page at once
   mNeedsRender = true;
}

void GuiWebView::hide() {
   if (mRenderMode != GuiWebCore::RenderNative && mRenderMode != GuiWebCore::RenderPopup)
      return;
   QWebView::hide();
   WindowSystem::showWindow(mWindow, SW_HIDE);
}

QUrl GuiWebView::urlFor(const QString& url) {
   static const QString FilePrefix = QStringLiteral("file:///");
   static const QString HttpPrefix = QStringLiteral("http://");
   QString text = url.trimmed();
   if (text.startsWith(FilePrefix, Qt::CaseInsensitive)) {
      // The current directory is absolute ("/..."), so "file://" + it names it.
      QString dir = QDir::currentPath();
      if (!dir.endsWith(QLatin1Char('/')))
         dir += QLatin1Char('/');
      text = QStringLiteral("file://") + dir + text.mid(FilePrefix.size());
   } else if (!beginsWithScheme(text)) {
      // A scheme already there stays: with "http://" in front of it, a secure page, a data page or
      // an address written in capitals would name a host called "https" or "HTTP".
      text.prepend(HttpPrefix);
   }
   return QUrl(text);
}

QString GuiWebView::whyNotLoadable(const QUrl& url) {
   if (!url.isValid()) {
      // Qt goes on to quote the whole address, which the line names already.
      const QString error = url.errorString();
      const int source = error.indexOf(QLatin1String("; source was"));
      return source < 0 ? error : error.left(source);
   }
   if (needsHost(url.scheme()) && url.host().isEmpty())
      return QStringLiteral("it names no host");
   return QString();
}

void GuiWebView::loadUrl(const QString& url) {
   const QUrl target = urlFor(url);
   const QString why = whyNotLoadable(target);
   if (!why.isEmpty()) {
      Con::warnf("GuiWebView: \"%s\" is not an address that can be loaded (%s); the page stays as it is.",
                 webLogText(url).c_str(), webLogText(why).c_str());
      return;
   }
   {
      mCore->lockShared();
      mShared.address = target.toString();
      mCore->unlockShared();
   }
   load(target);
}

S64 GuiWebView::lastPageMessageMs() const {
   const auto* p = qobject_cast<const GuiWebPage*>(page());
   return p ? p->lastMessageMs() : -1;
}

void GuiWebView::retire() {
   if (QWebSettings* s = settings())
      s->setAttribute(QWebSettings::JavascriptEnabled, false);
   stop();
}

std::string GuiWebView::getResult() {
   if (!page() || !page()->mainFrame())
      return std::string();
   const QVariant reply = page()->mainFrame()->evaluateJavaScript(QString::fromLatin1(GetResultScript));
   const std::string where = webLogText(page()->mainFrame()->url().toString());
   // The wrapper always answers with an object; nothing at all means the script was stopped (it
   // ran past the bound) or the page runs no scripts.
   if (reply.type() != QVariant::Map) {
      Con::warnf("GuiWebView::getResult - getResult() of \"%s\" gave no answer (stopped, or scripts are off).",
                 where.c_str());
      return std::string();
   }
   const QVariantMap fields = reply.toMap();
   if (fields.contains(QStringLiteral("missing"))) {
      Con::warnf("GuiWebView::getResult - the page \"%s\" has no function getResult().", where.c_str());
      return std::string();
   }
   if (fields.contains(QStringLiteral("error"))) {
      Con::warnf("GuiWebView::getResult - getResult() of \"%s\" failed: %s", where.c_str(),
                 webLogText(fields.value(QStringLiteral("error")).toString()).c_str());
      return std::string();
   }
   return fields.value(QStringLiteral("value")).toString().toStdString();
}

// ---- texture mode -------------------------------------------------------------------------------

void GuiWebView::copyFrame() {
   WebViewShared::Lock target;
   S32 x = 0, y = 0, w = 0, h = 0;
   const U32* source = nullptr;
   {
      mCore->lockShared();
      target = mShared.pendingLock;
      const WebFrameBuffer& cur = mShared.buffers[mShared.current];
      x = cur.x;
      y = cur.y;
      w = std::min(cur.width, target.width);
      h = std::min(cur.height, target.height);
      source = cur.pixels.data();
      mCore->unlockShared();
   }
   if (target.texels) {
      // The buffer is dirty (ours to read) and the texels are locked for us: no lock needed.
      if (w > 0 && h > 0 && source) {
         auto* dst = reinterpret_cast<U8*>(target.texels);
         const U32* src = source + static_cast<size_t>(y) * static_cast<size_t>(mTextureSize) + static_cast<size_t>(x);
         for (S32 row = 0; row < h; ++row) {
            std::memcpy(dst, src, static_cast<size_t>(w) * sizeof(U32));
            dst += target.pitchBytes;
            src += mTextureSize;
         }
      }
      mCore->lockShared();
      mShared.pendingLock = WebViewShared::Lock();
      mShared.copied = true;
      mCore->unlockShared();
   }
   updateFrame();
}

bool GuiWebView::renderDue(U32 now) const {
   if (mLastRenderMs < 0)
      return true;
   const U32 elapsed = now - static_cast<U32>(mLastRenderMs);
   return elapsed > static_cast<U32>(mRefreshIntervalMs);
}

void GuiWebView::updateFrame() {
   if (mRenderMode != GuiWebCore::RenderTexture)
      return;
   WebFrameBuffer* target = nullptr;
   {
      mCore->lockShared();
      WebFrameBuffer& cur = mShared.buffers[mShared.current];
      WebFrameBuffer& other = mShared.buffers[mShared.current ^ 1];
      target = !cur.dirty ? &cur : (!other.dirty ? &other : nullptr);
      mCore->unlockShared();
   }
   // Both buffers wait for the main thread: rendering now would have nowhere to go.
   if (!target || !mNeedsRender)
      return;
   const U32 now = Platform::getVirtualMilliseconds();
   if (!renderDue(now))
      return;

   renderInto(mImage);

   // Only the part of the widget that the texture holds counts.
   const S32 w = std::min(width(), mTextureSize);
   const S32 h = std::min(height(), mTextureSize);
   S32 minX = w, minY = h, maxX = -1, maxY = -1;
   U32* pixels = target->pixels.data();
   for (S32 row = 0; row < h; ++row) {
      const U32* in = reinterpret_cast<const U32*>(mImage.constScanLine(row));
      U32* out = pixels + static_cast<size_t>(row) * static_cast<size_t>(mTextureSize);
      for (S32 col = 0; col < w; ++col) {
         if (in[col] != out[col]) {
            out[col] = in[col];
            minX = std::min(minX, col);
            maxX = std::max(maxX, col);
            minY = std::min(minY, row);
            maxY = row;
         }
      }
   }
   if (maxX >= 0) {
      mCore->lockShared();
      target->x = minX;
      target->y = minY;
      target->width = maxX - minX + 1;
      target->height = maxY - minY + 1;
      target->dirty = true;
      mCore->unlockShared();
   }
   mLastRenderMs = now;
}

// ---- native and popup windows -------------------------------------------------------------------

void GuiWebView::renderInto(QImage& image) {
   // Cleared first: a page that asks again while it is drawn is drawn again next time.
   mNeedsRender = false;
   render(&image, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
   mCore->lockShared();
   ++mShared.renders;
   mCore->unlockShared();
}

void GuiWebView::updateWindow() {
   if (!mWindow || !isVisible() || !mNeedsRender)
      return;
   const U32 now = Platform::getVirtualMilliseconds();
   if (!renderDue(now))
      return;
   if (mWindowImage.size() != size())
      mWindowImage = QImage(size(), QImage::Format_RGB32);
   if (mWindowImage.isNull())
      return;
   renderInto(mWindowImage);
   mLastRenderMs = now;

   WindowSystem::FramebufferLock fb(mWindow);
   if (!fb.isValid())
      return;
   // The window ignores the top byte, so the page's 0xffRRGGBB words go in as they are.
   const S32 w = std::min(fb.getWidth(), mWindowImage.width());
   const S32 h = std::min(fb.getHeight(), mWindowImage.height());
   for (S32 row = 0; row < h; ++row)
      std::memcpy(fb.getRow(row), mWindowImage.constScanLine(row), static_cast<size_t>(w) * sizeof(U32));
}

intptr_t GuiWebView::windowProc(WindowHandle window, U32 msg, uintptr_t wParam, intptr_t lParam) {
   auto* view = static_cast<GuiWebView*>(WindowSystem::getUserData(window));
   if (!view || view->mWindow != window)
      return WindowSystem::defWindowProc(window, msg, wParam, lParam);
   const S32 x = GET_X_LPARAM(lParam);
   const S32 y = GET_Y_LPARAM(lParam);
   auto held = [wParam]() {
      S32 b = Qt::NoButton;
      if (wParam & MK_LBUTTON)
         b |= Qt::LeftButton;
      if (wParam & MK_RBUTTON)
         b |= Qt::RightButton;
      return b;
   };
   // What the desktop would deliver to the page's own window: the pointer and its buttons.
   switch (msg) {
   case WM_MOUSEMOVE:
      view->sendMouse(QEvent::MouseMove, x, y, Qt::NoButton, held());
      return 0;
   case WM_LBUTTONDOWN:
      view->sendMouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, held() | Qt::LeftButton);
      return 0;
   case WM_LBUTTONUP:
      view->sendMouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, held() & ~Qt::LeftButton);
      return 0;
   case WM_RBUTTONDOWN:
      view->sendMouse(QEvent::MouseButtonPress, x, y, Qt::RightButton, held() | Qt::RightButton);
      return 0;
   case WM_RBUTTONUP:
      view->sendMouse(QEvent::MouseButtonRelease, x, y, Qt::RightButton, held() & ~Qt::RightButton);
      return 0;
   case WM_DESTROY:
      view->mWindow = 0;
      return 0;
   default:
      return WindowSystem::defWindowProc(window, msg, wParam, lParam);
   }
}

void GuiWebView::resizeEvent(QResizeEvent* event) {
   QWebView::resizeEvent(event);
   mNeedsRender = true;
}

void GuiWebView::mousePressEvent(QMouseEvent* event) {
   QWebView::mousePressEvent(event);
   // The user clicked the page's window: its control should take the keyboard.
   if (mRenderMode == GuiWebCore::RenderNative)
      mCore->focusView(mViewId);
}

// ---- input --------------------------------------------------------------------------------------

void GuiWebView::sendMouse(S32 type, S32 x, S32 y, S32 button, S32 buttons) {
   if (!QCoreApplication::instance())
      return;
   QMouseEvent event(static_cast<QEvent::Type>(type), QPointF(x, y), static_cast<Qt::MouseButton>(button),
                     Qt::MouseButtons(buttons), Qt::NoModifier);
   QCoreApplication::sendEvent(this, &event);
}

void GuiWebView::sendFocusIn() {
   if (!QCoreApplication::instance())
      return;
   QFocusEvent event(QEvent::FocusIn, Qt::OtherFocusReason);
   QCoreApplication::sendEvent(this, &event);
}

void GuiWebView::handleInput(const WebCommand& c) {
   if (!QCoreApplication::instance())
      return;
   const S32 x = c.args[2];
   const S32 y = c.args[3];
   const S32 button = c.args[4] == 1 ? Qt::RightButton : Qt::LeftButton;
   switch (c.args[1]) {
   case WebCommand::MouseMove:
      sendMouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
      break;
   case WebCommand::MouseDown:
      sendFocusIn();
      sendMouse(QEvent::MouseButtonPress, x, y, button, button);
      break;
   case WebCommand::MouseUp:
      sendFocusIn();
      sendMouse(QEvent::MouseButtonRelease, x, y, button, button);
      break;
   case WebCommand::KeyDown:
   case WebCommand::KeyUp: {
      sendFocusIn();
      // -1 is "no key": the text alone carries the character.
      const int key = c.args[2] == -1 ? static_cast<int>(Qt::Key_unknown) : c.args[2];
      const auto modifiers = Qt::KeyboardModifiers(c.args[3] & static_cast<S32>(Qt::KeyboardModifierMask));
      QKeyEvent event(c.args[1] == WebCommand::KeyDown ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers,
                      c.text[4], false, 1);
      QCoreApplication::sendEvent(this, &event);
      break;
   }
   default:
      break;
   }
}

// ---- slots --------------------------------------------------------------------------------------

void GuiWebView::loadStartedSlot() {}

void GuiWebView::loadProgressSlot(int progress) {
   mCore->lockShared();
   mShared.status.loadProgress = progress;
   mCore->unlockShared();
}

void GuiWebView::loadFinishedSlot(bool) {}

void GuiWebView::statusBarMessageSlot(const QString&) {}

void GuiWebView::titleChangedSlot(const QString& title) {
   mCore->lockShared();
   mShared.status.pageTitle = title;
   mCore->unlockShared();
   // A popup shows the title like any window of its own.
   if (mRenderMode == GuiWebCore::RenderPopup)
      WindowSystem::setWindowText(mWindow, title.toUtf8().constData());
}

void GuiWebView::urlChangedSlot(const QUrl& url) {
   mCore->lockShared();
   mShared.address = url.toString();
   mCore->unlockShared();
}

void GuiWebView::linkHovered(const QString& link, const QString&, const QString&) {
   mCore->lockShared();
   mShared.status.statusBarMessage = link;
   mCore->unlockShared();
}
