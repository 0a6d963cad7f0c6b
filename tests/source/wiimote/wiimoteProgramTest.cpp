// The real program: $pref::AutoExecute::EnableWiimote decides whether the listener's thread
// starts, the program still quits at once while the thread looks for a remote, and a simulated
// remote's buttons reach the game's script.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

namespace {

size_t positionOf(const std::string& text, const std::string& fragment) {
   return text.find(fragment);
}

} // namespace

TEST(WiimoteProgram, EnableWiimoteStartsTheListenerOnlyWhenTrue) {
   struct Case {
      const char* value;   // nullptr: never set
      bool starts;
   };
   const Case cases[] = {
      {"1", true}, {"TRUE", true}, {"true", true}, {"0", false}, {"false", false}, {"", false}, {nullptr, false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
      std::string dir = makeTempDir();
      std::string script;
      if (c.value)
         script += std::string("$pref::AutoExecute::EnableWiimote = \"") + c.value + "\";\n";
      script += "quit();\n";
      writeFile(dir + "/main.cs", script);
      ProgramResult r = runProgram(dir, {});
      ASSERT_TRUE(r.finished) << r.output;
      EXPECT_EQ(r.exitCode, 0) << r.output;
      // No remote on this machine: the thread looks over Bluetooth and the program quits anyway.
      bool started = r.output.find("Wii remote listener: started (Bluetooth).") != std::string::npos;
      EXPECT_EQ(started, c.starts) << r.output;
      bool stopped = r.output.find("Wii remote listener: stopped.") != std::string::npos;
      EXPECT_EQ(stopped, c.starts) << r.output;
   }
}

TEST(WiimoteProgram, SimulatedRemoteButtonsReachTheScript) {
   std::string dir = makeTempDir();
   writeFile(dir + "/keys.txt", "# A held, B pressed and released with it\n"
                                "150 buttons=A\n"
                                "400 buttons=A+B\n"
                                "650 buttons=none\n");
   writeFile(dir + "/main.cs",
             "$pref::AutoExecute::EnableWiimote = 1;\n"
             "$pref::Wiimote::Simulation = \"keys.txt\";\n"
             "function WiimoteKey(%down, %name)\n"
             "{\n"
             "   echo(\"key \" @ %down @ \" \" @ %name);\n"
             "   if (%down $= \"0\" && %name $= \"B\")\n"
             "      quit();\n"
             "}\n"
             "schedule(20000, 0, \"quit\");\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("Wii remote listener: started (simulated remote \"keys.txt\")."), std::string::npos)
      << r.output;
   const char* keys[] = {"key 1 A", "key 1 B", "key 0 A", "key 0 B"};
   size_t last = 0;
   for (const char* k : keys) {
      SCOPED_TRACE(k);
      size_t at = positionOf(r.output, k);
      ASSERT_NE(at, std::string::npos) << r.output;
      EXPECT_GE(at, last) << r.output;
      last = at;
   }
   EXPECT_NE(r.output.find("Wii remote listener: stopped."), std::string::npos) << r.output;
}
