// The real program asked to quit while a script's HTTP request waits on a server that has sent
// its header and then stalls: the request is aborted at once and the script that made it is
// stopped, and the game shuts down as on any quit (onExit runs, and may still make requests)
// instead of waiting out the request's time-out.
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
                                   // A request from onExit still runs: the stop was spent on fetch().
                                   "function onExit() { echo(\"onExit ran\"); %r = new CUrlObject(); %r.get(\"" +
                                   server.url("/echo?bye") + "\"); }\n"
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
   // The script that made the request is stopped right after it, as any script is on SIGTERM.
   EXPECT_NE(out.find("HTTP return: 42\nCUrlObject::get: the request was aborted: the script that made it is being "
                      "stopped.\nmain.cs (3): script interrupted\n"),
             std::string::npos)
       << out;
   EXPECT_EQ(out.find("fetch returned"), std::string::npos) << out;
   EXPECT_NE(out.find("onExit ran\nHTTP return: 0\nonLine method=GET path=/echo?bye body=\n"), std::string::npos)
       << out;
   EXPECT_EQ(out.find("onLine part"), std::string::npos) << out;
}
