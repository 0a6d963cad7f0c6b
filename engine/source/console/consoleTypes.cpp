// The console type registry and the engine's basic types.
#include "console/consoleTypes.h"

#include "sim/sim.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace {

// Both tables hold plain pointers, so a registered type must stay alive. If two types use one
// name, byName keeps the later one while byId keeps both.
struct TypeRegistry {
   std::vector<ConsoleBaseType*> byId;   // index = id; 0 is never a type, so an unset id finds nothing
   std::unordered_map<StringTableEntry, ConsoleBaseType*> byName;
};

// Types register from static constructors in any file, so the registry is made on first use.
TypeRegistry& registry() {
   // The list starts with one null slot, so the first type gets id 1. The registry is never
   // deleted, which keeps it usable while static objects are destroyed at exit.
   static TypeRegistry* r = new TypeRegistry{{nullptr}, {}};
   return *r;
}

// Splits on spaces, tabs and newlines.
template <typename Fn> void forEachWord(const char* s, Fn fn) {
   if (!s)
      return;
   while (*s) {
      while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')
         ++s;
      // Blanks at the end of the text would otherwise yield an empty last word. So " 1  2 " gives
      // just "1" and "2", and blank text gives no words.
      if (!*s)
         break;
      const char* start = s;
      while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
         ++s;
      fn(std::string(start, static_cast<size_t>(s - start)));
   }
}

// Looks only at the start of the text, unlike isNumberText: "12abc" and "-.5" pass, "abc" and "."
// do not. TypeEnum uses it to tell a number from an unknown label.
bool looksNumeric(const char* s) {
   if (!s)
      return false;
   while (*s == ' ' || *s == '\t')
      ++s;
   if (*s == '-' || *s == '+')
      ++s;
   if (*s == '.')
      ++s;
   return std::isdigit(static_cast<unsigned char>(*s)) != 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// True when [p, end) is wholly one number as ConsoleValue::parseNumber reads numbers.
bool isNumberWord(const char* p, const char* end) {
   if (p < end && (*p == '-' || *p == '+'))
      ++p;
   // At least one digit must follow the prefix. A bare "0x" goes on to the decimal part, which
   // stops at the x and so fails at the final end test. A sign may come first, as in "-0x1F".
   if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      for (p += 2; p < end; ++p)
         if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return false;
      return true;
   }
   // One flag covers both sides of the point, so "5." and ".5" are numbers while "." and a lone
   // sign are not.
   bool digits = false;
   while (p < end && std::isdigit(static_cast<unsigned char>(*p)))
      ++p, digits = true;
   if (p < end && *p == '.') {
      ++p;
      while (p < end && std::isdigit(static_cast<unsigned char>(*p)))
         ++p, digits = true;
   }
   if (!digits)
      return false;
   if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '-' || *p == '+'))
         ++p;
      // An exponent needs a digit of its own: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
      if (p == end || !std::isdigit(static_cast<unsigned char>(*p)))
         return false;
      while (p < end && std::isdigit(static_cast<unsigned char>(*p)))
         ++p;
   }
   // Anything left over, as in "12abc", makes the word no number.
   return p == end;
}

bool isBoolWord(const std::string& w) {
   return strcasecmp(w.c_str(), "true") == 0 || strcasecmp(w.c_str(), "false") == 0 ||
          isNumberWord(w.data(), w.data() + w.size());
}

} // namespace

// Trims blanks at both ends, then needs one number in what is left: " 42 " passes, "4 2" does not.
// Empty or blank text is false, so callers that accept empty text test for it first.
bool isNumberText(const char* text) {
   if (!text)
      return false;
   while (isBlank(*text))
      ++text;
   const char* end = text + std::strlen(text);
   while (end > text && isBlank(end[-1]))
      --end;
   return isNumberWord(text, end);
}

S32 countNumberWords(const char* text) {
   S32 n = 0;
   // Starts true, so null or empty text counts as a list of 0 words rather than a failure. "1 2 3"
   // gives 3 and "1 x 3" gives -1.
   bool all = true;
   forEachWord(text, [&](const std::string& w) {
      all = all && isNumberWord(w.data(), w.data() + w.size());
      ++n;
   });
   return all ? n : -1;
}

ConsoleBaseType::ConsoleBaseType(S32 size, S32* idPtr, const char* typeName)
    : mTypeSize(size), mTypeID(0), mTypeName(typeName) {
   TypeRegistry& r = registry();
   // Taken before the push, so the id equals the index the type is about to get. Ids follow
   // construction order and may differ between builds; refer to a type by its id variable or name,
   // not by a stored number. Until this has run, the id variable holds 0, which finds no type.
   mTypeID = static_cast<S32>(r.byId.size());
   r.byId.push_back(this);
   // The ConsoleType macro passes the id variable's name as typeName, so a type is found as
   // "TypeS32", not as "int".
   r.byName[StringTable->insert(typeName)] = this;
   if (idPtr)
      *idPtr = mTypeID;
}

ConsoleBaseType* ConsoleBaseType::getType(S32 typeId) {
   TypeRegistry& r = registry();
   // Zero and negative ids are refused before the cast to size_t, which would turn a negative one
   // into a huge index.
   if (typeId <= 0 || static_cast<size_t>(typeId) >= r.byId.size())
      return nullptr;
   return r.byId[static_cast<size_t>(typeId)];
}

ConsoleBaseType* ConsoleBaseType::getTypeByName(const char* typeName) {
   if (!typeName)
      return nullptr;
   // Uses lookup, so a search for an unknown type leaves the string table as it was.
   StringTableEntry ste = StringTable->lookup(typeName);
   if (!ste)
      return nullptr;
   TypeRegistry& r = registry();
   auto it = r.byName.find(ste);
   return it == r.byName.end() ? nullptr : it->second;
}

// ---- strings ----------------------------------------------------------------------------------------

ConsoleType(string, TypeString, sizeof(StringTableEntry))
ConsoleGetType(TypeString) {
   // A field that was never set holds a null pointer and reads as empty text, so callers need no
   // null check.
   StringTableEntry s = *static_cast<const StringTableEntry*>(dptr);
   return s ? s : "";
}
// Null is stored as the interned empty string, so after any set the field is not left null by this
// code's own argument.
ConsoleSetType(TypeString) { *static_cast<StringTableEntry*>(dptr) = StringTable->insert(value ? value : ""); }

ConsoleType(caseString, TypeCaseString, sizeof(StringTableEntry))
ConsoleGetType(TypeCaseString) {
   StringTableEntry s = *static_cast<const StringTableEntry*>(dptr);
   return s ? s : "";
}
// The second argument asks the string table to keep the case; TypeString leaves it out, and that
// is the only difference between the two types.
ConsoleSetType(TypeCaseString) { *static_cast<StringTableEntry*>(dptr) = StringTable->insert(value ? value : "", true); }

// ConsoleType does not use its first argument, so "string" can appear here and on TypeString
// without a clash. The class and registered name come from the second.
ConsoleType(string, TypeRealString, sizeof(std::string))
ConsoleGetType(TypeRealString) { return Con::getReturnString(*static_cast<const std::string*>(dptr)); }
// dptr must point to a constructed std::string, since assign works on the existing object.
ConsoleSetType(TypeRealString) { static_cast<std::string*>(dptr)->assign(value ? value : ""); }

// Paths written on other systems use backslashes; one spelling keeps comparisons simple.
ConsoleType(filename, TypeFilename, sizeof(StringTableEntry))
ConsoleGetType(TypeFilename) {
   StringTableEntry s = *static_cast<const StringTableEntry*>(dptr);
   return s ? s : "";
}
ConsoleSetType(TypeFilename) {
   std::string path = value ? value : "";
   // The change is made in a local copy because value is const. A path like a\b\c is stored as
   // a/b/c, with its case kept.
   for (char& c : path)
      if (c == '\\')
         c = '/';
   *static_cast<StringTableEntry*>(dptr) = StringTable->insert(path, true);
}

// ---- numbers ----------------------------------------------------------------------------------------

// Numbers: an empty text is 0 (unset values read as ""), anything else must be a number.
namespace {
// The value is never null here, as checkReadable turns null into "". Only truly empty text is let
// through; a text of blanks is reported.
const char* readNumber(const char* value) { return !*value || isNumberText(value) ? nullptr : "a number"; }
} // namespace

ConsoleType(char, TypeS8, sizeof(S8))
ConsoleReadType(TypeS8) { return readNumber(value); }
ConsoleGetType(TypeS8) { return Con::getIntReturn(*static_cast<const S8*>(dptr)); }
// The cast narrows to 8 bits, while the read check looks only at the form of the text, not its
// range.
ConsoleSetType(TypeS8) { *static_cast<S8*>(dptr) = static_cast<S8>(dAtoi(value)); }

ConsoleType(int, TypeS32, sizeof(S32))
ConsoleReadType(TypeS32) { return readNumber(value); }
ConsoleGetType(TypeS32) { return Con::getIntReturn(*static_cast<const S32*>(dptr)); }
ConsoleSetType(TypeS32) { *static_cast<S32*>(dptr) = dAtoi(value); }

ConsoleType(float, TypeF32, sizeof(F32))
ConsoleReadType(TypeF32) { return readNumber(value); }
ConsoleGetType(TypeF32) { return Con::getFloatReturn(*static_cast<const F32*>(dptr)); }
ConsoleSetType(TypeF32) { *static_cast<F32*>(dptr) = static_cast<F32>(dAtof(value)); }

ConsoleType(bool, TypeBool, sizeof(bool))
ConsoleReadType(TypeBool) { return !*value || isBoolWord(value) ? nullptr : "true, false or a number"; }
// Always reads as a digit, so a field set from "true" reads back as "1".
ConsoleGetType(TypeBool) { return *static_cast<const bool*>(dptr) ? "1" : "0"; }
ConsoleSetType(TypeBool) { *static_cast<bool*>(dptr) = dAtob(value); }

// ---- enums ------------------------------------------------------------------------------------------

ConsoleType(enumval, TypeEnum, sizeof(S32))
ConsoleGetType(TypeEnum) {
   S32 v = *static_cast<const S32*>(dptr);
   // If two labels share an index, the first in the table is the one read. A value with no label,
   // or a field with no table, reads as the plain number.
   if (tbl)
      for (S32 i = 0; i < tbl->size; ++i)
         if (tbl->table[i].index == v)
            return tbl->table[i].label;
   return Con::getIntReturn(v);
}
ConsoleSetType(TypeEnum) {
   const char* text = value ? value : "";
   if (tbl) {
      // Labels are tried before numbers, so a label that begins with a digit still matches as a
      // label. A number is stored whether or not the table lists it.
      for (S32 i = 0; i < tbl->size; ++i) {
         if (strcasecmp(tbl->table[i].label, text) == 0) {
            *static_cast<S32*>(dptr) = tbl->table[i].index;
            return;
         }
      }
   }
   // Anything else keeps the field's value (its read check names the labels).
   if (looksNumeric(text))
      *static_cast<S32*>(dptr) = dAtoi(text);
}
// Builds the phrase while it searches and drops it on a match. With labels Low and High, the text
// "Mid" gives "one of Low, High". Without a table any text is accepted.
ConsoleReadType(TypeEnum) {
   if (!tbl || isNumberText(value))
      return nullptr;
   std::string labels = "one of";
   for (S32 i = 0; i < tbl->size; ++i) {
      if (strcasecmp(tbl->table[i].label, value) == 0)
         return nullptr;
      labels += i ? ", " : " ";
      labels += tbl->table[i].label;
   }
   // labels is local, so the phrase must go out through a return buffer.
   return Con::getReturnString(labels);
}

// ---- vectors ----------------------------------------------------------------------------------------

namespace {
// Joins with single spaces: 1, 2, 3 reads "1 2 3" and an empty vector reads "". tmp is reused
// without being cleared, so fmt must replace its text, not add to it.
template <typename T, typename Format> const char* joinVector(const std::vector<T>& v, Format fmt) {
   std::string out;
   std::string tmp;
   for (size_t i = 0; i < v.size(); ++i) {
      if (i)
         out += ' ';
      fmt(v[i], tmp);
      out += tmp;
   }
   return Con::getReturnString(out);
}
} // namespace

namespace {
// Only -1 is a failure. An empty list counts 0 words and is accepted, which lets a script clear
// the field.
const char* readNumberList(const char* value) { return countNumberWords(value) >= 0 ? nullptr : "a list of numbers"; }
} // namespace

ConsoleType(intList, TypeS32Vector, sizeof(std::vector<S32>))
ConsoleReadType(TypeS32Vector) { return readNumberList(value); }
ConsoleGetType(TypeS32Vector) {
   return joinVector(*static_cast<const std::vector<S32>*>(dptr), [](S32 x, std::string& s) { ConsoleValue::formatNumber(x, s); });
}
ConsoleSetType(TypeS32Vector) {
   auto& v = *static_cast<std::vector<S32>*>(dptr);
   // Setting replaces the list, and null or empty text leaves it empty. Each word adds one element
   // even if it is not a number, so the length always equals the word count.
   v.clear();
   forEachWord(value, [&](const std::string& w) { v.push_back(dAtoi(w.c_str())); });
}

ConsoleType(floatList, TypeF32Vector, sizeof(std::vector<F32>))
ConsoleReadType(TypeF32Vector) { return readNumberList(value); }
ConsoleGetType(TypeF32Vector) {
   return joinVector(*static_cast<const std::vector<F32>*>(dptr), [](F32 x, std::string& s) { ConsoleValue::formatNumber(x, s); });
}
ConsoleSetType(TypeF32Vector) {
   auto& v = *static_cast<std::vector<F32>*>(dptr);
   v.clear();
   forEachWord(value, [&](const std::string& w) { v.push_back(static_cast<F32>(dAtof(w.c_str()))); });
}

ConsoleType(boolList, TypeBoolVector, sizeof(std::vector<bool>))
ConsoleReadType(TypeBoolVector) {
   // Starts true, so an empty list is accepted. Forms may be mixed, as in "true 0 1".
   bool all = true;
   forEachWord(value, [&](const std::string& w) { all = all && isBoolWord(w); });
   return all ? nullptr : "a list of true, false or numbers";
}
ConsoleGetType(TypeBoolVector) {
   const auto& v = *static_cast<const std::vector<bool>*>(dptr);
   std::string out;
   for (size_t i = 0; i < v.size(); ++i) {
      if (i)
         out += ' ';
      // Elements are written as digits, so a list set from "true false" reads back as "1 0".
      out += v[i] ? '1' : '0';
   }
   return Con::getReturnString(out);
}
ConsoleSetType(TypeBoolVector) {
   auto& v = *static_cast<std::vector<bool>*>(dptr);
   v.clear();
   forEachWord(value, [&](const std::string& w) { v.push_back(dAtob(w.c_str())); });
}

// ---- object references ------------------------------------------------------------------------------

ConsoleType(SimObjectPtr, TypeSimObjectPtr, sizeof(SimObject*))
ConsoleGetType(TypeSimObjectPtr) {
   // The object is used through the stored pointer, so the field must be null or point to a live
   // object.
   const SimObject* obj = *static_cast<SimObject* const*>(dptr);
   return obj ? Con::getReturnString(obj->getIdString()) : "";
}
// Empty text clears the reference without a search. The name or id is resolved now and the text is
// not kept, so an object created later under that name is not picked up.
ConsoleSetType(TypeSimObjectPtr) {
   *static_cast<SimObject**>(dptr) = (value && *value) ? Sim::findObject(value) : nullptr;
}

ConsoleType(SimObjectPtr, TypeSimObjectName, sizeof(SimObject*))
ConsoleGetType(TypeSimObjectName) {
   const SimObject* obj = *static_cast<SimObject* const*>(dptr);
   // An object without a name reads as "", the same as no object; TypeSimObjectPtr gives the id
   // and can tell the two apart.
   return obj && obj->getName() ? obj->getName() : "";
}
ConsoleSetType(TypeSimObjectName) {
   *static_cast<SimObject**>(dptr) = (value && *value) ? Sim::findObject(value) : nullptr;
}
