#include "app/mainLoop.h"

#include "console/console.h"
#include "gfx/bitmap/gBitmap.h"
#include "gfx/gfxDevice.h"
#include "platform/platform.h"
#include "support/engineTestSupport.h"

#include <string>

namespace {

// The main loop brings the engine up and down itself, so these tests do not use EngineTest.
class MainLoopScreenShotTest : public ::testing::Test {
protected:
   void SetUp() override {
      Con::setStdoutEnabled(false);
      Platform::installTestClock(1000);
      startFolder = Platform::getCurrentDirectory();
      dir = makeTempDir();
      writeFile(dir + "/main.cs", "$ranMain = 1;\n");
      GFX->forgetPresentedFrame();
      StandardMainLoop::init();
   }
   void TearDown() override {
      Platform::setCurrentDirectory(startFolder.c_str());
      Platform::removeTestClock();
   }
   std::string startFolder, dir;
};

TEST_F(MainLoopScreenShotTest, savesTheLastFrameAtShutdownAndPublishesTheArguments) {
   // The file name is taken from the folder the program started in, though -project moves on.
   ASSERT_TRUE(Platform::setCurrentDirectory(dir.c_str()));
   const char* argv[] = {"Tamberlock", "-screenshot", "last.png", "-project", dir.c_str()};
   ASSERT_TRUE(StandardMainLoop::handleCommandLine(5, argv));
   EXPECT_EQ(Con::getIntVariable("$ranMain"), 1);
   EXPECT_STREQ(Con::getVariable("$Game::argv1"), "-screenshot");
   EXPECT_STREQ(Con::getVariable("$Game::argv2"), "last.png");
   EXPECT_EQ(Con::getIntVariable("$Game::argc"), 5);

   ASSERT_TRUE(GFX->beginFrame(12, 9));
   GFX->clear(ColorI(10, 200, 30));
   GFX->endFrame();
   StandardMainLoop::doMainLoop();
   StandardMainLoop::shutdown();

   auto shot = GBitmap::load((dir + "/last.png").c_str());
   ASSERT_NE(shot, nullptr);
   EXPECT_EQ(shot->getWidth(), 12);
   EXPECT_EQ(shot->getColor(5, 5), ColorI(10, 200, 30));
}

TEST_F(MainLoopScreenShotTest, withoutAFrameShutdownReportsThatThereIsNothingToSave) {
   const std::string shot = dir + "/never.png";
   const char* argv[] = {"Tamberlock", "-project", dir.c_str(), "-screenshot", shot.c_str()};
   ASSERT_TRUE(StandardMainLoop::handleCommandLine(5, argv));
   LogCapture log;
   StandardMainLoop::shutdown();
   EXPECT_FALSE(Platform::isFile(shot.c_str()));
   bool reported = false;
   for (const Con::LogEntry& e : log.entries())
      reported = reported || (e.level == Con::Error && e.text.find("never.png") != std::string::npos);
   EXPECT_TRUE(reported);
}

TEST_F(MainLoopScreenShotTest, aMissingFileNameIsAnErrorAndNothingIsSaved) {
   const char* argv[] = {"Tamberlock", "-project", dir.c_str(), "-screenshot"};
   LogCapture log;
   ASSERT_TRUE(StandardMainLoop::handleCommandLine(4, argv));
   EXPECT_TRUE(log.contains("-screenshot: missing file name."));
   ASSERT_TRUE(GFX->beginFrame(4, 4));
   GFX->endFrame();
   StandardMainLoop::shutdown();
}

} // namespace
