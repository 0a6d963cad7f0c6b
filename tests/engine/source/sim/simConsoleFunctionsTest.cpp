/*
 * Calls the console functions and the methods of SimObject, SimSet and SimGroup with text
 * arguments and checks the text that comes back. The helpers call and callOn build an argument
 * array for Con::execute, while the later tests run script source instead. SetUp registers
 * recordArgs as simTestRecord, which stores its arguments in gRecorded so that a test can see what
 * a schedule ran. Tests move simulated time with Sim::advanceTime, so due times can be checked to
 * the millisecond.
 */
#include "console/consoleNamespace.h"
#include "platform/platform.h"
#include "sim/scriptObject.h"
#include "sim/sim.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> gRecorded;   // the arguments of each recorded call

// A console callback is a plain function with no access to the fixture, so it records into a
// global. The text is copied, so the record does not depend on argv after the call. Element 0 is
// the function or method name, and for a method element 1 is the object's id.
void recordArgs(SimObject*, S32 argc, const char** argv) {
   std::vector<std::string> args;
   for (S32 i = 0; i < argc; ++i)
      args.push_back(argv[i]);
   gRecorded.push_back(args);
}

StringTableEntry ste(const char* s) { return StringTable->insert(s); }

class SimConsoleFunctionsTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      gRecorded.clear();
      // The counts include the function name, so a minimum of 1 allows a call without arguments. A
      // maximum of 0 means no upper limit.
      Con::addCommand(nullptr, "simTestRecord", recordArgs, "simTestRecord(...)", 1, 0);
   }
   // A global function call from text arguments, as the interpreter makes it.
   static std::string call(std::vector<std::string> args) {
      // The pointers refer to the strings in args, which is held by value and not changed until
      // the call is over.
      std::vector<const char*> argv;
      for (const auto& a : args)
         argv.push_back(a.c_str());
      return Con::execute(static_cast<S32>(argv.size()), argv.data());
   }
   // obj.method(args...)
   static std::string callOn(SimObject* obj, const char* method, std::vector<std::string> args = {}) {
      // The empty second slot is where Con::execute puts the object's id, so a method finds its
      // own arguments from argv[2] on.
      std::vector<const char*> argv = {method, ""};
      for (const auto& a : args)
         argv.push_back(a.c_str());
      return Con::execute(obj, static_cast<S32>(argv.size()), argv.data());
   }
   // Each object joins RootGroup, so it has an owner from the start. Adding it to another group
   // later moves it out of there.
   template <class T = ScriptObject> T* make(const char* name = nullptr) {
      T* obj = new T;
      EXPECT_TRUE(obj->registerObject(name));
      Sim::getRootGroup()->addObject(obj);
      return obj;
   }
   // Script-level checks need the interpreter; until it is in, Con::evaluate gives "".
   // The script tests below stand on the interpreter: a broken one fails them, never skips them.
   static ::testing::AssertionResult interpreterEvaluates() {
      // A sum is asked for because an evaluate that returns "" for everything cannot pass it. The
      // message shows what came back instead.
      const std::string got = Con::evaluate("return 1 + 1;", false, "probe.cs");
      if (got == "2")
         return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "\"return 1 + 1;\" evaluated to \"" << got << "\"";
   }
};

// ---- look-up ----------------------------------------------------------------------------------------

TEST_F(SimConsoleFunctionsTest, IsObjectAndNameToIdFindByNameOrId) {
   ScriptObject* obj = make("Finder");
   std::string id = obj->getIdString();
   // Names match in any case. RootGroup really has id 0, so nameToID gives "0" for it just as for
   // the text "0", and only isObject tells the two apart. A failed look-up gives "-1".
   struct Case {
      const char* text;
      const char* isObject;
      std::string nameToId;
   } cases[] = {
      {"Finder", "1", id},
      {"finder", "1", id},
      {obj->getIdString(), "1", id},
      {"RootGroup", "1", "0"},
      {"0", "0", "0"},   // scripts use 0 for "no object"
      {"", "0", "-1"},
      {"Nobody", "0", "-1"},
      {"987654", "0", "-1"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(call({"isObject", c.text}), c.isObject);
      EXPECT_EQ(call({"nameToID", c.text}), c.nameToId);
   }
   // `id` is a copy, so it can still be used once the object and its own id string are gone.
   obj->deleteObject();
   EXPECT_EQ(call({"isObject", id}), "0");
}

// ---- schedules --------------------------------------------------------------------------------------

TEST_F(SimConsoleFunctionsTest, ScheduleCallsTheFunctionLaterWithItsArguments) {
   // The second argument is the reference object, and "0" stands for none. A returned id of "0"
   // would mean that nothing was scheduled.
   std::string id = call({"schedule", "100", "0", "simTestRecord", "a", "b c"});
   ASSERT_NE(id, "0");
   EXPECT_EQ(call({"isEventPending", id}), "1");
   EXPECT_EQ(call({"getEventTimeLeft", id}), "100");
   EXPECT_TRUE(gRecorded.empty());   // never inside the current call
   // At time 40 an event due at 100 has 60 left and 40 behind it, while its full duration stays
   // 100.
   Sim::advanceTime(40);
   EXPECT_EQ(call({"getEventTimeLeft", id}), "60");
   EXPECT_EQ(call({"getTimeSinceStart", id}), "40");
   EXPECT_EQ(call({"getScheduleDuration", id}), "100");
   EXPECT_EQ(call({"getSimTime"}), "40");
   // 40 + 60 reaches exactly 100, and an event due at the time reached does run.
   Sim::advanceTime(60);
   ASSERT_EQ(gRecorded.size(), 1u);
   EXPECT_EQ(gRecorded[0], (std::vector<std::string>{"simTestRecord", "a", "b c"}));
   EXPECT_EQ(call({"isEventPending", id}), "0");
   EXPECT_EQ(call({"getEventTimeLeft", id}), "0");
}

TEST_F(SimConsoleFunctionsTest, CancelRemovesAScheduledCall) {
   std::string id = call({"schedule", "10", "0", "simTestRecord"});
   call({"cancel", id});
   EXPECT_EQ(call({"isEventPending", id}), "0");
   // Goes past the due time of 10, so a call that was still queued would have been recorded.
   Sim::advanceTime(20);
   EXPECT_TRUE(gRecorded.empty());
}

TEST_F(SimConsoleFunctionsTest, ScheduleWithAReferenceObjectIsDroppedWhenItDies) {
   ScriptObject* ref = make("Anchor");
   std::string byName = call({"schedule", "10", "Anchor", "simTestRecord", "by name"});
   std::string byId = call({"schedule", "10", ref->getIdString(), "simTestRecord", "by id"});
   // The control: it has the same due time but no reference object, so it must survive the
   // deletion. It is the single call recorded below.
   call({"schedule", "10", "0", "simTestRecord", "unbound"});
   ASSERT_NE(byName, "0");
   ASSERT_NE(byId, "0");
   ref->deleteObject();
   EXPECT_EQ(call({"isEventPending", byName}), "0");
   EXPECT_EQ(call({"isEventPending", byId}), "0");
   Sim::advanceTime(10);
   ASSERT_EQ(gRecorded.size(), 1u);
   EXPECT_EQ(gRecorded[0][1], "unbound");
}

TEST_F(SimConsoleFunctionsTest, AFunctionOrMethodThatIsNotThereWhenDueNamesTheLineThatScheduledIt) {
   EXPECT_TRUE(run("new ScriptObject(Timer);\n"
                   "schedule(10, 0, \"noSuchFunction\", 1);\n"
                   "Timer.schedule(10, \"noSuchMethod\");\n"
                   "schedule(20, 0, \"definedLater\");\n")
                  .empty());
   std::string timer = Sim::findObject("Timer")->getIdString();
   LogCapture log;
   // Only the first two events are due at 10. The third waits until 20, which leaves time to
   // define its function.
   Sim::advanceTime(10);
   EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "test.cs (2): noSuchFunction: Unknown command.",
                             "test.cs (3): noSuchMethod: Unknown command. Object Timer(" + timer + ") ScriptObject",
                          }));
   // A function defined before the event is due runs as usual.
   run("function definedLater() { echo(\"defined in time\"); }");
   // A second capture holds only what is printed from here on, without the two errors above.
   LogCapture later;
   Sim::advanceTime(10);
   EXPECT_EQ(later.lines(), (std::vector<std::string>{"defined in time"}));
}

TEST_F(SimConsoleFunctionsTest, ScheduleOnAMissingObjectOrWithTooFewArgumentsIsAnError) {
   LogCapture log;
   // The two failures differ: a missing object is an error and returns "0", while too few
   // arguments give a usage warning and an empty result.
   EXPECT_EQ(call({"schedule", "10", "Ghost", "simTestRecord"}), "0");
   EXPECT_EQ(log.count(Con::Error), 1u);
   EXPECT_TRUE(log.contains("Ghost"));
   EXPECT_EQ(call({"schedule", "10", "0"}), "");
   EXPECT_EQ(log.count(Con::Warning), 1u);
   EXPECT_TRUE(log.contains("schedule(ms, refObject|0, function, args...)"));
   Sim::advanceTime(20);
   EXPECT_TRUE(gRecorded.empty());
}

TEST_F(SimConsoleFunctionsTest, ObjectScheduleCallsTheMethodWithTheObjectFirst) {
   ScriptObject* obj = make("Ticker");
   // The namespace carries the object's name, so the method belongs to this object's chain. The
   // minimum of 2 covers the method name and the object id.
   Namespace::find(ste("Ticker"))->addCommand(ste("tick"), recordArgs, "tick(...)", 2, 0);
   std::string id = callOn(obj, "schedule", {"25", "tick", "x", "y"});
   ASSERT_NE(id, "0");
   EXPECT_EQ(call({"getScheduleDuration", id}), "25");
   Sim::advanceTime(25);
   ASSERT_EQ(gRecorded.size(), 1u);
   // The recorded call starts with the method name and the object's id, followed by the scheduled
   // arguments.
   EXPECT_EQ(gRecorded[0], (std::vector<std::string>{"tick", obj->getIdString(), "x", "y"}));

   // Deleted first: dropped.
   callOn(obj, "schedule", {"5", "tick"});
   obj->deleteObject();
   Sim::advanceTime(10);
   EXPECT_EQ(gRecorded.size(), 1u);
}

TEST_F(SimConsoleFunctionsTest, ScheduledDeleteRemovesTheObjectAtItsTime) {
   ScriptObject* obj = make("Fuse");
   // The pointer clears itself when the object dies, so it can be asked afterwards, when `obj`
   // would dangle.
   SimObjectPtr<ScriptObject> ptr(obj);
   callOn(obj, "schedule", {"30", "delete"});
   // One millisecond short of 30 the object must still be there, and the next step removes it.
   Sim::advanceTime(29);
   EXPECT_FALSE(ptr.isNull());
   Sim::advanceTime(1);
   EXPECT_TRUE(ptr.isNull());
}

TEST_F(SimConsoleFunctionsTest, RealTimeComesFromThePlatformClock) {
   // The clock is global to the process and has to be removed at the end. The checks between are
   // EXPECTs, which do not leave the function early, so the removal is reached even if one fails.
   Platform::installTestClock(123456);
   EXPECT_EQ(call({"getRealTime"}), "123456");
   Platform::advanceTestClock(44);
   EXPECT_EQ(call({"getRealTime"}), "123500");
   Platform::removeTestClock();
}

// ---- SimObject methods ------------------------------------------------------------------------------

TEST_F(SimConsoleFunctionsTest, IdentityMethods) {
   SimGroup* group = make<SimGroup>("Box");
   ScriptObject* obj = make("Thing");
   group->addObject(obj);
   EXPECT_EQ(callOn(obj, "getId"), obj->getIdString());
   EXPECT_EQ(callOn(obj, "getName"), "Thing");
   EXPECT_EQ(callOn(obj, "getClassName"), "ScriptObject");
   // Adding the object to Box took it out of RootGroup, where make had put it.
   EXPECT_EQ(callOn(obj, "getGroup"), group->getIdString());
   EXPECT_EQ(callOn(obj, "isMemberOfClass", {"SimObject"}), "1");
   EXPECT_EQ(callOn(obj, "isMemberOfClass", {"scriptobject"}), "1");
   EXPECT_EQ(callOn(obj, "isMemberOfClass", {"SimSet"}), "0");
   EXPECT_EQ(callOn(obj, "isMemberOfClass", {"NoSuchClass"}), "0");
   callOn(obj, "setName", {"Renamed"});
   EXPECT_EQ(Sim::findObject("Renamed"), obj);
   callOn(obj, "setName", {""});
   EXPECT_EQ(callOn(obj, "getName"), "");
   group->removeObject(obj);
   // Removal leaves the object in no group at all, which reads as "-1". The next line gives it an
   // owner again.
   EXPECT_EQ(callOn(obj, "getGroup"), "-1");
   Sim::getRootGroup()->addObject(obj);
}

TEST_F(SimConsoleFunctionsTest, CallAndIsMethodGoThroughTheChain) {
   ScriptObject* obj = make("Caller");
   // Exactly 3 arguments are accepted: the method name, the object id and n, so n is argv[2].
   Namespace::find(ste("Caller"))
      ->addCommand(ste("twice"), [](SimObject*, S32, const char** argv) -> S32 { return dAtoi(argv[2]) * 2; }, "twice(n)", 3, 3);
   EXPECT_EQ(callOn(obj, "isMethod", {"twice"}), "1");
   EXPECT_EQ(callOn(obj, "isMethod", {"getId"}), "1");
   EXPECT_EQ(callOn(obj, "isMethod", {"thrice"}), "0");
   // `call` passes the rest on as a method call of its own, so "21" arrives in argv[2] and comes
   // back doubled as 42.
   EXPECT_EQ(callOn(obj, "call", {"twice", "21"}), "42");
   EXPECT_EQ(callOn(obj, "call", {"getId"}), obj->getIdString());
}

TEST_F(SimConsoleFunctionsTest, FieldValuesByName) {
   ScriptObject* obj = make();
   EXPECT_EQ(callOn(obj, "setFieldValue", {"class", "Widget"}), "1");
   EXPECT_STREQ(obj->getDataField(ste("class"), nullptr), "Widget");
   callOn(obj, "setFieldValue", {"colour", "blue"});
   // The index becomes part of the name, so item[3] is stored as item3 and can be read in either
   // spelling.
   callOn(obj, "setFieldValue", {"item[3]", "lamp"});
   EXPECT_EQ(callOn(obj, "getFieldValue", {"colour"}), "blue");
   EXPECT_EQ(callOn(obj, "getFieldValue", {"item3"}), "lamp");
   EXPECT_EQ(callOn(obj, "getFieldValue", {"item[3]"}), "lamp");
   EXPECT_EQ(callOn(obj, "getFieldValue", {"class"}), "Widget");
   EXPECT_EQ(callOn(obj, "getFieldValue", {"missing"}), "");
   // The class field is not dynamic, so only colour and item3 count. Indexes 0 and 1 give name and
   // value split by a tab, and index 2 is past the end and gives "".
   EXPECT_EQ(callOn(obj, "getDynamicFieldCount"), "2");
   EXPECT_EQ(callOn(obj, "getDynamicField", {"0"}), "colour\tblue");
   EXPECT_EQ(callOn(obj, "getDynamicField", {"1"}), "item3\tlamp");
   EXPECT_EQ(callOn(obj, "getDynamicField", {"2"}), "");
}

TEST_F(SimConsoleFunctionsTest, DeleteRemovesTheObjectButNotTheSimGroups) {
   ScriptObject* obj = make("Victim");
   callOn(obj, "delete");
   EXPECT_EQ(Sim::findObject("Victim"), nullptr);
   LogCapture log;
   // Each of the three calls must be refused with an error of its own, hence the count of 3.
   callOn(Sim::getRootGroup(), "delete");
   callOn(Sim::getDataBlockGroup(), "delete");
   callOn(Sim::getRootGroup(), "deleteAllObjects");
   EXPECT_EQ(log.count(Con::Error), 3u);
   EXPECT_NE(Sim::getRootGroup(), nullptr);
   EXPECT_NE(Sim::getDataBlockGroup(), nullptr);
}

TEST_F(SimConsoleFunctionsTest, DumpPrintsThroughTheConsole) {
   ScriptObject* obj = make("Dumped");
   obj->setDataField(ste("class"), nullptr, "Shown");
   LogCapture log;
   callOn(obj, "dump");
   EXPECT_TRUE(log.contains("Class: ScriptObject"));
   EXPECT_TRUE(log.contains("class = \"Shown\""));
}

TEST_F(SimConsoleFunctionsTest, WrongArgumentCountsPrintTheUsage) {
   ScriptObject* obj = make();
   LogCapture log;
   // One argument too many, then too few for a method and for a function. Each call returns "" and
   // prints one warning.
   EXPECT_EQ(callOn(obj, "getId", {"extra"}), "");
   EXPECT_EQ(callOn(obj, "setName"), "");
   EXPECT_EQ(call({"isObject"}), "");
   EXPECT_EQ(log.count(Con::Warning), 3u);
   EXPECT_TRUE(log.contains("obj.setName(name)"));
}

// ---- SimSet and SimGroup methods --------------------------------------------------------------------

TEST_F(SimConsoleFunctionsTest, SetMethodsAddRemoveCountAndOrder) {
   SimSet* set = make<SimSet>("Bag");
   ScriptObject* a = make("A");
   ScriptObject* b = make("B");
   ScriptObject* c = make("C");
   LogCapture log;
   // Members may be given by name or id in one call. The missing one costs one error and does not
   // keep the others from being added, so the count is 3.
   callOn(set, "add", {"A", b->getIdString(), "C", "Missing"});
   EXPECT_EQ(log.count(Con::Error), 1u);
   EXPECT_EQ(callOn(set, "getCount"), "3");
   EXPECT_EQ(callOn(set, "getObject", {"1"}), b->getIdString());
   // Valid indexes are 0 to 2 here. Asking for 3 gives "-1" and the second error.
   EXPECT_EQ(callOn(set, "getObject", {"3"}), "-1");
   EXPECT_EQ(log.count(Con::Error), 2u);
   EXPECT_EQ(callOn(set, "isMember", {"C"}), "1");
   // The order goes from A, B, C to C, A, B, and pushToBack below turns it into A, B, C again.
   callOn(set, "bringToFront", {"C"});
   EXPECT_EQ(callOn(set, "getObject", {"0"}), c->getIdString());
   callOn(set, "pushToBack", {"C"});
   EXPECT_EQ(callOn(set, "getObject", {"2"}), c->getIdString());
   callOn(set, "remove", {"A"});
   EXPECT_EQ(callOn(set, "isMember", {"A"}), "0");
   EXPECT_EQ(callOn(set, "getCount"), "2");
   callOn(set, "clear");
   EXPECT_EQ(callOn(set, "getCount"), "0");
   EXPECT_TRUE(Sim::findObject("A") == a && Sim::findObject("C") == c);   // a set never deletes
}

TEST_F(SimConsoleFunctionsTest, GroupAddMovesAndDeleteAllObjectsDeletes) {
   SimGroup* g1 = make<SimGroup>("First");
   SimGroup* g2 = make<SimGroup>("Second");
   ScriptObject* obj = make("Mover");
   callOn(g1, "add", {"Mover"});
   // An object has one group at a time, so joining Second takes it out of First without a remove.
   callOn(g2, "add", {"Mover"});
   EXPECT_EQ(callOn(g1, "getCount"), "0");
   EXPECT_EQ(callOn(obj, "getGroup"), g2->getIdString());
   // Deletes the members but not the group itself, as the last two checks show.
   callOn(g2, "deleteAllObjects");
   EXPECT_EQ(Sim::findObject("Mover"), nullptr);
   EXPECT_EQ(Sim::findObject("Second"), g2);
}

// ---- from scripts -----------------------------------------------------------------------------------

TEST_F(SimConsoleFunctionsTest, ScriptObjectsFromScriptsUseTheirClassChain) {
   // Stops the test at once if the interpreter does not evaluate, before the script output is
   // compared.
   ASSERT_TRUE(interpreterEvaluates());
   // Hero finds hit in Fighter, its class, and walk one step further up in Person, its superClass.
   auto lines = run("function Fighter::hit(%this, %n) { return %this.getName() @ \" hits \" @ %n; }\n"
                    "function Person::walk(%this) { return \"walks\"; }\n"
                    "new ScriptObject(Hero) { class = \"Fighter\"; superClass = \"Person\"; };\n"
                    "echo(Hero.hit(3));\n"
                    "echo(Hero.walk());\n"
                    "echo(isObject(Hero) SPC nameToID(Nobody));\n"
                    "Hero.delete();\n"
                    "echo(isObject(Hero));\n");
   EXPECT_EQ(lines, (std::vector<std::string>{"Hero hits 3", "walks", "1 -1", "0"}));
}

TEST_F(SimConsoleFunctionsTest, SchedulesFromScriptsRunWhenTimeAdvances) {
   ASSERT_TRUE(interpreterEvaluates());
   // All three events are set at time 0: one at 50, the ring at 20 and one at 30 that is tied to
   // Alarm.
   auto lines = run("function later(%what) { echo(\"later \" @ %what @ \" at \" @ getSimTime()); }\n"
                    "function Clock::ring(%this, %n) { echo(\"ring \" @ %n); }\n"
                    "$ev = schedule(50, 0, \"later\", \"one\");\n"
                    "new ScriptObject(Alarm) { class = \"Clock\"; };\n"
                    "Alarm.schedule(20, \"ring\", 2);\n"
                    "$gone = schedule(30, Alarm, \"later\", \"never\");\n"
                    "echo(isEventPending($ev) SPC getEventTimeLeft($ev));\n");
   EXPECT_EQ(lines, std::vector<std::string>{"1 50"});
   LogCapture log;
   // At 25 the ring of time 20 has run. Deleting Alarm now drops the event due at 30, so only the
   // one at 50 is left for the second advance.
   Sim::advanceTime(25);
   Con::evaluate("Alarm.delete();", false, "test.cs");
   Sim::advanceTime(25);
   EXPECT_EQ(log.lines(), (std::vector<std::string>{"ring 2", "later one at 50"}));
}

TEST_F(SimConsoleFunctionsTest, ScriptCallbacksGroupsAndDataBlocksFromScripts) {
   ASSERT_TRUE(interpreterEvaluates());
   // Deleting Bag takes Apple with it, which is why Apple's onRemove prints before isObject gives
   // 0. Potion finds `use` through its className, reads heal as 5 and sits in DataBlockGroup.
   auto lines = run("function Tracker::onAdd(%this) { echo(\"added \" @ %this.getName()); }\n"
                    "function Tracker::onRemove(%this) { echo(\"removed \" @ %this.getName()); }\n"
                    "new SimGroup(Bag) { new ScriptObject(Apple) { class = \"Tracker\"; }; };\n"
                    "echo(Bag.getCount() SPC (nameToID(\"Bag/Apple\") == Apple.getId()) SPC (Apple.getGroup() == Bag.getId()));\n"
                    "Bag.delete();\n"
                    "echo(isObject(Apple));\n"
                    "datablock SimDataBlock(Potion) { className = \"Consumable\"; heal = 5; };\n"
                    "function Consumable::use(%db, %who) { return %who @ \" heals \" @ %db.heal; }\n"
                    "echo(Potion.use(\"Kim\") SPC (Potion.getGroup() == DataBlockGroup.getId()));\n");
   EXPECT_EQ(lines, (std::vector<std::string>{"added Apple", "1 1 1", "removed Apple", "0", "Kim heals 5 1"}));
}

TEST_F(SimConsoleFunctionsTest, ScriptsCanCancelAndDeleteOnASchedule) {
   ASSERT_TRUE(interpreterEvaluates());
   // $a and $b are both due at 10, so cancelling $a must leave $b alone. Bomb deletes itself at 5,
   // within the same advance.
   run("$a = schedule(10, 0, \"echo\", \"cancelled\");\n"
       "$b = schedule(10, 0, \"echo\", \"ran\");\n"
       "cancel($a);\n"
       "new ScriptObject(Bomb);\n"
       "Bomb.schedule(5, \"delete\");\n");
   LogCapture log;
   Sim::advanceTime(10);
   EXPECT_EQ(log.lines(), std::vector<std::string>{"ran"});
   // An event that ran and one that was cancelled look the same afterwards: neither is pending.
   EXPECT_EQ(runText("echo(isObject(Bomb) SPC isEventPending($a) SPC isEventPending($b));"), "0 0 0");
}

} // namespace
