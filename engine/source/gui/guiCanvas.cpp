#include "gui/guiCanvas.h"

#include "windowManager/platformWindow.h"
#include "windowManager/platformWindowManager.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiCanvas);

namespace {
std::vector<GuiCanvas*> gCanvases;
}

GuiCanvas::GuiCanvas() = default;

GuiCanvas::~GuiCanvas() {
   closeWindow();
}

void GuiCanvas::closeWindow() {
   delete mPlatformWindow;
   mPlatformWindow = nullptr;
}

bool GuiCanvas::onAdd() {
   // The window exists before the scripts' onAdd runs, so they may retitle it there.
   VideoMode mode;
   mPlatformWindow = PlatformWindowManager::get()->createWindow(nullptr, mode);
   if (!mPlatformWindow) {
      Con::errorf("GuiCanvas::onAdd - could not open the game window.");
      return false;
   }
   if (!Parent::onAdd()) {
      closeWindow();
      return false;
   }
   gCanvases.push_back(this);
   return true;
}

void GuiCanvas::onRemove() {
   gCanvases.erase(std::remove(gCanvases.begin(), gCanvases.end(), this), gCanvases.end());
   Parent::onRemove();
   closeWindow();
}

void GuiCanvas::setWindowTitle(const char* title) {
   if (mPlatformWindow)
      mPlatformWindow->setTitle(title ? title : "");
}

const char* GuiCanvas::getWindowTitle() const {
   return mPlatformWindow ? Con::getReturnString(mPlatformWindow->getTitle()) : "";
}

void GuiCanvas::renderFrame() {
   // Nothing draws into the window yet; the GFX device paints controls here.
}

const std::vector<GuiCanvas*>& GuiCanvas::getCanvases() {
   return gCanvases;
}

void GuiCanvas::renderAllCanvases() {
   // By index: a canvas deleted during another's frame leaves the list at once.
   for (size_t i = 0; i < gCanvases.size(); ++i)
      gCanvases[i]->renderFrame();
}

ConsoleMethod(GuiCanvas, setWindowTitle, void, 3, 3, "canvas.setWindowTitle(title) - sets the game window's title.") {
   object->setWindowTitle(argv[2]);
}

ConsoleMethod(GuiCanvas, getWindowTitle, const char*, 2, 2, "canvas.getWindowTitle() - the game window's title.") {
   return object->getWindowTitle();
}
