// The demo's physics, run as the real program: the mission's world steps the stack, the client in
// the same process sees it stand, then fall when the boulder hits it, whether a press of the
// button or the demo itself drops the boulder; crates land on the terrain and the hut, a door
// swings open on its hinge and a chain of ball joints breaks under a boulder.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string& demoDir() {
   static const std::string dir = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";
   return dir;
}

void expectInOrder(const std::string& output, const std::vector<std::string>& lines) {
   size_t at = 0;
   for (const std::string& line : lines) {
      const size_t found = output.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << output;
      if (found != std::string::npos)
         at = found + line.size();
   }
}

TEST(DemoPhysics, theStackStandsThenFallsOnTheClientWhenTheBoulderHitsIt) {
   const std::string dir = makeTempDir();
   ProgramResult r = runProgram(dir, {"-project", demoDir()});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   expectInOrder(r.output, {
      "***PHYSX*** - Starting Physx System",
      "***PHYSX*** - Adding Server Material - 'pxWood'",
      "***PHYSX*** - Adding Server Actor - 'DemoPhysCrateData'",
      "***PHYSX*** - Activated Server world",
      "Physics: 6 crates and 3 balls on the floor",
      "***PHYSX*** - Server has run first cycle!",
      "Physics: client sees the stack standing, its top crate at height 2\n",
      "Physics: nobody touched the button: a boulder falls onto the stack",
      "Physics: client sees the stack knocked over: ",
      "Demo: time is up, quitting",
   });
   // The world's geometry collides and the joints hold, then one breaks.
   expectInOrder(r.output, {
      "***PHYSX*** - Added Legacy Terrain on Server",
      "***PHYSX*** - Atlas Complete: 24576 vertices, 8192 faces, 16 chunks",
      "***PHYSX*** - Added 10 Hulls out of 10 Total",
      "***PHYSX*** - Connecting Joint (Server) - 'DemoChainJoint2'",
      "Physics: client sees a crate on the meadow at height 0 and one on the hut's roof at height 3.6\n",
      "Physics: client sees the chain hanging, its last link at height 4\n",
      "Physics: a boulder falls onto the chain",
      "Physics: client sees the door swung open 5",
      "Physics: client sees the chain broken: its last link fell",
   });
   EXPECT_EQ(r.output.find("Physics: client sees 0 of"), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("refused"), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("NetConnection:"), std::string::npos) << r.output;
}

TEST(DemoPhysics, aPressOfTheButtonDropsTheBoulderBeforeTheDemoWould) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/pressDemo.cs", "exec(\"" + demoDir() + "/main.cs\");\n"
                                    "schedule(800, 0, \"eval\", \"DemoKnockButton.performClick();\");\n");
   ProgramResult r = runProgram(dir, {dir + "/pressDemo.cs", "-project", demoDir()});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   expectInOrder(r.output, {
      "Physics: client sees the stack standing",
      "Physics: the button was touched: a boulder falls onto the stack",
      "Physics: client sees the stack knocked over: ",
   });
   EXPECT_EQ(r.output.find("nobody touched the button"), std::string::npos) << r.output;
}

} // namespace
