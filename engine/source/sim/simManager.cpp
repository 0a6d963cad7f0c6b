// The simulation manager: id and name dictionaries, the root and datablock groups, simulation time
// and the event queue.
#include "sim/sim.h"

#include "sim/actionMap.h"
#include "core/tFlatHashMap.h"
#include "sim/simManagerInternal.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

struct PendingEvent {
   SimTime time;        // when it runs
   SimTime postTime;    // when it was posted
   SimObject* dest;
};

struct SimState {
   bool initialised = false;
   SimObjectPtr<SimGroup> rootGroup;
   SimObjectPtr<SimGroup> dataBlockGroup;
   SimObjectPtr<SimGroup> clientGroup;

   // Flat maps: every object goes in and out of both, so they must not allocate per entry.
   FlatHashMap<SimObjectId, SimObject*> ids;
   // The newest object of each name is the one found. Older objects of a shared name wait in
   // `shadowed` (oldest first) and are found again when the newer ones go.
   FlatHashMap<StringTableEntry, SimObject*> names;
   std::unordered_map<StringTableEntry, std::vector<SimObject*>> shadowed;
   SimObjectId nextDynamicId = DynamicObjectIdFirst;
   SimObjectId nextDataBlockId = DataBlockObjectIdFirst;

   SimTime currentTime = 0;
   SimTime targetTime = 0;
   bool processing = false;
   U32 nextEventId = 1;   // 0 means "no event" to scripts
   // Ordered by time, then by id, which is the order of posting.
   std::map<std::pair<SimTime, U32>, std::unique_ptr<SimEvent>> queue;
   std::unordered_map<U32, PendingEvent> pending;
   std::unordered_map<SimObject*, std::vector<U32>> objectEvents;
};

// Never freed: objects and events may reach the manager while the process exits.
SimState& state() {
   static SimState* s = new SimState;
   return *s;
}

void forgetObjectEvent(SimObject* dest, U32 id) {
   SimState& s = state();
   auto it = s.objectEvents.find(dest);
   if (it == s.objectEvents.end())
      return;
   auto& list = it->second;
   list.erase(std::remove(list.begin(), list.end(), id), list.end());
   if (list.empty())
      s.objectEvents.erase(it);
}

// Takes a pending event out of the queue; the caller owns it.
std::unique_ptr<SimEvent> takeEvent(U32 id) {
   SimState& s = state();
   auto p = s.pending.find(id);
   if (p == s.pending.end())
      return nullptr;
   PendingEvent pe = p->second;
   s.pending.erase(p);
   if (pe.dest)
      forgetObjectEvent(pe.dest, id);
   auto q = s.queue.find({pe.time, id});
   if (q == s.queue.end())
      return nullptr;
   std::unique_ptr<SimEvent> ev = std::move(q->second);
   s.queue.erase(q);
   return ev;
}

void clearEvents() {
   SimState& s = state();
   // Destroying an event may touch the manager (its references), so move them out first.
   auto queue = std::move(s.queue);
   s.queue.clear();
   s.pending.clear();
   s.objectEvents.clear();
   queue.clear();
}

bool parseId(std::string_view text, SimObjectId& out) {
   if (text.empty() || text.size() > 10)
      return false;
   U64 v = 0;
   for (char c : text) {
      if (c < '0' || c > '9')
         return false;
      v = v * 10 + static_cast<U64>(c - '0');
   }
   if (v > 0xFFFFFFFFull)
      return false;
   out = static_cast<SimObjectId>(v);
   return true;
}

SimObject* findByName(std::string_view name) {
   if (name.empty())
      return nullptr;
   // lookup, not insert: looking for a name nobody has must not grow the string table.
   StringTableEntry ste = StringTable->lookup(name);
   return ste ? Sim::findObject(ste, true) : nullptr;
}

// One step of a path: a direct member by id text or by name.
SimObject* findMember(SimSet* set, std::string_view step) {
   SimObjectId id;
   if (parseId(step, id)) {
      for (SimObject* obj : *set)
         if (obj->getId() == id)
            return obj;
      return nullptr;
   }
   StringTableEntry ste = StringTable->lookup(step);
   if (!ste)
      return nullptr;
   for (SimObject* obj : *set)
      if (obj->getName() == ste)
         return obj;
   return nullptr;
}

} // namespace

// ---- private side of registration -------------------------------------------------------------------

bool SimInternal::allocateId(bool dataBlock, SimObjectId& outId) {
   SimState& s = state();
   // An object registered with an explicit id may sit in a range already; step over it.
   if (dataBlock) {
      while (s.nextDataBlockId <= DataBlockObjectIdLast && s.ids.contains(s.nextDataBlockId))
         ++s.nextDataBlockId;
      if (s.nextDataBlockId > DataBlockObjectIdLast)
         return false;
      outId = s.nextDataBlockId++;
      return true;
   }
   while (s.ids.contains(s.nextDynamicId))
      ++s.nextDynamicId;
   outId = s.nextDynamicId++;
   return true;
}

bool SimInternal::isIdInUse(SimObjectId id) { return state().ids.contains(id); }

void SimInternal::insertId(SimObject* obj) { state().ids.insertOrAssign(obj->getId(), obj); }

void SimInternal::removeId(SimObject* obj) {
   auto& ids = state().ids;
   SimObject** found = ids.find(obj->getId());
   if (found && *found == obj)
      ids.erase(obj->getId());
}

void SimInternal::insertName(SimObject* obj) {
   StringTableEntry name = obj->getName();
   if (!name)
      return;
   SimState& s = state();
   auto [current, added] = s.names.tryEmplace(name, obj);
   if (!added) {
      SimObject* older = *current;   // shadowed[] may allocate, but cannot move the names map
      *current = obj;
      s.shadowed[name].push_back(older);
   }
}

void SimInternal::removeName(SimObject* obj) {
   StringTableEntry name = obj->getName();
   if (!name)
      return;
   SimState& s = state();
   SimObject** current = s.names.find(name);
   if (!current)
      return;
   auto older = s.shadowed.find(name);
   if (*current == obj) {
      if (older == s.shadowed.end()) {
         s.names.erase(name);
         return;
      }
      *current = older->second.back();
      older->second.pop_back();
   } else if (older != s.shadowed.end()) {
      auto& list = older->second;
      auto at = std::find(list.rbegin(), list.rend(), obj);
      if (at != list.rend())
         list.erase(std::next(at).base());
   } else {
      return;
   }
   if (older->second.empty())
      s.shadowed.erase(older);
}

void SimInternal::cancelObjectEvents(SimObject* obj) {
   SimState& s = state();
   auto it = s.objectEvents.find(obj);
   if (it == s.objectEvents.end())
      return;
   std::vector<U32> ids = std::move(it->second);
   s.objectEvents.erase(it);
   for (U32 id : ids) {
      auto p = s.pending.find(id);
      if (p == s.pending.end() || p->second.dest != obj)
         continue;
      SimTime time = p->second.time;
      s.pending.erase(p);
      auto q = s.queue.find({time, id});
      if (q != s.queue.end()) {
         std::unique_ptr<SimEvent> ev = std::move(q->second);
         s.queue.erase(q);
      }
   }
}

// ---- life cycle -------------------------------------------------------------------------------------

void Sim::init() {
   SimState& s = state();
   if (s.initialised)
      return;
   s.initialised = true;
   s.nextDynamicId = DynamicObjectIdFirst;
   s.nextDataBlockId = DataBlockObjectIdFirst;
   s.currentTime = 0;
   s.targetTime = 0;
   s.nextEventId = 1;

   SimGroup* root = new SimGroup;
   root->assignName("RootGroup");
   if (!root->registerObject(RootGroupId)) {
      delete root;
      Con::errorf("Sim::init: the root group could not be registered.");
      return;
   }
   s.rootGroup = root;

   SimGroup* dataBlocks = new SimGroup;
   dataBlocks->assignName("DataBlockGroup");
   if (!dataBlocks->registerObject()) {
      delete dataBlocks;
      Con::errorf("Sim::init: the datablock group could not be registered.");
      return;
   }
   s.dataBlockGroup = dataBlocks;
   // First in the root group, so it is deleted last: objects go before the datablocks they use.
   root->addObject(dataBlocks);
   // The server's ends of the connections to its clients.
   SimGroup* clients = new SimGroup;
   clients->assignName("ClientGroup");
   if (clients->registerObject()) {
      root->addObject(clients);
      s.clientGroup = clients;
   } else {
      delete clients;
   }
   ActionMap::initGlobalMaps();
}

void Sim::shutdown() {
   SimState& s = state();
   if (!s.initialised)
      return;
   clearEvents();
   if (SimGroup* root = s.rootGroup.get())
      root->deleteObject();
   if (SimGroup* dataBlocks = s.dataBlockGroup.get())
      dataBlocks->deleteObject();
   // Registered objects outside the tree belong to the sim as well.
   // Taken a batch at a time: finding the first entry of a flat map walks its slots, so doing
   // that per object would be quadratic. Deleting one may delete others of the batch.
   std::vector<std::pair<SimObjectId, SimObject*>> left;
   while (!s.ids.empty()) {
      left.clear();
      for (const auto& slot : s.ids)
         left.emplace_back(slot.key, slot.value);
      for (const auto& [id, obj] : left) {
         SimObject** still = s.ids.find(id);
         if (!still || *still != obj)
            continue;
         obj->deleteObject();
         SimObject** again = s.ids.find(id);
         if (again && *again == obj)
            s.ids.erase(id);   // it would not go (deleted from inside its own callbacks)
      }
   }
   // onRemove callbacks may have scheduled more.
   clearEvents();
   s.names.clear();
   s.shadowed.clear();
   s.rootGroup = nullptr;
   s.dataBlockGroup = nullptr;
   s.clientGroup = nullptr;
   s.currentTime = 0;
   s.targetTime = 0;
   s.nextEventId = 1;
   s.nextDynamicId = DynamicObjectIdFirst;
   s.nextDataBlockId = DataBlockObjectIdFirst;
   SimInternal::resetObjectNamespaceLinks();
   s.initialised = false;
}

SimGroup* Sim::getRootGroup() { return state().rootGroup.get(); }
SimGroup* Sim::getDataBlockGroup() { return state().dataBlockGroup.get(); }
SimGroup* Sim::getClientGroup() { return state().clientGroup.get(); }

// ---- look-up ----------------------------------------------------------------------------------------

SimObject* Sim::findObject(SimObjectId id) {
   SimObject** found = state().ids.find(id);
   return found ? *found : nullptr;
}

SimObject* Sim::findObject(StringTableEntry name, bool isInterned) {
   if (!name || !*name)
      return nullptr;
   if (!isInterned)
      return findByName(name);
   auto& names = state().names;
   SimObject** found = names.find(name);
   return found ? *found : nullptr;
}

SimObject* Sim::findObject(const char* nameOrId) {
   if (!nameOrId || !*nameOrId)
      return nullptr;
   {
      // Plain id text (what scripts pass around most) in one pass; anything else, including
      // more than ten digits, takes the general path below.
      U64 v = 0;
      const char* p = nameOrId;
      while (*p >= '0' && *p <= '9' && p - nameOrId < 11)
         v = v * 10 + static_cast<U64>(*p++ - '0');
      if (*p == '\0' && p - nameOrId <= 10 && v <= 0xFFFFFFFFull)
         return findObject(static_cast<SimObjectId>(v));
   }
   std::string_view text(nameOrId);
   size_t slash = text.find('/');
   std::string_view first = text.substr(0, slash);

   SimObject* obj = nullptr;
   SimObjectId id;
   if (parseId(first, id))
      obj = findObject(id);
   else
      obj = findByName(first);
   if (slash == std::string_view::npos)
      return obj;
   if (!obj) {
      // A name may itself hold a '/'.
      return findByName(text);
   }

   std::string_view rest = text.substr(slash + 1);
   while (obj) {
      SimSet* set = dynamic_cast<SimSet*>(obj);
      if (!set)
         return nullptr;
      size_t next = rest.find('/');
      obj = findMember(set, rest.substr(0, next));
      if (next == std::string_view::npos)
         break;
      rest = rest.substr(next + 1);
   }
   return obj;
}

// ---- time and events --------------------------------------------------------------------------------

SimTime Sim::getCurrentTime() { return state().currentTime; }
SimTime Sim::getTargetTime() { return state().targetTime; }

void Sim::advanceToTime(SimTime target) {
   SimState& s = state();
   // An event's callback cannot move time under the loop that runs it.
   if (s.processing)
      return;
   target = std::max(target, s.currentTime);
   s.targetTime = target;
   s.processing = true;
   while (!s.queue.empty()) {
      auto it = s.queue.begin();
      if (it->first.first > target)
         break;
      U32 id = it->first.second;
      std::unique_ptr<SimEvent> ev = takeEvent(id);
      if (!ev)
         continue;
      s.currentTime = std::max(s.currentTime, ev->time);
      ev->process(ev->destObject);
   }
   s.currentTime = target;
   s.processing = false;
}

void Sim::advanceTime(SimTime delta) { advanceToTime(state().currentTime + delta); }

U32 Sim::postEvent(SimObject* destObject, SimEvent* event, SimTime time) {
   if (!event)
      return 0;
   SimState& s = state();
   if (destObject && (!destObject->isProperlyAdded() || destObject->isRemoved())) {
      Con::warnf("Sim::postEvent: object %u is not in the simulation; the event is dropped.", destObject->getId());
      delete event;
      return 0;
   }
   time = std::max(time, s.currentTime);
   U32 id = s.nextEventId++;
   if (s.nextEventId == 0)
      s.nextEventId = 1;
   event->time = time;
   event->sequence = id;
   event->destObject = destObject;
   s.pending[id] = PendingEvent{time, s.currentTime, destObject};
   if (destObject)
      s.objectEvents[destObject].push_back(id);
   s.queue.emplace(std::make_pair(time, id), std::unique_ptr<SimEvent>(event));
   return id;
}

void Sim::cancelEvent(U32 eventId) { takeEvent(eventId); }

bool Sim::isEventPending(U32 eventId) { return state().pending.count(eventId) != 0; }

U32 Sim::getEventTimeLeft(U32 eventId) {
   SimState& s = state();
   auto it = s.pending.find(eventId);
   return it == s.pending.end() ? 0 : it->second.time - s.currentTime;
}

U32 Sim::getTimeSinceStart(U32 eventId) {
   SimState& s = state();
   auto it = s.pending.find(eventId);
   return it == s.pending.end() ? 0 : s.currentTime - it->second.postTime;
}

U32 Sim::getScheduleDuration(U32 eventId) {
   SimState& s = state();
   auto it = s.pending.find(eventId);
   return it == s.pending.end() ? 0 : it->second.time - it->second.postTime;
}

// ---- SimConsoleEvent --------------------------------------------------------------------------------

SimConsoleEvent::SimConsoleEvent(S32 argc, const char** argv, bool onObject)
    : mOnObject(onObject), mWhere(Con::getScriptLocation()) {
   for (S32 i = 0; i < argc; ++i)
      mArgs.emplace_back(argv[i] ? argv[i] : "");
   if (mOnObject && mArgs.size() < 2)
      mArgs.resize(2);   // the method name and the object slot
}

void SimConsoleEvent::process(SimObject* object) {
   if (mArgs.empty())
      return;
   std::vector<const char*> argv;
   argv.reserve(mArgs.size());
   for (const std::string& a : mArgs)
      argv.push_back(a.c_str());
   if (mOnObject) {
      if (!object)
         return;
      if (!object->isMethod(argv[0])) {
         reportUnknown(object);
         return;
      }
      Con::execute(object, static_cast<S32>(argv.size()), argv.data());
   } else {
      if (!Con::isFunction(argv[0])) {
         reportUnknown(nullptr);
         return;
      }
      Con::execute(static_cast<S32>(argv.size()), argv.data());
   }
}

// Unknown by the time it is due: the line that scheduled it is where to look.
void SimConsoleEvent::reportUnknown(SimObject* object) const {
   Con::ScriptLocationScope at(mWhere);
   if (object)
      Con::scriptErrorf("%s: Unknown command. Object %s(%s) %s", mArgs[0].c_str(),
                        object->getName() ? object->getName() : "", object->getIdString(), object->getClassName());
   else
      Con::scriptErrorf("%s: Unknown command.", mArgs[0].c_str());
}
