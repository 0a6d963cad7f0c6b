#include "console/consoleNamespace.h"
#include "sim/scriptObject.h"
#include "sim/sim.h"
#include "sim/simObjectPtr.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;   // "<namespace>::<method> <id>" for each callback that ran

StringTableEntry ste(const char* s) { return StringTable->insert(s); }
Namespace* ns(const char* name) { return Namespace::find(ste(name)); }

// Namespace names are interned, so chains compare by pointer, whatever spelling came first.
typedef std::vector<StringTableEntry> Chain;
Chain chainOf(SimObject* obj) {
   Chain names;
   for (Namespace* n = obj->getNamespace(); n; n = n->mParent)
      names.push_back(n->mName);
   return names;
}
Chain chain(std::initializer_list<const char*> names) {
   Chain out;
   for (const char* n : names)
      out.push_back(ste(n));
   return out;
}

// A method callback that records which namespace's definition ran.
template <const char* Label> const char* recordCall(SimObject* obj, S32, const char** argv) {
   gCalls.push_back(std::string(Label) + "::" + argv[0] + " " + obj->getIdString());
   return Label;
}
constexpr char kPerson[] = "Person";
constexpr char kFighter[] = "Fighter";

class ScriptObjectTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      gCalls.clear();
   }
   // Fields are set before registration, as `new Class(name) { class = ...; }` does.
   template <class T> T* make(const char* name, const char* cls, const char* superCls) {
      T* obj = new T;
      obj->setDataField(ste("class"), nullptr, cls);
      obj->setDataField(ste("superClass"), nullptr, superCls);
      EXPECT_TRUE(obj->registerObject(name));
      Sim::getRootGroup()->addObject(obj);
      return obj;
   }
};

template <class T> class ScriptClassTest : public ScriptObjectTest {};
typedef ::testing::Types<ScriptObject, ScriptGroup> ScriptClasses;
TYPED_TEST_SUITE(ScriptClassTest, ScriptClasses);

TYPED_TEST(ScriptClassTest, ChainRunsNameClassSuperClassThenTheEngineClasses) {
   TypeParam* obj = this->template make<TypeParam>("Hero", "Fighter", "Person");
   Chain expected = chain({"Hero", "Fighter", "Person"});
   for (AbstractClassRep* rep = obj->getClassRep(); rep; rep = rep->getParentClass())
      expected.push_back(rep->getClassName());
   EXPECT_EQ(chainOf(obj), expected);
   EXPECT_STREQ(obj->getDataField(ste("class"), nullptr), "Fighter");
   EXPECT_STREQ(obj->getDataField(ste("superClass"), nullptr), "Person");

   // A method defined further up the chain is found, and the nearest definition wins.
   ns("Person")->addCommand(ste("greet"), recordCall<kPerson>, "greet()", 2, 2);
   ns("Person")->addCommand(ste("shout"), recordCall<kPerson>, "shout()", 2, 2);
   ns("Fighter")->addCommand(ste("shout"), recordCall<kFighter>, "shout()", 2, 2);
   EXPECT_TRUE(obj->isMethod("greet"));
   EXPECT_STREQ(Con::executef(obj, "greet"), "Person");
   EXPECT_STREQ(Con::executef(obj, "shout"), "Fighter");
   EXPECT_TRUE(obj->isMethod("getId"));   // SimObject's own methods stay reachable
}

TYPED_TEST(ScriptClassTest, OnAddAndOnRemoveAreCalledOnTheChain) {
   ns("Watched")->addCommand(ste("onAdd"), recordCall<kFighter>, "", 2, 2);
   ns("Watched")->addCommand(ste("onRemove"), recordCall<kFighter>, "", 2, 2);
   TypeParam* obj = this->template make<TypeParam>(nullptr, "Watched", "");
   std::string id = obj->getIdString();
   ASSERT_EQ(gCalls, std::vector<std::string>{"Fighter::onAdd " + id});
   obj->deleteObject();
   EXPECT_EQ(gCalls, (std::vector<std::string>{"Fighter::onAdd " + id, "Fighter::onRemove " + id}));
}

TYPED_TEST(ScriptClassTest, EmptyStepsAreSkipped) {
   TypeParam* plain = this->template make<TypeParam>(nullptr, "", "");
   EXPECT_EQ(plain->getNamespace(), plain->getClassRep()->getNameSpace());
   TypeParam* named = this->template make<TypeParam>("OnlyName", "", "");
   EXPECT_EQ(chainOf(named)[0], ste("OnlyName"));
   EXPECT_EQ(named->getNamespace()->mParent, named->getClassRep()->getNameSpace());
   TypeParam* sameAsClass = this->template make<TypeParam>("Twice", "Twice", "");
   EXPECT_EQ(sameAsClass->getNamespace()->mParent, sameAsClass->getClassRep()->getNameSpace());
}

TEST_F(ScriptObjectTest, ARefusedLinkIsReportedOnceAndTheObjectStillWorks) {
   ScriptObject* first = make<ScriptObject>(nullptr, "Fighter", "Person");
   LogCapture log;
   ScriptObject* second = make<ScriptObject>("Rogue", "Fighter", "Mage");   // Fighter already derives from Person
   EXPECT_EQ(log.count(Con::Error), 1u);
   EXPECT_TRUE(log.contains("Fighter"));
   // Linking stopped below the refused step: the chain is what could be linked.
   EXPECT_EQ(chainOf(second), chain({"Mage", "ScriptObject", "SimObject"}));
   EXPECT_TRUE(second->isMethod("getId"));
   EXPECT_EQ(chainOf(first)[1], ste("Person"));
   // Registered all the same.
   EXPECT_EQ(Sim::findObject("Rogue"), second);
}

TEST_F(ScriptObjectTest, LinksAreFreedWithTheLastObjectThatNeedsThem) {
   ScriptObject* a = make<ScriptObject>("Alpha", "Tool", "");
   ScriptObject* b = make<ScriptObject>(nullptr, "Tool", "");
   a->deleteObject();
   b->deleteObject();
   // The links stay (a method of a dead object may still be running), but nothing relies on
   // them, so the same names may now form a different chain without complaint.
   LogCapture log;
   ScriptObject* c = make<ScriptObject>("Alpha", "Weapon", "Tool");
   EXPECT_EQ(log.count(Con::Error), 0u);
   EXPECT_EQ(chainOf(c), chain({"Alpha", "Weapon", "Tool", "ScriptObject", "SimObject"}));
}

TEST_F(ScriptObjectTest, RenamingRelinksTheNameAtTheHead) {
   ScriptObject* obj = make<ScriptObject>("OldName", "Gadget", "");
   obj->assignName("NewName");
   EXPECT_EQ(chainOf(obj), chain({"NewName", "Gadget", "ScriptObject", "SimObject"}));
   obj->assignName(nullptr);
   EXPECT_EQ(chainOf(obj), chain({"Gadget", "ScriptObject", "SimObject"}));
   // The old name is free to head a different chain.
   LogCapture log;
   ScriptObject* other = make<ScriptObject>("OldName", "Widget", "");
   EXPECT_EQ(log.count(Con::Error), 0u);
   EXPECT_EQ(chainOf(other), chain({"OldName", "Widget", "ScriptObject", "SimObject"}));
}

TEST_F(ScriptObjectTest, ALinkIntoTheEngineClassChainIsRefusedNotLooped) {
   LogCapture log;
   ScriptObject* obj = make<ScriptObject>(nullptr, "SimObject", "");   // SimObject -> ScriptObject would be a ring
   EXPECT_EQ(log.count(Con::Error), 1u);
   EXPECT_EQ(chainOf(obj), chain({"ScriptObject", "SimObject"}));
}

TEST_F(ScriptObjectTest, ScriptGroupOwnsItsMembersAndHearsOnRemoveFirst) {
   ScriptGroup* group = make<ScriptGroup>("Party", "", "");
   ScriptObject* member = make<ScriptObject>(nullptr, "", "");
   group->addObject(member);
   SimObjectPtr<ScriptObject> pm(member);
   static S32 membersAtRemove;
   membersAtRemove = -1;
   ns("Party")->addCommand(
      ste("onRemove"), [](SimObject* o, S32, const char**) { membersAtRemove = static_cast<SimGroup*>(o)->size(); }, "", 2, 2);
   group->deleteObject();
   EXPECT_EQ(membersAtRemove, 1);
   EXPECT_TRUE(pm.isNull());
}

} // namespace
