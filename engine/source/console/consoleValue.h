// A script value. Every script value is text; a value computed as a number keeps the number and
// makes its text only when asked, and text read as a number is parsed once and cached.
#pragma once

#include "platform/types.h"

#include <cmath>
#include <string>
#include <string_view>

class ConsoleValue {
public:
   // Whole numbers up to 2^53 in size are kept as integers. Every double operation on such
   // numbers whose result stays in that range gives that same integer, so integer arithmetic
   // is exact emulation of the engine's floating-point rules, and it is much quicker on chains
   // of operations (no conversions, and integer registers forward through memory at once).
   static constexpr S64 MaxExactInt = 9007199254740992LL;   // 2^53

   ConsoleValue() = default;
   explicit ConsoleValue(std::string_view s) { setString(s); }
   explicit ConsoleValue(F64 v) { setNumber(v); }
   ConsoleValue(const ConsoleValue&) = default;
   ConsoleValue& operator=(const ConsoleValue&) = default;
   // The text moves out, so the value left behind no longer has the text its stamp stands for.
   ConsoleValue(ConsoleValue&& o) noexcept : mText(std::move(o.mText)), mFlags(o.mFlags), mStamp(o.mStamp) {
      mInt = o.mInt;
      o.mStamp = 0;
   }
   ConsoleValue& operator=(ConsoleValue&& o) noexcept {
      if (this != &o) {
         mText = std::move(o.mText);
         mInt = o.mInt;
         mFlags = o.mFlags;
         mStamp = o.mStamp;
         o.mStamp = 0;
      }
      return *this;
   }

   void setString(std::string_view s) {
      mText.assign(s.data(), s.size());
      mFlags = TextValid;
      mStamp = 0;
   }
   void setNumber(F64 v) {
      if (v >= -static_cast<F64>(MaxExactInt) && v <= static_cast<F64>(MaxExactInt)) {
         S64 i = static_cast<S64>(v);
         // -0 stays a double: its sign shows in a later division.
         if (static_cast<F64>(i) == v && (i != 0 || !std::signbit(v))) {
            mInt = i;
            mFlags = IntValid;
            return;
         }
      }
      mNumber = v;
      mFlags = NumberValid;
   }
   // `v` must lie within +-MaxExactInt.
   void setInt(S64 v) {
      mInt = v;
      mFlags = IntValid;
   }
   // The number of `s`, which isNumber(): copied as it is, without a text.
   void setNumberFrom(const ConsoleValue& s) {
      mInt = s.mInt;   // the number's eight bytes, whichever form they hold
      mFlags = s.mFlags;
   }
   // Appends text in place: `%s = %s @ x` does not copy the whole string.
   void append(std::string_view s) {
      makeText();
      mText.append(s.data(), s.size());
      mFlags = TextValid;
      mStamp = 0;
   }
   void clear() { setString(std::string_view()); }

   const char* getString() const { makeText(); return mText.c_str(); }
   std::string_view getView() const { makeText(); return mText; }
   F64 getNumber() const {
      if (mFlags & IntValid)
         return static_cast<F64>(mInt);
      if (!(mFlags & NumberValid))
         readNumber();
      return (mFlags & IntValid) ? static_cast<F64>(mInt) : mNumber;
   }
   S32 getInt() const { return toInt(getNumber()); }
   bool getBool() const;
   // True when the value was set as a number and has not been read as text (arithmetic fast path).
   bool isNumber() const { return (mFlags & (NumberValid | IntValid)) && !(mFlags & TextValid); }
   // True when the value's number is known to be the integer intValue() (text may be there too).
   bool hasInt() const { return mFlags & IntValid; }
   static bool bothInt(const ConsoleValue& a, const ConsoleValue& b) { return a.mFlags & b.mFlags & IntValid; }
   S64 intValue() const { return mInt; }
   bool isEmpty() const { return (mFlags & TextValid) ? mText.empty() : false; }
   // A number that stands for this text until the text changes (copies of the value share it),
   // never 0; for engine functions that keep a position in a text between calls.
   U32 textStamp() const;

   // The engine's conversions, usable on plain C strings.
   static F64 parseNumber(const char* s);             // C-style numeric prefix; "" and "abc" give 0
   static bool parseBool(const char* s);              // "true" in any case, or a non-zero number
   // A whole decimal number that fits 32 bits, with an optional sign and blanks around it and
   // nothing else: for arguments where text read leniently as 0 would mean something ("all").
   static bool parseWholeNumber(const char* s, S32& out);
   static void formatNumber(F64 v, std::string& out); // whole values within +-2^31 as integers, else %g
   static S32 toInt(F64 v);                           // truncation toward zero, saturating, NaN gives 0

private:
   // TextValid may go with either number form; NumberValid and IntValid never go together.
   enum : U8 { TextValid = 1, NumberValid = 2, IntValid = 4 };
   void makeText() const {
      if (!(mFlags & TextValid)) {
         formatNumber(getNumber(), mText);
         mFlags |= TextValid;
         mStamp = 0;
      }
   }
   // Reads the text as a number once, keeping an integer as one.
   void readNumber() const;

   mutable std::string mText;
   union {
      mutable F64 mNumber = 0;   // with NumberValid
      mutable S64 mInt;          // with IntValid
   };
   mutable U8 mFlags = TextValid;
   // Given on first request and dropped whenever the text changes (numbers set without text
   // drop it when their text is made).
   mutable U32 mStamp = 0;
};
