// Pictures that are not there name the script line that asked for them, also when the picture is
// loaded later (a control waking on another line, the canvas drawing its pointer in a frame).
#include "guiTestSupport.h"

#include <string>
#include <vector>

class GuiMissingAssetsTest : public GuiTest {};

TEST_F(GuiMissingAssetsTest, AMissingPictureNamesTheLineThatAskedForIt) {
   struct Case {
      const char* name;
      std::string code;
      bool drawFrame;                  // a frame drawn from engine code after the script ran
      std::vector<std::string> lines;
   };
   const Case cases[] = {
      {"a bitmap loaded when its control wakes on a later line",
       "new GuiControl(Screen) { extent = \"1024 768\";\n"
       "   new GuiBitmapCtrl(Pic) { bitmap = \"no/such/picture\"; };\n"
       "};\n"
       "Canvas.setContent(Screen);",
       false,
       {"test.cs (2): GBitmap::load - cannot find image file \"no/such/picture\" (tried .png, .jpg, .jpeg, .gif)."}},
      {"a bitmap set on an awake control", "\nPic.setBitmap(\"gone.png\");", false,
       {"test.cs (2): GBitmap::load - cannot find image file \"gone.png\"."}},
      {"a bitmap loaded again when its control wakes again",
       "Canvas.setContent(Canvas.getContent());\nnew GuiControl(Other);\nCanvas.setContent(Other);\n"
       "Canvas.setContent(Screen);",
       false,
       {"test.cs (2): GBitmap::load - cannot find image file \"gone.png\"."}},
      {"a pointer picture loaded when a frame draws it",
       "new GuiCursor(Pointer) {\n   hotSpot = \"1 1\";\n   bitmapName = \"no/pointer.png\";\n};\n"
       "Canvas.setCursor(Pointer);\nCanvas.cursorOn();",
       true,
       {"test.cs (3): GBitmap::load - cannot find image file \"no/pointer.png\"."}},
      {"an unknown profile", "new GuiControl() {\n   profile = \"NoSuchProfile\";\n};", false,
       {"test.cs (2): GuiControl 0: unknown GUI profile 'NoSuchProfile'; using GuiDefaultProfile."}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      LogCapture cap;
      Con::evaluate(c.code.c_str(), false, "test.cs");
      if (c.drawFrame)
         canvas->renderFrame();
      EXPECT_EQ(cap.lines(), c.lines);
   }
}
