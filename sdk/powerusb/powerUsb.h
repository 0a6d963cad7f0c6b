// The PowerUSB client library: switches the two mains outlets of PowerUSB strips on USB. Plain C
// calls, one set of strips per process; every call returns a signed integer, -1 while the library
// is not initialised (InitPowerUSB has not succeeded, or ClosePowerUSB came after it).
//
//   int model = 0;
//   if (InitPowerUSB(&model) > 0 && SetPortPowerUSB(1, 0) >= 0) { ...outlet 1 on, outlet 2 off... }
//   ClosePowerUSB();
//
// The strips are real ones on USB HID by default; PowerUSB_UseSimulation(count) puts a set of
// simulated strips in their place (powerUsbSimulation.h drives them), PowerUSB_UseHardware() goes
// back to the real ones.
//
// Device protocol (USB HID, vendor 0x04D8, product 0x003F). Every command is one output report of
// 65 bytes: byte 0 = 0 (the report id; the strip numbers none), byte 1 = the command, bytes 2..64 =
// 0xFF (padding the strip ignores). The strip answers every command with one input report, seen
// here in the same 65-byte layout (byte 0 = 0): byte 1 is the state of the outlet the command
// concerned after the command (non-zero = on). Commands:
//   'A' (0x41) outlet 1 on     'B' (0x42) outlet 1 off
//   'C' (0x43) outlet 2 on     'D' (0x44) outlet 2 off
//   0xA1       read outlet 1   0xA2       read outlet 2
// SetPortPowerUSB writes the outlet 1 command, waits 20 ms, writes the outlet 2 command and reads
// one answer (500 ms at most). ReadPortState writes 0xA1, waits 50 ms, reads the answer (500 ms at
// most), waits 100 ms, then the same for 0xA2. Answers left over from earlier commands are drained
// before a command sequence starts, so an answer is never taken for the wrong command.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Opens every strip found (at most 4), writes the model code (3) to *model (when not null) and
// returns the number of strips opened, or a negative value when none could be opened. The last
// strip found becomes the current one. Strips opened before are closed first.
int InitPowerUSB(int* model);

// 1 while at least one opened strip is still attached, else 0.
int CheckStatusPowereUSB(void);

// Makes the strip with that index current (an index at or above the count becomes the last strip)
// and returns the index used; a negative index, or a strip that is no longer attached, is refused
// (-1) and the current strip stays.
int SetCurrentPowerUSB(int index);

// Switches both outlets of the current strip (non-zero = on). 1 when the strip carried the commands
// out and answered; a negative value when a command could not be written or the strip did not
// answer (a strip that was unplugged, or one that ignores its commands).
int SetPortPowerUSB(int outlet1, int outlet2);

// Writes the current strip's outlet states (1 on, 0 off) to *outlet1 and *outlet2. 1 on success;
// a negative value (and nothing written) when a command failed or the strip did not answer.
int ReadPortState(int* outlet1, int* outlet2);

// Closes all strips; 0.
int ClosePowerUSB(void);

// ---- choosing the strips ----
// Simulated strips from now on: `count` strips (0..8; more than 4 shows the open limit) with both
// outlets off and no faults. Strips open before are closed. Returns the count used.
int PowerUSB_UseSimulation(int count);
// Real strips on USB from now on (the default). Strips open before are closed.
void PowerUSB_UseHardware(void);
// The number of simulated strips, or -1 while the real strips are used.
int PowerUSB_SimulatedCount(void);

#ifdef __cplusplus
}
#endif
