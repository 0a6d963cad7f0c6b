#include "collision/frameAllocator.h"

#include "console/console.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Blocks are kept once made: the same work next frame finds its memory ready. A request that
// does not fit the rest of a block starts the next one, so earlier pointers never move.
constexpr U64 DefaultBlockSize = 1ull << 20;

struct Block {
   std::unique_ptr<U8[]> data;
   U64 start = 0;   // the mark at which this block begins
   U64 size = 0;
};

struct FrameState {
   std::vector<Block> blocks;   // contiguous in mark space: each starts where the one before ends
   size_t current = 0;          // the block that holds the mark
   U64 mark = 0;
   U64 highMark = 0;
};

FrameState& state() {
   thread_local FrameState s;
   return s;
}

U64 alignUp(U64 v) {
   return (v + FrameAllocator::Alignment - 1) & ~static_cast<U64>(FrameAllocator::Alignment - 1);
}

} // namespace

void* FrameAllocator::alloc(U64 size) {
   FrameState& s = state();
   if (size > MaxBytes || alignUp(s.mark) + size > MaxBytes) {
      Con::errorf("FrameAllocator: refused %llu bytes (%llu in use, limit %llu)",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(s.mark),
                  static_cast<unsigned long long>(MaxBytes));
      return nullptr;
   }
   if (s.blocks.empty())
      s.blocks.push_back(Block{std::make_unique<U8[]>(DefaultBlockSize), 0, DefaultBlockSize});

   U64 at = alignUp(s.mark);
   Block* b = &s.blocks[s.current];
   if (at + size > b->start + b->size) {
      // Into the next block; one too small for the request (and all after it, unused above the
      // mark) gives way to one that fits.
      U64 nextStart = b->start + b->size;
      size_t next = s.current + 1;
      if (next >= s.blocks.size() || s.blocks[next].size < size) {
         s.blocks.resize(next);
         U64 blockSize = std::max(DefaultBlockSize, alignUp(size));
         s.blocks.push_back(Block{std::make_unique<U8[]>(blockSize), nextStart, blockSize});
      }
      s.current = next;
      b = &s.blocks[next];
      at = b->start;
   }
   s.mark = at + size;
   if (s.mark > s.highMark)
      s.highMark = s.mark;
   return b->data.get() + (at - b->start);
}

U64 FrameAllocator::getWaterMark() {
   return state().mark;
}

void FrameAllocator::setWaterMark(U64 mark) {
   FrameState& s = state();
   if (mark > s.mark)
      return;
   s.mark = mark;
   while (s.current > 0 && s.blocks[s.current].start > mark)
      --s.current;
}

U64 FrameAllocator::getHighWaterMark() {
   return state().highMark;
}
