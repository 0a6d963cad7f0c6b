/*
 * Drives the power strip calls against a simulated bus and checks both what they return and what
 * reached the strips. The mode (simulation or hardware), the open strips and the current strip are
 * global state shared by all the calls, so the fixture closes the strips and goes back to hardware
 * after each test. A test chooses a bus, initialises, acts, and then reads outlet states, reports
 * or the call log from the simulation. The last two tests use the real bus and the hidapi user
 * count.
 */
#include "sdk/powerusb/hidBus.h"
#include "sdk/powerusb/powerUsb.h"
#include "sdk/powerusb/powerUsbSimulation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using PowerUsbSimulation::Fault;
using Calls = std::vector<std::string>;
using Report = std::vector<std::uint8_t>;

namespace {

// The 65-byte report the strip expects for one command.
Report commandReport(std::uint8_t command) {
   // Byte 0 is the HID report number, 0 for a device that does not number its reports; the command
   // follows in byte 1 and the rest stays 0xFF.
   Report r(65, 0xFF);
   r[0] = 0;
   r[1] = command;
   return r;
}

class PowerUsbTest : public ::testing::Test {
protected:
   // Closing is fine when nothing is open: it just returns -1.
   void TearDown() override {
      ClosePowerUSB();
      PowerUSB_UseHardware();
   }
   // A fresh simulation of `count` strips, initialised; the calls so far forgotten.
   int initWith(int count) {
      // Both logs are emptied after the init, so a test that compares them exactly sees only its
      // own calls.
      PowerUSB_UseSimulation(count);
      int model = 0;
      int found = InitPowerUSB(&model);
      PowerUsbSimulation::clearCalls();
      PowerUsbSimulation::clearReports();
      return found;
   }
};

} // namespace

TEST_F(PowerUsbTest, InitOpensAtMostFourStripsAndWritesTheModel) {
   // Six strips still give 4, and an empty bus gives -1 instead of 0. The model is written as 3 in
   // every row, even when nothing was found.
   struct Row {
      int strips;
      int expected;
   } rows[] = {{0, -1}, {1, 1}, {2, 2}, {4, 4}, {6, 4}};
   for (const Row& row : rows) {
      SCOPED_TRACE("strips " + std::to_string(row.strips));
      PowerUSB_UseSimulation(row.strips);
      int model = 0;
      EXPECT_EQ(InitPowerUSB(&model), row.expected);
      EXPECT_EQ(model, 3);
      EXPECT_EQ(CheckStatusPowereUSB(), row.expected > 0 ? 1 : -1);
      ClosePowerUSB();
   }
   PowerUSB_UseSimulation(1);
   EXPECT_EQ(InitPowerUSB(nullptr), 1) << "the model pointer may be left out";
}

TEST_F(PowerUsbTest, EveryCallRefusesBeforeInitAndAfterClose) {
   for (bool afterClose : {false, true}) {
      SCOPED_TRACE(afterClose ? "after close" : "before init");
      PowerUSB_UseSimulation(1);
      if (afterClose) {
         ASSERT_EQ(InitPowerUSB(nullptr), 1);
         EXPECT_EQ(ClosePowerUSB(), 0);
      }
      // 7 is no outlet state, so finding it unchanged shows that the refused read wrote to neither
      // variable.
      int s1 = 7, s2 = 7;
      EXPECT_EQ(CheckStatusPowereUSB(), -1);
      EXPECT_EQ(SetCurrentPowerUSB(0), -1);
      EXPECT_EQ(SetPortPowerUSB(1, 1), -1);
      EXPECT_EQ(ReadPortState(&s1, &s2), -1);
      EXPECT_EQ(ClosePowerUSB(), -1);
      EXPECT_EQ(s1, 7);
      EXPECT_EQ(PowerUsbSimulation::outletState(0, 1), 0) << "nothing reached the strip";
      EXPECT_TRUE(PowerUsbSimulation::reports(0).empty());
   }
}

TEST_F(PowerUsbTest, TheLastStripFoundIsCurrentAndSelectionClampsToTheLast) {
   ASSERT_EQ(initWith(3), 3);
   ASSERT_EQ(SetPortPowerUSB(1, 0), 1);
   EXPECT_EQ(PowerUsbSimulation::outletState(2, 1), 1);
   EXPECT_EQ(PowerUsbSimulation::outletState(0, 1), 0);

   // With strips 0 to 2 open, 3 and 9 both end at 2, while a negative index is refused with -1
   // instead of being clamped to 0.
   struct Row {
      int asked, used;
   } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {9, 2}, {-1, -1}};
   for (const Row& row : rows) {
      SCOPED_TRACE("index " + std::to_string(row.asked));
      EXPECT_EQ(SetCurrentPowerUSB(row.asked), row.used);
   }
   // The refused index left the current strip as it was (the last one chosen: 2).
   ASSERT_EQ(SetPortPowerUSB(0, 1), 1);
   EXPECT_EQ(PowerUsbSimulation::outletState(2, 2), 1);
   EXPECT_EQ(PowerUsbSimulation::outletState(0, 2), 0);
}

TEST_F(PowerUsbTest, SetPortWritesBothOutletCommandsAsReports) {
   // Any value but 0 means on, so 5 and -2 send the same two commands as 1 and 1. Both outlets are
   // written each time, whether or not they change.
   struct Row {
      int o1, o2;
      std::uint8_t c1, c2;
   } rows[] = {{1, 1, 'A', 'C'}, {0, 0, 'B', 'D'}, {1, 0, 'A', 'D'}, {0, 1, 'B', 'C'}, {5, -2, 'A', 'C'}};
   ASSERT_EQ(initWith(1), 1);
   for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.o1) + "," + std::to_string(row.o2));
      PowerUsbSimulation::clearReports();
      ASSERT_EQ(SetPortPowerUSB(row.o1, row.o2), 1);
      EXPECT_EQ(PowerUsbSimulation::reports(0), (std::vector<Report>{commandReport(row.c1), commandReport(row.c2)}));
      EXPECT_EQ(PowerUsbSimulation::outletState(0, 1), row.o1 ? 1 : 0);
      EXPECT_EQ(PowerUsbSimulation::outletState(0, 2), row.o2 ? 1 : 0);
   }
}

TEST_F(PowerUsbTest, ReadPortStateAsksForEachOutletInTurn) {
   ASSERT_EQ(initWith(1), 1);
   // The two low bits of `state` stand for the outlets: state 2 is outlet 1 off and outlet 2 on,
   // so the read must give 0 and 1.
   for (int state = 0; state < 4; ++state) {
      SCOPED_TRACE("state " + std::to_string(state));
      PowerUsbSimulation::setOutletState(0, 1, state & 1);
      PowerUsbSimulation::setOutletState(0, 2, state & 2);
      PowerUsbSimulation::clearReports();
      int s1 = -1, s2 = -1;
      ASSERT_EQ(ReadPortState(&s1, &s2), 1);
      EXPECT_EQ(s1, state & 1 ? 1 : 0);
      EXPECT_EQ(s2, state & 2 ? 1 : 0);
      EXPECT_EQ(PowerUsbSimulation::reports(0), (std::vector<Report>{commandReport(0xA1), commandReport(0xA2)}));
   }
}

// The answer to a set command's first write is still queued after SetPortPowerUSB: a read that
// took it would report outlet 1's state as outlet 1 *before* the second command.
TEST_F(PowerUsbTest, ReadAfterSetIsNotFooledByAnswersLeftOver) {
   ASSERT_EQ(initWith(1), 1);
   ASSERT_EQ(SetPortPowerUSB(0, 1), 1);
   int s1 = -1, s2 = -1;
   ASSERT_EQ(ReadPortState(&s1, &s2), 1);
   EXPECT_EQ(s1, 0);
   EXPECT_EQ(s2, 1);
}

TEST_F(PowerUsbTest, FaultsAreFailuresNeverSuccess) {
   // Only unplugging changes the status, to 0. With the other faults the strip still counts as
   // present, though setting and reading it fail.
   struct Row {
      const char* name;
      Fault fault;
      int status;   // CheckStatusPowereUSB with the one strip faulty
   } rows[] = {{"write fails", Fault::WriteFails, 1},
               {"read fails", Fault::ReadFails, 1},
               {"no answer", Fault::NoAnswer, 1},
               {"unplugged", Fault::Unplugged, 0}};
   for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      ASSERT_EQ(initWith(1), 1);
      // Switched on first, so that a set to 0 that got through despite the fault would be visible.
      PowerUsbSimulation::setOutletState(0, 1, true);
      PowerUsbSimulation::setFault(0, row.fault);
      int s1 = 7, s2 = 7;
      EXPECT_LT(SetPortPowerUSB(0, 0), 0);
      EXPECT_LT(ReadPortState(&s1, &s2), 0);
      EXPECT_EQ(s1, 7) << "a failed read writes no state";
      EXPECT_EQ(CheckStatusPowereUSB(), row.status);
      // With failing reads the commands may still have reached the strip, so its outlet is not
      // checked for that fault.
      if (row.fault != Fault::ReadFails) {
         EXPECT_EQ(PowerUsbSimulation::outletState(0, 1), 1) << "the strip did not switch";
      }
      // Cleared without another init: the strip opened before the fault has to work again as it
      // is.
      PowerUsbSimulation::setFault(0, Fault::None);
      EXPECT_EQ(SetPortPowerUSB(0, 0), 1) << "the strip works again once the fault is gone";
      ClosePowerUSB();
   }
}

TEST_F(PowerUsbTest, AnUnpluggedStripIsNotFoundAtInit) {
   PowerUSB_UseSimulation(3);
   // Set before the init, so strips 0 and 2 are the ones opened and the library's indices no
   // longer match the bus positions.
   PowerUsbSimulation::setFault(1, Fault::Unplugged);
   EXPECT_EQ(InitPowerUSB(nullptr), 2);
   ASSERT_EQ(SetCurrentPowerUSB(1), 1);
   ASSERT_EQ(SetPortPowerUSB(1, 1), 1);
   EXPECT_EQ(PowerUsbSimulation::outletState(2, 1), 1) << "index 1 is the second strip found: bus strip 2";
   EXPECT_EQ(PowerUsbSimulation::outletState(1, 1), 0);
}

TEST_F(PowerUsbTest, AStripThatLeftCannotBecomeCurrent) {
   ASSERT_EQ(initWith(2), 2);
   PowerUsbSimulation::setFault(0, Fault::Unplugged);
   // An index in range is refused too when its strip is gone. Strip 1, current since the init as
   // the last one found, stays so.
   EXPECT_EQ(SetCurrentPowerUSB(0), -1);
   ASSERT_EQ(SetPortPowerUSB(1, 1), 1) << "the strip current before is still current";
   EXPECT_EQ(PowerUsbSimulation::outletState(1, 1), 1);
   PowerUsbSimulation::setFault(0, Fault::None);
   EXPECT_EQ(SetCurrentPowerUSB(0), 0);
}

TEST_F(PowerUsbTest, SimulationRecordsTheCallsInOrder) {
   PowerUSB_UseSimulation(2);
   int s1 = 0, s2 = 0;
   InitPowerUSB(nullptr);
   CheckStatusPowereUSB();
   SetCurrentPowerUSB(0);
   SetPortPowerUSB(1, 0);
   ReadPortState(&s1, &s2);
   ClosePowerUSB();
   // Arguments are part of the entry where a call selects or sets something. Choosing the
   // simulation is not logged itself, so the list starts with the init.
   EXPECT_EQ(PowerUsbSimulation::calls(),
             (Calls{"InitPowerUSB", "CheckStatusPowereUSB", "SetCurrentPowerUSB(0)", "SetPortPowerUSB(1,0)",
                    "ReadPortState", "ClosePowerUSB"}));
}

TEST_F(PowerUsbTest, SwitchingModeClosesTheOpenStrips) {
   ASSERT_EQ(initWith(2), 2);
   EXPECT_EQ(PowerUSB_SimulatedCount(), 2);
   // Returns the number of strips really made, 8 for the 20 asked.
   EXPECT_EQ(PowerUSB_UseSimulation(20), 8) << "the simulated bus holds at most 8 strips";
   EXPECT_EQ(SetPortPowerUSB(1, 1), -1) << "the strips opened before are closed";
   PowerUSB_UseHardware();
   // -1 tells hardware mode apart from a simulation with 0 strips. The simulation's controls do
   // nothing there: setFault returns false and the call log is empty.
   EXPECT_EQ(PowerUSB_SimulatedCount(), -1);
   EXPECT_EQ(PowerUsbSimulation::stripCount(), -1);
   EXPECT_FALSE(PowerUsbSimulation::setFault(0, Fault::None));
   EXPECT_TRUE(PowerUsbSimulation::calls().empty());
}

// The real bus: this machine has no strip attached, so nothing opens and nothing is switched.
TEST_F(PowerUsbTest, RealBusWithoutStripsInitialisesToNothing) {
   PowerUSB_UseHardware();
   int model = 0;
   int found = InitPowerUSB(&model);
   // A strip that is found may be powering something, so the test stops before its first set call.
   if (found > 0)
      GTEST_SKIP() << "a real strip is attached; not switching it from a test";
   EXPECT_LT(found, 0);
   EXPECT_EQ(model, 3);
   EXPECT_EQ(SetPortPowerUSB(1, 1), -1);
}

// A new bus is made before the old one goes (InitPowerUSB after ClosePowerUSB, a mode switch):
// the old bus going must not shut hidapi down under the new one.
TEST(HidapiBus, TheLibraryStaysUpWhileAnyBusIsOpen) {
   // The count may not start at 0, since other tests can leave a bus open, so the checks are
   // relative to this value.
   const int before = hidapiUsers();
   auto older = makeHidapiBus();
   auto newer = makeHidapiBus();
   EXPECT_EQ(hidapiUsers(), before + 2);
   // The older bus goes first, as in a mode switch. The count drops by one only, which keeps
   // hidapi running for `newer`.
   older.reset();
   EXPECT_EQ(hidapiUsers(), before + 1);
   newer->enumerate(0x04D8, 0x003F);   // still usable
   newer.reset();
   EXPECT_EQ(hidapiUsers(), before);
}
