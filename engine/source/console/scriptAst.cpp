/*
 * Hands out memory by moving a pointer through blocks of 32 KiB or more, which are kept until the
 * arena dies, so pointers and string views into them stay valid until then.
 */
#include "console/scriptAst.h"

void* ScriptArena::alloc(size_t bytes, size_t align) {
   size_t pad = mCur ? (align - reinterpret_cast<uintptr_t>(mCur) % align) % align : 0;
   if (!mCur || pad + bytes > mLeft) {
      // Adding align leaves room for the padding when one request outgrows a block.
      size_t size = bytes + align > BlockSize ? bytes + align : BlockSize;
      mBlocks.push_back(std::make_unique<char[]>(size));
      mCur = mBlocks.back().get();
      mLeft = size;
      pad = (align - reinterpret_cast<uintptr_t>(mCur) % align) % align;
   }
   char* p = mCur + pad;
   mCur = p + bytes;
   mLeft -= pad + bytes;
   return p;
}

std::string_view ScriptArena::copyString(std::string_view s) {
   if (s.empty())
      return std::string_view("", 0);
   char* p = static_cast<char*>(alloc(s.size(), 1));
   std::memcpy(p, s.data(), s.size());
   return std::string_view(p, s.size());
}
