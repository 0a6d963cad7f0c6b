// The web core's command queue: places, visibilities and frame copies merge per view while they
// wait, runs of mouse moves merge, everything else keeps its order, and past the bound what may be
// lost is dropped with one line.
#include "source/web/webCommandQueue.h"

#include "support/engineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<WebCommand> command(S32 type, S32 viewId, S32 a1 = 0, S32 a2 = 0, S32 a3 = 0) {
   auto c = std::make_unique<WebCommand>();
   c->type = type;
   c->args[0] = viewId;
   c->args[1] = a1;
   c->args[2] = a2;
   c->args[3] = a3;
   return c;
}

std::unique_ptr<WebCommand> place(S32 viewId, S32 x) { return command(WebCommand::PlaceView, viewId, x, 0, 10); }
std::unique_ptr<WebCommand> move(S32 viewId, S32 x, S32 y) { return command(WebCommand::Input, viewId, WebCommand::MouseMove, x, y); }
std::unique_ptr<WebCommand> down(S32 viewId, S32 x, S32 y) { return command(WebCommand::Input, viewId, WebCommand::MouseDown, x, y); }
std::unique_ptr<WebCommand> key(S32 viewId, S32 qtKey) { return command(WebCommand::Input, viewId, WebCommand::KeyDown, qtKey); }

// What the consumer gets, one word per command: "p3:5" a place of view 3 at x 5, "m3:5,6" a move,
// "d3:5,6" a press, "k3:65" a key, "c3" a copy, "s3:1" a visibility, "x3" a destruction.
std::string describe(const WebCommand& c) {
   const std::string view = std::to_string(c.args[0]);
   switch (c.type) {
   case WebCommand::PlaceView:
      return "p" + view + ":" + std::to_string(c.args[1]);
   case WebCommand::CopyFrame:
      return "c" + view;
   case WebCommand::ShowView:
      return "s" + view + ":" + std::to_string(c.args[1]);
   case WebCommand::DestroyView:
      return "x" + view;
   case WebCommand::CreateView:
      return "n" + view;
   case WebCommand::Input:
      switch (c.args[1]) {
      case WebCommand::MouseMove:
         return "m" + view + ":" + std::to_string(c.args[2]) + "," + std::to_string(c.args[3]);
      case WebCommand::MouseDown:
         return "d" + view + ":" + std::to_string(c.args[2]) + "," + std::to_string(c.args[3]);
      default:
         return "k" + view + ":" + std::to_string(c.args[2]);
      }
   default:
      return "?" + view;
   }
}

size_t countLinesWith(const LogCapture& log, const std::string& fragment) {
   size_t n = 0;
   for (const std::string& line : log.lines())
      n += line.find(fragment) != std::string::npos;
   return n;
}

std::vector<std::string> drain(WebCommandQueue& q) {
   std::vector<std::string> out;
   while (auto c = q.pop())
      out.push_back(describe(*c));
   return out;
}

class WebCommandQueueTest : public EngineTest {};

} // namespace

TEST_F(WebCommandQueueTest, waitingPlacesCopiesAndVisibilitiesMergeIntoTheFirstWithTheNewestValues) {
   WebCommandQueue q;
   EXPECT_TRUE(q.push(place(1, 10)));
   EXPECT_TRUE(q.push(command(WebCommand::CopyFrame, 1)));
   EXPECT_TRUE(q.push(place(2, 20)));
   EXPECT_TRUE(q.push(command(WebCommand::ShowView, 1, 1)));
   for (S32 frame = 0; frame < 100; ++frame) {
      EXPECT_FALSE(q.push(place(1, 11 + frame)));
      EXPECT_FALSE(q.push(command(WebCommand::CopyFrame, 1)));
      EXPECT_FALSE(q.push(command(WebCommand::ShowView, 1, frame % 2)));
   }
   EXPECT_EQ(q.getWaitingCount(), 4u);
   EXPECT_EQ(q.getMergedCount(), 300u);
   EXPECT_EQ(drain(q), (std::vector<std::string>{"p1:110", "c1", "p2:20", "s1:1"}));
   // Once taken, the next one waits as a command of its own again.
   EXPECT_TRUE(q.push(place(1, 5)));
   EXPECT_EQ(drain(q), (std::vector<std::string>{"p1:5"}));
}

TEST_F(WebCommandQueueTest, onlyMovesRightAfterEachOtherMergeAndOtherInputKeepsItsOrder) {
   WebCommandQueue q;
   for (S32 i = 0; i < 50; ++i)
      q.push(move(1, i, 2 * i));
   q.push(move(2, 7, 7));   // another view's move merges with nothing of view 1
   q.push(down(1, 60, 61));
   for (S32 i = 0; i < 10; ++i)
      q.push(move(1, 100 + i, 0));
   q.push(key(1, 65));
   q.push(key(1, 65));   // keys never merge
   q.push(move(1, 1, 1));
   q.push(move(2, 8, 8));
   EXPECT_EQ(drain(q), (std::vector<std::string>{"m1:49,98", "m2:8,8", "d1:60,61", "m1:109,0", "k1:65", "k1:65",
                                                  "m1:1,1"}));
}

TEST_F(WebCommandQueueTest, pastItsBoundItDropsLoadsKeysAndClicksWithOneLineButNeverAViewsLife) {
   LogCapture log;
   WebCommandQueue q;
   for (U32 i = 0; i < WebCommandQueue::Capacity; ++i)
      ASSERT_TRUE(q.push(key(1, static_cast<S32>(i))));
   EXPECT_FALSE(q.push(key(1, -1)));
   EXPECT_FALSE(q.push(command(WebCommand::LoadUrl, 1)));
   EXPECT_FALSE(q.push(down(1, 0, 0)));
   EXPECT_FALSE(q.push(command(77, 1)));
   // Bounded already, or a view's life: these still go in.
   EXPECT_TRUE(q.push(command(WebCommand::CreateView, 9)));
   EXPECT_TRUE(q.push(place(9, 1)));
   EXPECT_TRUE(q.push(move(9, 1, 1)));
   EXPECT_TRUE(q.push(command(WebCommand::CopyFrame, 9)));
   EXPECT_TRUE(q.push(command(WebCommand::DestroyView, 9)));
   EXPECT_EQ(q.getDroppedCount(), 4u);
   EXPECT_EQ(countLinesWith(log, "commands behind"), 1u) << log.text();
   EXPECT_TRUE(log.contains("GuiWebCore: the web thread is 4096 commands behind; page loads, keys and clicks are "
                            "dropped until it catches up."))
      << log.text();

   // Caught up to half way: the next time it falls behind gets a line of its own.
   for (U32 i = 0; i < WebCommandQueue::Capacity / 2 + 10; ++i)
      ASSERT_TRUE(q.pop());
   EXPECT_TRUE(q.push(key(1, 1)));
   while (q.push(key(1, 2))) {
   }
   EXPECT_EQ(countLinesWith(log, "commands behind"), 2u) << log.text();
   std::vector<std::string> rest = drain(q);
   EXPECT_EQ(rest.back(), "k1:2");
}

// One producer and one consumer at full speed (the producer kept from running past the bound):
// every key arrives once and in order, every view's last move and last place arrive, and merged
// arguments are never read half written.
TEST_F(WebCommandQueueTest, ThreadedProducerAndConsumerLoseNothingThatMatters) {
   WebCommandQueue q;
   constexpr S32 Views = 8;
   constexpr S32 Rounds = 20000;
   std::atomic<bool> done{false};
   std::vector<S32> lastKey(Views, -1), lastMove(Views, -1), lastPlace(Views, -1);
   std::vector<S32> keys(Views, 0);
   bool inOrder = true, whole = true;
   std::thread consumer([&] {
      for (;;) {
         const bool finished = done.load(std::memory_order_acquire);
         while (auto c = q.pop()) {
            const S32 v = c->args[0];
            if (c->type == WebCommand::PlaceView) {
               // x and the third argument are written together; a torn merge shows as a mismatch.
               whole &= c->args[3] == c->args[1] + 1;
               inOrder &= c->args[1] > lastPlace[v];
               lastPlace[v] = c->args[1];
            } else if (c->args[1] == WebCommand::MouseMove) {
               whole &= c->args[3] == -c->args[2];
               inOrder &= c->args[2] > lastMove[v];
               lastMove[v] = c->args[2];
            } else {
               inOrder &= c->args[2] == lastKey[v] + 1;
               lastKey[v] = c->args[2];
               ++keys[v];
            }
         }
         if (finished)
            return;
      }
   });
   for (S32 r = 0; r < Rounds; ++r)
      for (S32 v = 0; v < Views; ++v) {
         // Kept below the bound (a consumer that falls far behind gets keys dropped, on purpose).
         while (q.getWaitingCount() > WebCommandQueue::Capacity / 2)
            std::this_thread::yield();
         q.push(command(WebCommand::PlaceView, v, r, 0, r + 1));
         q.push(command(WebCommand::Input, v, WebCommand::MouseMove, r, -r));
         if (r % 4 == 0)
            q.push(key(v, r / 4));
      }
   done.store(true, std::memory_order_release);
   consumer.join();
   EXPECT_TRUE(inOrder);
   EXPECT_TRUE(whole);
   for (S32 v = 0; v < Views; ++v) {
      SCOPED_TRACE(v);
      EXPECT_EQ(keys[v], Rounds / 4) << "keys are never merged";
      EXPECT_EQ(lastMove[v], Rounds - 1);
      EXPECT_EQ(lastPlace[v], Rounds - 1);
   }
   EXPECT_EQ(q.getDroppedCount(), 0u);
   EXPECT_EQ(q.getWaitingCount(), 0u);
}
