// Stop requests from outside (SIGINT, SIGTERM) reach the real program whatever its scripts are
// doing: a runaway script is interrupted with one line naming where it was, and the game then
// shuts down as on a normal quit (onExit, the closing screenshot, the whole log).
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// The lines the run must show, in this order, in the output and in console.log.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
   size_t at = 0;
   for (const std::string& line : lines) {
      size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing \"" << line << "\" in order in:\n" << text;
      if (found != std::string::npos)
         at = found + line.size();
   }
}

bool fileExists(const std::string& path) {
   struct stat st;
   return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

} // namespace

TEST(StopRequest, InterruptsARunawayScriptAndTheGameQuitsNormally) {
   // A scheduled function that never returns; onExit says it ran.
   const std::string runaway = "function onExit() { echo(\"onExit ran\"); }\n"
                               "function runaway()\n"
                               "{\n"
                               "   echo(\"runaway started\");\n"
                               "   %i = 0;\n"
                               "   while (true)\n"
                               "      %i++;\n"
                               "}\n"
                               "schedule(100, 0, \"runaway\");\n";
   struct Case {
      const char* name;
      std::string script;
      const char* ready;                  // printed once the moment to signal has come
      std::vector<int> signals;           // sent back to back
      std::vector<std::string> expected;  // in order, after `ready`
      bool interrupted;
   };
   const Case cases[] = {
      {"SIGINT during a runaway scheduled loop", runaway, "runaway started", {SIGINT},
       {"main.cs (7): script interrupted", "onExit ran"}, true},
      {"SIGTERM during a runaway scheduled loop", runaway, "runaway started", {SIGTERM},
       {"main.cs (7): script interrupted", "onExit ran"}, true},
      {"two requests at once", runaway, "runaway started", {SIGINT, SIGTERM, SIGINT},
       {"main.cs (7): script interrupted", "onExit ran"}, true},
      {"while no script runs",
       "function onExit() { echo(\"onExit ran\"); }\nfunction ready() { echo(\"idle\"); }\nschedule(100, 0, \"ready\");\n",
       "idle", {SIGINT}, {"onExit ran"}, false},
      {"a runaway onExit during shutdown",
       "function onExit()\n{\n   echo(\"onExit started\");\n   for (;;)\n      %j++;\n}\nschedule(100, 0, \"quit\");\n",
       "onExit started", {SIGINT}, {"main.cs (5): script interrupted"}, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string dir = makeTempDir();
      // A canvas, so there is a last frame for the closing screenshot.
      writeFile(dir + "/main.cs", "new GuiCanvas(Canvas);\n" + c.script);
      RunningGame game(dir, {"-screenshot", "last.png"});
      ASSERT_TRUE(game.started());
      ASSERT_TRUE(game.waitForOutput(c.ready)) << game.output();
      auto sent = std::chrono::steady_clock::now();
      for (int sig : c.signals)
         game.sendSignal(sig);
      // A clean exit, with code 0; the wait is bounded by far more than the 2 s it may take.
      ASSERT_TRUE(waitFor([&] { return game.hasExited(); }, std::chrono::seconds(20))) << game.output();
      auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      EXPECT_EQ(game.stop(), 0) << game.output();
      EXPECT_LT(took.count(), 2000) << game.output();

      std::string out = game.output();
      std::vector<std::string> lines{c.ready};
      lines.insert(lines.end(), c.expected.begin(), c.expected.end());
      expectInOrder(out, lines);
      expectInOrder(readFile(dir + "/console.log"), lines);
      size_t interruptLines = 0;
      for (size_t p = out.find("script interrupted"); p != std::string::npos; p = out.find("script interrupted", p + 1))
         ++interruptLines;
      EXPECT_EQ(interruptLines, c.interrupted ? 1u : 0u) << out;
      EXPECT_TRUE(fileExists(dir + "/last.png")) << "the closing screenshot was not saved";
   }
}
