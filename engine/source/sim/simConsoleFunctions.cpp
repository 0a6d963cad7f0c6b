// What scripts reach of the simulation: object look-up, schedules and time, and the methods of
// SimObject, SimSet and SimGroup.
#include "console/console.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "sim/simSet.h"

#include <string>
#include <vector>

namespace {

// "0" (and "") is how scripts say "no object", although the root group has id 0.
bool isNoObject(const char* text) {
   // Callers test this before Sim::findObject, which would otherwise be asked for id 0, the root
   // group.
   if (!text || !*text)
      return true;
   // A text of zeros only counts as no object: "0" and "000" do, while "10" and "0a" stop at their
   // first other character.
   for (const char* p = text; *p; ++p)
      if (*p != '0')
         return false;
   return true;
}

// Negative numbers become 0 instead of wrapping to a huge unsigned id (-1 would turn into
// 4294967295). 0 is also what the schedule function returns when it queues nothing.
U32 eventId(const char* text) {
   S32 id = dAtoi(text);
   return id > 0 ? static_cast<U32>(id) : 0;
}

// A negative delay counts as none: "-50" gives 0, so the event falls due at the current simulation
// time.
SimTime delayMs(const char* text) {
   S32 ms = dAtoi(text);
   return ms > 0 ? static_cast<SimTime>(ms) : 0;
}

// "name" or "name[index]": the field name and its array text.
void splitFieldName(const char* text, std::string& slot, std::string& array) {
   std::string s = text ? text : "";
   size_t open = s.find('[');
   // The split runs from the first '[' to a ']' that must end the text. "skin[2]" has size 7 and
   // open 4, so the slot is "skin" and the array text is the 7 - 4 - 2 = 1 character "2". "skin[2"
   // has no closing bracket and stays whole as the slot. "[2]" gives an empty slot, which both
   // callers turn away.
   if (open != std::string::npos && !s.empty() && s.back() == ']') {
      slot = s.substr(0, open);
      array = s.substr(open + 1, s.size() - open - 2);
   } else {
      slot = s;
      array.clear();
   }
}

bool isSimRoot(SimObject* obj) { return obj == Sim::getRootGroup() || obj == Sim::getDataBlockGroup(); }

} // namespace

// ---- look-up ----------------------------------------------------------------------------------------

ConsoleFunction(isObject, bool, 2, 2, "isObject(object): 1 if the name or id is a live object, else 0.") {
   // Without this test isObject(0) would look up the root group, although scripts mean "no object"
   // by it.
   if (isNoObject(argv[1]))
      return false;
   return Sim::findObject(argv[1]) != nullptr;
}

ConsoleFunction(nameToID, S32, 2, 2, "nameToID(name): the id of the named object, or -1.") {
   SimObject* obj = Sim::findObject(argv[1]);
   // A miss is -1 and not 0, because 0 is the root group's own id.
   return obj ? static_cast<S32>(obj->getId()) : -1;
}

// ---- schedules and time -----------------------------------------------------------------------------

ConsoleFunction(schedule, S32, 4, 0,
                "schedule(ms, refObject|0, function, args...): calls the function after ms; dropped if refObject "
                "is deleted first. Returns the event id.") {
   // Stays null when the script passes 0 or "", which leaves the event tied to no object.
   SimObject* refObject = nullptr;
   if (!isNoObject(argv[2])) {
      refObject = Sim::findObject(argv[2]);
      // A reference that was given but cannot be found refuses the whole call; queued without it,
      // the function would run with nothing to cancel it on deletion.
      if (!refObject) {
         Con::errorf("schedule: unable to find object '%s'; \"%s\" is not scheduled.", argv[2], argv[3]);
         return 0;
      }
   }
   // Skips the command name, the delay and the reference, so the function name becomes the event's
   // argv[0]. For schedule(100, 0, "foo", 7), argc is 5 and the event stores two texts, "foo" and
   // "7".
   SimConsoleEvent* event = new SimConsoleEvent(argc - 3, argv + 3, false);
   // postEvent takes an absolute time, hence the sum. The manager owns the event from here on, so
   // it must not be deleted or used afterwards.
   return static_cast<S32>(Sim::postEvent(refObject, event, Sim::getCurrentTime() + delayMs(argv[1])));
}

ConsoleFunction(cancel, void, 2, 2, "cancel(eventId): removes a scheduled event.") {
   Sim::cancelEvent(eventId(argv[1]));
}

ConsoleFunction(isEventPending, bool, 2, 2, "isEventPending(eventId): 1 while the event is still to run.") {
   return Sim::isEventPending(eventId(argv[1]));
}

ConsoleFunction(getEventTimeLeft, S32, 2, 2, "getEventTimeLeft(eventId): ms until the event runs (0 if not pending).") {
   return static_cast<S32>(Sim::getEventTimeLeft(eventId(argv[1])));
}

ConsoleFunction(getTimeSinceStart, S32, 2, 2, "getTimeSinceStart(eventId): ms since the event was scheduled.") {
   return static_cast<S32>(Sim::getTimeSinceStart(eventId(argv[1])));
}

ConsoleFunction(getScheduleDuration, S32, 2, 2, "getScheduleDuration(eventId): the delay the event was scheduled with.") {
   return static_cast<S32>(Sim::getScheduleDuration(eventId(argv[1])));
}

ConsoleFunction(getSimTime, S32, 1, 1, "getSimTime(): the simulation time in ms.") {
   // Moves only when the simulation is advanced, unlike getRealTime below, which reads the
   // platform's clock.
   return static_cast<S32>(Sim::getCurrentTime());
}

ConsoleFunction(getRealTime, S32, 1, 1, "getRealTime(): wall-clock ms (arbitrary origin).") {
   return static_cast<S32>(Platform::getRealMilliseconds());
}

// ---- SimObject --------------------------------------------------------------------------------------

ConsoleMethod(SimObject, getId, S32, 2, 2, "obj.getId(): the object's id.") {
   return static_cast<S32>(object->getId());
}

ConsoleMethod(SimObject, getName, const char*, 2, 2, "obj.getName(): the object's name, or \"\".") {
   // An unnamed object can have a null name, which is turned into an empty text for the script.
   return object->getName() ? object->getName() : "";
}

ConsoleMethod(SimObject, setName, void, 3, 3, "obj.setName(name): renames the object (\"\" clears the name).") {
   object->assignName(argv[2]);
}

ConsoleMethod(SimObject, getClassName, const char*, 2, 2, "obj.getClassName(): the engine class of the object.") {
   return object->getClassName();
}

ConsoleMethod(SimObject, isMemberOfClass, bool, 3, 3, "obj.isMemberOfClass(className): 1 if the object is of that class or derives from it.") {
   AbstractClassRep* rep = AbstractClassRep::findClassRep(argv[2]);
   // An unknown class name finds no rep and gives false without an error.
   return rep && object->getClassRep()->isClass(rep);
}

ConsoleMethod(SimObject, getGroup, S32, 2, 2, "obj.getGroup(): the id of the object's group, or -1.") {
   SimGroup* group = object->getGroup();
   // An object directly in the root group returns 0, so a script must compare with -1 to learn
   // that there is no group.
   return group ? static_cast<S32>(group->getId()) : -1;
}

ConsoleMethod(SimObject, delete, void, 2, 2, "obj.delete(): deletes the object now.") {
   // The root and datablock groups hold the simulation's own structure, so they are refused here
   // and go only with the simulation itself.
   if (isSimRoot(object)) {
      Con::errorf("%s cannot be deleted from a script.", object->getName());
      return;
   }
   // The object may be gone after this call, so nothing may touch it below.
   object->deleteObject();
}

ConsoleMethod(SimObject, schedule, S32, 4, 0,
              "obj.schedule(ms, method, args...): calls the method on the object after ms; dropped if the object is "
              "deleted first. Returns the event id.") {
   // Stored as Con::execute(obj, ...) takes it: the method name, then the object's slot.
   std::vector<const char*> args;
   // Every argument but the command name and the delay is kept. For obj.schedule(100, "hide", 1),
   // argc is 5 and the list holds three texts: "hide", the object's id and "1".
   args.reserve(static_cast<size_t>(argc) - 2);
   args.push_back(argv[3]);
   args.push_back(argv[1]);
   for (S32 i = 4; i < argc; ++i)
      args.push_back(argv[i]);
   // The event keeps its arguments as its own strings, so the local pointer list can go when this
   // method returns. The true flag tells it that the second text is the object's slot.
   SimConsoleEvent* event = new SimConsoleEvent(static_cast<S32>(args.size()), args.data(), true);
   // Passing the object as the destination is what drops the event if the object is deleted first.
   return static_cast<S32>(Sim::postEvent(object, event, Sim::getCurrentTime() + delayMs(argv[2])));
}

ConsoleMethod(SimObject, dump, void, 2, 2, "obj.dump(): prints the object's class, id, name, fields and methods.") {
   object->dump();
}

ConsoleMethod(SimObject, isMethod, bool, 3, 3, "obj.isMethod(name): 1 if the object's namespace chain has the method.") {
   return object->isMethod(argv[2]);
}

ConsoleMethod(SimObject, call, const char*, 3, 0, "obj.call(method, args...): calls the method by name and returns its result.") {
   std::vector<const char*> args;
   args.reserve(static_cast<size_t>(argc) - 1);
   // Method name and object change places, because argv arrives as "call", the object, the method
   // and then its arguments. obj.call("add", 5) becomes "add", the object's id and "5", which is
   // argc - 1 = 3 texts. Unlike schedule, the call runs at once.
   args.push_back(argv[2]);
   args.push_back(argv[1]);
   for (S32 i = 3; i < argc; ++i)
      args.push_back(argv[i]);
   return Con::execute(object, static_cast<S32>(args.size()), args.data());
}

ConsoleMethod(SimObject, getFieldValue, const char*, 3, 3, "obj.getFieldValue(name): a field's value (\"name[i]\" for an array element).") {
   std::string slot, array;
   splitFieldName(argv[2], slot, array);
   if (slot.empty())
      return "";
   // An empty array text is passed as null, so "name" and "name[]" ask for the same value.
   return object->getDataField(StringTable->insert(slot), array.empty() ? nullptr : array.c_str());
}

ConsoleMethod(SimObject, setFieldValue, bool, 4, 4, "obj.setFieldValue(name, value): sets a field (\"name[i]\" for an array element).") {
   std::string slot, array;
   splitFieldName(argv[2], slot, array);
   // A missing name is reported here, whereas getFieldValue quietly returns an empty text for it.
   if (slot.empty()) {
      Con::errorf("setFieldValue: a field name is needed.");
      return false;
   }
   object->setDataField(StringTable->insert(slot), array.empty() ? nullptr : array.c_str(), argv[3]);
   return true;
}

ConsoleMethod(SimObject, getDynamicFieldCount, S32, 2, 2, "obj.getDynamicFieldCount(): how many dynamic fields the object has.") {
   return static_cast<S32>(object->getFieldDictionary()->entries().size());
}

ConsoleMethod(SimObject, getDynamicField, const char*, 3, 3, "obj.getDynamicField(index): \"name<TAB>value\" of a dynamic field, or \"\".") {
   const auto& entries = object->getFieldDictionary()->entries();
   S32 index = dAtoi(argv[2]);
   // Valid indexes run from 0 to the count less one, so a script can loop up to
   // getDynamicFieldCount.
   if (index < 0 || index >= static_cast<S32>(entries.size()))
      return "";
   std::string text = entries[static_cast<size_t>(index)].first;
   text += '\t';
   text += entries[static_cast<size_t>(index)].second;
   // The local string dies on return, so the result is handed over through the console's return
   // buffer.
   return Con::getReturnString(text);
}

// ---- SimSet -----------------------------------------------------------------------------------------

ConsoleMethod(SimSet, add, void, 3, 0, "set.add(obj, ...): adds the objects to the set (a group takes them from their old group).") {
   // argv[0] is the method name and argv[1] the set, so the objects start at 2. Each is handled by
   // itself: one that cannot be found is reported and the rest are still added.
   for (S32 i = 2; i < argc; ++i) {
      SimObject* obj = Sim::findObject(argv[i]);
      if (obj)
         object->addObject(obj);
      else
         Con::errorf("%s::add: object '%s' does not exist.", object->getClassName(), argv[i]);
   }
}

ConsoleMethod(SimSet, remove, void, 3, 0, "set.remove(obj, ...): takes the objects out of the set.") {
   for (S32 i = 2; i < argc; ++i) {
      SimObject* obj = Sim::findObject(argv[i]);
      // Membership is checked first, so an unknown object and one outside the set end in the same
      // message, and later arguments are still processed.
      if (obj && object->contains(obj))
         object->removeObject(obj);
      else
         Con::errorf("%s::remove: object '%s' is not in the set.", object->getClassName(), argv[i]);
   }
}

ConsoleMethod(SimSet, clear, void, 2, 2, "set.clear(): takes every object out of the set (without deleting them).") {
   object->clear();
}

ConsoleMethod(SimSet, getCount, S32, 2, 2, "set.getCount(): the number of objects in the set.") {
   return object->size();
}

ConsoleMethod(SimSet, getObject, S32, 3, 3, "set.getObject(index): the id of the object at index, or -1.") {
   S32 index = dAtoi(argv[2]);
   // With three objects, 0 to 2 are valid; 3 or -1 prints the error and returns -1, which cannot
   // be mistaken for an object's id.
   if (index < 0 || index >= object->size()) {
      Con::errorf("%s::getObject: index %d is out of range (the set has %d objects).", object->getClassName(), index,
                  object->size());
      return -1;
   }
   return static_cast<S32>(object->at(index)->getId());
}

ConsoleMethod(SimSet, isMember, bool, 3, 3, "set.isMember(obj): 1 if the object is in the set.") {
   SimObject* obj = Sim::findObject(argv[2]);
   // An unknown object is an error as well as false; a known object outside the set gives false
   // without a message.
   if (!obj) {
      Con::errorf("%s::isMember: object '%s' does not exist.", object->getClassName(), argv[2]);
      return false;
   }
   return object->contains(obj);
}

ConsoleMethod(SimSet, bringToFront, void, 3, 3, "set.bringToFront(obj): moves the object to the start of the set.") {
   // An object that cannot be found is skipped without a message, unlike in add and remove;
   // pushToBack does the same.
   if (SimObject* obj = Sim::findObject(argv[2]))
      object->bringObjectToFront(obj);
}

ConsoleMethod(SimSet, pushToBack, void, 3, 3, "set.pushToBack(obj): moves the object to the end of the set.") {
   if (SimObject* obj = Sim::findObject(argv[2]))
      object->pushObjectToBack(obj);
}

// ---- SimGroup ---------------------------------------------------------------------------------------

ConsoleMethod(SimGroup, deleteAllObjects, void, 2, 2, "group.deleteAllObjects(): deletes every object in the group.") {
   // Every object in the tree hangs below the root group, so emptying it would take the other
   // groups along.
   if (object == Sim::getRootGroup()) {
      Con::errorf("RootGroup::deleteAllObjects: the root group cannot be emptied from a script.");
      return;
   }
   object->deleteAllObjects();
}
