// FrameAllocator: scratch memory for the length of one piece of work (a query, a collision
// build, a frame): allocations move a water mark up, and setting the mark back releases
// everything allocated after it at once. Nothing is freed one by one and nothing is constructed
// or destroyed, so it holds plain data only (indices, points, flags). Each thread has its own.
//   FrameAllocatorMarker mark;                 // released when `mark` goes
//   U16* hulls = mark.allocArray<U16>(count);  // nullptr (and an error) past the limit
// or with the typed helper, which also zeroes:
//   FrameTemp<U8> seen(triangleCount);
#pragma once

#include "platform/types.h"

#include <cstring>

class FrameAllocator {
public:
   // One allocation, or all of them together, may not pass this: a request beyond it is an
   // error and gets nullptr, so a wrong count cannot take the machine's memory.
   static constexpr U64 MaxBytes = 1ull << 30;
   static constexpr U32 Alignment = 16;

   // `size` bytes, aligned to 16; nullptr (and a console error) past MaxBytes.
   static void* alloc(U64 size);
   static U64 getWaterMark();
   // Releases everything allocated since `mark` was read; a mark above the current one is ignored.
   static void setWaterMark(U64 mark);
   // The most ever in use at once on this thread.
   static U64 getHighWaterMark();
};

// Reads the water mark when made and sets it back when destroyed.
class FrameAllocatorMarker {
public:
   FrameAllocatorMarker() : mMark(FrameAllocator::getWaterMark()) {}
   ~FrameAllocatorMarker() { FrameAllocator::setWaterMark(mMark); }
   FrameAllocatorMarker(const FrameAllocatorMarker&) = delete;
   FrameAllocatorMarker& operator=(const FrameAllocatorMarker&) = delete;

   void* alloc(U64 size) { return FrameAllocator::alloc(size); }
   // `count` uninitialised elements; nullptr when count * sizeof(T) passes the limit.
   template <class T> T* allocArray(U64 count) {
      if (count > FrameAllocator::MaxBytes / sizeof(T))
         return static_cast<T*>(FrameAllocator::alloc(FrameAllocator::MaxBytes + 1));
      return static_cast<T*>(FrameAllocator::alloc(count * sizeof(T)));
   }

private:
   U64 mMark;
};

// `count` zeroed elements of a plain type for the life of the object. Check valid(): a count past
// the limit leaves it empty.
template <class T> class FrameTemp {
public:
   explicit FrameTemp(U64 count) {
      mData = mMarker.allocArray<T>(count);
      if (mData && count <= FrameAllocator::MaxBytes / sizeof(T)) {
         mCount = count;
         std::memset(static_cast<void*>(mData), 0, count * sizeof(T));
      }
   }
   FrameTemp(const FrameTemp&) = delete;
   FrameTemp& operator=(const FrameTemp&) = delete;

   bool valid() const { return mData != nullptr; }
   U64 size() const { return mCount; }
   T* get() { return mData; }
   T& operator[](U64 i) { return mData[i]; }
   const T& operator[](U64 i) const { return mData[i]; }

private:
   FrameAllocatorMarker mMarker;
   T* mData = nullptr;
   U64 mCount = 0;
};
