#include "gfx/gfx3D.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxTextureHandle.h"
#include "math/mathUtils.h"

#include "engine/source/gfx/gfxDeviceKinds.h"
#include "support/engineTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>

// The software device rasterises on worker threads, hence "Threaded" (the thread sanitizer's run).
namespace {

constexpr S32 W = 64, H = 64;

// A square of side 2 facing the camera (normal -y) at distance `y`, centred on (cx, y, cz).
void addSquare(GFXMeshBuffer& mb, F32 cx, F32 y, F32 cz) {
   const U32 base = static_cast<U32>(mb.verts.size());
   const Point3F n(0.0f, -1.0f, 0.0f);
   mb.verts.push_back({Point3F(cx - 1, y, cz - 1), n, Point2F(0, 1)});
   mb.verts.push_back({Point3F(cx + 1, y, cz - 1), n, Point2F(1, 1)});
   mb.verts.push_back({Point3F(cx + 1, y, cz + 1), n, Point2F(1, 0)});
   mb.verts.push_back({Point3F(cx - 1, y, cz + 1), n, Point2F(0, 0)});
   for (U32 i : {0u, 1u, 2u, 0u, 2u, 3u})
      mb.indices.push_back(base + i);
   mb.changed();
}

// The camera at the origin looking along +y; at distance 5 the view is 5 units across, so a
// square of side 2 there covers pixels 19.2..44.8 of 64 each way.
GFXRenderPass basePass() {
   GFXRenderPass pass;
   pass.viewport = RectI(0, 0, W, H);
   pass.projection = MathUtils::makeFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
   pass.light.sunDirection = Point3F(0.0f, 1.0f, 0.0f);   // straight onto the squares
   pass.light.sunColor = ColorF(0.5f, 0.0f, 0.0f);
   pass.light.ambient = ColorF(0.25f, 0.25f, 0.25f);
   return pass;
}

std::string str(ColorI c) {
   return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}
std::string str(const RectI& r) {
   return std::to_string(r.point.x) + " " + std::to_string(r.point.y) + " " + std::to_string(r.extent.x) + " " +
          std::to_string(r.extent.y);
}

bool near(ColorI a, ColorI b, S32 tol = 2) {
   return std::abs(a.red - b.red) <= tol && std::abs(a.green - b.green) <= tol && std::abs(a.blue - b.blue) <= tol;
}

class GFXRenderPassThreadedTest : public EngineTest, public ::testing::WithParamInterface<GFXDevice::Kind> {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      ASSERT_TRUE(GFXDevice::setActiveDevice(GetParam())) << "the device cannot start";
      ASSERT_TRUE(GFX->beginFrame(W, H));
      GFX->clear(ColorI(0, 0, 0));
   }
   void TearDown() override {
      if (GFX->isInFrame())
         GFX->endFrame();
      GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
      EngineTest::TearDown();
   }
   // The smallest rect holding every lit pixel (empty when none is).
   RectI litBox() {
      S32 x0 = W, y0 = H, x1 = -1, y1 = -1;
      for (S32 y = 0; y < H; ++y)
         for (S32 x = 0; x < W; ++x)
            if (GFX->getPixel(x, y) != ColorI(0, 0, 0)) {
               x0 = std::min(x0, x);
               y0 = std::min(y0, y);
               x1 = std::max(x1, x);
               y1 = std::max(y1, y);
            }
      return x1 < 0 ? RectI(0, 0, 0, 0) : RectI(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
   }
};

TEST_P(GFXRenderPassThreadedTest, aLitSquareCoversWhereTheProjectionPutsIt) {
   GFXMeshBuffer mb;
   addSquare(mb, 0.0f, 5.0f, 0.0f);
   GFXRenderPass pass = basePass();
   pass.draws.push_back({&mb, 0, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
   GFX->renderPass(pass);
   EXPECT_EQ(str(litBox()), str(RectI(19, 19, 26, 26)));
   // ambient 0.25 + sun 0.5 * cos 0 on red: (0.75, 0.25, 0.25).
   EXPECT_TRUE(near(GFX->getPixel(32, 32), ColorI(191, 64, 64))) << str(GFX->getPixel(32, 32));

   // Where worldToScreen says a corner is, the picture has its edge.
   Point3F s;
   ASSERT_TRUE(MathUtils::mProjectWorldToScreen(Point3F(1, 5, 1), &s, pass.viewport, pass.worldToCamera, pass.projection));
   EXPECT_NEAR(s.x, 44.8f, 0.01f);
   EXPECT_NEAR(s.y, 19.2f, 0.01f);
}

TEST_P(GFXRenderPassThreadedTest, theNearerSurfaceWinsInEitherOrder) {
   GFXMeshBuffer mb;
   addSquare(mb, 0.0f, 5.0f, 0.0f);   // indices 0..5: the near one
   addSquare(mb, 0.0f, 8.0f, 0.0f);   // 6..11: behind it
   for (bool nearFirst : {true, false}) {
      SCOPED_TRACE(nearFirst ? "near first" : "far first");
      GFX->clear(ColorI(0, 0, 0));
      GFXRenderPass pass = basePass();
      const GFXDrawMesh nearDraw{&mb, 0, 6, MatrixF(), nullptr, ColorF(0, 1, 0, 1)};
      const GFXDrawMesh farDraw{&mb, 6, 6, MatrixF(), nullptr, ColorF(0, 0, 1, 1)};
      pass.draws.push_back(nearFirst ? nearDraw : farDraw);
      pass.draws.push_back(nearFirst ? farDraw : nearDraw);
      GFX->renderPass(pass);
      const ColorI c = GFX->getPixel(32, 32);
      EXPECT_GT(c.green, 0) << str(c);
      EXPECT_EQ(c.blue, 0) << str(c);
   }
}

TEST_P(GFXRenderPassThreadedTest, texturesArePerspectiveCorrectAndOnlyTheViewportIsDrawn) {
   // A 2x2 checker on a floor-like square seen at a slant: the texel boundary in the middle of
   // the texture lies at the projected middle of the square, not at the middle of its picture.
   GFXTexHandle tex = GFXTexHandle::create(2, 2);
   U32* p = tex.getPointer()->getPixels();
   p[0] = 0xFFFFFFFFu;
   p[1] = 0xFF000000u;
   p[2] = 0xFF000000u;
   p[3] = 0xFFFFFFFFu;
   tex.getPointer()->markChanged();
   GFXMeshBuffer mb;
   const Point3F n(0.0f, -1.0f, 0.0f);
   // Near edge at y 2, far edge at y 10, 1 unit below the camera; u across, v along.
   mb.verts = {{Point3F(-1, 2, -1), n, Point2F(0, 1)}, {Point3F(1, 2, -1), n, Point2F(1, 1)},
               {Point3F(1, 10, -1), n, Point2F(1, 0)}, {Point3F(-1, 10, -1), n, Point2F(0, 0)}};
   mb.indices = {0, 1, 2, 0, 2, 3};
   mb.changed();
   GFXRenderPass pass = basePass();
   pass.light.sunColor = ColorF(0, 0, 0);
   pass.light.ambient = ColorF(1, 1, 1);
   pass.viewport = RectI(0, 0, W, H / 2 + 20);   // the bottom 12 rows stay black
   pass.draws.push_back({&mb, 0, 6, MatrixF(), tex.getPointer(), ColorF(1, 1, 1, 1)});
   GFX->renderPass(pass);
   // v = 0.5 lies at world y 6 on the floor: projected row = centre + (1 / 6) / 0.5 * half height.
   const F32 rows = static_cast<F32>(H / 2 + 20);
   const S32 boundary = static_cast<S32>(rows / 2 + (1.0f / 6.0f) / 0.5f * rows / 2);
   const S32 x = W / 2 - 4;   // left half (u < 0.5)
   EXPECT_NE(str(GFX->getPixel(x, boundary - 2)), str(GFX->getPixel(x, boundary + 2)));
   EXPECT_EQ(str(GFX->getPixel(x, boundary + 2)), "0 0 0") << "near half, left: texel (0, 1), black";
   EXPECT_EQ(str(GFX->getPixel(x, boundary - 2)), "255 255 255") << "far half, left: texel (0, 0), white";
   for (S32 y = H / 2 + 20; y < H; ++y)
      ASSERT_EQ(str(GFX->getPixel(W / 2, y)), "0 0 0") << y;
}

TEST_P(GFXRenderPassThreadedTest, badMeshesAndEmptyViewsDrawNothing) {
   LogCapture log;
   GFXMeshBuffer bad;
   addSquare(bad, 0.0f, 5.0f, 0.0f);
   bad.indices[2] = 99;   // past the vertices
   bad.changed();
   GFXMeshBuffer ok;
   addSquare(ok, 0.0f, 5.0f, 0.0f);
   struct Case {
      const char* what;
      GFXRenderPass pass;
   };
   std::vector<Case> cases;
   {
      GFXRenderPass p = basePass();
      p.draws.push_back({&bad, 0, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
      cases.push_back({"indices past the vertices", p});
   }
   {
      GFXRenderPass p = basePass();
      p.draws.push_back({&ok, 3, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
      cases.push_back({"a draw past the index list", p});
   }
   {
      GFXRenderPass p = basePass();
      p.viewport = RectI(0, 0, 0, 0);
      p.draws.push_back({&ok, 0, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
      cases.push_back({"an empty viewport", p});
   }
   {
      GFXRenderPass p = basePass();
      p.draws.push_back({nullptr, 0, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
      p.draws.push_back({&ok, 0, 0, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
      cases.push_back({"no mesh, no indices", p});
   }
   {
      GFXRenderPass p = basePass();
      MatrixF nan;
      nan.m[3] = std::nanf("");
      p.draws.push_back({&ok, 0, 6, nan, nullptr, ColorF(1, 1, 1, 1)});
      cases.push_back({"a NaN transform", p});
   }
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      GFX->clear(ColorI(0, 0, 0));
      GFX->renderPass(c.pass);
      EXPECT_EQ(litBox().extent.x, 0) << str(litBox());
   }
   EXPECT_TRUE(log.contains("a mesh with indices past its vertices or its end is not drawn.")) << log.text();
   // A bad draw among good ones leaves the good ones drawn.
   GFXRenderPass mixed = basePass();
   mixed.draws.push_back({&bad, 0, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
   mixed.draws.push_back({&ok, 0, 6, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
   GFX->renderPass(mixed);
   EXPECT_EQ(str(litBox()), str(RectI(19, 19, 26, 26)));
}

GFX_INSTANTIATE_FOR_EVERY_DEVICE(GFXRenderPassThreadedTest);

// Both devices draw one scene (slanted, textured, overlapping, partly clipped) alike: almost
// every pixel within a few levels; only edge pixels may differ.
TEST(GFXRenderPassDevicesThreaded, bothDevicesDrawTheSameScene) {
   GFXTexHandle tex = GFXTexHandle::create(4, 4);
   for (S32 i = 0; i < 16; ++i)
      tex.getPointer()->getPixels()[i] = ((i + i / 4) % 2) ? 0xFFC08040u : 0xFF2060A0u;
   tex.getPointer()->markChanged();
   GFXMeshBuffer mb;
   addSquare(mb, 0.0f, 5.0f, 0.0f);
   addSquare(mb, 1.0f, 7.0f, 0.5f);
   MatrixF turn;
   turn.set(EulerF(0.4f, 0.2f, 0.7f));
   turn.setPosition(Point3F(-1.5f, 6.0f, -0.5f));
   GFXRenderPass pass = basePass();
   pass.light.sunDirection = Point3F(0.3f, 0.8f, -0.52f);
   pass.light.sunDirection = pass.light.sunDirection * (1.0f / pass.light.sunDirection.len());
   pass.light.sunColor = ColorF(0.7f, 0.6f, 0.5f);
   pass.draws.push_back({&mb, 0, 6, MatrixF(), tex.getPointer(), ColorF(1, 1, 1, 1)});
   pass.draws.push_back({&mb, 6, 6, MatrixF(), nullptr, ColorF(0.2f, 0.9f, 0.4f, 1)});
   pass.draws.push_back({&mb, 0, 6, turn, tex.getPointer(), ColorF(1, 0.5f, 0.5f, 1)});
   std::vector<ColorI> pictures[2];
   const GFXDevice::Kind kinds[2] = {GFXDevice::Kind::Software, GFXDevice::Kind::OpenGL};
   for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(GFXDevice::setActiveDevice(kinds[k]));
      ASSERT_TRUE(GFX->beginFrame(W, H));
      GFX->clear(ColorI(0, 0, 0));
      GFX->setClipRect(RectI(4, 4, W - 8, H - 8));
      GFX->renderPass(pass);
      for (S32 y = 0; y < H; ++y)
         for (S32 x = 0; x < W; ++x)
            pictures[k].push_back(GFX->getPixel(x, y));
      GFX->endFrame();
   }
   GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
   size_t differ = 0, lit = 0;
   for (size_t i = 0; i < pictures[0].size(); ++i) {
      lit += pictures[0][i] != ColorI(0, 0, 0);
      differ += !near(pictures[0][i], pictures[1][i], 3);
   }
   EXPECT_GT(lit, 600u);
   EXPECT_LE(differ, lit / 20) << differ << " of " << lit << " lit pixels differ";
   for (S32 x = 0; x < W; ++x) {
      EXPECT_EQ(str(pictures[0][static_cast<size_t>(x)]), "0 0 0") << "outside the clip rect";
      EXPECT_EQ(str(pictures[1][static_cast<size_t>(x)]), "0 0 0") << "outside the clip rect";
   }
}

} // namespace
