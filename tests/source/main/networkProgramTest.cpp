// Two real programs on one machine: the demo as a server and as a client in two processes; the
// refusal of another game; a client that notices its server has gone; disconnect reasons that
// reach the other program. A small Python peer speaks the handshake where no program of ours
// would (another game's request, a refusal).
#include "source/main/programRunner.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

const std::string kDemo = std::string(TAMBERLOCK_SOURCE_DIR) + "/demo";

// The port a server program printed ("... UDP port N").
unsigned portFrom(const std::string& output) {
   const std::string key = "UDP port ";
   size_t at = output.find(key);
   if (at == std::string::npos)
      return 0;
   unsigned port = 0;
   for (size_t i = at + key.size(); i < output.size() && output[i] >= '0' && output[i] <= '9'; ++i)
      port = port * 10 + static_cast<unsigned>(output[i] - '0');
   return port;
}

// A script that runs the demo in a mode, for `seconds`, after `prelude`.
std::string demoBoot(const std::string& dir, const std::string& name, const std::string& args, int seconds,
                     const std::string& prelude = "") {
   writeFile(dir + "/" + name, prelude + "$Demo::runSeconds = " + std::to_string(seconds) + ";\n$Demo::netArgs = \"" +
                                  args + "\";\nexec(\"" + kDemo + "/main.cs\");\n");
   return dir + "/" + name;
}

// Runs `python3 -c script args` and returns what it printed (bounded by the script's own time-outs).
std::string python(const std::string& dir, const std::string& script, const std::string& args) {
   writeFile(dir + "/peer.py", script);
   std::string out;
   FILE* p = popen(("timeout 20 python3 " + dir + "/peer.py " + args + " 2>&1").c_str(), "r");
   if (!p)
      return out;
   char buf[512];
   while (size_t n = fread(buf, 1, sizeof(buf), p))
      out.append(buf, n);
   pclose(p);
   return out;
}

// The client's side of the handshake with a game string of its choosing; prints the answer.
const char* const kHandshakePeer = R"(
import socket, struct, sys
port, game = int(sys.argv[1]), sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
def text(t):
    b = t.encode()
    return bytes([len(b)]) + b
s.sendto(bytes([0x10]) + struct.pack('<I', 41), ('127.0.0.1', port))
data, _ = s.recvfrom(2048)
assert data[0] == 0x11, data
nonce, cookie = struct.unpack('<II', data[1:9])
# The request: class, the event-class check, game, versions, password, no arguments.
req = bytes([0x12]) + struct.pack('<II', nonce, cookie) + text('GameConnection') + struct.pack('<I', 0)
req += text(game) + struct.pack('<II', 12, 12) + text('') + struct.pack('<I', 0)
s.sendto(req, ('127.0.0.1', port))
data, _ = s.recvfrom(2048)
if data[0] == 0x14:
    print('refused:', data[6:6 + data[5]].decode())
elif data[0] == 0x13:
    print('accepted')
else:
    print('other', data[0])
)";

// A server that refuses every request with the given reason.
const char* const kRefusingServer = R"(
import socket, struct, sys
reason = sys.argv[1].encode()
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', 0))
s.settimeout(15)
print('UDP port', s.getsockname()[1], flush=True)
while True:
    data, peer = s.recvfrom(2048)
    if data[0] == 0x10:
        s.sendto(bytes([0x11]) + data[1:5] + struct.pack('<I', 99), peer)
    elif data[0] == 0x12:
        s.sendto(bytes([0x14]) + data[1:5] + bytes([len(reason)]) + reason, peer)
        print('refused a request', flush=True)
        break
)";

TEST(NetworkProgram, theDemoRunsAsAServerAndAClientInTwoProcesses) {
   const std::string dir = makeTempDir();
   RunningGame server(dir, {demoBoot(dir, "server.cs", "-server 0", 30), "-project", kDemo});
   ASSERT_TRUE(server.waitForOutput("Server: listening on UDP port")) << server.output();
   const unsigned port = portFrom(server.output());
   ASSERT_NE(port, 0u);
   const std::string clientDir = makeTempDir();
   RunningGame client(clientDir, {demoBoot(clientDir, "client.cs", "-client 127.0.0.1:" + std::to_string(port), 5),
                                  "-project", kDemo});
   ASSERT_TRUE(client.waitForOutput("Client: connected to 127.0.0.1:" + std::to_string(port))) << client.output();
   ASSERT_TRUE(server.waitForOutput("Server: Table connected from 127.0.0.1:")) << server.output();
   // The client sees the server's shapes, drives its two and waves; the server sees all of it.
   EXPECT_TRUE(client.waitForOutput("Client: the server welcomes Table")) << client.output();
   EXPECT_TRUE(client.waitForOutput("Client: driving Table's pilot and Table's drone")) << client.output();
   EXPECT_TRUE(client.waitForOutput("Client: sees crate health")) << client.output();
   EXPECT_TRUE(server.waitForOutput("Server: Table's drone trigger 0 pressed")) << server.output();
   EXPECT_TRUE(server.waitForOutput("Server: Table's pilot stamina 9 of 10")) << server.output();
   EXPECT_TRUE(server.waitForOutput("Server: Table waves")) << server.output();
   // The client's time ends: it leaves, and says why.
   EXPECT_EQ(client.stop(std::chrono::seconds(30)), 0) << client.output();
   EXPECT_TRUE(server.waitForOutput("Server: Table left (the demo ends)")) << server.output();
   EXPECT_EQ(server.stop(), 0) << server.output();
   EXPECT_EQ(client.output().find("NetConnection:"), std::string::npos) << client.output();
   EXPECT_EQ(server.output().find("NetConnection:"), std::string::npos) << server.output();
}

TEST(NetworkProgram, anotherGameIsRefusedAndTheRefusalReachesTheClientsScript) {
   const std::string dir = makeTempDir();
   RunningGame server(dir, {demoBoot(dir, "server.cs", "-server 0", 30), "-project", kDemo});
   ASSERT_TRUE(server.waitForOutput("Server: listening on UDP port")) << server.output();
   const unsigned port = portFrom(server.output());
   EXPECT_EQ(python(dir, kHandshakePeer, std::to_string(port) + " Tamberlock2"), "refused: CHR_GAME\n");
   EXPECT_EQ(python(dir, kHandshakePeer, std::to_string(port) + " tamberlock"), "refused: CHR_GAME\n");
   server.stop();

   // A program whose server refuses: its script hears the reason.
   const std::string peerDir = makeTempDir();
   writeFile(peerDir + "/peer.py", kRefusingServer);
   FILE* peer = popen(("timeout 20 python3 " + peerDir + "/peer.py CHR_GAME").c_str(), "r");
   ASSERT_NE(peer, nullptr);
   char line[128] = {0};
   ASSERT_NE(fgets(line, sizeof(line), peer), nullptr);
   const unsigned refusingPort = portFrom(line);
   ASSERT_NE(refusingPort, 0u);
   const std::string clientDir = makeTempDir();
   ProgramResult r = runProgram(clientDir, {demoBoot(clientDir, "client.cs", "-client 127.0.0.1:" + std::to_string(refusingPort), 10),
                                            "-project", kDemo});
   pclose(peer);
   EXPECT_NE(r.output.find("Client: the server refused (CHR_GAME)"), std::string::npos) << r.output;
}

TEST(NetworkProgram, aClientNoticesWhenItsServerGoesAway) {
   const std::string dir = makeTempDir();
   RunningGame server(dir, {demoBoot(dir, "server.cs", "-server 0", 30), "-project", kDemo});
   ASSERT_TRUE(server.waitForOutput("Server: listening on UDP port")) << server.output();
   const unsigned port = portFrom(server.output());
   const std::string clientDir = makeTempDir();
   RunningGame client(clientDir, {demoBoot(clientDir, "client.cs", "-client 127.0.0.1:" + std::to_string(port), 30,
                                           "$pref::Net::TimeoutMs = 1500;\n"),
                                  "-project", kDemo});
   ASSERT_TRUE(client.waitForOutput("Client: connected to")) << client.output();
   server.sendSignal(SIGKILL);   // no goodbye
   EXPECT_TRUE(client.waitForOutput("Client: the server stopped answering", std::chrono::seconds(20))) << client.output();
   EXPECT_EQ(client.stop(), 0);
}

TEST(NetworkProgram, aServerThatEndsTellsItsClientsWhy) {
   const std::string dir = makeTempDir();
   RunningGame server(dir, {demoBoot(dir, "server.cs", "-server 0", 4), "-project", kDemo});
   ASSERT_TRUE(server.waitForOutput("Server: listening on UDP port")) << server.output();
   const unsigned port = portFrom(server.output());
   const std::string clientDir = makeTempDir();
   RunningGame client(clientDir, {demoBoot(clientDir, "client.cs", "-client 127.0.0.1:" + std::to_string(port), 30),
                                  "-project", kDemo});
   ASSERT_TRUE(client.waitForOutput("Client: connected to")) << client.output();
   // The server's time runs out: it closes every connection with its reason.
   EXPECT_TRUE(client.waitForOutput("Client: the server ended the connection (the server is shutting down)",
                                    std::chrono::seconds(20)))
      << client.output();
   EXPECT_EQ(server.stop(), 0);
   EXPECT_EQ(client.stop(), 0);
}

} // namespace
