#include "source/main/programRunner.h"
#include "support/engineTestSupport.h"

#include <string>

// The program looks for the switch library in its own folder unless told otherwise; the build
// puts it there.
TEST(SmartPowerProgram, FindsTheLibraryBesideItself) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", "setSmartPower(\"not-an-address\", 4, 1);\n"
                               "$pref::SmartPower::Credential = \"secret words\";\n"
                               "setSmartPower(\"still not one\", 4, 2);\n"
                               "quit();\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_EQ(r.output.find("QMS_SmartPower:"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("smart power -> error: bad address"), std::string::npos) << r.output;
   EXPECT_EQ(r.output.find("secret"), std::string::npos) << r.output;
}
