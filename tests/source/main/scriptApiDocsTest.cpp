// The committed script API reference is what the program prints: docs/script-api.md must not go
// stale when console functions, methods or fields change.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The lines strictly between the two marker lines that tools/scriptApi.cs prints.
std::string between(const std::string& output, const std::string& begin, const std::string& end) {
   std::istringstream in(output);
   std::string line, text;
   bool inside = false;
   while (std::getline(in, line)) {
      if (line == end)
         break;
      if (inside)
         text += line + "\n";
      if (line == begin)
         inside = true;
   }
   return text;
}

// "line N: committed ... / printed ..." for the first line that differs.
std::string firstDifference(const std::string& committed, const std::string& printed) {
   std::istringstream a(committed), b(printed);
   std::string la, lb;
   for (int n = 1;; ++n) {
      bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
      if (!ga && !gb)
         return "the files differ only at the end";
      if (!ga || !gb || la != lb)
         return "line " + std::to_string(n) + ":\n  committed: " + (ga ? la : "(end of file)") +
                "\n  printed:   " + (gb ? lb : "(end of output)");
   }
}

} // namespace

TEST(ScriptApiDocs, TheCommittedReferenceIsWhatTheProgramPrints) {
   const std::string root = TAMBERLOCK_SOURCE_DIR;
   std::string dir = makeTempDir();
   ProgramResult r = runProgram(dir, {root + "/tools/scriptApi.cs"});
   ASSERT_TRUE(r.finished);
   ASSERT_EQ(r.exitCode, 0) << r.output;
   std::string printed = between(r.output, "<!-- script-api -->", "<!-- end of script-api -->");
   ASSERT_NE(printed.find("# Console functions"), std::string::npos) << r.output;
   ASSERT_NE(printed.find("# Console classes"), std::string::npos) << r.output;
   std::string committed = readFile(root + "/docs/script-api.md");
   EXPECT_TRUE(committed == printed)
      << "docs/script-api.md is not what the program prints; regenerate it with `bash tools/tamberlock docs` "
         "and commit it. First difference at "
      << firstDifference(committed, printed);
}
