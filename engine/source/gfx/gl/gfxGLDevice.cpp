/*
 * Draws the 2D interface and 3D passes through OpenGL into an off-screen frame buffer and copies
 * the picture back to memory on request. Boxes and texture pieces become quads in a batch that is
 * sent when the texture changes, before a 3D pass, on a resize or before a read-back, so the
 * drawing order holds. Textures and meshes keep their GL copies in a device resource and refresh
 * them when their generation number changes. Copies released elsewhere queue their GL names, which
 * are deleted at the start of a frame with the context current.
 */
#include "gfx/gl/gfxGLDevice.h"

#include "console/console.h"
#include "gfx/gfx3D.h"
#include "gfx/gfxPixel.h"
#include "gfx/gfxSampling.h"
#include "gfx/gfxTextureHandle.h"
#include "gfx/gl/gfxGLContext.h"
#include "gfx/gl/gfxGLShaders.h"
#include "math/mathUtils.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// GL names whose owners went (perhaps on another thread); deleted at the start of the next frame
// on the device's thread, or never once the device (and its context) is gone.
struct DeleteQueue {
   // Guards all the fields below. The queue is shared by the device and each resource made on it,
   // so a resource that outlives the device can still lock it and find `alive` false.
   std::mutex mutex;
   bool alive = true;
   std::vector<GLuint> textures, buffers, arrays;
};

struct GLTexture : GFXDeviceResource {
   GLuint name = 0;
   std::shared_ptr<DeleteQueue> queue;
   // Makes no GL call, since the thread that drops the last handle may not have the context
   // current.
   ~GLTexture() override {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->alive)
         queue->textures.push_back(name);
   }
};

// GL copy of a mesh: a vertex array that remembers the layout, and the two buffers it reads. Like
// GLTexture, it hands its names to the queue when destroyed.
struct GLMesh : GFXDeviceResource {
   GLuint vao = 0, vbo = 0, ibo = 0;
   bool indicesValid = false;   // every index names a vertex (others are never drawn)
   size_t indexCount = 0;
   std::shared_ptr<DeleteQueue> queue;
   ~GLMesh() override {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->alive) {
         queue->buffers.push_back(vbo);
         queue->buffers.push_back(ibo);
         queue->arrays.push_back(vao);
      }
   }
};

// One corner of a 2D quad, 20 bytes, uploaded as it lies in memory. A change of fields has to be
// matched by the attribute pointers set in GFXGLDevice::create().
struct Vertex2D {
   F32 x, y, u, v;
   U32 color;   // bytes r, g, b, a (premultiplied)
};

// Swaps red and blue so that the bytes in little-endian memory run r, g, b, a: 0x80402010 becomes
// 0x80102040, stored as 40 20 10 80.
U32 packColor(U32 premulARGB) {
   const U32 a = premulARGB >> 24, r = (premulARGB >> 16) & 0xFF, g = (premulARGB >> 8) & 0xFF, b = premulARGB & 0xFF;
   return r | (g << 8) | (b << 16) | (a << 24);
}

// The texel under pixel x's centre when `dw` pixels from `d0` show `sw` texels from `s0`.
S64 texelAt(S64 x, S64 d0, S64 dw, S64 s0, S64 sw) {
   // Computes floor((2(x - d0) + 1) * sw / (2 dw)), the doubling keeping the half pixel of the
   // centre in whole numbers. With 4 pixels showing 2 texels, x = 1 gives 6/8, texel 0, and x = 2
   // gives 10/8, texel 1. The product is 128 bits wide so that large sizes do not overflow.
   S64 q, r;
   GfxSampling::floorDivMod((static_cast<GfxSampling::S128>(x - d0) * 2 + 1) * sw, 2 * static_cast<GfxSampling::S128>(dw), q,
                            r);
   return s0 + q;
}

// The first x in lo..hi whose texel is at least `texel` (hi when none): the mapping only grows.
S64 firstAtLeast(S64 lo, S64 hi, S64 texel, S64 d0, S64 dw, S64 s0, S64 sw) {
   // Binary search over hi - lo pixels. For 4 pixels showing 2 texels from -1, the texels are -1,
   // -1, 0, 0, so asking for texel 0 in 0..4 returns 2.
   while (lo < hi) {
      const S64 mid = lo + (hi - lo) / 2;
      if (texelAt(mid, d0, dw, s0, sw) >= texel)
         hi = mid;
      else
         lo = mid + 1;
   }
   return lo;
}

} // namespace

// The device's GL objects, the pending 2D batch and the helpers that work on them. The helpers
// expect the context to be current already.
struct GFXGLDevice::Impl {
   // Stays null until GFXGLDevice::create() has finished the setup; `gl` points into this object
   // and is set earlier.
   std::unique_ptr<GFXGLContext> ctx;
   const GFXGLFunctions* gl = nullptr;
   std::shared_ptr<DeleteQueue> queue = std::make_shared<DeleteQueue>();

   GLuint fbo = 0, colorRb = 0, depthRb = 0;
   GLuint prog2D = 0, prog3D = 0;
   GLint uScale = -1, uTex2D = -1;
   GLint uMVP = -1, uNormalMat = -1, uToSun = -1, uSunColor = -1, uAmbient = -1, uColor = -1, uTex3D = -1;
   GLuint vao2D = 0, vbo2D = 0;
   GLuint whiteTex = 0;

   // Corners waiting to be drawn, six to a quad, all using batchTex.
   std::vector<Vertex2D> batch;
   GLuint batchTex = 0;
   bool dirty = true;   // drawn since the back buffer was last read
   U64 drawCalls = 0;
   bool reportedBadIndices = false;

   ~Impl() {
      // A device given up during create() has no context of its own yet; the context there is
      // destroyed right after, and takes the GL objects with it.
      if (!gl || !ctx)
         return;
      ctx->makeCurrent();
      {
         std::lock_guard<std::mutex> lock(queue->mutex);
         // Resources destroyed from now on no longer queue their names. Names already queued are
         // not deleted one by one, as they go with the context.
         queue->alive = false;
      }
      gl->DeleteFramebuffers(1, &fbo);
      gl->DeleteRenderbuffers(1, &colorRb);
      gl->DeleteRenderbuffers(1, &depthRb);
      gl->DeleteProgram(prog2D);
      gl->DeleteProgram(prog3D);
      gl->DeleteVertexArrays(1, &vao2D);
      gl->DeleteBuffers(1, &vbo2D);
      gl->DeleteTextures(1, &whiteTex);
   }

   void drainQueue() {
      // The lists are swapped out under the lock and deleted after it, so other threads releasing
      // textures do not wait for the driver.
      std::vector<GLuint> t, b, a;
      {
         std::lock_guard<std::mutex> lock(queue->mutex);
         t.swap(queue->textures);
         b.swap(queue->buffers);
         a.swap(queue->arrays);
      }
      if (!t.empty())
         gl->DeleteTextures(static_cast<GLsizei>(t.size()), t.data());
      if (!b.empty())
         gl->DeleteBuffers(static_cast<GLsizei>(b.size()), b.data());
      if (!a.empty())
         gl->DeleteVertexArrays(static_cast<GLsizei>(a.size()), a.data());
   }

   void setTexParams() {
      // Acts on the texture bound now. The default minifying filter wants mipmaps, and with only
      // level 0 uploaded the texture would count as incomplete. Repeat lets mesh coordinates
      // outside 0..1 tile.
      gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
   }

   // The GL texture of `tex`, copied in when it is new or changed.
   GLuint texture(const void* device, GFXTextureObject* tex) {
      std::unique_ptr<GFXDeviceResource>& slot = tex->deviceResource();
      GLTexture* res = dynamic_cast<GLTexture*>(slot.get());
      // Makes a new GL texture when there is none or when the one present belongs to another
      // device. Replacing the slot destroys the old resource, which queues its name with its own
      // device.
      if (!res || res->device != device) {
         auto made = std::make_unique<GLTexture>();
         made->device = device;
         made->queue = queue;
         // Texture objects start at generation 1, so 0 forces the first upload just below.
         made->generation = 0;
         gl->GenTextures(1, &made->name);
         gl->BindTexture(GL_TEXTURE_2D, made->name);
         setTexParams();
         res = made.get();
         slot = std::move(made);
      }
      if (res->generation != tex->getGeneration()) {
         gl->BindTexture(GL_TEXTURE_2D, res->name);
         // Premultiplied 0xAARRGGBB words are the bytes B, G, R, A.
         gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->getWidth(), tex->getHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        static_cast<const GFXTextureObject*>(tex)->getPixels());
         res->generation = tex->getGeneration();
      }
      return res->name;
   }

   GLMesh* mesh(const void* device, const GFXMeshBuffer* mb) {
      GLMesh* res = dynamic_cast<GLMesh*>(mb->deviceResource.get());
      if (!res || res->device != device) {
         auto made = std::make_unique<GLMesh>();
         made->device = device;
         made->queue = queue;
         made->generation = 0;
         gl->GenVertexArrays(1, &made->vao);
         gl->GenBuffers(1, &made->vbo);
         gl->GenBuffers(1, &made->ibo);
         gl->BindVertexArray(made->vao);
         // The attribute pointers record the buffer bound at this moment, and the vertex array
         // keeps them and the index buffer binding. Later draws therefore only bind the vertex
         // array.
         gl->BindBuffer(GL_ARRAY_BUFFER, made->vbo);
         gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, made->ibo);
         const GLsizei stride = sizeof(GFXVertexPNT);
         gl->VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GFXVertexPNT, point)));
         gl->VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GFXVertexPNT, normal)));
         gl->VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                 reinterpret_cast<void*>(offsetof(GFXVertexPNT, texCoord)));
         gl->EnableVertexAttribArray(0);
         gl->EnableVertexAttribArray(1);
         gl->EnableVertexAttribArray(2);
         res = made.get();
         mb->deviceResource = std::move(made);
      }
      // Has to precede the index upload below: the element buffer binding is part of the vertex
      // array, so the right one is in place without a bind of its own. The array buffer binding is
      // not, hence its explicit bind.
      gl->BindVertexArray(res->vao);
      if (res->generation != mb->getGeneration()) {
         // A buffer that changed once is likely to change again (a skinned mesh).
         const GLenum usage = res->generation == 0 ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
         gl->BindBuffer(GL_ARRAY_BUFFER, res->vbo);
         gl->BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mb->verts.size() * sizeof(GFXVertexPNT)),
                        mb->verts.data(), usage);
         gl->BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mb->indices.size() * sizeof(U32)),
                        mb->indices.data(), usage);
         const size_t nv = mb->verts.size();
         // Checked once for each upload and not for each draw; renderPassUnchecked() reads the
         // result. Three vertices allow the indices 0, 1 and 2.
         res->indicesValid = std::all_of(mb->indices.begin(), mb->indices.end(), [nv](U32 i) { return i < nv; });
         res->indexCount = mb->indices.size();
         res->generation = mb->getGeneration();
      }
      return res;
   }

   // Sends the pending quads as one draw. It sets the program, buffers and texture, but relies on
   // state2D() for blending, viewport and frame buffer, so it must run before other code changes
   // those.
   void flush() {
      if (batch.empty())
         return;
      gl->UseProgram(prog2D);
      gl->BindVertexArray(vao2D);
      gl->BindBuffer(GL_ARRAY_BUFFER, vbo2D);
      gl->BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Vertex2D)), batch.data(),
                     GL_STREAM_DRAW);
      gl->BindTexture(GL_TEXTURE_2D, batchTex);
      gl->DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
      ++drawCalls;
      batch.clear();
   }

   void quad(GLuint tex, F32 x0, F32 y0, F32 x1, F32 y1, F32 u0, F32 v0, F32 u1, F32 v1, U32 color) {
      // A quad with another texture first sends the waiting ones, which keeps blended quads in
      // their calling order. A hundred boxes in a row share whiteTex and become one draw of 600
      // corners.
      if (tex != batchTex) {
         flush();
         batchTex = tex;
      }
      batch.push_back({x0, y0, u0, v0, color});
      batch.push_back({x1, y0, u1, v0, color});
      batch.push_back({x0, y1, u0, v1, color});
      batch.push_back({x1, y0, u1, v0, color});
      batch.push_back({x1, y1, u1, v1, color});
      batch.push_back({x0, y1, u0, v1, color});
      dirty = true;
   }

   // Puts back all the state that 2D drawing relies on, at the start of a frame, after a resize
   // and after each 3D pass. The blend factors suit premultiplied colours, where the source
   // already carries its alpha.
   void state2D(S32 w, S32 h) {
      gl->BindFramebuffer(GL_FRAMEBUFFER, fbo);
      gl->Viewport(0, 0, w, h);
      gl->Disable(GL_DEPTH_TEST);
      gl->Disable(GL_SCISSOR_TEST);
      gl->Disable(GL_CULL_FACE);
      gl->Enable(GL_BLEND);
      gl->BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // Window pixels are 0x00RRGGBB: alpha stays 0, so the read-back is the window's format.
      gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      gl->ActiveTexture(GL_TEXTURE0);
      gl->UseProgram(prog2D);
      // Rows are drawn top first: pixel row y lands in GL row y.
      gl->Uniform2f(uScale, w > 0 ? 2.0f / static_cast<F32>(w) : 0.0f, h > 0 ? 2.0f / static_cast<F32>(h) : 0.0f);
   }
};

GFXGLDevice::GFXGLDevice() : mImpl(std::make_unique<Impl>()) {}

// Defaulted here because Impl is complete only in this file.
GFXGLDevice::~GFXGLDevice() = default;

std::unique_ptr<GFXGLDevice> GFXGLDevice::create(const char* eglLibrary) {
   std::string why;
   std::unique_ptr<GFXGLContext> ctx =
      GFXGLContext::create(&why, eglLibrary && *eglLibrary ? eglLibrary : GFXGLContext::DefaultEGLLibrary);
   if (!ctx) {
      Con::errorf("GFXGLDevice: cannot start OpenGL: %s.", why.c_str());
      return nullptr;
   }
   std::unique_ptr<GFXGLDevice> dev(new GFXGLDevice());
   Impl& d = *dev->mImpl;
   // Points into the context object, which stays where it is when the unique_ptr moves into
   // `d.ctx` below.
   d.gl = &ctx->gl();
   const GFXGLFunctions& gl = *d.gl;
   d.prog2D = ctx->buildProgram(GFXGLShaders::Vertex2D, GFXGLShaders::Fragment2D, &why);
   // The 3D program is tried only after the 2D one worked, so `why` still holds the log of the
   // first failure.
   if (d.prog2D)
      d.prog3D = ctx->buildProgram(GFXGLShaders::Vertex3D, GFXGLShaders::Fragment3D, &why);
   if (!d.prog2D || !d.prog3D) {
      Con::errorf("GFXGLDevice: cannot build the shaders: %s", why.c_str());
      return nullptr;
   }
   d.uScale = gl.GetUniformLocation(d.prog2D, "uScale");
   d.uTex2D = gl.GetUniformLocation(d.prog2D, "uTex");
   d.uMVP = gl.GetUniformLocation(d.prog3D, "uMVP");
   d.uNormalMat = gl.GetUniformLocation(d.prog3D, "uNormalMat");
   d.uToSun = gl.GetUniformLocation(d.prog3D, "uToSun");
   d.uSunColor = gl.GetUniformLocation(d.prog3D, "uSunColor");
   d.uAmbient = gl.GetUniformLocation(d.prog3D, "uAmbient");
   d.uColor = gl.GetUniformLocation(d.prog3D, "uColor");
   d.uTex3D = gl.GetUniformLocation(d.prog3D, "uTex");
   gl.UseProgram(d.prog2D);
   gl.Uniform1i(d.uTex2D, 0);
   gl.UseProgram(d.prog3D);
   gl.Uniform1i(d.uTex3D, 0);

   gl.GenVertexArrays(1, &d.vao2D);
   gl.GenBuffers(1, &d.vbo2D);
   gl.BindVertexArray(d.vao2D);
   gl.BindBuffer(GL_ARRAY_BUFFER, d.vbo2D);
   gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, x)));
   gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, u)));
   // GL_TRUE scales the bytes to 0..1, so an alpha of 128 reaches the shader as about 0.502.
   gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D),
                          reinterpret_cast<void*>(offsetof(Vertex2D, color)));
   gl.EnableVertexAttribArray(0);
   gl.EnableVertexAttribArray(1);
   gl.EnableVertexAttribArray(2);

   // One white texel lets plain boxes and untextured meshes use the same shaders as textured ones,
   // since multiplying by white changes nothing.
   const U32 white = 0xFFFFFFFFu;
   gl.GenTextures(1, &d.whiteTex);
   gl.BindTexture(GL_TEXTURE_2D, d.whiteTex);
   d.setTexParams();
   gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
   gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
   gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);

   gl.GenFramebuffers(1, &d.fbo);
   gl.GenRenderbuffers(1, &d.colorRb);
   gl.GenRenderbuffers(1, &d.depthRb);
   // GL keeps an error until it is asked for, so this one query also covers the calls before it.
   if (GLenum err = gl.GetError(); err != GL_NO_ERROR) {
      Con::errorf("GFXGLDevice: setting up the GL failed (GL error 0x%04X).", err);
      return nullptr;
   }
   // Handed over before warmUp(), whose drawing can then use the complete device.
   d.ctx = std::move(ctx);
   dev->warmUp();
   return dev;
}

void GFXGLDevice::warmUp() {
   // Drivers that compile shaders on their first use (llvmpipe does) would stall the game's
   // first frames for a good fraction of a second: draw a little of everything now, while the
   // game is still starting.
   Impl& d = *mImpl;
   const GFXGLFunctions& gl = *d.gl;
   setTargetSize(4, 4);
   fillBox(0, 0, 2, 2, ColorI(255, 255, 255, 128));
   d.flush();
   GFXMeshBuffer mesh;
   mesh.verts = {{Point3F(-1, 1, -1), Point3F(0, -1, 0), Point2F(0, 0)},
                 {Point3F(1, 1, -1), Point3F(0, -1, 0), Point2F(1, 0)},
                 {Point3F(0, 1, 1), Point3F(0, -1, 0), Point2F(0, 1)}};
   mesh.indices = {0, 1, 2};
   GFXRenderPass pass;
   pass.viewport = RectI(0, 0, 4, 4);
   pass.projection = MathUtils::makeFrustum(-0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 10.0f);
   pass.draws.push_back({&mesh, 0, 3, MatrixF(), nullptr, ColorF(1, 1, 1, 1)});
   // renderPass() would return at once because no frame has begun, so the inner method is called
   // directly.
   renderPassUnchecked(pass, RectI(0, 0, 4, 4));
   std::vector<U32> pixels(16);
   // Reading the 16 pixels back makes the driver finish the drawing, and with it the shader
   // compilation, before the game goes on.
   gl.ReadPixels(0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
   // Destroying the copy only queues its names; the drain that follows deletes them now.
   mesh.deviceResource.reset();
   d.drainQueue();
   d.dirty = true;
}

// The text belongs to the context, so the pointer is good only while the device lives.
const char* GFXGLDevice::getRendererName() const {
   return mImpl->ctx->getRenderer().c_str();
}

// Counts sent batches and mesh draws, including those of warmUp(). Quads still waiting in the
// batch are not in it.
U64 GFXGLDevice::getDrawCallCount() const {
   return mImpl->drawCalls;
}

void GFXGLDevice::setTargetSize(S32 width, S32 height) {
   Impl& d = *mImpl;
   const GFXGLFunctions& gl = *d.gl;
   if (d.ctx)
      d.ctx->makeCurrent();
   // Sends what was queued for the old size before new storage replaces the picture.
   d.flush();
   gl.BindRenderbuffer(GL_RENDERBUFFER, d.colorRb);
   gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
   gl.BindRenderbuffer(GL_RENDERBUFFER, d.depthRb);
   gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
   gl.BindFramebuffer(GL_FRAMEBUFFER, d.fbo);
   gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.colorRb);
   gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d.depthRb);
   if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Con::errorf("GFXGLDevice: the %dx%d frame buffer is not complete.", width, height);
   // A new size starts black, as the software device's does.
   d.state2D(width, height);
   // A clear obeys both the colour mask and the scissor. state2D() has just switched the scissor
   // off, and alpha is opened here so that it starts at 0; afterwards it is masked again and stays
   // 0.
   gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
   gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
   // This value persists in the GL state and also serves the depth clear of each 3D pass.
   gl.ClearDepth(1.0);
   gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
   d.dirty = true;
}

void GFXGLDevice::onBeginFrame() {
   Impl& d = *mImpl;
   // The context comes first, as the deletions and state changes below act on whichever one is
   // current.
   d.ctx->makeCurrent();
   d.drainQueue();
   d.state2D(mWidth, mHeight);
}

void GFXGLDevice::syncBackBuffer() {
   Impl& d = *mImpl;
   // Repeated reads without drawing in between cost nothing, as the copy in mBackBuffer is still
   // right.
   if (!d.dirty)
      return;
   d.flush();
   const GFXGLFunctions& gl = *d.gl;
   gl.BindFramebuffer(GL_FRAMEBUFFER, d.fbo);
   // BGRA bytes read as little-endian words give 0x00RRGGBB. Row 0 of GL already holds the top
   // row, so no flip is needed. mBackBuffer must have room for mWidth * mHeight words.
   gl.ReadPixels(0, 0, mWidth, mHeight, GL_BGRA, GL_UNSIGNED_BYTE, mBackBuffer.data());
   d.dirty = false;
}

// Samples the middle of the white texel, so the vertex colour alone decides the result: red 255 at
// alpha 128 is sent as 128, 0, 0, 128. No clip rectangle is applied here and the 2D state has the
// scissor off, so all of the box inside the target is painted.
void GFXGLDevice::fillBox(S32 x0, S32 y0, S32 x1, S32 y1, ColorI color) {
   Impl& d = *mImpl;
   d.quad(d.whiteTex, static_cast<F32>(x0), static_cast<F32>(y0), static_cast<F32>(x1), static_cast<F32>(y1), 0.5f, 0.5f,
          0.5f, 0.5f, packColor(GfxPixel::premultiply(color.toARGB())));
}

// Shows the texels sx, sy, sw, sh in the pixels dx, dy, dw, dh. The visible pixels are narrowed
// twice, by the clip rectangle and then by the texture's own edges, and the remaining part becomes
// one quad.
void GFXGLDevice::drawTexels(GFXTextureObject* tex, ColorI mod, S64 dx, S64 dy, S64 dw, S64 dh, S64 sx, S64 sy, S64 sw,
                             S64 sh) {
   Impl& d = *mImpl;
   const S64 texW = tex->getWidth(), texH = tex->getHeight();
   const RectI& clip = getClipRect();
   S64 x0 = std::max<S64>(dx, clip.point.x), x1 = std::min<S64>(dx + dw, static_cast<S64>(clip.point.x) + clip.extent.x);
   S64 y0 = std::max<S64>(dy, clip.point.y), y1 = std::min<S64>(dy + dh, static_cast<S64>(clip.point.y) + clip.extent.y);
   // Also catches a destination of zero or negative size, which keeps dw and dh from being zero
   // divisors below.
   if (x0 >= x1 || y0 >= y1)
      return;
   // Only pixels with a texel of the texture under them are drawn (the software device's rule).
   const S64 ax0 = firstAtLeast(x0, x1, 0, dx, dw, sx, sw), ax1 = firstAtLeast(x0, x1, texW, dx, dw, sx, sw);
   const S64 ay0 = firstAtLeast(y0, y1, 0, dy, dh, sy, sh), ay1 = firstAtLeast(y0, y1, texH, dy, dh, sy, sh);
   if (ax0 >= ax1 || ay0 >= ay1)
      return;
   // Texture coordinates at the pixel edges, nudged up by 1/(8 dw) texel: a pixel centre lies
   // either exactly on a texel edge or at least 1/(2 dw) texel from one, so the nudge makes a
   // centre on an edge take the texel after it (as the integer rule does) and moves no other.
   auto coord = [](S64 p, S64 d0, S64 dsize, S64 s0, S64 ssize, S64 texSize) {
      // Measured from the whole destination and not the clipped part, so clipping does not shift
      // the picture. With one pixel showing two texels, the edges are 0.125 and 2.125; the centre
      // is 1.125, which picks texel 1 just as texelAt() does.
      const double t = static_cast<double>(s0) + static_cast<double>(p - d0) * static_cast<double>(ssize) / static_cast<double>(dsize) +
                       0.125 / static_cast<double>(dsize);
      return static_cast<F32>(t / static_cast<double>(texSize));
   };
   // The tint is premultiplied like the texels it multiplies: white at alpha 128 gives 128 in all
   // four channels and fades the whole texel evenly.
   const U32 color = packColor((static_cast<U32>(mod.alpha) << 24) | (GfxPixel::mul255(mod.red, mod.alpha) << 16) |
                               (GfxPixel::mul255(mod.green, mod.alpha) << 8) | GfxPixel::mul255(mod.blue, mod.alpha));
   // Comes after the early returns, so a picture that is wholly clipped away causes no upload.
   const GLuint name = d.texture(this, tex);
   d.quad(name, static_cast<F32>(ax0), static_cast<F32>(ay0), static_cast<F32>(ax1), static_cast<F32>(ay1),
          coord(ax0, dx, dw, sx, sw, texW), coord(ay0, dy, dh, sy, sh, texH), coord(ax1, dx, dw, sx, sw, texW),
          coord(ay1, dy, dh, sy, sh, texH), color);
}

void GFXGLDevice::renderPass(const GFXRenderPass& pass) {
   if (!isInFrame())
      return;
   // Only `area` shrinks with the clip rectangle and the target. The viewport is passed on whole,
   // so a partly hidden view is cut off and not squeezed.
   RectI area = pass.viewport;
   if (pass.viewport.extent.x <= 0 || pass.viewport.extent.y <= 0 || !area.intersect(getClipRect()) ||
       !area.intersect(getTargetRect()) || area.extent.x <= 0 || area.extent.y <= 0)
      return;
   renderPassUnchecked(pass, area);
}

void GFXGLDevice::renderPassUnchecked(const GFXRenderPass& pass, const RectI& area) {
   Impl& d = *mImpl;
   const GFXGLFunctions& gl = *d.gl;
   // Quads queued earlier belong under the 3D picture, and must be drawn while the 2D state still
   // holds.
   d.flush();
   gl.Enable(GL_SCISSOR_TEST);
   // Set before the depth clear, which it limits to this pass's area.
   gl.Scissor(area.point.x, area.point.y, area.extent.x, area.extent.y);
   gl.Viewport(pass.viewport.point.x, pass.viewport.point.y, pass.viewport.extent.x, pass.viewport.extent.y);
   gl.Enable(GL_DEPTH_TEST);
   gl.DepthFunc(GL_LESS);
   gl.DepthMask(GL_TRUE);
   gl.Clear(GL_DEPTH_BUFFER_BIT);
   gl.Disable(GL_BLEND);
   gl.UseProgram(d.prog3D);
   const GFXLight& l = pass.light;
   // The shader wants the direction towards the sun, the opposite of the way its light travels.
   gl.Uniform3f(d.uToSun, -l.sunDirection.x, -l.sunDirection.y, -l.sunDirection.z);
   gl.Uniform3f(d.uSunColor, l.sunColor.red, l.sunColor.green, l.sunColor.blue);
   gl.Uniform3f(d.uAmbient, l.ambient.red, l.ambient.green, l.ambient.blue);
   // Top row first: the picture's y is flipped in the projection.
   MatrixF flip;
   // Element 5 is the y scale, so the product negates y after projection. That also reverses the
   // winding of triangles, which does no harm with face culling off.
   flip.m[5] = -1.0f;
   const MatrixF viewProj = flip * pass.projection * pass.worldToCamera;
   for (const GFXDrawMesh& draw : pass.draws) {
      if (!draw.mesh || draw.count < 3 || draw.mesh->indices.empty())
         continue;
      GLMesh* m = d.mesh(this, draw.mesh);
      // A mesh whose indices are all good only needs its range checked: start 6 with count 6 fits
      // 12 indices. Otherwise gfxDrawIsWellFormed() judges this one draw, so a bad index elsewhere
      // in the mesh need not stop it.
      if (!(m->indicesValid && static_cast<size_t>(draw.start) + draw.count <= m->indexCount) &&
          !gfxDrawIsWellFormed(draw)) {
         // Reported once for each device, or a broken mesh would fill the console on every frame.
         if (!d.reportedBadIndices)
            Con::errorf("GFXGLDevice: a mesh with indices past its vertices or its end is not drawn.");
         d.reportedBadIndices = true;
         continue;
      }
      const MatrixF mvp = viewProj * draw.objToWorld;
      // The upper left 3x3 of the object matrix, without the translation, which must not affect
      // directions. Both matrices are stored by rows, hence GL_TRUE to transpose them.
      const F32 n[9] = {draw.objToWorld.m[0], draw.objToWorld.m[1], draw.objToWorld.m[2],
                        draw.objToWorld.m[4], draw.objToWorld.m[5], draw.objToWorld.m[6],
                        draw.objToWorld.m[8], draw.objToWorld.m[9], draw.objToWorld.m[10]};
      gl.UniformMatrix4fv(d.uMVP, 1, GL_TRUE, mvp.m);
      gl.UniformMatrix3fv(d.uNormalMat, 1, GL_TRUE, n);
      gl.Uniform4f(d.uColor, draw.color.red, draw.color.green, draw.color.blue, draw.color.alpha);
      GLuint tex = d.whiteTex;
      if (draw.texture && draw.texture->getWidth() > 0 && draw.texture->getHeight() > 0)
         tex = d.texture(this, draw.texture);
      // Needed even after texture(), which binds nothing when its copy is up to date.
      gl.BindTexture(GL_TEXTURE_2D, tex);
      // An incomplete last triangle is dropped, so a count of 7 draws 6 indices. The last argument
      // is a byte offset into the bound index buffer: start 6 gives 24.
      gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(draw.count / 3 * 3), GL_UNSIGNED_INT,
                      reinterpret_cast<void*>(static_cast<uintptr_t>(draw.start) * sizeof(U32)));
      ++d.drawCalls;
   }
   d.dirty = true;
   // Quads that follow need blending on, the depth test and scissor off and the full viewport
   // back.
   d.state2D(mWidth, mHeight);
   d.batchTex = 0;
}
