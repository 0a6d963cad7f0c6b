// The program's own link: the preference starts the server on TCP 1313, the scripts exchange
// lines with a real client, and when the program ends the client gets the close notice and the
// end of its stream. Without the preference nothing listens.
#include "pythonPeer.h"

#include "source/main/programRunner.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Polls the link from the main loop; answers the first text with its second field, then quits.
const char* const LinkScript = R"CS(
$deadline = getRealTime() + 30000;
function pollLink()
{
   if (!isObject(SocketConnection))
   {
      echo("link: no SocketConnection object");
      quit();
      return;
   }
   %text = SocketConnection.clientToServer();
   if (%text !$= "")
   {
      echo("link got: " @ %text);
      SocketConnection.serverToClient(5, "reply:" @ SocketConnection.arrayAt(%text, 1));
      quit();
      return;
   }
   if (getRealTime() > $deadline)
   {
      echo("link: nothing arrived");
      quit();
      return;
   }
   schedule(10, 0, "pollLink");
}
// The link is made after this script has run, so the first look waits for the main loop.
schedule(10, 0, "pollLink");
)CS";

TEST(GameMainLinkThreaded, PreferenceStartsTheServerAndExitSendsTheCloseNotice) {
   const std::string dir = makeTempDir();
   writeFile(dir + "/main.cs", std::string("$pref::AutoExecute::v2OVServer = \"TRUE\";\n") + LinkScript);

   // The client connects as soon as the program listens (it retries until then), sends a line
   // and then reads everything up to the end of the stream; its replies are read afterwards.
   PythonPeer peer;
   ASSERT_TRUE(peer.isRunning());
   ASSERT_TRUE(peer.write("connect 1313 30"));
   ASSERT_TRUE(peer.write("send " + PythonPeer::toHex("HELLO:world:1\r\n")));
   ASSERT_TRUE(peer.write("recveof"));

   ProgramResult r = runProgram(dir, {});
   ASSERT_TRUE(r.finished) << r.output;
   EXPECT_EQ(r.exitCode, 0) << r.output;
   // The lock keeps this run's tests apart, not other processes on the machine.
   if (r.output.find("cannot listen on TCP port 1313 (bind: Address already in use)") != std::string::npos)
      GTEST_SKIP() << "TCP port 1313 is held by another process";
   EXPECT_NE(r.output.find("SocketConnection: listening on TCP port 1313."), std::string::npos) << r.output;
   EXPECT_NE(r.output.find("link got: HELLO:world:1\n"), std::string::npos) << r.output;

   EXPECT_EQ(peer.reply(), "ok");
   EXPECT_EQ(peer.reply(), "ok");
   EXPECT_EQ(peer.reply(), "eof " + PythonPeer::toHex("5:reply:world\n0:99:\n"));
}

TEST(GameMainLinkThreaded, WithoutThePreferenceNothingListens) {
   for (const char* value : {"", "0", "false"}) {
      SCOPED_TRACE(value);
      const std::string dir = makeTempDir();
      writeFile(dir + "/main.cs", std::string("$pref::AutoExecute::v2OVServer = \"") + value + "\";\n" + LinkScript);
      ProgramResult r = runProgram(dir, {});
      ASSERT_TRUE(r.finished) << r.output;
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_NE(r.output.find("link: no SocketConnection object"), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("listening on TCP port"), std::string::npos) << r.output;
   }
}

} // namespace
