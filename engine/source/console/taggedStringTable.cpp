/*
 * Keeps texts and their numeric tags in two maps, one for each direction of lookup, which have to
 * change together. add and addRef share entryFor to find or create an entry, then record their own
 * kind of claim on it. An entry is erased when its last claim goes: release gives back counted
 * references, remove takes away the script's pin, and clear drops everything and restarts the
 * numbering.
 */
#include "console/taggedStringTable.h"

#include "console/scriptLexer.h"

#include <unordered_map>

namespace {

struct Entry {
   std::string text;
   U32 refs = 0;         // counted references (addRef)
   bool pinned = false;  // made by a script (add): stays
};

struct Table {
   std::unordered_map<U32, Entry> byTag;
   std::unordered_map<std::string, U32> byText;
   U32 nextTag = 1;
};

Table& table() {
   static Table* t = new Table;   // lives to the end: shutdown only clears it
   return *t;
}

} // namespace

namespace {
// The returned reference stays good while other entries are added, since unordered_map does not
// move its elements on a rehash.
Entry& entryFor(std::string_view text, U32& tagOut) {
   Table& t = table();
   std::string key(text);
   auto it = t.byText.find(key);
   if (it != t.byText.end()) {
      tagOut = it->second;
      return t.byTag[it->second];
   }
   U32 tag = t.nextTag++;
   if (t.nextTag == 0)
      t.nextTag = 1;   // 0 is no tag
   Entry& e = t.byTag[tag];
   e.text = key;
   t.byText.emplace(std::move(key), tag);
   tagOut = tag;
   return e;
}
} // namespace

U32 TaggedStringTable::add(std::string_view text) {
   U32 tag = 0;
   entryFor(text, tag).pinned = true;
   return tag;
}

U32 TaggedStringTable::addRef(std::string_view text) {
   U32 tag = 0;
   ++entryFor(text, tag).refs;
   return tag;
}

void TaggedStringTable::release(U32 tag) {
   Table& t = table();
   auto it = t.byTag.find(tag);
   if (it == t.byTag.end() || it->second.refs == 0)
      return;
   if (--it->second.refs == 0 && !it->second.pinned) {
      // byText goes first, because its key is read from the entry that the next line destroys.
      t.byText.erase(it->second.text);
      t.byTag.erase(it);
   }
}

size_t TaggedStringTable::size() {
   return table().byTag.size();
}

// The pointer leads into the table and lasts only until the entry is erased.
const std::string* TaggedStringTable::find(U32 tag) {
   Table& t = table();
   auto it = t.byTag.find(tag);
   return it == t.byTag.end() ? nullptr : &it->second.text;
}

bool TaggedStringTable::remove(U32 tag) {
   Table& t = table();
   auto it = t.byTag.find(tag);
   if (it == t.byTag.end())
      return false;
   // Holders of counted references keep their text; only the script's claim goes.
   if (it->second.refs) {
      it->second.pinned = false;
      return true;
   }
   t.byText.erase(it->second.text);
   t.byTag.erase(it);
   return true;
}

void TaggedStringTable::clear() {
   Table& t = table();
   t.byTag.clear();
   t.byText.clear();
   t.nextTag = 1;
}

std::string TaggedStringTable::makeValue(U32 tag) {
   std::string s(1, ScriptColor::TagMarker);
   s += std::to_string(tag);
   return s;
}

U32 TaggedStringTable::parseValue(std::string_view value) {
   if (!value.empty() && value.front() == ScriptColor::TagMarker)
      value.remove_prefix(1);
   if (value.empty() || value.size() > 10)
      return 0;
   // Ten digits reach at most 9999999999, which U64 holds; 4294967296 and above then give 0
   // instead of wrapping to another tag.
   U64 n = 0;
   for (char c : value) {
      if (c < '0' || c > '9')
         return 0;
      n = n * 10 + static_cast<U64>(c - '0');
   }
   return n > 0xFFFFFFFFull ? 0 : static_cast<U32>(n);
}
