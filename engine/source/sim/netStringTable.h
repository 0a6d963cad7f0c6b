// NetStringTable: texts that travel between server and clients by number. Each text has one id
// and a reference count; NetStringHandle holds a reference, so a text lives as long as something
// (a shape's skin name, a tagged script string) still names it, and its id is reused after.
// Texts keep their case. Main thread only.
//   NetStringHandle skin("blue");      // adds or references "blue"
//   U32 id = skin.getIndex();          // what a connection maps for its peer
//   const char* t = skin.getString();
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NetStringTable {
public:
   // The id of `text` with one more reference (0 for an empty text, which needs no entry).
   U32 addString(std::string_view text);
   void incStringRef(U32 id);
   // Drops one reference; the entry goes when none is left.
   void removeString(U32 id);
   // The text of a live id, else nullptr.
   const char* lookupString(U32 id) const;
   U32 getRefCount(U32 id) const;
   // The largest id handed out so far plus one: ids are below it.
   U32 getIdLimit() const { return static_cast<U32>(mEntries.size()); }
   U32 getLiveCount() const { return mLive; }
   void clear();

   static NetStringTable& get();

private:
   struct Entry {
      std::string text;
      U32 refCount = 0;
   };
   std::vector<Entry> mEntries{1};   // id 0 is the empty text
   std::vector<U32> mFree;
   std::unordered_map<std::string, U32> mByText;
   U32 mLive = 0;
};

class NetStringHandle {
public:
   NetStringHandle() = default;
   explicit NetStringHandle(std::string_view text);
   explicit NetStringHandle(const char* text) : NetStringHandle(std::string_view(text ? text : "")) {}
   // Takes a reference to an existing id (0, or an id with no entry, gives a null handle).
   static NetStringHandle fromIndex(U32 id);
   NetStringHandle(const NetStringHandle& o);
   NetStringHandle(NetStringHandle&& o) noexcept;
   NetStringHandle& operator=(const NetStringHandle& o);
   NetStringHandle& operator=(NetStringHandle&& o) noexcept;
   ~NetStringHandle();

   bool isNull() const { return mIndex == 0; }
   bool isValidString() const { return mIndex != 0; }
   U32 getIndex() const { return mIndex; }
   // "" for a null handle.
   const char* getString() const;
   bool operator==(const NetStringHandle& o) const { return mIndex == o.mIndex; }

private:
   U32 mIndex = 0;
};
