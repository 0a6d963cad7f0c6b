// The program records its own game window: scripts start a recording through the registered
// "VideoCapture" object, and one still open when the program quits is finished into a file
// that plays.
#include "source/main/programRunner.h"

#include "sdk/avi/aviTestSupport.h"
#include "support/engineTestSupport.h"

#include <sys/stat.h>

using namespace aviTest;

namespace {

bool exists(const std::string& path) {
   struct stat st;
   return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(VideoCaptureProgramThreaded, ARecordingOpenAtExitIsFinishedIntoAPlayableFile) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", "new GuiCanvas(Canvas);\n"
                               "Canvas.setWindowTitle(\"Quillmark - Velmora\");\n"
                               "schedule(0, 0, \"begin\");\n"
                               "function begin() { VideoCapture.startCapture(); schedule(300, 0, \"quit\"); }\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   // The look-up names the game window twice.
   size_t first = r.output.find("Quillmark - Velmora\n");
   ASSERT_NE(first, std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Quillmark - Velmora\n", first + 1), std::string::npos) << r.output;

   Probe p = probe(dir + "/a.avi");
   ASSERT_TRUE(p.ok) << r.output;
   EXPECT_EQ(p.get("codec_name"), "rawvideo");
   EXPECT_EQ(p.get("width"), "1024");
   EXPECT_EQ(p.get("height"), "768");
   EXPECT_EQ(p.get("r_frame_rate"), "30/1");
   EXPECT_GE(p.readFrames(), 1);
   // About 300 ms were recorded, up to the last grab before the shutdown closed the window or
   // ended the recording (whichever came first, it finished the file).
   EXPECT_GE(p.duration(), 0.0333) << "at least one frame at 30 a second (ffprobe rounds to 6 places)";
   EXPECT_LT(p.duration(), 2.0);
}

TEST(VideoCaptureProgramThreaded, TheDemoRecordsOnlyWhenAsked) {
   const std::string demo = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo/scripts/video.cs";
   struct Case {
      const char* name;
      const char* setup;
      bool recorded;
   };
   const Case cases[] = {
      {"by default", "", false},
      {"for a set time", "$Demo::recordSeconds = 0.3;", true},
      {"by its functions", "schedule(0, 0, \"videoStart\"); schedule(250, 0, \"videoStop\");", true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string dir = makeTempDir();
      writeFile(dir + "/video.cs", readFile(demo));
      writeFile(dir + "/main.cs", std::string(c.setup) +
                                     "\nexec(\"./video.cs\");\n"
                                     "new GuiCanvas(Canvas);\n"
                                     "Canvas.setWindowTitle(\"Quillmark - Velmora\");\n"
                                     "schedule(600, 0, \"quit\");\n");
      ProgramResult r = runProgram(dir, {});
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(exists(dir + "/a.avi"), c.recorded) << r.output;
      if (c.recorded) {
         EXPECT_NE(r.output.find("Video: recording the game window to a.avi"), std::string::npos) << r.output;
         EXPECT_NE(r.output.find("Video: recording stopped, a.avi is complete"), std::string::npos) << r.output;
         Probe p = probe(dir + "/a.avi");
         EXPECT_GE(p.readFrames(), 1);
         EXPECT_LT(p.duration(), 0.5) << "stopped before the program quit";
      }
   }
}
