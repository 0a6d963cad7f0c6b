// The string and math built-ins that scripts call: text search and editing, word/field/record
// lists, and math. Every result is text; whole numbers print without a decimal point.
#include "console/console.h"
#include "console/consoleValue.h"
#include "console/scriptInterpreter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// ---- unit lists ---------------------------------------------------------------------------------
// Words, fields and records are "units" cut by a set of separator characters. Every separator
// ends one unit, so "a  b" has an empty word between its two spaces; a separator at the very end
// does not start a new unit, and "" has none.

constexpr const char* WordSeparators = " \t\n";
constexpr const char* FieldSeparators = "\t\n";
constexpr const char* RecordSeparators = "\n";

struct Unit {
   size_t begin;
   size_t end;   // one past the last character
};

bool isSeparator(char c, const char* seps) { return c != '\0' && std::strchr(seps, c) != nullptr; }

std::vector<Unit> splitUnits(std::string_view s, const char* seps) {
   std::vector<Unit> units;
   if (s.empty())
      return units;
   size_t start = 0;
   for (size_t i = 0; i < s.size(); ++i) {
      if (isSeparator(s[i], seps)) {
         units.push_back({start, i});
         start = i + 1;
      }
   }
   if (start < s.size())
      units.push_back({start, s.size()});
   return units;
}

// Negative or unparsable indices select nothing.
bool readIndex(const char* text, size_t& out) {
   S32 v = dAtoi(text);
   if (v < 0)
      return false;
   out = static_cast<size_t>(v);
   return true;
}

// The unit at `index`, scanning no further than its end: scripts walk lists with getWord(%s, %i)
// in a loop, so a look-up must not cut up the whole text each time. The scan may start at unit
// `fromIndex`, which begins at `fromBegin`.
bool findUnit(std::string_view s, size_t index, const char* seps, Unit& out, size_t fromIndex = 0,
              size_t fromBegin = 0) {
   bool isSep[256] = {};
   for (const char* p = seps; *p; ++p)
      isSep[static_cast<unsigned char>(*p)] = true;
   size_t start = fromBegin;
   size_t n = fromIndex;
   for (size_t i = fromBegin; i < s.size(); ++i) {
      if (isSep[static_cast<unsigned char>(s[i])]) {
         if (n == index) {
            out = {start, i};
            return true;
         }
         ++n;
         start = i + 1;
      }
   }
   if (n == index && start < s.size()) {
      out = {start, s.size()};
      return true;
   }
   return false;
}

S32 getUnitCount(const char* str, const char* seps) {
   std::string_view s(str);
   size_t n = static_cast<size_t>(std::count_if(s.begin(), s.end(), [&](char c) { return isSeparator(c, seps); }));
   if (!s.empty() && !isSeparator(s.back(), seps))
      ++n;   // the last unit has no separator after it
   return static_cast<S32>(n);
}

const char* getUnit(const char* str, const char* index, const char* seps) {
   std::string_view s(str);
   size_t i;
   Unit u;
   if (!readIndex(index, i) || !findUnit(s, i, seps, u))
      return "";
   return Con::getReturnString(s.substr(u.begin, u.end - u.begin));
}

// Where the last unit looked up in a script value's text began, and the text's length (to its
// first NUL, as engine functions see it). A walk with getWord(%list, %i) for %i from 0 up then
// starts each look-up where the last one was, and reads the whole list once rather than once
// for every word.
struct UnitCursor {
   U32 stamp = 0;
   const char* seps = nullptr;
   size_t length = 0;
   size_t index = 0;
   size_t begin = 0;
};
thread_local UnitCursor tUnitCursor;

// The unit at argv[2] of the text argv[1].
const char* getUnitOf(const char* const* argv, const char* seps) {
   const ConsoleValue* value = ScriptInterpreter::argumentValue(argv, 1);
   if (!value)
      return getUnit(argv[1], argv[2], seps);
   size_t i;
   if (!readIndex(argv[2], i))
      return "";
   UnitCursor& c = tUnitCursor;
   U32 stamp = value->textStamp();
   const bool same = c.stamp == stamp && c.seps == seps;
   std::string_view s = same ? std::string_view(argv[1], c.length) : std::string_view(argv[1]);
   const bool onward = same && i >= c.index;
   Unit u;
   if (!findUnit(s, i, seps, u, onward ? c.index : 0, onward ? c.begin : 0))
      return "";
   c = UnitCursor{stamp, seps, s.size(), i, u.begin};
   return Con::getReturnString(s.substr(u.begin, u.end - u.begin));
}

// Units first..last (inclusive; to the end without `last`), with the separators between them as
// they were.
const char* getUnits(const char* str, const char* first, const char* last, const char* seps) {
   std::string_view s(str);
   size_t a;
   Unit ua;
   if (!readIndex(first, a) || !findUnit(s, a, seps, ua))
      return "";
   size_t end = s.size();
   if (!s.empty() && isSeparator(s.back(), seps))
      --end;   // a trailing separator belongs to no unit
   if (last) {
      size_t b;
      if (!readIndex(last, b) || b < a)
         return "";
      Unit ub;
      if (findUnit(s, b, seps, ub))
         end = ub.end;
   }
   return Con::getReturnString(s.substr(ua.begin, end - ua.begin));
}

// Padding a list out to a far index builds a string of that many separators; past this many the
// index is taken for a mistake rather than allocating gigabytes.
constexpr size_t MaxUnitPadding = 1u << 20;

// Replaces unit `index`; past the end, separators are added so the value lands at that index.
const char* setUnit(const char* fn, const char* str, const char* index, const char* value, const char* seps) {
   std::string_view s(str);
   size_t i;
   if (!readIndex(index, i))
      return Con::getReturnString(s);
   std::vector<Unit> units = splitUnits(s, seps);
   std::string out;
   if (i < units.size()) {
      out.append(s.substr(0, units[i].begin));
      out.append(value);
      out.append(s.substr(units[i].end));
   } else {
      size_t separators = static_cast<size_t>(std::count_if(s.begin(), s.end(), [&](char c) { return isSeparator(c, seps); }));
      if (i - separators > MaxUnitPadding) {
         Con::errorf("%s: index %s is too far past the end of the text.", fn, index);
         return Con::getReturnString(s);
      }
      out.append(s);
      out.append(i - separators, seps[0]);
      out.append(value);
   }
   return Con::getReturnString(out);
}

// Removes unit `index` with one separator next to it; past the end, the text is unchanged.
const char* removeUnit(const char* str, const char* index, const char* seps) {
   std::string_view s(str);
   std::vector<Unit> units = splitUnits(s, seps);
   size_t i;
   if (!readIndex(index, i) || i >= units.size())
      return Con::getReturnString(s);
   size_t begin = units[i].begin;
   size_t end = units[i].end;
   if (end < s.size())
      ++end;        // the separator after it
   else if (begin > 0)
      --begin;      // the last unit: the separator before it
   std::string out(s.substr(0, begin));
   out.append(s.substr(end));
   return Con::getReturnString(out);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

S32 sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// ---- random numbers -----------------------------------------------------------------------------

std::mt19937& randomGenerator() {
   static std::mt19937 gen(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
   return gen;
}

} // namespace

// ---- strings ------------------------------------------------------------------------------------------

ConsoleFunction(strlen, S32, 2, 2, "strlen(string)") { return static_cast<S32>(std::strlen(argv[1])); }

ConsoleFunction(strstr, S32, 3, 3, "strstr(string, substring): index of the first match or -1") {
   const char* hit = std::strstr(argv[1], argv[2]);
   return hit ? static_cast<S32>(hit - argv[1]) : -1;
}

ConsoleFunction(strpos, S32, 3, 4, "strpos(string, substring[, start]): index of the first match from start, or -1") {
   std::string_view s(argv[1]);
   S32 start = argc > 3 ? dAtoi(argv[3]) : 0;
   if (start < 0 || static_cast<size_t>(start) > s.size())
      return -1;
   size_t at = s.find(argv[2], static_cast<size_t>(start));
   return at == std::string_view::npos ? -1 : static_cast<S32>(at);
}

ConsoleFunction(getSubStr, const char*, 3, 4, "getSubStr(string, start[, count])") {
   std::string_view s(argv[1]);
   S32 start = dAtoi(argv[2]);
   S32 count = argc > 3 ? dAtoi(argv[3]) : static_cast<S32>(s.size());
   if (start < 0 || count < 0) {
      Con::errorf("getSubStr(...): error, starting position and desired length must be >= 0: (%d, %d)", start, count);
      return "";
   }
   if (static_cast<size_t>(start) >= s.size())
      return "";
   return Con::getReturnString(s.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

ConsoleFunction(strreplace, const char*, 4, 4, "strreplace(string, from, to): replaces every match, case kept") {
   std::string_view s(argv[1]);
   std::string_view from(argv[2]);
   std::string_view to(argv[3]);
   if (from.empty())
      return Con::getReturnString(s);
   std::string out;
   size_t pos = 0;
   while (true) {
      size_t hit = s.find(from, pos);
      if (hit == std::string_view::npos)
         break;
      out.append(s.substr(pos, hit - pos));
      out.append(to);
      pos = hit + from.size();
   }
   out.append(s.substr(pos));
   return Con::getReturnString(out);
}

ConsoleFunction(strupr, const char*, 2, 2, "strupr(string)") {
   std::string out(argv[1]);
   for (char& c : out)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
   return Con::getReturnString(out);
}

ConsoleFunction(strlwr, const char*, 2, 2, "strlwr(string)") {
   std::string out(argv[1]);
   for (char& c : out)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return Con::getReturnString(out);
}

ConsoleFunction(trim, const char*, 2, 2, "trim(string): without whitespace at either end") {
   std::string_view s(argv[1]);
   while (!s.empty() && isSpace(s.front()))
      s.remove_prefix(1);
   while (!s.empty() && isSpace(s.back()))
      s.remove_suffix(1);
   return Con::getReturnString(s);
}

ConsoleFunction(ltrim, const char*, 2, 2, "ltrim(string): without whitespace at the start") {
   std::string_view s(argv[1]);
   while (!s.empty() && isSpace(s.front()))
      s.remove_prefix(1);
   return Con::getReturnString(s);
}

ConsoleFunction(rtrim, const char*, 2, 2, "rtrim(string): without whitespace at the end") {
   std::string_view s(argv[1]);
   while (!s.empty() && isSpace(s.back()))
      s.remove_suffix(1);
   return Con::getReturnString(s);
}

ConsoleFunction(strchr, const char*, 3, 3, "strchr(string, char): the rest of string from the first char, or \"\"") {
   if (!argv[2][0])
      return "";
   const char* hit = std::strchr(argv[1], argv[2][0]);
   return hit ? Con::getReturnString(hit) : "";
}

ConsoleFunction(strrchr, const char*, 3, 3, "strrchr(string, char): the rest of string from the last char, or \"\"") {
   if (!argv[2][0])
      return "";
   const char* hit = std::strrchr(argv[1], argv[2][0]);
   return hit ? Con::getReturnString(hit) : "";
}

ConsoleFunction(strcmp, S32, 3, 3, "strcmp(a, b): 0 when equal (case counts), else -1 or 1") {
   return sign(std::strcmp(argv[1], argv[2]));
}

ConsoleFunction(stricmp, S32, 3, 3, "stricmp(a, b): 0 when equal ignoring case, else -1 or 1") {
   return sign(strcasecmp(argv[1], argv[2]));
}

// ---- words, fields, records ----------------------------------------------------------------------------

ConsoleFunction(getWord, const char*, 3, 3, "getWord(text, index)") { return getUnitOf(argv, WordSeparators); }
ConsoleFunction(getWords, const char*, 3, 4, "getWords(text, first[, last])") {
   return getUnits(argv[1], argv[2], argc > 3 ? argv[3] : nullptr, WordSeparators);
}
ConsoleFunction(getWordCount, S32, 2, 2, "getWordCount(text)") { return getUnitCount(argv[1], WordSeparators); }
ConsoleFunction(setWord, const char*, 4, 4, "setWord(text, index, word)") { return setUnit(argv[0], argv[1], argv[2], argv[3], WordSeparators); }
ConsoleFunction(removeWord, const char*, 3, 3, "removeWord(text, index)") { return removeUnit(argv[1], argv[2], WordSeparators); }

ConsoleFunction(firstWord, const char*, 2, 2, "firstWord(text)") { return getUnit(argv[1], "0", WordSeparators); }
ConsoleFunction(restWords, const char*, 2, 2, "restWords(text): everything after the first word") {
   const char* s = argv[1];
   while (*s && !isSeparator(*s, WordSeparators))
      ++s;
   return *s ? Con::getReturnString(s + 1) : "";
}

ConsoleFunction(getField, const char*, 3, 3, "getField(text, index)") { return getUnitOf(argv, FieldSeparators); }
ConsoleFunction(getFields, const char*, 3, 4, "getFields(text, first[, last])") {
   return getUnits(argv[1], argv[2], argc > 3 ? argv[3] : nullptr, FieldSeparators);
}
ConsoleFunction(getFieldCount, S32, 2, 2, "getFieldCount(text)") { return getUnitCount(argv[1], FieldSeparators); }
ConsoleFunction(setField, const char*, 4, 4, "setField(text, index, field)") { return setUnit(argv[0], argv[1], argv[2], argv[3], FieldSeparators); }
ConsoleFunction(removeField, const char*, 3, 3, "removeField(text, index)") { return removeUnit(argv[1], argv[2], FieldSeparators); }

ConsoleFunction(getRecord, const char*, 3, 3, "getRecord(text, index)") { return getUnitOf(argv, RecordSeparators); }
ConsoleFunction(getRecords, const char*, 3, 4, "getRecords(text, first[, last])") {
   return getUnits(argv[1], argv[2], argc > 3 ? argv[3] : nullptr, RecordSeparators);
}
ConsoleFunction(getRecordCount, S32, 2, 2, "getRecordCount(text)") { return getUnitCount(argv[1], RecordSeparators); }
ConsoleFunction(setRecord, const char*, 4, 4, "setRecord(text, index, record)") { return setUnit(argv[0], argv[1], argv[2], argv[3], RecordSeparators); }
ConsoleFunction(removeRecord, const char*, 3, 3, "removeRecord(text, index)") { return removeUnit(argv[1], argv[2], RecordSeparators); }

// ---- math --------------------------------------------------------------------------------------------
// Computed in double precision; a float return type would round large whole values.

ConsoleFunction(mFloor, const char*, 2, 2, "mFloor(value)") { return Con::getFloatReturn(std::floor(dAtof(argv[1]))); }
ConsoleFunction(mCeil, const char*, 2, 2, "mCeil(value)") { return Con::getFloatReturn(std::ceil(dAtof(argv[1]))); }
ConsoleFunction(mAbs, const char*, 2, 2, "mAbs(value)") { return Con::getFloatReturn(std::fabs(dAtof(argv[1]))); }
ConsoleFunction(mSqrt, const char*, 2, 2, "mSqrt(value)") { return Con::getFloatReturn(std::sqrt(dAtof(argv[1]))); }
ConsoleFunction(mPow, const char*, 3, 3, "mPow(base, exponent)") {
   return Con::getFloatReturn(std::pow(dAtof(argv[1]), dAtof(argv[2])));
}
ConsoleFunction(mSin, const char*, 2, 2, "mSin(radians)") { return Con::getFloatReturn(std::sin(dAtof(argv[1]))); }
ConsoleFunction(mCos, const char*, 2, 2, "mCos(radians)") { return Con::getFloatReturn(std::cos(dAtof(argv[1]))); }
ConsoleFunction(mTan, const char*, 2, 2, "mTan(radians)") { return Con::getFloatReturn(std::tan(dAtof(argv[1]))); }
ConsoleFunction(mAsin, const char*, 2, 2, "mAsin(value): radians") { return Con::getFloatReturn(std::asin(dAtof(argv[1]))); }
ConsoleFunction(mAcos, const char*, 2, 2, "mAcos(value): radians") { return Con::getFloatReturn(std::acos(dAtof(argv[1]))); }
ConsoleFunction(mAtan, const char*, 2, 3, "mAtan(value) or mAtan(y, x): radians") {
   if (argc > 2)
      return Con::getFloatReturn(std::atan2(dAtof(argv[1]), dAtof(argv[2])));
   return Con::getFloatReturn(std::atan(dAtof(argv[1])));
}
ConsoleFunction(mDegToRad, const char*, 2, 2, "mDegToRad(degrees)") { return Con::getFloatReturn(dAtof(argv[1]) * M_PI / 180.0); }
ConsoleFunction(mRadToDeg, const char*, 2, 2, "mRadToDeg(radians)") { return Con::getFloatReturn(dAtof(argv[1]) * 180.0 / M_PI); }
ConsoleFunction(mClamp, const char*, 4, 4, "mClamp(value, min, max)") {
   F64 v = dAtof(argv[1]);
   F64 lo = dAtof(argv[2]);
   F64 hi = dAtof(argv[3]);
   return Con::getFloatReturn(v < lo ? lo : (v > hi ? hi : v));
}

// More decimals than a double holds only print noise.
constexpr S32 MaxFloatDecimals = 17;

ConsoleFunction(mFloatLength, const char*, 3, 3, "mFloatLength(value, decimals): the value with that many decimals") {
   S32 decimals = std::clamp(dAtoi(argv[2]), 0, MaxFloatDecimals);
   char buf[384];   // a double's %f form is at most 309 digits before the point
   std::snprintf(buf, sizeof(buf), "%.*f", static_cast<int>(decimals), dAtof(argv[1]));
   return Con::getReturnString(buf);
}

ConsoleFunction(getRandom, const char*, 1, 3,
                "getRandom(): a float in 0..1; getRandom(n): an integer 0..n; getRandom(a, b): an integer a..b") {
   std::mt19937& gen = randomGenerator();
   if (argc == 1)
      return Con::getFloatReturn(std::uniform_real_distribution<F64>(0.0, 1.0)(gen));
   S32 a = argc > 2 ? dAtoi(argv[1]) : 0;
   S32 b = argc > 2 ? dAtoi(argv[2]) : dAtoi(argv[1]);
   if (a > b)
      std::swap(a, b);
   return Con::getIntReturn(std::uniform_int_distribution<S32>(a, b)(gen));
}

ConsoleFunction(setRandomSeed, void, 1, 2, "setRandomSeed([seed]): seeds getRandom (from the clock without a seed)") {
   U32 seed = argc > 1 ? static_cast<U32>(dAtoi(argv[1]))
                       : static_cast<U32>(std::chrono::steady_clock::now().time_since_epoch().count());
   randomGenerator().seed(seed);
}
