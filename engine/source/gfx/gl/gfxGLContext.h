// An OpenGL 3.3 core context through EGL with no window: EGL's surfaceless platform (Mesa's
// llvmpipe on a machine without a GPU, the GPU's driver where there is one). EGL is loaded at
// run time, so a machine without it still runs (on the software device), and every GL entry
// point is looked up through EGL into `gl`. The context is current on the thread that made it.
//   std::string why;
//   auto ctx = GFXGLContext::create(&why);     // nullptr: why says what failed
//   const GFXGLFunctions& gl = ctx->gl();
//   gl.Clear(GL_COLOR_BUFFER_BIT);
#pragma once

#include <GL/glcorearb.h>

#include <memory>
#include <string>

// ORDER: every entry point the GL device and its benchmark use, as (name, type).
#define GFX_GL_FUNCTIONS(X)                                                                              \
   X(GetString, PFNGLGETSTRINGPROC)                                                                      \
   X(GetError, PFNGLGETERRORPROC)                                                                        \
   X(Viewport, PFNGLVIEWPORTPROC)                                                                        \
   X(Scissor, PFNGLSCISSORPROC)                                                                          \
   X(Enable, PFNGLENABLEPROC)                                                                            \
   X(Disable, PFNGLDISABLEPROC)                                                                          \
   X(Clear, PFNGLCLEARPROC)                                                                              \
   X(ClearColor, PFNGLCLEARCOLORPROC)                                                                    \
   X(ClearDepth, PFNGLCLEARDEPTHPROC)                                                                    \
   X(ColorMask, PFNGLCOLORMASKPROC)                                                                      \
   X(DepthFunc, PFNGLDEPTHFUNCPROC)                                                                      \
   X(DepthMask, PFNGLDEPTHMASKPROC)                                                                      \
   X(BlendFunc, PFNGLBLENDFUNCPROC)                                                                      \
   X(Finish, PFNGLFINISHPROC)                                                                            \
   X(PixelStorei, PFNGLPIXELSTOREIPROC)                                                                  \
   X(ReadPixels, PFNGLREADPIXELSPROC)                                                                    \
   X(GenTextures, PFNGLGENTEXTURESPROC)                                                                  \
   X(DeleteTextures, PFNGLDELETETEXTURESPROC)                                                            \
   X(BindTexture, PFNGLBINDTEXTUREPROC)                                                                  \
   X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                                                              \
   X(TexImage2D, PFNGLTEXIMAGE2DPROC)                                                                    \
   X(TexParameteri, PFNGLTEXPARAMETERIPROC)                                                              \
   X(GenBuffers, PFNGLGENBUFFERSPROC)                                                                    \
   X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                                                              \
   X(BindBuffer, PFNGLBINDBUFFERPROC)                                                                    \
   X(BufferData, PFNGLBUFFERDATAPROC)                                                                    \
   X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                                          \
   X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                                    \
   X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                                          \
   X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                                  \
   X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                                          \
   X(CreateShader, PFNGLCREATESHADERPROC)                                                                \
   X(DeleteShader, PFNGLDELETESHADERPROC)                                                                \
   X(ShaderSource, PFNGLSHADERSOURCEPROC)                                                                \
   X(CompileShader, PFNGLCOMPILESHADERPROC)                                                              \
   X(GetShaderiv, PFNGLGETSHADERIVPROC)                                                                  \
   X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                                        \
   X(CreateProgram, PFNGLCREATEPROGRAMPROC)                                                              \
   X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                                                              \
   X(AttachShader, PFNGLATTACHSHADERPROC)                                                                \
   X(LinkProgram, PFNGLLINKPROGRAMPROC)                                                                  \
   X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                                                                \
   X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                                      \
   X(UseProgram, PFNGLUSEPROGRAMPROC)                                                                    \
   X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                                    \
   X(Uniform1i, PFNGLUNIFORM1IPROC)                                                                      \
   X(Uniform2f, PFNGLUNIFORM2FPROC)                                                                      \
   X(Uniform3f, PFNGLUNIFORM3FPROC)                                                                      \
   X(Uniform4f, PFNGLUNIFORM4FPROC)                                                                      \
   X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)                                                        \
   X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                                        \
   X(DrawArrays, PFNGLDRAWARRAYSPROC)                                                                    \
   X(DrawElements, PFNGLDRAWELEMENTSPROC)                                                                \
   X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                                          \
   X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                                    \
   X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                                          \
   X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                                          \
   X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                                            \
   X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                                        \
   X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                                  \
   X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                                        \
   X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)

// The table of GL entry points, one pointer for each entry of GFX_GL_FUNCTIONS.
// GFXGLContext::create() expands the same list to fill it, so a new GL call needs just one more X
// line there: the field and its lookup both follow. The cost is that each entry is mandatory,
// because a driver without it gets no context at all.
struct GFXGLFunctions {
// X(Clear, PFNGLCLEARPROC) turns into "PFNGLCLEARPROC Clear = nullptr;". The name has no gl
// prefix, which the loader adds when it looks the function up. The pointers stay null until
// create() has a current context.
#define GFX_GL_DECLARE(name, type) type name = nullptr;
   GFX_GL_FUNCTIONS(GFX_GL_DECLARE)
#undef GFX_GL_DECLARE
};

// Owns one EGL context together with the functions and driver strings that belong to it. An object
// reaches callers only through create(), which has then filled every member, so the other methods
// use them without checks. GL calls act on the context that is current on the calling thread and
// not on this object: with several contexts, or after a change of thread, makeCurrent() has to
// come before calls through gl() and before buildProgram().
class GFXGLContext {
public:
   // The EGL library loaded when none is named.
   static constexpr const char* DefaultEGLLibrary = "libEGL.so.1";
   // A current context, or nullptr with the reason in `why`.
   static std::unique_ptr<GFXGLContext> create(std::string* why, const char* eglLibrary = DefaultEGLLibrary);
   // Destroys the EGL context, and with it the GL objects still in it, as it shares them with no
   // other context. Code that wants to delete GL names itself must do so earlier. It is only
   // declared here because Egl is incomplete in this header.
   ~GFXGLContext();
   // One object stands for one EGL context, and a second owner would destroy it twice. Declaring
   // the copy operations also rules out moves, so an object stays at its address for life;
   // ownership passes by moving the unique_ptr.
   GFXGLContext(const GFXGLContext&) = delete;
   GFXGLContext& operator=(const GFXGLContext&) = delete;

   // The reference points into this object and lasts as long as it does. GFXGLDevice keeps the
   // address of the table across a move of the owning unique_ptr, which works because the object
   // itself does not move.
   const GFXGLFunctions& gl() const { return mGL; }
   // Makes this context the calling thread's current one (another context may have been since).
   bool makeCurrent() const;
   // GL_RENDERER and GL_VERSION as the driver reports them.
   const std::string& getRenderer() const { return mRenderer; }
   // Both strings were copied while create() ran, so reading them needs no current context. Either
   // one is empty when the driver returned null for it.
   const std::string& getVersion() const { return mVersion; }

   // Compiles and links a program from its two stages; 0 with the driver's log in `why`.
   GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string* why) const;

private:
   // Leaves mEgl null and the function table empty, a state in which makeCurrent() would
   // dereference null. Private, so that only create() sees an object in this state.
   GFXGLContext() = default;
   // Defined in the source file, which keeps the EGL headers out of everything that includes this
   // one.
   struct Egl;
   // Set right after construction and kept until destruction. Its destructor releases the context
   // and, if no display was initialised, unloads the library.
   std::unique_ptr<Egl> mEgl;
   // Filled last, after the context is current. A failed lookup discards the whole object, so
   // callers never meet a partly filled table.
   GFXGLFunctions mGL;
   std::string mRenderer, mVersion;
};
