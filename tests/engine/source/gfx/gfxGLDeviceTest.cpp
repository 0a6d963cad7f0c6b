/*
 * Checks how the OpenGL device starts or fails, and how the process picks between OpenGL and
 * software. The first two tests call GFXGLDevice::create directly and look at the result and the
 * log. The others run GFXDevice::chooseDevice in a child process, which reports only through its
 * exit status. Cases that expect OpenGL need a machine where EGL can start.
 */
#include "gfx/gl/gfxGLDevice.h"

#include "console/console.h"
#include "gfx/gfxDevice.h"
#include "support/engineTestSupport.h"

#include <cstdlib>

namespace {

class GFXGLDeviceTest : public EngineTest {};

TEST_F(GFXGLDeviceTest, startsOnThisMachinesEGL) {
   std::unique_ptr<GFXGLDevice> dev = GFXGLDevice::create();
   ASSERT_NE(dev, nullptr);
   EXPECT_EQ(dev->getKind(), GFXDevice::Kind::OpenGL);
   EXPECT_STREQ(dev->getName(), "OpenGL");
   EXPECT_STRNE(dev->getRendererName(), "");
}

TEST_F(GFXGLDeviceTest, aMissingOrWrongEGLLibraryIsAClearError) {
   struct Case {
      const char* library;
      const char* says;
   };
   // The first library cannot be loaded; the second loads but lacks the entry point, so each case
   // reaches a different failure.
   const Case cases[] = {
      {"libEGL-that-is-not-there.so.1", "GFXGLDevice: cannot start OpenGL: cannot load libEGL-that-is-not-there.so.1"},
      {"libz.so.1", "GFXGLDevice: cannot start OpenGL: libz.so.1 has no eglGetProcAddress"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.library);
      LogCapture log;
      EXPECT_EQ(GFXGLDevice::create(c.library), nullptr);
      EXPECT_TRUE(log.contains(c.says)) << log.text();
      EXPECT_EQ(log.count(Con::ConsoleLogLevel::Error), 1u);
   }
}

// The choice is made once a process, so each case runs in a process of its own.
void chooseAndExit(const char* devicePref, const char* eglLibrary, GFXDevice::Kind expected, const char* line) {
   Con::setVariable("$pref::Video::gfxDevice", devicePref);
   Con::setVariable("$pref::Video::eglLibrary", eglLibrary);
   // Capture starts before chooseDevice, or the line it logs would be missed.
   LogCapture log;
   GFXDevice::allowDeviceChoice(true);
   GFXDevice::chooseDevice();
   const bool ok = GFX->getKind() == expected && log.contains(line);
   // _Exit skips static destructors and atexit handlers, so shutdown code cannot change the
   // status.
   std::_Exit(ok ? 0 : 1);
}

TEST_F(GFXGLDeviceTest, thePreferenceChoosesTheDeviceAndAFailedStartFallsBackToSoftware) {
   // The child re-executes the test binary instead of only forking, so it inherits no locks held
   // by the parent's threads.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   struct Case {
      const char* pref;
      const char* egl;
      GFXDevice::Kind expected;
      const char* line;
   };
   // An empty or unknown preference still leads to OpenGL, and letter case is ignored: "SOFTWARE"
   // selects Software.
   const Case cases[] = {
      {"", "", GFXDevice::Kind::OpenGL, "GFXDevice: drawing with OpenGL ("},
      {"OpenGL", "", GFXDevice::Kind::OpenGL, "GFXDevice: drawing with OpenGL ("},
      {"software", "", GFXDevice::Kind::Software, "GFXDevice: drawing with the software device."},
      {"SOFTWARE", "", GFXDevice::Kind::Software, "GFXDevice: drawing with the software device."},
      {"OpenGL", "libEGL-that-is-not-there.so.1", GFXDevice::Kind::Software,
       "GFXDevice: OpenGL is not available, drawing with the software device."},
      {"", "libEGL-that-is-not-there.so.1", GFXDevice::Kind::Software,
       "GFXDevice: OpenGL is not available, drawing with the software device."},
      {"Direct3D", "", GFXDevice::Kind::OpenGL, "GFXDevice: unknown $pref::Video::gfxDevice \"Direct3D\""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pref) + " / " + c.egl);
      // The empty pattern accepts any stderr output; status 0 means both kind and log line
      // matched.
      EXPECT_EXIT(chooseAndExit(c.pref, c.egl, c.expected, c.line), ::testing::ExitedWithCode(0), "");
   }
}

TEST_F(GFXGLDeviceTest, withoutTheProgramsLeaveTheChoiceIsLeftAlone) {
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // Nothing here calls allowDeviceChoice(true), so Software must stay active despite the OpenGL
   // preference.
   EXPECT_EXIT(
      {
         Con::setVariable("$pref::Video::gfxDevice", "OpenGL");
         GFXDevice::chooseDevice();
         std::_Exit(GFX->getKind() == GFXDevice::Kind::Software ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
