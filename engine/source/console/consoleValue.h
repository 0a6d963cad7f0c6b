// A script value. Every script value is text; a value computed as a number keeps the number and
// makes its text only when asked, and text read as a number is parsed once and cached.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

class ConsoleValue {
public:
   ConsoleValue() = default;
   explicit ConsoleValue(std::string_view s) { setString(s); }
   explicit ConsoleValue(F64 v) { setNumber(v); }

   void setString(std::string_view s) {
      mText.assign(s.data(), s.size());
      mFlags = TextValid;
   }
   void setNumber(F64 v) {
      mNumber = v;
      mFlags = NumberValid;
   }
   // Appends text in place: `%s = %s @ x` does not copy the whole string.
   void append(std::string_view s) {
      makeText();
      mText.append(s.data(), s.size());
      mFlags = TextValid;
   }
   void clear() { setString(std::string_view()); }

   const char* getString() const { makeText(); return mText.c_str(); }
   std::string_view getView() const { makeText(); return mText; }
   F64 getNumber() const {
      if (!(mFlags & NumberValid)) {
         mNumber = parseNumber(mText.c_str());
         mFlags |= NumberValid;
      }
      return mNumber;
   }
   S32 getInt() const { return toInt(getNumber()); }
   bool getBool() const;
   // True when the value was set as a number and has not been read as text (arithmetic fast path).
   bool isNumber() const { return (mFlags & NumberValid) && !(mFlags & TextValid); }
   bool isEmpty() const { return (mFlags & TextValid) ? mText.empty() : false; }

   // The engine's conversions, usable on plain C strings.
   static F64 parseNumber(const char* s);             // C-style numeric prefix; "" and "abc" give 0
   static bool parseBool(const char* s);              // "true" in any case, or a non-zero number
   // A whole decimal number that fits 32 bits, with an optional sign and blanks around it and
   // nothing else: for arguments where text read leniently as 0 would mean something ("all").
   static bool parseWholeNumber(const char* s, S32& out);
   static void formatNumber(F64 v, std::string& out); // whole values within +-2^31 as integers, else %g
   static S32 toInt(F64 v);                           // truncation toward zero, saturating, NaN gives 0

private:
   enum : U8 { TextValid = 1, NumberValid = 2 };
   void makeText() const {
      if (!(mFlags & TextValid)) {
         formatNumber(mNumber, mText);
         mFlags |= TextValid;
      }
   }
   mutable std::string mText;
   mutable F64 mNumber = 0;
   mutable U8 mFlags = TextValid;
};
