/*
 * Brings up an OpenGL 3.3 core context without a window and compiles shader programs on it.
 * Creation runs in a fixed order: load the EGL library, find its entry points, open and initialise
 * a display, create a context, make it current, and only then fill the table of GL functions. A
 * step that fails writes its reason and returns, and the destructor of the half-built object
 * undoes what was reached. Program building uses the filled table and needs the context current on
 * the calling thread.
 */
#include "gfx/gl/gfxGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdio>
#include <type_traits>
#include <vector>

// EGL's entry points, looked up in the library loaded at run time.
struct GFXGLContext::Egl {
   void* library = nullptr;
   decltype(&eglGetProcAddress) getProcAddress = nullptr;
   decltype(&eglGetError) getError = nullptr;
   decltype(&eglQueryString) queryString = nullptr;
   decltype(&eglInitialize) initialize = nullptr;
   decltype(&eglBindAPI) bindAPI = nullptr;
   decltype(&eglChooseConfig) chooseConfig = nullptr;
   decltype(&eglCreateContext) createContext = nullptr;
   decltype(&eglDestroyContext) destroyContext = nullptr;
   decltype(&eglMakeCurrent) makeCurrent = nullptr;
   EGLDisplay display = EGL_NO_DISPLAY;
   EGLContext context = EGL_NO_CONTEXT;
   bool initialized = false;

   // Also runs for a context that failed half way through create(). A context can only exist once
   // all entry points were found, so makeCurrent and destroyContext need no null check here. The
   // context is released first because EGL puts off destroying one that is still current.
   ~Egl() {
      if (context != EGL_NO_CONTEXT) {
         makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
         destroyContext(display, context);
      }
      // A display once initialised stays so, and its library loaded, while the process runs:
      // the drivers it loaded (Mesa's) are not made to be unloaded, and a later device shares the
      // display (initialising it again only counts).
      if (!initialized && library)
         dlclose(library);
   }
};

namespace {

std::string eglErrorText(EGLint e) {
   char buf[32];
   std::snprintf(buf, sizeof(buf), "EGL error 0x%04X", static_cast<unsigned>(e));
   return buf;
}

} // namespace

std::unique_ptr<GFXGLContext> GFXGLContext::create(std::string* why, const char* eglLibrary) {
   std::string dummy;
   if (!why)
      why = &dummy;
   // Owned from the start, so each early return below cleans up through ~Egl().
   std::unique_ptr<GFXGLContext> ctx(new GFXGLContext());
   ctx->mEgl = std::make_unique<Egl>();
   Egl& e = *ctx->mEgl;

   // RTLD_NOW makes unresolved symbols fail here, with a reason, and not at a later call;
   // RTLD_LOCAL keeps the library's symbols from serving other libraries.
   e.library = dlopen(eglLibrary, RTLD_NOW | RTLD_LOCAL);
   if (!e.library) {
      const char* err = dlerror();
      *why = std::string("cannot load ") + eglLibrary + (err ? std::string(" (") + err + ")" : "");
      return nullptr;
   }
   bool missing = false;
   // The pointer type comes from the field itself, so a field and its name cannot disagree on a
   // hand-written cast. The first missing name is the one reported; the remaining lookups still
   // run.
   auto sym = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(e.library, name));
      if (!fn && !missing) {
         missing = true;
         *why = std::string(eglLibrary) + " has no " + name;
      }
   };
   sym(e.getProcAddress, "eglGetProcAddress");
   sym(e.getError, "eglGetError");
   sym(e.queryString, "eglQueryString");
   sym(e.initialize, "eglInitialize");
   sym(e.bindAPI, "eglBindAPI");
   sym(e.chooseConfig, "eglChooseConfig");
   sym(e.createContext, "eglCreateContext");
   sym(e.destroyContext, "eglDestroyContext");
   sym(e.makeCurrent, "eglMakeCurrent");
   if (missing)
      return nullptr;

   // The surfaceless platform needs no window system: a render node, or llvmpipe without one.
   const char* clientExts = e.queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
   // A query without a display returns null when EGL does not support client extensions, hence the
   // null test before the string is built.
   if (!clientExts || std::string(clientExts).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
      *why = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
      return nullptr;
   }
   auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(e.getProcAddress("eglGetPlatformDisplayEXT"));
   if (!getPlatformDisplay) {
      *why = "EGL has no eglGetPlatformDisplayEXT";
      return nullptr;
   }
   e.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
   if (e.display == EGL_NO_DISPLAY) {
      *why = "no surfaceless EGL display (" + eglErrorText(e.getError()) + ")";
      return nullptr;
   }
   EGLint major = 0, minor = 0;
   if (!e.initialize(e.display, &major, &minor)) {
      *why = "eglInitialize failed (" + eglErrorText(e.getError()) + ")";
      return nullptr;
   }
   // From here on ~Egl() leaves the library loaded, even when a later step fails.
   e.initialized = true;
   if (!e.bindAPI(EGL_OPENGL_API)) {
      *why = "EGL cannot bind the OpenGL API (" + eglErrorText(e.getError()) + ")";
      return nullptr;
   }
   const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
   EGLConfig config = nullptr;
   EGLint configs = 0;
   // Without a surface any config serves; some drivers list none for SURFACE_TYPE 0, so ask again
   // without it.
   if (!e.chooseConfig(e.display, configAttribs, &config, 1, &configs) || configs < 1) {
      const EGLint anyConfig[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
      if (!e.chooseConfig(e.display, anyConfig, &config, 1, &configs) || configs < 1)
         config = nullptr;
   }
   const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
   e.context = e.createContext(e.display, config, EGL_NO_CONTEXT, contextAttribs);
   if (e.context == EGL_NO_CONTEXT) {
      *why = "no OpenGL 3.3 core context (" + eglErrorText(e.getError()) + ")";
      return nullptr;
   }
   // Must come before the GL lookups and the GetString calls, since GetString answers only with a
   // current context.
   if (!e.makeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, e.context)) {
      *why = "cannot make the context current without a surface (" + eglErrorText(e.getError()) + ")";
      return nullptr;
   }

   GFXGLFunctions& gl = ctx->mGL;
// Expands once for each entry of the list: Clear is looked up as "glClear". The return inside
// leaves create() itself, so a context is never handed out with a null entry.
#define GFX_GL_LOAD(name, type)                                                                          \
   gl.name = reinterpret_cast<type>(e.getProcAddress("gl" #name));                                      \
   if (!gl.name) {                                                                                       \
      *why = "the driver has no gl" #name;                                                               \
      return nullptr;                                                                                    \
   }
   GFX_GL_FUNCTIONS(GFX_GL_LOAD)
#undef GFX_GL_LOAD

   auto str = [&](GLenum name) {
      // Null, as after a GL error, becomes an empty string, because a std::string cannot be built
      // from null.
      const GLubyte* s = gl.GetString(name);
      return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
   };
   ctx->mRenderer = str(GL_RENDERER);
   ctx->mVersion = str(GL_VERSION);
   return ctx;
}

// Defined here, where Egl is a complete type, as the unique_ptr needs to delete it.
GFXGLContext::~GFXGLContext() = default;

bool GFXGLContext::makeCurrent() const {
   return mEgl->makeCurrent(mEgl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, mEgl->context);
}

GLuint GFXGLContext::buildProgram(const char* vertexSource, const char* fragmentSource, std::string* why) const {
   const GFXGLFunctions& gl = mGL;
   // Returns the shader name, or 0 after deleting the failed shader, so the caller has nothing to
   // clean up for that stage.
   auto compile = [&](GLenum kind, const char* src) -> GLuint {
      GLuint s = gl.CreateShader(kind);
      gl.ShaderSource(s, 1, &src, nullptr);
      gl.CompileShader(s);
      GLint ok = 0;
      gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
      if (!ok) {
         // Zeroed and passed one byte short, so the log ends in a null even when it is cut off.
         char log[1024] = {};
         gl.GetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
         if (why)
            *why = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
         gl.DeleteShader(s);
         return 0;
      }
      return s;
   };
   GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
   if (!vs)
      return 0;
   GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
   if (!fs) {
      gl.DeleteShader(vs);
      return 0;
   }
   GLuint p = gl.CreateProgram();
   gl.AttachShader(p, vs);
   gl.AttachShader(p, fs);
   gl.LinkProgram(p);
   // Deleting an attached shader only marks it; it lives until the program is deleted. Dropping
   // both here means the caller owns just the program, whether or not the link worked.
   gl.DeleteShader(vs);
   gl.DeleteShader(fs);
   GLint ok = 0;
   gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
   if (!ok) {
      char log[1024] = {};
      gl.GetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
      if (why)
         *why = std::string("link: ") + log;
      gl.DeleteProgram(p);
      return 0;
   }
   return p;
}
