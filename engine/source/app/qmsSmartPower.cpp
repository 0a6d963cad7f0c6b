#include "app/qmsSmartPower.h"

#include "console/console.h"
#include "platform/platform.h"
#include "sdk/netswitch/smartPowerCtrl.h"

#include <cctype>
#include <climits>
#include <cstring>

IMPLEMENT_ABSTRACT_CONOBJECT(QMS_SmartPower);

std::unique_ptr<QMS_SmartPower> QMS_SmartPower::smInstance;

namespace {

const char* const DefaultLibraryName = "SmartPower.so";
const char* const DefaultCredential = "tulip";
// What every command tells the library besides outlet and command: the switch's control port,
// the exchange's time-out (tenths of a second) and the unit on that address.
constexpr int SwitchPort = 12345;
constexpr int SwitchTimeoutTenths = 20;
constexpr int SwitchUnit = 1;
constexpr S32 OutletCount = 8;
const char* const Mask = "*****";
static_assert(QMS_SmartPower::ResultSize == SmartPowerResultSize, "the buffer is the size the library fills");


std::string credential() {
   const char* c = Con::getVariable("$pref::SmartPower::Credential");
   return (c && *c) ? std::string(c) : std::string(DefaultCredential);
}

std::string libraryPath() {
   const char* p = Con::getVariable("$pref::SmartPower::Library");
   if (p && *p)
      return p;
   std::string exe = Platform::getExecutablePath();
   size_t slash = exe.find_last_of('/');
   return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/" + DefaultLibraryName;
}

// The library's text as the console shows it: whatever a switch answered, the login never shows.
std::string masked(const char* text, const std::string& secret) {
   std::string out = text;
   if (secret.empty())
      return out;
   for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + std::strlen(Mask)))
      out.replace(at, secret.size(), Mask);
   return out;
}

void printResult(const char* result) { Con::printf("smart power -> %s", masked(result, credential()).c_str()); }

void switchAll(const char* caller, const char* address, S32 command) {
   QMS_SmartPower* power = QMS_SmartPower::get();
   char result[QMS_SmartPower::ResultSize];
   for (S32 outlet = 1; outlet <= OutletCount; ++outlet) {
      // Cleared for every outlet: a call that writes nothing must not show the previous outlet's text.
      std::memset(result, 0, sizeof(result));
      if (!power->control(caller, address, outlet, command, result))
         return;   // no library: one error line, not eight
      printResult(result);
   }
}

} // namespace

QMS_SmartPower::QMS_SmartPower() {
   mLibraryPath = libraryPath();
   if (!mLibrary.open(mLibraryPath.c_str())) {
      mLoadError = std::string("cannot load \"") + mLibraryPath + "\": " + mLibrary.getError();
      Con::errorf("QMS_SmartPower: %s", mLoadError.c_str());
      return;
   }
   // Bound as the library declares its entry: the member's type must be the same.
   mControl = mLibrary.bind<SmartPowerCtrlFn>(SmartPowerCtrlEntry);
   if (!mControl) {
      mLoadError = std::string("\"") + mLibraryPath + "\" has no entry \"" + SmartPowerCtrlEntry + "\"";
      Con::errorf("QMS_SmartPower: %s", mLoadError.c_str());
      mLibrary.close();
   }
}

QMS_SmartPower::~QMS_SmartPower() {
   mControl = nullptr;
   mLibrary.close();
}

QMS_SmartPower* QMS_SmartPower::get() {
   if (!smInstance)
      smInstance = std::make_unique<QMS_SmartPower>();
   return smInstance.get();
}

void QMS_SmartPower::destroy() { smInstance.reset(); }

bool QMS_SmartPower::control(const char* caller, const char* address, S32 outlet, S32 command, char* result) {
   if (!mControl) {
      Con::errorf("%s - no networked power switch library (%s); nothing was sent.", caller, mLoadError.c_str());
      return false;
   }
   std::string login = credential();
   mControl(address, SwitchPort, SwitchTimeoutTenths, login.c_str(), SwitchUnit, outlet, command, result);
   // Whatever the library did with the buffer, the text ends inside it.
   result[ResultSize - 1] = '\0';
   return true;
}

ConsoleFunction(setSmartPower, void, 4, 4, "setSmartPower(char* ip, int port, int onOff") {
   S32 outlet = 0, command = 0;
   if (!ConsoleValue::parseWholeNumber(argv[2], outlet) || !ConsoleValue::parseWholeNumber(argv[3], command) || outlet < 1 ||
       outlet > OutletCount || command < SmartPowerOn || command > SmartPowerStatus) {
      Con::errorf("setSmartPower - port must be 1 - 8, onOff must be 1 - 3");
      return;
   }
   char result[QMS_SmartPower::ResultSize] = {};
   if (QMS_SmartPower::get()->control("setSmartPower", argv[1], outlet, command, result))
      printResult(result);
}

ConsoleFunction(setSmartPowerOffAll, void, 2, 2, "setSmartPowerOffAll(char* ip)") {
   switchAll("setSmartPowerOffAll", argv[1], SmartPowerOff);
}

ConsoleFunction(setSmartPowerOnAll, void, 2, 2, "setSmartPowerOnAll(char* ip)") {
   switchAll("setSmartPowerOnAll", argv[1], SmartPowerOn);
}
