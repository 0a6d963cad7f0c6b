/*
 * Renders a bitmap control and reads window pixels back to check stretching, tiling, scrolling and
 * the outline shown when the picture cannot be loaded. Each test writes its own small two-colour
 * PNG and passes its path to the control by script. A frame must be drawn after a change before
 * its pixels can be read.
 */
#include "gui/controls/guiBitmapCtrl.h"

#include "engine/source/gui/guiTestSupport.h"

#include "gfx/bitmap/gBitmap.h"
#include "sim/sim.h"

class GuiBitmapCtrlTest : public GuiTest {
protected:
   // A 4 x 2 picture: the left half red, the right half blue.
   std::string writePicture() {
      GBitmap bmp(4, 2);
      for (S32 y = 0; y < 2; ++y)
         for (S32 x = 0; x < 4; ++x)
            bmp.setColor(x, y, x < 2 ? ColorI(255, 0, 0) : ColorI(0, 0, 255));
      std::string path = makeTempDir() + "/halves.png";
      EXPECT_TRUE(bmp.writePNG(path.c_str()));
      return path;
   }
};

TEST_F(GuiBitmapCtrlTest, PictureIsStretchedOverTheControl) {
   std::string path = writePicture();
   run("new GuiControl(Screen) { extent = \"1024 768\";"
       "  new GuiBitmapCtrl(Pic) { position = \"100 100\"; extent = \"40 20\"; bitmap = \"" + path + "\"; }; };"
       "Canvas.setContent(Screen); Canvas.cursorOff();");
   canvas->renderFrame();
   // Four texels over 40 pixels give 10 pixels each, so x 105 falls in the first texel and 135 in
   // the last. The control ends at 140, which leaves 141 black.
   EXPECT_EQ(windowPixel(105, 110), rgb(255, 0, 0));
   EXPECT_EQ(windowPixel(135, 110), rgb(0, 0, 255));
   EXPECT_EQ(windowPixel(141, 110), rgb(0, 0, 0));
}

TEST_F(GuiBitmapCtrlTest, WrapTilesThePictureAndSetValueScrollsIt) {
   std::string path = writePicture();
   run("new GuiControl(Screen) { extent = \"1024 768\";"
       "  new GuiBitmapCtrl(Pic) { position = \"0 0\"; extent = \"12 4\"; wrap = true; bitmap = \"" + path + "\"; }; };"
       "Canvas.setContent(Screen); Canvas.cursorOff();");
   canvas->renderFrame();
   // Tiles of 4: red red blue blue, three times along the row, twice down.
   for (S32 x = 0; x < 12; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(windowPixel(x, 3), (x % 4) < 2 ? rgb(255, 0, 0) : rgb(0, 0, 255));
   }
   run("Pic.setValue(1, 0);");
   canvas->renderFrame();
   // The offset of 1 moves the picture left: pixel 0 shows texel 1, pixel 1 shows texel 2, and
   // pixel 3 wraps round to texel 0.
   EXPECT_EQ(windowPixel(0, 0), rgb(255, 0, 0));
   EXPECT_EQ(windowPixel(1, 0), rgb(0, 0, 255));
   EXPECT_EQ(windowPixel(3, 0), rgb(255, 0, 0));
}

TEST_F(GuiBitmapCtrlTest, MissingPictureDrawsAnOutlineAndSetBitmapCanResize) {
   std::string path = writePicture();
   LogCapture log;
   run(R"(
      new GuiControlProfile(Outline) { borderColor = "0 255 0"; };
      new GuiControl(Screen) { extent = "1024 768";
         new GuiBitmapCtrl(Pic) { profile = "Outline"; position = "10 10"; extent = "50 50"; minExtent = "1 1";
            bitmap = "no/such/picture"; };
      };
      Canvas.setContent(Screen); Canvas.cursorOff();
   )");
   EXPECT_GE(log.count(Con::Error), 1u);
   canvas->renderFrame();
   // Column 10 is the control's left edge, where the border colour shows. The inside stays
   // unpainted.
   EXPECT_EQ(windowPixel(10, 30), rgb(0, 255, 0));
   EXPECT_EQ(windowPixel(30, 30), rgb(0, 0, 0));
   // The second argument makes the control take the picture's size, from 50 x 50 to 4 x 2. The
   // small minExtent in the script leaves room for that.
   run("Pic.setBitmap(\"" + path + "\", true);");
   EXPECT_EQ(run("echo(Pic.getExtent() SPC Pic.bitmap);"), std::vector<std::string>{"4 2 " + path});
}
