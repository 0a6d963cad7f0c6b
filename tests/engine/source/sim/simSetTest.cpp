/*
 * Checks how simulation objects are held and let go: a SimSet keeps ordered links to objects it
 * does not own, while a SimGroup owns its members and deletes them with itself. The tests build
 * small trees through the fixture's make(), which registers an object and puts it in the root
 * group, and then move or delete objects and compare the members left. SimTestMember supplies the
 * evidence that membership lists cannot give, namely the order of removal and the number of group
 * joins and leaves. The last test stops and restarts the whole simulation, so it has to rebuild
 * the root group before making more objects.
 */
#include "sim/sim.h"
#include "sim/simObjectPtr.h"
#include "sim/simSet.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records the order objects leave the simulation in.
class SimTestMember : public SimObject {
   typedef SimObject Parent;

public:
   // Static, so it outlives each object and also each test; SetUp() clears it, or ids from an
   // earlier test would be counted in the next.
   static std::vector<SimObjectId> sRemoved;
   S32 mGroupAdds = 0;
   S32 mGroupRemoves = 0;
   void onRemove() override {
      // Logged before the parent's work, so the order is that in which removals begin.
      sRemoved.push_back(getId());
      Parent::onRemove();
   }
   void onGroupAdd() override { ++mGroupAdds; }
   void onGroupRemove() override { ++mGroupRemoves; }
   DECLARE_CONOBJECT(SimTestMember);
};
std::vector<SimObjectId> SimTestMember::sRemoved;
IMPLEMENT_CONOBJECT(SimTestMember);

namespace {

class SimSetTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      SimTestMember::sRemoved.clear();
   }
   template <class T = SimTestMember> T* make(const char* name = nullptr) {
      T* obj = new T;
      // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
      EXPECT_TRUE(obj->registerObject(name));
      // This first join already counts as one in mGroupAdds.
      Sim::getRootGroup()->addObject(obj);
      return obj;
   }
   // Copies the pointers in set order, so comparing two results checks both membership and order.
   static std::vector<SimObject*> members(SimSet* set) { return std::vector<SimObject*>(set->begin(), set->end()); }
};

// ---- SimSet -----------------------------------------------------------------------------------------

TEST_F(SimSetTest, SetKeepsOrderAndHoldsEachObjectOnce) {
   SimSet* set = make<SimSet>();
   SimTestMember* a = make();
   SimTestMember* b = make();
   SimTestMember* c = make();
   set->addObject(a);
   set->addObject(b);
   // The repeat must not move a either: the order stays a, b, c and does not become b, c, a.
   set->addObject(a);
   set->addObject(c);
   set->addObject(set);   // never itself
   EXPECT_EQ(members(set), (std::vector<SimObject*>{a, b, c}));
   EXPECT_EQ(set->first(), a);
   EXPECT_EQ(set->last(), c);

   set->pushObjectToBack(a);
   EXPECT_EQ(members(set), (std::vector<SimObject*>{b, c, a}));
   set->bringObjectToFront(c);
   EXPECT_EQ(members(set), (std::vector<SimObject*>{c, b, a}));
   set->removeObject(b);
   EXPECT_EQ(members(set), (std::vector<SimObject*>{c, a}));
   // A set does not own: its members stay in their group.
   EXPECT_EQ(a->getGroup(), Sim::getRootGroup());

   // Asking to hear of an object's death does not make it a member.
   SimTestMember* watched = make();
   // The set is linked to the object before it is a member. addObject() must therefore decide by
   // membership, not by an existing link, and the object's death must still take it out of the
   // set.
   watched->deleteNotify(set);
   set->addObject(watched);
   EXPECT_TRUE(set->contains(watched));
   watched->deleteObject();
   EXPECT_EQ(members(set), (std::vector<SimObject*>{c, a}));
}

TEST_F(SimSetTest, MembersLeaveFromAnyPlaceAndTheRestKeepTheirOrder) {
   struct Case {
      const char* what;
      std::vector<int> deleted;   // positions, deleted in this order
      std::vector<int> left;
   } cases[] = {
      {"first", {0}, {1, 2, 3, 4}},
      {"last", {4}, {0, 1, 2, 3}},
      {"middle", {2}, {0, 1, 3, 4}},
      {"oldest first", {0, 1, 2}, {3, 4}},
      {"scattered", {3, 0, 4}, {1, 2}},
   };
   // Positions refer to objs, which never shrinks. "scattered" deletes 3, 0 and 4 of the original
   // five, leaving 1 and 2 whatever the lists look like in between.
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SimGroup* group = make<SimGroup>();
      SimSet* set = make<SimSet>();
      std::vector<SimObject*> objs;
      for (int i = 0; i < 5; ++i) {
         objs.push_back(make());
         // Moves the object out of the root group, where make() put it; adding it to the set on
         // the next line leaves that ownership alone.
         group->addObject(objs.back());
         set->addObject(objs.back());
      }
      for (int i : c.deleted)
         objs[i]->deleteObject();
      std::vector<SimObject*> expected;
      for (int i : c.left)
         expected.push_back(objs[i]);
      EXPECT_EQ(members(group), expected);
      EXPECT_EQ(members(set), expected);
      // The survivors die with their group, and the set, which only refers to them, has to end up
      // empty.
      group->deleteObject();
      EXPECT_TRUE(set->empty());
      set->deleteObject();
   }
}

TEST_F(SimSetTest, MembersLeaveTheSetWhenTheyDie) {
   SimSet* set1 = make<SimSet>();
   SimSet* set2 = make<SimSet>();
   SimTestMember* a = make();
   SimTestMember* b = make();
   set1->addObject(a);
   set1->addObject(b);
   set2->addObject(a);
   a->deleteObject();
   EXPECT_EQ(members(set1), std::vector<SimObject*>{b});
   EXPECT_TRUE(set2->empty());
}

TEST_F(SimSetTest, AMemberOutlivesASetThatIsDeletedOrCleared) {
   SimSet* set = make<SimSet>();
   SimSet* cleared = make<SimSet>();
   SimTestMember* a = make();
   // Goes null when its object dies, so it can tell whether a survived without touching freed
   // memory.
   SimObjectPtr<SimTestMember> pa(a);
   set->addObject(a);
   cleared->addObject(a);
   cleared->clear();
   EXPECT_TRUE(cleared->empty());
   set->deleteObject();
   EXPECT_FALSE(pa.isNull());
   // Neither set may be told about a any more (it would be a dead or stale link).
   a->deleteObject();
   EXPECT_TRUE(cleared->empty());
}

TEST_F(SimSetTest, FindObjectByNameSearchesMembersThenNestedSets) {
   SimSet* top = make<SimSet>();
   SimSet* nested = make<SimSet>();
   SimTestMember* deep = make("Deep");
   SimTestMember* shallow = make("Shallow");
   top->addObject(nested);
   top->addObject(shallow);
   nested->addObject(deep);
   // Only a search that finds nothing has to walk the whole ring, which is what "Nowhere" does
   // below.
   nested->addObject(top);   // a ring of sets must not loop
   EXPECT_EQ(top->findObjectByName(StringTable->insert("Shallow")), shallow);
   // Registered as "Deep" and found as "deep": names match without regard to case.
   EXPECT_EQ(top->findObjectByName(StringTable->insert("deep")), deep);
   EXPECT_EQ(top->findObjectByName(StringTable->insert("Nowhere")), nullptr);
}

// ---- SimGroup ---------------------------------------------------------------------------------------

TEST_F(SimSetTest, AnObjectIsInOneGroupAndAddingMovesIt) {
   SimGroup* g1 = make<SimGroup>("G1");
   SimGroup* g2 = make<SimGroup>("G2");
   SimTestMember* obj = make();
   ASSERT_EQ(obj->getGroup(), Sim::getRootGroup());
   g1->addObject(obj);
   EXPECT_EQ(obj->getGroup(), g1);
   EXPECT_FALSE(Sim::getRootGroup()->contains(obj));
   // The second argument names the object as it joins, which makes the path "G2/Moved" resolve.
   g2->addObject(obj, "Moved");
   EXPECT_EQ(obj->getGroup(), g2);
   EXPECT_TRUE(g1->empty());
   EXPECT_EQ(members(g2), std::vector<SimObject*>{obj});
   EXPECT_EQ(Sim::findObject("G2/Moved"), obj);
   g2->addObject(obj);   // already there: nothing happens
   EXPECT_EQ(g2->size(), 1);
   EXPECT_EQ(obj->mGroupAdds, 3);   // the root group, g1, g2
   g2->removeObject(obj);
   EXPECT_EQ(obj->getGroup(), nullptr);
   // Moving counts as leaving: once from the root group, once from g1, and once by the removal
   // just above.
   EXPECT_EQ(obj->mGroupRemoves, 3);
}

TEST_F(SimSetTest, DeletingAGroupDeletesItsMembersLastFirst) {
   SimGroup* group = make<SimGroup>();
   SimGroup* sub = new SimGroup;
   ASSERT_TRUE(sub->registerObject());
   SimTestMember* a = make();
   SimTestMember* b = make();
   SimTestMember* c = make();
   group->addObject(a);
   group->addObject(sub);
   sub->addObject(b);
   group->addObject(c);
   SimObjectPtr<SimTestMember> pb(b);
   // Ids are read now because the objects are gone after the delete. The group holds a, sub, c, so
   // going backwards gives c, then b through sub, then a.
   const std::vector<SimObjectId> lastFirst = {c->getId(), b->getId(), a->getId()};
   group->deleteObject();
   EXPECT_EQ(SimTestMember::sRemoved, lastFirst);
   EXPECT_TRUE(pb.isNull());
}

TEST_F(SimSetTest, DeleteAllObjectsEmptiesTheGroupButKeepsIt) {
   SimGroup* group = make<SimGroup>("Keeper");
   for (int i = 0; i < 5; ++i)
      group->addObject(make());
   group->deleteAllObjects();
   EXPECT_TRUE(group->empty());
   // Shows that the members were deleted and not merely unlinked.
   EXPECT_EQ(SimTestMember::sRemoved.size(), 5u);
   EXPECT_EQ(Sim::findObject("Keeper"), group);
}

TEST_F(SimSetTest, AGroupCannotJoinItsOwnSubtree) {
   SimGroup* outer = make<SimGroup>();
   SimGroup* inner = make<SimGroup>();
   outer->addObject(inner);
   // Capture starts after the valid add, so the two errors belong to the two refused ones: a
   // parent into its child, and a group into itself.
   LogCapture log;
   inner->addObject(outer);
   outer->addObject(outer);
   EXPECT_EQ(log.count(Con::Error), 2u);
   EXPECT_EQ(outer->getGroup(), Sim::getRootGroup());
   EXPECT_EQ(inner->getGroup(), outer);
}

TEST_F(SimSetTest, AnUnregisteredGroupFreesItsMembersWhenDestroyed) {
   SimGroup* loose = new SimGroup;
   SimTestMember* a = make();
   SimObjectPtr<SimTestMember> pa(a);
   // Takes a out of the root group, leaving the loose group as its sole owner.
   loose->addObject(a);
   // Plain delete, since this group was never registered.
   delete loose;
   EXPECT_TRUE(pa.isNull());
}

TEST_F(SimSetTest, ShutdownDeletesTheWholeTreeAndLooseObjects) {
   SimGroup* group = make<SimGroup>();
   SimTestMember* inTree = make();
   group->addObject(inTree);
   SimTestMember* loose = new SimTestMember;   // registered, in no group
   ASSERT_TRUE(loose->registerObject("Loose"));
   SimObjectPtr<SimTestMember> p1(inTree), p2(loose);
   SimObjectPtr<SimGroup> root(Sim::getRootGroup());

   Sim::shutdown();
   EXPECT_TRUE(p1.isNull());
   EXPECT_TRUE(p2.isNull());
   EXPECT_TRUE(root.isNull());
   EXPECT_EQ(Sim::getRootGroup(), nullptr);
   EXPECT_EQ(Sim::findObject("Loose"), nullptr);

   Sim::init();
   // Fatal, because the next lines use the root group.
   ASSERT_NE(Sim::getRootGroup(), nullptr);
   EXPECT_EQ(Sim::getRootGroup()->getId(), RootGroupId);
   SimTestMember* fresh = make();
   EXPECT_LT(fresh->getId(), DynamicObjectIdFirst + 10);   // ids start over after a restart
}

} // namespace
