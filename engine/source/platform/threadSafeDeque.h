// A lock-free first-in first-out queue between exactly two threads: one producer pushes at the
// back, one consumer pops at the front. Neither ever waits for the other, so a thread that hands
// work to another (and wakes it with a semaphore) cannot be held up by it.
//   ThreadSafeDeque<Command*> queue;
//   producer: queue.pushBack(cmd); wake.release();
//   consumer: Command* c; while (queue.popFront(c)) { run(c); delete c; }
// The queue owns its nodes, not what they hold: pointers still queued when it is destroyed are
// the owner's to free (popFront them first).
#pragma once

#include <atomic>
#include <utility>

template <typename T> class ThreadSafeDeque {
public:
   ThreadSafeDeque() : mHead(new Node()), mTail(mHead) {}
   ~ThreadSafeDeque() {
      while (mHead) {
         Node* next = mHead->next.load(std::memory_order_relaxed);
         delete mHead;
         mHead = next;
      }
   }
   ThreadSafeDeque(const ThreadSafeDeque&) = delete;
   ThreadSafeDeque& operator=(const ThreadSafeDeque&) = delete;

   // Producer only.
   void pushBack(T value) {
      Node* node = new Node();
      node->value = std::move(value);
      // The release publishes the value with the link: a consumer that sees the node sees it whole.
      mTail->next.store(node, std::memory_order_release);
      mTail = node;
   }

   // Consumer only: takes the front element into `out`; false (out untouched) when empty.
   bool popFront(T& out) {
      Node* next = mHead->next.load(std::memory_order_acquire);
      if (!next)
         return false;
      out = std::move(next->value);
      // The old head is the consumed sentinel; `next` becomes the new one. The producer only
      // ever touches the tail, which is never the node freed here (it is at least `next`).
      delete mHead;
      mHead = next;
      return true;
   }

   // Consumer only (or with both threads quiet): true when nothing is queued.
   bool isEmpty() const { return mHead->next.load(std::memory_order_acquire) == nullptr; }

private:
   struct Node {
      std::atomic<Node*> next{nullptr};
      T value{};
   };

   // Invariant: mHead is a sentinel whose value was consumed (or never set); the elements are
   // the nodes after it, up to mTail.
   Node* mHead;   // consumer's end
   Node* mTail;   // producer's end
};
