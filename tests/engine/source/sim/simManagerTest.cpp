/*
 * Tests the simulation clock and its event queue by posting events and moving time forward, and
 * also the id range of datablocks. An event class writes its tag and the current time to a shared
 * list when it runs and counts its live instances, so a test can check both the order of execution
 * and whether the queue freed what it was given. The list and the counter are globals, which the
 * fixture resets before each test.
 */
#include "sim/sim.h"
#include "sim/simDataBlock.h"
#include "sim/simSet.h"
#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gRan;   // "tag@time" for each event that ran
// Goes up in the constructor and down in the destructor, so 0 means that the queue has freed the
// events it was given.
int gEventsAlive = 0;

// Records when it runs; may run a follow-up action (posting more events, deleting things).
class RecordEvent : public SimEvent {
public:
   explicit RecordEvent(std::string tag, std::function<void()> then = nullptr) : mTag(std::move(tag)), mThen(std::move(then)) {
      ++gEventsAlive;
   }
   ~RecordEvent() override { --gEventsAlive; }
   void process(SimObject*) override {
      // Recorded before the follow-up runs, so an event stands in the list ahead of whatever it
      // causes.
      gRan.push_back(mTag + "@" + std::to_string(Sim::getCurrentTime()));
      if (mThen)
         mThen();
   }

private:
   std::string mTag;
   std::function<void()> mThen;
};

class SimManagerTest : public EngineTest {
protected:
   void SetUp() override {
      EngineTest::SetUp();
      gRan.clear();
      gEventsAlive = 0;
   }
   void TearDown() override {
      // The base class has to tear down first, because events still queued at the end of a test
      // are freed by the sim's shutdown and not before.
      EngineTest::TearDown();
      EXPECT_EQ(gEventsAlive, 0) << "Sim::shutdown must free every queued event";
   }
   static U32 post(const char* tag, SimTime at, SimObject* dest = nullptr, std::function<void()> then = nullptr) {
      // The queue owns the event from here on, even when it refuses it: the result is then 0 and
      // the event is already freed. An accepted event gives a nonzero id.
      return Sim::postEvent(dest, new RecordEvent(tag, std::move(then)), at);
   }
   static SimObject* make() {
      SimObject* obj = new SimObject;
      EXPECT_TRUE(obj->registerObject());
      // The group becomes the owner, so tests may leave the object alone or call deleteObject on
      // it.
      Sim::getRootGroup()->addObject(obj);
      return obj;
   }
};

TEST_F(SimManagerTest, EventsRunInTimeThenPostingOrder) {
   post("c", 30);
   post("a", 10);
   post("b", 10);
   post("d", 20);
   // The events were posted out of order on purpose. "a" and "b" share time 10 and keep their
   // posting order, and the clock goes on to 100 although the last event was at 30.
   Sim::advanceToTime(100);
   EXPECT_EQ(gRan, (std::vector<std::string>{"a@10", "b@10", "d@20", "c@30"}));
   EXPECT_EQ(Sim::getCurrentTime(), 100u);
   EXPECT_EQ(Sim::getTargetTime(), 100u);
   EXPECT_EQ(gEventsAlive, 0);
}

TEST_F(SimManagerTest, AdvanceStopsAtTheTargetAndLaterEventsWait) {
   post("early", 10);
   U32 late = post("late", 20);
   Sim::advanceToTime(15);
   EXPECT_EQ(gRan, std::vector<std::string>{"early@10"});
   EXPECT_EQ(Sim::getCurrentTime(), 15u);
   EXPECT_TRUE(Sim::isEventPending(late));
   // This step is relative: 15 + 5 = 20, exactly when "late" is due. An event due at the target
   // time itself still runs.
   Sim::advanceTime(5);
   EXPECT_EQ(gRan.back(), "late@20");
   // Time does not go back.
   Sim::advanceToTime(3);
   EXPECT_EQ(Sim::getCurrentTime(), 20u);
}

TEST_F(SimManagerTest, EventsPostedWhileProcessingRunInTheSameAdvanceWhenDue) {
   post("first", 10, nullptr, [] {
      post("now", Sim::getCurrentTime());
      post("soon", Sim::getCurrentTime() + 5);
      post("past", 2);   // never earlier than now
      post("later", Sim::getCurrentTime() + 100);
   });
   post("second", 12);
   Sim::advanceToTime(20);
   // At time 10 the first event posts for 10, 15, 2 and 110. The request for 2 is raised to 10 and
   // runs after "now", which was posted before it. Both come ahead of "second" at 12, and 110 lies
   // past the target of 20, so it waits.
   EXPECT_EQ(gRan, (std::vector<std::string>{"first@10", "now@10", "past@10", "second@12", "soon@15"}));
   Sim::advanceToTime(200);
   EXPECT_EQ(gRan.back(), "later@110");
}

TEST_F(SimManagerTest, PendingEventsReportTheirTimesUntilCancelled) {
   // Starting from 50 keeps the times relative to the posting: posted at 50 for 150 and read at
   // 80, the event has 70 left, 30 behind it and a duration of 100.
   Sim::advanceToTime(50);
   U32 id = post("x", 150);
   EXPECT_GT(id, 0u);
   Sim::advanceToTime(80);
   EXPECT_TRUE(Sim::isEventPending(id));
   EXPECT_EQ(Sim::getEventTimeLeft(id), 70u);
   EXPECT_EQ(Sim::getTimeSinceStart(id), 30u);
   EXPECT_EQ(Sim::getScheduleDuration(id), 100u);
   Sim::cancelEvent(id);
   EXPECT_FALSE(Sim::isEventPending(id));
   EXPECT_EQ(Sim::getEventTimeLeft(id), 0u);
   EXPECT_EQ(Sim::getTimeSinceStart(id), 0u);
   EXPECT_EQ(Sim::getScheduleDuration(id), 0u);
   EXPECT_EQ(gEventsAlive, 0);
   Sim::cancelEvent(id);     // twice, and unknown ids: nothing happens
   Sim::cancelEvent(12345);
   Sim::advanceToTime(500);
   EXPECT_TRUE(gRan.empty());
}

TEST_F(SimManagerTest, EventIdsIncreaseAndAnEventIsNotPendingWhileItRuns) {
   U32 a = post("a", 5);
   U32 b = 0;
   // Starts as true so that the test also fails if the event does not run. The lambda holds b by
   // reference and sees the id, because post has returned long before the event runs.
   bool pendingInside = true;
   b = post("b", 5, nullptr, [&] { pendingInside = Sim::isEventPending(b); });
   EXPECT_GT(b, a);
   Sim::advanceToTime(5);
   EXPECT_FALSE(pendingInside);
}

TEST_F(SimManagerTest, AnEventIsDroppedWhenItsObjectDiesFirst) {
   SimObject* obj = make();
   SimObject* keeper = make();
   U32 dropped = post("dropped", 10, obj);
   U32 kept = post("kept", 10, keeper);
   obj->deleteObject();
   EXPECT_FALSE(Sim::isEventPending(dropped));
   EXPECT_TRUE(Sim::isEventPending(kept));
   // The count falls from 2 to 1 at the deletion itself, without waiting for time 10.
   EXPECT_EQ(gEventsAlive, 1);
   Sim::advanceToTime(20);
   EXPECT_EQ(gRan, std::vector<std::string>{"kept@10"});
}

TEST_F(SimManagerTest, AnEventThatDeletesTheObjectOfALaterEventDropsIt) {
   SimObject* target = make();
   // Both events are due at 10, so the victim has to leave the queue while the advance is already
   // working through that time.
   post("killer", 10, nullptr, [target] { target->deleteObject(); });
   post("victim", 10, target);
   Sim::advanceToTime(10);
   EXPECT_EQ(gRan, std::vector<std::string>{"killer@10"});
}

TEST_F(SimManagerTest, EventsForObjectsOutsideTheSimAreRefused) {
   // Lives on the stack and is not registered, so an event queued for it could outlive it.
   SimObject loose;
   LogCapture log;
   EXPECT_EQ(post("never", 10, &loose), 0u);
   EXPECT_EQ(gEventsAlive, 0);
   EXPECT_EQ(log.count(Con::Warning), 1u);
}

TEST_F(SimManagerTest, ShutdownFreesQueuedEventsAndResetsTime) {
   post("a", 10);
   // By the shutdown "a" has run and been freed, while this one is still waiting with a live
   // object as its target.
   post("b", 1000, make());
   Sim::advanceToTime(20);
   Sim::shutdown();
   EXPECT_EQ(gEventsAlive, 0);
   EXPECT_EQ(Sim::getCurrentTime(), 0u);
   Sim::init();
   U32 id = post("fresh", 5);
   // Event ids start over as well, so an id kept from before the shutdown may now name a different
   // event.
   EXPECT_EQ(id, 1u);
}

TEST_F(SimManagerTest, SimConsoleEventCallsTheFunctionWithItsOwnCopyOfTheArguments) {
   // Static because the callback captures nothing and can still reach it. It outlives the test,
   // hence the clear.
   static std::vector<std::string> seen;
   seen.clear();
   Con::addCommand(nullptr, "simTestRecordArgs",
                   [](SimObject*, S32 argc, const char** argv) {
                      for (S32 i = 0; i < argc; ++i)
                         seen.push_back(argv[i]);
                   },
                   "simTestRecordArgs(...)", 1, 0);
   std::string a = "one", b = "two";
   const char* argv[] = {"simTestRecordArgs", a.c_str(), b.c_str()};
   Sim::postEvent(nullptr, new SimConsoleEvent(3, argv, false), 10);
   // Overwriting the strings spoils the text behind argv, so the expected values can only come
   // from copies made when the event was built.
   a = "changed";
   b = "changed";
   Sim::advanceToTime(10);
   EXPECT_EQ(seen, (std::vector<std::string>{"simTestRecordArgs", "one", "two"}));
}

TEST_F(SimManagerTest, DataBlocksTakeTheTenBitIdRange) {
   std::vector<SimDataBlock*> blocks;
   // Both ends are included, which gives 1024 ids. They must come in order without gaps, starting
   // from a sim that has no datablocks.
   for (SimObjectId i = DataBlockObjectIdFirst; i <= DataBlockObjectIdLast; ++i) {
      SimDataBlock* db = new SimDataBlock;
      ASSERT_TRUE(db->registerObject());
      ASSERT_EQ(db->getId(), i);
      blocks.push_back(db);
   }
   EXPECT_EQ(blocks.size(), 1024u);
   EXPECT_EQ(Sim::getDataBlockGroup()->size(), 1024);

   SimDataBlock* extra = new SimDataBlock;
   LogCapture log;
   EXPECT_FALSE(extra->registerObject());
   EXPECT_EQ(log.count(Con::Error), 1u);
   // The sim did not take it, so the test still owns it.
   delete extra;

   // Other objects still get dynamic ids.
   SimObject* obj = make();
   EXPECT_GE(obj->getId(), DynamicObjectIdFirst);
}

} // namespace
