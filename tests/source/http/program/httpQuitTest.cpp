// The real program asked to quit while a script's HTTP request waits on a server that has sent
// its header and then stalls: the request is aborted at once, and the game shuts down as on any
// quit (onExit runs) instead of waiting out the request's time-out.
#include "httpTestServer.h"

#include "platform/platform.h"
#include "source/main/programRunner.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

TEST(HttpQuit, SigtermDuringAStalledRequestEndsTheGameAtOnce) {
   HttpTestServer server;
   ASSERT_TRUE(server.isRunning());
   const std::string dir = makeTempDir();
   const std::string mark = dir + "/headers-sent";
   writeFile(dir + "/main.cs", "$pref::HTTP::Timeout = 60;\n"
                               "function CUrlObject::onLine(%this, %text) { echo(\"onLine \" @ %text); }\n"
                               "function fetch() { echo(\"fetching\"); %r = new CUrlObject(); %r.get(\"" +
                                   server.url("/stall?mark=" + mark) +
                                   "\"); echo(\"fetch returned\"); }\n"
                                   "function onExit() { echo(\"onExit ran\"); }\n"
                                   "schedule(100, 0, \"fetch\");\n");
   RunningGame game(dir);
   ASSERT_TRUE(game.started());
   ASSERT_TRUE(waitFor([&] { return Platform::isFile(mark.c_str()) || game.hasExited(); }, std::chrono::seconds(30)))
       << game.output();
   ASSERT_FALSE(game.hasExited()) << game.output();

   const auto quitAt = std::chrono::steady_clock::now();
   EXPECT_EQ(game.stop(std::chrono::seconds(60)), 0);
   const auto exitMs =
       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quitAt).count();
   EXPECT_LT(exitMs, 1000) << game.output();
   std::cout << "SIGTERM during a stalled request: exit " << exitMs << " ms after the signal\n";

   const std::string out = game.output();
   const size_t aborted = out.find("HTTP return: 42\nCUrlObject::get: the request was aborted: the program is quitting.\n");
   EXPECT_NE(aborted, std::string::npos) << out;
   const size_t returned = out.find("fetch returned\n");
   EXPECT_TRUE(returned != std::string::npos && returned > aborted) << out;
   EXPECT_NE(out.find("onExit ran\n"), std::string::npos) << out;
   EXPECT_EQ(out.find("onLine"), std::string::npos) << out;
}
