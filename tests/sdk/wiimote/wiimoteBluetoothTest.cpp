// Real remotes over Bluetooth, on a machine without an adapter: the connect says so at once
// instead of scanning, and the remote stays unconnected and harmless.
#include "sdk/wiimote/wiimote.h"
#include "sdk/wiimote/wiimoteSimulation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

bool hasBluetoothAdapter() {
   std::error_code ec;
   std::filesystem::directory_iterator it("/sys/class/bluetooth", ec);
   return !ec && it != std::filesystem::directory_iterator();
}

} // namespace

TEST(WiimoteBluetooth, ConnectWithoutAnAdapterFailsAndSaysWhy) {
   if (hasBluetoothAdapter())
      GTEST_SKIP() << "this machine has a Bluetooth adapter";
   wiimote remote;
   EXPECT_FALSE(remote.isSimulated());
   for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_FALSE(remote.connect());
      EXPECT_FALSE(remote.isConnected());
      EXPECT_TRUE(remote.lastError() == "no Bluetooth adapter" ||
                  remote.lastError() == "built without Bluetooth support (libcwiid)")
         << remote.lastError();
   }
   EXPECT_FALSE(remote.setLEDs(1));
   EXPECT_EQ(remote.refreshState(), uint32_t(WiimoteChange::NoChange));
}

TEST(WiimoteBluetooth, ChoosingTheSimulationAndBack) {
   wiimote remote;
   remote.useSimulation(WiimoteRecording{});
   EXPECT_TRUE(remote.isSimulated());
   remote.useBluetooth();
   EXPECT_FALSE(remote.isSimulated());
}
