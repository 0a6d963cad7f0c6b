// The networked power switch library: a shared object that programs load at run time and call
// through its one entry, SmartPowerCtrl, to switch or query one outlet of an 8-outlet switch on
// the network. Each call is one short TCP exchange; it blocks for at most its time-out.
//
//   auto ctrl = reinterpret_cast<SmartPowerCtrlFn>(dlsym(lib, SmartPowerCtrlEntry));
//   char result[SmartPowerResultSize] = {};
//   ctrl("192.168.1.50", 12345, 20, credential, 1, 3, SmartPowerOn, result);   // "outlet 3 on"
//
// Wire protocol (ASCII lines ended by '\n'; one request and one reply per connection):
//   request  PWR <unit> <outlet> <ON|OFF|STATUS> <credential>
//   reply    OK <outlet> <ON|OFF>       the outlet's state after the command
//            ERR <reason>               refused (bad login, unknown outlet, ...)
// The switch closes the connection after its reply. The credential is the switch's login text;
// it travels as the switch expects it and is never written to the result text or the call log.
//
// Call log: when the environment variable SMARTPOWER_CALL_LOG names a file, every call appends one
// line to it (the credential masked):
//   SmartPowerCtrl("192.168.1.50", 12345, 20, "*****", 1, 3, 1) -> "outlet 3 on"
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// address:    the switch's numeric IPv4 or IPv6 address
// port:       its TCP control port (1..65535)
// timeout:    the whole exchange's time-out in tenths of a second (1..600)
// credential: the login text: 1..63 printable characters
// unit:       the switch on that address (1..99; daisy-chained switches answer to their number)
// outlet:     1..8
// command:    SmartPowerOn, SmartPowerOff or SmartPowerStatus
// result:     SmartPowerResultSize bytes; filled with a NUL-terminated text: "outlet 3 on",
//             "outlet 3 off", or "error: " and what went wrong
// Returns 0 when the switch carried the command out, a negative SmartPowerError otherwise.
typedef int (*SmartPowerCtrlFn)(const char* address, int port, int timeout, const char* credential, int unit,
                                int outlet, int command, char* result);

#define SmartPowerCtrlEntry "SmartPowerCtrl"

enum SmartPowerCommand { SmartPowerOn = 1, SmartPowerOff = 2, SmartPowerStatus = 3 };
enum SmartPowerError {
   SmartPowerBadArgument = -1,   // nothing was sent
   SmartPowerNoConnection = -2,  // the switch could not be reached, or did not answer in time
   SmartPowerRefused = -3,       // the switch answered ERR, or an answer that makes no sense
};
enum { SmartPowerResultSize = 80 };

int SmartPowerCtrl(const char* address, int port, int timeout, const char* credential, int unit, int outlet,
                   int command, char* result);

#ifdef __cplusplus
}
#endif
