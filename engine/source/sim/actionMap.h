// ActionMap: script bindings of device input. A map binds (device, modifiers, object) to a script
// function called with the input's value, or to a make and a break command; maps are pushed on a
// stack ("ActionMapGroup") whose top map is asked first. "GlobalActionMap" exists from Sim::init
// and is asked before anything else (before the canvas, see WindowInputGenerator).
//   new ActionMap(moveMap);
//   moveMap.bind(keyboard, "shift w", moveForward);        // moveForward("1") ... moveForward("0")
//   moveMap.bind(mouse, xaxis, "SD", "-0.5 0.5", 0.01, yaw);
//   moveMap.bindCmd(keyboard, escape, "openMenu();", "");
//   moveMap.push();
//
// Script methods (device: "keyboard", "mouse0", "multitouch2", "bluetooth", "wiimote", ...;
// action: optional modifiers, then the object, separated by blanks: "ctrl lshift a", "button0",
// "xaxis", "touch"; for bluetooth and wiimote the object is the device's value as a number):
//   bind(device, action, command)
//   bind(device, action, flags, [deadZone,] [scale,] command)
//     flags: any of R (ranged), I (inverted), S (scale), D (dead zone), N (non-linear), any
//     case and order. The flag values follow in a fixed order whatever the flags' order: the
//     dead zone "begin end" (one argument of two numbers) when D is given, then the scale
//     factor when S is given. E.g. bind(mouse, xaxis, "SD", "-0.1 0.1", 1.5, yaw).
//   bindCmd(device, action, makeCmd, breakCmd)     either command may be ""
//   unbind(device, action)
//   push(), pop()
//   getBinding(command)  -> "device\taction" of the first binding to that function, or ""
//   getCommand(device, action) -> the function, or "makeCmd\tbreakCmd" of a bindCmd, or ""
//
// The value a bound function gets (formatted by Con::getFloatArg) is the event's value put
// through the binding's flags in this order: ranged (v * 2 - 1: 0..1 becomes -1..1), dead zone
// (begin <= v <= end gives 0), non-linear (sign(v) * |v|^e), inverted (-v), scale (v * factor).
//
// Matching modifiers: "shift" (also "ctrl", "alt") asks for either side, "lshift" / "rshift"
// for that side; a modifier the binding does not name must not be held. When no binding fits the
// held modifiers, the binding of the object without modifiers is used.
//
// Presses (make, touch, bluetooth and wiimote presses) enter the break table; a release (break,
// touch release) runs the break of the binding that took its press, whatever maps were pushed,
// popped, changed or deleted since. The table is asked first of all, by handleEventGlobal: a
// release whose press a binding took never reaches the canvas, so a control that takes every
// release cannot leave a bound key held. Main thread only.
#pragma once

#include "platform/event.h"
#include "sim/simObject.h"

#include <string>
#include <vector>

class SimSet;

class ActionMap : public SimObject {
   typedef SimObject Parent;

public:
   // Binding flags.
   enum BindingFlags : U32 {
      Ranged = 1 << 0,        // 0..1 becomes -1..1
      HasScale = 1 << 1,      // multiplied by scaleFactor
      HasDeadZone = 1 << 2,   // deadZoneBegin..deadZoneEnd becomes 0
      Inverted = 1 << 3,      // negated
      NonLinear = 1 << 4,     // sign(v) * |v|^e
      BindCmd = 1 << 5,       // runs makeCommand / breakCommand instead of a function
   };

   // The parsed form of an action text: modifiers and the object.
   struct EventDescriptor {
      U32 flags = 0;      // SI_* modifiers
      U32 eventType = 0;  // object type (SI_KEY, SI_BUTTON, SI_AXIS, ...)
      U32 eventCode = 0;  // object instance (KEY_*, SI_XAXIS, TouchEventObject, a value)
   };

   struct Node {
      U32 modifiers = 0;
      U32 objType = 0;
      U32 objInst = 0;
      U32 flags = 0;
      F32 deadZoneBegin = 0.0f;
      F32 deadZoneEnd = 0.0f;
      F32 scaleFactor = 1.0f;
      std::string consoleFunction;   // when not BindCmd
      std::string makeCommand;       // when BindCmd
      std::string breakCommand;
   };

   struct DeviceMap {
      U32 deviceType = 0;
      U32 deviceInst = 0;
      std::vector<Node> nodes;
   };

   // ---- binding (the script methods call these; false after a console error) ----
   bool processBind(const char* device, const char* action, const char* flags, const char* deadZone,
                    const char* scale, const char* function);
   bool processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd);
   bool processUnbind(const char* device, const char* action);
   const Node* findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 objInst) const;
   const std::vector<DeviceMap>& getDeviceMaps() const { return mDeviceMaps; }
   // "device\taction" of the first binding to `function`, "" when none.
   std::string getBinding(const char* function) const;
   // The function, or "make\tbreak", of the binding of (device, action); "" when none.
   std::string getCommand(const char* device, const char* action) const;

   // ---- the stack ----
   // Puts the map on top of the stack (moving it there if it was already in).
   void push();
   // Takes the map off the stack.
   void pop();

   // True when a binding of this map took the event: press codes SI_MAKE, SI_TOUCHPRESS,
   // SI_BLUETOOTHPRESS and SI_WIIMOTEPRESS; release codes SI_BREAK and SI_TOUCHRELEASE (through
   // the break table); SI_MOVE. Every other code, events of a device without a name and absolute
   // position reports (SI_MAKE on an axis, which the canvas reads) give false.
   bool processAction(const InputEventInfo* event);

   // The break table for a release, then GlobalActionMap.
   static bool handleEventGlobal(const InputEventInfo* event);
   // The stacked maps, top first (GlobalActionMap is skipped here); a release is first looked
   // up in the break table.
   static bool handleEvent(const InputEventInfo* event);

   // ---- names ----
   // "mouse2" -> MouseDeviceType, 2. The name's start is compared without case with keyboard,
   // mouse, joystick, gamepad, multitouch, bluetooth, wiimote (first match wins); the rest is
   // read as a decimal number (its leading digits); negative or none gives 0.
   static bool getDeviceTypeAndInstance(const char* deviceName, U32& deviceType, U32& deviceInstance);
   // Prints a device name into `buffer` (16 characters): "mouse%d", "keyboard", "joystick%d",
   // "gamepad%d", "multitouch%d", "bluetooth", "wiimote". Any other type: a console error and false.
   static bool getDeviceName(U32 deviceType, U32 deviceInstance, char* buffer);
   static constexpr U32 DeviceNameSize = 16;
   // Parses "ctrl lshift a" for `deviceType`; false (nothing reported) when it does not parse.
   static bool createEventDescriptor(U32 deviceType, const char* action, EventDescriptor& out);
   // The object's name as bind takes it ("a", "button0", "xaxis", "touch", "5"); "" if none.
   static std::string getObjectName(U32 deviceType, U32 objType, U32 objInst);
   // "shift ctrl a" style text of modifiers and object.
   static std::string getActionText(U32 deviceType, U32 modifiers, U32 objType, U32 objInst);
   // The value a binding's flags make of `value`.
   static F32 applyFlags(const Node& node, F32 value);

   // The map scripts see as "GlobalActionMap" and the stack "ActionMapGroup", made by Sim::init
   // (nullptr before it).
   static ActionMap* getGlobalMap();
   static SimSet* getActionMapGroup();
   static void initGlobalMaps();
   // Entries waiting for their release (for tests and diagnostics).
   static size_t getBreakTableSize();
   static void clearBreakTable();

   DECLARE_CONOBJECT(ActionMap);

private:
   DeviceMap* getDeviceMap(U32 deviceType, U32 deviceInst, bool create);
   bool parseBinding(const char* device, const char* action, U32& deviceType, U32& deviceInst,
                     EventDescriptor& desc) const;
   Node& bindNode(U32 deviceType, U32 deviceInst, const EventDescriptor& desc);
   bool processPress(const InputEventInfo* event);
   bool processMove(const InputEventInfo* event);
   static bool processRelease(const InputEventInfo* event);

   std::vector<DeviceMap> mDeviceMaps;
};
