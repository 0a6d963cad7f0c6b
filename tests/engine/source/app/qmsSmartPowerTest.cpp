/*
 * Drives the setSmartPower console functions from script text to the far end: Con::evaluate runs a
 * call, QMS_SmartPower hands it to the loaded library, and the library sends a command to a
 * SwitchPeer on a loopback address. Tests compare up to three records of a call: the library's
 * call log, the requests the switch received and the console lines. The binding outlives a single
 * call and takes the library setting when it is made, so a test must choose the library before its
 * first call, or destroy the binding to make a new choice count.
 */
#include "app/qmsSmartPower.h"

#include "console/consoleNamespace.h"
#include "platform/platform.h"
#include "sdk/netswitch/switchPeer.h"
#include "support/engineTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Line = std::pair<Con::ConsoleLogLevel, std::string>;
using Lines = std::vector<Line>;

const char* const RangeError = "setSmartPower - port must be 1 - 8, onOff must be 1 - 3";

// Keeps just the level and text of each entry, so a whole log can be compared with the expected
// lines in one check, order and count included.
Lines linesOf(const LogCapture& cap) {
   Lines out;
   for (const Con::LogEntry& e : cap.entries())
      out.emplace_back(e.level, e.text);
   return out;
}

// A final newline adds no empty last line, and empty text gives an empty list, which is how a log
// without calls reads.
Strings splitLines(const std::string& text) {
   Strings out;
   std::istringstream in(text);
   for (std::string l; std::getline(in, l);)
      out.push_back(l);
   return out;
}

// The switch's control port is fixed, so each test process takes a loopback address of its own
// (all of 127/8 reaches this machine): tests running side by side never share a switch.
std::string ownLoopbackAddress() {
   // Process ids fit in 22 bits: 127.<1..64>.<0..255>.<0..255> gives each its own address.
   unsigned pid = static_cast<unsigned>(::getpid()) & 0x3FFFFF;
   // Process id 70000 gives 2, 17 and 112 after the 127. The added 1 keeps the second number off
   // 0, where the usual localhost address lies.
   return "127." + std::to_string(1 + (pid >> 16)) + "." + std::to_string((pid >> 8) & 0xFF) + "." +
          std::to_string(pid & 0xFF);
}

// The console with the real switch library loaded from the setting, its calls logged to a file,
// and a switch listening where the system sends its commands.
class QmsSmartPowerThreaded : public EngineTest {
protected:
   // The binding is dropped first, as one left by an earlier test would keep its old library. The
   // log path and the library setting are in place before anything asks for the binding.
   void SetUp() override {
      EngineTest::SetUp();
      QMS_SmartPower::destroy();
      mLog = makeTempDir() + "/calls.log";
      setenv("SMARTPOWER_CALL_LOG", mLog.c_str(), 1);
      Con::setVariable("$pref::SmartPower::Library", TAMBERLOCK_SMARTPOWER_LIBRARY);
   }
   // Dropping the binding here keeps this test's library from reaching the next test. The switch
   // goes before the base class takes down the rest.
   void TearDown() override {
      QMS_SmartPower::destroy();
      unsetenv("SMARTPOWER_CALL_LOG");
      mSwitch.reset();
      EngineTest::TearDown();
   }
   // Starts the switch (login `login`) on this test's address and the system's control port.
   SwitchPeer& startSwitch(const std::string& login = "tulip") {
      // The fixture owns the switch, so the returned reference holds until the next startSwitch()
      // or TearDown().
      mSwitch = std::make_unique<SwitchPeer>(mAddress, 12345, SwitchPeer::simulatedSwitch(login));
      // ASSERT_TRUE cannot be used in a function that returns a value, so a failed listen is
      // recorded and the test runs on.
      EXPECT_TRUE(mSwitch->listening()) << mSwitch->error();
      return *mSwitch;
   }
   Strings calls() const { return splitLines(readFile(mLog)); }
   // The log line the library writes for one call the system makes.
   std::string callLine(int outlet, int command, const std::string& result) const {
      // For outlet 3 and command 1 the line ends in 1, 3, 1) -> "outlet 3 on". The login is
      // expected as ***** whatever it is; outlet, command and result are what vary between calls
      // of one test.
      return "SmartPowerCtrl(\"" + mAddress + "\", 12345, 20, \"*****\", 1, " + std::to_string(outlet) + ", " +
             std::to_string(command) + ") -> \"" + result + "\"";
   }
   // The text in args follows the quoted address directly, so it must bring its own leading comma,
   // as in ", 3, 1". Empty args give a call with the address alone.
   std::string code(const std::string& fn, const std::string& args) const {
      return fn + "(\"" + mAddress + "\"" + args + ");";
   }

   std::string mAddress = ownLoopbackAddress();
   std::string mLog;
   std::unique_ptr<SwitchPeer> mSwitch;
};

} // namespace

// The counts include the function name itself: setSmartPower takes three arguments and has 4, the
// other two take one and have 2. Equal minimum and maximum leave no argument optional.
TEST_F(QmsSmartPowerThreaded, FunctionsAreRegisteredWithTheirCountsAndUsage) {
   struct Row {
      const char* name;
      S32 min, max;
      const char* usage;
   } rows[] = {
      {"setSmartPower", 4, 4, "setSmartPower(char* ip, int port, int onOff"},
      {"setSmartPowerOffAll", 2, 2, "setSmartPowerOffAll(char* ip)"},
      {"setSmartPowerOnAll", 2, 2, "setSmartPowerOnAll(char* ip)"},
   };
   for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Namespace::Entry* e = Namespace::global()->lookup(StringTable->insert(row.name));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->mMinArgs, row.min);
      EXPECT_EQ(e->mMaxArgs, row.max);
      EXPECT_STREQ(e->mUsage, row.usage);
   }
}

// The rows run in order against one switch: the status row (command 3) comes right after outlet 3
// was turned on and expects it reported as on. Numbers given as strings count as numbers, but text
// that is not wholly a number, such as "2x" or "", is refused with the same error as a port of 0
// or 9, before the library is called.
TEST_F(QmsSmartPowerThreaded, SetSmartPowerTable) {
   SwitchPeer& peer = startSwitch();
   struct Row {
      const char* args;
      Strings calls;      // library calls, as logged
      Strings requests;   // what reached the switch
      Lines lines;
   };
   const std::string ok3on = "outlet 3 on";
   const Row rows[] = {
      {", 3, 1", {callLine(3, 1, ok3on)}, {"PWR 1 3 ON tulip"}, {{Con::Normal, "smart power -> outlet 3 on"}}},
      {", 3, 3", {callLine(3, 3, ok3on)}, {"PWR 1 3 STATUS tulip"}, {{Con::Normal, "smart power -> outlet 3 on"}}},
      {", \"8\", \"2\"", {callLine(8, 2, "outlet 8 off")}, {"PWR 1 8 OFF tulip"},
       {{Con::Normal, "smart power -> outlet 8 off"}}},
      {", 1, 2", {callLine(1, 2, "outlet 1 off")}, {"PWR 1 1 OFF tulip"}, {{Con::Normal, "smart power -> outlet 1 off"}}},
      {", 0, 1", {}, {}, {{Con::Error, RangeError}}},
      {", 9, 1", {}, {}, {{Con::Error, RangeError}}},
      {", -1, 1", {}, {}, {{Con::Error, RangeError}}},
      {", 1, 0", {}, {}, {{Con::Error, RangeError}}},
      {", 1, 4", {}, {}, {{Con::Error, RangeError}}},
      {", \"one\", 1", {}, {}, {{Con::Error, RangeError}}},
      {", \"2x\", 1", {}, {}, {{Con::Error, RangeError}}},
      {", \"\", 1", {}, {}, {{Con::Error, RangeError}}},
      {", 1, \"on\"", {}, {}, {{Con::Error, RangeError}}},
   };
   for (const Row& row : rows) {
      SCOPED_TRACE(row.args);
      // The call log is emptied for each row, while the switch keeps its requests from earlier
      // rows; the count taken next marks where this row's begin.
      writeFile(mLog, "");
      size_t before = peer.requests().size();
      LogCapture cap;
      Con::evaluate(code("setSmartPower", row.args).c_str(), false, "test.cs");
      EXPECT_EQ(calls(), row.calls);
      // One local copy supplies both iterators below, so they belong to the same vector.
      Strings requests = peer.requests();
      EXPECT_EQ(Strings(requests.begin() + static_cast<long>(before), requests.end()), row.requests);
      EXPECT_EQ(linesOf(cap), row.lines);
   }
}

TEST_F(QmsSmartPowerThreaded, OnAllAndOffAllSendEightCommandsInOrder) {
   SwitchPeer& peer = startSwitch();
   struct Row {
      const char* fn;
      int command;
      const char* word;
      const char* state;
   } rows[] = {{"setSmartPowerOnAll", 1, "ON", "on"}, {"setSmartPowerOffAll", 2, "OFF", "off"}};
   // Counts the requests already compared: 0 for the first function and 8 for the second.
   size_t seen = 0;
   for (const Row& row : rows) {
      SCOPED_TRACE(row.fn);
      writeFile(mLog, "");
      LogCapture cap;
      Con::evaluate(code(row.fn, "").c_str(), false, "test.cs");
      Strings expectedCalls, expectedRequests;
      Lines expectedLines;
      // Outlets go from 1 to 8 and the three lists are compared whole, so a skipped, repeated or
      // reordered outlet fails the test.
      for (int outlet = 1; outlet <= 8; ++outlet) {
         std::string result = "outlet " + std::to_string(outlet) + " " + row.state;
         expectedCalls.push_back(callLine(outlet, row.command, result));
         expectedRequests.push_back("PWR 1 " + std::to_string(outlet) + " " + row.word + " tulip");
         expectedLines.emplace_back(Con::Normal, "smart power -> " + result);
      }
      EXPECT_EQ(calls(), expectedCalls);
      Strings requests = peer.requests();
      EXPECT_EQ(Strings(requests.begin() + static_cast<long>(seen), requests.end()), expectedRequests);
      seen = requests.size();
      EXPECT_EQ(linesOf(cap), expectedLines);
   }
}

TEST_F(QmsSmartPowerThreaded, WrongArgumentCountsCallNothing) {
   startSwitch();
   const char* codes[] = {"setSmartPower(\"x\", 1);", "setSmartPower(\"x\", 1, 1, 1);", "setSmartPowerOnAll();",
                          "setSmartPowerOffAll(\"x\", 1);"};
   for (const char* c : codes) {
      SCOPED_TRACE(c);
      LogCapture cap;
      Con::evaluate(c, false, "test.cs");
      EXPECT_TRUE(cap.contains("wrong number of arguments")) << cap.text();
      // Each entry must be a warning, so neither a range error nor a switch reply may slip in
      // beside the count message.
      EXPECT_EQ(cap.count(Con::Warning), cap.entries().size());
   }
   EXPECT_TRUE(calls().empty());
   EXPECT_TRUE(mSwitch->requests().empty());
}

// The login holds a space to show that it reaches the switch whole. One capture spans both calls,
// so the checks at the end cover the output of the accepted and of the refused command.
TEST_F(QmsSmartPowerThreaded, LoginComesFromTheSettingAndIsNeverPrinted) {
   SwitchPeer& peer = startSwitch("orchid bloom");
   Con::setVariable("$pref::SmartPower::Credential", "orchid bloom");
   LogCapture cap;
   Con::evaluate(code("setSmartPower", ", 5, 1").c_str());
   EXPECT_EQ(peer.requests(), Strings{"PWR 1 5 ON orchid bloom"});
   EXPECT_EQ(linesOf(cap), (Lines{{Con::Normal, "smart power -> outlet 5 on"}}));

   // Set back to nothing, the default login is used, which this switch refuses.
   Con::setVariable("$pref::SmartPower::Credential", "");
   Con::evaluate(code("setSmartPower", ", 5, 2").c_str());
   // The switch records a command before its login matters, so the refused one is still the last
   // request.
   EXPECT_EQ(peer.requests().back(), "PWR 1 5 OFF tulip");
   EXPECT_TRUE(cap.contains("smart power -> error: refused: bad login")) << cap.text();
   EXPECT_FALSE(cap.contains("orchid"));
   EXPECT_FALSE(cap.contains("tulip"));
   EXPECT_EQ(readFile(mLog).find("tulip"), std::string::npos);
}

// The echo library is set before the first call, so the binding starts out with it. Outlet 2
// expects nothing after the arrow: an empty result must not show the text left from outlet 1. A
// login inside the returned text must come out as *****.
TEST_F(QmsSmartPowerThreaded, TextFromACarelessLibraryIsMaskedAndNeverStale) {
   Con::setVariable("$pref::SmartPower::Library", TAMBERLOCK_SMARTPOWER_ECHO);
   LogCapture cap;
   Con::evaluate("setSmartPowerOnAll(\"10.0.0.9\");");
   Lines expected;
   for (int outlet = 1; outlet <= 8; ++outlet)
      expected.emplace_back(Con::Normal, outlet == 2 ? std::string("smart power -> ")
                                                     : "smart power -> outlet " + std::to_string(outlet) + " login *****");
   EXPECT_EQ(linesOf(cap), expected);
}

TEST_F(QmsSmartPowerThreaded, MissingLibraryOrEntrySendsNothing) {
   startSwitch();
   const std::string missing = makeTempDir() + "/SmartPower.so";
   struct Row {
      const char* name;
      std::string path;
      std::string why;   // how the load failure is told (its start)
   } rows[] = {
      {"no such file", missing, "cannot load \"" + missing + "\": "},
      {"no entry", TAMBERLOCK_SMARTPOWER_NO_ENTRY,
       std::string("\"") + TAMBERLOCK_SMARTPOWER_NO_ENTRY + "\" has no entry \"SmartPowerCtrl\""},
   };
   for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // Without this the second row would still use the first row's failed binding.
      QMS_SmartPower::destroy();
      Con::setVariable("$pref::SmartPower::Library", row.path.c_str());
      LogCapture cap;
      Con::evaluate(code("setSmartPower", ", 1, 1").c_str());
      Con::evaluate(code("setSmartPowerOnAll", "").c_str());
      Con::evaluate(code("setSmartPowerOffAll", "").c_str());
      Con::evaluate(code("setSmartPower", ", 0, 1").c_str());
      std::vector<Con::LogEntry> e = cap.entries();
      // Four calls give five lines: the load failure is told once, at the first call, then each
      // call adds one line. The on-all and off-all calls report once, not once per outlet. The
      // check is fatal because the entries are indexed below.
      ASSERT_EQ(e.size(), 5u) << cap.text();
      for (const auto& entry : e)
         EXPECT_EQ(entry.level, Con::Error) << entry.text;
      // Finding the text at position 0 means the line starts with it; what the system's loader
      // adds after it is left open.
      EXPECT_EQ(e[0].text.rfind("QMS_SmartPower: " + row.why, 0), 0u) << e[0].text;
      const char* callers[] = {"setSmartPower", "setSmartPowerOnAll", "setSmartPowerOffAll"};
      for (int i = 0; i < 3; ++i) {
         EXPECT_EQ(e[i + 1].text.rfind(std::string(callers[i]) + " - no networked power switch library (" + row.why, 0), 0u)
            << e[i + 1].text;
         EXPECT_NE(e[i + 1].text.find("); nothing was sent."), std::string::npos) << e[i + 1].text;
      }
      // The range is checked before the library, so a bad port gets this error even when no
      // library could be loaded.
      EXPECT_EQ(e[4].text, RangeError);
      EXPECT_FALSE(QMS_SmartPower::get()->isBound());
      EXPECT_TRUE(calls().empty());
      EXPECT_TRUE(mSwitch->requests().empty());
   }
}

TEST_F(QmsSmartPowerThreaded, TheLibraryIsLoadedOnceAndLooksBesideTheProgramByDefault) {
   Con::setVariable("$pref::SmartPower::Library", "");
   QMS_SmartPower* power = QMS_SmartPower::get();
   std::string exe = Platform::getExecutablePath();
   // With an empty setting the path is the program's folder plus the library name: the program
   // /a/b/game would look for /a/b/SmartPower.so.
   EXPECT_EQ(power->getLibraryPath(), exe.substr(0, exe.find_last_of('/')) + "/SmartPower.so");
   EXPECT_EQ(QMS_SmartPower::get(), power) << "one binding per run";
   // A changed setting counts from the next binding on.
   Con::setVariable("$pref::SmartPower::Library", TAMBERLOCK_SMARTPOWER_LIBRARY);
   // The old binding, which found no library, stays in use until destroy() makes room for a new
   // one.
   EXPECT_FALSE(QMS_SmartPower::get()->isBound());
   QMS_SmartPower::destroy();
   EXPECT_TRUE(QMS_SmartPower::get()->isBound());
   EXPECT_EQ(QMS_SmartPower::get()->getLibraryPath(), TAMBERLOCK_SMARTPOWER_LIBRARY);
}

TEST_F(QmsSmartPowerThreaded, AnUnreachableSwitchIsReportedAndTheNextOutletTried) {
   // Nobody listens on this test's address.
   writeFile(mLog, "");
   LogCapture cap;
   Con::evaluate(code("setSmartPowerOffAll", "").c_str());
   Strings expectedCalls;
   Lines expectedLines;
   for (int outlet = 1; outlet <= 8; ++outlet) {
      expectedCalls.push_back(callLine(outlet, 2, "error: cannot reach " + mAddress));
      // The failure comes back as the library's result text, so it is printed at the normal level
      // like any reply, and the loop goes on through all eight outlets.
      expectedLines.emplace_back(Con::Normal, "smart power -> error: cannot reach " + mAddress);
   }
   EXPECT_EQ(calls(), expectedCalls);
   EXPECT_EQ(linesOf(cap), expectedLines);
}
