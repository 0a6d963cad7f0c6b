// The program makes HTTP requests for its scripts: the demo's fetch function run by the real
// program against a local server, and the demo's link functions when no link was asked for.
#include "httpTestServer.h"

#include "source/main/programRunner.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

TEST(DemoFetch, TheDemoFetchesAUrlAndStaysOffTheLinkByDefault) {
   HttpTestServer server;
   ASSERT_TRUE(server.isRunning());
   const std::string dir = makeTempDir();
   writeFile(dir + "/boot.cs", "$Demo::runSeconds = 1;\n"
                               "exec(\"" TAMBERLOCK_SOURCE_DIR "/demo/main.cs\");\n"
                               "schedule(100, 0, \"linkFetch\", \"" + server.url("/echo?from=demo") + "\");\n"
                               "schedule(200, 0, \"linkFetch\", \"file:///etc/hostname\");\n"
                               "schedule(300, 0, \"linkSend\", 7, \"hello\");\n");
   ProgramResult r = runProgram(dir, {dir + "/boot.cs"});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("Link: off (set $pref::AutoExecute::v2OVServer"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Link: fetched 37 byte(s) from " + server.url("/echo?from=demo") +
                           ": method=GET path=/echo?from=demo body="),
             std::string::npos)
       << r.output;
   EXPECT_NE(r.output.find("CUrlObject::get: only http and https URLs are fetched"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Link: not linked; \"7:hello\" was not sent"), std::string::npos) << r.output;
}
