// The demo's mission, run as the real program: the server loads the mission file, the local game
// connects and receives its objects, the server's crates change, and the lines read from the
// client's ghosts show each change arriving.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Every line appears in the output, each after the one before it.
template <size_t N> void expectInOrder(const std::string& output, const char* const (&lines)[N]) {
   size_t at = 0;
   for (const char* line : lines) {
      size_t found = output.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << output;
      if (found != std::string::npos)
         at = found + 1;
   }
}

TEST(DemoMission, theClientGhostsFollowTheServersCrates) {
   const std::string demo = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";
   const std::string dir = makeTempDir();
   ProgramResult r = runProgram(dir, {"-project", demo});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;

   // In this order: each ghost line shows the change made one step before it.
   const char* const lines[] = {
      "Mission: loaded missions/demo.mis: 32 objects, 5 static shapes with 116 triangles and 5 collision meshes",
      "Mission: the world: terrain of 130046 triangles, Atlas terrain of 16 chunks and 8192 triangles, interior "
      "DemoHut of 10 hulls",
      "Mission: connected to the local server",
      "Mission: three crates placed",
      "Mission: client sees 5 of 5 static props",
      "Mission: client sees 3 of 3 world objects",
      "Mission: client sees DemoCrate at health 1, store 1",
      "Mission: DemoCrate stamina 6 of 10, store 1 of 1",
      "Mission: DemoBarrel stamina 1 of 2.5, store 2.5 of 5",
      "Mission: client sees DemoCrate at health 0.75, store 1",
      "Mission: client sees DemoBarrel at health 0.5, store 2.5",
      "Mission: DemoCrate stamina 7.5 of 10, store 1 of 1",
      "Mission: client sees DemoChest with hidden meshes [ Lid ] and shown [ Box Label ]",
      "Mission: client sees DemoChest with hidden meshes [ Label ] and shown [ Box Lid ]",
      "Mission: client sees DemoCrate in skin \"blue\"",
      "Mission: done",
      "Demo: time is up, quitting",
   };
   expectInOrder(r.output, lines);
   EXPECT_EQ(r.output.find("NetConnection:"), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("has no ghost"), std::string::npos) << r.output;
}

// The walker's story: the client controls it and predicts it, it walks, runs faster, jumps, rises
// at zero gravity to a height it holds and lands; the halo that follows it reports the gem it
// passes. The demo presses the buttons itself; a touch on one afterwards still works.
TEST(DemoMission, theWalkerWalksJumpsRisesAndLandsAsTheClientPredicts) {
   const std::string demo = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";
   const std::string dir = makeTempDir();
   const std::string wrapper = dir + "/longDemo.cs";
   writeFile(wrapper, "$Demo::runSeconds = 12;\n"
                      "exec(\"" + demo + "/main.cs\");\n"
                      "function pressJumpOnceDone() {\n"
                      "   if ($Demo::playersDone) { DemoJumpButton.performClick(); return; }\n"
                      "   schedule(50, 0, pressJumpOnceDone);\n"
                      "}\n"
                      "pressJumpOnceDone();\n");
   ProgramResult r = runProgram(dir, {wrapper, "-project", demo});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;

   const char* const lines[] = {
      "Players: DemoWalker stands on the meadow at height 0; the client controls its ghost",
      "Players: DemoGem spins on the client: 1",
      "Players: Walk pressed by the demo: DemoWalker walks at up to 4 m/s",
      "Players: Faster pressed by the demo: DemoWalker may run at 8 m/s",
      "Players: Jump pressed by the demo: DemoWalker jumps",
      "Players: DemoWalker is in the air at height ",
      "Players: DemoWalker stops",
      "Players: the client's predicted DemoWalker agrees with the server's: 0 cm apart at height 0",
      "Players: Rise pressed by the demo: DemoWalker leaves the ground",
      "Players: at zero gravity DemoWalker rises to height 3",
      "Players: DemoWalker holds at height 3 with gravity 0",
      "Players: DemoWalker comes down",
      "Players: DemoWalker landed, gravity -20 again",
      "Players: done",
      "Players: Jump touched: DemoWalker jumps",
      "Demo: time is up, quitting",
   };
   expectInOrder(r.output, lines);
   // The halo passes over the gem while the walker runs (how far into the story depends on the
   // machine's frames).
   const size_t in = r.output.find("Players: DemoGem came inside DemoHalo");
   EXPECT_NE(in, std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Players: DemoGem left DemoHalo", in), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("Players: the local game has no"), std::string::npos) << r.output;
}

} // namespace
