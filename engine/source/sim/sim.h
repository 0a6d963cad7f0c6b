// The simulation: the object dictionaries (by id and by name), the root and datablock groups, the
// clock of simulation time and the queue of timed events (`schedule`). Main thread only.
#pragma once

#include "sim/simObject.h"

#include <memory>

class SimSet;

// Object ids. The root group is 0. Datablocks take 3 upward within a 10-bit range (their ids
// travel over the network in 10 bits); every other object takes the ids after that range. Ids are
// not reused during a run, so a stale id never finds a newer object.
constexpr SimObjectId RootGroupId = 0;
constexpr SimObjectId DataBlockObjectIdFirst = 3;
constexpr U32 DataBlockObjectIdBitSize = 10;
constexpr SimObjectId DataBlockObjectIdLast = DataBlockObjectIdFirst + (1u << DataBlockObjectIdBitSize) - 1;
constexpr SimObjectId DynamicObjectIdFirst = DataBlockObjectIdLast + 1;

// A timed call. The manager owns queued events; `process` runs on the main thread.
class SimEvent {
public:
   virtual ~SimEvent() = default;
   virtual void process(SimObject* object) = 0;

   SimTime time = 0;        // when to run
   U32 sequence = 0;        // the event id
   SimObject* destObject = nullptr;   // nullptr: none; the event is dropped if it dies first
};

// Runs a script function (destObject nullptr) or method with the stored arguments.
class SimConsoleEvent : public SimEvent {
public:
   // argv[0] is the function or method name. With `onObject`, argv[1] is the slot for the
   // object's id, as Con::execute(obj, ...) takes it.
   SimConsoleEvent(S32 argc, const char** argv, bool onObject);
   void process(SimObject* object) override;

private:
   void reportUnknown(SimObject* object) const;

   std::vector<std::string> mArgs;
   bool mOnObject;
   std::string mWhere;   // the script line that scheduled it, for a function that is not there
};

namespace Sim {

void init();
void shutdown();     // deletes the root group (and so every object in the tree) and all events

SimGroup* getRootGroup();
SimGroup* getDataBlockGroup();
// "ClientGroup": the server's connection to each client.
SimGroup* getClientGroup();

// By id, by name, or by a text of either ("1234", "Name"; "Name/child" looks into groups).
SimObject* findObject(SimObjectId id);
SimObject* findObject(const char* nameOrId);
SimObject* findObject(StringTableEntry name, bool isInterned);
template <class T> bool findObject(const char* nameOrId, T*& out) {
   out = dynamic_cast<T*>(findObject(nameOrId));
   return out != nullptr;
}

// Simulation time in ms: advanced by the main loop (processing every event that falls due, in
// time then sequence order); events posted while processing run at their own time.
SimTime getCurrentTime();
SimTime getTargetTime();
void advanceToTime(SimTime target);
void advanceTime(SimTime delta);

// Queues `event` for `time` (at the earliest the current time) and returns its id.
U32 postEvent(SimObject* destObject, SimEvent* event, SimTime time);
inline U32 postCurrentEvent(SimObject* destObject, SimEvent* event) { return postEvent(destObject, event, getCurrentTime()); }
void cancelEvent(U32 eventId);
bool isEventPending(U32 eventId);
U32 getEventTimeLeft(U32 eventId);   // 0 when not pending
U32 getTimeSinceStart(U32 eventId);
U32 getScheduleDuration(U32 eventId);

} // namespace Sim
