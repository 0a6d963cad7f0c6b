/*
 * Drives the object view through script calls and checks the outcome by counting drawn pixels, by
 * asking the view for its state and by searching the log. The fixture writes two small text models
 * to a temporary folder, builds a screen around one view and repeats the tests for each device
 * kind. Pixel counts are compared with one another and not with fixed pictures, so the tests do
 * not depend on how a device shades the model.
 */
#include "gui/3d/guiObjectView.h"

#include "gfx/gfxDevice.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShapeInstance.h"

#include "engine/source/gfx/gfxDeviceKinds.h"
#include "engine/source/gui/guiTestSupport.h"

#include <cmath>
#include <string>
#include "console/console.h"
#include "sim/sim.h"

#include <string>

// The value a script statement returns ("return X;").
inline std::string eval(const std::string& code) {
   // A null result is turned into an empty string, because building a std::string from a null
   // pointer is undefined.
   const char* r = Con::evaluate(code.c_str());
   return r ? r : "";
}

// The object view on both drawing devices: a figure of a body and a hat (the hat on a node that
// its "lift" sequence raises), a sword mounted on its hand, seen from the default camera.
namespace {

// The hat's box starts at z 1, right where the body's box ends. The lift sequence moves hatNode up
// by 1.5, which opens a gap between them. Sequences are numbered in the order they stand here:
// idle is 0 and lift is 1.
const char* const kFigure = R"(tshape 1
node root -1 0 0 0
node hatNode 0 0 0 0
node mount0 0 0.8 0 0.5
material base.body
material base.hat
object Body 0
object Hat 1
mesh Body 0 -0.4 -0.4 0 0.4 0.4 1
mesh Hat 1 -0.3 -0.3 1 0.3 0.3 1.3
sequence idle 1 cyclic
key idle hatNode 0 0 0 0
sequence lift 1 once
key lift hatNode 0 0 0 0
key lift hatNode 1 0 0 1.5
)";

const char* const kSword = R"(tshape 1
node root -1 0 0 0
node mountPoint 0 0 0 0
material base.blade
object Blade 0
mesh Blade 0 -0.05 -0.05 0 0.05 0.05 0.8
)";

class GuiObjectViewThreadedTest : public GuiTest, public ::testing::WithParamInterface<GFXDevice::Kind> {
protected:
   void SetUp() override {
      GuiTest::SetUp();
      // The device is chosen before the screen is built and the first frame drawn. A failed ASSERT
      // leaves SetUp at this point, with view still null.
      ASSERT_TRUE(GFXDevice::setActiveDevice(GetParam())) << "the device cannot start";
      dir = makeTempDir();
      writeFile(dir + "/figure.tshape", kFigure);
      writeFile(dir + "/sword.tshape", kSword);
      // The orbit is locked at distance 4 so that pixel counts from different frames can be
      // compared. The camera test turns the lock off before it drags.
      run("new GuiControl(Screen) { extent = \"1024 768\"; new GuiObjectView(Preview) { position = \"100 100\"; "
          "extent = \"200 200\"; LockOrbit = true; OrbitDistance = 4; }; }; Canvas.setContent(Screen);");
      view = dynamic_cast<GuiObjectView*>(Sim::findObject("Preview"));
      ASSERT_NE(view, nullptr);
   }
   void TearDown() override {
      // The active device is global, so the software one is put back for whichever test runs next.
      GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
      GuiTest::TearDown();
   }
   // Pixels of the view (at 100, 100, away from the cursor) that are not sky, after a frame.
   size_t litPixels() {
      // Drawing comes first, so the count reflects the script calls made just before it.
      canvas->renderFrame();
      const ColorI sky = gClientSceneGraph->getSkyColor();
      const U32 background = rgb(sky.red, sky.green, sky.blue);
      size_t n = 0;
      // The bounds are the view's position 100 plus its extent of 200, which makes 40000 pixels at
      // most.
      for (S32 y = 100; y < 300; ++y)
         for (S32 x = 100; x < 300; ++x)
            n += windowPixel(x, y) != background;
      return n;
   }
   std::string dir;
   GuiObjectView* view = nullptr;
};

TEST_P(GuiObjectViewThreadedTest, theModelShowsAndChangesWithMeshesSequencesAndMounts) {
   EXPECT_EQ(litPixels(), 0u) << "no model, nothing drawn";
   run("Preview.setModel(\"" + dir + "/figure.tshape\");");
   ASSERT_NE(view->getModel(), nullptr);
   const size_t whole = litPixels();
   EXPECT_GT(whole, 500u);

   // The lower case name still hides the object "Hat": mesh names are matched without regard to
   // case.
   run("Preview.MeshOff(\"hat\");");
   const size_t noHat = litPixels();
   EXPECT_LT(noHat, whole);
   // False lists the hidden meshes and true the visible ones, each name with a space in front. The
   // argument may be a bool, a number or text.
   EXPECT_EQ(eval("return Preview.getMeshList(false);"), " Hat");
   EXPECT_EQ(eval("return Preview.getMeshList(\"true\");"), " Body");
   run("Preview.MeshOff(\"Hat\");");   // already hidden: the list stays
   EXPECT_EQ(eval("return Preview.getMeshList(0);"), " Hat");
   run("Preview.MeshOnAll();");
   // No time passes between the frames, so showing the hat again must bring back exactly the same
   // count.
   EXPECT_EQ(litPixels(), whole);
   EXPECT_EQ(eval("return Preview.getMeshList(false);"), "");

   // The lift sequence raises the hat off the body: another picture.
   run("Preview.setSeq(1);");
   // Time is moved on by hand, a full second. Lift plays once and then keeps its last pose, so the
   // later counts can be compared with this one.
   view->advanceTime(1.0f);
   const size_t lifted = litPixels();
   EXPECT_NE(lifted, whole);

   run("Preview.setMount(\"" + dir + "/sword.tshape\", 0);");
   ASSERT_NE(view->getMountedModel(0), nullptr);
   // The mount node is at x 0.8 and the blade is 0.05 wide to each side, while the body ends at
   // 0.4. The sword therefore stands clear of the body and adds pixels.
   EXPECT_GT(litPixels(), lifted);
   run("Preview.unMount(0);");
   EXPECT_EQ(view->getMountedModel(0), nullptr);
   EXPECT_EQ(litPixels(), lifted);
}

TEST_P(GuiObjectViewThreadedTest, badNamesIndexesAndLimitsAreReportedAndChangeNothing) {
   LogCapture log;
   run("Preview.setModel(\"" + dir + "/nothing.tshape\");");
   EXPECT_EQ(view->getModel(), nullptr);
   EXPECT_TRUE(log.contains("GuiObjectView: Failed to load model " + dir + "/nothing.tshape. Please check your model"));
   run("Preview.setModel(\"" + dir + "/figure.tshape\");");
   // The figure has two sequences, so 0 and 1 are valid and these two values miss the range on
   // either side.
   for (const char* i : {"7", "-1"}) {
      run(std::string("Preview.setSeq(") + i + ");");
      EXPECT_TRUE(log.contains(std::string("GuiObjectView: The index ") + i + " is outside the permissible range.")) << i;
   }
   // The first three calls name slots outside the range. The last has a usable slot but a model
   // that does not load, which is the case that gives the message checked below.
   run("Preview.setMount(\"" + dir + "/sword.tshape\", 32); Preview.setMount(\"" + dir + "/sword.tshape\", -1);"
       "Preview.unMount(99); Preview.setMount(\"missing\", 3);");
   for (S32 i = 0; i < GuiObjectView::MaxMounts; ++i)
      EXPECT_EQ(view->getMountedModel(i), nullptr) << i;
   EXPECT_TRUE(log.contains("GuiObjectView: Failed to load mounted object model missing."));
   for (int i = 0; i < 8; ++i)
      EXPECT_EQ(eval("return Preview.AddDynamicSkinLayerTexture(\"tag" + std::to_string(i) + "\", \"t\", \"m\");"), "1");
   // With eight layers held, even a tag that is already present is refused, so the limit is tested
   // before any match by tag could help.
   EXPECT_EQ(eval("return Preview.AddDynamicSkinLayerTexture(\"tag0\", \"t\", \"m\");"), "0");
   EXPECT_TRUE(log.contains("AddDynamicSkinLayerTexture(): Max number of textures reached! (8)"));
   // No expectation follows, since the call only has to return.
   run("Preview.setSkinName(\"\\x01\" @ 999999);");   // a tagged id that names nothing
}

TEST_P(GuiObjectViewThreadedTest, theCameraFollowsDragsLocksAndTheOrbitRange) {
   run("Preview.setModel(\"" + dir + "/figure.tshape\"); Preview.LockOrbit = false;");
   canvas->renderFrame();
   const F32 start = view->getOrbitDistance();
   GuiEvent e;
   e.mousePoint = Point2I(50, 50);
   view->onRightMouseDown(e);
   e.mousePoint = Point2I(50, 150);
   view->onRightMouseDragged(e);
   view->onRightMouseUp(e);
   // Dragging down by 100 pixels moves the camera 1 unit away, or 0.01 per pixel.
   EXPECT_NEAR(view->getOrbitDistance(), start + 1.0f, 1e-4f);
   run("Preview.setOrbitDistance(1000);");
   const F32 capped = view->getOrbitDistance();
   // The upper limit is not spelled out here, so the test only asks that 1000 was cut down.
   EXPECT_LT(capped, 1000.0f);
   run("Preview.setOrbitDistance(-5);");
   EXPECT_GE(view->getOrbitDistance(), 0.0f);
   // The light: azimuth past 359 lights as 359.
   run("Preview.azimuth = 400;");
   const Point3F a = view->getLightDirection();
   run("Preview.azimuth = 359;");
   const Point3F b = view->getLightDirection();
   EXPECT_NEAR((a - b).len(), 0.0f, 1e-6f);
   // Locked rotation: the camera looks from the locked angle whatever the drags did.
   run("Preview.LockXRotation = true; Preview.LockedXRotation = 0.5; Preview.rotate(1.2, 0, 2);");
   canvas->renderFrame();
   const Point3F locked = view->getCameraPos();
   run("Preview.rotate(0.1, 0, 2);");
   canvas->renderFrame();
   // Both rotate calls pass the same last value and differ only in the first, so an equal camera
   // position shows that the locked angle replaced it.
   EXPECT_NEAR((view->getCameraPos() - locked).len(), 0.0f, 1e-5f);
}

GFX_INSTANTIATE_FOR_EVERY_DEVICE(GuiObjectViewThreadedTest);

} // namespace
