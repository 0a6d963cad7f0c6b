#include "gui/guiCanvas.h"

#include "sim/sim.h"
#include "support/engineTestSupport.h"
#include "windowManager/platformWindow.h"
#include "windowManager/windowSystem.h"

class GuiCanvasTest : public EngineTest {};

TEST_F(GuiCanvasTest, OpensTheGameWindowAndRetitlesIt) {
   ASSERT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), 0u);
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   ASSERT_NE(canvas->getPlatformWindow(), nullptr);
   WindowHandle h = canvas->getPlatformWindow()->getHandle();

   // Until the scripts retitle it, the window is not the one the devices look for.
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), h);
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark - Velmora"), 0u);

   const char* argv[] = {"setWindowTitle", "", "Quillmark - Velmora"};
   Con::execute(canvas, 3, argv);
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark - Velmora"), h);
   EXPECT_EQ(WindowSystem::findWindow(nullptr, "Quillmark"), 0u);
   EXPECT_STREQ(canvas->getWindowTitle(), "Quillmark - Velmora");

   canvas->deleteObject();
   EXPECT_FALSE(WindowSystem::isWindow(h));
}

TEST_F(GuiCanvasTest, FoundByNameAndClosedWithTheObjectTree) {
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   Sim::getRootGroup()->addObject(canvas);
   EXPECT_EQ(Sim::findObject("Canvas"), canvas);
   WindowHandle h = canvas->getPlatformWindow()->getHandle();
   EXPECT_EQ(GuiCanvas::getCanvases().size(), 1u);
   Sim::shutdown();
   EXPECT_FALSE(WindowSystem::isWindow(h));
   EXPECT_TRUE(GuiCanvas::getCanvases().empty());
   Sim::init();
}
