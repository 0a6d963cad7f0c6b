// SimSet: an ordered set of objects that leave it when they die. SimGroup: a set that owns its
// members (an object is in at most one group; deleting a group deletes its members).
#pragma once

#include "sim/simObject.h"

#include <deque>

class SimSet : public SimObject {
   typedef SimObject Parent;

public:
   typedef std::deque<SimObject*>::iterator iterator;

   virtual void addObject(SimObject* obj);
   virtual void removeObject(SimObject* obj);
   void pushObjectToBack(SimObject* obj);
   void bringObjectToFront(SimObject* obj);
   void clear();

   S32 size() const { return static_cast<S32>(mObjectList.size()); }
   bool empty() const { return mObjectList.empty(); }
   SimObject* at(S32 i) const { return mObjectList[i]; }
   SimObject* first() const { return mObjectList.empty() ? nullptr : mObjectList.front(); }
   SimObject* last() const { return mObjectList.empty() ? nullptr : mObjectList.back(); }
   iterator begin() { return mObjectList.begin(); }
   iterator end() { return mObjectList.end(); }
   bool contains(const SimObject* obj) const;
   // A member, or member of a member set, by name.
   SimObject* findObjectByName(StringTableEntry name);

   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;

   DECLARE_CONOBJECT(SimSet);

protected:
   // A deque: members leave from either end cheaply (a group deletes last first, scripts often
   // delete in creation order), and a large root group is not shifted on each delete.
   std::deque<SimObject*> mObjectList;
};

class SimGroup : public SimSet {
   typedef SimSet Parent;

public:
   ~SimGroup() override;
   // Moves `obj` out of its old group first.
   void addObject(SimObject* obj) override;
   void addObject(SimObject* obj, const char* name);
   void removeObject(SimObject* obj) override;
   // Deletes every member (and theirs), last first.
   void deleteAllObjects();
   void onRemove() override;

   DECLARE_CONOBJECT(SimGroup);
};
