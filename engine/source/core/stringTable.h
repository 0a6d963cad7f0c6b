// Interned strings: one pointer per distinct text, compared case-insensitively, so names of
// variables, functions, namespaces and fields can be compared by pointer.
//   StringTableEntry a = StringTable->insert("Foo");  // == StringTable->insert("foo")
#pragma once

#include "platform/types.h"

#include <string_view>

typedef const char* StringTableEntry;

class _StringTable {
public:
   // Interns `s`; the first spelling seen is kept. With `caseSens`, texts that differ only in
   // case get separate entries (used for text that must keep its case, e.g. tagged strings).
   StringTableEntry insert(std::string_view s, bool caseSens = false);
   StringTableEntry insert(const char* s, bool caseSens = false) { return insert(std::string_view(s ? s : ""), caseSens); }
   // The entry for `s` when one exists, else nullptr.
   StringTableEntry lookup(std::string_view s, bool caseSens = false);
   // Hash shared with other case-insensitive tables.
   static U32 hashString(std::string_view s);
};

extern _StringTable* StringTable;
