#include "sdk/netswitch/smartPowerCtrl.h"
#include "sdk/netswitch/switchPeer.h"
#include "support/engineTestSupport.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
const char* const Login = "tulip";

// The library as the program reaches it: dlopen and the entry by name.
class SmartPowerCtrlThreaded : public ::testing::Test {
protected:
   void SetUp() override {
      mHandle = dlopen(TAMBERLOCK_SMARTPOWER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(mHandle, nullptr) << dlerror();
      mCtrl = reinterpret_cast<SmartPowerCtrlFn>(dlsym(mHandle, SmartPowerCtrlEntry));
      ASSERT_NE(mCtrl, nullptr);
      unsetenv("SMARTPOWER_CALL_LOG");
   }
   void TearDown() override {
      unsetenv("SMARTPOWER_CALL_LOG");
      if (mHandle)
         dlclose(mHandle);
   }
   // One call; the result text in `text`.
   int call(const char* address, int port, int timeout, const char* credential, int unit, int outlet, int command,
            std::string& text) {
      char result[SmartPowerResultSize] = {};
      int rc = mCtrl(address, port, timeout, credential, unit, outlet, command, result);
      EXPECT_NE(std::memchr(result, '\0', sizeof(result)), nullptr) << "the text ends inside the buffer";
      text = result;
      return rc;
   }
   int call(SwitchPeer& peer, int outlet, int command, std::string& text, const char* credential = Login) {
      return call("127.0.0.1", peer.port(), 20, credential, 1, outlet, command, text);
   }

   void* mHandle = nullptr;
   SmartPowerCtrlFn mCtrl = nullptr;
};

} // namespace

TEST_F(SmartPowerCtrlThreaded, OnOffAndStatusReachTheSwitchAsOneLineEach) {
   SwitchPeer peer("127.0.0.1", 0, SwitchPeer::simulatedSwitch(Login));
   ASSERT_TRUE(peer.listening()) << peer.error();
   struct Row {
      int outlet, command;
      const char* request;
      const char* result;
   } rows[] = {
      {3, SmartPowerOn, "PWR 1 3 ON tulip", "outlet 3 on"},
      {3, SmartPowerStatus, "PWR 1 3 STATUS tulip", "outlet 3 on"},
      {8, SmartPowerStatus, "PWR 1 8 STATUS tulip", "outlet 8 off"},
      {3, SmartPowerOff, "PWR 1 3 OFF tulip", "outlet 3 off"},
      {1, SmartPowerOn, "PWR 1 1 ON tulip", "outlet 1 on"},
   };
   Lines expected;
   for (const Row& row : rows) {
      SCOPED_TRACE(row.request);
      std::string text;
      EXPECT_EQ(call(peer, row.outlet, row.command, text), 0);
      EXPECT_EQ(text, row.result);
      expected.push_back(row.request);
      EXPECT_EQ(peer.requests(), expected);
   }
   EXPECT_EQ(peer.connections(), expected.size());
}

TEST_F(SmartPowerCtrlThreaded, BadArgumentsSendNothing) {
   SwitchPeer peer("127.0.0.1", 0, SwitchPeer::simulatedSwitch(Login));
   ASSERT_TRUE(peer.listening()) << peer.error();
   const int port = peer.port();
   std::string longLogin(64, 'x');
   struct Row {
      const char* name;
      const char* address;
      int port, timeout;
      const char* credential;
      int unit, outlet, command;
      const char* result;
   } rows[] = {
      {"no address", nullptr, port, 20, Login, 1, 1, 1, "error: bad address"},
      {"empty address", "", port, 20, Login, 1, 1, 1, "error: bad address"},
      {"a name, not a number", "localhost", port, 20, Login, 1, 1, 1, "error: bad address"},
      {"address with a second line", "127.0.0.1\nPWR", port, 20, Login, 1, 1, 1, "error: bad address"},
      {"port 0", "127.0.0.1", 0, 20, Login, 1, 1, 1, "error: bad port"},
      {"port too big", "127.0.0.1", 65536, 20, Login, 1, 1, 1, "error: bad port"},
      {"no time-out", "127.0.0.1", port, 0, Login, 1, 1, 1, "error: bad time-out"},
      {"time-out too long", "127.0.0.1", port, 601, Login, 1, 1, 1, "error: bad time-out"},
      {"no credential", "127.0.0.1", port, 20, nullptr, 1, 1, 1, "error: bad credential"},
      {"empty credential", "127.0.0.1", port, 20, "", 1, 1, 1, "error: bad credential"},
      {"credential with a line break", "127.0.0.1", port, 20, "tulip\nPWR 1 2 ON tulip", 1, 1, 1,
       "error: bad credential"},
      {"credential too long", "127.0.0.1", port, 20, longLogin.c_str(), 1, 1, 1, "error: bad credential"},
      {"unit 0", "127.0.0.1", port, 20, Login, 0, 1, 1, "error: bad unit"},
      {"unit 100", "127.0.0.1", port, 20, Login, 100, 1, 1, "error: bad unit"},
      {"outlet 0", "127.0.0.1", port, 20, Login, 1, 0, 1, "error: bad outlet"},
      {"outlet 9", "127.0.0.1", port, 20, Login, 1, 9, 1, "error: bad outlet"},
      {"command 0", "127.0.0.1", port, 20, Login, 1, 1, 0, "error: bad command"},
      {"command 4", "127.0.0.1", port, 20, Login, 1, 1, 4, "error: bad command"},
   };
   for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      std::string text;
      EXPECT_EQ(call(row.address, row.port, row.timeout, row.credential, row.unit, row.outlet, row.command, text),
                SmartPowerBadArgument);
      EXPECT_EQ(text, row.result);
   }
   EXPECT_EQ(peer.connections(), 0u);
   EXPECT_EQ(mCtrl("127.0.0.1", port, 20, Login, 1, 1, 1, nullptr), SmartPowerBadArgument) << "no result buffer";
}

TEST_F(SmartPowerCtrlThreaded, CredentialWithSpacesIsTheRestOfTheLine) {
   SwitchPeer peer("127.0.0.1", 0, SwitchPeer::simulatedSwitch("two words"));
   ASSERT_TRUE(peer.listening()) << peer.error();
   std::string text;
   EXPECT_EQ(call(peer, 2, SmartPowerOn, text, "two words"), 0);
   EXPECT_EQ(text, "outlet 2 on");
   EXPECT_EQ(peer.requests(), Lines{"PWR 1 2 ON two words"});
}

TEST_F(SmartPowerCtrlThreaded, RefusalsAndOddAnswersAreErrorsNeverSuccess) {
   struct Row {
      const char* name;
      std::string reply;
      int command;
      int rc;
      const char* result;
   } rows[] = {
      {"refused", "ERR bad login", SmartPowerOn, SmartPowerRefused, "error: refused: bad login"},
      {"refused without a reason", "ERR", SmartPowerOn, SmartPowerRefused, "error: refused: no reason given"},
      {"a reply that names the login", "ERR bad login tulip for tulip", SmartPowerOn, SmartPowerRefused,
       "error: refused: bad login ***** for *****"},
      {"control characters in the reason", "ERR bad\x1b[2J\x07 login", SmartPowerOn, SmartPowerRefused,
       "error: refused: bad[2J login"},
      {"the wrong outlet", "OK 4 ON", SmartPowerOn, SmartPowerRefused, "error: unexpected answer from 127.0.0.1"},
      {"switched the other way", "OK 3 OFF", SmartPowerOn, SmartPowerRefused, "error: outlet 3 stayed off"},
      {"stayed on", "OK 3 ON", SmartPowerOff, SmartPowerRefused, "error: outlet 3 stayed on"},
      {"trailing words", "OK 3 ON please", SmartPowerOn, SmartPowerRefused, "error: unexpected answer from 127.0.0.1"},
      {"not the protocol", "HTTP/1.1 400 Bad Request", SmartPowerOn, SmartPowerRefused,
       "error: unexpected answer from 127.0.0.1"},
      {"a line too long", "OK 3 ON" + std::string(300, ' '), SmartPowerOn, SmartPowerRefused,
       "error: unexpected answer from 127.0.0.1"},
      {"a carriage return is fine", "OK 3 ON\r", SmartPowerOn, 0, "outlet 3 on"},
      {"hang-up", SwitchPeer::CloseAnswer, SmartPowerOn, SmartPowerNoConnection,
       "error: connection lost to 127.0.0.1"},
   };
   for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      SwitchPeer peer("127.0.0.1", 0, [&](const std::string&) { return std::optional<std::string>(row.reply); });
      ASSERT_TRUE(peer.listening()) << peer.error();
      std::string text;
      EXPECT_EQ(call(peer, 3, row.command, text), row.rc);
      EXPECT_EQ(text, row.result);
   }
}

TEST_F(SmartPowerCtrlThreaded, LongReasonIsCutToTheBuffer) {
   SwitchPeer peer("127.0.0.1", 0, [](const std::string&) { return std::optional<std::string>("ERR " + std::string(150, 'r')); });
   ASSERT_TRUE(peer.listening()) << peer.error();
   std::string text;
   EXPECT_EQ(call(peer, 1, SmartPowerOn, text), SmartPowerRefused);
   EXPECT_EQ(text.size(), static_cast<size_t>(SmartPowerResultSize - 1));
   EXPECT_EQ(text.rfind("error: refused: rrr", 0), 0u);
}

TEST_F(SmartPowerCtrlThreaded, SilentSwitchTimesOut) {
   SwitchPeer peer("127.0.0.1", 0, [](const std::string&) { return std::optional<std::string>(); });
   ASSERT_TRUE(peer.listening()) << peer.error();
   std::string text;
   EXPECT_EQ(call("127.0.0.1", peer.port(), 1, Login, 1, 5, SmartPowerOn, text), SmartPowerNoConnection);
   EXPECT_EQ(text, "error: no answer from 127.0.0.1");
   EXPECT_EQ(peer.requests(), Lines{"PWR 1 5 ON tulip"});
}

TEST_F(SmartPowerCtrlThreaded, NobodyListeningCannotBeReached) {
   // A bound socket that does not listen keeps the port taken and refuses connections.
   int s = ::socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in a{};
   a.sin_family = AF_INET;
   a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
   socklen_t len = sizeof(a);
   ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
   std::string text;
   EXPECT_EQ(call("127.0.0.1", ntohs(a.sin_port), 20, Login, 1, 1, SmartPowerOn, text), SmartPowerNoConnection);
   EXPECT_EQ(text, "error: cannot reach 127.0.0.1");
   ::close(s);
}

TEST_F(SmartPowerCtrlThreaded, CallLogRecordsEveryCallWithTheLoginMasked) {
   std::string dir = makeTempDir();
   std::string log = dir + "/calls.log";
   setenv("SMARTPOWER_CALL_LOG", log.c_str(), 1);
   SwitchPeer peer("127.0.0.1", 0, SwitchPeer::simulatedSwitch(Login));
   ASSERT_TRUE(peer.listening()) << peer.error();
   std::string text;
   call(peer, 2, SmartPowerOn, text);
   call("127.0.0.1\"x", peer.port(), 20, Login, 1, 2, SmartPowerOff, text);
   call(peer, 2, SmartPowerStatus, text, "wrong");
   const std::string p = std::to_string(peer.port());
   EXPECT_EQ(readFile(log), "SmartPowerCtrl(\"127.0.0.1\", " + p + ", 20, \"*****\", 1, 2, 1) -> \"outlet 2 on\"\n" +
                               "SmartPowerCtrl(\"127.0.0.1\\\"x\", " + p +
                               ", 20, \"*****\", 1, 2, 2) -> \"error: bad address\"\n" + "SmartPowerCtrl(\"127.0.0.1\", " +
                               p + ", 20, \"*****\", 1, 2, 3) -> \"error: refused: bad login\"\n");
   EXPECT_EQ(readFile(log).find("tulip"), std::string::npos);
}
