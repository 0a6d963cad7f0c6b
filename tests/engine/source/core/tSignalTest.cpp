/*
 * Checks the order in which a Signal calls its delegates, how a delegate is matched for removal,
 * and what happens when the list changes during a trigger. Most callbacks append a name and the
 * number they were passed to one log per test, so comparing the log shows who ran, in what order
 * and with what argument.
 */
#include "core/tSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Free functions have no object to hold a log, so they reach the fixture's through this pointer.
// It is set only between SetUp and TearDown, and they must not run outside that span.
std::vector<std::string>* gLog = nullptr;
void freeA(int v) { gLog->push_back("A" + std::to_string(v)); }
void freeB(int v) { gLog->push_back("B" + std::to_string(v)); }
void freeC(int v) { gLog->push_back("C" + std::to_string(v)); }

struct Listener {
   std::string name;
   std::vector<std::string>* log;
   void onEvent(int v) { log->push_back(name + std::to_string(v)); }
   void onOther(int v) { log->push_back(name + "other" + std::to_string(v)); }
   void peek(int v) const { log->push_back(name + "peek" + std::to_string(v)); }
};

class SignalTest : public ::testing::Test {
protected:
   void SetUp() override { gLog = &log; }
   void TearDown() override { gLog = nullptr; }
   std::vector<std::string> log;
};

} // namespace

TEST_F(SignalTest, CallsDelegatesInAscendingOrderAndEqualOrdersAsAttached) {
   Signal<void(int)> sig;
   EXPECT_TRUE(sig.isEmpty());
   Listener x{"x", &log}, y{"y", &log};
   sig.notify(&freeA, 0.9f);
   sig.notify(&x, &Listener::onEvent);   // 0.5
   sig.notify(&freeB, 0.1f);
   sig.notify(&y, &Listener::onEvent);   // 0.5, after x
   sig.notify(&freeC, 0.5f);             // 0.5, after y
   sig.notify(&freeB, 0.3f);             // already there: ignored
   // A second freeB would make this 6 and put B1 in the log twice.
   EXPECT_EQ(sig.size(), 5u);
   sig.trigger(1);
   EXPECT_EQ(log, (std::vector<std::string>{"B1", "x1", "y1", "C1", "A1"}));
}

TEST_F(SignalTest, RemovesTheMatchingDelegateOnly) {
   Signal<void(int)> sig;
   Listener x{"x", &log}, y{"y", &log};
   sig.notify(&x, &Listener::onEvent);
   sig.notify(&x, &Listener::onOther);
   sig.notify(&y, &Listener::onEvent);
   sig.notify(&y, &Listener::peek);
   sig.notify(&freeA);
   sig.remove(&x, &Listener::onEvent);   // same object, other member stays
   sig.remove(&y, &Listener::peek);
   sig.remove(&freeB);                    // never attached: nothing happens
   sig.trigger(2);
   EXPECT_EQ(log, (std::vector<std::string>{"xother2", "y2", "A2"}));
   sig.removeAll();
   EXPECT_TRUE(sig.isEmpty());
   sig.trigger(3);
   // Still the three entries from trigger(2): a signal with no delegates adds nothing.
   EXPECT_EQ(log.size(), 3u);
}

TEST_F(SignalTest, RemovingDuringTriggerSilencesAtOnceAndAddingWaits) {
   Signal<void(int)> sig;
   Listener late{"late", &log};
   // The first delegate detaches itself and the later listener, and attaches a new one.
   auto first = Delegate<void(int)>::fromCallable(&sig, [&](int v) {
      log.push_back("first" + std::to_string(v));
      // This lambda never runs. Delegates from fromCallable match by the address given as key,
      // here &sig, so it equals the running one and detaches it.
      sig.remove(Delegate<void(int)>::fromCallable(&sig, [](int) {}));
      sig.remove(&late, &Listener::onEvent);
      // Order 0.0 would place freeC ahead of the others, yet it stays silent until the next
      // trigger.
      sig.notify(&freeC, 0.0f);
   });
   sig.notify(first, 0.1f);
   sig.notify(&late, &Listener::onEvent, 0.9f);
   sig.trigger(1);
   // late was attached when the trigger began but is removed before its turn, so it is not called.
   EXPECT_EQ(log, std::vector<std::string>{"first1"});
   sig.trigger(2);
   EXPECT_EQ(log, (std::vector<std::string>{"first1", "C2"}));
}

TEST_F(SignalTest, DelegatesCompareByWhatTheyCall) {
   Listener x{"x", &log}, y{"y", &log};
   using D = Delegate<void(int)>;
   EXPECT_EQ(D(&x, &Listener::onEvent), D(&x, &Listener::onEvent));
   EXPECT_NE(D(&x, &Listener::onEvent), D(&y, &Listener::onEvent));
   EXPECT_NE(D(&x, &Listener::onEvent), D(&x, &Listener::onOther));
   EXPECT_EQ(D(&freeA), D(&freeA));
   EXPECT_NE(D(&freeA), D(&freeB));
   int k1 = 0, k2 = 0;
   // Two separate lambdas compare equal because their key is the same; the ints serve only as
   // distinct addresses.
   EXPECT_EQ(D::fromCallable(&k1, [](int) {}), D::fromCallable(&k1, [](int) {}));
   EXPECT_NE(D::fromCallable(&k1, [](int) {}), D::fromCallable(&k2, [](int) {}));
   EXPECT_FALSE(static_cast<bool>(D()));
   void (*none)(int) = nullptr;
   EXPECT_FALSE(static_cast<bool>(D(none)));
   Signal<void(int)> sig;
   sig.notify(D());   // an empty delegate is not attached
   EXPECT_TRUE(sig.isEmpty());
}

TEST_F(SignalTest, PassesSeveralArgumentsThrough) {
   Signal<void(int, const std::string&, float)> sig;
   std::string seen;
   sig.notify(Delegate<void(int, const std::string&, float)>::fromCallable(
      &seen, [&](int a, const std::string& b, float c) { seen = std::to_string(a) + b + std::to_string(static_cast<int>(c)); }));
   // The cast truncates 2.5 to 2, which gives "4" + "x" + "2".
   sig.trigger(4, "x", 2.5f);
   EXPECT_EQ(seen, "4x2");
}
