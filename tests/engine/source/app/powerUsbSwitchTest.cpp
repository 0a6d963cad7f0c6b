#include "app/powerUsbSwitch.h"

#include "console/consoleNamespace.h"
#include "sdk/powerusb/powerUsb.h"
#include "sdk/powerusb/powerUsbSimulation.h"
#include "support/engineTestSupport.h"

#include <string>
#include <utility>
#include <vector>

using PowerUsbSimulation::Fault;

namespace {

using Calls = std::vector<std::string>;
using Line = std::pair<Con::ConsoleLogLevel, std::string>;
using Lines = std::vector<Line>;
// Outlet states of every strip in order: strip 0 outlet 1, strip 0 outlet 2, strip 1 outlet 1, ...
using States = std::vector<int>;

const Con::ConsoleLogLevel Warn = Con::Warning;

Lines linesOf(const LogCapture& cap) {
   Lines out;
   for (const Con::LogEntry& e : cap.entries())
      out.emplace_back(e.level, e.text);
   return out;
}

States statesOf(int strips) {
   States s;
   for (int i = 0; i < strips; ++i)
      for (int o = 1; o <= 2; ++o)
         s.push_back(PowerUsbSimulation::outletState(i, o));
   return s;
}

void setStates(const States& s) {
   for (size_t i = 0; i < s.size(); ++i)
      PowerUsbSimulation::setOutletState(static_cast<int>(i / 2), static_cast<int>(i % 2) + 1, s[i]);
}

// The console with simulated strips; whatever a test initialised is released after it.
class PowerUsbSwitchTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      ASSERT_FALSE(PowerUsbSwitch::isReady()) << "a test before this one left the strips open";
   }
   void TearDown() override {
      for (int i = 0; i < 8; ++i)
         PowerUsbSimulation::setFault(i, Fault::None);
      if (PowerUsbSwitch::isReady())
         Con::evaluate("releasePowerUsb();");
      PowerUSB_UseHardware();
      EngineTest::TearDown();
   }
   // `strips` simulated strips; when `warm`, the console has initialised them already (the
   // first call's own sequence is then out of the way). The calls so far are forgotten.
   void prepare(int strips, bool warm, const States& before = {}) {
      PowerUSB_UseSimulation(strips);
      if (warm) {
         Con::evaluate("switchPowerUsb(false, 0, 0);");
         ASSERT_TRUE(PowerUsbSwitch::isReady());
      }
      setStates(before);
      PowerUsbSimulation::clearCalls();
   }
};

struct SwitchRow {
   const char* name;
   int strips;
   bool warm;
   States before;
   const char* faults;   // one letter per strip: '-' none, 'W' write fails, 'R' read fails, 'N' no answer, 'U' unplugged
   const char* code;
   Calls calls;
   Lines lines;
   States after;
};

Fault faultOf(char c) {
   switch (c) {
   case 'W': return Fault::WriteFails;
   case 'R': return Fault::ReadFails;
   case 'N': return Fault::NoAnswer;
   case 'U': return Fault::Unplugged;
   default: return Fault::None;
   }
}

const Line PortRange{Warn, "Power USB Error: Port number out of range."};
const Line DeviceRange{Warn, "Power USB Error: Power USB connection out of range."};
const Line CantSet{Warn, "Power USB Error: Can't set new state."};
const Line CantRead{Warn, "Power USB Error: Can't read port states."};
const Line Disconnected{Warn, "Power USB Error: Current USB is disconnected or not working."};
const Line NumbersNeeded{Warn, "Power USB Error: Port and Power USB numbers are needed. Usage: "
                               "switchPowerUsb(on/off[true,false], portnum[0,1,2], powerusbnum[0,1-4])"};
const Calls InitOne{"InitPowerUSB", "CheckStatusPowereUSB", "SetPortPowerUSB(0,0)"};
const Calls InitMany{"InitPowerUSB", "CheckStatusPowereUSB", "SetCurrentPowerUSB(0)", "SetPortPowerUSB(0,0)"};

Calls concat(Calls a, const Calls& b) {
   a.insert(a.end(), b.begin(), b.end());
   return a;
}

} // namespace

TEST_F(PowerUsbSwitchTest, SwitchPowerUsbTable) {
   const SwitchRow rows[] = {
      // One strip.
      {"port 1 on keeps outlet 2 as read", 1, true, {0, 1}, "-", "switchPowerUsb(true, 1, 0);",
       {"ReadPortState", "SetPortPowerUSB(1,1)"}, {}, {1, 1}},
      {"port 2 on keeps outlet 1 as read", 1, true, {1, 0}, "-", "switchPowerUsb(true, 2, 1);",
       {"ReadPortState", "SetPortPowerUSB(1,1)"}, {}, {1, 1}},
      {"port 2 off", 1, true, {1, 1}, "-", "switchPowerUsb(false, 2, 1);",
       {"ReadPortState", "SetPortPowerUSB(1,0)"}, {}, {1, 0}},
      {"port 0 off reads nothing", 1, true, {1, 1}, "-", "switchPowerUsb(\"false\", 0, 1);",
       {"SetPortPowerUSB(0,0)"}, {}, {0, 0}},
      {"port 0 on", 1, true, {0, 0}, "-", "switchPowerUsb(\"TRUE\", 0, 1);", {"SetPortPowerUSB(1,1)"}, {}, {1, 1}},
      {"a non-zero number is on", 1, true, {0, 0}, "-", "switchPowerUsb(2, 0, 1);", {"SetPortPowerUSB(1,1)"}, {},
       {1, 1}},
      {"other words are off", 1, true, {1, 1}, "-", "switchPowerUsb(\"yes\", 0, 1);", {"SetPortPowerUSB(0,0)"}, {},
       {0, 0}},
      {"numbers as text with blanks", 1, true, {0, 0}, "-", "switchPowerUsb(1, \" 1 \", \"+1\");",
       {"ReadPortState", "SetPortPowerUSB(1,0)"}, {}, {1, 0}},
      {"first call switches the strip off first", 1, false, {1, 1}, "-", "switchPowerUsb(true, 1, 0);",
       concat(InitOne, {"ReadPortState", "SetPortPowerUSB(1,0)"}), {}, {1, 0}},
      {"port 5 switches nothing", 1, true, {1, 0}, "-", "switchPowerUsb(true, 5, 1);", {}, {PortRange}, {1, 0}},
      {"port -1 switches nothing", 1, true, {1, 0}, "-", "switchPowerUsb(true, -1, 1);", {}, {PortRange}, {1, 0}},
      {"a bad port never initialises", 1, false, {1, 1}, "-", "switchPowerUsb(true, 3, 1);", {}, {PortRange}, {1, 1}},
      {"strip 4 of one", 1, true, {0, 0}, "-", "switchPowerUsb(1, 2, 4);", {}, {DeviceRange}, {0, 0}},
      {"strip 5 never initialises", 1, false, {1, 1}, "-", "switchPowerUsb(1, 2, 5);", {}, {DeviceRange}, {1, 1}},
      {"strip -1", 1, true, {0, 0}, "-", "switchPowerUsb(1, 2, -1);", {}, {DeviceRange}, {0, 0}},
      {"a word for a port", 1, true, {0, 0}, "-", "switchPowerUsb(true, \"one\", 1);", {},
       {{Warn, "Power USB Error: \"one\" is not a port number."}}, {0, 0}},
      {"an empty port", 1, true, {0, 0}, "-", "switchPowerUsb(true, \"\", 1);", {},
       {{Warn, "Power USB Error: \"\" is not a port number."}}, {0, 0}},
      {"a fraction for a strip", 1, true, {0, 0}, "-", "switchPowerUsb(true, 1, \"1.5\");", {},
       {{Warn, "Power USB Error: \"1.5\" is not a Power USB number."}}, {0, 0}},
      {"an empty strip number is not \"every strip\"", 1, true, {0, 0}, "-", "switchPowerUsb(true, 1, \"\");", {},
       {{Warn, "Power USB Error: \"\" is not a Power USB number."}}, {0, 0}},
      {"only on/off", 1, false, {1, 1}, "-", "switchPowerUsb(true);", {}, {NumbersNeeded}, {1, 1}},
      {"no strip number", 1, true, {0, 0}, "-", "switchPowerUsb(true, 1);", {}, {NumbersNeeded}, {0, 0}},
      // Several strips: numbered from 1, 0 is every strip.
      {"strip 1 of two", 2, true, {0, 1, 0, 1}, "--", "switchPowerUsb(true, 1, 1);",
       {"SetCurrentPowerUSB(0)", "ReadPortState", "SetPortPowerUSB(1,1)"}, {}, {1, 1, 0, 1}},
      {"strip 2 of two", 2, true, {0, 0, 1, 0}, "--", "switchPowerUsb(true, 2, 2);",
       {"SetCurrentPowerUSB(1)", "ReadPortState", "SetPortPowerUSB(1,1)"}, {}, {0, 0, 1, 1}},
      {"every strip", 2, true, {0, 0, 0, 0}, "--", "switchPowerUsb(true, 0, 0);",
       {"SetCurrentPowerUSB(0)", "SetPortPowerUSB(1,1)", "SetCurrentPowerUSB(1)", "SetPortPowerUSB(1,1)"}, {},
       {1, 1, 1, 1}},
      {"outlet 1 of every strip", 3, true, {0, 1, 0, 0, 0, 1}, "---", "switchPowerUsb(true, 1, 0);",
       {"SetCurrentPowerUSB(0)", "ReadPortState", "SetPortPowerUSB(1,1)", "SetCurrentPowerUSB(1)", "ReadPortState",
        "SetPortPowerUSB(1,0)", "SetCurrentPowerUSB(2)", "ReadPortState", "SetPortPowerUSB(1,1)"},
       {}, {1, 1, 1, 0, 1, 1}},
      {"strip 3 of two is not the last one", 2, true, {0, 0, 0, 0}, "--", "switchPowerUsb(true, 1, 3);", {},
       {DeviceRange}, {0, 0, 0, 0}},
      {"first call with two strips", 2, false, {1, 1, 1, 1}, "--", "switchPowerUsb(true, 2, 2);",
       concat(InitMany, {"SetCurrentPowerUSB(1)", "ReadPortState", "SetPortPowerUSB(1,1)"}), {}, {0, 0, 1, 1}},
      {"five strips: four are opened", 5, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "-----", "switchPowerUsb(true, 0, 4);",
       {"SetCurrentPowerUSB(3)", "SetPortPowerUSB(1,1)"}, {}, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
      // Faults are reported, and nothing else is switched.
      {"a failed write", 1, true, {0, 0}, "W", "switchPowerUsb(true, 0, 1);", {"SetPortPowerUSB(1,1)"}, {CantSet},
       {0, 0}},
      {"a strip that ignores its commands", 1, true, {0, 0}, "N", "switchPowerUsb(true, 0, 1);",
       {"SetPortPowerUSB(1,1)"}, {CantSet}, {0, 0}},
      {"a failed read switches nothing", 1, true, {0, 1}, "R", "switchPowerUsb(true, 1, 1);", {"ReadPortState"},
       {CantRead}, {0, 1}},
      {"an unplugged strip among two", 2, true, {0, 0, 0, 0}, "-U", "switchPowerUsb(true, 0, 0);",
       {"SetCurrentPowerUSB(0)", "SetPortPowerUSB(1,1)", "SetCurrentPowerUSB(1)"}, {Disconnected}, {1, 1, 0, 0}},
      {"the only strip unplugged", 1, true, {0, 0}, "U", "switchPowerUsb(true, 2, 1);", {"ReadPortState"},
       {CantRead}, {0, 0}},
      {"a strip unplugged at the first call", 2, false, {1, 1, 1, 1}, "U-", "switchPowerUsb(true, 0, 2);",
       {"InitPowerUSB", "CheckStatusPowereUSB", "SetPortPowerUSB(0,0)"}, {DeviceRange}, {1, 1, 0, 0}},
   };
   for (const SwitchRow& row : rows) {
      SCOPED_TRACE(row.name);
      prepare(row.strips, row.warm, row.before);
      for (int i = 0; row.faults[i]; ++i)
         PowerUsbSimulation::setFault(i, faultOf(row.faults[i]));
      LogCapture cap;
      Con::evaluate(row.code, false, "test.cs");
      EXPECT_EQ(PowerUsbSimulation::calls(), row.calls);
      EXPECT_EQ(linesOf(cap), row.lines);
      for (int i = 0; row.faults[i]; ++i)
         PowerUsbSimulation::setFault(i, Fault::None);
      EXPECT_EQ(statesOf(row.strips), row.after);
      TearDown();
      SetUp();
   }
}

TEST_F(PowerUsbSwitchTest, FunctionsAreRegisteredWithTheirCountsAndUsage) {
   struct Row {
      const char* name;
      S32 min, max;
      const char* usage;
   } rows[] = {
      {"switchPowerUsb", 2, 4, "args: on/off[true,false], portnum[0,1,2], powerusbnum[0,1-4]"},
      {"releasePowerUsb", 1, 1, "should be called upon mission end or app exit."},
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

TEST_F(PowerUsbSwitchTest, WrongArgumentCountsCallNothing) {
   const char* calls[] = {"switchPowerUsb();", "switchPowerUsb(true, 1, 1, 1);", "releasePowerUsb(1);"};
   for (const char* code : calls) {
      SCOPED_TRACE(code);
      prepare(1, false, {1, 1});
      LogCapture cap;
      Con::evaluate(code, false, "test.cs");
      EXPECT_TRUE(PowerUsbSimulation::calls().empty());
      EXPECT_TRUE(cap.contains("wrong number of arguments")) << cap.text();
      EXPECT_EQ(cap.count(Con::Warning), cap.entries().size());
      EXPECT_EQ(statesOf(1), (States{1, 1}));
   }
}

TEST_F(PowerUsbSwitchTest, NoStripMeansEveryCallTriesAgain) {
   prepare(0, false);
   for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      PowerUsbSimulation::clearCalls();
      LogCapture cap;
      Con::evaluate("switchPowerUsb(true, 0, 0);");
      EXPECT_EQ(PowerUsbSimulation::calls(), Calls{"InitPowerUSB"});
      EXPECT_EQ(linesOf(cap), (Lines{{Warn, "Power USB Error: API not initialized."}}));
      EXPECT_FALSE(PowerUsbSwitch::isReady());
   }
   LogCapture cap;
   Con::evaluate("releasePowerUsb();");
   EXPECT_EQ(linesOf(cap), (Lines{{Warn, "Power USB Error: Releasing without initializing."}}));
   EXPECT_EQ(PowerUsbSimulation::calls(), (Calls{"InitPowerUSB"}));
}

TEST_F(PowerUsbSwitchTest, ReleaseSwitchesTheFirstStripOffAndCloses) {
   struct Row {
      const char* name;
      int strips;
      char fault;
      Calls calls;
      Lines lines;
      States after;
   } rows[] = {
      {"one strip", 1, '-', {"SetPortPowerUSB(0,0)", "ClosePowerUSB"}, {}, {0, 0}},
      {"two strips", 2, '-', {"SetCurrentPowerUSB(0)", "SetPortPowerUSB(0,0)", "ClosePowerUSB"}, {}, {0, 0, 1, 1}},
      {"a failed write still closes", 1, 'W', {"SetPortPowerUSB(0,0)", "ClosePowerUSB"}, {CantSet}, {1, 1}},
      {"the first of two strips gone", 2, 'U', {"SetCurrentPowerUSB(0)", "ClosePowerUSB"}, {Disconnected},
       {1, 1, 1, 1}},
   };
   for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      prepare(row.strips, true, States(row.strips * 2, 1));
      PowerUsbSimulation::setFault(0, faultOf(row.fault));
      LogCapture cap;
      Con::evaluate("releasePowerUsb();");
      EXPECT_EQ(PowerUsbSimulation::calls(), row.calls);
      EXPECT_EQ(linesOf(cap), row.lines);
      EXPECT_FALSE(PowerUsbSwitch::isReady());
      PowerUsbSimulation::setFault(0, Fault::None);
      EXPECT_EQ(statesOf(row.strips), row.after);

      LogCapture again;
      Con::evaluate("releasePowerUsb();");
      EXPECT_EQ(linesOf(again), (Lines{{Warn, "Power USB Error: Releasing without initializing."}}));
      TearDown();
      SetUp();
   }
}

TEST_F(PowerUsbSwitchTest, SwitchingAfterReleaseInitialisesAgain) {
   prepare(1, true);
   Con::evaluate("releasePowerUsb();");
   PowerUsbSimulation::clearCalls();
   Con::evaluate("switchPowerUsb(true, 0, 1);");
   EXPECT_EQ(PowerUsbSimulation::calls(), concat(InitOne, {"SetPortPowerUSB(1,1)"}));
   EXPECT_EQ(statesOf(1), (States{1, 1}));
}

TEST_F(PowerUsbSwitchTest, SimulationSettingChoosesTheStrips) {
   PowerUSB_UseHardware();
   Con::setVariable("$pref::PowerUSB::SimulatedStrips", "2");
   Con::evaluate("switchPowerUsb(true, 1, 2);");
   EXPECT_TRUE(PowerUsbSwitch::isReady());
   EXPECT_EQ(PowerUsbSwitch::getCount(), 2);
   EXPECT_EQ(PowerUSB_SimulatedCount(), 2);
   EXPECT_EQ(statesOf(2), (States{0, 0, 1, 0}));

   // Released and initialised again with the same count: the same strips, outlets as they were.
   PowerUsbSimulation::setOutletState(1, 2, true);
   Con::evaluate("releasePowerUsb(); switchPowerUsb(true, 2, 1);");
   EXPECT_EQ(statesOf(2), (States{0, 1, 1, 1}));
}

TEST_F(PowerUsbSwitchTest, BadSimulationSettingReachesNoStrips) {
   const char* settings[] = {"two", "9", "-1", "1x"};
   for (const char* setting : settings) {
      SCOPED_TRACE(setting);
      PowerUSB_UseHardware();
      Con::setVariable("$pref::PowerUSB::SimulatedStrips", setting);
      LogCapture cap;
      Con::evaluate("switchPowerUsb(true, 0, 0);");
      EXPECT_EQ(linesOf(cap), (Lines{{Warn, "Power USB Error: $pref::PowerUSB::SimulatedStrips must be empty or a "
                                            "strip count from 0 to 8."}}));
      EXPECT_FALSE(PowerUsbSwitch::isReady());
      EXPECT_EQ(PowerUSB_SimulatedCount(), -1);
   }
}

TEST_F(PowerUsbSwitchTest, InternalOperationRefusesStripsItDoesNotHave) {
   prepare(2, true, {0, 0, 0, 0});
   LogCapture cap;
   EXPECT_FALSE(setPowerUsbPort(true, 0, 2, true));
   EXPECT_FALSE(setPowerUsbPort(true, 0, -1, true));
   EXPECT_FALSE(setPowerUsbPort(true, 3, 0, true));
   EXPECT_TRUE(setPowerUsbPort(true, 2, 1, false)) << "without reading first, outlet 1 goes off";
   EXPECT_EQ(linesOf(cap), (Lines{DeviceRange, DeviceRange, PortRange}));
   EXPECT_EQ(PowerUsbSimulation::calls(), (Calls{"SetCurrentPowerUSB(1)", "SetPortPowerUSB(0,1)"}));
   EXPECT_EQ(statesOf(2), (States{0, 0, 0, 1}));
}

// The demo's power script as its buttons use it: simulated strips unless real ones are asked for.
TEST_F(PowerUsbSwitchTest, DemoScriptSwitchesASimulatedStrip) {
   PowerUSB_UseHardware();
   LogCapture cap;
   ASSERT_TRUE(Con::executeFile(TAMBERLOCK_DEMO_DIR "/scripts/power.cs")) << cap.text();
   EXPECT_EQ(PowerUSB_SimulatedCount(), 1) << "the demo never reaches real strips by default";
   EXPECT_EQ(cap.count(Con::Warning), 0u) << cap.text();
   EXPECT_TRUE(cap.contains("DemoPower: switching outlet 2 of strip 1 on")) << cap.text();

   PowerUsbSimulation::clearCalls();
   Con::evaluate("DemoPower::toggle(2); DemoPower::toggle(7);");
   EXPECT_EQ(statesOf(1), (States{0, 1}));
   EXPECT_EQ(PowerUsbSimulation::calls(), (Calls{"ReadPortState", "SetPortPowerUSB(0,1)"}));
   EXPECT_TRUE(cap.contains("DemoPower: there is no outlet \"7\" (1 or 2)")) << cap.text();

   PowerUsbSimulation::clearCalls();
   Con::executef("onExit");
   EXPECT_FALSE(PowerUsbSwitch::isReady()) << "the strips are released at exit";
   EXPECT_EQ(PowerUsbSimulation::calls(), (Calls{"SetPortPowerUSB(0,0)", "ClosePowerUSB"}));
}
