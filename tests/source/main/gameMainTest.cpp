// The program as a whole: start-up, the failure path, command-line handling, quitting and
// restarting, run as a real process.
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

size_t countOf(const std::string& text, const std::string& fragment) {
   size_t n = 0;
   for (size_t p = text.find(fragment); p != std::string::npos; p = text.find(fragment, p + 1))
      ++n;
   return n;
}

} // namespace

TEST(GameMain, WithoutMainScriptFailsWithAlertAndExitCode1) {
   // No main script at all, and a "main.cs" that is a folder, not a readable file.
   for (bool folder : {false, true}) {
      SCOPED_TRACE(folder ? "main.cs is a folder" : "no main.cs");
      std::string dir = makeTempDir();
      if (folder) {
         ASSERT_EQ(mkdir((dir + "/main.cs").c_str(), 0755), 0);
      }
      ProgramResult r = runProgram(dir, {});
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.output.find("Failed to open \"main.cs\"."), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("Error: Failed to initialize game, shutting down."), std::string::npos) << r.output;
      // Nothing after the command line ran.
      EXPECT_EQ(r.output.find("Initializing TUIO listener..."), std::string::npos) << r.output;
   }
}

TEST(GameMain, ScriptThatQuitsExitsWithCode0) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", "echo(\"main ran with \" @ $Game::argc @ \" args\"); quit();\n"
                               "function onExit() { echo(\"onExit ran\"); }\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("main ran with 1 args"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Initializing TUIO listener..."), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("onExit ran"), std::string::npos) << r.output;
   // The console's lines reach standard output as they are, and the log file too.
   EXPECT_NE(readFile(dir + "/console.log").find("main ran with 1 args"), std::string::npos);
}

TEST(GameMain, OutputNobodyReadsDoesNotStopTheGame) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", "for (%i = 0; %i < 200; %i++) echo(\"line \" @ %i); quit();\n");
   ProgramResult r = runProgramWithClosedOutput(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0);
   EXPECT_NE(readFile(dir + "/console.log").find("line 199"), std::string::npos);
}

TEST(GameMain, CommandLineChoosesTheMainScript) {
   struct Case {
      const char* name;
      std::vector<std::string> args;
      const char* expected;
   };
   const Case cases[] = {
      {"first argument names a readable file", {"other.cs"}, "other ran"},
      {"first argument is not a file", {"-someOption"}, "main ran"},
      {"project folder", {"-project", "game"}, "game main ran"},
      {"first argument is a script that is not there", {"nosuch.cs"}, "main ran"},
      {"first argument is a folder", {"game"}, "main ran"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string dir = makeTempDir();
      writeFile(dir + "/main.cs", "echo(\"main ran\"); quit();\n");
      writeFile(dir + "/other.cs", "echo(\"other ran\"); echo(\"argv1=\" @ $Game::argv1); quit();\n");
      std::string game = dir + "/game";
      ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
      writeFile(game + "/main.cs", "echo(\"game main ran\"); quit();\n");
      ProgramResult r = runProgram(dir, c.args);
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
      // An argument meant as the main script that cannot be read says so, in one line.
      const std::string fallback = "Cannot read \"" + c.args[0] + "\"; starting \"main.cs\" instead.";
      const bool meantAsScript = c.args[0] == "nosuch.cs" || c.args[0] == "game";
      EXPECT_EQ(r.output.find(fallback) != std::string::npos, meantAsScript) << r.output;
   }
}

TEST(GameMain, MissingNamedScriptInProjectFolderFails) {
   std::string dir = makeTempDir();
   ProgramResult r = runProgram(dir, {"-project", "nowhere"});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 1);
   EXPECT_NE(r.output.find("cannot enter folder \"nowhere\""), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Failed to open \"main.cs\"."), std::string::npos) << r.output;
}

TEST(GameMain, BadMainScriptIsReportedAndTheProgramStillRuns) {
   std::string dir = makeTempDir();
   // The broken file is rejected whole; the good one it would have run is run separately.
   writeFile(dir + "/main.cs", "exec(\"./broken.cs\"); echo(\"after broken\"); quit();\n");
   writeFile(dir + "/broken.cs", "echo(\"never printed\");\nfunction f( {\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_EQ(r.output.find("never printed"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("broken.cs"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("after broken"), std::string::npos) << r.output;
}

TEST(GameMain, PreferencesOfOptionalLinksDoNotStopStartUp) {
   // Whatever the optional links' preferences say, the game starts and ends normally.
   const char* const values[] = {"1", "TRUE", "0", "false", "", nullptr};
   for (const char* value : values) {
      SCOPED_TRACE(value ? value : "(unset)");
      std::string dir = makeTempDir();
      std::string set = value ? std::string("$pref::AutoExecute::EnableWiimote = \"") + value + "\";\n"
                                    "$pref::AutoExecute::v2OVServer = \"" + value + "\";\n"
                              : std::string();
      writeFile(dir + "/main.cs", set + "quit();\n");
      ProgramResult r = runProgram(dir, {});
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.exitCode, 0) << r.output;
   }
}

TEST(GameMain, WindowIsRetitledByScripts) {
   std::string dir = makeTempDir();
   writeFile(dir + "/main.cs",
             "new GuiCanvas(Canvas);\n"
             "echo(\"before: \" @ Canvas.getWindowTitle());\n"
             "Canvas.setWindowTitle(\"Quillmark - Velmora\");\n"
             "echo(\"after: \" @ Canvas.getWindowTitle());\n"
             "quit();\n");
   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("before: Quillmark\n"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("after: Quillmark - Velmora\n"), std::string::npos) << r.output;
}

TEST(GameMain, RestartStartsExactlyOneNewInstance) {
   std::string dir = makeTempDir();
   // The first instance runs restart.cs (its first argument); the new one gets no arguments and
   // so runs main.cs, which must not restart again.
   writeFile(dir + "/restart.cs", "echo(\"first instance\"); restartInstance(); quit();\n");
   writeFile(dir + "/main.cs", "echo(\"second instance, args: \" @ $Game::argc); quit();\n"
                               "function onExit() { echo(\"second instance done\"); }\n");
   ProgramResult r = runProgram(dir, {"restart.cs"});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   // The new instance shares the output file; wait until it has finished.
   std::string out;
   ASSERT_TRUE(waitFor([&] {
      out = readFile(dir + "/program-output.txt");
      return out.find("second instance done") != std::string::npos && countProgramsIn(dir) == 0;
   }, std::chrono::seconds(30))) << out;
   EXPECT_EQ(countOf(out, "first instance"), 1u) << out;
   EXPECT_EQ(countOf(out, "second instance, args: 1"), 1u) << out;
}

// The new instance binds the touch port and the link's port itself, so the old one must have let
// go of both by then. A client that keeps the link open (and never hangs up) makes the old
// instance hold its ports for a while as it closes.
TEST(GameMain, RestartedInstanceGetsTheTouchPortAndTheLinkPortAgain) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/restart.cs", R"CS(
$pref::AutoExecute::v2OVServer = 1;
echo("first instance");
function pollLink()
{
   if (SocketConnection.clientToServer() !$= "")
   {
      restartInstance();
      quit();
      return;
   }
   schedule(10, 0, "pollLink");
}
schedule(10, 0, "pollLink");
)CS");
   writeFile(dir + "/main.cs", "$pref::AutoExecute::v2OVServer = 1;\necho(\"second instance\");\nquit();\n"
                               "function onExit() { echo(\"second instance done\"); }\n");
   RunningGame first(dir, {"restart.cs"});
   ASSERT_TRUE(first.started());
   ASSERT_TRUE(first.waitForOutput("SocketConnection: listening on TCP port 1313.") ||
               first.waitForOutput("cannot listen on TCP port 1313"))
      << first.output();
   // The locks keep this run's tests apart, not other processes on the machine.
   if (first.output().find("could not bind to UDP port 3333") != std::string::npos ||
       first.output().find("cannot listen on TCP port 1313") != std::string::npos)
      GTEST_SKIP() << "UDP port 3333 or TCP port 1313 is held by another process";

   const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
   ASSERT_GE(client, 0);
   sockaddr_in to{};
   to.sin_family = AF_INET;
   to.sin_port = htons(1313);
   to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
   const char line[] = "1:restart now\n";
   ASSERT_EQ(::send(client, line, sizeof(line) - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(line) - 1));

   std::string out;
   const bool done = waitFor([&] {
      out = first.output();
      return out.find("second instance done") != std::string::npos && countProgramsIn(dir) == 0;
   }, std::chrono::seconds(30));
   ::close(client);
   ASSERT_TRUE(done) << out;
   EXPECT_EQ(first.stop(), 0) << out;
   EXPECT_EQ(countOf(out, "listening to TUIO messages on UDP port 3333"), 2u) << out;
   EXPECT_EQ(countOf(out, "SocketConnection: listening on TCP port 1313."), 2u) << out;
   EXPECT_EQ(out.find("could not bind"), std::string::npos) << out;
   EXPECT_EQ(out.find("cannot listen"), std::string::npos) << out;
}

TEST(GameMain, DemoGameRunsAndQuitsByItself) {
   std::string demo = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";
   std::string dir = makeTempDir();
   // The demo runs from its own folder; -project points the program there.
   ProgramResult r = runProgram(dir, {"-project", demo});
   ASSERT_TRUE(r.finished);
   EXPECT_EQ(r.exitCode, 0) << r.output;
   EXPECT_NE(r.output.find("Demo: window titled \"Quillmark - Velmora\""), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Demo: time is up, quitting"), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("Demo: shutting down after"), std::string::npos) << r.output;
}
