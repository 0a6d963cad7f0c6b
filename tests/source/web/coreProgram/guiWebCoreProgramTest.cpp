// The web thread in the real program: it starts before the engine and stops before the engine
// shuts down, also when the start fails, without a hang and without Qt complaining (but for the
// notice Qt always gives for an application made off the process's first thread).
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<std::string> qtLines(const std::string& output) {
   std::vector<std::string> out;
   std::istringstream in(output);
   std::string line;
   while (std::getline(in, line))
      if (line.find("Qt: ") != std::string::npos && line.find("was not created in the main() thread") == std::string::npos)
         out.push_back(line);
   return out;
}

} // namespace

TEST(GuiWebCoreProgram, aRunStartsAndStopsTheWebThreadQuietly) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", "echo(\"game ran\");\nschedule(200, 0, quit);\n");
   const ProgramResult r = runProgram(dir, {"main.cs"});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("game ran"), std::string::npos) << r.output;
   EXPECT_EQ(qtLines(r.output), std::vector<std::string>()) << r.output;
   EXPECT_EQ(r.output.find("did not stop"), std::string::npos) << r.output;
}

// Without a main script the game gives up right after the command line; the web thread that
// already runs is stopped on that road too, before the process ends.
TEST(GuiWebCoreProgram, aFailedStartStopsTheWebThreadToo) {
   const std::string dir = makeTempDir();
   const ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 1) << r.output;
   EXPECT_NE(r.output.find("Failed to initialize game, shutting down."), std::string::npos) << r.output;
   EXPECT_EQ(qtLines(r.output), std::vector<std::string>()) << r.output;
   EXPECT_EQ(r.output.find("did not stop"), std::string::npos) << r.output;
}
