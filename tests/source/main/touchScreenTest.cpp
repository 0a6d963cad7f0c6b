// The demo's touch screen, run as the real program: what its last frame shows, read back from
// the screenshot the program writes at shutdown.
#include "source/main/programRunner.h"

#include "gfx/bitmap/gBitmap.h"
#include "math/mPoint.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string& demoDir() {
   static const std::string dir = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";
   return dir;
}

// Pixels inside the "Touch me" button (100,100 200x100) that its border and title leave alone.
const Point2I ButtonFillPoints[] = {{104, 104}, {295, 104}, {104, 195}, {295, 195}, {120, 150}};

std::string describe(const ColorI& c) {
   return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

} // namespace

TEST(DemoTouchScreen, LastFrameShowsTheRedTouchButton) {
   std::string dir = makeTempDir();
   std::string shot = dir + "/last.png";
   ProgramResult r = runProgram(dir, {"-project", demoDir(), "-screenshot", shot});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("Demo: touch screen shown"), std::string::npos) << r.output;

   std::unique_ptr<GBitmap> bmp = GBitmap::load(shot.c_str());
   ASSERT_NE(bmp, nullptr) << r.output;
   ASSERT_EQ(bmp->getWidth(), 1024);
   ASSERT_EQ(bmp->getHeight(), 768);
   for (const Point2I& p : ButtonFillPoints) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      EXPECT_EQ(describe(bmp->getColor(p.x, p.y)), "255 0 0");
   }
   EXPECT_EQ(describe(bmp->getColor(100, 150)), "255 255 255");   // the border
   EXPECT_EQ(describe(bmp->getColor(98, 150)), "20 30 60");       // the screen around it
   EXPECT_EQ(describe(bmp->getColor(500, 600)), "20 30 60");
}

TEST(DemoTouchScreen, PressedButtonTurnsGreenAndSaysSo) {
   std::string dir = makeTempDir();
   std::string shot = dir + "/pressed.png";
   // The demo as it ships, pressed once by a script while it runs.
   std::string wrapper = dir + "/pressOnce.cs";
   writeFile(wrapper, "$Demo::runSeconds = 1;\n"
                      "exec(\"" + demoDir() + "/main.cs\");\n"
                      "DemoTouchMe.schedule(100, \"performClick\");\n");
   ProgramResult r = runProgram(dir, {wrapper, "-project", demoDir(), "-screenshot", shot});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("Demo: button DemoTouchMe pressed"), std::string::npos) << r.output;

   std::unique_ptr<GBitmap> bmp = GBitmap::load(shot.c_str());
   ASSERT_NE(bmp, nullptr) << r.output;
   for (const Point2I& p : ButtonFillPoints) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      EXPECT_EQ(describe(bmp->getColor(p.x, p.y)), "0 190 0");
   }
}
