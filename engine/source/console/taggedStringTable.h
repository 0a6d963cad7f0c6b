// Tagged strings: 'text' literals and addTaggedString give a small numeric tag for a text, so the
// text can be sent once and referred to by number afterwards. A tag's script value is the marker
// byte ScriptColor::TagMarker (0x01) followed by the decimal tag ("\x01" "3"); detag turns such a
// value back into its text. Texts keep their case; adding the same text again gives the same tag.
// A tag a script made stays until removed; a tag taken for text that came from a peer (addRef)
// lives only while some holder keeps its reference, so a peer cannot grow the table for good.
// Main thread only; cleared when the script language shuts down.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

namespace TaggedStringTable {
// The tag of `text`, added when new (tags count from 1).
U32 add(std::string_view text);
// The text of `tag`, or nullptr when there is none.
const std::string* find(U32 tag);
bool remove(U32 tag);
// The tag of `text` with one more counted reference; release gives it back. A tag a script also
// made (add) stays when the last reference goes.
U32 addRef(std::string_view text);
void release(U32 tag);
size_t size();
void clear();

// "\x01<tag>" for a tag.
std::string makeValue(U32 tag);
// The tag of a tagged value ("\x01<tag>", or just "<tag>"), or 0 when the text is not one.
U32 parseValue(std::string_view value);
} // namespace TaggedStringTable
