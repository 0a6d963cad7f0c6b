// Which device draws: made on first use, kept until the program exits, chosen by preference.
#include "console/console.h"
#include "gfx/gfxDevice.h"
#include "gfx/gl/gfxGLDevice.h"
#include "gfx/soft/gfxSoftwareDevice.h"

#include <strings.h>

bool GFXDevice::sChoiceAllowed = false;

namespace {

struct Devices {
   std::unique_ptr<GFXDevice> software;
   std::unique_ptr<GFXDevice> gl;
   bool glFailed = false;   // tried once and could not start: not tried again
   GFXDevice* active = nullptr;
   // The GL device goes first: its textures and buffers are released while the software device
   // (which the others' resources never reference) still stands.
   ~Devices() {
      active = nullptr;
      gl.reset();
      software.reset();
   }
};

Devices& devices() {
   static Devices d;
   return d;
}

} // namespace

GFXDevice* GFXDevice::getDevice(Kind kind) {
   Devices& d = devices();
   if (kind == Kind::Software) {
      if (!d.software)
         d.software = std::make_unique<GFXSoftwareDevice>();
      return d.software.get();
   }
   if (!d.gl && !d.glFailed) {
      d.gl = GFXGLDevice::create(Con::getVariable("$pref::Video::eglLibrary"));
      d.glFailed = !d.gl;
   }
   return d.gl.get();
}

GFXDevice* GFXDevice::get() {
   Devices& d = devices();
   if (!d.active)
      d.active = getDevice(Kind::Software);
   return d.active;
}

bool GFXDevice::setActiveDevice(Kind kind) {
   GFXDevice* dev = getDevice(kind);
   if (!dev)
      return false;
   GFXDevice* cur = devices().active;
   if (cur && cur != dev && cur->isInFrame()) {
      Con::errorf("GFXDevice: cannot change the device while a frame is being drawn.");
      return false;
   }
   devices().active = dev;
   return true;
}

void GFXDevice::chooseDevice() {
   if (!sChoiceAllowed)
      return;
   const char* pref = Con::getVariable("$pref::Video::gfxDevice");
   bool wantSoftware = strcasecmp(pref, "software") == 0;
   bool wantGL = strcasecmp(pref, "OpenGL") == 0;
   if (*pref && !wantSoftware && !wantGL)
      Con::warnf("GFXDevice: unknown $pref::Video::gfxDevice \"%s\" (software, OpenGL or empty); using the best available.",
                 pref);
   if (!wantSoftware) {
      if (setActiveDevice(Kind::OpenGL)) {
         Con::printf("GFXDevice: drawing with OpenGL (%s).", get()->getRendererName());
         return;
      }
      Con::warnf("GFXDevice: OpenGL is not available, drawing with the software device.");
   }
   setActiveDevice(Kind::Software);
   Con::printf("GFXDevice: drawing with the software device.");
}

ConsoleFunction(getGFXDeviceName, const char*, 1, 1, "getGFXDeviceName() - the device that draws: \"software\" or \"OpenGL\".") {
   (void)argc;
   (void)argv;
   return GFX->getName();
}
