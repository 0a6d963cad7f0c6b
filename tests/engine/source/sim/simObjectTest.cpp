/*
 * Tests the life of a sim object from registration to deletion, and the names, fields and methods
 * it offers on the way. The test class has hooks that log their calls and, when switched on,
 * refuse registration, join sets or delete objects in the middle of a call. Tests set those
 * switches first, then register or delete, and check the outcome through lookups, smart pointers,
 * the log and captured console output. The log is static and shared, so the fixture clears it
 * before each test.
 */
#include "sim/sim.h"
#include "sim/simObject.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// An object whose hooks can be told to misbehave, to show what registration and deletion do then.
class SimTestThing : public SimObject {
   typedef SimObject Parent;

public:
   S32 mCount = 0;
   F32 mScale = 1;
   StringTableEntry mLabel = nullptr;
   S32 mSlots[3] = {0, 0, 0};
   // Field writes pass through refuseNegative and field reads through bracketed, so 5 in here
   // reads as "[5]" from script while C++ code sees the plain number.
   S32 mGuarded = 0;
   S32 mStaticChanges = 0;

   bool mRefuseAdd = false;
   bool mDeleteInOnAdd = false;
   bool mDeleteInOnRemove = false;
   SimSet* mJoinOnAdd = nullptr;      // onAdd puts the object into this set first
   SimGroup* mGroupOnAdd = nullptr;   // ... and this group
   // Deleted on the first notification this object hears, to change the list of watchers while it
   // is being worked through.
   SimObject* mDeleteOnNotify = nullptr;
   std::vector<SimObjectId> mHeard;   // ids told through onDeleteNotify
   // Static so that the entries can still be read after the objects that wrote them are gone.
   static std::vector<std::string> sEvents;

   bool onAdd() override {
      // If the parent refuses, nothing is logged and none of the switches below take effect.
      if (!Parent::onAdd())
         return false;
      if (mJoinOnAdd)
         mJoinOnAdd->addObject(this);
      if (mGroupOnAdd)
         mGroupOnAdd->addObject(this);
      // Called while registerObject is still running. The deletion has to be put off, since the
      // next line and the caller go on using this object.
      if (mDeleteInOnAdd)
         deleteObject();
      sEvents.push_back("add " + std::string(getIdString()));
      // The refusal comes last, when the object is already in the set and the group, so that
      // registration has something to undo.
      return !mRefuseAdd;
   }
   void onRemove() override {
      // Logged before the parent's onRemove, while the object still has its id.
      sEvents.push_back("remove " + std::string(getIdString()));
      // A second deletion request from inside the first one. It must not free the object under the
      // running call.
      if (mDeleteInOnRemove)
         deleteObject();
      Parent::onRemove();
   }
   void onDeleteNotify(SimObject* obj) override {
      // Keeps the id and not the pointer, because obj is about to be freed and tests read this
      // list afterwards.
      mHeard.push_back(obj->getId());
      if (SimObject* victim = mDeleteOnNotify) {
         // Cleared before the deletion, so a notification that comes in while the victim goes, or
         // later, does not delete it again.
         mDeleteOnNotify = nullptr;
         victim->deleteObject();
      }
   }
   void onStaticModified(const char*, const char*) override { ++mStaticChanges; }

   // The result decides whether the value is stored: "3" passes and "-1" is dropped. Text that is
   // not a number reads as 0 and passes too.
   static bool refuseNegative(void*, const char* data) { return dAtoi(data) >= 0; }
   static const char* bracketed(void*, const char* data) {
      // The temporary string dies when this statement ends, so its text has to move into the
      // console's return buffer.
      return Con::getReturnString("[" + std::string(data) + "]");
   }
   static void initPersistFields() {
      Parent::initPersistFields();
      addField("count", TypeS32, Offset(mCount, SimTestThing));
      addField("scale", TypeF32, Offset(mScale, SimTestThing));
      addField("label", TypeString, Offset(mLabel, SimTestThing));
      // Three elements, so the valid indexes are 0 to 2.
      addField("slot", TypeS32, Offset(mSlots, SimTestThing), 3);
      addProtectedField("guarded", TypeS32, Offset(mGuarded, SimTestThing), refuseNegative, bracketed);
   }
   DECLARE_CONOBJECT(SimTestThing);
};
std::vector<std::string> SimTestThing::sEvents;
IMPLEMENT_CONOBJECT(SimTestThing);

namespace {

class SimObjectTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      SimTestThing::sEvents.clear();
   }
   // A registered object in the root group, as scripts make them.
   template <class T = SimTestThing> T* make(const char* name = nullptr) {
      T* obj = new T;
      // With a null name the object is registered without one and can be found by its id.
      EXPECT_TRUE(obj->registerObject(name));
      Sim::getRootGroup()->addObject(obj);
      return obj;
   }
   static StringTableEntry ste(const char* s) { return StringTable->insert(s); }
};

// ---- ids and names ----------------------------------------------------------------------------------

TEST_F(SimObjectTest, ObjectsGetIncreasingDynamicIdsThatAreNotReused) {
   SimTestThing* a = make();
   SimTestThing* b = make();
   EXPECT_GE(a->getId(), DynamicObjectIdFirst);
   EXPECT_GT(b->getId(), a->getId());
   EXPECT_EQ(std::to_string(a->getId()), a->getIdString());
   // Taken before the deletion, because b must not be read afterwards.
   SimObjectId gone = b->getId();
   b->deleteObject();
   SimTestThing* c = make();
   // Greater than the freed id, not equal to it: a script that still holds the old number finds
   // nothing instead of a stranger.
   EXPECT_GT(c->getId(), gone);
   EXPECT_EQ(Sim::findObject(gone), nullptr);
}

TEST_F(SimObjectTest, RootAndDataBlockGroupsAreThereAfterInit) {
   SimGroup* root = Sim::getRootGroup();
   ASSERT_NE(root, nullptr);
   EXPECT_EQ(root->getId(), RootGroupId);
   EXPECT_EQ(Sim::findObject("RootGroup"), root);
   SimGroup* dataBlocks = Sim::getDataBlockGroup();
   ASSERT_NE(dataBlocks, nullptr);
   EXPECT_EQ(Sim::findObject("DataBlockGroup"), dataBlocks);
   EXPECT_EQ(dataBlocks->getGroup(), root);
}

TEST_F(SimObjectTest, FindObjectTakesNamesIdsAndGroupPaths) {
   SimGroup* outer = make<SimGroup>("Outer");
   SimGroup* inner = new SimGroup;
   ASSERT_TRUE(inner->registerObject("Inner"));
   outer->addObject(inner);
   SimTestThing* leaf = make("Leaf");
   // make put the leaf into the root group. An object belongs to one group at a time, so this
   // moves it, and the paths below lead through Inner.
   inner->addObject(leaf);
   SimTestThing* unnamed = make();
   inner->addObject(unnamed);
   // Digits that cannot be an id (too large, too long) are names.
   SimTestThing* pastIds = make("4294967296");
   SimTestThing* longDigits = make("12345678901");

   const std::string outerId = outer->getIdString();
   const std::string innerId = inner->getIdString();
   struct Case {
      std::string text;
      SimObject* expected;
   } cases[] = {
      {"Outer", outer},
      {"outer", outer},   // names ignore case
      {outerId, outer},
      {"Outer/Inner", inner},
      {"Outer/Inner/Leaf", leaf},
      {outerId + "/Inner/Leaf", leaf},
      {"Outer/" + innerId, inner},
      {"Outer/Inner/" + std::string(unnamed->getIdString()), unnamed},
      {"Outer/Leaf", nullptr},       // a path looks at direct members only
      {"Outer/Missing", nullptr},
      {"Outer/Inner/Leaf/x", nullptr},   // Leaf is not a set
      {"Missing", nullptr},
      {"Missing/Inner", nullptr},
      {"", nullptr},
      {"999999", nullptr},
      {"0", Sim::getRootGroup()},
      {"000", Sim::getRootGroup()},
      {"00" + outerId, outer},          // leading zeros still read as the id
      {"4294967295", nullptr},          // the largest id, not in use
      {"4294967296", pastIds},
      {"12345678901", longDigits},
      {"12a", nullptr},
      {"RootGroup", Sim::getRootGroup()},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Sim::findObject(c.text.c_str()), c.expected);
   }
   EXPECT_EQ(Sim::findObject(leaf->getId()), leaf);
   EXPECT_EQ(Sim::findObject(ste("Leaf"), true), leaf);
   EXPECT_EQ(Sim::findObject("LEAF", false), leaf);
   // The typed lookup also checks the class. Leaf is there both times, but it is not a SimGroup,
   // so the second call fails.
   SimTestThing* typed = nullptr;
   EXPECT_TRUE(Sim::findObject("Leaf", typed));
   EXPECT_EQ(typed, leaf);
   SimGroup* wrongType = nullptr;
   EXPECT_FALSE(Sim::findObject("Leaf", wrongType));
}

TEST_F(SimObjectTest, NewestOfSameNamedObjectsIsFoundUntilItGoes) {
   SimTestThing* first = make("Twin");
   SimTestThing* second = make("Twin");
   SimTestThing* third = make("Twin");
   EXPECT_EQ(Sim::findObject("Twin"), third);
   second->deleteObject();   // an older one going changes nothing
   EXPECT_EQ(Sim::findObject("Twin"), third);
   third->deleteObject();
   // The name falls back to the newest one left. The second twin is gone already, so that is the
   // first.
   EXPECT_EQ(Sim::findObject("Twin"), first);
   SimTestThing* fourth = make("Twin");
   first->assignName("Single");   // renaming an older one takes only it away
   EXPECT_EQ(Sim::findObject("Twin"), fourth);
   EXPECT_EQ(Sim::findObject("Single"), first);
   fourth->deleteObject();
   EXPECT_EQ(Sim::findObject("Twin"), nullptr);
}

TEST_F(SimObjectTest, RenamingMovesTheObjectInTheNameDictionary) {
   SimTestThing* obj = make("Before");
   obj->assignName("After");
   EXPECT_EQ(Sim::findObject("Before"), nullptr);
   EXPECT_EQ(Sim::findObject("After"), obj);
   EXPECT_STREQ(obj->getName(), "After");
   // An empty name means no name, and getName then returns null, not an empty string.
   obj->assignName("");
   EXPECT_EQ(obj->getName(), nullptr);
   EXPECT_EQ(Sim::findObject("After"), nullptr);
   // A name given before registration is entered at registration.
   SimTestThing* later = new SimTestThing;
   // Before registration the name is merely stored on the object, so a lookup does not find it
   // yet.
   later->assignName("Later");
   EXPECT_EQ(Sim::findObject("Later"), nullptr);
   ASSERT_TRUE(later->registerObject());
   EXPECT_EQ(Sim::findObject("Later"), later);
   later->deleteObject();
}

TEST_F(SimObjectTest, AnExplicitIdInUseIsRefused) {
   SimTestThing* a = make();
   SimTestThing* b = new SimTestThing;
   LogCapture log;
   // The refusal must leave the holder of the id in place, which the lookup after it confirms.
   EXPECT_FALSE(b->registerObject(a->getId()));
   EXPECT_EQ(log.count(Con::Error), 1u);
   EXPECT_EQ(Sim::findObject(a->getId()), a);
   // Registering twice is refused too.
   EXPECT_FALSE(a->registerObject());
   // Its registration failed, so the test still owns it and frees it directly.
   delete b;
   SimTestThing* c = new SimTestThing;
   // A free id chosen by the caller is accepted, and its digits find the object as those of an
   // assigned id would.
   ASSERT_TRUE(c->registerObject(SimObjectId(50000)));
   EXPECT_EQ(Sim::findObject("50000"), c);
   c->deleteObject();
}

// ---- registration refused ---------------------------------------------------------------------------

TEST_F(SimObjectTest, RegistrationRefusedByOnAddLeavesNoTrace) {
   SimSet* set = make<SimSet>("Watchers");
   SimGroup* group = make<SimGroup>("Holder");
   SimTestThing* obj = new SimTestThing;
   obj->mRefuseAdd = true;
   obj->mJoinOnAdd = set;
   obj->mGroupOnAdd = group;
   SimObjectPtr<SimTestThing> ptr(obj);

   // onAdd joins the set and the group and then returns false. Everything done up to that point
   // has to be taken back: name, id, set and group.
   EXPECT_FALSE(obj->registerObject("Refused"));
   EXPECT_EQ(Sim::findObject("Refused"), nullptr);
   // The id is back to 0. That is also the number under which the root group is found, so it must
   // not be used to look this object up.
   EXPECT_EQ(obj->getId(), 0u);
   EXPECT_FALSE(obj->isProperlyAdded());
   EXPECT_FALSE(set->contains(obj));
   EXPECT_EQ(group->size(), 0);
   EXPECT_EQ(obj->getGroup(), nullptr);
   EXPECT_EQ(ptr.get(), obj);   // the object itself still exists until its owner frees it
   // onRemove is not called for an object that never finished onAdd.
   EXPECT_EQ(SimTestThing::sEvents.size(), 1u);

   LogCapture log;
   // A plain delete is right here because the object is not registered. The destructor must not
   // log an error about it.
   delete obj;
   EXPECT_TRUE(ptr.isNull());
   EXPECT_EQ(log.count(Con::Error), 0u);
   // The set is not left holding a pointer to it.
   EXPECT_EQ(set->size(), 0);
}

// ---- deletion ---------------------------------------------------------------------------------------

TEST_F(SimObjectTest, DeleteClearsPointersTellsWatchersAndLeavesEverything) {
   SimTestThing* obj = make("Doomed");
   SimTestThing* watcher = make();
   // The three pointers attach in different ways: construction, conversion to the base type, and a
   // copy of another pointer. Deletion has to reach each of them.
   SimObjectPtr<SimTestThing> p1(obj);
   SimObjectPtr<SimObject> p2 = obj;
   SimObjectPtr<SimObject> p3 = p2;   // copies register too
   obj->deleteNotify(watcher);
   obj->deleteNotify(watcher);   // asking twice is told once
   SimObjectId id = obj->getId();

   obj->deleteObject();
   EXPECT_TRUE(p1.isNull());
   EXPECT_TRUE(p2.isNull());
   EXPECT_TRUE(p3.isNull());
   EXPECT_EQ(watcher->mHeard, std::vector<SimObjectId>{id});
   EXPECT_EQ(Sim::findObject(id), nullptr);
   EXPECT_EQ(Sim::findObject("Doomed"), nullptr);
   EXPECT_FALSE(Sim::getRootGroup()->contains(obj));
   // Two adds in order of creation, then one remove. The watcher is still alive at this point and
   // so has no remove entry.
   EXPECT_EQ((std::vector<std::string>{"add " + std::to_string(id), "add " + std::string(watcher->getIdString()),
                                       "remove " + std::to_string(id)}),
             SimTestThing::sEvents);
}

TEST_F(SimObjectTest, WatchersThatGoFirstOrClearTheirRequestAreNotTold) {
   SimTestThing* obj = make();
   SimTestThing* early = make();
   SimTestThing* cleared = make();
   SimTestThing* stays = make();
   obj->deleteNotify(early);
   obj->deleteNotify(cleared);
   obj->deleteNotify(stays);
   obj->clearNotify(cleared);
   early->deleteObject();   // must take itself off obj's list
   obj->deleteObject();
   // The early watcher is freed by now and cannot be asked. Had it stayed on the list, obj's
   // deletion would have called into freed memory.
   EXPECT_TRUE(cleared->mHeard.empty());
   EXPECT_EQ(stays->mHeard.size(), 1u);
}

TEST_F(SimObjectTest, AWatcherMayDeleteAnotherWatcherWhileBeingTold) {
   SimTestThing* obj = make();
   SimTestThing* a = make();
   SimTestThing* b = make();
   obj->deleteNotify(a);
   obj->deleteNotify(b);
   // Watchers are told newest first: b deletes a, which must not then be told.
   b->mDeleteOnNotify = a;
   // Since a is gone after the deletion, its own list of heard ids cannot be checked. This pointer
   // shows that it was deleted.
   SimObjectPtr<SimTestThing> pa(a);
   obj->deleteObject();
   EXPECT_TRUE(pa.isNull());
   EXPECT_EQ(b->mHeard.size(), 1u);
}

TEST_F(SimObjectTest, SafeDeleteWaitsForTheNextEventProcessing) {
   SimTestThing* obj = make("Later");
   SimObjectPtr<SimTestThing> ptr(obj);
   // The object stays registered and can still be found until the sim processes events, so code
   // that is using it can finish.
   obj->safeDeleteObject();
   obj->safeDeleteObject();   // once is enough
   EXPECT_EQ(Sim::findObject("Later"), obj);
   // The clock stands still with a step of 0, but events due at the current time run.
   Sim::advanceTime(0);
   EXPECT_TRUE(ptr.isNull());
   EXPECT_EQ(Sim::findObject("Later"), nullptr);

   // Deleted for real before the event runs: the event then does nothing.
   SimTestThing* other = make();
   other->safeDeleteObject();
   other->deleteObject();
   Sim::advanceTime(10);
}

TEST_F(SimObjectTest, DeletingItselfInsideOnAddIsDeferred) {
   SimTestThing* obj = new SimTestThing;
   obj->mDeleteInOnAdd = true;
   SimObjectPtr<SimTestThing> ptr(obj);
   // Registration succeeds although onAdd asked for deletion, and the object can be found by name
   // until the next advance frees it.
   EXPECT_TRUE(obj->registerObject("SelfDeleting"));
   EXPECT_EQ(Sim::findObject("SelfDeleting"), obj);
   Sim::advanceTime(1);
   EXPECT_TRUE(ptr.isNull());
}

TEST_F(SimObjectTest, DeletingItselfInsideOnRemoveIsHarmless) {
   SimTestThing* obj = make();
   obj->mDeleteInOnRemove = true;
   SimObjectPtr<SimTestThing> ptr(obj);
   obj->deleteObject();
   EXPECT_TRUE(ptr.isNull());
   // A leftover deferred deletion would run here, on an object that has already been freed.
   Sim::advanceTime(1);
}

TEST_F(SimObjectTest, UnregisterIsSafeTwiceAndTheObjectMayBeFreedAfter) {
   SimTestThing* obj = make("Twice");
   // Takes the object out of the sim without freeing it, so it can still be questioned below and
   // has to be deleted by the test.
   obj->unregisterObject();
   obj->unregisterObject();
   EXPECT_TRUE(obj->isRemoved());
   EXPECT_FALSE(obj->isProperlyAdded());
   EXPECT_EQ(Sim::findObject("Twice"), nullptr);
   EXPECT_EQ(SimTestThing::sEvents.size(), 2u);   // one add, one remove
   LogCapture log;
   delete obj;
   EXPECT_EQ(log.count(Con::Error), 0u);
}

// ---- fields -----------------------------------------------------------------------------------------

TEST_F(SimObjectTest, StaticAndDynamicFieldsReadBackWhatWasSet) {
   SimTestThing* obj = make();
   // The cases run in order on one object, so later ones build on earlier ones: "COUNT" overwrites
   // the 42 from "count" with 43.
   struct Case {
      const char* slot;
      const char* array;
      const char* value;
      const char* readBack;
   } cases[] = {
      {"count", nullptr, "42", "42"},
      {"COUNT", nullptr, "43", "43"},     // field names ignore case
      {"scale", nullptr, "2.5", "2.5"},
      {"label", nullptr, "Hello", "Hello"},
      {"slot", "1", "7", "7"},
      {"slot", "2", "9", "9"},
      {"guarded", nullptr, "5", "[5]"},   // read through the field's getter
      {"hp", nullptr, "10", "10"},        // not a static field: dynamic
      {"item", "2", "rope", "rope"},      // dynamic array: field "item2"
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.slot) + (c.array ? std::string("[") + c.array + "]" : ""));
      obj->setDataField(ste(c.slot), c.array, c.value);
      EXPECT_STREQ(obj->getDataField(ste(c.slot), c.array), c.readBack);
   }
   EXPECT_EQ(obj->mCount, 43);
   EXPECT_FLOAT_EQ(obj->mScale, 2.5f);
   EXPECT_STREQ(obj->mLabel, "Hello");
   EXPECT_EQ(obj->mSlots[0], 0);
   EXPECT_EQ(obj->mSlots[1], 7);
   EXPECT_EQ(obj->mSlots[2], 9);
   EXPECT_STREQ(obj->getDataField(ste("item2"), nullptr), "rope");
   EXPECT_STREQ(obj->getDataField(ste("nothing"), nullptr), "");
   // Reading an array field without an index gives its first element, which no case has written.
   EXPECT_STREQ(obj->getDataField(ste("slot"), nullptr), "0");   // element 0
   // Seven static sets (hp and item2 are dynamic) were reported.
   EXPECT_EQ(obj->mStaticChanges, 7);
}

TEST_F(SimObjectTest, BadStaticWritesLeaveTheValue) {
   SimTestThing* obj = make();
   obj->setDataField(ste("guarded"), nullptr, "3");
   obj->setDataField(ste("guarded"), nullptr, "-1");   // the field's setter refuses it
   EXPECT_EQ(obj->mGuarded, 3);

   LogCapture log;
   obj->setDataField(ste("slot"), "3", "1");   // past the end
   obj->setDataField(ste("slot"), "-1", "1");
   // One error for each bad index, below 0 and past the last element, which is 2.
   EXPECT_EQ(log.count(Con::Error), 2u);
   // A read past the end gives empty text and does not reach into the memory behind the array.
   EXPECT_STREQ(obj->getDataField(ste("slot"), "3"), "");
   EXPECT_EQ(obj->getFieldDictionary()->entries().size(), 0u);   // not made dynamic either
}

TEST_F(SimObjectTest, FieldWritesCanBeLocked) {
   SimTestThing* obj = make();
   // The two locks are independent: with static writes off a dynamic field can still be made, and
   // the other way round.
   obj->setModStaticFields(false);
   obj->setDataField(ste("count"), nullptr, "5");
   EXPECT_EQ(obj->mCount, 0);
   obj->setDataField(ste("free"), nullptr, "yes");
   EXPECT_STREQ(obj->getDataField(ste("free"), nullptr), "yes");

   obj->setModStaticFields(true);
   obj->setModDynamicFields(false);
   obj->setDataField(ste("count"), nullptr, "5");
   // The write is dropped, so reading the field gives the same empty text as one that was not set
   // at all.
   obj->setDataField(ste("other"), nullptr, "no");
   EXPECT_EQ(obj->mCount, 5);
   EXPECT_STREQ(obj->getDataField(ste("other"), nullptr), "");
}

TEST_F(SimObjectTest, SettingADynamicFieldEmptyRemovesIt) {
   SimTestThing* obj = make();
   obj->setDataField(ste("a"), nullptr, "1");
   obj->setDataField(ste("b"), nullptr, "2");
   // Empty text is not kept as a value. The entry goes away, which leaves b as the only one.
   obj->setDataField(ste("a"), nullptr, "");
   const auto& entries = obj->getFieldDictionary()->entries();
   ASSERT_EQ(entries.size(), 1u);
   EXPECT_EQ(entries[0].first, ste("b"));
}

TEST_F(SimObjectTest, AssignFieldsFromCopiesStaticFieldsOnlyBetweenSameClasses) {
   SimTestThing* source = make();
   source->setDataField(ste("count"), nullptr, "12");
   source->setDataField(ste("slot"), "2", "4");
   source->setDataField(ste("label"), nullptr, "copiedLabel");   // interned: a text no other test spells
   source->setDataField(ste("mood"), nullptr, "happy");

   // Not registered: fields can be copied into an object outside the sim, which is then freed with
   // a plain delete.
   SimTestThing* same = new SimTestThing;
   same->assignFieldsFrom(source);
   EXPECT_EQ(same->mCount, 12);
   EXPECT_EQ(same->mSlots[2], 4);
   EXPECT_STREQ(same->mLabel, "copiedLabel");
   EXPECT_STREQ(same->getDataField(ste("mood"), nullptr), "happy");
   delete same;

   SimObject* other = new SimObject;
   // The classes differ, so static values stay behind and dynamic ones still come over. "count"
   // must not turn into a dynamic field on the way.
   other->assignFieldsFrom(source);
   EXPECT_STREQ(other->getDataField(ste("mood"), nullptr), "happy");
   EXPECT_STREQ(other->getDataField(ste("count"), nullptr), "");   // no such static field here
   delete other;
}

// ---- methods and dumps ------------------------------------------------------------------------------

TEST_F(SimObjectTest, NamespaceIsTheClassChainAndIsMethodSearchesIt) {
   SimTestThing* obj = make();
   ASSERT_NE(obj->getNamespace(), nullptr);
   // The object has no name, so its chain starts at its class. A name would have put a namespace
   // of its own in front.
   EXPECT_STREQ(obj->getNamespace()->mName, "SimTestThing");
   ASSERT_NE(obj->getNamespace()->mParent, nullptr);
   EXPECT_STREQ(obj->getNamespace()->mParent->mName, "SimObject");
   EXPECT_TRUE(obj->isMethod("getId"));      // defined on SimObject
   // The search goes up the parents and ignores case. Empty text is not a method.
   EXPECT_TRUE(obj->isMethod("GETID"));
   EXPECT_FALSE(obj->isMethod("noSuchMethod"));
   EXPECT_FALSE(obj->isMethod(""));
}

TEST_F(SimObjectTest, DumpPrintsIdentityFieldsAndMethods) {
   SimTestThing* obj = make("Dumpy");
   obj->setDataField(ste("count"), nullptr, "3");
   obj->setDataField(ste("slot"), "1", "8");
   obj->setDataField(ste("colour"), nullptr, "red");
   // Opened after the fields are set, so it catches the output of the dump alone.
   LogCapture log;
   obj->dump();
   EXPECT_TRUE(log.contains("Class: SimTestThing"));
   EXPECT_TRUE(log.contains("Id: " + std::string(obj->getIdString())));
   EXPECT_TRUE(log.contains("Name: Dumpy"));
   EXPECT_TRUE(log.contains("count = \"3\""));
   EXPECT_TRUE(log.contains("slot[1] = \"8\""));
   EXPECT_TRUE(log.contains("colour = \"red\""));
   // Inherited methods are listed too, under the class that defines them.
   EXPECT_TRUE(log.contains("SimObject::getId()"));
}

} // namespace
