/*
 * Checks how action maps turn input events into script calls. Script functions append their name
 * and value to $log, and takeLog reads and empties it, so each check sees just the calls since the
 * last one. A test binds keys or axes, sends events through processAction, handleEvent or
 * handleEventGlobal, and compares the log. A press that is taken leaves an entry in a break table
 * shared by all maps, and the matching release uses it up, so the order of events matters and some
 * tests clear the table between steps.
 */
#include "sim/actionMap.h"
#include "sim/sim.h"
#include "sim/simSet.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Every binding in these tests records into $log: "<function>(<value>) " per call.
constexpr const char* RecorderScript = R"(
   function rec(%v) { $log = $log @ "rec(" @ %v @ ") "; }
   function other(%v) { $log = $log @ "other(" @ %v @ ") "; }
)";

// Sets these fields only; the rest of the event keeps what InputEventInfo gives it.
InputEventInfo event(U32 deviceType, U32 objType, U32 objInst, U32 action, F32 value, U32 modifier = 0,
                     U32 deviceInst = 0) {
   InputEventInfo ev;
   ev.deviceType = deviceType;
   ev.deviceInst = deviceInst;
   ev.objType = objType;
   ev.objInst = objInst;
   ev.action = action;
   ev.fValue = value;
   ev.modifier = modifier;
   return ev;
}

InputEventInfo key(U32 code, U32 action, U32 modifier = 0) {
   // Releases carry 0 and other actions 1, which is why the logs read rec(1) for a press and
   // rec(0) for its release.
   const bool release = action == SI_BREAK || action == SI_TOUCHRELEASE;
   return event(KeyboardDeviceType, SI_KEY, code, action, release ? 0.0f : 1.0f, modifier);
}

class ActionMapTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      Con::evaluate(RecorderScript);
      // Starts each test with an empty log, so the first takeLog returns only what that test
      // caused.
      Con::setVariable("$log", "");
   }
   ActionMap* map(const char* name) {
      // Starts as null, so a name that is not found gives null. One test relies on this to see
      // that a map has been deleted.
      ActionMap* m = nullptr;
      Sim::findObject(name, m);
      return m;
   }
   ActionMap* newMap(const char* name) {
      run(std::string("new ActionMap(") + name + ");");
      ActionMap* m = map(name);
      // Not fatal, because the function returns a value and ASSERT macros cannot be used here.
      EXPECT_NE(m, nullptr);
      return m;
   }
   std::string takeLog() {
      // Copied into a string before the variable is cleared, since the text behind the returned
      // pointer may change with the next line.
      std::string s = Con::getVariable("$log");
      Con::setVariable("$log", "");
      return s;
   }
};

} // namespace

// ---- device names -----------------------------------------------------------------------------------

TEST(ActionMapNames, DeviceNamesParseByPrefixWithAnOptionalNumber) {
   // The name must begin with a whole device word, in any letter case, which is why "mous" and
   // "xkeyboard" fail. What follows is read as a number as far as its digits go, and anything
   // unreadable or negative counts as instance 0.
   struct Case {
      const char* name;
      bool ok;
      U32 type;
      U32 inst;
   } cases[] = {
      {"Multitouch2", true, MultitouchDeviceType, 2},
      {"WIIMOTE", true, WiimoteDeviceType, 0},
      {"bluetooth-1", true, BluetoothDeviceType, 0},   // negative instances become 0
      {"pen0", false, 0, 0},
      {"keyboard", true, KeyboardDeviceType, 0},
      {"keyboard1", true, KeyboardDeviceType, 1},
      {"mouse", true, MouseDeviceType, 0},
      {"Mouse3", true, MouseDeviceType, 3},
      {"mousex", true, MouseDeviceType, 0},            // no digits: instance 0
      {"mouse12abc", true, MouseDeviceType, 12},       // leading digits only
      {"joystick4", true, JoystickDeviceType, 4},
      {"gamepad", true, GamepadDeviceType, 0},
      {"multitouch", true, MultitouchDeviceType, 0},
      {"wiimote7", true, WiimoteDeviceType, 7},
      {"mous", false, 0, 0},
      {"", false, 0, 0},
      {"xkeyboard", false, 0, 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // 99 is no answer in the table, so an output that was not written shows up as a mismatch.
      U32 type = 99, inst = 99;
      ASSERT_EQ(ActionMap::getDeviceTypeAndInstance(c.name, type, inst), c.ok);
      if (c.ok) {
         EXPECT_EQ(type, c.type);
         EXPECT_EQ(inst, c.inst);
      }
   }
   U32 type = 0, inst = 0;
   EXPECT_FALSE(ActionMap::getDeviceTypeAndInstance(nullptr, type, inst));
}

TEST_F(ActionMapTest, DeviceNamesPrintPerTypeAndUnknownTypesAreErrors) {
   // Mouse, joystick, gamepad and multitouch names carry their instance; keyboard, bluetooth and
   // wiimote names drop it. Keyboard 5 therefore prints as "keyboard", which parses back as
   // instance 0.
   struct Case {
      U32 type;
      U32 inst;
      const char* text;
   } cases[] = {
      {MouseDeviceType, 0, "mouse0"},          {MouseDeviceType, 2, "mouse2"},
      {KeyboardDeviceType, 5, "keyboard"},     {JoystickDeviceType, 1, "joystick1"},
      {GamepadDeviceType, 3, "gamepad3"},      {MultitouchDeviceType, 2, "multitouch2"},
      {BluetoothDeviceType, 3, "bluetooth"},   {WiimoteDeviceType, 4, "wiimote"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      char buffer[ActionMap::DeviceNameSize];
      ASSERT_TRUE(ActionMap::getDeviceName(c.type, c.inst, buffer));
      EXPECT_STREQ(buffer, c.text);
   }

   for (U32 type : {0u, 5u, 9u}) {
      SCOPED_TRACE(type);
      LogCapture cap;
      char buffer[ActionMap::DeviceNameSize] = "";
      EXPECT_FALSE(ActionMap::getDeviceName(type, 3, buffer));
      auto entries = cap.entries();
      // Exactly one entry, so the error is neither left out nor logged twice.
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].level, Con::Error);
      EXPECT_EQ(entries[0].text, "ActionMap::getDeviceName: unknown device type specified, " + std::to_string(type) +
                                     " (inst: 3)");
   }

   // The longest name stays inside the 16 characters.
   char buffer[ActionMap::DeviceNameSize + 4];
   // Fills the buffer, four spare characters included, with a marker. The full name would be 10
   // letters and 10 digits, so it is cut to 15 characters plus the terminator, and the marker just
   // past the limit must still be there.
   std::memset(buffer, 'x', sizeof(buffer));
   ASSERT_TRUE(ActionMap::getDeviceName(MultitouchDeviceType, 2000000000u, buffer));
   EXPECT_EQ(std::strlen(buffer), ActionMap::DeviceNameSize - 1);
   EXPECT_EQ(buffer[ActionMap::DeviceNameSize], 'x');
}

TEST(ActionMapNames, ActionTextsParseModifiersAndObjectsPerDevice) {
   // The last word names the object and the words before it are modifiers, so a lone "shift" is
   // the key itself. Printing gives one spelling for each binding: "enter" becomes "return",
   // letters become small, and "ctrl lshift  a" comes back as "lshift ctrl a" with the double
   // space gone. 4294967296 is one more than a U32 can hold and is refused instead of wrapping to
   // 0.
   struct Case {
      U32 device;
      const char* text;
      bool ok;
      U32 mods, type, inst;
      const char* printed;   // what getActionText gives back
   } cases[] = {
      {KeyboardDeviceType, "a", true, 0, SI_KEY, KEY_A, "a"},
      {KeyboardDeviceType, "Z", true, 0, SI_KEY, KEY_Z, "z"},
      {KeyboardDeviceType, "7", true, 0, SI_KEY, KEY_0 + 7, "7"},
      {KeyboardDeviceType, "space", true, 0, SI_KEY, KEY_SPACE, "space"},
      {KeyboardDeviceType, "enter", true, 0, SI_KEY, KEY_RETURN, "return"},
      {KeyboardDeviceType, "return", true, 0, SI_KEY, KEY_RETURN, "return"},
      {KeyboardDeviceType, "escape", true, 0, SI_KEY, KEY_ESCAPE, "escape"},
      {KeyboardDeviceType, "tab", true, 0, SI_KEY, KEY_TAB, "tab"},
      {KeyboardDeviceType, "backspace", true, 0, SI_KEY, KEY_BACKSPACE, "backspace"},
      {KeyboardDeviceType, "left", true, 0, SI_KEY, KEY_LEFT, "left"},
      {KeyboardDeviceType, "right", true, 0, SI_KEY, KEY_RIGHT, "right"},
      {KeyboardDeviceType, "up", true, 0, SI_KEY, KEY_UP, "up"},
      {KeyboardDeviceType, "down", true, 0, SI_KEY, KEY_DOWN, "down"},
      {KeyboardDeviceType, "f1", true, 0, SI_KEY, KEY_F1, "f1"},
      {KeyboardDeviceType, "F12", true, 0, SI_KEY, KEY_F12, "f12"},
      {KeyboardDeviceType, "f24", true, 0, SI_KEY, KEY_F24, "f24"},
      {KeyboardDeviceType, "f25", false, 0, 0, 0, ""},
      {KeyboardDeviceType, "f0", false, 0, 0, 0, ""},
      {KeyboardDeviceType, "numpad4", true, 0, SI_KEY, KEY_NUMPAD0 + 4, "numpad4"},
      {KeyboardDeviceType, "shift a", true, SI_SHIFT, SI_KEY, KEY_A, "shift a"},
      {KeyboardDeviceType, "ctrl lshift  a", true, SI_CTRL | SI_LSHIFT, SI_KEY, KEY_A, "lshift ctrl a"},
      {KeyboardDeviceType, "ralt tab", true, SI_RALT, SI_KEY, KEY_TAB, "ralt tab"},
      {KeyboardDeviceType, "shift", true, 0, SI_KEY, KEY_SHIFT, "shift"},   // the key itself
      {KeyboardDeviceType, "meta a", false, 0, 0, 0, ""},
      {KeyboardDeviceType, "nokey", false, 0, 0, 0, ""},
      {KeyboardDeviceType, "", false, 0, 0, 0, ""},
      {MouseDeviceType, "button0", true, 0, SI_BUTTON, KEY_BUTTON0, "button0"},
      {MouseDeviceType, "button2", true, 0, SI_BUTTON, KEY_BUTTON2, "button2"},
      {MouseDeviceType, "button32", false, 0, 0, 0, ""},
      {MouseDeviceType, "xaxis", true, 0, SI_AXIS, SI_XAXIS, "xaxis"},
      {MouseDeviceType, "yaxis", true, 0, SI_AXIS, SI_YAXIS, "yaxis"},
      {MouseDeviceType, "shift zaxis", true, SI_SHIFT, SI_AXIS, SI_ZAXIS, "shift zaxis"},
      {MultitouchDeviceType, "touch", true, 0, SI_TOUCH, TouchEventObject, "touch"},
      {MultitouchDeviceType, "button0", false, 0, 0, 0, ""},
      {BluetoothDeviceType, "12", true, 0, SI_BLUETOOTH, 12, "12"},
      {WiimoteDeviceType, "3", true, 0, SI_WIIMOTE, 3, "3"},
      {WiimoteDeviceType, "ctrl 4", true, SI_CTRL, SI_WIIMOTE, 4, "ctrl 4"},
      {WiimoteDeviceType, "a", false, 0, 0, 0, ""},
      {WiimoteDeviceType, "-1", false, 0, 0, 0, ""},
      {WiimoteDeviceType, "4294967296", false, 0, 0, 0, ""},
      {XInputDeviceType, "a", false, 0, 0, 0, ""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.device) + " \"" + c.text + "\"");
      ActionMap::EventDescriptor d;
      ASSERT_EQ(ActionMap::createEventDescriptor(c.device, c.text, d), c.ok);
      if (!c.ok)
         continue;
      EXPECT_EQ(d.flags, c.mods);
      EXPECT_EQ(d.eventType, c.type);
      EXPECT_EQ(d.eventCode, c.inst);
      // Prints from the parsed descriptor, so both directions are checked against each other.
      EXPECT_EQ(ActionMap::getActionText(c.device, d.flags, d.eventType, d.eventCode), c.printed);
   }
}

// printf's %g keeps six significant digits: 1234567 rounds to 1.23457e+06, and 0.1f, slightly
// above 0.1 once widened to F64, still prints as 0.1.
TEST(ActionMapNames, FloatArgumentsAreFormattedLikePrintfG) {
   struct Case {
      F64 v;
      const char* text;
   } cases[] = {{1.0, "1"}, {0.0, "0"}, {-0.5, "-0.5"}, {1.5, "1.5"}, {0.1f, "0.1"}, {1234567.0, "1.23457e+06"},
                {-2.5e-5, "-2.5e-05"}, {512.0, "512"}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_STREQ(Con::getFloatArg(c.v), c.text);
   }
}

// ---- actions ----------------------------------------------------------------------------------------

TEST_F(ActionMapTest, ProcessActionTakesPressReleaseAndMoveCodesOnly) {
   ActionMap* m = newMap("codeMap");
   ASSERT_TRUE(m->processBind("keyboard", "a", "", nullptr, nullptr, "rec"));
   struct Case {
      U32 action;
      bool taken;
      const char* log;
   } cases[] = {
      {SI_MAKE, true, "rec(1) "},           {SI_TOUCHPRESS, true, "rec(1) "},
      {SI_BLUETOOTHPRESS, true, "rec(1) "}, {SI_WIIMOTEPRESS, true, "rec(1) "},
      {SI_MOVE, true, "rec(1) "},           {SI_REPEAT, false, ""},
      {0, false, ""},                       {7, false, ""},
      {10, false, ""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.action);
      InputEventInfo ev = key(KEY_A, c.action);
      // The same value goes with each code, so only the code decides whether the event is taken.
      ev.fValue = 1.0f;
      EXPECT_EQ(m->processAction(&ev), c.taken);
      EXPECT_EQ(takeLog(), c.log);
      // Presses that were taken wait here for a release. Without clearing them, the first release
      // in the loop below would find one and be taken.
      ActionMap::clearBreakTable();
   }

   // Releases are taken through the break table: only after a press.
   for (U32 release : {static_cast<U32>(SI_BREAK), static_cast<U32>(SI_TOUCHRELEASE)}) {
      SCOPED_TRACE(release);
      InputEventInfo up = key(KEY_A, release);
      // No press has come before it, so there is nothing to release, although the key is bound.
      EXPECT_FALSE(m->processAction(&up));
      InputEventInfo down = key(KEY_A, SI_MAKE);
      ASSERT_TRUE(m->processAction(&down));
      EXPECT_TRUE(m->processAction(&up));
      EXPECT_EQ(takeLog(), "rec(1) rec(0) ");
      // The release used up its entry, so the next round of the loop starts again from an empty
      // table.
      EXPECT_EQ(ActionMap::getBreakTableSize(), 0u);
   }

   // An unbound object, a device without a name and a null event are never taken.
   InputEventInfo b = key(KEY_A + 1, SI_MAKE);
   EXPECT_FALSE(m->processAction(&b));
   // The object code is the bound KEY_A, so it is the device type alone that gets the event
   // refused.
   InputEventInfo x = event(XInputDeviceType, SI_KEY, KEY_A, SI_MAKE, 1.0f);
   EXPECT_FALSE(m->processAction(&x));
   EXPECT_FALSE(m->processAction(nullptr));
   EXPECT_EQ(takeLog(), "");
}

TEST_F(ActionMapTest, AnAbsolutePositionReportOnAnAxisIsNoPress) {
   ActionMap* m = newMap("axisMap");
   ASSERT_TRUE(m->processBind("mouse", "xaxis", "", nullptr, nullptr, "rec"));
   // 512 stands for a place on the screen, not a movement. Taking it would call the function with
   // a huge value and leave a break entry that no release would ever use up.
   InputEventInfo make = event(MouseDeviceType, SI_AXIS, SI_XAXIS, SI_MAKE, 512.0f);
   EXPECT_FALSE(m->processAction(&make));
   EXPECT_EQ(ActionMap::getBreakTableSize(), 0u);
   InputEventInfo move = event(MouseDeviceType, SI_AXIS, SI_XAXIS, SI_MOVE, -3.0f);
   EXPECT_TRUE(m->processAction(&move));
   EXPECT_EQ(takeLog(), "rec(-3) ");
}

TEST_F(ActionMapTest, FlagsShapeTheValueTheFunctionGets) {
   const F32 e = 2.7182817f;
   // The rows fix the order of the steps: range, dead zone, invert and non-linear, then scale,
   // whatever order the flags are written in. "R" maps 0..1 to -1..1 as 2v - 1, so 0.75 gives 0.5
   // and 0 gives -1. The ends of a dead zone count as inside it. "N" raises the size to the power
   // e and keeps the sign, so 0.5 becomes about 0.152, and a scale of 2 after it gives about
   // 0.304.
   struct Case {
      const char* bind;   // the script arguments after (mouse, xaxis,
      F32 value;
      // A string and not a pointer, so each row keeps its own copy of the text while getFloatArg
      // is called again for later rows.
      std::string expected;
   } cases[] = {
      {"rec", 0.5f, "0.5"},
      {"\"R\", rec", 0.75f, "0.5"},
      {"\"r\", rec", 0.0f, "-1"},
      {"\"I\", rec", 0.5f, "-0.5"},
      {"\"S\", 2.5, rec", 0.25f, "0.625"},
      {"\"D\", \"-0.1 0.1\", rec", 0.05f, "0"},
      {"\"D\", \"-0.1 0.1\", rec", -0.1f, "0"},
      {"\"D\", \"-0.1 0.1\", rec", 0.2f, "0.2"},
      {"\"N\", rec", 0.5f, Con::getFloatArg(std::pow(0.5f, e))},
      {"\"N\", rec", -0.5f, Con::getFloatArg(-std::pow(0.5f, e))},
      // The dead zone comes before the scale whatever the flags' order.
      {"\"SD\", \"-0.1 0.1\", 1.5, rec", 0.5f, "0.75"},
      {"\"DS\", \"-0.1 0.1\", 1.5, rec", 0.05f, "0"},
      // Ranged before the dead zone: 0.5 ranges to 0, inside the zone.
      {"\"RD\", \"-0.1 0.1\", rec", 0.5f, "0"},
      // Dead zone before inverting: -0.2 is outside 0..0.3.
      {"\"ID\", \"0 0.3\", rec", -0.2f, "0.2"},
      // Non-linear before the scale.
      {"\"NS\", 2, rec", 0.5f, Con::getFloatArg(2.0f * std::pow(0.5f, e))},
      {"\"RIDSN\", \"-0.1 0.1\", 10, rec", 1.0f, "-10"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.bind);
      // The map is made anew for each row, so no flags or ranges are left from the binding before.
      run(std::string("if (isObject(flagMap)) flagMap.delete(); new ActionMap(flagMap); $ok = flagMap.bind(mouse, xaxis, ") +
          c.bind + ");");
      ASSERT_EQ(std::string(Con::getVariable("$ok")), "1");
      InputEventInfo move = event(MouseDeviceType, SI_AXIS, SI_XAXIS, SI_MOVE, c.value);
      // A move leaves the axis free for the next row; no release is needed.
      ASSERT_TRUE(map("flagMap")->processAction(&move));
      EXPECT_EQ(takeLog(), "rec(" + c.expected + ") ");
   }
}

TEST_F(ActionMapTest, BadBindingsAreReportedAndBindNothing) {
   newMap("badMap");
   // "S" and "D" each need one argument ahead of the function. For "D" it is a single string of
   // two numbers, the smaller first, so "0.5 0.1", a lone "0.1" and three numbers are refused, and
   // 1, 2 given apart counts as two arguments.
   struct Case {
      const char* args;
      const char* message;
   } cases[] = {
      {"pen, a, rec", "unknown device \"pen\""},
      {"keyboard, \"hyper a\", rec", "could not read the action \"hyper a\""},
      {"keyboard, a, \"X\", rec", "unknown flag 'X'"},
      {"keyboard, a, \"S\", rec", "take 1 argument(s) before the command, 0 given"},
      {"keyboard, a, \"D\", 1, 2, rec", "take 1 argument(s) before the command, 2 given"},
      {"keyboard, a, \"D\", \"0.1\", rec", "the dead zone \"0.1\" is not \"begin end\""},
      {"keyboard, a, \"D\", \"0.5 0.1\", rec", "the dead zone \"0.5 0.1\" is not \"begin end\""},
      {"keyboard, a, \"D\", \"0 1 2\", rec", "is not \"begin end\""},
      {"keyboard, a, \"S\", \"fast\", rec", "the scale \"fast\" is not a number"},
      {"keyboard, a, \"\"", "no function given"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.args);
      LogCapture cap;
      run(std::string("$ok = badMap.bind(") + c.args + ");");
      EXPECT_EQ(std::string(Con::getVariable("$ok")), "0");
      EXPECT_TRUE(cap.contains(c.message)) << cap.text();
      EXPECT_GE(cap.count(Con::Error), 1u);
   }
   // A refused binding may have created the entry for its device, but it must not have put a node
   // in it. The empty check comes first so that element 0 is read only when it exists.
   EXPECT_TRUE(map("badMap")->getDeviceMaps().empty() || map("badMap")->getDeviceMaps()[0].nodes.empty());
   EXPECT_EQ(std::string(Con::getVariable("$ok")), "0");
}

TEST_F(ActionMapTest, BindingsCanBeReadBackReplacedAndRemoved) {
   newMap("readMap");
   // Results go into script variables and are checked afterwards, so each one shows the map as it
   // stood at that step. rec is bound twice: getBinding gives the keyboard binding at first and
   // the wiimote one after "shift a" has been rebound and removed.
   run(R"(
      readMap.bind(keyboard, "shift a", rec);
      readMap.bind(mouse0, button0, other);
      readMap.bindCmd(keyboard, escape, "$x = 1;", "$x = 0;");
      readMap.bind(wiimote, 3, rec);
      $b1 = readMap.getBinding(other);
      $b2 = readMap.getBinding(REC);
      $c1 = readMap.getCommand(keyboard, "shift a");
      $c2 = readMap.getCommand(keyboard, escape);
      $c3 = readMap.getCommand(keyboard, a);
      readMap.bind(keyboard, "shift a", other);
      $c4 = readMap.getCommand(keyboard, "shift a");
      $u1 = readMap.unbind(keyboard, "shift a");
      $u2 = readMap.unbind(keyboard, "shift a");
      $c5 = readMap.getCommand(keyboard, "shift a");
      $b3 = readMap.getBinding(rec);
   )");
   EXPECT_STREQ(Con::getVariable("$b1"), "mouse0\tbutton0");
   // The script asked for REC, so function names are matched without regard to case.
   EXPECT_STREQ(Con::getVariable("$b2"), "keyboard\tshift a");
   EXPECT_STREQ(Con::getVariable("$c1"), "rec");
   // A bindCmd binding reads back as its make and break commands with a tab between them.
   EXPECT_STREQ(Con::getVariable("$c2"), "$x = 1;\t$x = 0;");
   // Plain "a" is not the same binding as "shift a", so nothing is found.
   EXPECT_STREQ(Con::getVariable("$c3"), "");
   EXPECT_STREQ(Con::getVariable("$c4"), "other");
   EXPECT_STREQ(Con::getVariable("$u1"), "1");
   // The second unbind has nothing left to remove and says so.
   EXPECT_STREQ(Con::getVariable("$u2"), "0");
   EXPECT_STREQ(Con::getVariable("$c5"), "");
   EXPECT_STREQ(Con::getVariable("$b3"), "wiimote\t3");
}

TEST_F(ActionMapTest, ModifiersMustFitAndThePlainBindingAnswersTheRest) {
   ActionMap* m = newMap("modMap");
   ASSERT_TRUE(m->processBind("keyboard", "shift a", "", nullptr, nullptr, "rec"));
   ASSERT_TRUE(m->processBind("keyboard", "lctrl a", "", nullptr, nullptr, "other"));
   ASSERT_TRUE(m->processBind("keyboard", "b", "", nullptr, nullptr, "other"));
   // "shift" accepts either shift key, while "lctrl" accepts the left one only. The held modifiers
   // must match in full: shift with alt does not fit "shift a", and key A has no plain binding to
   // fall back on. The next key has one, and it answers with or without modifiers.
   struct Case {
      U32 key;
      U32 mods;
      const char* function;   // nullptr: not taken
   } cases[] = {
      {KEY_A, SI_LSHIFT, "rec"},  {KEY_A, SI_RSHIFT, "rec"},           {KEY_A, SI_SHIFT, "rec"},
      {KEY_A, SI_LCTRL, "other"}, {KEY_A, SI_RCTRL, nullptr},          {KEY_A, 0, nullptr},
      {KEY_A, SI_LSHIFT | SI_LALT, nullptr},
      {(KEY_A + 1), 0, "other"},        {(KEY_A + 1), SI_LSHIFT | SI_RCTRL, "other"},   // held modifiers, plain binding
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.key) + " mods " + std::to_string(c.mods));
      const ActionMap::Node* n = m->findNode(KeyboardDeviceType, 0, c.mods, c.key);
      if (!c.function) {
         EXPECT_EQ(n, nullptr);
         continue;
      }
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->consoleFunction, c.function);
   }
   // The modifier key itself binds by its plain name while it is held.
   ASSERT_TRUE(m->processBind("keyboard", "lshift", "", nullptr, nullptr, "rec"));
   // Pressing left shift also sets the left shift bit in the event itself. The binding was made
   // without modifiers, so that bit must not keep it from matching.
   InputEventInfo shiftDown = key(KEY_LSHIFT, SI_MAKE, SI_LSHIFT);
   EXPECT_TRUE(m->processAction(&shiftDown));
   EXPECT_EQ(takeLog(), "rec(1) ");
}

TEST_F(ActionMapTest, ReleaseRunsTheBreakOfTheBindingThatTookThePress) {
   ActionMap* a = newMap("mapA");
   ActionMap* b = newMap("mapB");
   run(R"(
      mapA.bindCmd(keyboard, a, "$log = $log @ \"makeA \";", "$log = $log @ \"breakA \";");
      mapB.bind(keyboard, a, other);
      mapA.push();
   )");
   InputEventInfo down = key(KEY_A, SI_MAKE);
   // Carries no modifiers and is reused throughout, also for the release of a shifted press at the
   // end.
   InputEventInfo up = key(KEY_A, SI_BREAK);

   // The maps change between press and release: mapA's break still runs.
   ASSERT_TRUE(ActionMap::handleEvent(&down));
   // mapA is off the stack and mapB holds the same key when the release comes. Choosing the
   // binding again at that point would log other(0) instead of breakA.
   run("mapA.pop(); mapB.push();");
   ASSERT_TRUE(ActionMap::handleEvent(&up));
   EXPECT_EQ(takeLog(), "makeA breakA ");

   // Now mapB has the key; rebinding it before the release does not change the release.
   ASSERT_TRUE(ActionMap::handleEvent(&down));
   // Replaces the binding while the key is down. The log still ends in other(0), so what the
   // release runs was settled at the press and not read from the map later.
   run("mapB.bind(keyboard, a, rec);");
   ASSERT_TRUE(ActionMap::handleEvent(&up));
   EXPECT_EQ(takeLog(), "other(1) other(0) ");

   // The map that took the press is deleted before the release; the release is still taken
   // once, a second one is not.
   run("mapB.pop(); mapA.push();");
   ASSERT_TRUE(ActionMap::handleEvent(&down));
   // From here on a points to a deleted map and must not be used. The break command still runs, so
   // the break entry cannot depend on the map being alive.
   a->deleteObject();
   EXPECT_TRUE(ActionMap::handleEvent(&up));
   EXPECT_FALSE(ActionMap::handleEvent(&up));
   EXPECT_EQ(takeLog(), "makeA breakA ");

   // Two presses without a release in between (two fingers): each release runs one break.
   run("mapB.push();");
   ASSERT_TRUE(ActionMap::handleEvent(&down));
   ASSERT_TRUE(ActionMap::handleEvent(&down));
   // Each press adds its own entry even for the same key, and each release removes one, so the
   // third release finds nothing. mapB logs rec here because of the rebinding further up.
   EXPECT_EQ(ActionMap::getBreakTableSize(), 2u);
   EXPECT_TRUE(ActionMap::handleEvent(&up));
   EXPECT_TRUE(ActionMap::handleEvent(&up));
   EXPECT_FALSE(ActionMap::handleEvent(&up));
   EXPECT_EQ(takeLog(), "rec(1) rec(1) rec(0) rec(0) ");

   // Releasing the modifier first does not strand the break of "shift a".
   run("mapB.bind(keyboard, \"shift a\", other);");
   InputEventInfo shiftedDown = key(KEY_A, SI_MAKE, SI_LSHIFT);
   ASSERT_TRUE(ActionMap::handleEvent(&shiftedDown));
   // The release comes without the shift bit, so an entry has to be found by device and key and
   // not by modifiers.
   EXPECT_TRUE(ActionMap::handleEvent(&up));
   EXPECT_EQ(takeLog(), "other(1) other(0) ");
   (void)b;
}

TEST_F(ActionMapTest, ABindingMayChangeTheStackWhileItRuns) {
   newMap("selfMap");
   newMap("lowMap");
   // selfMap is pushed last and so is asked first. Its command deletes the very map whose binding
   // is running, so handleEvent must not go back to that map or its node once the command has run.
   run(R"(
      lowMap.bind(keyboard, a, other);
      lowMap.push();
      selfMap.bindCmd(keyboard, a, "selfMap.delete(); $log = $log @ \"gone \";", "");
      selfMap.push();
   )");
   InputEventInfo down = key(KEY_A, SI_MAKE);
   EXPECT_TRUE(ActionMap::handleEvent(&down));
   EXPECT_EQ(map("selfMap"), nullptr);
   EXPECT_EQ(takeLog(), "gone ");
   // Drops what the first press left behind, so that the next one starts afresh.
   ActionMap::clearBreakTable();
   // The same key now reaches lowMap, which shows that the deleted map has left the stack.
   EXPECT_TRUE(ActionMap::handleEvent(&down));
   EXPECT_EQ(takeLog(), "other(1) ");
}

TEST_F(ActionMapTest, GlobalMapFirstThenTheStackFromTheTop) {
   ActionMap* global = ActionMap::getGlobalMap();
   ASSERT_NE(global, nullptr);
   EXPECT_EQ(map("GlobalActionMap"), global);
   SimSet* group = ActionMap::getActionMapGroup();
   ASSERT_NE(group, nullptr);
   EXPECT_EQ(Sim::findObject("ActionMapGroup"), group);

   newMap("lower");
   newMap("upper");
   run(R"(
      GlobalActionMap.bind(keyboard, g, rec);
      lower.bind(keyboard, a, rec);
      upper.bind(keyboard, a, other);
      lower.push();
      upper.push();
   )");
   // Key codes for letters run on from KEY_A, so six further is g.
   InputEventInfo g = key(KEY_A + 6, SI_MAKE);
   InputEventInfo a = key(KEY_A, SI_MAKE);
   // The global map is asked only through handleEventGlobal, even when pushed.
   EXPECT_TRUE(ActionMap::handleEventGlobal(&g));
   EXPECT_FALSE(ActionMap::handleEventGlobal(&a));
   run("GlobalActionMap.push();");
   // The global map is on the stack now, yet the ordinary path passes over it. Otherwise a key it
   // had already answered through handleEventGlobal could run twice.
   EXPECT_FALSE(ActionMap::handleEvent(&g));
   EXPECT_EQ(takeLog(), "rec(1) ");

   // Both maps bind this key; upper was pushed last, and the event stops at the first map that
   // takes it.
   EXPECT_TRUE(ActionMap::handleEvent(&a));
   EXPECT_EQ(takeLog(), "other(1) ");
   run("lower.push();");   // pushing again moves it to the top
   EXPECT_TRUE(ActionMap::handleEvent(&a));
   EXPECT_EQ(takeLog(), "rec(1) ");
   run("lower.pop(); upper.pop();");
   EXPECT_FALSE(ActionMap::handleEvent(&a));
   // The presses above were never released, so their entries are still waiting in the table.
   ActionMap::clearBreakTable();

   // A script may make the global map anew after deleting it.
   run("GlobalActionMap.delete(); new ActionMap(GlobalActionMap); GlobalActionMap.bind(keyboard, g, other);");
   // Has to reach the newly made map, so it cannot hold on to the old object. The pointer fetched
   // at the top of the test is no longer valid here.
   EXPECT_TRUE(ActionMap::handleEventGlobal(&g));
   EXPECT_EQ(takeLog(), "other(1) ");
}

TEST_F(ActionMapTest, AddedDevicesBindTheirObjects) {
   ActionMap* m = newMap("deviceMap");
   run(R"(
      deviceMap.bind(multitouch, touch, rec);
      deviceMap.bind(bluetooth, 5, other);
      deviceMap.bind(wiimote, 2, rec);
      deviceMap.push();
   )");
   // The rows run in order and build on each other: a release is taken only because the row before
   // it was a press on the same object. Binding "multitouch" without a number means instance 0, so
   // a touch from instance 1 is not taken. Bluetooth and wiimote presses have their own codes, but
   // a plain SI_BREAK releases them.
   struct Step {
      InputEventInfo ev;
      bool taken;
      const char* log;
   } steps[] = {
      {event(MultitouchDeviceType, SI_TOUCH, TouchEventObject, SI_TOUCHPRESS, 1.0f), true, "rec(1) "},
      {event(MultitouchDeviceType, SI_TOUCH, TouchEventObject, SI_TOUCHRELEASE, 0.0f), true, "rec(0) "},
      {event(MultitouchDeviceType, SI_TOUCH, TouchEventObject, SI_TOUCHPRESS, 1.0f, 0, 1), false, ""},
      {event(BluetoothDeviceType, SI_BLUETOOTH, 5, SI_BLUETOOTHPRESS, 1.0f), true, "other(1) "},
      {event(BluetoothDeviceType, SI_BLUETOOTH, 5, SI_BREAK, 0.0f), true, "other(0) "},
      {event(BluetoothDeviceType, SI_BLUETOOTH, 6, SI_BLUETOOTHPRESS, 1.0f), false, ""},
      {event(WiimoteDeviceType, SI_WIIMOTE, 2, SI_WIIMOTEPRESS, 1.0f), true, "rec(1) "},
      {event(WiimoteDeviceType, SI_WIIMOTE, 2, SI_BREAK, 0.0f), true, "rec(0) "},
      // The same number on the other device is another binding.
      {event(WiimoteDeviceType, SI_WIIMOTE, 5, SI_WIIMOTEPRESS, 1.0f), false, ""},
   };
   for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.ev.deviceType) + "/" + std::to_string(s.ev.objInst) + " action " +
                   std::to_string(s.ev.action));
      EXPECT_EQ(ActionMap::handleEvent(&s.ev), s.taken);
      // Rows that are not taken must leave the log empty as well, so no function was called on the
      // way.
      EXPECT_EQ(takeLog(), s.log);
   }
   (void)m;
}

TEST_F(ActionMapTest, MissingGroupAndMapsAreSafe) {
   // After the sim has gone (and before it is back) nothing is taken and nothing crashes.
   Sim::shutdown();
   InputEventInfo a = key(KEY_A, SI_MAKE);
   // Both lookups give null while the sim is down, and the two handlers must answer false for a
   // valid key event instead of following those pointers.
   EXPECT_EQ(ActionMap::getGlobalMap(), nullptr);
   EXPECT_EQ(ActionMap::getActionMapGroup(), nullptr);
   EXPECT_FALSE(ActionMap::handleEventGlobal(&a));
   EXPECT_FALSE(ActionMap::handleEvent(&a));
   // Brings the sim back, which also makes the global map again, so the fixture's TearDown finds
   // the sim running.
   Sim::init();
   EXPECT_NE(ActionMap::getGlobalMap(), nullptr);
}
