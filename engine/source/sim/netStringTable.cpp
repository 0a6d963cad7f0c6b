/*
 * Gives each distinct text one numbered entry and counts the references to it. addString finds or
 * creates the entry, and removeString frees its id for reuse when the count reaches zero.
 * NetStringHandle drives these calls: making or copying a handle adds a reference, destroying it
 * drops one, and moving hands it over uncounted. Id 0 stands for the empty text and is never
 * counted or freed.
 */
#include "sim/netStringTable.h"

NetStringTable& NetStringTable::get() {
   static NetStringTable table;
   return table;
}

U32 NetStringTable::addString(std::string_view text) {
   if (text.empty())
      return 0;
   auto found = mByText.find(std::string(text));
   if (found != mByText.end()) {
      ++mEntries[found->second].refCount;
      return found->second;
   }
   U32 id;
   if (!mFree.empty()) {
      // The most recently freed id goes first: with "blue" as 1 and "red" as 2, removing "blue"
      // makes the next new text 1.
      id = mFree.back();
      mFree.pop_back();
   } else {
      id = static_cast<U32>(mEntries.size());
      mEntries.emplace_back();
   }
   mEntries[id].text.assign(text);
   mEntries[id].refCount = 1;
   mByText.emplace(mEntries[id].text, id);
   ++mLive;
   return id;
}

void NetStringTable::incStringRef(U32 id) {
   if (id && id < mEntries.size() && mEntries[id].refCount)
      ++mEntries[id].refCount;
}

void NetStringTable::removeString(U32 id) {
   if (!id || id >= mEntries.size() || !mEntries[id].refCount)
      return;
   Entry& e = mEntries[id];
   if (--e.refCount == 0) {
      // The map is keyed by the text, so this must come before the text is cleared.
      mByText.erase(e.text);
      e.text.clear();
      e.text.shrink_to_fit();
      mFree.push_back(id);
      --mLive;
   }
}

const char* NetStringTable::lookupString(U32 id) const {
   if (id >= mEntries.size() || (id && !mEntries[id].refCount))
      return nullptr;
   // The pointer leads into the entry, so use or copy it before the table changes.
   return mEntries[id].text.c_str();
}

U32 NetStringTable::getRefCount(U32 id) const {
   return id && id < mEntries.size() ? mEntries[id].refCount : 0;
}

void NetStringTable::clear() {
   mEntries.assign(1, Entry());
   mFree.clear();
   mByText.clear();
   mLive = 0;
}

NetStringHandle::NetStringHandle(std::string_view text) : mIndex(NetStringTable::get().addString(text)) {}

NetStringHandle NetStringHandle::fromIndex(U32 id) {
   NetStringHandle h;
   if (NetStringTable::get().getRefCount(id)) {
      NetStringTable::get().incStringRef(id);
      h.mIndex = id;
   }
   return h;
}

NetStringHandle::NetStringHandle(const NetStringHandle& o) : mIndex(o.mIndex) {
   NetStringTable::get().incStringRef(mIndex);
}

NetStringHandle::NetStringHandle(NetStringHandle&& o) noexcept : mIndex(o.mIndex) {
   o.mIndex = 0;
}

NetStringHandle& NetStringHandle::operator=(const NetStringHandle& o) {
   if (this != &o) {
      NetStringTable::get().incStringRef(o.mIndex);
      NetStringTable::get().removeString(mIndex);
      mIndex = o.mIndex;
   }
   return *this;
}

NetStringHandle& NetStringHandle::operator=(NetStringHandle&& o) noexcept {
   // Without this test a self-move would drop the handle's own reference and leave it null.
   if (this != &o) {
      NetStringTable::get().removeString(mIndex);
      mIndex = o.mIndex;
      o.mIndex = 0;
   }
   return *this;
}

NetStringHandle::~NetStringHandle() {
   NetStringTable::get().removeString(mIndex);
}

const char* NetStringHandle::getString() const {
   const char* s = NetStringTable::get().lookupString(mIndex);
   return s ? s : "";
}
