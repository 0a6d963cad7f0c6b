#include "console/consoleValue.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

F64 ConsoleValue::parseNumber(const char* s) {
   if (!s || !*s)
      return 0;
   // Plain integers (the common case: ids, counters) without strtod; same value either way.
   {
      const char* p = s;
      bool neg = *p == '-';
      if (neg)
         ++p;
      U64 n = 0;
      int digits = 0;
      while (*p >= '0' && *p <= '9' && digits < 16) {
         n = n * 10 + static_cast<U64>(*p - '0');
         ++p;
         ++digits;
      }
      if (digits > 0 && digits < 16 && *p == '\0')
         return neg ? -static_cast<F64>(n) : static_cast<F64>(n);
   }
   // Only decimal numbers and 0x integers are numbers: the C library would also read "inf",
   // "nan" and hex floats, which turns words like "info" or "Nancy" into numbers.
   const char* p = s;
   while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
      ++p;
   const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
   if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') && std::isxdigit(static_cast<unsigned char>(digits[2]))) {
      F64 v = 0;
      for (const char* h = digits + 2; std::isxdigit(static_cast<unsigned char>(*h)); ++h)
         v = v * 16 + (std::isdigit(static_cast<unsigned char>(*h)) ? *h - '0' : (std::tolower(static_cast<unsigned char>(*h)) - 'a' + 10));
      return *p == '-' ? -v : v;
   }
   const bool startsNumber = std::isdigit(static_cast<unsigned char>(digits[0])) ||
                             (digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])));
   if (!startsNumber)
      return 0;
   // From here strtod can only read a decimal number (it stops before any 'x' after a 0).
   return std::strtod(s, nullptr);
}

bool ConsoleValue::parseBool(const char* s) {
   if (!s || !*s)
      return false;
   if (strcasecmp(s, "true") == 0)
      return true;
   return parseNumber(s) != 0;
}

bool ConsoleValue::parseWholeNumber(const char* text, S32& out) {
   if (!text)
      return false;
   const char* p = text;
   while (std::isspace(static_cast<unsigned char>(*p)))
      ++p;
   bool negative = *p == '-';
   if (*p == '-' || *p == '+')
      ++p;
   if (!std::isdigit(static_cast<unsigned char>(*p)))
      return false;
   long long v = 0;
   for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
      v = v * 10 + (*p - '0');
      if (v > 2147483647LL + (negative ? 1 : 0))
         return false;
   }
   while (std::isspace(static_cast<unsigned char>(*p)))
      ++p;
   if (*p)
      return false;
   out = static_cast<S32>(negative ? -v : v);
   return true;
}

U32 ConsoleValue::textStamp() const {
   makeText();
   if (mStamp == 0) {
      static std::atomic<U32> next{0};
      U32 s;
      do
         s = next.fetch_add(1, std::memory_order_relaxed) + 1;
      while (s == 0);
      mStamp = s;
   }
   return mStamp;
}

bool ConsoleValue::getBool() const {
   if (isNumber())
      return getNumber() != 0;
   return parseBool(getString());
}

void ConsoleValue::readNumber() const {
   const U8 text = mFlags & TextValid;
   // setNumber picks the form; the text stays as it was.
   const_cast<ConsoleValue*>(this)->setNumber(parseNumber(mText.c_str()));
   mFlags |= text;
}

void ConsoleValue::formatNumber(F64 v, std::string& out) {
   char buf[64];
   if (v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0) {
      // Same text as "%lld", without printf's cost on this very common path.
      auto r = std::to_chars(buf, buf + sizeof(buf), static_cast<long long>(v));
      out.assign(buf, static_cast<size_t>(r.ptr - buf));
      return;
   } else {
      std::snprintf(buf, sizeof(buf), "%g", v);
   }
   out.assign(buf);
}

S32 ConsoleValue::toInt(F64 v) {
   if (std::isnan(v))
      return 0;
   if (v >= 2147483647.0)
      return 2147483647;
   if (v <= -2147483648.0)
      return -2147483647 - 1;
   return static_cast<S32>(v);
}
