/*
 * Checks how script and engine functions are stored in namespaces and found again: up the parent
 * chain, through stacked packages, after redefinition and across a shutdown. fakeFunction() makes
 * labelled dummy definitions, addFunction() files them, and the call hook installed by the fixture
 * turns a call back into the label, so the returned text shows which definition won. labelOf()
 * tells the same of an entry without running it. Names go through the string table first.
 */
#include "console/consoleNamespace.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Script functions are opaque to the console: each fake one is a distinct pointer that the test's
// call hook maps to a label, so a call shows which definition ran.
std::map<const ScriptFunction*, std::string>& labels() {
   // Built on first use and shared by fakeFunction(), its deleter, labelHook() and labelOf().
   static std::map<const ScriptFunction*, std::string> m;
   return m;
}

std::shared_ptr<ScriptFunction> fakeFunction(const std::string& label) {
   // Never dereferenced; the no-op deleter keeps the fake from being freed.
   auto* p = reinterpret_cast<ScriptFunction*>(new char[1]);
   labels()[p] = label;
   // Runs when the last owner lets go. The label goes before the memory does, because a later fake
   // may be given the same address. The cast back to char* matches the array that was allocated.
   return std::shared_ptr<ScriptFunction>(p, [](ScriptFunction* f) {
      labels().erase(f);
      delete[] reinterpret_cast<char*>(f);
   });
}

// Returns the label of the definition that was called, followed by any arguments after the
// function name. The text goes through Con::getReturnString() because the local string is gone
// once the hook returns.
const char* labelHook(Namespace::Entry* entry, S32 argc, const char** argv, SimObject*) {
   std::string s = labels()[entry->mFunction.get()];
   for (S32 i = 1; i < argc; ++i)
      s += std::string(" ") + argv[i];
   return Con::getReturnString(s);
}

// Names an entry without calling it, so that entries reached through getParentEntry() can be
// checked too. The type is tested first because only script entries have a label.
std::string labelOf(Namespace::Entry* e) {
   if (!e)
      return "(none)";
   if (e->mType != Namespace::Entry::ScriptFunctionType)
      return "(engine)";
   return labels()[e->mFunction.get()];
}

// The string table gives one pointer for a name whatever its case, so names are compared as
// pointers in these tests.
StringTableEntry ste(const char* s) { return StringTable->insert(s); }

class NamespaceTest : public ::testing::Test {
protected:
   void SetUp() override {
      Con::setStdoutEnabled(false);
      Con::init();
      // The hook is read before it is replaced, so that TearDown() can put it back for whatever
      // runs next in this process.
      mSavedHook = Con::getScriptCallHook();
      Con::setScriptCallHook(labelHook);
   }
   void TearDown() override {
      Con::setScriptCallHook(mSavedHook);
      Con::shutdown();
   }
   // Calls a global function the way scripts do and returns what ran.
   std::string call(const char* fn) {
      Namespace::Entry* e = Namespace::global()->lookup(ste(fn));
      if (!e)
         return "(none)";
      // The count of 1 is the function name alone, so labelHook() returns the bare label.
      const char* argv[] = {fn};
      return e->execute(1, argv, nullptr);
   }
   Con::ScriptCallHook mSavedHook = nullptr;
};

// Its result of 1 shows up as the text "1" from call(), which no fake label uses.
S32 engineFn(SimObject*, S32, const char**) { return 1; }

} // namespace

TEST_F(NamespaceTest, FindCreatesOnceAndIgnoresCase) {
   // findExisting() must not create what it looks for, or the find() below would prove nothing.
   EXPECT_EQ(Namespace::findExisting(ste("NsTestFresh")), nullptr);
   Namespace* a = Namespace::find(ste("NsTestFresh"));
   ASSERT_NE(a, nullptr);
   EXPECT_EQ(Namespace::find(ste("NSTESTFRESH")), a);
   EXPECT_EQ(Namespace::findExisting(ste("nstestfresh")), a);
   EXPECT_EQ(a->mName, ste("NsTestFresh"));
   // A null name stands for the global namespace, whose own name is null as well.
   EXPECT_EQ(Namespace::find(nullptr), Namespace::global());
   EXPECT_EQ(Namespace::global()->mName, nullptr);
}

TEST_F(NamespaceTest, LookupWalksUpTheParentChain) {
   Namespace* base = Namespace::find(ste("NsTestBase"));
   Namespace* mid = Namespace::find(ste("NsTestMid"));
   Namespace* leaf = Namespace::find(ste("NsTestLeaf"));
   ASSERT_TRUE(mid->classLinkTo(base));
   // The chain is now leaf, mid, base. "act" is defined in the upper two and "only" in base alone,
   // so a lookup from leaf shows both the nearest definition winning and the walk going on to the
   // end.
   ASSERT_TRUE(leaf->classLinkTo(mid));
   base->addFunction(ste("act"), fakeFunction("base act"));
   base->addFunction(ste("only"), fakeFunction("base only"));
   mid->addFunction(ste("act"), fakeFunction("mid act"));

   EXPECT_EQ(labelOf(leaf->lookup(ste("act"))), "mid act");
   EXPECT_EQ(labelOf(leaf->lookup(ste("ONLY"))), "base only");
   // lookupLocal() does not climb, and a lookup that found an inherited entry has not copied it
   // into leaf.
   EXPECT_EQ(leaf->lookupLocal(ste("act")), nullptr);
   EXPECT_EQ(labelOf(base->lookup(ste("act"))), "base act");
   EXPECT_EQ(leaf->lookup(ste("missing")), nullptr);
   // Parent:: from mid's definition reaches base's.
   EXPECT_EQ(labelOf(mid->lookup(ste("act"))->getParentEntry()), "base act");
   EXPECT_EQ(base->lookup(ste("act"))->getParentEntry(), nullptr);

   // After unlinking, the chain stops.
   EXPECT_FALSE(leaf->unlinkClass(base));
   // Only the direct parent can be unlinked: base is two links up and was refused just above.
   EXPECT_TRUE(leaf->unlinkClass(mid));
   EXPECT_EQ(leaf->mParent, nullptr);
   EXPECT_EQ(leaf->lookup(ste("act")), nullptr);
}

TEST_F(NamespaceTest, RelinkingToAnotherParentIsRefused) {
   Namespace* child = Namespace::find(ste("NsTestChild"));
   Namespace* first = Namespace::find(ste("NsTestFirst"));
   Namespace* second = Namespace::find(ste("NsTestSecond"));
   ASSERT_TRUE(child->classLinkTo(first));
   {
      // The inner block ends this capture before the next one starts, so the entries counted below
      // belong to the refused link alone.
      LogCapture cap;
      EXPECT_TRUE(child->classLinkTo(first));   // the same parent again is fine
      EXPECT_TRUE(cap.lines().empty());
   }
   LogCapture cap;
   EXPECT_FALSE(child->classLinkTo(second));
   EXPECT_EQ(child->mParent, first);
   auto entries = cap.entries();
   ASSERT_EQ(entries.size(), 1u);
   EXPECT_EQ(entries[0].level, Con::Error);
   // The message has to name the child, its present parent and the one refused, so that a script
   // author can find the clash.
   const std::string& line = entries[0].text;
   EXPECT_NE(line.find("NsTestChild"), std::string::npos) << line;
   EXPECT_NE(line.find("NsTestFirst"), std::string::npos) << line;
   EXPECT_NE(line.find("NsTestSecond"), std::string::npos) << line;
}

TEST_F(NamespaceTest, LinkThatWouldMakeACycleIsRefused) {
   Namespace* a = Namespace::find(ste("NsTestCycleA"));
   Namespace* b = Namespace::find(ste("NsTestCycleB"));
   ASSERT_TRUE(b->classLinkTo(a));
   LogCapture cap;
   // b already leads to a, so this link would close a loop that a lookup could follow for ever.
   // Linking a to itself is the same loop with one member.
   EXPECT_FALSE(a->classLinkTo(b));
   EXPECT_FALSE(a->classLinkTo(a));
   EXPECT_EQ(a->mParent, nullptr);
   EXPECT_EQ(cap.count(Con::Error), 2u);
   EXPECT_EQ(a->lookup(ste("anything")), nullptr);   // and lookups still end
}

TEST_F(NamespaceTest, RedefiningReplacesTheBaseInPlace) {
   Namespace* g = Namespace::global();
   g->addFunction(ste("nsTestRedef"), fakeFunction("v1"));
   // This pointer is kept across the redefinition to show that the entry is updated and not
   // replaced by a new one.
   Namespace::Entry* e = g->lookup(ste("nsTestRedef"));
   g->addFunction(ste("nsTestRedef"), fakeFunction("v2"));
   EXPECT_EQ(g->lookup(ste("nsTestRedef")), e);   // a kept pointer sees the new definition
   EXPECT_EQ(call("nsTestRedef"), "v2");
   // An engine command replaces a script function of the same name, and the reverse.
   g->addCommand(ste("nsTestRedef"), engineFn, "nsTestRedef()", 1, 1);
   EXPECT_EQ(labelOf(g->lookup(ste("nsTestRedef"))), "(engine)");
   EXPECT_EQ(call("nsTestRedef"), "1");
   g->addFunction(ste("nsTestRedef"), fakeFunction("v3"));
   EXPECT_EQ(call("nsTestRedef"), "v3");
}

TEST_F(NamespaceTest, PackagesStackInActivationOrder) {
   Namespace* g = Namespace::global();
   StringTableEntry fn = ste("nsTestGreet");
   StringTableEntry loud = ste("NsTestLoud");
   StringTableEntry polite = ste("NsTestPolite");
   // The same name gets three definitions: one in the base and one in each package. The third
   // argument of addFunction() names the package.
   g->addFunction(fn, fakeFunction("base"));
   g->addFunction(fn, fakeFunction("loud"), loud);
   g->addFunction(fn, fakeFunction("polite"), polite);

   // Stored but inactive until activated.
   EXPECT_TRUE(Namespace::isPackage(loud));
   EXPECT_FALSE(Namespace::isPackage(ste("NsTestNoSuchPackage")));
   EXPECT_FALSE(Namespace::isPackageActive(loud));
   EXPECT_EQ(call("nsTestGreet"), "base");

   Namespace::activatePackage(loud);
   EXPECT_EQ(call("nsTestGreet"), "loud");
   Namespace::activatePackage(polite);
   EXPECT_EQ(call("nsTestGreet"), "polite");
   // A repeated activation must not move the package to the top, where "loud" would hide "polite".
   Namespace::activatePackage(loud);   // already active: nothing changes
   EXPECT_EQ(call("nsTestGreet"), "polite");

   // Parent:: reaches down the stack, then to the base, then up the namespace chain (none here).
   Namespace::Entry* top = g->lookup(fn);
   // The stack from the top is polite, loud, base, and each getParentEntry() goes one step down it
   // until null.
   EXPECT_EQ(top->mPackage, polite);
   EXPECT_EQ(labelOf(top->getParentEntry()), "loud");
   EXPECT_EQ(labelOf(top->getParentEntry()->getParentEntry()), "base");
   EXPECT_EQ(top->getParentEntry()->getParentEntry()->getParentEntry(), nullptr);

   // Deactivating the older package also removes the one activated after it.
   Namespace::deactivatePackage(loud);
   EXPECT_FALSE(Namespace::isPackageActive(loud));
   EXPECT_FALSE(Namespace::isPackageActive(polite));
   EXPECT_EQ(call("nsTestGreet"), "base");

   // The other order stacks the other way; deactivating the top restores the one below.
   Namespace::activatePackage(polite);
   Namespace::activatePackage(loud);
   EXPECT_EQ(call("nsTestGreet"), "loud");
   Namespace::deactivatePackage(loud);
   EXPECT_EQ(call("nsTestGreet"), "polite");
   EXPECT_TRUE(Namespace::isPackageActive(polite));
   Namespace::deactivatePackage(polite);
   EXPECT_EQ(call("nsTestGreet"), "base");
   Namespace::deactivatePackage(polite);   // not active: nothing happens
   EXPECT_EQ(call("nsTestGreet"), "base");
}

TEST_F(NamespaceTest, DefiningInAnActivePackageTakesEffectAtOnceAndInItsPlace) {
   Namespace* g = Namespace::global();
   StringTableEntry fn = ste("nsTestLive");
   StringTableEntry lower = ste("NsTestLower");
   StringTableEntry upper = ste("NsTestUpper");
   // An unknown package cannot be activated, so each one first gets a definition of some other
   // function. This leaves nsTestLive undefined while both packages are already active.
   g->addFunction(ste("nsTestOther"), fakeFunction("other lower"), lower);
   g->addFunction(ste("nsTestOther"), fakeFunction("other upper"), upper);
   Namespace::activatePackage(lower);
   Namespace::activatePackage(upper);

   // A package activated earlier gains a definition: it goes below the later package's one.
   g->addFunction(fn, fakeFunction("upper v1"), upper);
   EXPECT_EQ(call("nsTestLive"), "upper v1");
   // Defined last, yet it goes below: the order of activation decides, not the order of
   // definition.
   g->addFunction(fn, fakeFunction("lower v1"), lower);
   EXPECT_EQ(call("nsTestLive"), "upper v1");
   EXPECT_EQ(labelOf(g->lookup(fn)->getParentEntry()), "lower v1");

   // Redefining inside an active package updates the live entry.
   g->addFunction(fn, fakeFunction("upper v2"), upper);
   EXPECT_EQ(call("nsTestLive"), "upper v2");

   // A base definition added later sits under the packages.
   g->addFunction(fn, fakeFunction("base"));
   EXPECT_EQ(call("nsTestLive"), "upper v2");
   // The upper package has to go first. Deactivating the lower one would take the upper with it
   // and skip the "lower v1" step.
   Namespace::deactivatePackage(upper);
   EXPECT_EQ(call("nsTestLive"), "lower v1");
   Namespace::deactivatePackage(lower);
   EXPECT_EQ(call("nsTestLive"), "base");

   // Definitions are kept while inactive and come back with the package.
   Namespace::activatePackage(upper);
   EXPECT_EQ(call("nsTestLive"), "upper v2");
}

TEST_F(NamespaceTest, PackagedMethodParentReachesTheParentNamespace) {
   Namespace* base = Namespace::find(ste("NsTestPkgBase"));
   Namespace* derived = Namespace::find(ste("NsTestPkgDerived"));
   ASSERT_TRUE(derived->classLinkTo(base));
   StringTableEntry pkg = ste("NsTestPkgMethods");
   base->addFunction(ste("think"), fakeFunction("base think"));
   derived->addFunction(ste("think"), fakeFunction("packaged derived think"), pkg);
   // The packaged definition is stored but not active, so the lookup passes derived and finds the
   // one in base.
   EXPECT_EQ(labelOf(derived->lookup(ste("think"))), "base think");
   Namespace::activatePackage(pkg);
   Namespace::Entry* e = derived->lookup(ste("think"));
   EXPECT_EQ(labelOf(e), "packaged derived think");
   // Nothing lies beneath the packaged entry in derived itself, so its parent entry comes from the
   // parent namespace.
   EXPECT_EQ(labelOf(e->getParentEntry()), "base think");
   Namespace::deactivatePackage(pkg);
   // A local lookup is used because a full one would find the definition in base and hide a
   // leftover entry.
   EXPECT_EQ(derived->lookupLocal(ste("think")), nullptr);
}

TEST_F(NamespaceTest, ActivatingAnUnknownPackageDoesNothing) {
   StringTableEntry name = ste("NsTestNeverDefinedPackage");
   Namespace::activatePackage(name);
   EXPECT_FALSE(Namespace::isPackage(name));
   EXPECT_FALSE(Namespace::isPackageActive(name));
}

TEST_F(NamespaceTest, GenerationChangesWithEveryChange) {
   Namespace* a = Namespace::find(ste("NsTestGenA"));
   Namespace* b = Namespace::find(ste("NsTestGenB"));
   StringTableEntry pkg = ste("NsTestGenPkg");
   // Read after both find() calls, so that creating the namespaces does not count as the first
   // change.
   U32 g = Namespace::getGeneration();
   // Compares with the generation at the previous check and then moves on to the present one, so
   // each call judges only the step just before it.
   auto changed = [&]() {
      U32 now = Namespace::getGeneration();
      bool c = now != g;
      g = now;
      return c;
   };
   a->addFunction(ste("f"), fakeFunction("f"));
   EXPECT_TRUE(changed());
   a->addCommand(ste("g"), engineFn, "", 1, 1);
   EXPECT_TRUE(changed());
   // A definition stored in an inactive package counts as a change too, although no lookup can see
   // it yet.
   a->addFunction(ste("f"), fakeFunction("pf"), pkg);
   EXPECT_TRUE(changed());
   Namespace::activatePackage(pkg);
   EXPECT_TRUE(changed());
   Namespace::deactivatePackage(pkg);
   EXPECT_TRUE(changed());
   a->classLinkTo(b);
   EXPECT_TRUE(changed());
   a->unlinkClass(b);
   EXPECT_TRUE(changed());
   // Reading must leave the generation alone; otherwise it could not tell a real change from mere
   // use.
   a->lookup(ste("f"));
   EXPECT_FALSE(changed());
   // Shutdown counts as a change as well. The pointers a and b are not used after it, and the
   // console is started again so that TearDown() finds it running.
   Con::shutdown();
   EXPECT_TRUE(changed());
   Con::init();
}

TEST_F(NamespaceTest, GetEntriesListsActiveDefinitionsInOrder) {
   Namespace* ns = Namespace::find(ste("NsTestList"));
   StringTableEntry pkg = ste("NsTestListPkg");
   // Names no other test spells, so the string table's first spelling is this one.
   ns->addFunction(ste("nsListFirst"), fakeFunction("first"));
   // Defined between the other two. It is left out while its package is inactive, and on
   // activation it appears in its place by definition order, not at the end.
   ns->addFunction(ste("nsListPackagedOnly"), fakeFunction("packaged"), pkg);
   ns->addCommand(ste("nsListSecond"), engineFn, "", 1, 1);
   auto names = [&]() {
      std::vector<std::string> out;
      for (Namespace::Entry* e : ns->getEntries())
         out.push_back(e->mFunctionName);
      return out;
   };
   EXPECT_EQ(names(), (std::vector<std::string>{"nsListFirst", "nsListSecond"}));
   Namespace::activatePackage(pkg);
   EXPECT_EQ(names(), (std::vector<std::string>{"nsListFirst", "nsListPackagedOnly", "nsListSecond"}));
}

TEST_F(NamespaceTest, ShutdownReleasesScriptFunctions) {
   std::weak_ptr<ScriptFunction> watch;
   {
      // The inner block drops the test's own reference. After it, only the inactive package and
      // the global namespace keep the function alive, so the watch shows whether shutdown releases
      // both.
      auto f = fakeFunction("released");
      watch = f;
      Namespace::find(ste("NsTestRelease"))->addFunction(ste("fn"), f, ste("NsTestReleasePkg"));
      Namespace::global()->addFunction(ste("nsTestRelease"), f);
   }
   EXPECT_FALSE(watch.expired());
   Con::shutdown();
   EXPECT_TRUE(watch.expired());
   EXPECT_EQ(Namespace::findExisting(ste("NsTestRelease")), nullptr);
   EXPECT_FALSE(Namespace::isPackage(ste("NsTestReleasePkg")));
   // Started again because TearDown() shuts the console down once more.
   Con::init();
}

TEST_F(NamespaceTest, ScriptEntryWithoutHookGivesEmptyText) {
   Con::setScriptCallHook(nullptr);
   Namespace::global()->addFunction(ste("nsTestNoHook"), fakeFunction("x"));
   // The entry does exist, or call() would give "(none)": the empty text comes from running a
   // script function with no hook to handle it.
   EXPECT_EQ(call("nsTestNoHook"), "");
}
