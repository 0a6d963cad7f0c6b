#include "gui/3d/gameTSCtrl.h"
#include "gui/3d/guiTSCtrl.h"
#include "gui/game/guiGenericBarHud.h"
#include "gui/game/guiMiniMap.h"

#include "T3D/shapeBase.h"
#include "gfx/gfxDevice.h"
#include "math/mathUtils.h"
#include "sceneGraph/sceneGraph.h"

#include "engine/source/T3D/shapeTestSupport.h"
#include "engine/source/gfx/gfxDeviceKinds.h"

#include <cmath>
#include <string>
#include "console/console.h"
#include "sim/sim.h"

#include <string>

// The value a script statement returns ("return X;").
inline std::string eval(const std::string& code) {
   const char* r = Con::evaluate(code.c_str());
   return r ? r : "";
}

// The view, its HUDs and the world they show, on both drawing devices: a camera object that the
// client controls (at the origin, looking along +y unless a test turns it), ship shapes (a box
// of 2 x 2 x 1 above its origin) as the client's ghosts, and a 640 x 480 view drawn off-screen.
namespace {

constexpr S32 W = 640, H = 480;

class GuiTSCtrlThreadedTest : public ShapeGameTest, public ::testing::WithParamInterface<GFXDevice::Kind> {
protected:
   void SetUp() override {
      ShapeGameTest::SetUp();
      ASSERT_TRUE(GFXDevice::setActiveDevice(GetParam())) << "the device cannot start";
      run("datablock GameBaseData(EyeData) {}; new MoveRecorder(Eye) { dataBlock = EyeData; };");
      eye = dynamic_cast<GameBase*>(Sim::findObject("Eye"));
      ASSERT_NE(eye, nullptr);
      server->setControlObject(eye);
      run("new GameTSCtrl(View) { position = \"0 0\"; extent = \"640 480\"; };");
      view = dynamic_cast<GameTSCtrl*>(Sim::findObject("View"));
      ASSERT_NE(view, nullptr);
      pump();
      pump();
      ASSERT_NE(client->getControlObject(), nullptr);
   }
   void TearDown() override {
      if (GFX->isInFrame())
         GFX->endFrame();
      GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
      ShapeGameTest::TearDown();
   }
   GameBase* clientEye() { return client->getControlObject(); }
   // The camera at `pos` turned `yawDeg` about z, on both sides.
   void placeEye(const Point3F& pos, F32 yawDeg = 0.0f) {
      MatrixF m(EulerF(0.0f, 0.0f, yawDeg * 3.1415927f / 180.0f));
      m.setPosition(pos);
      eye->setTransform(m);
      pump();
      clientEye()->setTransform(m);
   }
   SpyShape* shipAt(const char* name, const Point3F& pos) {
      SpyShape* s = makeShape(name);
      MatrixF m;
      m.setPosition(pos);
      s->setTransform(m);
      pump();
      SpyShape* g = ghostOf(s);
      EXPECT_NE(g, nullptr);
      return g;
   }
   // The shape name of the server object `object`, as its ghost then has it.
   void nameShape(const char* object, const char* name) {
      run(std::string(object) + ".setShapeName(\"" + name + "\");");
      pump();
      pump();
   }
   // One frame of the view (and its children).
   void drawFrame() {
      ASSERT_TRUE(GFX->beginFrame(W, H));
      GFX->clear(ColorI(0, 0, 0));
      view->onRender(Point2I(0, 0), RectI(0, 0, W, H));
      GFX->endFrame();
   }
   std::string call(const std::string& expr) { return eval("return " + expr + ";"); }

   GameBase* eye = nullptr;
   GameTSCtrl* view = nullptr;
};

TEST_P(GuiTSCtrlThreadedTest, worldToScreenFollowsTheCameraAndItsCone) {
   placeEye(Point3F(0, 0, 0));
   drawFrame();
   // 90 degrees across 640 pixels: at distance 10, x = 10 is the right edge.
   struct Case {
      const char* call;
      const char* expect;
   };
   const Case cases[] = {
      {"View.worldToScreen(0, 10, 0)", "320 240"},
      {"View.worldToScreen(5, 10, 0)", "480 240"},
      {"View.worldToScreen(0, 10, 3.75)", "320 120"},
      {"View.worldToScreen(-2.5, 5, -1.875)", "160 360"},
      {"View.worldToScreen(0, 0, 0)", ""},          // at the camera
      {"View.worldToScreen(0, -10, 0)", ""},        // behind
      {"View.worldToScreen(0, 600, 0)", ""},        // past the visible distance (500)
      {"View.worldToScreen(0, nan, 0)", ""},
      {"View.checkMyPosition(0, 10, 0)", "320 240"},
      {"View.checkMyPosition(0, -10, 0)", ""},
   };
   for (const Case& c : cases)
      EXPECT_EQ(call(c.call), c.expect) << c.call;

   // A dot product of 0.5 against a half field of view of 0.6 radians: worldToScreen refuses,
   // checkMyPosition's wider cone accepts (the cosine is compared with the angle).
   clientEye()->setCameraFov(1.2f * 180.0f / 3.1415927f);
   drawFrame();
   const std::string at = "8.660254, 5, 0";
   EXPECT_EQ(call("View.worldToScreen(" + at + ")"), "");
   EXPECT_NE(call("View.checkMyPosition(" + at + ")"), "");
}

TEST_P(GuiTSCtrlThreadedTest, worldToScreenIsBlockedByStaticShapesUnlessToldNotToLook) {
   placeEye(Point3F(0, 0, 0));
   shipAt("Wall", Point3F(0, 5, -0.5));   // its box spans y 4..6, z -0.5..0.5
   drawFrame();
   EXPECT_EQ(call("View.worldToScreen(0, 10, 0)"), "");
   EXPECT_EQ(call("View.worldToScreen(0, 10, 0, 0)"), "");
   EXPECT_EQ(call("View.worldToScreen(0, 10, 0, 1)"), "320 240");
   // checkMyPosition looks past everything but terrain.
   EXPECT_EQ(call("View.checkMyPosition(0, 10, 0)"), "320 240");
}

TEST_P(GuiTSCtrlThreadedTest, withoutAConnectionBothMethodsAreEmpty) {
   drawFrame();
   client->deleteObject();
   client = nullptr;
   EXPECT_EQ(call("View.worldToScreen(0, 10, 0)"), "");
   EXPECT_EQ(call("View.checkMyPosition(0, 10, 0)"), "");
}

TEST_P(GuiTSCtrlThreadedTest, aShapeIsDrawnWhereWorldToScreenPutsIt) {
   placeEye(Point3F(0, 0, 0.5));
   SpyShape* ship = shipAt("Ship", Point3F(3, 12, 0));
   ASSERT_NE(ship, nullptr);
   drawFrame();
   const ColorI sky = gClientSceneGraph->getSkyColor();
   const std::string centre = call("View.worldToScreen(3, 12, 0.5, 1)");
   S32 x = 0, y = 0;
   ASSERT_EQ(std::sscanf(centre.c_str(), "%d %d", &x, &y), 2) << centre;
   EXPECT_NE(GFX->getPixel(x, y), sky);
   // Its silhouette ends where its corners project.
   const std::string right = call("View.worldToScreen(4, 11, 0.5, 1)");
   S32 rx = 0, ry = 0;
   ASSERT_EQ(std::sscanf(right.c_str(), "%d %d", &rx, &ry), 2);
   EXPECT_NE(GFX->getPixel(rx - 2, ry), sky);
   EXPECT_EQ(GFX->getPixel(rx + 2, ry), sky);
   EXPECT_EQ(GFX->getPixel(5, 5), sky);
   // Turning the view's camera away (cameraZRot) leaves only sky.
   run("View.cameraZRot = 90;");
   drawFrame();
   EXPECT_EQ(GFX->getPixel(x, y), sky);
}

TEST_P(GuiTSCtrlThreadedTest, cameraYRotRollsThePicture) {
   placeEye(Point3F(0, 0, 0));
   drawFrame();
   const std::string straight = call("View.worldToScreen(0, 10, 3, 1)");
   run("View.cameraYRot = 90;");
   drawFrame();
   // Rolled a quarter turn, a point above the centre shows beside it.
   const std::string rolled = call("View.worldToScreen(0, 10, 3, 1)");
   S32 x = 0, y = 0;
   ASSERT_EQ(std::sscanf(rolled.c_str(), "%d %d", &x, &y), 2) << rolled;
   EXPECT_EQ(straight, "320 144");
   EXPECT_EQ(y, 240);
   EXPECT_NE(x, 320);
}

TEST_P(GuiTSCtrlThreadedTest, aPressStoresTheRayThatInvertsWorldToScreen) {
   EXPECT_EQ(call("View.getMouse3DVec()"), "0 0 0");
   EXPECT_EQ(call("View.getMouse2DScreenPos()"), "0 0");
   placeEye(Point3F(1, 2, 3), 30.0f);
   drawFrame();
   run("$presses = 0; function View::onMouseDown(%this) { $presses++; }");
   const Point3F targets[] = {Point3F(1, 12, 3), Point3F(4, 10, 5), Point3F(-3, 8, 1)};
   for (const Point3F& t : targets) {
      Point3F s;
      ASSERT_TRUE(view->project(t, &s));
      GuiEvent e;
      e.mousePoint = Point2I(static_cast<S32>(std::lround(s.x)), static_cast<S32>(std::lround(s.y)));
      view->onMouseDown(e);
      const Point3F v = view->getMouse3DVec();
      Point3F want = t - Point3F(1, 2, 3);
      want = want * (1.0f / want.len());
      EXPECT_NEAR(v.len(), 1.0f, 1e-4f);
      // Within the rounding of the pixel.
      EXPECT_GT(v.dot(want), 0.9999f) << t.x << " " << t.y << " " << t.z;
      EXPECT_EQ(call("View.getMouse3DPos()"), "1 2 3");
   }
   EXPECT_EQ(eval("return $presses;"), "3");
}

TEST_P(GuiTSCtrlThreadedTest, aPressWithoutACameraStoresNothing) {
   placeEye(Point3F(0, 0, 0));
   drawFrame();
   run("$presses = 0; function View::onMouseDown(%this) { $presses++; }");
   client->setControlObject(nullptr);
   GuiEvent e;
   e.mousePoint = Point2I(10, 20);
   view->onMouseDown(e);
   EXPECT_EQ(call("View.getMouse2DScreenPos()"), "0 0");
   EXPECT_EQ(eval("return $presses;"), "0");
}

// ---- the bar HUD ----

TEST_P(GuiTSCtrlThreadedTest, barsHangOverNamedShapesWithTheirFill) {
   placeEye(Point3F(0, 0, 0));
   SpyShape* ship = shipAt("Ship", Point3F(0, 20, 0));
   ASSERT_NE(ship, nullptr);
   ship->health = 1.0f;
   ship->maxHealth = 1.0f;
   ship->stamina = 1.0f;
   ship->maxStamina = 2.0f;
   nameShape("Ship", "Ann");
   run("View.add(new GuiGenericBarHud(Bars) { position = \"0 0\"; extent = \"640 480\"; showOtherPlayer = true; });");
   drawFrame();
   Point3F s;
   ASSERT_TRUE(view->project(Point3F(0, 20, 0.5f), &s));
   const S32 x = static_cast<S32>(s.x - 15.0f), y = static_cast<S32>(s.y);
   // Health: full green, framed green.
   EXPECT_EQ(GFX->getPixel(x + 3, y + 2), ColorI(0, 255, 0));
   EXPECT_EQ(GFX->getPixel(x + 26, y + 2), ColorI(0, 255, 0));
   // Stamina, 10 pixels lower: half of it red (drawn over the same half in the background colour).
   const ColorI red = GFX->getPixel(x + 5, y + 12);
   EXPECT_GT(red.red, 150);
   EXPECT_LT(red.green, 40);
   EXPECT_NE(GFX->getPixel(x + 24, y + 12), red);
   EXPECT_EQ(call("Bars.getValue()"), "1");   // the health ratio drawn last
   // Hidden behind another shape: no bars.
   shipAt("Blocker", Point3F(0, 10, -0.5));
   drawFrame();
   EXPECT_NE(GFX->getPixel(x + 3, y + 2), ColorI(0, 255, 0));
}

TEST_P(GuiTSCtrlThreadedTest, barsSkipUnnamedFarAndOwnShapesByDefault) {
   placeEye(Point3F(0, 0, 0));
   SpyShape* far = shipAt("Far", Point3F(0, 101, 0));
   SpyShape* unnamed = shipAt("Unnamed", Point3F(8, 20, 0));
   nameShape("Far", "Far");
   (void)far;
   (void)unnamed;
   run("View.add(new GuiGenericBarHud(Bars) { position = \"0 0\"; extent = \"640 480\"; showOtherPlayer = true; "
       "fillColor = \"1 0 1 1\"; frameColor = \"1 0 1 1\"; backgroundFillColor = \"1 0 1 1\"; "
       "StaminaFillColor = \"1 0 1 1\"; StaminaFrameColor = \"1 0 1 1\"; });");
   drawFrame();
   for (S32 y = 0; y < H; y += 2)
      for (S32 x = 0; x < W; x += 2)
         ASSERT_NE(GFX->getPixel(x, y), ColorI(255, 0, 255)) << x << "," << y;
}

class GuiGenericBarHudValues : public EngineTest {};

TEST_F(GuiGenericBarHudValues, theValueMethodsClampAsScriptsExpect) {
   GuiGenericBarHud bar;
   struct Step {
      void (*act)(GuiGenericBarHud&);
      F32 value, minimum, maximum;
   };
   const Step steps[] = {
      {[](GuiGenericBarHud& b) { b.fill(0.5f); }, 0.7f, 0.0f, 1.0f},
      {[](GuiGenericBarHud& b) { b.fill(-1.0f); }, 0.0f, 0.0f, 1.0f},
      {[](GuiGenericBarHud& b) { b.fillTo(5.0f); }, 1.0f, 0.0f, 1.0f},
      {[](GuiGenericBarHud& b) { b.setMinValue(2.0f); }, 2.0f, 2.0f, 2.0f},
      {[](GuiGenericBarHud& b) { b.setMaxValue(-1.0f); }, -1.0f, -1.0f, -1.0f},
      {[](GuiGenericBarHud& b) { b.setMaxValue(3.0f); }, -1.0f, -1.0f, 3.0f},
      {[](GuiGenericBarHud& b) { b.fillTo(std::nanf("")); }, -1.0f, -1.0f, 3.0f},
   };
   for (const Step& s : steps) {
      s.act(bar);
      EXPECT_FLOAT_EQ(bar.getValue(), s.value);
      EXPECT_FLOAT_EQ(bar.getMinValue(), s.minimum);
      EXPECT_FLOAT_EQ(bar.getMaxValue(), s.maximum);
   }
}

// ---- the minimap ----

TEST_P(GuiTSCtrlThreadedTest, theMinimapPlacesNamedShapesByTheReferenceSize) {
   placeEye(Point3F(0, 0, 0));
   SpyShape* a = shipAt("A", Point3F(100, 100, 0));
   SpyShape* b = shipAt("B", Point3F(-199, -199, 0));
   shipAt("Nameless", Point3F(0, -100, 0));
   nameShape("A", "A");
   nameShape("B", "B");
   (void)a;
   (void)b;
   run("View.add(new GuiMiniMap(Map) { position = \"40 30\"; extent = \"200 200\"; backgroundFillColor = \"0 0 1 1\"; });");
   drawFrame();
   const ColorI yellow(255, 255, 0), blue(0, 0, 255);
   EXPECT_EQ(GFX->getPixel(40 + 150 + 1, 30 + 50 + 1), yellow);
   EXPECT_EQ(GFX->getPixel(40 + 0 + 1, 30 + 199), yellow);   // (0.5, 199.5) from the corner
   EXPECT_EQ(GFX->getPixel(40 + 100 + 1, 30 + 150 + 1), blue) << "a shape without a name is not drawn";
   // Nonsense reference sizes draw the map without shapes, and nothing breaks.
   for (const char* ref : {"0", "-5", "nan"}) {
      run(std::string("Map.refWidth = \"") + ref + "\";");
      drawFrame();
      EXPECT_EQ(GFX->getPixel(40 + 150 + 1, 30 + 50 + 1), blue) << ref;
   }
}

TEST_P(GuiTSCtrlThreadedTest, theMinimapNeedsAViewAConnectionAndAControlObject) {
   run("new GuiMiniMap(Loose) { position = \"0 0\"; extent = \"50 50\"; backgroundFillColor = \"0 0 1 1\"; };");
   auto* loose = dynamic_cast<GuiMiniMap*>(Sim::findObject("Loose"));
   ASSERT_NE(loose, nullptr);
   ASSERT_TRUE(GFX->beginFrame(W, H));
   GFX->clear(ColorI(0, 0, 0));
   loose->onRender(Point2I(0, 0), RectI(0, 0, 50, 50));
   EXPECT_EQ(GFX->getPixel(10, 10), ColorI(0, 0, 0));
   GFX->endFrame();
}

GFX_INSTANTIATE_FOR_EVERY_DEVICE(GuiTSCtrlThreadedTest);

} // namespace
