/*
 * Tests datablocks as registered sim objects: the id and group they get, how a script class name
 * enters their namespace chain, what moves their modified key, and what becomes of them at
 * shutdown. A small datablock class with one static field serves as the subject. Each test
 * registers an instance under a name and then leaves it to the sim, so none of them deletes a
 * datablock itself.
 */
#include "console/consoleNamespace.h"
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simSet.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A datablock class with a field of its own, as game datablocks have.
class SimTestPotionData : public SimDataBlock {
   typedef SimDataBlock Parent;

public:
   S32 mHeal = 0;
   static void initPersistFields() {
      Parent::initPersistFields();
      // Without this entry a write to "heal" would make a dynamic field, and the modified key test
      // needs a static one.
      addField("heal", TypeS32, Offset(mHeal, SimTestPotionData));
   }
   DECLARE_CONOBJECT(SimTestPotionData);
};
IMPLEMENT_CONOBJECT(SimTestPotionData);

namespace {

StringTableEntry ste(const char* s) { return StringTable->insert(s); }

class SimDataBlockTest : public EngineTest {};

TEST_F(SimDataBlockTest, DataBlocksLiveInTheDataBlockGroupWithLowIds) {
   SimTestPotionData* db = new SimTestPotionData;
   ASSERT_TRUE(db->registerObject("Potion"));
   // Exact equality holds because this is the first datablock registered since the sim started.
   EXPECT_EQ(db->getId(), DataBlockObjectIdFirst);
   EXPECT_EQ(db->getGroup(), Sim::getDataBlockGroup());
   EXPECT_EQ(Sim::findObject("Potion"), db);
   EXPECT_EQ(Sim::findObject("DataBlockGroup/Potion"), db);
   std::string errors;
   EXPECT_TRUE(db->preload(true, errors));
   EXPECT_TRUE(errors.empty());
}

TEST_F(SimDataBlockTest, ChainRunsNameThenClassNameThenTheClasses) {
   SimTestPotionData* db = new SimTestPotionData;
   // No C++ class is called Consumable. The name still becomes a link of the chain, between the
   // object's own name and its C++ class.
   db->setDataField(ste("className"), nullptr, "Consumable");
   ASSERT_TRUE(db->registerObject("Elixir"));
   std::vector<StringTableEntry> chain, expected;
   for (Namespace* n = db->getNamespace(); n; n = n->mParent)
      chain.push_back(n->mName);
   for (const char* name : {"Elixir", "Consumable", "SimTestPotionData", "SimDataBlock", "SimObject"})
      expected.push_back(ste(name));
   EXPECT_EQ(chain, expected);   // interned names: compared by pointer

   // The callback answers 1 if it gets three arguments, an object, and 7 in argv[2]. The single
   // value passed to executef lands there because two entries come before it.
   Namespace::find(ste("Consumable"))
      ->addCommand(ste("onUse"), [](SimObject* o, S32 argc, const char** argv) -> S32 { return argc == 3 && dAtoi(argv[2]) == 7 && o != nullptr; },
                   "db.onUse(obj)", 3, 3);
   EXPECT_STREQ(Con::executef(db, "onUse", 7), "1");
}

TEST_F(SimDataBlockTest, ScriptChangesBumpTheModifiedKey) {
   SimTestPotionData* db = new SimTestPotionData;
   ASSERT_TRUE(db->registerObject("Tonic"));
   S32 before = db->getModifiedKey();
   db->setDataField(ste("heal"), nullptr, "25");
   EXPECT_EQ(db->mHeal, 25);
   EXPECT_GT(db->getModifiedKey(), before);
   // Read again after the static write, so the dynamic write to "note" is measured on its own.
   S32 afterStatic = db->getModifiedKey();
   db->setDataField(ste("note"), nullptr, "dynamic only");
   EXPECT_EQ(db->getModifiedKey(), afterStatic);
}

TEST_F(SimDataBlockTest, DeletingTheDataBlockGroupTakesTheDataBlocks) {
   SimTestPotionData* db = new SimTestPotionData;
   ASSERT_TRUE(db->registerObject("Gone"));
   // db is not used after this point, since shutdown takes it along with its group. The check goes
   // by name instead.
   Sim::shutdown();
   EXPECT_EQ(Sim::findObject("Gone"), nullptr);
   Sim::init();
   SimTestPotionData* again = new SimTestPotionData;
   ASSERT_TRUE(again->registerObject("Gone"));
   EXPECT_EQ(again->getId(), DataBlockObjectIdFirst);   // ids start over
}

} // namespace
