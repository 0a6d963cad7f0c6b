// SimSet keeps its members through delete notification (a dying member takes itself out);
// SimGroup keeps them through the member's group pointer and owns them.
#include "sim/simSet.h"

#include "sim/simObjectPtr.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(SimSet);
IMPLEMENT_CONOBJECT(SimGroup);

namespace {

// Members leave from either end far more often than from the middle (a group deletes last
// first, scripts often delete in creation order), so search from both ends at once.
std::deque<SimObject*>::iterator findFromEnds(std::deque<SimObject*>& list, const SimObject* obj) {
   // Stepping iterators, not indexing: a deque index costs a division-like split per access.
   auto lo = list.begin();
   auto hi = list.end();
   while (lo != hi) {
      --hi;
      if (*hi == obj)
         return hi;
      if (lo == hi)
         break;
      if (*lo == obj)
         return lo;
      ++lo;
   }
   return list.end();
}

SimObject* findMemberByName(SimSet* set, StringTableEntry name, std::vector<SimSet*>& visited) {
   // Sets may hold each other in a ring, so each is searched once.
   if (std::find(visited.begin(), visited.end(), set) != visited.end())
      return nullptr;
   visited.push_back(set);
   for (SimObject* obj : *set)
      if (obj->getName() == name)
         return obj;
   for (SimObject* obj : *set)
      if (SimSet* inner = dynamic_cast<SimSet*>(obj))
         if (SimObject* found = findMemberByName(inner, name, visited))
            return found;
   return nullptr;
}

} // namespace

// ---- SimSet -----------------------------------------------------------------------------------------

void SimSet::addObject(SimObject* obj) {
   if (!obj || obj == this)
      return;
   // Every member has this set on its (short) notify list, so only then can it be a member
   // already; that spares a walk of a large set on each add.
   const auto& notified = obj->mNotifyList;
   if (std::find(notified.begin(), notified.end(), this) != notified.end() && contains(obj))
      return;
   mObjectList.push_back(obj);
   obj->deleteNotify(this);
}

void SimSet::removeObject(SimObject* obj) {
   auto it = findFromEnds(mObjectList, obj);
   if (it == mObjectList.end())
      return;
   mObjectList.erase(it);
   obj->clearNotify(this);
}

void SimSet::pushObjectToBack(SimObject* obj) {
   auto it = std::find(mObjectList.begin(), mObjectList.end(), obj);
   if (it != mObjectList.end())
      std::rotate(it, it + 1, mObjectList.end());
}

void SimSet::bringObjectToFront(SimObject* obj) {
   auto it = std::find(mObjectList.begin(), mObjectList.end(), obj);
   if (it != mObjectList.end())
      std::rotate(mObjectList.begin(), it, it + 1);
}

void SimSet::clear() {
   while (!mObjectList.empty()) {
      size_t before = mObjectList.size();
      removeObject(mObjectList.back());
      if (mObjectList.size() == before)   // not ours after all (a subclass refused): drop it anyway
         mObjectList.pop_back();
   }
}

bool SimSet::contains(const SimObject* obj) const {
   return std::find(mObjectList.begin(), mObjectList.end(), obj) != mObjectList.end();
}

SimObject* SimSet::findObjectByName(StringTableEntry name) {
   if (!name || !*name)
      return nullptr;
   std::vector<SimSet*> visited;
   return findMemberByName(this, name, visited);
}

void SimSet::onRemove() {
   clear();
   Parent::onRemove();
}

void SimSet::onDeleteNotify(SimObject* object) {
   auto it = findFromEnds(mObjectList, object);
   if (it != mObjectList.end())
      mObjectList.erase(it);
   Parent::onDeleteNotify(object);
}

// ---- SimGroup ---------------------------------------------------------------------------------------

SimGroup::~SimGroup() { deleteAllObjects(); }

void SimGroup::addObject(SimObject* obj) {
   if (!obj || obj->mGroup == this)
      return;
   // A group inside its own subtree would own itself and never be freed.
   for (SimGroup* g = this; g; g = g->mGroup) {
      if (g == obj) {
         Con::errorf("SimGroup::addObject: cannot add %s (%u) to %s (%u), which it contains.", obj->getClassName(),
                     obj->getId(), getClassName(), getId());
         return;
      }
   }
   if (obj->mGroup) {
      // Leaving the old group may run script code (a GUI control sleeps) that deletes the object
      // or puts it somewhere else; then there is nothing left to add.
      SimObjectPtr<SimObject> alive(obj);
      obj->mGroup->removeObject(obj);
      if (!alive || obj->mGroup)
         return;
   }
   mObjectList.push_back(obj);
   obj->mGroup = this;
   obj->onGroupAdd();
}

void SimGroup::addObject(SimObject* obj, const char* name) {
   if (!obj)
      return;
   obj->assignName(name);
   addObject(obj);
}

void SimGroup::removeObject(SimObject* obj) {
   if (!obj || obj->mGroup != this)
      return;
   obj->onGroupRemove();
   auto it = findFromEnds(mObjectList, obj);
   if (it != mObjectList.end())
      mObjectList.erase(it);
   obj->mGroup = nullptr;
}

void SimGroup::deleteAllObjects() {
   while (!mObjectList.empty()) {
      SimObject* obj = mObjectList.back();
      obj->deleteObject();
      // A member in the middle of its own onAdd or onRemove only schedules its delete; it must
      // still leave the group, or this loop would not end.
      if (!mObjectList.empty() && mObjectList.back() == obj)
         removeObject(obj);
   }
}

void SimGroup::onRemove() {
   deleteAllObjects();
   Parent::onRemove();
}
