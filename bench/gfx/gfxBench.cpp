// A game frame on each drawing device, 1024 x 768: 200 shapes (a 384-triangle ball each, turning
// every frame) lit by a sun, a health and a stamina bar over each (fill, background and frame),
// and a 200 x 200 minimap with a square per shape; each frame ends with the picture in main
// memory (our devices present it; the bare program reads it back with glReadPixels).
//   1. our OpenGL device beside a bare OpenGL program on the same EGL context set-up, the same
//      shaders and the same vertex buffers (goal: our frame rate at least 0.8 of the bare one);
//   2. our software device beside the same bare program on llvmpipe (goal: within 3 times).
//
//   gfxBench [seconds]      (3 by default, for each figure)
#include "console/console.h"
#include "gfx/gfx3D.h"
#include "gfx/gfxDevice.h"
#include "gfx/gfxDrawUtil.h"
#include "gfx/gl/gfxGLContext.h"
#include "gfx/gl/gfxGLShaders.h"
#include "math/mathUtils.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Both devices and the bare program draw from these same values. Changing Shapes also moves the
// index limit in isOutline, and the 20-column grid gains or loses rows.
constexpr int Width = 1024, Height = 768, Shapes = 200;
constexpr F32 Pi = 3.1415927f;

// Builds 13 x 17 = 221 vertices and 12 x 16 x 6 = 1152 indices, which is 384 triangles. The last
// column repeats the first one's positions so that the texture's u can run to 1 there instead of
// jumping back to 0.
GFXMeshBuffer makeBall() {
   GFXMeshBuffer mb;
   const int rings = 12, segments = 16;
   for (int r = 0; r <= rings; ++r)
      for (int s = 0; s <= segments; ++s) {
         const F32 th = Pi * static_cast<F32>(r) / rings, ph = 2 * Pi * static_cast<F32>(s) / segments;
         // The unit direction serves as the normal, and 0.6 times it as the point, so the normals
         // need no normalising.
         const Point3F n(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
         mb.verts.push_back({n * 0.6f, n, Point2F(static_cast<F32>(s) / segments, static_cast<F32>(r) / rings)});
      }
   for (int r = 0; r < rings; ++r)
      for (int s = 0; s < segments; ++s) {
         // a and b are the same column on two neighbouring rings, 17 vertices apart. For r = 0, s
         // = 0 the indices are 0, 17, 1 and 1, 17, 18. At the poles one triangle of each pair
         // shrinks to almost nothing, but it still counts among the 384.
         const U32 a = static_cast<U32>(r * (segments + 1) + s), b = a + segments + 1;
         for (U32 i : {a, b, a + 1, a + 1, b, b + 1})
            mb.indices.push_back(i);
      }
   mb.changed();
   return mb;
}

// Where shape i stands: a grid of 20 x 10 in front of the camera.
Point3F shapePosition(int i) {
   // x runs from -19 to 19 and y from 12 to 39. Shape 25 is column 5 of row 1, so it stands at
   // (-9, 15, -1).
   return Point3F(static_cast<F32>(i % 20) * 2.0f - 19.0f, 12.0f + static_cast<F32>(i / 20) * 3.0f, -1.0f);
}

// The angle comes from the frame number and not from the clock, so a given frame number shows the
// same picture on each device however fast it runs. Adding i in radians gives the shapes different
// headings.
MatrixF shapeTransform(int i, int frame) {
   MatrixF m(EulerF(0.0f, 0.0f, static_cast<F32>(frame) * 0.05f + static_cast<F32>(i)));
   m.setPosition(shapePosition(i));
   return m;
}

// There is no flag for outline or fill here; isOutline tells them apart by their place in the
// list, so the order in which hudRects pushes them matters.
struct Rect2D {
   RectI r;
   ColorI c;
};

// The bars and the minimap as rectangles (the draw util's fills and outlines), for shape `i`'s
// projected head point.
void hudRects(const GFXRenderPass& pass, std::vector<Rect2D>& out) {
   out.clear();
   for (int i = 0; i < Shapes; ++i) {
      Point3F s;
      // A shape that fails to project adds no bars. isOutline counts on six rectangles from every
      // shape, so the camera and the grid must keep all of them in view.
      if (!MathUtils::mProjectWorldToScreen(shapePosition(i) + Point3F(0, 0, 1.1f), &s, pass.viewport, pass.worldToCamera,
                                            pass.projection))
         continue;
      // Half of the 30-pixel bar width is taken off, which centres the bars on the projected
      // point.
      const S32 x = static_cast<S32>(s.x - 15.0f), y = static_cast<S32>(s.y);
      // The remainder takes only the values 0, 7 and 14, so the health fills are 10, 17 and 24
      // pixels wide in turn, within the 30-pixel frame.
      const S32 health = 10 + (i * 7) % 21;
      out.push_back({RectI(x, y, health, 5), ColorI(0, 255, 0, 128)});
      out.push_back({RectI(x, y, health, 5), ColorI(0, 255, 0)});
      out.push_back({RectI(x, y, 30, 5), ColorI(0, 255, 0)});   // frame (outline)
      out.push_back({RectI(x, y + 10, 15, 5), ColorI(120, 0, 36, 128)});
      out.push_back({RectI(x, y + 10, 15, 5), ColorI(204, 0, 36)});
      out.push_back({RectI(x, y + 10, 30, 5), ColorI(0, 0, 0)});   // frame (outline)
   }
   out.push_back({RectI(800, 20, 200, 200), ColorI(0, 0, 0, 128)});
   for (int i = 0; i < Shapes; ++i) {
      const Point3F p = shapePosition(i);
      // The map shows 60 world units across its 200 pixels, and y is negated because it grows
      // downwards on the screen. Shape 0 at (-19, 12) gives 36 and 110 after truncation, so its
      // square starts at (836, 130).
      out.push_back({RectI(800 + static_cast<S32>(p.x * 200 / 60 + 100), 20 + static_cast<S32>(-p.y * 200 / 60 + 150), 3, 3),
                     ColorI(255, 255, 0)});
   }
   out.push_back({RectI(800, 20, 198, 198), ColorI(0, 255, 0)});   // frame (outline)
}

// With all 200 shapes projected there are 1402 rectangles: 0 to 1199 are bars, 1200 is the map's
// background, 1201 to 1400 are its squares and 1401 its frame. Without the upper limit on the
// index, squares such as 1202 (remainder 2) would be taken for outlines.
bool isOutline(size_t index, size_t count) {
   // Every third bar rect and the minimap's last one are frames.
   return index + 1 == count || (index < static_cast<size_t>(Shapes) * 6 && index % 3 == 2);
}

// Both ourDevice and bareGL call this inside the timed frame, so its cost falls on both sides. The
// draws keep a pointer to the ball, which must therefore outlive the pass.
GFXRenderPass makePass(const GFXMeshBuffer& ball, int frame) {
   GFXRenderPass pass;
   pass.viewport = RectI(0, 0, Width, Height);
   // The near plane is at 0.1 and tan(45 degrees) is 1, so halfW is 0.1 and the view is 90 degrees
   // wide. halfH is 0.1 x 768 / 1024 = 0.075, which keeps the pixels square.
   const F32 halfW = 0.1f * std::tan(Pi / 4), halfH = halfW * Height / Width;
   pass.projection = MathUtils::makeFrustum(-halfW, halfW, -halfH, halfH, 0.1f, 500.0f);
   MatrixF cam(EulerF(-0.35f, 0.0f, 0.0f));
   cam.setPosition(Point3F(0, -4, 5));
   // The matrix first holds the camera's own placement; inverting it turns it into world to
   // camera, so the position has to be set before this.
   pass.worldToCamera = cam;
   pass.worldToCamera.affineInverse();
   pass.light.sunDirection = Point3F(0.3f, 0.5f, -0.81f) * (1.0f / Point3F(0.3f, 0.5f, -0.81f).len());
   for (int i = 0; i < Shapes; ++i)
      pass.draws.push_back({&ball, 0, static_cast<U32>(ball.indices.size()), shapeTransform(i, frame), nullptr,
                            ColorF(0.8f, 0.4f + 0.002f * static_cast<F32>(i), 0.3f, 1.0f)});
   return pass;
}

// Frames per second of `frame` over `seconds` (after a few to warm up).
double measure(double seconds, const std::function<void(int)>& frame) {
   // The warm-up frames are numbered 0 to 4 and the timed ones start again from 0.
   for (int i = 0; i < 5; ++i)
      frame(i);
   int n = 0;
   const Clock::time_point start = Clock::now();
   double elapsed = 0.0;
   // The clock is read after each whole frame, so the last one may run past the limit, but its
   // time is counted too. With seconds above zero at least one frame runs, which keeps the
   // division below from being 0 / 0.
   while (elapsed < seconds) {
      frame(n++);
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
   }
   return n / elapsed;
}

double ourDevice(GFXDevice::Kind kind, const GFXMeshBuffer& ball, double seconds) {
   // A device that cannot be made active yields 0 frames a second, and main goes on with the other
   // figures.
   if (!GFXDevice::setActiveDevice(kind))
      return 0.0;
   // Kept outside the frame function so that its storage is reused from frame to frame.
   std::vector<Rect2D> rects;
   return measure(seconds, [&](int f) {
      GFX->beginFrame(Width, Height);
      GFX->clear(ColorI(120, 160, 210));
      const GFXRenderPass pass = makePass(ball, f);
      GFX->renderPass(pass);
      hudRects(pass, rects);
      GFXDrawUtil* d = GFX->getDrawUtil();
      for (size_t i = 0; i < rects.size(); ++i) {
         // The same test picks the outlines in bareGL, so both sides draw the same set of
         // rectangles.
         if (isOutline(i, rects.size()))
            d->drawRect(rects[i].r, rects[i].c);
         else
            d->drawRectFill(rects[i].r, rects[i].c);
      }
      GFX->endFrame();
   });
}

// The same frame straight on the GL: one buffer of the ball, the device's shaders, the 2D rects
// as one batch of quads (outlines as four thin quads), then the picture read back.
double bareGL(const GFXMeshBuffer& ball, double seconds) {
   std::string why;
   // The context has to exist before any GL call below and lives until this function returns. If
   // it fails, the result is 0 and main prints the ratios as 0.
   std::unique_ptr<GFXGLContext> ctx = GFXGLContext::create(&why);
   if (!ctx) {
      std::printf("bare OpenGL: %s\n", why.c_str());
      return 0.0;
   }
   const GFXGLFunctions& gl = ctx->gl();
   const GLuint p2 = ctx->buildProgram(GFXGLShaders::Vertex2D, GFXGLShaders::Fragment2D, &why);
   const GLuint p3 = ctx->buildProgram(GFXGLShaders::Vertex3D, GFXGLShaders::Fragment3D, &why);
   GLuint fbo, rb[2], vao[2], vbo[3], tex;
   gl.GenFramebuffers(1, &fbo);
   gl.GenRenderbuffers(2, rb);
   gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
   gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
   gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
   gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width, Height);
   gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
   gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
   gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
   gl.GenVertexArrays(2, vao);
   gl.GenBuffers(3, vbo);
   gl.BindVertexArray(vao[0]);
   gl.BindBuffer(GL_ARRAY_BUFFER, vbo[0]);
   gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ball.verts.size() * sizeof(GFXVertexPNT)), ball.verts.data(),
                 GL_STATIC_DRAW);
   // The element buffer binding is stored in the bound vertex array, so this must come while
   // vao[0] is bound. Later, binding vao[0] alone brings the indices back.
   gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo[1]);
   gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ball.indices.size() * sizeof(U32)), ball.indices.data(),
                 GL_STATIC_DRAW);
   const GLsizei stride = sizeof(GFXVertexPNT);
   gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GFXVertexPNT, point)));
   gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GFXVertexPNT, normal)));
   gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GFXVertexPNT, texCoord)));
   for (GLuint a = 0; a < 3; ++a)
      gl.EnableVertexAttribArray(a);
   struct V2 {
      F32 x, y, u, v;
      U32 c;
   };
   gl.BindVertexArray(vao[1]);
   // The attribute pointers remember the buffer bound at the time they are set, so vbo[2] is bound
   // first although it gets its data only in each frame.
   gl.BindBuffer(GL_ARRAY_BUFFER, vbo[2]);
   gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V2), reinterpret_cast<void*>(offsetof(V2, x)));
   gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V2), reinterpret_cast<void*>(offsetof(V2, u)));
   // The GL_TRUE maps the colour bytes from 0..255 to 0..1; quad packs red into the lowest byte to
   // match this order.
   gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V2), reinterpret_cast<void*>(offsetof(V2, c)));
   for (GLuint a = 0; a < 3; ++a)
      gl.EnableVertexAttribArray(a);
   const U32 white = 0xFFFFFFFFu;
   gl.GenTextures(1, &tex);
   gl.BindTexture(GL_TEXTURE_2D, tex);
   // The default minifying filter expects mipmaps, and this texture has only its single level, so
   // without this line it would be incomplete.
   gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
   gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
   const GLint uScale = gl.GetUniformLocation(p2, "uScale"), uMVP = gl.GetUniformLocation(p3, "uMVP");
   const GLint uN = gl.GetUniformLocation(p3, "uNormalMat"), uSun = gl.GetUniformLocation(p3, "uToSun");
   const GLint uSunC = gl.GetUniformLocation(p3, "uSunColor"), uAmb = gl.GetUniformLocation(p3, "uAmbient");
   const GLint uCol = gl.GetUniformLocation(p3, "uColor");
   std::vector<U32> pixels(static_cast<size_t>(Width) * Height);
   std::vector<V2> quads;
   std::vector<Rect2D> rects;
   const auto quad = [&](F32 x0, F32 y0, F32 x1, F32 y1, ColorI c) {
      // The colour is multiplied by its alpha here, as the blend function set before the 2D batch
      // expects. ColorI(120, 0, 36, 128) becomes red 60, blue 18 and alpha 128.
      const U32 a = c.alpha, pc = ((c.red * a / 255) | ((c.green * a / 255) << 8) | ((c.blue * a / 255) << 16) | (a << 24));
      for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}})
         quads.push_back({x, y, 0.5f, 0.5f, pc});
   };
   const double fps = measure(seconds, [&](int f) {
      gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
      gl.Viewport(0, 0, Width, Height);
      gl.ClearColor(120 / 255.0f, 160 / 255.0f, 210 / 255.0f, 0.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      const GFXRenderPass pass = makePass(ball, f);
      // The 2D part of the previous frame leaves the depth test off and blending on, so both are
      // set again for each frame.
      gl.Enable(GL_DEPTH_TEST);
      gl.Disable(GL_BLEND);
      gl.UseProgram(p3);
      gl.BindVertexArray(vao[0]);
      gl.BindTexture(GL_TEXTURE_2D, tex);
      gl.Uniform3f(uSun, -pass.light.sunDirection.x, -pass.light.sunDirection.y, -pass.light.sunDirection.z);
      gl.Uniform3f(uSunC, 1, 1, 1);
      gl.Uniform3f(uAmb, 0.3f, 0.3f, 0.3f);
      // Negating y in clip space puts the top of the scene in row 0, the row glReadPixels returns
      // first. It also reverses the triangles' winding, which would matter once face culling were
      // turned on.
      MatrixF flip;
      flip.m[5] = -1.0f;
      const MatrixF vp = flip * pass.projection * pass.worldToCamera;
      for (const GFXDrawMesh& d : pass.draws) {
         const MatrixF mvp = vp * d.objToWorld;
         // These are the nine rotation entries, without the translation at 3, 7 and 11. They can
         // turn normals directly because shapeTransform applies no scale; an uneven scale would
         // need the inverse transpose. Both matrices are stored by rows, hence GL_TRUE in the
         // uploads.
         const F32 n[9] = {d.objToWorld.m[0], d.objToWorld.m[1], d.objToWorld.m[2], d.objToWorld.m[4], d.objToWorld.m[5],
                           d.objToWorld.m[6], d.objToWorld.m[8], d.objToWorld.m[9], d.objToWorld.m[10]};
         gl.UniformMatrix4fv(uMVP, 1, GL_TRUE, mvp.m);
         gl.UniformMatrix3fv(uN, 1, GL_TRUE, n);
         gl.Uniform4f(uCol, d.color.red, d.color.green, d.color.blue, 1.0f);
         gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT, nullptr);
      }
      hudRects(pass, rects);
      quads.clear();
      for (size_t i = 0; i < rects.size(); ++i) {
         const RectI& r = rects[i].r;
         const F32 x0 = static_cast<F32>(r.point.x), y0 = static_cast<F32>(r.point.y);
         const F32 x1 = x0 + static_cast<F32>(r.extent.x), y1 = y0 + static_cast<F32>(r.extent.y);
         if (isOutline(i, rects.size())) {
            quad(x0, y0, x1, y0 + 1, rects[i].c);
            quad(x0, y1 - 1, x1, y1, rects[i].c);
            // The side strips leave out the first and last pixel row, which the top and bottom
            // strips already cover, so no corner is blended twice. A 30 x 5 frame becomes two
            // strips of 30 x 1 and two of 1 x 3.
            quad(x0, y0 + 1, x0 + 1, y1 - 1, rects[i].c);
            quad(x1 - 1, y0 + 1, x1, y1 - 1, rects[i].c);
         } else {
            quad(x0, y0, x1, y1, rects[i].c);
         }
      }
      // The rectangles lie over the shapes in the order they were pushed, so depth must not reject
      // them.
      gl.Disable(GL_DEPTH_TEST);
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      gl.UseProgram(p2);
      gl.Uniform2f(uScale, 2.0f / Width, 2.0f / Height);
      gl.BindVertexArray(vao[1]);
      gl.BindBuffer(GL_ARRAY_BUFFER, vbo[2]);
      // The whole batch is uploaded anew each frame. With all bars present it is 1001 fills and
      // 401 outlines of four quads, or 2605 quads and 15630 vertices of 20 bytes.
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(V2)), quads.data(), GL_STREAM_DRAW);
      gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size()));
      // Reading into main memory waits until the drawing is done, so the measured time covers the
      // rendering and not just the queuing of commands.
      gl.ReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
   });
   gl.DeleteProgram(p2);
   gl.DeleteProgram(p3);
   return fps;
}

} // namespace

int main(int argc, char** argv) {
   // Text that is not a number reads as 0 and is raised to 0.5, so measure gets a positive time.
   const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 3.0;
   Con::init();
   const GFXMeshBuffer ball = makeBall();
   std::printf("gfxBench: %dx%d, %d shapes of %zu triangles, %d bars, a minimap; %.1f s each\n", Width, Height, Shapes,
               ball.indices.size() / 3, Shapes * 2, seconds);
   // The bare program runs first, and its one figure is the base of both ratios below.
   const double bare = bareGL(ball, seconds);
   const double ours = ourDevice(GFXDevice::Kind::OpenGL, ball, seconds);
   const double soft = ourDevice(GFXDevice::Kind::Software, ball, seconds);
   std::printf("  bare OpenGL program:   %8.1f frames/s\n", bare);
   std::printf("  our OpenGL device:     %8.1f frames/s   %.2fx the bare program (goal >= 0.80)\n", ours,
               bare > 0 ? ours / bare : 0.0);
   std::printf("  our software device:   %8.1f frames/s   %.2fx the bare program on llvmpipe (goal >= 0.33)\n", soft,
               bare > 0 ? soft / bare : 0.0);
   GFXDevice::setActiveDevice(GFXDevice::Kind::Software);
   Con::shutdown();
   return 0;
}
