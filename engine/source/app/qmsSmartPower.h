// The networked power switches as scripts reach them: QMS_SmartPower binds the switch library
// (loaded at run time) and its entry, and the console functions setSmartPower, setSmartPowerOnAll
// and setSmartPowerOffAll send commands through it. Main thread only.
//
// $pref::SmartPower::Library names the library file; empty means "SmartPower.so" in the program's
// folder. $pref::SmartPower::Credential is the switch login, default "tulip"; it is never printed.
#pragma once

#include "platform/platformLibrary.h"
#include "sim/simObject.h"

#include <memory>
#include <string>

class QMS_SmartPower : public SimObject {
   typedef SimObject Parent;

public:
   // Loads the library named by the setting and binds its entry (a failure is reported once,
   // here, at error level; the object then sends nothing).
   QMS_SmartPower();
   ~QMS_SmartPower() override;

   // The one binding, made on first use; never registered with the sim.
   static QMS_SmartPower* get();
   // Frees the binding; the next get() loads the library again (after a setting changed).
   static void destroy();

   bool isBound() const { return mControl != nullptr; }
   const std::string& getLibraryPath() const { return mLibraryPath; }

   // One command (1 on, 2 off, 3 status) to `outlet` (1..8) of the switch at `address`; the
   // library's text lands in `result` (ResultSize bytes, always terminated). False, with an
   // error line naming `caller`, when no library is bound: then nothing is sent.
   bool control(const char* caller, const char* address, S32 outlet, S32 command, char* result);

   static constexpr U32 ResultSize = 80;

   DECLARE_CONOBJECT(QMS_SmartPower);

private:
   typedef int (*ControlFn)(const char*, int, int, const char*, int, int, int, char*);

   DLibrary mLibrary;
   ControlFn mControl = nullptr;
   std::string mLibraryPath;
   std::string mLoadError;    // why nothing is bound, for the per-call error line

   static std::unique_ptr<QMS_SmartPower> smInstance;
};
