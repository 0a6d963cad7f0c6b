#include "sdk/powerusb/hidBus.h"

#include <hidapi/hidapi.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

// hid_init and hid_exit are process-wide: one bus's hid_exit would pull the library from under
// another bus still open (a new bus is made before the old one goes). The library is initialised
// for the first user and shut down after the last.
class HidapiLibrary {
public:
   static bool acquire() {
      std::lock_guard<std::mutex> g(sMutex);
      if (sUsers == 0 && hid_init() != 0)
         return false;
      ++sUsers;
      return true;
   }
   static void release() {
      std::lock_guard<std::mutex> g(sMutex);
      if (sUsers > 0 && --sUsers == 0)
         hid_exit();
   }
   static int users() {
      std::lock_guard<std::mutex> g(sMutex);
      return sUsers;
   }

private:
   static inline std::mutex sMutex;
   static inline int sUsers = 0;
};

class HidapiBus final : public HidBus {
public:
   HidapiBus() { mInitialised = HidapiLibrary::acquire(); }
   ~HidapiBus() override {
      for (auto& [handle, dev] : mDevices)
         hid_close(dev.device);
      mDevices.clear();
      if (mInitialised)
         HidapiLibrary::release();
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

int hidapiUsers() { return HidapiLibrary::users(); }
