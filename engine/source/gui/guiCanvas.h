// GuiCanvas: the root of the GUI and owner of the game window. `new GuiCanvas(Canvas);` in a
// script opens the window; `Canvas.setWindowTitle("...")` retitles it, which is the title other
// threads find the window by.
#pragma once

#include "gui/guiControl.h"

#include <vector>

class PlatformWindow;

class GuiCanvas : public GuiControl {
   typedef GuiControl Parent;

public:
   GuiCanvas();
   ~GuiCanvas() override;

   bool onAdd() override;
   void onRemove() override;

   PlatformWindow* getPlatformWindow() const { return mPlatformWindow; }
   void setWindowTitle(const char* title);
   const char* getWindowTitle() const;

   // Draws one frame of the canvas into its window.
   virtual void renderFrame();
   // Every canvas that has a window, in creation order (the main loop renders them each frame).
   static const std::vector<GuiCanvas*>& getCanvases();
   static void renderAllCanvases();

   DECLARE_CONOBJECT(GuiCanvas);

private:
   void closeWindow();
   PlatformWindow* mPlatformWindow = nullptr;   // owned; deleting it closes the window
};
