#include "sdk/powerusb/hidBus.h"

#include <hidapi/hidapi.h>

#include <chrono>
#include <map>
#include <thread>

namespace {

class HidapiBus final : public HidBus {
public:
   HidapiBus() { mInitialised = hid_init() == 0; }
   ~HidapiBus() override {
      for (auto& [handle, dev] : mDevices)
         hid_close(dev.device);
      mDevices.clear();
      if (mInitialised)
         hid_exit();
   }
   HidapiBus(const HidapiBus&) = delete;
   HidapiBus& operator=(const HidapiBus&) = delete;

   std::vector<std::string> enumerate(std::uint16_t vendor, std::uint16_t product) override {
      std::vector<std::string> paths;
      if (!mInitialised)
         return paths;
      hid_device_info* list = hid_enumerate(vendor, product);
      for (hid_device_info* d = list; d; d = d->next)
         if (d->path)
            paths.emplace_back(d->path);
      hid_free_enumeration(list);
      return paths;
   }

   int open(const std::string& path) override {
      if (!mInitialised)
         return -1;
      hid_device* dev = hid_open_path(path.c_str());
      if (!dev)
         return -1;
      int handle = mNextHandle++;
      mDevices[handle] = {dev, path};
      return handle;
   }

   void close(int handle) override {
      auto it = mDevices.find(handle);
      if (it == mDevices.end())
         return;
      hid_close(it->second.device);
      mDevices.erase(it);
   }

   bool isAttached(int handle) override {
      auto it = mDevices.find(handle);
      if (it == mDevices.end())
         return false;
      // hidraw keeps a handle of a removed device open; only the device list tells.
      hid_device_info* list = hid_enumerate(0, 0);
      bool found = false;
      for (hid_device_info* d = list; d && !found; d = d->next)
         found = d->path && it->second.path == d->path;
      hid_free_enumeration(list);
      return found;
   }

   int write(int handle, const std::uint8_t* data, std::size_t size) override {
      auto it = mDevices.find(handle);
      return it == mDevices.end() ? -1 : hid_write(it->second.device, data, size);
   }

   int read(int handle, std::uint8_t* data, std::size_t size, int timeoutMs) override {
      auto it = mDevices.find(handle);
      return it == mDevices.end() ? -1 : hid_read_timeout(it->second.device, data, size, timeoutMs);
   }

   void pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
   struct Device {
      hid_device* device;
      std::string path;
   };
   bool mInitialised = false;
   int mNextHandle = 0;
   std::map<int, Device> mDevices;
};

} // namespace

std::unique_ptr<HidBus> makeHidapiBus() { return std::make_unique<HidapiBus>(); }
