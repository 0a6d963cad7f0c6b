/*
 * Turns input events into script calls by looking up the device, the held modifiers and the object
 * in maps of bindings. Texts such as "shift w" are parsed into codes when bound, so events are
 * matched by number. handleEventGlobal asks the global map; handleEvent asks the maps in
 * ActionMapGroup from the last member to the first until one takes the event. A press that is
 * taken enters one break table shared by every map, and a release is looked up there first, so it
 * reaches the binding that took the press even if maps changed meanwhile. initGlobalMaps needs the
 * root group to exist.
 */
#include "sim/actionMap.h"

#include "console/console.h"
#include "sim/sim.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

IMPLEMENT_CONOBJECT(ActionMap);

namespace {

// The exponent of the non-linear response curve.
constexpr F32 NonLinearExponent = 2.7182817f;

// Mouse and joystick buttons bind as "button0" .. "button31".
constexpr U32 MaxButtons = 32;

// ---- device names -----------------------------------------------------------------------------

struct DeviceName {
   // Compared without regard to case and only over its own length; what follows it in the text is
   // read as the instance number.
   const char* prefix;
   U32 type;
};
// ORDER: the first prefix that matches wins.
constexpr DeviceName DeviceNames[] = {
   {"keyboard", KeyboardDeviceType},     {"mouse", MouseDeviceType},         {"joystick", JoystickDeviceType},
   {"gamepad", GamepadDeviceType},       {"multitouch", MultitouchDeviceType}, {"bluetooth", BluetoothDeviceType},
   {"wiimote", WiimoteDeviceType},
};

// ---- object names -----------------------------------------------------------------------------

struct ObjectName {
   // Matched without regard to case when parsing, printed as written here.
   const char* name;
   U32 objType;
   // keyNameOf searches by this code alone and ignores objType, so an axis and a key sharing a
   // code would print the same name.
   U32 objInst;
};
// The first name of a code is the one printed; later ones are accepted as well.
constexpr ObjectName KeyNames[] = {
   {"backspace", SI_KEY, KEY_BACKSPACE},
   {"tab", SI_KEY, KEY_TAB},
   {"return", SI_KEY, KEY_RETURN},
   {"enter", SI_KEY, KEY_RETURN},
   {"ctrl", SI_KEY, KEY_CONTROL},
   {"alt", SI_KEY, KEY_ALT},
   {"shift", SI_KEY, KEY_SHIFT},
   {"pause", SI_KEY, KEY_PAUSE},
   {"capslock", SI_KEY, KEY_CAPSLOCK},
   {"escape", SI_KEY, KEY_ESCAPE},
   {"esc", SI_KEY, KEY_ESCAPE},
   {"space", SI_KEY, KEY_SPACE},
   {"pagedown", SI_KEY, KEY_PAGE_DOWN},
   {"pageup", SI_KEY, KEY_PAGE_UP},
   {"end", SI_KEY, KEY_END},
   {"home", SI_KEY, KEY_HOME},
   {"left", SI_KEY, KEY_LEFT},
   {"up", SI_KEY, KEY_UP},
   {"right", SI_KEY, KEY_RIGHT},
   {"down", SI_KEY, KEY_DOWN},
   {"print", SI_KEY, KEY_PRINT},
   {"insert", SI_KEY, KEY_INSERT},
   {"delete", SI_KEY, KEY_DELETE},
   {"help", SI_KEY, KEY_HELP},
   {"tilde", SI_KEY, KEY_TILDE},
   {"`", SI_KEY, KEY_TILDE},
   {"minus", SI_KEY, KEY_MINUS},
   {"-", SI_KEY, KEY_MINUS},
   {"equals", SI_KEY, KEY_EQUALS},
   {"=", SI_KEY, KEY_EQUALS},
   {"lbracket", SI_KEY, KEY_LBRACKET},
   {"[", SI_KEY, KEY_LBRACKET},
   {"rbracket", SI_KEY, KEY_RBRACKET},
   {"]", SI_KEY, KEY_RBRACKET},
   {"backslash", SI_KEY, KEY_BACKSLASH},
   {"\\", SI_KEY, KEY_BACKSLASH},
   {"semicolon", SI_KEY, KEY_SEMICOLON},
   {";", SI_KEY, KEY_SEMICOLON},
   {"apostrophe", SI_KEY, KEY_APOSTROPHE},
   {"'", SI_KEY, KEY_APOSTROPHE},
   {"comma", SI_KEY, KEY_COMMA},
   {",", SI_KEY, KEY_COMMA},
   {"period", SI_KEY, KEY_PERIOD},
   {".", SI_KEY, KEY_PERIOD},
   {"slash", SI_KEY, KEY_SLASH},
   {"/", SI_KEY, KEY_SLASH},
   {"numpadmult", SI_KEY, KEY_MULTIPLY},
   {"numpadadd", SI_KEY, KEY_ADD},
   {"numpadsep", SI_KEY, KEY_SEPARATOR},
   {"numpadminus", SI_KEY, KEY_SUBTRACT},
   {"numpaddecimal", SI_KEY, KEY_DECIMAL},
   {"numpaddivide", SI_KEY, KEY_DIVIDE},
   {"numpadenter", SI_KEY, KEY_NUMPADENTER},
   {"lshift", SI_KEY, KEY_LSHIFT},
   {"rshift", SI_KEY, KEY_RSHIFT},
   {"lcontrol", SI_KEY, KEY_LCONTROL},
   {"rcontrol", SI_KEY, KEY_RCONTROL},
   {"lalt", SI_KEY, KEY_LALT},
   {"ralt", SI_KEY, KEY_RALT},
   {"xaxis", SI_AXIS, SI_XAXIS},
   {"yaxis", SI_AXIS, SI_YAXIS},
   {"zaxis", SI_AXIS, SI_ZAXIS},
};

// Looks up letters, digits, "f1".."f24", "numpad0".."numpad9", "button0".."button31" and the table.
bool findKeyName(const char* name, U32& objType, U32& objInst) {
   // Single letters and digits are settled first, then numbered names, then the table; a single
   // sign such as "-" falls through to the table. The outputs are written only when a name is
   // found. The sums below need the codes of each run (letters, digits, F keys, numpad digits,
   // buttons) to be consecutive.
   const size_t len = std::strlen(name);
   if (len == 1) {
      const char c = name[0];
      if (c >= 'a' && c <= 'z') {
         objType = SI_KEY;
         objInst = KEY_A + static_cast<U32>(c - 'a');
         return true;
      }
      if (c >= 'A' && c <= 'Z') {
         objType = SI_KEY;
         objInst = KEY_A + static_cast<U32>(c - 'A');
         return true;
      }
      if (c >= '0' && c <= '9') {
         objType = SI_KEY;
         objInst = KEY_0 + static_cast<U32>(c - '0');
         return true;
      }
   }
   // A name followed by a small number: "f5", "numpad3", "button1".
   auto numbered = [&](const char* prefix, U32 first, U32 count, U32 type) {
      const size_t plen = std::strlen(prefix);
      // At least one and at most two characters may follow the prefix. That keeps n below 100, and
      // it leaves "f" alone to the letter case above and longer names such as "numpadenter" to the
      // table.
      if (len <= plen || len > plen + 2 || strncasecmp(name, prefix, plen) != 0)
         return false;
      U32 n = 0;
      for (size_t i = plen; i < len; ++i) {
         if (name[i] < '0' || name[i] > '9')
            return false;
         n = n * 10 + static_cast<U32>(name[i] - '0');
      }
      if (len - plen == 2 && name[plen] == '0')
         return false;   // "f05" is not a key name
      // For "f12" first is 1 and count is 24, so n = 12 passes and objInst becomes 11; the caller
      // then adds KEY_F1. "f0" and "f25" fail here. For "numpad" and "button" counting starts at
      // 0, so the number is the offset itself.
      if (n < first || n >= first + count)
         return false;
      objType = type;
      objInst = n - first;
      return true;
   };
   if (numbered("f", 1, 24, SI_KEY)) {
      objInst += KEY_F1;
      return true;
   }
   if (numbered("numpad", 0, 10, SI_KEY)) {
      objInst += KEY_NUMPAD0;
      return true;
   }
   if (numbered("button", 0, MaxButtons, SI_BUTTON)) {
      objInst += KEY_BUTTON0;
      return true;
   }
   for (const ObjectName& k : KeyNames) {
      if (strcasecmp(k.name, name) == 0) {
         objType = k.objType;
         objInst = k.objInst;
         return true;
      }
   }
   return false;
}

// The reverse of findKeyName. The ranges are tested before the table, so a table entry whose code
// lay inside one of them would never be printed. A code with no name gives an empty string.
std::string keyNameOf(U32 objInst) {
   if (objInst >= KEY_A && objInst <= KEY_Z)
      return std::string(1, static_cast<char>('a' + (objInst - KEY_A)));
   if (objInst >= KEY_0 && objInst <= KEY_9)
      return std::string(1, static_cast<char>('0' + (objInst - KEY_0)));
   if (objInst >= KEY_F1 && objInst <= KEY_F24)
      return "f" + std::to_string(objInst - KEY_F1 + 1);
   if (objInst >= KEY_NUMPAD0 && objInst < KEY_NUMPAD0 + 10)
      return "numpad" + std::to_string(objInst - KEY_NUMPAD0);
   if (objInst >= KEY_BUTTON0 && objInst < KEY_BUTTON0 + MaxButtons)
      return "button" + std::to_string(objInst - KEY_BUTTON0);
   for (const ObjectName& k : KeyNames)
      if (k.objInst == objInst)
         return k.name;
   return "";
}

// A whole decimal number that fits in 32 bits.
bool parseObjectNumber(const char* text, U32& out) {
   if (!*text)
      return false;
   U64 n = 0;
   for (const char* p = text; *p; ++p) {
      if (*p < '0' || *p > '9')
         return false;
      n = n * 10 + static_cast<U64>(*p - '0');
      // Tested after each digit, so n is at most 4294967295 before the next step and the 64-bit
      // product cannot overflow. "4294967295" is accepted and "4294967296" is not; an empty text
      // was refused above.
      if (n > 0xFFFFFFFFull)
         return false;
   }
   out = static_cast<U32>(n);
   return true;
}

// ---- modifiers --------------------------------------------------------------------------------

struct ModifierName {
   const char* name;
   // The generic names carry the bits of both sides, so "lshift rshift" parses to the same value
   // as "shift" and prints as "shift".
   U32 bits;
};
// ORDER: printed in this order, the generic name where both sides are asked for.
constexpr ModifierName ModifierNames[] = {
   {"shift", SI_SHIFT}, {"lshift", SI_LSHIFT}, {"rshift", SI_RSHIFT}, {"ctrl", SI_CTRL}, {"lctrl", SI_LCTRL},
   {"rctrl", SI_RCTRL}, {"alt", SI_ALT},       {"lalt", SI_LALT},     {"ralt", SI_RALT},
};
// One mask for each kind of modifier. modifierText walks them in this order, so a binding made as
// "ctrl shift a" is printed as "shift ctrl a", which parses back to the same flags.
constexpr U32 ModifierGroups[] = {SI_SHIFT, SI_CTRL, SI_ALT};

// Whether a binding asking for `wanted` fits an event with `held`, group by group: both bits
// (the generic name) need either side held, one bit needs that side, none needs none held.
bool modifiersFit(U32 wanted, U32 held) {
   // With "lshift" wanted, holding the left shift or both shifts fits, and holding only the right
   // one does not. With nothing wanted in a group, either side held makes the binding fail. Held
   // bits outside the three groups are not looked at.
   for (U32 group : ModifierGroups) {
      const U32 w = wanted & group;
      const U32 h = held & group;
      if (w == 0) {
         if (h != 0)
            return false;
      } else if ((h & w) == 0) {
         return false;
      }
   }
   return true;
}

// Writes at most one name for each group, by looking for the entry whose bits equal the group's
// wanted bits exactly. No modifiers give an empty string, which getActionText relies on to leave
// out the blank before the object.
std::string modifierText(U32 modifiers) {
   std::string out;
   for (U32 group : ModifierGroups) {
      const U32 m = modifiers & group;
      if (!m)
         continue;
      for (const ModifierName& n : ModifierNames) {
         if (n.bits == m) {
            if (!out.empty())
               out += ' ';
            out += n.name;
            break;
         }
      }
   }
   return out;
}

// ---- the break table and the global maps ----------------------------------------------------------

// A press a binding took, waiting for its release. The binding is copied: its map may change or
// go before the release comes.
struct BreakEntry {
   // Device type, instance and object identify the entry. Modifiers are left out on purpose of
   // matching: with "shift w" pressed and shift let go first, the release of w still finds its
   // entry.
   U32 deviceType;
   U32 deviceInst;
   U32 objInst;
   ActionMap::Node node;
};

// Allocated on first use and not freed, so the reference stays valid even while other static
// objects are destroyed at exit. Its entries hold copies of nodes, not pointers into a map.
std::vector<BreakEntry>& breakTable() {
   static auto* table = new std::vector<BreakEntry>;
   return *table;
}

// Never destroyed: they may only be cleared by their objects, which die at Sim::shutdown.
SimObjectPtr<ActionMap>& globalMapPtr() {
   static auto* p = new SimObjectPtr<ActionMap>;
   return *p;
}

// Caches the group that getActionMapGroup returns; a null pointer here makes that method search by
// name again.
SimObjectPtr<SimSet>& mapGroupPtr() {
   static auto* p = new SimObjectPtr<SimSet>;
   return *p;
}

// Calls a bound function with a value, or runs a command.
void runBinding(const ActionMap::Node& node, F32 value, bool make) {
   // A command binding ignores the value and chooses its text by `make`; an empty text runs
   // nothing. The node must outlive the evaluated script, which is why callers pass a local copy
   // and not a reference into a map.
   if (node.flags & ActionMap::BindCmd) {
      const std::string& cmd = make ? node.makeCommand : node.breakCommand;
      if (!cmd.empty())
         Con::evaluate(cmd.c_str());
      return;
   }
   // Copied: the call may rebind and so free the node's text.
   const std::string function = node.consoleFunction;
   // argv[0] is the function's name and argv[1] the value as text. `make` is not passed on, so a
   // function bound to a button is called for both press and release and can tell them apart only
   // by the value.
   const char* argv[2] = {function.c_str(), Con::getFloatArg(ActionMap::applyFlags(node, value))};
   Con::execute(2, argv);
}

bool isReleaseAction(U32 action) { return action == SI_BREAK || action == SI_TOUCHRELEASE; }

} // namespace

// ---- names ----------------------------------------------------------------------------------------

bool ActionMap::getDeviceTypeAndInstance(const char* deviceName, U32& deviceType, U32& deviceInstance) {
   // The outputs are written only when a prefix matches; a null name or an unknown device leaves
   // them alone.
   if (!deviceName)
      return false;
   for (const DeviceName& d : DeviceNames) {
      const size_t len = std::strlen(d.prefix);
      if (strncasecmp(deviceName, d.prefix, len) != 0)
         continue;
      deviceType = d.type;
      // The instance stays 0 when no number follows or the number is not positive, so "mouse" and
      // "mouse0" name the same device. "joystick2" gives 2.
      deviceInstance = 0;
      if (deviceName[len] != '\0') {
         const long n = std::strtol(deviceName + len, nullptr, 10);
         // Clamped to INT_MAX because getDeviceName prints the instance as a signed number.
         if (n > 0)
            deviceInstance = n > INT_MAX ? static_cast<U32>(INT_MAX) : static_cast<U32>(n);
      }
      return true;
   }
   return false;
}

// The caller's buffer must hold DeviceNameSize characters. Keyboard, bluetooth and wiimote names
// are printed without their instance. For an unknown type the buffer is left unwritten and the
// result is false, so it must not be read then.
bool ActionMap::getDeviceName(U32 deviceType, U32 deviceInstance, char* buffer) {
   const S32 inst = static_cast<S32>(deviceInstance);
   switch (deviceType) {
   case MouseDeviceType: std::snprintf(buffer, DeviceNameSize, "mouse%d", inst); return true;
   case KeyboardDeviceType: std::snprintf(buffer, DeviceNameSize, "keyboard"); return true;
   case JoystickDeviceType: std::snprintf(buffer, DeviceNameSize, "joystick%d", inst); return true;
   case GamepadDeviceType: std::snprintf(buffer, DeviceNameSize, "gamepad%d", inst); return true;
   case MultitouchDeviceType: std::snprintf(buffer, DeviceNameSize, "multitouch%d", inst); return true;
   case BluetoothDeviceType: std::snprintf(buffer, DeviceNameSize, "bluetooth"); return true;
   case WiimoteDeviceType: std::snprintf(buffer, DeviceNameSize, "wiimote"); return true;
   default:
      Con::errorf("ActionMap::getDeviceName: unknown device type specified, %d (inst: %d)",
                  static_cast<S32>(deviceType), inst);
      return false;
   }
}

// The result is built in a local descriptor and copied to `out` only at the end, so a text that
// fails to parse leaves the caller's descriptor as it was.
bool ActionMap::createEventDescriptor(U32 deviceType, const char* action, EventDescriptor& out) {
   if (!action)
      return false;
   // Words separated by blanks: modifiers, then the object last.
   std::vector<std::string> words;
   for (const char* p = action; *p;) {
      while (*p == ' ' || *p == '\t')
         ++p;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t')
         ++p;
      if (p > start)
         words.emplace_back(start, p);
   }
   if (words.empty())
      return false;
   EventDescriptor d;
   // The last word is left out here because it is the object. So "ctrl" alone binds the ctrl key
   // itself, while in "ctrl a" it is a modifier. Every earlier word must be a known modifier, or
   // the whole text is refused.
   for (size_t i = 0; i + 1 < words.size(); ++i) {
      bool known = false;
      for (const ModifierName& m : ModifierNames) {
         if (strcasecmp(m.name, words[i].c_str()) == 0) {
            d.flags |= m.bits;
            known = true;
            break;
         }
      }
      if (!known)
         return false;
   }
   const char* object = words.back().c_str();
   switch (deviceType) {
   case KeyboardDeviceType:
   case MouseDeviceType:
   case JoystickDeviceType:
   case GamepadDeviceType:
      // These four devices share one set of object names; the kind of object (key, axis or button)
      // comes from the name and not from the device.
      if (!findKeyName(object, d.eventType, d.eventCode))
         return false;
      break;
   case MultitouchDeviceType:
      if (strcasecmp(object, "touch") != 0)
         return false;
      d.eventType = SI_TOUCH;
      // Touch has a single bindable object, so all touch bindings of a map differ only in device
      // instance and modifiers.
      d.eventCode = TouchEventObject;
      break;
   case BluetoothDeviceType:
   case WiimoteDeviceType:
      // These devices have no object names: the number in the text is the event code itself, and
      // getObjectName prints it back as a number.
      if (!parseObjectNumber(object, d.eventCode))
         return false;
      d.eventType = deviceType == BluetoothDeviceType ? SI_BLUETOOTH : SI_WIIMOTE;
      break;
   default:
      return false;
   }
   out = d;
   return true;
}

// Together with modifierText this turns stored codes back into a text that createEventDescriptor
// can read. An object without a name gives an empty string.
std::string ActionMap::getObjectName(U32 deviceType, U32 objType, U32 objInst) {
   switch (deviceType) {
   case MultitouchDeviceType:
      return objType == SI_TOUCH && objInst == TouchEventObject ? "touch" : "";
   case BluetoothDeviceType:
   case WiimoteDeviceType:
      return std::to_string(objInst);
   default:
      return keyNameOf(objInst);
   }
}

std::string ActionMap::getActionText(U32 deviceType, U32 modifiers, U32 objType, U32 objInst) {
   std::string text = modifierText(modifiers);
   const std::string object = getObjectName(deviceType, objType, objInst);
   if (!text.empty())
      text += ' ';
   return text + object;
}

F32 ActionMap::applyFlags(const Node& node, F32 value) {
   if (node.flags & Ranged)
      value = value * 2.0f - 1.0f;
   // Both ends belong to the zone. Values outside are not shifted to start at zero: with a zone of
   // -0.1 to 0.1, an input of 0.11 stays 0.11.
   if ((node.flags & HasDeadZone) && value >= node.deadZoneBegin && value <= node.deadZoneEnd)
      value = 0.0f;
   // The power is taken of the absolute value and the sign put back, because a negative base with
   // a fractional exponent has no real result. Inputs of -1, 0 and 1 keep their size, and those
   // between are drawn towards zero.
   if (node.flags & NonLinear)
      value = (value < 0.0f ? -1.0f : 1.0f) * std::pow(std::fabs(value), NonLinearExponent);
   if (node.flags & Inverted)
      value = -value;
   if (node.flags & HasScale)
      value *= node.scaleFactor;
   return value;
}

// ---- binding --------------------------------------------------------------------------------------

ActionMap::DeviceMap* ActionMap::getDeviceMap(U32 deviceType, U32 deviceInst, bool create) {
   // There is at most one DeviceMap for each pair of type and instance. It is made only when
   // `create` is set, so a search or an unbind does not add empty maps.
   for (DeviceMap& m : mDeviceMaps)
      if (m.deviceType == deviceType && m.deviceInst == deviceInst)
         return &m;
   if (!create)
      return nullptr;
   DeviceMap m;
   m.deviceType = deviceType;
   m.deviceInst = deviceInst;
   mDeviceMaps.push_back(std::move(m));
   return &mDeviceMaps.back();
}

// The shared first step of binding, unbinding and getCommand. Each failure is reported to the
// console here, so callers just return. The device is read first because its type decides how the
// object's name is understood.
bool ActionMap::parseBinding(const char* device, const char* action, U32& deviceType, U32& deviceInst,
                             EventDescriptor& desc) const {
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst)) {
      Con::errorf("ActionMap: unknown device \"%s\"", device ? device : "");
      return false;
   }
   if (!createEventDescriptor(deviceType, action, desc)) {
      Con::errorf("ActionMap: could not read the action \"%s\" of device \"%s\"", action ? action : "", device);
      return false;
   }
   return true;
}

// A binding is identified by its modifiers and object code within one device. Binding the same
// pair again resets the node in place, so no old function, command or flag survives and the node
// keeps its place in the search order. A new pair goes to the end, which makes bindings made
// earlier win in findNode.
ActionMap::Node& ActionMap::bindNode(U32 deviceType, U32 deviceInst, const EventDescriptor& desc) {
   DeviceMap* map = getDeviceMap(deviceType, deviceInst, true);
   for (Node& n : map->nodes) {
      if (n.modifiers == desc.flags && n.objInst == desc.eventCode) {
         n = Node();
         n.modifiers = desc.flags;
         n.objType = desc.eventType;
         n.objInst = desc.eventCode;
         return n;
      }
   }
   Node n;
   n.modifiers = desc.flags;
   n.objType = desc.eventType;
   n.objInst = desc.eventCode;
   map->nodes.push_back(std::move(n));
   return map->nodes.back();
}

// Every text is checked into a local Node first and the map is touched only at the end, so a
// refused bind leaves an existing binding for the same action working.
bool ActionMap::processBind(const char* device, const char* action, const char* flags, const char* deadZone,
                            const char* scale, const char* function) {
   U32 deviceType = 0, deviceInst = 0;
   EventDescriptor desc;
   if (!parseBinding(device, action, deviceType, deviceInst, desc))
      return false;
   if (!function || !*function) {
      Con::errorf("ActionMap::bind: no function given for \"%s\"", action);
      return false;
   }
   Node n;
   for (const char* f = flags ? flags : ""; *f; ++f) {
      switch (*f) {
      case 'r': case 'R': n.flags |= Ranged; break;
      case 'i': case 'I': n.flags |= Inverted; break;
      case 's': case 'S': n.flags |= HasScale; break;
      case 'd': case 'D': n.flags |= HasDeadZone; break;
      case 'n': case 'N': n.flags |= NonLinear; break;
      default:
         Con::errorf("ActionMap::bind: unknown flag '%c' in \"%s\" (R, I, S, D and N are known)", *f, flags);
         return false;
      }
   }
   // The dead zone text is read only when D is among the flags and is ignored otherwise.
   if (n.flags & HasDeadZone) {
      const char* text = deadZone ? deadZone : "";
      char* end = nullptr;
      const F32 begin = std::strtof(text, &end);
      // The second number is read from where the first one stopped. For "-0.1 0.1" the first read
      // ends at the blank and the second at the end of the text. A pointer that has not moved
      // means no number was there, so "0.1" alone is refused, as is anything but blanks after the
      // second number.
      const char* second = end;
      const F32 stop = std::strtof(second, &end);
      while (*end == ' ' || *end == '\t')
         ++end;
      if (second == text || end == second || *end != '\0' || !std::isfinite(begin) || !std::isfinite(stop) ||
          begin > stop) {
         Con::errorf("ActionMap::bind: the dead zone \"%s\" is not \"begin end\" (two numbers, begin <= end)", text);
         return false;
      }
      n.deadZoneBegin = begin;
      n.deadZoneEnd = stop;
   }
   if (n.flags & HasScale) {
      const char* text = scale ? scale : "";
      char* end = nullptr;
      const F32 factor = std::strtof(text, &end);
      while (end && (*end == ' ' || *end == '\t'))
         ++end;
      if (end == text || *end != '\0' || !std::isfinite(factor)) {
         Con::errorf("ActionMap::bind: the scale \"%s\" is not a number", text);
         return false;
      }
      n.scaleFactor = factor;
   }
   // bindNode has already set the modifiers and object codes, so the fields are copied one by one;
   // assigning the whole of n would wipe those codes.
   Node& node = bindNode(deviceType, deviceInst, desc);
   node.flags = n.flags;
   node.deadZoneBegin = n.deadZoneBegin;
   node.deadZoneEnd = n.deadZoneEnd;
   node.scaleFactor = n.scaleFactor;
   node.consoleFunction = function;
   return true;
}

// Null commands are stored as empty texts. A binding with an empty command still takes its event,
// so it can be used to keep a press from reaching the maps below.
bool ActionMap::processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd) {
   U32 deviceType = 0, deviceInst = 0;
   EventDescriptor desc;
   if (!parseBinding(device, action, deviceType, deviceInst, desc))
      return false;
   Node& node = bindNode(deviceType, deviceInst, desc);
   // Assigned, not added: a command binding has no value, so the flags that shape one do not
   // apply.
   node.flags = BindCmd;
   node.makeCommand = makeCmd ? makeCmd : "";
   node.breakCommand = breakCmd ? breakCmd : "";
   return true;
}

// Needs the same modifiers as the bind: unbinding "a" leaves "shift a" in place. A press already
// taken still gets its release, since the break table holds its own copy. Returns false when
// nothing was bound.
bool ActionMap::processUnbind(const char* device, const char* action) {
   U32 deviceType = 0, deviceInst = 0;
   EventDescriptor desc;
   if (!parseBinding(device, action, deviceType, deviceInst, desc))
      return false;
   DeviceMap* map = getDeviceMap(deviceType, deviceInst, false);
   if (!map)
      return false;
   for (auto it = map->nodes.begin(); it != map->nodes.end(); ++it) {
      if (it->modifiers == desc.flags && it->objInst == desc.eventCode) {
         map->nodes.erase(it);
         return true;
      }
   }
   return false;
}

// Looks for a binding that fits the held modifiers, then falls back to one without modifiers. With
// "w" and "ctrl w" bound, left ctrl finds "ctrl w"; shift finds "w"; ctrl and shift together also
// find "w", because "ctrl w" refuses the held shift. The pointer leads into the map, so copy the
// node before running any script.
const ActionMap::Node* ActionMap::findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 objInst) const {
   const DeviceMap* map = nullptr;
   for (const DeviceMap& m : mDeviceMaps) {
      if (m.deviceType == deviceType && m.deviceInst == deviceInst) {
         map = &m;
         break;
      }
   }
   if (!map)
      return nullptr;
   for (const Node& n : map->nodes)
      if (n.objInst == objInst && modifiersFit(n.modifiers, modifiers))
         return &n;
   // Held modifiers no binding asks for: the plain binding of the object still answers.
   if (modifiers != 0)
      for (const Node& n : map->nodes)
         if (n.objInst == objInst && n.modifiers == 0)
            return &n;
   return nullptr;
}

// Returns the first binding of the function, in the order devices and actions were bound, with a
// tab between device and action. Names are compared without regard to case. Command bindings are
// passed over, as they have no function name.
std::string ActionMap::getBinding(const char* function) const {
   if (!function)
      return "";
   for (const DeviceMap& m : mDeviceMaps) {
      for (const Node& n : m.nodes) {
         if ((n.flags & BindCmd) || strcasecmp(n.consoleFunction.c_str(), function) != 0)
            continue;
         char device[DeviceNameSize];
         if (!getDeviceName(m.deviceType, m.deviceInst, device))
            return "";
         return std::string(device) + "\t" + getActionText(m.deviceType, n.modifiers, n.objType, n.objInst);
      }
   }
   return "";
}

// Compares modifiers exactly, unlike findNode: it tells what was bound to this very text, not what
// an event would trigger. A command binding gives both commands with a tab between, a function
// binding its name, and no binding an empty string.
std::string ActionMap::getCommand(const char* device, const char* action) const {
   U32 deviceType = 0, deviceInst = 0;
   EventDescriptor desc;
   if (!parseBinding(device, action, deviceType, deviceInst, desc))
      return "";
   for (const DeviceMap& m : mDeviceMaps) {
      if (m.deviceType != deviceType || m.deviceInst != deviceInst)
         continue;
      for (const Node& n : m.nodes) {
         if (n.modifiers != desc.flags || n.objInst != desc.eventCode)
            continue;
         if (n.flags & BindCmd)
            return n.makeCommand + "\t" + n.breakCommand;
         return n.consoleFunction;
      }
   }
   return "";
}

// ---- the stack ------------------------------------------------------------------------------------

void ActionMap::push() {
   SimSet* group = getActionMapGroup();
   if (!group) {
      Con::errorf("ActionMap::push: there is no ActionMapGroup");
      return;
   }
   // The last member is the top of the stack. A map already in the group is moved there instead of
   // added again, so pushing twice raises it.
   if (group->contains(this))
      group->pushObjectToBack(this);
   else
      group->addObject(this);
}

void ActionMap::pop() {
   if (SimSet* group = getActionMapGroup())
      group->removeObject(this);
}

// The pointer turns null when its object is deleted, which starts a new search by name. The result
// is null while there is no root group or no such object, so callers must test it.
ActionMap* ActionMap::getGlobalMap() {
   SimObjectPtr<ActionMap>& p = globalMapPtr();
   if (p.isNull()) {
      // Made anew by a script after the first one was deleted.
      ActionMap* found = nullptr;
      if (Sim::getRootGroup() && Sim::findObject("GlobalActionMap", found))
         p = found;
   }
   return p.get();
}

// Works like getGlobalMap: cached, looked up again by name once the group is gone, and null when
// there is none.
SimSet* ActionMap::getActionMapGroup() {
   SimObjectPtr<SimSet>& p = mapGroupPtr();
   if (p.isNull()) {
      SimSet* found = nullptr;
      if (Sim::getRootGroup() && Sim::findObject("ActionMapGroup", found))
         p = found;
   }
   return p.get();
}

void ActionMap::initGlobalMaps() {
   // Done before the root is tested, so presses left from an earlier run cannot be answered by a
   // release in this one.
   breakTable().clear();
   SimGroup* root = Sim::getRootGroup();
   if (!root)
      return;
   auto* group = new SimSet;
   if (!group->registerObject("ActionMapGroup")) {
      // An object that failed to register has not been handed to the root group, so it is deleted
      // here. The other map is still set up.
      delete group;
      Con::errorf("ActionMap: the ActionMapGroup could not be registered.");
   } else {
      root->addObject(group);
      mapGroupPtr() = group;
   }
   auto* global = new ActionMap;
   if (!global->registerObject("GlobalActionMap")) {
      delete global;
      Con::errorf("ActionMap: the GlobalActionMap could not be registered.");
   } else {
      // Added to the root and not to ActionMapGroup, so pushing and popping maps does not affect
      // it.
      root->addObject(global);
      globalMapPtr() = global;
   }
}

size_t ActionMap::getBreakTableSize() { return breakTable().size(); }

// Forgets all held presses without running their release side. A release that comes later finds no
// entry and is not taken.
void ActionMap::clearBreakTable() { breakTable().clear(); }

// ---- events ---------------------------------------------------------------------------------------

bool ActionMap::processPress(const InputEventInfo* event) {
   // The event is taken as soon as a binding is found, whatever its script does; with none, false
   // lets the next map try.
   const Node* node = findNode(event->deviceType, event->deviceInst, event->modifier, event->objInst);
   if (!node)
      return false;
   // Entered before the binding runs: what it runs may change or delete this map.
   breakTable().push_back({event->deviceType, event->deviceInst, event->objInst, *node});
   // Copied a second time because the script may also change the break table, moving or erasing
   // the entry just added.
   const Node copy = *node;
   runBinding(copy, event->fValue, true);
   return true;
}

// Uses only the break table and no map, so the static event handlers can call it directly.
// Modifiers held at the time of release play no part.
bool ActionMap::processRelease(const InputEventInfo* event) {
   auto& table = breakTable();
   for (auto it = table.begin(); it != table.end(); ++it) {
      if (it->deviceType == event->deviceType && it->deviceInst == event->deviceInst &&
          it->objInst == event->objInst) {
         // The node is moved out and the entry erased before the script runs. The script may
         // itself clear or add to the table, which would leave the iterator invalid.
         const Node node = std::move(it->node);
         table.erase(it);
         runBinding(node, event->fValue, false);
         return true;
      }
   }
   return false;
}

// Moves leave no entry in the break table, as no release follows them. A command binding does not
// take a move, which then goes on to the next map.
bool ActionMap::processMove(const InputEventInfo* event) {
   const Node* node = findNode(event->deviceType, event->deviceInst, event->modifier, event->objInst);
   if (!node || (node->flags & BindCmd))
      return false;
   const Node copy = *node;
   runBinding(copy, event->fValue, true);
   return true;
}

// Offers one event to this map and returns true only if a binding took it; kinds of action not
// listed below are left to others.
bool ActionMap::processAction(const InputEventInfo* event) {
   if (!event)
      return false;
   // Devices without a name cannot be bound.
   if (event->deviceType == UnknownDeviceType || event->deviceType == XInputDeviceType ||
       event->deviceType >= NUM_INPUT_DEVICE_TYPES)
      return false;
   switch (event->action) {
   case SI_MAKE:
      // An axis "make" reports the absolute cursor position to the canvas; it is no press.
      if (event->objType == SI_AXIS)
         return false;
      return processPress(event);
   case SI_TOUCHPRESS:
   case SI_BLUETOOTHPRESS:
   case SI_WIIMOTEPRESS:
      return processPress(event);
   case SI_BREAK:
   case SI_TOUCHRELEASE:
      // handleEvent and handleEventGlobal have already searched the table before they get here;
      // this serves callers that use processAction directly.
      return processRelease(event);
   case SI_MOVE:
      return processMove(event);
   default:
      return false;
   }
}

bool ActionMap::handleEventGlobal(const InputEventInfo* event) {
   if (!event)
      return false;
   // The table is searched before any map, so this also finishes presses that were taken by a map
   // on the stack.
   if (isReleaseAction(event->action) && processRelease(event))
      return true;
   ActionMap* global = getGlobalMap();
   return global && global->processAction(event);
}

// The counterpart of handleEventGlobal for the pushed maps. The first map to take the event ends
// the search, so maps further down see only what those above left.
bool ActionMap::handleEvent(const InputEventInfo* event) {
   if (!event)
      return false;
   if (isReleaseAction(event->action) && processRelease(event))
      return true;
   SimSet* group = getActionMapGroup();
   if (!group)
      return false;
   ActionMap* global = getGlobalMap();
   // A snapshot: a binding may push or pop maps (or delete them) while it runs.
   std::vector<SimObjectPtr<ActionMap>> maps;
   // Runs from the last member down, so the map pushed most recently comes first. The global map
   // is skipped even if a script has pushed it, since handleEventGlobal serves it.
   for (S32 i = group->size() - 1; i >= 0; --i)
      if (auto* m = dynamic_cast<ActionMap*>(group->at(i)); m && m != global)
         maps.emplace_back(m);
   for (auto& m : maps)
      if (!m.isNull() && m->processAction(event))
         return true;
   return false;
}

// ---- script methods -------------------------------------------------------------------------------

ConsoleMethod(ActionMap, bind, bool, 5, 8, "(device, action, [flags, [deadZone,] [scale,]] command)") {
   if (argc == 5)
      return object->processBind(argv[2], argv[3], "", nullptr, nullptr, argv[4]);
   // With flags: the dead zone comes first when D is given, then the scale when S is.
   const char* flags = argv[4];
   // Only the two letters that need an argument are looked for here; processBind checks the whole
   // flag text.
   const bool hasDeadZone = std::strpbrk(flags, "dD") != nullptr;
   const bool hasScale = std::strpbrk(flags, "sS") != nullptr;
   // Two leading arguments plus device, action, flags and command make 6. bind(mouse0, xaxis, "S",
   // "0.5", yaw) gives 7, and "SD" needs 8. A wrong count is refused, since otherwise a number
   // could be taken for the command.
   const S32 expected = 6 + (hasDeadZone ? 1 : 0) + (hasScale ? 1 : 0);
   if (argc != expected) {
      Con::errorf("ActionMap::bind: the flags \"%s\" take %d argument(s) before the command, %d given", flags,
                  expected - 6, argc - 6);
      return false;
   }
   // The dead zone is read before the scale whatever the order of the letters: "SD" and "DS" take
   // the same arguments. After both steps arg points at the command.
   S32 arg = 5;
   const char* deadZone = hasDeadZone ? argv[arg++] : nullptr;
   const char* scale = hasScale ? argv[arg++] : nullptr;
   return object->processBind(argv[2], argv[3], flags, deadZone, scale, argv[arg]);
}

ConsoleMethod(ActionMap, bindCmd, bool, 6, 6, "(device, action, makeCmd, breakCmd)") {
   return object->processBindCmd(argv[2], argv[3], argv[4], argv[5]);
}

ConsoleMethod(ActionMap, unbind, bool, 4, 4, "(device, action)") {
   return object->processUnbind(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, push, void, 2, 2, "() Puts the map on top of the action map stack.") {
   object->push();
}

ConsoleMethod(ActionMap, pop, void, 2, 2, "() Takes the map off the action map stack.") {
   object->pop();
}

ConsoleMethod(ActionMap, getBinding, const char*, 3, 3, "(command) The \"device\\taction\" bound to command.") {
   return Con::getReturnString(object->getBinding(argv[2]));
}

ConsoleMethod(ActionMap, getCommand, const char*, 4, 4, "(device, action) The function bound to the action.") {
   return Con::getReturnString(object->getCommand(argv[2], argv[3]));
}
